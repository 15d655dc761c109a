// A thousand reloads of the real page, the answers coming from several threads in random order
// and after random delays: each accepted answer gives exactly one evaluation in the web view.
#include "CountingWebView.h"
#include "Doubles.h"
#include "EngineHarness.h"
#include "RandomAnswers.h"

#include <gtest/gtest.h>

namespace {

TEST(ReloadStorm, EachAcceptedAnswerGivesOneEvaluation) {
    engine::start();
    AutoreleasePool pool;
    auto bundle = makeObject<NSBundle>(BRINDLO_BUNDLE_PATH);
    NSBundle::replaceMainBundle(bundle.get());
    {
        RandomAnswers services;
        int evaluations = 0;
        auto webView = makeObject<CountingWebView>(&evaluations);
        webView->initWithCoder(nullptr);
        auto controller = makeViewController();
        controller->setWebView(webView.get());
        auto window = makeObject<NSWindow>("reloads", 480, 360);
        window->setContentViewController(controller.get());
        window->makeKeyAndOrderFront(nullptr);

        constexpr int kLoads = 1000;
        for (int load = 1; load <= kLoads; ++load) {
            // Each load is counted once it has asked the services. Waiting for exactly `load`
            // questions before the next reload means every reload starts only after the page
            // before it has asked.
            ASSERT_TRUE(engine::runUntil([&] { return services.asked() == load; }, 20)) << "load " << load;
            // The last load is not followed by a reload, so exactly kLoads questions are asked.
            if (load < kLoads) webView->reload();
        }
        ASSERT_TRUE(services.waitUntilAllAnswered(std::chrono::seconds(30)));
        // Answers of any other kind carry no state, so they must give no evaluation.
        int accepted = services.answered(RandomAnswers::Answer::enabled) + services.answered(RandomAnswers::Answer::disabled);
        EXPECT_TRUE(engine::runUntil([&] { return evaluations >= accepted; }, 20));
        // Reaching `accepted` is not enough: the pause gives any extra, late evaluation time to
        // arrive, so the equality below also catches duplicates.
        engine::runFor(0.3);
        EXPECT_EQ(evaluations, accepted);
        EXPECT_GT(accepted, kLoads / 2) << "about two answers in three carry a state";
        webView->configuration()->userContentController()->removeScriptMessageHandlerForName(
            NSString::withUTF8("controller").get());
        window->performClose(nullptr);
    }
    NSBundle::replaceMainBundle(nullptr);
}

}  // namespace
