// Brindlo used the way a person uses it, driven only from outside its process: look at the window
// in each state, then Tab to the page's button and press Enter.
#include "Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string fileContent(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The number of pixels that differ between two pictures, as ImageMagick counts them.
long differingPixels(const std::string& a, const std::string& b) {
    // compare writes the AE count to standard error, hence 2>&1, and the null: output discards the
    // difference picture.
    std::string command = "compare -metric AE '" + a + "' '" + b + "' null: 2>&1";
    FILE* output = popen(command.c_str(), "r");
    if (!output) return -1;
    char text[64] = {0};
    // At most 63 bytes are read, so the buffer stays terminated; atol takes only the leading
    // count, and -1 means popen failed or nothing came back.
    std::size_t read = fread(text, 1, sizeof text - 1, output);
    pclose(output);
    return read ? std::atol(text) : -1;
}

TEST(Person, SeesEachStateAndOpensTheSettingsWithTheKeyboard) {
    struct State {
        const char* name;
        const char* extension;
        const char* system;
        const char* evaluated;
    } states[] = {{"on-settings", "enabled", "14.0", "evaluate show(true, true)"},
                  {"on-preferences", "enabled", "12.6", "evaluate show(true, false)"},
                  {"off-settings", "disabled", "13.0.0", "evaluate show(false, true)"},
                  {"off-preferences", "disabled", "11.0", "evaluate show(false, false)"}};
    std::filesystem::create_directories(BRINDLO_SCREENSHOT_FOLDER);
    std::vector<std::string> pictures;
    for (const State& state : states) {
        process::Child brindlo(process::bundleProgram(), {},
                               {{"STANDIN_EXTENSION_STATE", state.extension},
                                {"STANDIN_OS_VERSION", state.system},
                                {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}});
        ASSERT_TRUE(brindlo.waitForTrace(state.evaluated, 30s)) << state.name << "\n" << brindlo.standardError();
        std::this_thread::sleep_for(700ms);  // let the new state paint
        std::string picture = std::string(BRINDLO_SCREENSHOT_FOLDER) + "/" + state.name + ".png";
        ASSERT_TRUE(process::screenshotWindow(brindlo.pid(), picture, 10s)) << state.name;
        pictures.push_back(picture);

        // The page's one button holds the focus from load, so Tab goes round to it again and
        // Return presses it.
        ASSERT_TRUE(process::typeKeys(brindlo.pid(), {"Tab", "Return"}, 10s));
        EXPECT_EQ(brindlo.wait(20s), 0) << state.name;
        auto trace = brindlo.traceLines();
        // Needed before indexing size() - 2, which would wrap round on a shorter trace.
        ASSERT_GE(trace.size(), 2u);
        EXPECT_EQ(trace[trace.size() - 2], "show-preferences " BRINDLO_EXTENSION_IDENTIFIER_FOR_TESTS) << state.name;
        EXPECT_EQ(trace.back(), "terminate") << state.name;
    }
    // Each pair once, since j starts after i: four pictures give six comparisons.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (std::size_t j = i + 1; j < pictures.size(); ++j) {
            EXPECT_NE(fileContent(pictures[i]), fileContent(pictures[j])) << pictures[i] << " " << pictures[j];
            // Bytes alone could differ in metadata, so at least 101 pixels must differ; the -1 of
            // a failed compare fails this too.
            EXPECT_GT(differingPixels(pictures[i], pictures[j]), 100) << pictures[i] << " " << pictures[j];
        }
}

}  // namespace
