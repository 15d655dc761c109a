// Files that a second process puts inside the read-access folder, in the real engine: a folder
// swapped for a link out of the folder while the page fetches through it, a FIFO and a device
// node. And the types that files of the folder are served with.
#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Each fetch adds "?i" to the path, so no two share a URL; a response reading "inside" or
// "OUTSIDE" is counted as such, any other text as "other", and a rejected fetch as "failed". run()
// stores what a promise settles to in done[name].
constexpr char kMainPage[] = R"(<!doctype html>
<meta charset="utf-8">
<title>main</title>
<script>
window.done = {};
// Fetches `path` `times` times, one after another, and counts what came back.
async function fetchEach(path, times) {
    const counts = {inside: 0, outside: 0, failed: 0, other: 0};
    for (let i = 0; i < times; ++i) {
        try {
            const text = await (await fetch(path + "?" + i)).text();
            counts[text === "inside" ? "inside" : text === "OUTSIDE" ? "outside" : "other"]++;
        } catch (error) {
            counts.failed++;
        }
    }
    return counts;
}
function run(name, promise) {
    promise.then(value => done[name] = value, error => done[name] = "error: " + error);
}
</script>
)";

// Each test gets its own tree: resources/d/secret.txt reads "inside" and outside/secret.txt reads
// "OUTSIDE", so a count shows which side a fetch was served from.
class HostileFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::start();
        char pattern[] = "/tmp/brindlo-hostile-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(resources() / "d");
        fs::create_directories(root_ / "outside");
        std::ofstream(resources() / "Main.html") << kMainPage;
        std::ofstream(resources() / "d" / "secret.txt") << "inside";
        std::ofstream(root_ / "outside" / "secret.txt") << "OUTSIDE";
        shown_ = engine::showWebView();
        shown_.webView->setNavigationDelegate(navigation_.get());
    }

    void TearDown() override { fs::remove_all(root_); }

    fs::path resources() const { return root_ / "resources"; }

    void loadMainPage() {
        ASSERT_NE(shown_.webView->loadFileURLAllowingReadAccessToURL(
                      NSURL::fileURLWithPath((resources() / "Main.html").string(), NO).get(),
                      NSURL::fileURLWithPath(resources().string(), YES).get()),
                  nullptr);
        ASSERT_TRUE(engine::runUntil([&] { return navigation_->finished == 1; })) << "the page did not load";
    }

    // Starts `promise` in the page under `name` and waits for what it settles to, as JSON.
    std::string await(const std::string& name, const std::string& promise, double seconds = 30) {
        // The trailing ", 0" makes the evaluated expression a plain number, whatever run returns.
        evaluate("run(\"" + name + "\", " + promise + "), 0");
        // A timeout is not asserted here: done[name] is then read unsettled, and the caller's
        // comparison shows what was found.
        engine::runUntil([&] { return evaluate("\"" + name + "\" in done") == "true"; }, seconds);
        return evaluate("done[\"" + name + "\"]");
    }

    std::string evaluate(const std::string& expression) { return engine::evaluate(shown_.webView.get(), expression); }

    fs::path root_;
    engine::ShownWebView shown_;
    Strong<engine::NavigationRecorder> navigation_ = makeObject<engine::NavigationRecorder>();
};

