/*
 * Checks what the view controller does when a navigation finishes. It sends one extension-state
 * query to the fake services, and the tests then call that query's stored handler by hand with a
 * state, an error or nothing. Answers never touch the web view on the answering thread. They queue
 * a block, and only MainQueue::runPending makes the show(...) script reach the TestWebView's
 * evaluations. The fixture installs its own settings only when runningSystem is called, so each
 * test picks the OS version that the queued block sees. Retain counts check what each handler
 * keeps alive.
 */
#include "Doubles.h"
#include "ExtensionIdentifier.h"

#include <Dispatch/MainQueue.h>
#include <StandIn/Settings.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

class ExtensionState : public testing::Test {
protected:
    // Drains blocks left by earlier tests, so the counts that runPending returns in this test
    // start from zero.
    void SetUp() override { MainQueue::runPending(); }
    void TearDown() override {
        // Runs this test's leftover blocks while the fixture's objects still exist, before the
        // settings it points at go away with the fixture.
        MainQueue::runPending();
        StandIn::replaceSettings(nullptr);
    }
    // Installs this fixture's `settings` with the given version as the running system.
    void runningSystem(NSOperatingSystemVersion version) {
        settings.osVersion = version;
        StandIn::replaceSettings(&settings);
    }
    static Strong<SFSafariExtensionState> state(bool enabled) { return makeObject<SFSafariExtensionState>(enabled); }

    CallLog log;
    StandIn::Settings settings;
    FakeExtensionServices services;
    Strong<ViewController> controller = makeViewController();
    Strong<TestWebView> webView = makeObject<TestWebView>(&log);
};

// Passing a real navigation and a null one checks that both start a query; each call appends one
// entry to stateQueries.
TEST_F(ExtensionState, EveryFinishedNavigationSendsOneQueryForTheExtension) {
    auto navigation = makeObject<WKNavigation>();
    controller->webViewDidFinishNavigation(webView.get(), navigation.get());
    controller->webViewDidFinishNavigation(webView.get(), nullptr);
    ASSERT_EQ(services.stateQueries.size(), 2u);
    for (const auto& query : services.stateQueries) EXPECT_EQ(query.identifier, kExtensionIdentifier);
    // Also ties the shared identifier constant to the value the build passes in for tests.
    EXPECT_EQ(std::string(kExtensionIdentifier), BRINDLO_EXTENSION_IDENTIFIER_FOR_TESTS);
}

TEST_F(ExtensionState, TheQueryHoldsTheWebViewUntilItsHandlerGoesAndNeverTheController) {
    // Counts are taken first, so the checks measure only what the call adds: one reference to the
    // web view and none to the controller.
    std::size_t controllerCount = controller->retainCount();
    std::size_t webViewCount = webView->retainCount();
    controller->webViewDidFinishNavigation(webView.get(), nullptr);
    EXPECT_EQ(controller->retainCount(), controllerCount);
    EXPECT_EQ(webView->retainCount(), webViewCount + 1);

    // Dropping the stored handler without calling it must release the web view it captured.
    services.stateQueries[0].handler = nullptr;  // never answered, and let go
    EXPECT_EQ(webView->retainCount(), webViewCount);
}

TEST_F(ExtensionState, AnAnswerAfterTheControllerHasGoneStillReachesThePage) {
    // Version 14 makes the second show argument true.
    runningSystem({14, 0, 0});
    controller->webViewDidFinishNavigation(webView.get(), nullptr);
    controller = nullptr;
    services.stateQueries[0].handler(state(true).get(), nullptr);
    // Released before the queue runs, so the queued block must hold the web view on its own.
    services.stateQueries[0].handler = nullptr;
    MainQueue::runPending();
    ASSERT_EQ(webView->evaluations.size(), 1u);
    EXPECT_EQ(webView->evaluations[0].script, "show(true, true)");
}

// One row of the show-call table: the state's enabled flag, the version the settings report, and
// the exact script expected.
struct Answer {
    bool enabled;
    NSOperatingSystemVersion system;
    const char* call;
};

// Names a failing row by its expected call and version, for example show(true, false) on 12.6.0.
void PrintTo(const Answer& answer, std::ostream* out) {
    *out << answer.call << " on " << answer.system.majorVersion << "." << answer.system.minorVersion << "."
         << answer.system.patchVersion;
}

class ShowCall : public ExtensionState, public testing::WithParamInterface<Answer> {};

