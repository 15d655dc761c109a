// Answers of the browser's services that arrive after the view controller and its window have
// gone, in the real engine: they still reach the web view they hold, and nothing breaks. The
// AddressSanitizer build runs this file too.
#include "CountingWebView.h"
#include "Doubles.h"
#include "EngineHarness.h"

#include <objc/Weak.h>

#include <gtest/gtest.h>

namespace {

class LateAnswers : public testing::Test {
protected:
    void SetUp() override {
        engine::start();
        bundle = makeObject<NSBundle>(BRINDLO_BUNDLE_PATH);
        NSBundle::replaceMainBundle(bundle.get());
    }
    void TearDown() override { NSBundle::replaceMainBundle(nullptr); }

    Strong<NSBundle> bundle;
    FakeExtensionServices services;
    AutoreleasePool pool;
};

TEST_F(LateAnswers, AfterTheControllerAndTheWindowHaveGone) {
    int evaluations = 0;
    auto* webView = new CountingWebView(&evaluations);
    Weak<WKWebView> watched(webView);
    webView->initWithCoder(nullptr);
    auto window = makeObject<NSWindow>("late answers", 480, 360);
    {
        auto controller = makeViewController();
        controller->setWebView(webView);
        webView->release();  // the controller holds the web view now
        window->setContentViewController(controller.get());  // shows its view: the page loads
        window->makeKeyAndOrderFront(nullptr);
        // Generous bounds: under AddressSanitizer on a busy machine the load takes tens of seconds.
        ASSERT_TRUE(engine::runUntil([&] { return services.stateQueries.size() == 1; }, 60));
        // The user content controller holds its handler, the controller: let it go, as the
        // platform does when the web view goes.
        webView->configuration()->userContentController()->removeScriptMessageHandlerForName(
            NSString::withUTF8("controller").get());
        window->performClose(nullptr);
        window->setContentViewController(nullptr);
    }
    window = nullptr;

    std::size_t held = webView->retainCount();
    EXPECT_EQ(held, 1u) << "only the pending query holds the web view";
    services.stateQueries[0].handler(makeObject<SFSafariExtensionState>(true).get(), nullptr);
    services.stateQueries[0].handler = nullptr;
    webView = nullptr;  // from here on only the answer's blocks hold it
    EXPECT_TRUE(engine::runUntil([&] { return evaluations == 1; }, 30));
    EXPECT_EQ(watched.get(), nullptr) << "the page update has let go of the web view, its last holder";
    engine::runFor(0.5);  // the engine finishes the evaluation on a web view that has gone
}

}  // namespace
