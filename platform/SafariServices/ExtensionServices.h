// Who answers the browser's extension services. Linux has no such browser service: by default
// the stand-in answers itself, from its settings, on a thread of its own. Tests put a scriptable
// fake in its place.
#pragma once

#include "SafariServices/SFSafariApplication.h"
#include "SafariServices/SFSafariExtensionManager.h"

#include <string>

namespace StandIn {

class ExtensionServices {
public:
    virtual ~ExtensionServices() = default;
    virtual void getState(Strong<NSString> identifier, SFSafariExtensionStateHandler completionHandler) = 0;
    virtual void showPreferences(Strong<NSString> identifier, SFSafariShowPreferencesHandler completionHandler) = 0;
};

ExtensionServices& extensionServices();

// Puts `services` in the place of the stand-in's own (for tests); null restores them.
void replaceExtensionServices(ExtensionServices* services);

// The one extension the simulated browser knows: the one this application carries, whose
// identifier is the main bundle's identifier followed by ".Extension".
std::string knownExtensionIdentifier();

}  // namespace StandIn
