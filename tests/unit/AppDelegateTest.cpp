/*
 * Checks AppDelegate's published metadata and its direct behaviour without running an application
 * loop. madeDelegate allocates through the class description and adopts what init returns. The
 * tests check the selectors and protocol it publishes, that it answers none of the termination
 * queries it is asked about, and that it always agrees to quit after the last window. They also
 * check that finishing launch leaves the delegate's reference count at one and changes neither the
 * notification's retain count nor the window count.
 */
#include "AppDelegate.h"

#include <gtest/gtest.h>

namespace {

Strong<AppDelegate> madeDelegate() {
    id allocated = AppDelegate::description.allocate();
    // adopt takes over the reference that allocate and init hand back instead of adding one, which
    // is why the last test expects a retain count of 1.
    return Strong<AppDelegate>::adopt(static_cast<AppDelegate*>(allocated->init()));
}

TEST(AppDelegate, PublishesItsOperationsInOrderAndNothingElse) {
    std::vector<std::string> published;
    // Order counts: the list must match exactly, with "init" last, so any added or reordered
    // selector fails the test.
    for (const Method& method : AppDelegate::description.methods) published.push_back(method.selector);
    EXPECT_EQ(published, (std::vector<std::string>{"applicationDidFinishLaunching:",
                                                    "applicationShouldTerminateAfterLastWindowClosed:", "init"}));
    EXPECT_EQ(AppDelegate::description.superclass, &NSObject::description);
    std::vector<std::string> protocols(AppDelegate::description.protocols.begin(),
                                       AppDelegate::description.protocols.end());
    EXPECT_EQ(protocols, std::vector<std::string>{"NSApplicationDelegate"});
    // Looking the class up by name must return this very description.
    EXPECT_EQ(NSClassFromString("AppDelegate"), &AppDelegate::description);
}

TEST(AppDelegate, NeitherDelaysNorRefusesTermination) {
    auto delegate = madeDelegate();
    // Because it answers no to these, the application has nothing to ask the delegate before
    // quitting.
    EXPECT_FALSE(delegate->respondsToSelector("applicationShouldTerminate:"));
    EXPECT_FALSE(delegate->respondsToSelector("applicationWillTerminate:"));
    EXPECT_TRUE(delegate->respondsToSelector("applicationDidFinishLaunching:"));
}

TEST(AppDelegate, AlwaysQuitsAfterTheLastWindowClosed) {
    auto delegate = madeDelegate();
    EXPECT_TRUE(delegate->applicationShouldTerminateAfterLastWindowClosed(nullptr));
    // The answer does not depend on the argument, including null.
    EXPECT_TRUE(delegate->applicationShouldTerminateAfterLastWindowClosed(NSApplication::sharedApplication()));
}

TEST(AppDelegate, DoesNothingWhenLaunchingHasFinished) {
    auto delegate = madeDelegate();
    auto notification = makeObject<NSNotification>("NSApplicationDidFinishLaunchingNotification", nullptr);
    // An unchanged retain count shows the delegate kept no reference to the notification, and an
    // unchanged window count shows it opened no windows.
    std::size_t before = notification->retainCount();
    std::size_t windows = NSApplication::sharedApplication()->windows().size();
    delegate->applicationDidFinishLaunching(notification.get());
    EXPECT_EQ(notification->retainCount(), before);
    EXPECT_EQ(NSApplication::sharedApplication()->windows().size(), windows);
    EXPECT_EQ(delegate->retainCount(), 1u);
}

}  // namespace
