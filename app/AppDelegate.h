// The application's delegate: the application quits once its last window has closed.
#pragma once

#include <AppKit/AppKit.h>

class AppDelegate : public NSObject, public NSApplicationDelegate {
public:
    static const ClassDescription description;
    const ClassDescription& objectClass() const override { return description; }

    void applicationDidFinishLaunching(NSNotification* notification) override;
    BOOL applicationShouldTerminateAfterLastWindowClosed(NSApplication* sender) override;
    id init() override;
};
