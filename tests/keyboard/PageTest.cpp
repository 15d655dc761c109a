// The page of Brindlo's window, from the built bundle, in the real engine: its state before and
// after show(), its wording, that it fits the window, and that its button, worked from the
// keyboard, asks for the extension's settings.
#include "EngineHarness.h"
#include "objc/AutoreleasePool.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <string>
#include <vector>

// Last, and its Xlib macros dropped, as they clash with GoogleTest's names.
#include <gdk/x11/gdkx.h>
#undef None
#undef Bool

namespace {

using engine::MessageRecorder;

const std::string kResources = BRINDLO_BUNDLE_PATH "/Contents/Resources";

// The page loaded from the bundle in a window of the app's size, with a recorder under "controller".
class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::start();
        shown = engine::showWebView();
        gtk_window_set_default_size(shown.window->gtkWindow(), 520, 420);
        webView()->configuration()->userContentController()->addScriptMessageHandlerName(
            recorder.get(), NSString::withUTF8("controller").get());
        webView()->setNavigationDelegate(navigation.get());
        AutoreleasePool pool;  // for the navigation that the load returns
        ASSERT_NE(webView()->loadFileURLAllowingReadAccessToURL(
                      NSURL::fileURLWithPath(kResources + "/Main.html", NO).get(),
                      NSURL::fileURLWithPath(kResources + "/", YES).get()),
                  nullptr);
        ASSERT_TRUE(engine::runUntil([&] { return navigation->finished == 1; })) << "the page did not load";
    }

    // Reloads the page and waits until the reload has finished.
    void reload() {
        int loads = navigation->finished;
        AutoreleasePool pool;
        ASSERT_NE(webView()->reload(), nullptr);
        ASSERT_TRUE(engine::runUntil([&] { return navigation->finished == loads + 1; })) << "the reload did not finish";
    }

    WKWebView* webView() const { return shown.webView.get(); }
    std::string evaluate(const std::string& expression) const { return engine::evaluate(webView(), expression); }

    // Gives the window X input focus and the web view GTK focus, then types `keys` through XTest.
    // Without a window manager any window that another test presents takes the focus, so the
    // keys follow the focus in the same command.
    void typeKeys(const std::string& keys) {
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(shown.window->gtkWindow()));
        ASSERT_TRUE(GDK_IS_X11_SURFACE(surface)) << "these tests type through X: run them under xvfb-run";
        gtk_widget_grab_focus(webView()->widget());  // so that Tab moves within the page
        std::string window = std::to_string(gdk_x11_surface_get_xid(surface));
        run("xdotool windowfocus --sync " + window + " key " + keys);
    }

    static void run(const std::string& command) {
        int status = 0;
        GError* error = nullptr;
        bool ran = g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, &error);
        std::string why = error ? error->message : "";
        g_clear_error(&error);
        ASSERT_TRUE(ran) << command << ": " << why;
        ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << command << " failed";
    }

    engine::ShownWebView shown;
    Strong<engine::NavigationRecorder> navigation = makeObject<engine::NavigationRecorder>();
    Strong<MessageRecorder> recorder = makeObject<MessageRecorder>();
};

TEST_F(PageTest, DefinesShowByTheTimeTheLoadHasFinished) {
    EXPECT_EQ(evaluate("typeof show"), "\"function\"");
    EXPECT_EQ(evaluate("document.title"), "\"Brindlo\"");
    EXPECT_EQ(evaluate("document.documentElement.lang"), "\"en\"");
}

TEST_F(PageTest, SaysTheStateIsNotKnownUntilShowIsCalled) {
    EXPECT_EQ(evaluate("document.body.dataset.state"), "\"unknown\"");
    EXPECT_EQ(evaluate("document.body.dataset.system"), "\"unknown\"");
    std::string text = evaluate("document.body.innerText");
    EXPECT_NE(text.find("known yet"), std::string::npos) << text;
    for (const char* claim : {"is on", "is off", "Settings", "Preferences"})
        EXPECT_EQ(text.find(claim), std::string::npos) << "claims \"" << claim << "\" before show(): " << text;
}

struct ShowCase {
    const char* call;
    const char* state;
    const char* system;
    const char* sentence;  // what the page says of the extension
    const char* where;     // where to switch it
    const char* button;
    const char* otherName;  // the settings window's name that must not appear
};

const ShowCase kShowCases[] = {
    {"show(true, true)", "on", "settings", "extension is on.", "turn it off in Safari Settings > Extensions.",
     "Quit and Open Safari Settings…", "Preferences"},
    {"show(true, false)", "on", "preferences", "extension is on.", "turn it off in Safari Preferences > Extensions.",
     "Quit and Open Safari Preferences…", "Settings"},
    {"show(false, true)", "off", "settings", "extension is off.", "turn it on in Safari Settings > Extensions.",
     "Quit and Open Safari Settings…", "Preferences"},
    {"show(false, false)", "off", "preferences", "extension is off.", "turn it on in Safari Preferences > Extensions.",
     "Quit and Open Safari Preferences…", "Settings"},
};

