// The whole road in the built bundle, driven from outside: the state that reaches the page, and
// the settings request that ends the application.
#include "BundleCopy.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

using Environment = std::map<std::string, std::optional<std::string>>;

struct StateCase {
    const char* state;
    const char* version;
    const char* evaluated;  // empty: nothing is evaluated
};

// gtest prints parameters through PrintTo, so a failing case is named by its state and version,
// e.g. "enabled on 12.6", instead of raw bytes.
void PrintTo(const StateCase& c, std::ostream* out) { *out << c.state << " on " << c.version; }

class StateReachesThePage : public testing::TestWithParam<StateCase> {};

TEST_P(StateReachesThePage, AsTheStandInAnswers) {
    const StateCase& c = GetParam();
    process::Child brindlo(process::bundleProgram(), {},
                           Environment{{"STANDIN_EXTENSION_STATE", c.state}, {"STANDIN_OS_VERSION", c.version}});
    ASSERT_TRUE(brindlo.waitForTrace("state-query ", 30s)) << brindlo.standardError();
    // This tests only the first character, so the empty string of the error, none and silent cases
    // takes the sleep branch.
    if (*c.evaluated) {
        ASSERT_TRUE(brindlo.waitForTrace("evaluate ", 10s));
    } else {
        std::this_thread::sleep_for(1500ms);  // time enough for an answer that should not come
    }
    auto trace = brindlo.traceLines();
    EXPECT_EQ(process::linesStartingWith(trace, "state-query "),
              std::vector<std::string>{"state-query " BRINDLO_EXTENSION_IDENTIFIER_FOR_TESTS});
    auto evaluated = process::linesStartingWith(trace, "evaluate ");
    if (*c.evaluated) {
        EXPECT_EQ(evaluated, std::vector<std::string>{std::string("evaluate ") + c.evaluated});
    } else {
        EXPECT_TRUE(evaluated.empty());
    }
    // A single finished navigation shows that the page was not reloaded after the state arrived.
    EXPECT_EQ(process::linesStartingWith(trace, "navigation-finished ").size(), 1u);
    ASSERT_TRUE(process::requestWindowClose(brindlo.pid(), 10s));
    EXPECT_EQ(brindlo.wait(20s), 0);
}

// The second argument is true for versions 13 and up, e.g. "13.0.0" gives show(true, true) and
// "12.6" gives show(true, false); the error, none and silent states evaluate nothing.
INSTANTIATE_TEST_SUITE_P(Road, StateReachesThePage,
                         testing::Values(StateCase{"enabled", "13.0.0", "show(true, true)"},
                                         StateCase{"enabled", "12.6", "show(true, false)"},
                                         StateCase{"disabled", "14.1", "show(false, true)"},
                                         StateCase{"disabled", "10.14", "show(false, false)"},
                                         StateCase{"error", "14.0.0", ""}, StateCase{"none", "14.0.0", ""},
                                         StateCase{"silent", "14.0.0", ""}));

TEST(Road, AnUnknownSettingValueStopsTheProgramAtStart) {
    process::Child brindlo(process::bundleProgram(), {}, Environment{{"STANDIN_SHOW_PREFERENCES", "sometimes"}});
    EXPECT_EQ(brindlo.wait(20s), 2);
    EXPECT_EQ(brindlo.standardError(),
              "Brindlo stand-in: STANDIN_SHOW_PREFERENCES=\"sometimes\" is not a value it takes; use one of: ok, "
              "error, silent\n");
    EXPECT_TRUE(brindlo.traceLines().empty());
}

TEST(Road, APageThatAsksWhileLoadingGetsTheSettingsAndBrindloQuits) {
    BundleCopy bundle;
    bundle.replace(bundle.resources() / "Main.html", "</head>",
                   "<script>window.webkit.messageHandlers.controller.postMessage(\"open-preferences\")</script></head>");
    process::Child brindlo(bundle.program().string());
    EXPECT_EQ(brindlo.wait(30s), 0) << brindlo.standardError();
    auto trace = brindlo.traceLines();
    EXPECT_EQ(process::linesStartingWith(trace, "show-preferences ").size(), 1u);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), "terminate");
}

}  // namespace
