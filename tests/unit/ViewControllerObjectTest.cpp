/*
 * Tests ViewController by building it the way the class table does, through
 * `ViewController::description.allocate()` followed by one of its two initialisers, and then
 * checking the published method list, the superclass and protocols, and how the `webView` outlet
 * is retained and released. `RecordingWebView` logs each retain and release it receives, and in
 * `propertyReads` it records what the controller's outlet held at that moment, so the tests can
 * check the order of store, retain and release. `TestCoder` and `BundleThatActsWhenKept` run hooks
 * while the superclass initialiser is working. These hooks set the outlet part way through
 * initialisation, so the tests can check that the value is kept afterwards.
 */
#include "RecordingWebView.h"
#include "ViewController.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

Strong<ViewController> madeWithCoder(NSCoder* coder);

// A coder whose "view" key the test controls; decoding can also set the controller's outlet, as
// a layout could while the superclass's initialiser runs.
class TestCoder : public NSCoder {
public:
    // Only the "view" key returns anything. `duringDecode` runs first, so its hook fires while the
    // superclass initialiser is decoding.
    NSObject* decodeObjectForKey(const std::string& key) override {
        if (key != "view") return nullptr;
        if (duringDecode) duringDecode();
        return view;
    }
    std::string decodeStringForKey(const std::string&) override { return {}; }
    // The reason is kept so a test can confirm that a failed decode was reported.
    void failWithError(const std::string& why) override { problem = why; }

    NSObject* view = nullptr;
    std::function<void()> duringDecode;
    std::string problem;
};

Strong<ViewController> madeWithCoder(NSCoder* coder) {
    // The initialiser may return null. `adopt` takes over the reference that init returns without
    // adding another.
    auto* allocated = static_cast<ViewController*>(ViewController::description.allocate());
    return Strong<ViewController>::adopt(static_cast<ViewController*>(allocated->initWithCoder(coder)));
}

Strong<ViewController> madeWithNibName(NSString* name, NSBundle* bundle) {
    auto* allocated = static_cast<ViewController*>(ViewController::description.allocate());
    return Strong<ViewController>::adopt(static_cast<ViewController*>(allocated->initWithNibNameBundle(name, bundle)));
}

TEST(ViewControllerObject, PublishesItsOperationsInOrder) {
    std::vector<std::string> published;
    // The order of `description.methods` is compared exactly, not just which methods are present.
    for (const Method& method : ViewController::description.methods) published.push_back(method.selector);
    EXPECT_EQ(published, (std::vector<std::string>{"webView", "setWebView:", "viewDidLoad",
                                                    "webView:didFinishNavigation:",
                                                    "userContentController:didReceiveScriptMessage:",
                                                    "initWithNibName:bundle:", "initWithCoder:"}));
    EXPECT_EQ(ViewController::description.superclass, &NSViewController::description);
    std::vector<std::string> protocols(ViewController::description.protocols.begin(),
                                       ViewController::description.protocols.end());
    EXPECT_EQ(protocols, (std::vector<std::string>{"WKNavigationDelegate", "WKScriptMessageHandler"}));
    EXPECT_EQ(NSClassFromString("ViewController"), &ViewController::description);
}

TEST(ViewControllerObject, EitherInitialiserLeavesTheOutletEmpty) {
    // The pool receives the autoreleased references that `webView()` hands out and drains them
    // when the test ends.
    AutoreleasePool pool;
    auto coder = makeObject<TestCoder>();
    EXPECT_EQ(madeWithCoder(coder.get())->webView(), nullptr);
    EXPECT_EQ(madeWithNibName(nullptr, nullptr)->webView(), nullptr);
}

TEST(ViewControllerObject, SettingStoresRetainsThenReleasesThePrevious) {
    auto controller = madeWithNibName(nullptr, nullptr);
    auto first = makeObject<RecordingWebView>(controller.get());
    auto second = makeObject<RecordingWebView>(controller.get());

    controller->setWebView(first.get());
    ASSERT_EQ(first->events.size(), 1u);
    EXPECT_EQ(first->events[0].what, "retain");
    EXPECT_EQ(first->events[0].propertyReads, first.get()) << "stored before it is retained";
    // The 2 is the test's Strong plus the controller's reference.
    EXPECT_EQ(first->retainCount(), 2u);

    controller->setWebView(second.get());
    ASSERT_EQ(second->events.size(), 1u);
    EXPECT_EQ(second->events[0].what, "retain");
    EXPECT_EQ(second->events[0].propertyReads, second.get());
    ASSERT_EQ(first->events.size(), 2u);
    EXPECT_EQ(first->events[1].what, "release");
    EXPECT_EQ(first->events[1].propertyReads, second.get()) << "the previous one goes after the new one is held";
    EXPECT_EQ(first->retainCount(), 1u);
    EXPECT_EQ(second->retainCount(), 2u);
}

TEST(ViewControllerObject, SettingTheSameWebViewKeepsItAlive) {
    auto controller = madeWithNibName(nullptr, nullptr);
    // `new` starts the count at 1, setting raises it to 2, and the release leaves the controller
    // as the only owner. Setting the same object again must retain it before releasing it, or its
    // count would reach zero while it is still stored. The four events are retain, release,
    // retain, release.
    auto* webView = new RecordingWebView(controller.get());
    controller->setWebView(webView);
    webView->release();  // the controller now holds the only reference
    controller->setWebView(webView);
    ASSERT_EQ(webView->events.size(), 4u);
    EXPECT_EQ(webView->events[2].what, "retain");
    EXPECT_EQ(webView->events[3].what, "release");
    EXPECT_EQ(webView->retainCount(), 1u);
    // The pool is opened only here, so the autoreleased reference from `webView()` is drained at
    // the end of the test and does not change the count checked above.
    AutoreleasePool pool;
    EXPECT_EQ(controller->webView(), webView);
}

