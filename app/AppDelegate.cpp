/*
 * Registers AppDelegate with the runtime as an NSObject subclass that follows
 * NSApplicationDelegate and publishes three methods. Launching does nothing extra, and init only
 * defers to NSObject.
 */
#include "AppDelegate.h"

namespace {
constexpr Method kMethods[] = {
    publish<&AppDelegate::applicationDidFinishLaunching>("applicationDidFinishLaunching:"),
    publish<&AppDelegate::applicationShouldTerminateAfterLastWindowClosed>("applicationShouldTerminateAfterLastWindowClosed:"),
    publish<&AppDelegate::init>("init"),
};
constexpr const char* kProtocols[] = {"NSApplicationDelegate"};
}  // namespace

constinit const ClassDescription AppDelegate::description{"AppDelegate", &NSObject::description, kMethods, kProtocols,
                                                          &allocateObject<AppDelegate>};
PUBLISH_CLASS(AppDelegate::description);

void AppDelegate::applicationDidFinishLaunching(NSNotification*) {}

// Answering YES makes the application quit once its last window has closed.
BOOL AppDelegate::applicationShouldTerminateAfterLastWindowClosed(NSApplication*) { return YES; }

id AppDelegate::init() { return NSObject::init(); }
