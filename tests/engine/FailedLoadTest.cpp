// A load that fails, in the real engine: it shows no error page and never reaches the navigation
// delegate, whether the web view was asked for it or the page went there; a load that succeeds
// reaches the delegate exactly once.
#include "EngineHarness.h"

#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The loads the engine starts and finishes, failed ones included: an error page would be one more.
struct LoadEvents {
    int started = 0;
    int finished = 0;

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* events = static_cast<LoadEvents*>(data);
        if (event == WEBKIT_LOAD_STARTED) ++events->started;
        if (event == WEBKIT_LOAD_FINISHED) ++events->finished;
    }
};

// A temporary tree: resources/ (the read-access folder) with page.html and a link to a file
// outside it, and outside.html next to the folder.
class FailedLoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/brindlo-failed-load-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        fs::create_directories(root / "resources");
        std::ofstream(root / "resources" / "page.html") << "<!doctype html><title>page</title><p>the page</p>\n";
        std::ofstream(root / "outside.html") << "<!doctype html><title>outside</title><p>outside</p>\n";
        fs::create_symlink(root / "outside.html", root / "resources" / "link-out.html");
    }

    static void TearDownTestSuite() { fs::remove_all(root); }

    void SetUp() override {
        engine::start();
        shown = engine::showWebView();
        webView()->setNavigationDelegate(navigation.get());
        loadChanged = g_signal_connect(engineView(), "load-changed", G_CALLBACK(LoadEvents::onLoadChanged), &loads);
    }

    void TearDown() override { g_signal_handler_disconnect(engineView(), loadChanged); }

    WKWebView* webView() const { return shown.webView.get(); }
    WebKitWebView* engineView() const { return WEBKIT_WEB_VIEW(webView()->widget()); }
    std::string evaluate(const std::string& expression) const { return engine::evaluate(webView(), expression); }

    // Asks the web view for `file` (a name in resources/) with the folder as read access.
    WKNavigation* load(const std::string& file) {
        return webView()->loadFileURLAllowingReadAccessToURL(
            NSURL::fileURLWithPath((root / "resources" / file).string(), NO).get(),
            NSURL::fileURLWithPath((root / "resources").string(), YES).get());
    }

    // Waits until the engine has started and finished `count` loads in all, then a moment more
    // in which no other load (an error page) may start.
    void expectLoads(int count) {
        ASSERT_TRUE(engine::runUntil([&] { return loads.started >= count && loads.finished == loads.started; }, 10))
            << loads.started << " loads started, " << loads.finished << " finished";
        engine::runFor(0.3);
        EXPECT_EQ(loads.started, count) << "another load followed: an error page?";
    }

    static fs::path root;
    engine::ShownWebView shown;
    Strong<engine::NavigationRecorder> navigation = makeObject<engine::NavigationRecorder>();
    LoadEvents loads;
    gulong loadChanged = 0;
};

fs::path FailedLoadTest::root;

TEST_F(FailedLoadTest, ALoadThatSucceedsReachesTheDelegateOnce) {
    ASSERT_NE(load("page.html"), nullptr);
    expectLoads(1);
    EXPECT_EQ(navigation->finished, 1);
    EXPECT_EQ(evaluate("document.title"), "\"page\"");
}

struct FailedLoad {
    const char* name;
    const char* file;    // in resources/
    bool refusedAtOnce;  // outside the read access: the web view returns no navigation and loads nothing
};

const FailedLoad kFailedLoads[] = {
    {"a missing file", "missing.html", false},
    {"the folder itself", "", false},
    {"a file outside the folder", "../outside.html", true},
    {"a link to a file outside the folder", "link-out.html", true},
};

TEST_F(FailedLoadTest, AFailedLoadShowsNothingAndReachesNoDelegate) {
    int expected = 0;
    for (const FailedLoad& each : kFailedLoads) {
        SCOPED_TRACE(each.name);
        WKNavigation* started = load(each.file);
        EXPECT_EQ(started == nullptr, each.refusedAtOnce);
        if (!each.refusedAtOnce) ++expected;
        expectLoads(expected);
        EXPECT_EQ(navigation->finished, 0);
        EXPECT_EQ(webView()->URL(), nullptr);
        EXPECT_EQ(evaluate("document.documentElement.textContent"), "\"\"");
    }
    // Nothing of those failures is left to spoil the next load.
    ASSERT_NE(load("page.html"), nullptr);
    expectLoads(expected + 1);
    EXPECT_EQ(navigation->finished, 1);
    EXPECT_EQ(evaluate("document.title"), "\"page\"");
}

TEST_F(FailedLoadTest, APageThatGoesWhereItCannotStaysAsItWas) {
    ASSERT_NE(load("page.html"), nullptr);
    expectLoads(1);
    ASSERT_EQ(navigation->finished, 1);
    std::string shownURL = webView()->URL()->absoluteString();
    int expected = 1;
    for (const char* target : {"missing.html", "../outside.html", "link-out.html", "./"}) {
        SCOPED_TRACE(target);
        evaluate("location.href = '" + std::string(target) + "'");
        expectLoads(++expected);
        EXPECT_EQ(navigation->finished, 1);
        EXPECT_EQ(evaluate("document.body.innerText"), "\"the page\"");
        ASSERT_NE(webView()->URL(), nullptr);
        EXPECT_EQ(webView()->URL()->absoluteString(), shownURL);
    }
}

}  // namespace
