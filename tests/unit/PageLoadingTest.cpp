/*
 * Checks viewDidLoad against a TestBundle installed as the main bundle and a TestWebView, both
 * writing their calls into one CallLog. The controller must call the superclass, make itself
 * navigation delegate and script message handler, then look up Main.html and the resources folder
 * and load the page once. When the web view, the page or the folder is missing, it must print one
 * line naming the cause and exit with code 1.
 */
#include "Doubles.h"

#include <gtest/gtest.h>

namespace {

// A captureless lambda cannot reach the fixture, so the observer writes through this global, which
// SetUp points at the current log.
CallLog* observedLog = nullptr;

class PageLoading : public testing::Test {
protected:
    void SetUp() override {
        observedLog = &log;
        NSViewController::viewDidLoadObserver = [](NSViewController*) { observedLog->push_back("super viewDidLoad"); };
    }
    void TearDown() override {
        // Cleared so that later tests never write into this fixture's log after it is gone.
        NSViewController::viewDidLoadObserver = nullptr;
        NSBundle::replaceMainBundle(nullptr);
    }

    // A false flag gives the bundle a null URL, which is how the MissingPiece cases make it lack
    // the page or the folder.
    Strong<TestBundle> useBundle(bool withPage, bool withResources) {
        auto bundle = makeObject<TestBundle>(
            &log, withPage ? NSURL::fileURLWithPath("/b/Contents/Resources/Main.html", NO) : nullptr,
            withResources ? NSURL::fileURLWithPath("/b/Contents/Resources", YES) : nullptr);
        NSBundle::replaceMainBundle(bundle.get());
        return bundle;
    }

    CallLog log;
    AutoreleasePool pool;
};

TEST_F(PageLoading, WiresItselfToTheWebViewBeforeLoadingThePageOnce) {
    auto bundle = useBundle(true, true);
    auto webView = makeObject<TestWebView>(&log);
    auto controller = makeViewController();
    controller->setWebView(webView.get());

    controller->viewDidLoad();

    // The expected log fixes the order: superclass first, then delegate and message handler wired,
    // then the page URL looked up, then exactly one load.
    EXPECT_EQ(log, (CallLog{"super viewDidLoad", "setNavigationDelegate:", "configuration", "userContentController",
                            "addScriptMessageHandler:name: controller", "URLForResource:withExtension: Main html",
                            "resourceURL", "loadFileURL:allowingReadAccessToURL:"}));
    EXPECT_EQ(webView->navigationDelegate, static_cast<WKNavigationDelegate*>(controller.get()));
    ASSERT_EQ(webView->userContent()->handlers.size(), 1u);
    EXPECT_EQ(webView->userContent()->handlers[0], static_cast<WKScriptMessageHandler*>(controller.get()));
    ASSERT_EQ(webView->loads.size(), 1u);
    EXPECT_EQ(webView->loads[0].first, bundle->page()) << "the page's URL as the bundle returned it";
    EXPECT_EQ(webView->loads[0].second, bundle->resources()) << "the folder's URL as the bundle returned it";
}

struct Missing {
    const char* name;
    bool webView, page, resources;
    const char* says;
};

void PrintTo(const Missing& missing, std::ostream* out) { *out << missing.name; }

class MissingPiece : public PageLoading, public testing::WithParamInterface<Missing> {};

TEST_P(MissingPiece, SaysWhichInOneLineAndExits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Missing& missing = GetParam();
    auto bundle = useBundle(missing.page, missing.resources);
    auto webView = makeObject<TestWebView>(&log);
    auto controller = makeViewController();
    // A missing web view is made by never setting the outlet.
    if (missing.webView) controller->setWebView(webView.get());
    // The anchors and the trailing newline require exactly one line of output.
    EXPECT_EXIT(controller->viewDidLoad(), testing::ExitedWithCode(1),
                std::string("^Brindlo: cannot show its page: ") + missing.says + "; reinstall Brindlo\n$");
}

INSTANTIATE_TEST_SUITE_P(PageLoading, MissingPiece,
                         testing::Values(Missing{"NoWebView", false, true, true, "the window has no web view"},
                                         Missing{"NoPage", true, false, true, "the bundle has no Main.html"},
                                         Missing{"NoResourcesFolder", true, true, false,
                                                 "the bundle has no resources folder"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