// Checks that the page shows what `expected` calls for, and nothing of any other display.
void expectShows(WKWebView* webView, const ShowCase& expected) {
    EXPECT_EQ(engine::evaluate(webView, "document.body.dataset.state"), "\"" + std::string(expected.state) + "\"");
    EXPECT_EQ(engine::evaluate(webView, "document.body.dataset.system"), "\"" + std::string(expected.system) + "\"");
    std::string text = engine::evaluate(webView, "document.body.innerText");
    std::string button = engine::evaluate(webView, "document.querySelector('button').innerText");
    EXPECT_NE(text.find(expected.sentence), std::string::npos) << text;
    EXPECT_NE(text.find(expected.where), std::string::npos) << text;
    EXPECT_EQ(text.find(expected.otherName), std::string::npos) << text;
    EXPECT_EQ(text.find("known yet"), std::string::npos) << text;
    EXPECT_EQ(button, "\"" + std::string(expected.button) + "\"");
}

TEST_F(PageTest, ShowsEachStateInTheWordingOfItsSystem) {
    for (const ShowCase& expected : kShowCases) {
        SCOPED_TRACE(expected.call);
        reload();

        ASSERT_EQ(evaluate(std::string(expected.call) + ", true"), "true");
        expectShows(webView(), expected);
    }
}

TEST_F(PageTest, ALaterShowReplacesAnEarlierOne) {
    // Every state after every other, so that nothing of one display lingers into the next.
    for (const ShowCase& first : kShowCases) {
        for (const ShowCase& second : kShowCases) {
            SCOPED_TRACE(std::string(first.call) + " then " + second.call);
            ASSERT_EQ(evaluate(std::string(first.call) + ", " + second.call + ", true"), "true");
            expectShows(webView(), second);
        }
    }
}

TEST_F(PageTest, AnnouncesTheStateAndShowsTheIcon) {
    EXPECT_EQ(evaluate("document.querySelector('[aria-live=polite]').innerText.includes('known yet')"), "true");
    evaluate("show(false, true)");
    EXPECT_EQ(evaluate("document.querySelector('[aria-live=polite]').innerText.includes('is off')"), "true");
    // The icon comes from the bundle and has really been decoded.
    EXPECT_EQ(evaluate("[...document.images].some(i => i.src.endsWith('/Brindlo.svg') && i.complete"
                       " && i.naturalWidth > 0)"),
              "true");
}

// The lowest contrast of the page's text against what lies behind it (WCAG's ratio).
const char* const kLowestContrast = R"((() => {
    const luminance = color => {
        const [r, g, b] = color.match(/[\d.]+/g).slice(0, 3).map(v => {
            v /= 255;
            return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
        });
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const ratio = (a, b) => {
        const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
        return (light + 0.05) / (dark + 0.05);
    };
    const page = getComputedStyle(document.body).backgroundColor;
    const button = getComputedStyle(document.querySelector("button"));
    const texts = ["h1", "#state", "#where"].map(s => getComputedStyle(document.querySelector(s)).color);
    return Math.min(...texts.map(text => ratio(text, page)), ratio(button.color, button.backgroundColor));
})())";

TEST_F(PageTest, ReadsWellInLightAndDarkAppearance) {
    GtkSettings* settings = gtk_settings_get_default();
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
        reload();
        evaluate("show(false, true)");
        EXPECT_EQ(evaluate("matchMedia('(prefers-color-scheme: dark)').matches"), dark ? "true" : "false");
        double contrast = std::stod(evaluate(kLowestContrast));
        EXPECT_GE(contrast, 4.5);
    }
    g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
}

TEST_F(PageTest, LoadsItsStyleFromTheSubFolder) {
    EXPECT_EQ(evaluate("getComputedStyle(document.body).display"), "\"flex\"");
    EXPECT_EQ(evaluate("[...document.styleSheets].some(s => s.href && s.href.endsWith('/page/page.css'))"), "true");
    EXPECT_EQ(evaluate("[...document.scripts].some(s => s.src.endsWith('/page/page.js'))"), "true");
}

