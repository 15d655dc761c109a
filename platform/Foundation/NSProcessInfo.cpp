#include "Foundation/NSProcessInfo.h"

#include "StandIn/Settings.h"

#include <tuple>

NSProcessInfo* NSProcessInfo::processInfo() {
    static NSProcessInfo* instance = new NSProcessInfo;  // never released
    return instance;
}

NSOperatingSystemVersion NSProcessInfo::operatingSystemVersion() const { return StandIn::settings().osVersion; }

// Compares major, then minor, then patch: running 14.2.0 against 14.1.5 gives YES, and the patch
// is never weighed.
BOOL NSProcessInfo::isOperatingSystemAtLeastVersion(NSOperatingSystemVersion version) const {
    NSOperatingSystemVersion running = operatingSystemVersion();
    return std::tie(running.majorVersion, running.minorVersion, running.patchVersion) >=
           std::tie(version.majorVersion, version.minorVersion, version.patchVersion);
}