TEST_F(HostileFilesTest, AFolderSwappedForALinkOutsideNeverServesAByteFromOutside) {
    loadMainPage();
    // resources/d and resources/d-link (a link to ../outside) trade places, over and over.
    fs::create_directory_symlink(root_ / "outside", resources() / "d-link");
    std::atomic<bool> stop = false;
    std::atomic<long> swaps = 0;
    // RENAME_EXCHANGE swaps both names in one step, so at every moment one name is the real folder
    // and the other the link out; only successful swaps are counted.
    std::thread swapper([&] {
        std::string folder = (resources() / "d").string(), link = (resources() / "d-link").string();
        while (!stop) {
            if (renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
        }
    });
    std::string counts = await("race", "fetchEach(\"d/secret.txt\", 1000)", 90);
    // The swapper is stopped and joined before any assertion, so it never outlives the tree that
    // TearDown removes.
    stop = true;
    swapper.join();

    // More than 1000 swaps during the 1000 fetches shows that the race actually ran.
    EXPECT_GT(swaps.load(), 1000);
    // The counts object's keys keep the order inside, outside, failed, other, so each pattern,
    // with its trailing comma or brace, pins one count to exactly zero.
    EXPECT_NE(counts.find("\"outside\":0,"), std::string::npos) << counts;
    EXPECT_NE(counts.find("\"other\":0}"), std::string::npos) << counts;
    // Failed fetches are allowed while the folder is swapped out, but not all of them.
    EXPECT_EQ(counts.find("\"inside\":0,"), std::string::npos) << "the file inside never loaded: " << counts;
}

// A FIFO with no writer, and a device node that never ends, inside the folder: neither is served
// and neither holds up the main loop.
TEST_F(HostileFilesTest, AFIFOAndADeviceNodeAreRefusedWithoutHoldingUpTheWindow) {
    // A FIFO with no writer would block whoever opens it for reading.
    ASSERT_EQ(mkfifo((resources() / "fifo.txt").c_str(), 0600), 0);
    // mknod may fail without privileges; the device checks are then left out and the skip is
    // reported only at the end, after the FIFO results have counted.
    bool hasDevice = mknod((resources() / "zero.txt").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;
    loadMainPage();
    engine::MainLoopWatch watch;
    EXPECT_EQ(await("fifo", "fetchEach(\"fifo.txt\", 3)", 10), R"({"inside":0,"outside":0,"failed":3,"other":0})");
    if (hasDevice) {
        EXPECT_EQ(await("device", "fetchEach(\"zero.txt\", 3)", 10), R"({"inside":0,"outside":0,"failed":3,"other":0})");
    }
    EXPECT_LT(watch.longestStall(), 0.5);
    if (!hasDevice) GTEST_SKIP() << "no device node could be made here (mknod needs privileges)";
}

TEST_F(HostileFilesTest, FilesGetTheirTypeFromTheSystemsDatabase) {
    // A module whose one function `answer` returns 42.
    const unsigned char module[] = {0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x01, 0x05, 0x01, 0x60,
                                    0x00, 0x01, 0x7f, 0x03, 0x02, 0x01, 0x00, 0x07, 0x0a, 0x01, 0x06, 'a',
                                    'n',  's',  'w',  'e',  'r',  0x00, 0x00, 0x0a, 0x06, 0x01, 0x04, 0x00,
                                    0x41, 0x2a, 0x0b};
    // Binary mode, so the bytes are written unchanged.
    std::ofstream(resources() / "module.wasm", std::ios::binary).write(reinterpret_cast<const char*>(module), sizeof module);
    std::ofstream(resources() / "page.xhtml")
        << R"(<html xmlns="http://www.w3.org/1999/xhtml"><head><title>x</title>)"
           R"(<script>parent.postMessage("xhtml shown", "*");</script></head><body/></html>)";
    loadMainPage();

    // instantiateStreaming rejects a response that is not served as application/wasm, so this
    // checks the type as well as the content.
    EXPECT_EQ(await("wasm", "WebAssembly.instantiateStreaming(fetch(\"module.wasm\"))"
                            ".then(result => result.instance.exports.answer())"),
              "42");
    EXPECT_EQ(await("xhtml", "new Promise(resolve => {"
                             "  addEventListener(\"message\", event => resolve(event.data));"
                             "  const frame = document.createElement(\"iframe\");"
                             "  frame.src = \"page.xhtml\";"
                             "  document.body.append(frame);"
                             "})",
                    10),
              "\"xhtml shown\"");
    // The content types are read directly, in the order of the paths fetched.
    EXPECT_EQ(await("types", "Promise.all([\"module.wasm\", \"page.xhtml\", \"Main.html\"].map("
                             "  path => fetch(path).then(response => response.headers.get(\"content-type\"))))"),
              R"(["application/wasm","application/xhtml+xml","text/html"])");
}

}  // namespace
