// Scripts that fail in the real engine, evaluated without a completion handler: nobody hears of
// the failure, not even standard error, and the page runs on.
#include "EngineHarness.h"
#include "ExtensionStateDisplay.h"

#include <Dispatch/MainQueue.h>
#include <objc/AutoreleasePool.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Sends whatever the process writes to standard error (file descriptor 2) into a file, until
// `finish` puts the real standard error back and returns what was written.
class StandardErrorCapture {
public:
    explicit StandardErrorCapture(fs::path file) : file_(std::move(file)) {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        std::FILE* capture = std::fopen(file_.c_str(), "w");
        dup2(fileno(capture), STDERR_FILENO);
        std::fclose(capture);
    }
    ~StandardErrorCapture() { finish(); }

    std::string finish() {
        if (saved_ < 0) return {};
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
        std::stringstream written;
        written << std::ifstream(file_).rdbuf();
        return written.str();
    }

private:
    fs::path file_;
    int saved_ = -1;
};

class SilentEvaluation : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/brindlo-silent-evaluation-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        std::ofstream(root / "page.html") << "<!doctype html><title>no show</title><p>a page without show</p>\n";
        engine::start();
        shown = engine::showWebView();
        shown.webView->setNavigationDelegate(navigation.get());
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path root;
    engine::ShownWebView shown;
    Strong<engine::NavigationRecorder> navigation = makeObject<engine::NavigationRecorder>();
    AutoreleasePool pool;
};

TEST_F(SilentEvaluation, FailedScriptsWithoutACompletionHandlerWriteNothingToStandardError) {
    WKWebView* webView = shown.webView.get();
    webView->loadFileURLAllowingReadAccessToURL(NSURL::fileURLWithPath((root / "page.html").string(), NO).get(),
                                                NSURL::fileURLWithPath(root.string(), YES).get());
    ASSERT_TRUE(engine::runUntil([&] { return navigation->finished == 1; }, 10));

    StandardErrorCapture capture(root / "stderr.txt");
    // The application's page update, in a page that has no `show`.
    handleExtensionStateAnswer(makeObject<SFSafariExtensionState>(true).get(), nullptr, webView);
    MainQueue::runPending();
    for (const char* script : {"throw new Error('broken')", "show(", "window.nothing.here"})
        webView->evaluateJavaScriptCompletionHandler(NSString::withUTF8(script).get(), nullptr);
    // Evaluations finish in order: once this one has, the failing ones before it have too.
    std::string title = engine::evaluate(webView, "document.title");
    engine::runFor(0.3);
    std::string written = capture.finish();

    EXPECT_EQ(title, "\"no show\"") << "the page runs on";
    EXPECT_EQ(written, "") << "standard error was written to";
}

}  // namespace