TEST(ViewControllerObject, SettingNoneReleasesAndEmpties) {
    auto controller = madeWithNibName(nullptr, nullptr);
    auto webView = makeObject<RecordingWebView>();
    controller->setWebView(webView.get());
    controller->setWebView(nullptr);
    EXPECT_EQ(webView->retainCount(), 1u);
    AutoreleasePool pool;
    EXPECT_EQ(controller->webView(), nullptr);
}

TEST(ViewControllerObject, GetterHandsOutAnAutoreleasedReference) {
    auto controller = madeWithNibName(nullptr, nullptr);
    auto webView = makeObject<RecordingWebView>();
    controller->setWebView(webView.get());
    {
        AutoreleasePool pool;
        EXPECT_EQ(controller->webView(), webView.get());
        // The 3 is the test's reference, the controller's, and the pool's autoreleased one; after
        // the pool drains, 2 remain.
        EXPECT_EQ(webView->retainCount(), 3u);
    }
    EXPECT_EQ(webView->retainCount(), 2u);
}

// A bundle that runs `onRetain` each time it is retained, as the superclass's initialiser does
// when it keeps the bundle.
class BundleThatActsWhenKept : public NSBundle {
public:
    BundleThatActsWhenKept() : NSBundle("/nonexistent/Test.app") {}
    id retain() override {
        if (onRetain) onRetain();
        return NSBundle::retain();
    }
    std::function<void()> onRetain;
};

// The superclass initialiser may set the outlet, through a decoded layout or while it keeps the
// bundle. These cases check that ViewController's own initialisers do not overwrite that value
// afterwards.
TEST(ViewControllerObject, AWebViewSetWhileTheSuperclassInitialisesStaysSet) {
    auto webView = makeObject<RecordingWebView>();
    auto coder = makeObject<TestCoder>();
    auto bundle = makeObject<BundleThatActsWhenKept>();
    using Initialiser = std::function<id(ViewController*)>;
    std::pair<const char*, Initialiser> initialisers[] = {
        {"initWithCoder:",
         [&](ViewController* allocated) {
             // The hook captures the raw allocated object and calls `setWebView` on it before its
             // initialiser has returned.
             coder->duringDecode = [&webView, allocated] { allocated->setWebView(webView.get()); };
             return allocated->initWithCoder(coder.get());
         }},
        {"initWithNibName:bundle:",
         [&](ViewController* allocated) {
             bundle->onRetain = [&webView, allocated] { allocated->setWebView(webView.get()); };
             id initialised = allocated->initWithNibNameBundle(nullptr, bundle.get());
             // The hook is cleared so that later retains of the bundle do not set the outlet
             // again.
             bundle->onRetain = nullptr;
             return initialised;
         }},
    };
    for (auto& [name, initialise] : initialisers) {
        auto* allocated = static_cast<ViewController*>(ViewController::description.allocate());
        auto controller = Strong<ViewController>::adopt(static_cast<ViewController*>(initialise(allocated)));
        ASSERT_TRUE(controller) << name;
        AutoreleasePool pool;
        EXPECT_EQ(controller->webView(), webView.get()) << name;
    }
}

TEST(ViewControllerObject, NibNameIsPassedOnAsNoneOrAnEqualString) {
    EXPECT_EQ(madeWithNibName(nullptr, nullptr)->nibName(), nullptr);
    EXPECT_EQ(madeWithNibName(nullptr, nullptr)->nibBundle(), nullptr);

    auto name = NSString::withUTF8("MainWindow");
    auto bundle = makeObject<NSBundle>("/nonexistent/Test.app");
    auto controller = madeWithNibName(name.get(), bundle.get());
    ASSERT_NE(controller->nibName(), nullptr);
    // The name is only required to be an equal string, while the bundle must be the very object
    // passed in.
    EXPECT_TRUE(controller->nibName()->isEqualToString(name.get()));
    EXPECT_EQ(controller->nibBundle(), bundle.get());
}

TEST(ViewControllerObject, CoderInitialiserAnswersNoneWhenTheSuperclassFails) {
    auto coder = makeObject<TestCoder>();
    auto notAView = NSString::withUTF8("not a view");
    // Giving a non-view for "view" makes the superclass fail. The failure is expected to be
    // reported through `failWithError` and the initialiser to return null, as it also does for a
    // null coder.
    coder->view = notAView.get();
    EXPECT_EQ(madeWithCoder(coder.get()).get(), nullptr);
    EXPECT_FALSE(coder->problem.empty());
    EXPECT_EQ(madeWithCoder(nullptr).get(), nullptr);
}

TEST(ViewControllerObject, DestroyingReleasesExactlyOneReferenceToTheWebView) {
    auto webView = makeObject<RecordingWebView>();
    {
        auto controller = madeWithNibName(nullptr, nullptr);
        controller->setWebView(webView.get());
        // The events from setting are cleared, so only those caused by destroying the controller
        // are counted.
        webView->events.clear();
    }
    ASSERT_EQ(webView->events.size(), 1u);
    EXPECT_EQ(webView->events[0].what, "release");
    EXPECT_EQ(webView->retainCount(), 1u);

    auto untouched = makeObject<RecordingWebView>();
    { auto controller = madeWithNibName(nullptr, nullptr); }
    EXPECT_TRUE(untouched->events.empty());
}

}  // namespace
