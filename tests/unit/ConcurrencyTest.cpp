// Many finished navigations whose answers come back on several threads, in random order and
// after random delays.
#include "Doubles.h"
#include "RandomAnswers.h"

#include <Dispatch/MainQueue.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(Concurrency, EachAcceptedAnswerGivesOneEvaluationOnTheMainThread) {
    MainQueue::runPending();
    CallLog log;
    auto controller = makeViewController();
    Strong<TestWebView> webViews[] = {makeObject<TestWebView>(&log), makeObject<TestWebView>(&log)};
    {
        RandomAnswers services;
        for (int i = 0; i < 1000; ++i) {
            controller->webViewDidFinishNavigation(webViews[i % 2].get(), nullptr);
            if (i % 50 == 0) MainQueue::runPending();  // the main thread keeps turning meanwhile
        }
        controller = nullptr;  // most answers arrive after the controller has gone
        ASSERT_TRUE(services.waitUntilAllAnswered(std::chrono::seconds(30)));
        MainQueue::runPending();

        int accepted = services.answered(RandomAnswers::Answer::enabled) + services.answered(RandomAnswers::Answer::disabled);
        std::size_t evaluations = webViews[0]->evaluations.size() + webViews[1]->evaluations.size();
        EXPECT_EQ(evaluations, static_cast<std::size_t>(accepted));
        int shownEnabled = 0;
        for (auto& webView : webViews) {
            for (const auto& evaluation : webView->evaluations) {
                EXPECT_TRUE(evaluation.onMainThread);
                shownEnabled += evaluation.script.rfind("show(true", 0) == 0;
            }
        }
        EXPECT_EQ(shownEnabled, services.answered(RandomAnswers::Answer::enabled));
    }
    for (auto& webView : webViews) EXPECT_EQ(webView->retainCount(), 1u) << "every handler has let go of its web view";
}

}  // namespace
