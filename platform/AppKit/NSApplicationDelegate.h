// What an application's delegate may answer. Every member is optional: the application sends
// one only when the delegate's class publishes it (respondsToSelector).
#pragma once

#include "Foundation/NSNotification.h"

class NSApplication;

enum class NSApplicationTerminateReply { NSTerminateCancel, NSTerminateNow, NSTerminateLater };

class NSApplicationDelegate {
public:
    virtual void applicationDidFinishLaunching(NSNotification*) {}
    virtual BOOL applicationShouldTerminateAfterLastWindowClosed(NSApplication*) { return NO; }
    virtual NSApplicationTerminateReply applicationShouldTerminate(NSApplication*) {
        return NSApplicationTerminateReply::NSTerminateNow;
    }
    virtual void applicationWillTerminate(NSNotification*) {}

protected:
    ~NSApplicationDelegate() = default;
};
