// Starting and ending Brindlo as a person does.
#include "Process.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace std::chrono_literals;

namespace {

// Only lines that begin with "Brindlo:" are kept, so other text the process writes to standard
// error is ignored; a text with no such line gives an empty list.
std::vector<std::string> linesFromBrindlo(const std::string& standardError) {
    std::vector<std::string> lines;
    std::istringstream text(standardError);
    for (std::string line; std::getline(text, line);)
        if (line.rfind("Brindlo:", 0) == 0) lines.push_back(line);
    return lines;
}

class Arguments : public testing::TestWithParam<std::vector<std::string>> {};

// Each parameter set is the whole command line; the window has to be found and closed within 30
// seconds, and the run must end with status zero and "terminate" as the last trace line.
TEST_P(Arguments, ChangeNothing_TheWindowShowsAndClosingItEndsWithStatusZero) {
    process::Child brindlo(process::bundleProgram(), GetParam());
    ASSERT_TRUE(process::requestWindowClose(brindlo.pid(), 30s)) << "no window appeared";
    EXPECT_EQ(brindlo.wait(30s), 0) << brindlo.standardError();
    auto trace = brindlo.traceLines();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), "terminate");
}

INSTANTIATE_TEST_SUITE_P(Launch, Arguments,
                         testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--help"},
                                         std::vector<std::string>{"--display=:99"},
                                         std::vector<std::string>{"-NSSomething", "YES"}));

TEST(Launch, WithoutADisplaySaysSoAndExits) {
    // Both display variables are given as nullopt, and the program is expected to end with status
    // 1 and print exactly one "Brindlo:" line that mentions "set DISPLAY".
    process::Child brindlo(process::bundleProgram(), {}, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(brindlo.wait(30s), 1);
    auto lines = linesFromBrindlo(brindlo.standardError());
    ASSERT_EQ(lines.size(), 1u) << brindlo.standardError();
    EXPECT_NE(lines[0].find("set DISPLAY"), std::string::npos) << lines[0];
}

}  // namespace
