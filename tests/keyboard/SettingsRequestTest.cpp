// The settings request made with the keyboard, in the built bundle driven from outside.
#include "Process.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>

using namespace std::chrono_literals;

namespace {

using Environment = std::map<std::string, std::optional<std::string>>;

std::vector<std::string> keyNames(const std::string& keys) {
    std::istringstream words(keys);
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

// Starts Brindlo, types `keys` once the page has loaded, and checks that exactly one settings
// request went out and that Brindlo then quit.
void expectKeysOpenTheSettings(const std::string& keys, const Environment& environment = {}) {
    process::Child brindlo(process::bundleProgram(), {}, environment);
    ASSERT_TRUE(brindlo.waitForTrace("navigation-finished ", 30s)) << brindlo.standardError();
    ASSERT_TRUE(process::typeKeys(brindlo.pid(), keyNames(keys), 10s));
    ASSERT_TRUE(brindlo.waitForTrace("show-preferences ", 10s)) << "no settings request after " << keys;
    EXPECT_EQ(brindlo.wait(20s), 0);
    auto trace = brindlo.traceLines();
    EXPECT_EQ(process::linesStartingWith(trace, "show-preferences "),
              std::vector<std::string>{"show-preferences " BRINDLO_EXTENSION_IDENTIFIER_FOR_TESTS});
    EXPECT_EQ(trace.back(), "terminate");
}

class SettingsRequest : public testing::TestWithParam<const char*> {};

// Right after start the focus is on the page's button: Return alone asks.
TEST_P(SettingsRequest, ReturnAloneOpensTheSettingsAndBrindloQuitsOnceAnswered) {
    expectKeysOpenTheSettings("Return", {{"STANDIN_SHOW_PREFERENCES", GetParam()}});
}

INSTANTIATE_TEST_SUITE_P(Keyboard, SettingsRequest, testing::Values("ok", "error"));

// Tab and Shift+Tab, any number of times, never take the focus out of the page for good.
class FocusRound : public testing::TestWithParam<const char*> {};

TEST_P(FocusRound, TheButtonStillAnswersAfterTabsAndShiftTabs) { expectKeysOpenTheSettings(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Keyboard, FocusRound,
                         testing::Values("Tab Tab Return", "shift+Tab shift+Tab space",
                                         "Tab Tab Tab Tab Tab shift+Tab shift+Tab Return",
                                         "shift+Tab Tab shift+Tab shift+Tab Tab Tab Tab space"));

// Services that never answer: the window still takes the keyboard, and closing it ends Brindlo.
TEST(Keyboard, WithoutAnyAnswerBrindloStaysResponsiveAndOpenUntilItsWindowCloses) {
    process::Child brindlo(process::bundleProgram(), {},
                           Environment{{"STANDIN_EXTENSION_STATE", "silent"}, {"STANDIN_SHOW_PREFERENCES", "silent"}});
    ASSERT_TRUE(brindlo.waitForTrace("navigation-finished ", 30s)) << brindlo.standardError();
    ASSERT_TRUE(process::typeKeys(brindlo.pid(), {"Tab", "space"}, 10s));
    ASSERT_TRUE(brindlo.waitForTrace("show-preferences ", 10s));
    EXPECT_FALSE(brindlo.wait(1500ms)) << "quit without an answer";
    ASSERT_TRUE(process::requestWindowClose(brindlo.pid(), 10s));
    EXPECT_EQ(brindlo.wait(20s), 0);
}

}  // namespace