TEST_F(PageTest, FitsTheWindowWithoutScrolling) {
    ASSERT_TRUE(engine::runUntil([&] { return evaluate("innerWidth + 'x' + innerHeight") == "\"520x420\""; }, 5))
        << "the window is " << evaluate("innerWidth + 'x' + innerHeight");
    // The longest wording, and the initial one, both fit.
    for (const char* call : {"0", "show(false, false)", "show(true, false)"}) {
        SCOPED_TRACE(call);
        evaluate(call);
        EXPECT_EQ(evaluate("document.documentElement.scrollHeight <= innerHeight"), "true");
        EXPECT_EQ(evaluate("document.documentElement.scrollWidth <= innerWidth"), "true");
    }
}

TEST_F(PageTest, LoadsAndWorksWithoutAHandler) {
    // The page on its own, with no "controller": it loads to its end and its button throws nothing.
    auto* controller = webView()->configuration()->userContentController();
    auto name = NSString::withUTF8("controller");
    controller->removeScriptMessageHandlerForName(name.get());
    reload();
    EXPECT_EQ(evaluate("typeof window.webkit?.messageHandlers?.controller"), "\"undefined\"");
    EXPECT_EQ(evaluate("(() => { try { document.querySelector('button').click(); return 'ok'; }"
                       " catch (e) { return String(e); } })()"),
              "\"ok\"");
    EXPECT_TRUE(recorder->messages.empty());

    // A handler that comes later is found: the button's listener was attached, so the script ran
    // past the point where a missing handler could have stopped it.
    controller->addScriptMessageHandlerName(recorder.get(), name.get());
    ASSERT_EQ(evaluate("typeof window.webkit?.messageHandlers?.controller"), "\"object\"");
    evaluate("document.querySelector('button').click()");
    ASSERT_TRUE(engine::runUntil([&] { return !recorder->messages.empty(); }, 5));
    auto* body = dynamic_cast<NSString*>(recorder->messages[0]->body());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->UTF8String(), "open-preferences");
}

// Records, when the button is clicked, where the focus is and whether it shows.
const char* const kRecordFocusAtClick = R"((document.querySelector("button").addEventListener("click", event => {
    const style = getComputedStyle(event.target);
    window.focusAtClick = {
        focused: document.activeElement === event.target,
        focusVisible: event.target.matches(":focus-visible"),
        ringShows: style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0,
    };
}), true))";

// Real key presses into the page. These tests run alone (see tests/CMakeLists.txt): without a
// window manager any window that is presented takes the keyboard focus.
class PageKeyboardTest : public PageTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Types `keys` into the page as it is and collects the messages; `keptFocus` tells whether the
    // window kept the keyboard focus all along, so that the keys cannot have gone elsewhere.
    void typeIntoPage(const std::string& keys, bool& keptFocus) {
        recorder->messages.clear();
        ASSERT_EQ(evaluate("document.activeElement === document.body"), "true");
        ASSERT_EQ(evaluate(kRecordFocusAtClick), "true");
        bool lost = false;
        GtkWindow* window = shown.window->gtkWindow();
        auto onActiveChanged = +[](GtkWindow* w, GParamSpec*, gpointer lost) {
            if (!gtk_window_is_active(w)) *static_cast<bool*>(lost) = true;
        };
        gulong watch = g_signal_connect(window, "notify::is-active", G_CALLBACK(onActiveChanged), &lost);
        typeKeys(keys);
        engine::runUntil([&] { return !recorder->messages.empty(); }, 10);
        engine::runFor(0.5);  // a second message would come by now
        g_signal_handler_disconnect(window, watch);
        keptFocus = !lost;
    }
};

TEST_P(PageKeyboardTest, TheButtonAsksForTheSettingsOnce) {
    ASSERT_EQ(evaluate("document.querySelectorAll('button, a[href], input, select, textarea, [tabindex]').length"),
              "1") << "the button should be the page's only control";
    bool keptFocus = false;
    ASSERT_NO_FATAL_FAILURE(typeIntoPage(std::string("Tab ") + GetParam(), keptFocus));
    ASSERT_TRUE(keptFocus) << "another window took the keyboard focus while the keys were typed";

    ASSERT_EQ(recorder->messages.size(), 1u);
    WKScriptMessage* message = recorder->messages[0].get();
    EXPECT_TRUE(message->name()->isEqualToString(NSString::withUTF8("controller").get()));
    auto* body = dynamic_cast<NSString*>(message->body());
    ASSERT_NE(body, nullptr) << "the body is not text";
    EXPECT_TRUE(body->isEqualToString(NSString::withUTF8("open-preferences").get())) << body->UTF8String();

    // Tab reached the button, and the focus showed.
    EXPECT_EQ(evaluate("window.focusAtClick"), R"({"focused":true,"focusVisible":true,"ringShows":true})");
}

INSTANTIATE_TEST_SUITE_P(EnterAndSpace, PageKeyboardTest, ::testing::Values("Return", "space"));

}  // namespace
