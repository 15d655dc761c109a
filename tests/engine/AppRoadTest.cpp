// The application's own objects, made from the built bundle's layout, in the real engine: what
// the page shows after each answer of the stand-in's extension services.
#include "EngineHarness.h"
#include "ViewController.h"

#include <AppKit/Layout.h>
#include <StandIn/Settings.h>
#include <objc/AutoreleasePool.h>

#include <gtest/gtest.h>

namespace {

class AppRoad : public testing::Test {
protected:
    void SetUp() override {
        engine::start();
        bundle = makeObject<NSBundle>(BRINDLO_BUNDLE_PATH);
        NSBundle::replaceMainBundle(bundle.get());
        StandIn::replaceSettings(&settings);
    }
    void TearDown() override {
        // The layout's objects are released first, while the bundle and settings they were made
        // with are still installed; the application delegate is then cleared so that none is left
        // over for the next test.
        objects.clear();
        NSApplication::sharedApplication()->setDelegate(nullptr);
        StandIn::replaceSettings(nullptr);
        NSBundle::replaceMainBundle(nullptr);
    }

    // Loads the main window layout, as the application does at start, and returns its web view.
    WKWebView* launch() {
        // loadLayout writes why it failed into `problem`, which the expectation prints.
        std::string problem;
        auto loaded = loadLayout(bundle->resourcesPath() + "/MainWindow.layout", &problem);
        EXPECT_TRUE(loaded) << problem;
        if (!loaded) return nullptr;
        // Keeps the layout's top-level objects alive for the test; assigning again releases those
        // of an earlier launch.
        objects = std::move(*loaded);
        // The first window found is taken, and its content view controller is cast to
        // ViewController without a check.
        for (auto& object : objects)
            if (auto* window = dynamic_cast<NSWindow*>(object.get()))
                return static_cast<ViewController*>(window->contentViewController())->webView();
        return nullptr;
    }

    // The JSON text of the body's two data values, for example ["on","settings"], which is the
    // form the expected states are written in.
    std::string pageState(WKWebView* webView) {
        return engine::evaluate(webView, "[document.body.dataset.state, document.body.dataset.system]");
    }

    // Polls the page for up to 15 seconds, as the answer arrives asynchronously.
    bool waitForState(WKWebView* webView, const std::string& state) {
        return engine::runUntil([&] { return pageState(webView) == state; }, 15);
    }

    StandIn::Settings settings;
    Strong<NSBundle> bundle;
    std::vector<Strong<NSObject>> objects;
    // Declared last, so it is destroyed first of the members.
    AutoreleasePool pool;
};

struct Shown {
    StandIn::ExtensionStateAnswer answer;
    NSOperatingSystemVersion system;
    const char* state;
    const char* wording;
};

// Lets the test framework name each case by its expected state.
void PrintTo(const Shown& shown, std::ostream* out) { *out << shown.state; }

class PageShows : public AppRoad, public testing::WithParamInterface<Shown> {};

TEST_P(PageShows, TheStateOfTheAnswer) {
    settings.extensionState = GetParam().answer;
    settings.osVersion = GetParam().system;
    WKWebView* webView = launch();
    ASSERT_NE(webView, nullptr);
    ASSERT_TRUE(waitForState(webView, GetParam().state)) << pageState(webView);
    EXPECT_NE(engine::evaluate(webView, "document.body.innerText").find(GetParam().wording), std::string::npos)
        << engine::evaluate(webView, "document.body.innerText");
}

using enum StandIn::ExtensionStateAnswer;
INSTANTIATE_TEST_SUITE_P(AppRoad, PageShows,
                         testing::Values(Shown{enabled, {13, 0, 0}, R"(["on","settings"])", "Safari Settings"},
                                         Shown{enabled, {12, 6, 0}, R"(["on","preferences"])", "Safari Preferences"},
                                         Shown{disabled, {14, 0, 0}, R"(["off","settings"])", "Safari Settings"},
                                         Shown{disabled, {11, 7, 10}, R"(["off","preferences"])",
                                               "Safari Preferences"}));

// For each answer the page must first finish loading and is then given one more second, so an
// update that came late would still show; the objects are cleared so that each round launches
// afresh.
TEST_F(AppRoad, WithoutAGoodAnswerThePageKeepsItsInitialDisplay) {
    for (auto answer : {error, none, silent}) {
        settings.extensionState = answer;
        WKWebView* webView = launch();
        ASSERT_NE(webView, nullptr);
        ASSERT_TRUE(engine::runUntil([&] { return engine::evaluate(webView, "document.readyState") == "\"complete\""; }));
        engine::runFor(1.0);
        EXPECT_EQ(pageState(webView), R"(["unknown","unknown"])");
        objects.clear();
    }
}

TEST_F(AppRoad, AReloadAsksAgainAndTheReloadedDocumentShowsTheNewAnswer) {
    settings.extensionState = disabled;
    WKWebView* webView = launch();
    ASSERT_NE(webView, nullptr);
    ASSERT_TRUE(waitForState(webView, R"(["off","settings"])"));
    // A marker on the first document: a reload that makes a new document loses it, so undefined
    // shows the state came from a new page.
    engine::evaluate(webView, "window.firstDocument = true");

    // The settings change between loads, so the "on" state can only come from a query made again
    // for the reload.
    settings.extensionState = enabled;
    webView->reload();
    ASSERT_TRUE(waitForState(webView, R"(["on","settings"])")) << pageState(webView);
    EXPECT_EQ(engine::evaluate(webView, "window.firstDocument === undefined"), "true") << "a new document";
}

}  // namespace
