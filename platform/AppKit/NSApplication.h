// The application object: runs the event loop on a GLib main loop, keeps the windows and the
// objects of the main window layout, and ends the process when it terminates.
#pragma once

#include "AppKit/NSApplicationDelegate.h"
#include "AppKit/NSWindow.h"

#include <vector>

class NSApplication : public NSObject {
public:
    static NSApplication* sharedApplication();

    // Not retained, as on the platform: the main window layout owns the delegate.
    void setDelegate(NSObject* delegate);
    NSObject* delegate() const { return delegate_; }

    // Keeps the objects that the main window layout made for as long as the application runs.
    void keepTopLevelObjects(std::vector<Strong<NSObject>> objects);

    // Sends applicationDidFinishLaunching: to the delegate, if it implements it.
    void finishLaunching();
    // Runs the event loop, one autorelease pool per turn, until the application terminates.
    void run();
    // Asks the delegate only what it implements, then ends the process with status 0.
    void terminate(id sender);

    const std::vector<Strong<NSWindow>>& windows() const { return windows_; }
    void windowDidOpen(NSWindow* window);
    void windowDidClose(NSWindow* window);

private:
    // The delegate as its protocol, when its class publishes `selector`; null otherwise.
    NSApplicationDelegate* delegateAnswering(const char* selector) const;

    NSObject* delegate_ = nullptr;
    std::vector<Strong<NSObject>> topLevelObjects_;
    std::vector<Strong<NSWindow>> windows_;
};