TEST_P(ShowCall, IsBuiltFromTheStateAndTheRunningSystem) {
    runningSystem(GetParam().system);
    controller->webViewDidFinishNavigation(webView.get(), nullptr);
    services.stateQueries[0].handler(state(GetParam().enabled).get(), nullptr);
    // Exactly one block is queued for one accepted answer.
    EXPECT_EQ(MainQueue::runPending(), 1u);
    ASSERT_EQ(webView->evaluations.size(), 1u);
    EXPECT_EQ(webView->evaluations[0].script, GetParam().call);
    EXPECT_FALSE(webView->evaluations[0].hadCompletionHandler);
}

// The first argument follows the state. The second is true for 13.0.0 and 14.2.1 but false for
// 12.6.0, 12.99.99 and 10.14.0, so large minor and patch numbers on 12 still give false.
INSTANTIATE_TEST_SUITE_P(ExtensionState, ShowCall,
                         testing::Values(Answer{true, {13, 0, 0}, "show(true, true)"},
                                         Answer{true, {12, 6, 0}, "show(true, false)"},
                                         Answer{false, {14, 2, 1}, "show(false, true)"},
                                         Answer{false, {12, 99, 99}, "show(false, false)"},
                                         Answer{false, {10, 14, 0}, "show(false, false)"}));

// A state that, once read, makes the running system an earlier one.
class StateThatMovesTheSystemBack : public SFSafariExtensionState {
public:
    explicit StateThatMovesTheSystemBack(StandIn::Settings* settings) : SFSafariExtensionState(YES), settings_(settings) {}
    // Reading the state lowers the reported version to 12.0.0, which alone would give show(true,
    // false).
    BOOL isEnabled() const override {
        settings_->osVersion = {12, 0, 0};
        return SFSafariExtensionState::isEnabled();
    }

private:
    StandIn::Settings* settings_;
};

// Had the controller tested the version after reading the state, it would see 12.0.0 and send
// show(true, false). Getting true, true shows the version was read while it was still 13.
TEST_F(ExtensionState, TheSystemIsTestedBeforeTheStateIsRead) {
    runningSystem({13, 0, 0});
    controller->webViewDidFinishNavigation(webView.get(), nullptr);
    services.stateQueries[0].handler(makeObject<StateThatMovesTheSystemBack>(&settings).get(), nullptr);
    MainQueue::runPending();
    ASSERT_EQ(webView->evaluations.size(), 1u);
    EXPECT_EQ(webView->evaluations[0].script, "show(true, true)") << "the version test came after the state was read";
}

TEST_F(ExtensionState, AnErrorOrNoStateShowsNothing) {
    auto error = makeObject<NSError>("SFErrorDomain", 1, "no");
    std::pair<Strong<SFSafariExtensionState>, Strong<NSError>> answers[] = {
        {state(true), error}, {nullptr, nullptr}, {nullptr, error}};
    for (auto& [answerState, answerError] : answers) {
        controller->webViewDidFinishNavigation(webView.get(), nullptr);
        // back() is the query that the call just above added.
        services.stateQueries.back().handler(answerState.get(), answerError.get());
    }
    EXPECT_EQ(MainQueue::runPending(), 0u) << "nothing reaches the main queue";
    EXPECT_TRUE(webView->evaluations.empty());
}

TEST_F(ExtensionState, AnAnswerOnAnotherThreadIsShownOnTheMainThreadAfterwards) {
    controller->webViewDidFinishNavigation(webView.get(), nullptr);
    // Moved out, so the only copy of the handler is called and released on the worker thread.
    auto handler = std::move(services.stateQueries[0].handler);
    std::thread([&] {
        handler(state(false).get(), nullptr);
        handler = nullptr;
    }).join();
    EXPECT_TRUE(webView->evaluations.empty()) << "answer handling only hands the answer on";
    MainQueue::runPending();
    ASSERT_EQ(webView->evaluations.size(), 1u);
    EXPECT_TRUE(webView->evaluations[0].onMainThread);
}

TEST_F(ExtensionState, EachAnswerGoesToTheWebViewThatReportedItInTheOrderOfTheAnswers) {
    runningSystem({13, 0, 0});
    auto other = makeObject<TestWebView>(&log);
    controller->setWebView(other.get());  // the outlet is not what the answer goes to
    controller->webViewDidFinishNavigation(webView.get(), nullptr);
    controller->webViewDidFinishNavigation(webView.get(), nullptr);
    // The second query is answered first, and its enabled answer comes first in the evaluations:
    // blocks follow the order of the answers, not of the queries.
    services.stateQueries[1].handler(state(true).get(), nullptr);
    services.stateQueries[0].handler(state(false).get(), nullptr);
    MainQueue::runPending();
    ASSERT_EQ(webView->evaluations.size(), 2u);
    EXPECT_EQ(webView->evaluations[0].script, "show(true, true)");
    EXPECT_EQ(webView->evaluations[1].script, "show(false, true)");
    EXPECT_TRUE(other->evaluations.empty());
}

}  // namespace
