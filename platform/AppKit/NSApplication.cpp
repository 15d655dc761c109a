/*
 * Holds the single application object: its delegate, the layout's objects and the open windows. It
 * also drives the GLib main loop. A delegate message goes out only when the delegate publishes the
 * selector and is an NSApplicationDelegate. Windows report opening and closing here, and closing
 * the last one may lead to terminate, which asks the delegate and then exits the process.
 */
#include "AppKit/NSApplication.h"

#include "StandIn/Trace.h"
#include "objc/AutoreleasePool.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>

NSApplication* NSApplication::sharedApplication() {
    static NSApplication* application = new NSApplication;  // lives as long as the process
    return application;
}

void NSApplication::setDelegate(NSObject* delegate) { delegate_ = delegate; }

void NSApplication::keepTopLevelObjects(std::vector<Strong<NSObject>> objects) {
    for (auto& object : objects) topLevelObjects_.push_back(std::move(object));
}

NSApplicationDelegate* NSApplication::delegateAnswering(const char* selector) const {
    // A delegate that publishes the selector but is not an NSApplicationDelegate makes the cast
    // give null, so nothing is sent.
    if (!delegate_ || !delegate_->respondsToSelector(selector)) return nullptr;
    return dynamic_cast<NSApplicationDelegate*>(delegate_);
}

void NSApplication::finishLaunching() {
    if (auto* delegate = delegateAnswering("applicationDidFinishLaunching:")) {
        auto notification = makeObject<NSNotification>("NSApplicationDidFinishLaunchingNotification", this);
        delegate->applicationDidFinishLaunching(notification.get());
    }
}

void NSApplication::run() {
    for (;;) {
        // A pool per turn drains what was autoreleased while handling that turn's event. The
        // iteration blocks until there is something to handle.
        AutoreleasePool pool;
        g_main_context_iteration(nullptr, TRUE);
    }
}

void NSApplication::terminate(id) {
    if (auto* delegate = delegateAnswering("applicationShouldTerminate:")) {
        // This platform has no deferred termination: a later reply counts as a refusal.
        if (delegate->applicationShouldTerminate(this) != NSApplicationTerminateReply::NSTerminateNow) return;
    }
    if (auto* delegate = delegateAnswering("applicationWillTerminate:")) {
        auto notification = makeObject<NSNotification>("NSApplicationWillTerminateNotification", this);
        delegate->applicationWillTerminate(notification.get());
    }
    StandIn::trace("terminate");
    std::exit(0);
}

void NSApplication::windowDidOpen(NSWindow* window) {
    // Opening the same window again keeps a single entry.
    if (std::find_if(windows_.begin(), windows_.end(), [&](auto& w) { return w.get() == window; }) == windows_.end())
        windows_.emplace_back(window);
}

void NSApplication::windowDidClose(NSWindow* window) {
    // Holds the window while its entry is erased, so it stays alive for the rest of this call even
    // when the list held the last reference.
    Strong<NSWindow> closing(window);
    std::erase_if(windows_, [&](auto& w) { return w.get() == window; });
    if (!windows_.empty()) return;
    auto* delegate = delegateAnswering("applicationShouldTerminateAfterLastWindowClosed:");
    // The process ends only when no window remains and the delegate answers yes.
    if (delegate && delegate->applicationShouldTerminateAfterLastWindowClosed(this)) terminate(this);
}
