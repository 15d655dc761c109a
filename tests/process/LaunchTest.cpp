// Starting and ending Brindlo as a person does, and what it says when its bundle is broken.
#include "BundleCopy.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace std::chrono_literals;

namespace {

std::vector<std::string> linesFromBrindlo(const std::string& standardError) {
    std::vector<std::string> lines;
    std::istringstream text(standardError);
    for (std::string line; std::getline(text, line);)
        if (line.rfind("Brindlo:", 0) == 0) lines.push_back(line);
    return lines;
}

class Arguments : public testing::TestWithParam<std::vector<std::string>> {};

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

struct BrokenBundle {
    const char* name;
    void (*breakIt)(const BundleCopy&);
    const char* file;     // the file the error must name, relative to the bundle
    const char* problem;  // words the error must contain
};

void PrintTo(const BrokenBundle& broken, std::ostream* out) { *out << broken.name; }

void removeInfoPlist(const BundleCopy& bundle) { std::filesystem::remove(bundle.infoPlist()); }
void malformedInfoPlist(const BundleCopy& bundle) { bundle.write(bundle.infoPlist(), "<plist><dict><key>"); }
void removeLayout(const BundleCopy& bundle) { std::filesystem::remove(bundle.resources() / "MainWindow.layout"); }
void malformedLayout(const BundleCopy& bundle) {
    bundle.write(bundle.resources() / "MainWindow.layout", "<layout><object id=\"a\" class=\"AppDelegate\">");
}
void unknownClass(const BundleCopy& bundle) {
    bundle.replace(bundle.resources() / "MainWindow.layout", "class=\"ViewController\"", "class=\"ViewControler\"");
}
void unknownOutlet(const BundleCopy& bundle) {
    bundle.replace(bundle.resources() / "MainWindow.layout", "property=\"webView\"", "property=\"webVue\"");
}
void outletOfTheWrongClass(const BundleCopy& bundle) {
    bundle.replace(bundle.resources() / "MainWindow.layout", "destination=\"webView\"", "destination=\"appDelegate\"");
}
void unknownElement(const BundleCopy& bundle) {
    bundle.replace(bundle.resources() / "MainWindow.layout", "<application ", "<applicaton ");
}

const BrokenBundle kBrokenBundles[] = {
    {"NoPropertyList", removeInfoPlist, "Contents/Info.plist", "no property list"},
    {"MalformedPropertyList", malformedInfoPlist, "Contents/Info.plist", "not a valid property list"},
    {"NoLayout", removeLayout, "Contents/Resources/MainWindow.layout", "missing"},
    {"MalformedLayout", malformedLayout, "Contents/Resources/MainWindow.layout", "not a well-formed layout"},
    {"UnknownClass", unknownClass, "Contents/Resources/MainWindow.layout", "no class is named \"ViewControler\""},
    {"UnknownOutlet", unknownOutlet, "Contents/Resources/MainWindow.layout", "no outlet \"webVue\""},
    {"OutletOfTheWrongClass", outletOfTheWrongClass, "Contents/Resources/MainWindow.layout", "does not take a AppDelegate"},
    {"UnknownElement", unknownElement, "Contents/Resources/MainWindow.layout", "unknown element <applicaton>"},
};

class Broken : public testing::TestWithParam<BrokenBundle> {};

TEST_P(Broken, SaysWhatIsWrongInOneLineAndExitsWithTheStatusItWasGiven) {
    BundleCopy bundle;
    GetParam().breakIt(bundle);
    process::Child brindlo(bundle.program().string());
    auto status = brindlo.wait(30s);
    ASSERT_TRUE(status) << "still running";
    EXPECT_EQ(*status, 1) << "the status that the application main routine returned";
    auto lines = linesFromBrindlo(brindlo.standardError());
    ASSERT_EQ(lines.size(), 1u) << brindlo.standardError();
    EXPECT_NE(lines[0].find((bundle.path() / GetParam().file).string()), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(GetParam().problem), std::string::npos) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Launch, Broken, testing::ValuesIn(kBrokenBundles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Launch, WithoutADisplaySaysSoAndExits) {
    process::Child brindlo(process::bundleProgram(), {}, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(brindlo.wait(30s), 1);
    auto lines = linesFromBrindlo(brindlo.standardError());
    ASSERT_EQ(lines.size(), 1u) << brindlo.standardError();
    EXPECT_NE(lines[0].find("set DISPLAY"), std::string::npos) << lines[0];
}

}  // namespace
