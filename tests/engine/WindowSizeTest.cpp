// Brindlo's window, made from the built bundle's layout, in the real engine: the page takes the
// keyboard focus once shown, and the window cannot be made so small that any of the page's
// displays is cut off.
#include "EngineHarness.h"
#include "ViewController.h"

#include <AppKit/Layout.h>
#include <StandIn/Settings.h>
#include <objc/AutoreleasePool.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace {

class MainWindow : public testing::Test {
protected:
    void SetUp() override {
        engine::start();
        bundle = makeObject<NSBundle>(BRINDLO_BUNDLE_PATH);
        NSBundle::replaceMainBundle(bundle.get());
        // Nothing answers: the page shows its initial display, and its button does not end the test.
        settings.extensionState = StandIn::ExtensionStateAnswer::silent;
        settings.showPreferences = StandIn::ShowPreferencesAnswer::silent;
        StandIn::replaceSettings(&settings);

        std::string problem;
        auto loaded = loadLayout(bundle->resourcesPath() + "/MainWindow.layout", &problem);
        ASSERT_TRUE(loaded) << problem;
        objects = std::move(*loaded);
        for (auto& object : objects)
            if (auto* made = dynamic_cast<NSWindow*>(object.get())) window = made;
        ASSERT_NE(window, nullptr);
        webView = static_cast<ViewController*>(window->contentViewController())->webView();
        ASSERT_TRUE(engine::runUntil([&] { return evaluate("document.readyState") == "\"complete\""; }));
    }
    void TearDown() override {
        objects.clear();
        NSApplication::sharedApplication()->setDelegate(nullptr);
        StandIn::replaceSettings(nullptr);
        NSBundle::replaceMainBundle(nullptr);
    }

    std::string evaluate(const std::string& expression) const { return engine::evaluate(webView, expression); }
    std::string pageSize() const { return evaluate("innerWidth + 'x' + innerHeight"); }

    // Checks that the page needs no scrolling in any of its displays: before and after show(),
    // in the longest wording, with and without the note that the request has gone.
    void expectEveryDisplayFits() {
        for (bool requested : {false, true}) {
            if (requested) evaluate("document.querySelector('button').click()");
            for (const char* call : {"0", "show(false, false)", "show(true, false)", "show(true, true)"}) {
                SCOPED_TRACE(std::string(call) + (requested ? ", the request sent" : ""));
                evaluate(call);
                EXPECT_EQ(evaluate("document.documentElement.scrollHeight <= innerHeight"), "true") << pageSize();
                EXPECT_EQ(evaluate("document.documentElement.scrollWidth <= innerWidth"), "true") << pageSize();
            }
        }
        EXPECT_EQ(evaluate("document.body.dataset.request"), "\"sent\"");
    }

    StandIn::Settings settings;
    Strong<NSBundle> bundle;
    std::vector<Strong<NSObject>> objects;
    NSWindow* window = nullptr;
    WKWebView* webView = nullptr;
    AutoreleasePool pool;
};

TEST_F(MainWindow, GivesTheWebViewTheKeyboardFocus) {
    EXPECT_EQ(gtk_window_get_focus(window->gtkWindow()), webView->widget());
}

TEST_F(MainWindow, ShowsTheWholePageAtItsDefaultSize) {
    ASSERT_TRUE(engine::runUntil([&] { return pageSize() == "\"520x420\""; }, 5)) << pageSize();
    expectEveryDisplayFits();
}

TEST_F(MainWindow, ShowsTheWholePageAtItsSmallestSize) {
    int minimumWidth = 0, minimumHeight = 0;
    gtk_widget_measure(GTK_WIDGET(window->gtkWindow()), GTK_ORIENTATION_HORIZONTAL, -1, &minimumWidth, nullptr,
                       nullptr, nullptr);
    gtk_widget_measure(GTK_WIDGET(window->gtkWindow()), GTK_ORIENTATION_VERTICAL, minimumWidth, &minimumHeight,
                       nullptr, nullptr, nullptr);
    EXPECT_GT(minimumWidth, 200);
    EXPECT_GT(minimumHeight, 200);
    EXPECT_LT(minimumWidth, 520);
    EXPECT_LT(minimumHeight, 420);

    gtk_window_set_default_size(window->gtkWindow(), 1, 1);  // as small as it goes
    std::string smallest = "\"" + std::to_string(minimumWidth) + "x" + std::to_string(minimumHeight) + "\"";
    ASSERT_TRUE(engine::runUntil([&] { return pageSize() == smallest; }, 5)) << pageSize() << ", not " << smallest;
    expectEveryDisplayFits();
}

}  // namespace
