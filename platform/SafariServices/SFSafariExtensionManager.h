#pragma once

#include "Foundation/NSError.h"
#include "Foundation/NSString.h"
#include "SafariServices/SFSafariExtensionState.h"
#include "objc/Block.h"

using SFSafariExtensionStateHandler = Block<void(SFSafariExtensionState*, NSError*)>;

class SFSafariExtensionManager : public NSObject {
public:
    // Asks the browser for the state of the extension `identifier`. The answer comes later,
    // through `completionHandler` on a thread of the browser's services: the state, or an error,
    // or neither. The services hold the handler until they have called it.
    static void getStateOfSafariExtensionWithIdentifierCompletionHandler(NSString* identifier,
                                                                        SFSafariExtensionStateHandler completionHandler);
};
