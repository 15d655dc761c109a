#pragma once

#include "Foundation/NSError.h"
#include "Foundation/NSString.h"
#include "objc/Block.h"

using SFSafariShowPreferencesHandler = Block<void(NSError*)>;

class SFSafariApplication : public NSObject {
public:
    // Asks the browser to show the settings of the extension `identifier`. When it has (or could
    // not), `completionHandler` is called on a thread of the browser's services, with an error or
    // null.
    static void showPreferencesForExtensionWithIdentifierCompletionHandler(NSString* identifier,
                                                                          SFSafariShowPreferencesHandler completionHandler);
};
