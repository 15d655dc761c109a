// The settings request made with the keyboard, in the built bundle driven from outside.
#include "Process.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using Environment = std::map<std::string, std::optional<std::string>>;

class SettingsRequest : public testing::TestWithParam<const char*> {};

TEST_P(SettingsRequest, TheKeyboardOpensTheSettingsAndBrindloQuitsOnceAnswered) {
    process::Child brindlo(process::bundleProgram(), {}, Environment{{"STANDIN_SHOW_PREFERENCES", GetParam()}});
    ASSERT_TRUE(brindlo.waitForTrace("navigation-finished ", 30s)) << brindlo.standardError();
    ASSERT_TRUE(process::typeKeys(brindlo.pid(), {"Tab", "Return"}, 10s));
    ASSERT_TRUE(brindlo.waitForTrace("show-preferences ", 10s));
    EXPECT_EQ(brindlo.wait(20s), 0);
    auto trace = brindlo.traceLines();
    EXPECT_EQ(process::linesStartingWith(trace, "show-preferences "),
              std::vector<std::string>{"show-preferences " BRINDLO_EXTENSION_IDENTIFIER_FOR_TESTS});
    EXPECT_EQ(trace.back(), "terminate");
}

INSTANTIATE_TEST_SUITE_P(Keyboard, SettingsRequest, testing::Values("ok", "error"));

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
