// The desktop's quit and close keys, in the built bundle driven from outside: Ctrl+Q asks the
// application to terminate, Ctrl+W closes the window, which ends Brindlo as its last window.
#include "Process.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct Shortcut {
    const char* keys;
    const char* name;
};

void PrintTo(const Shortcut& shortcut, std::ostream* out) { *out << shortcut.keys; }

class Shortcuts : public testing::TestWithParam<Shortcut> {};

TEST_P(Shortcuts, EndBrindloWithStatusZeroAndNoSettingsRequest) {
    // With services that never answer, nothing but the key can end Brindlo.
    process::Child brindlo(process::bundleProgram(), {}, {{"STANDIN_EXTENSION_STATE", "silent"}});
    ASSERT_TRUE(brindlo.waitForTrace("navigation-finished ", 30s)) << brindlo.standardError();
    ASSERT_TRUE(process::typeKeys(brindlo.pid(), {GetParam().keys}, 10s));
    EXPECT_EQ(brindlo.wait(20s), 0) << GetParam().keys << " did not end Brindlo";
    auto trace = brindlo.traceLines();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), "terminate");
    EXPECT_TRUE(process::linesStartingWith(trace, "show-preferences ").empty());
}

INSTANTIATE_TEST_SUITE_P(Keyboard, Shortcuts,
                         testing::Values(Shortcut{"ctrl+q", "Quit"}, Shortcut{"ctrl+w", "Close"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
