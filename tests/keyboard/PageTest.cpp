// The page of Brindlo's window, from the built bundle, in the real engine: its state before and
// after show(), its wording, that it fits the window and scrolls in a smaller one, and that its
// button, worked from the keyboard, asks for the extension's settings.
#include "EngineHarness.h"
#include "objc/AutoreleasePool.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <unistd.h>

#include <cctype>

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

// What the page says before show(), which is what it says for good when no answer comes.
const char* const kInitialSentence = "Safari hasn’t said whether Brindlo’s extension is on.";

TEST_F(PageTest, UntilShowIsCalledSaysOnlyWhatStaysTrueWithoutAnAnswer) {
    EXPECT_EQ(evaluate("document.body.dataset.state"), "\"unknown\"");
    EXPECT_EQ(evaluate("document.body.dataset.system"), "\"unknown\"");
    std::string text = evaluate("document.body.innerText");
    EXPECT_NE(text.find(kInitialSentence), std::string::npos) << text;
    // Nothing that promises an answer, and no claim of a state or of the system's wording.
    for (const char* claim : {"yet", "is off", "Settings", "Preferences", "nothing more to do", "Asked Safari"})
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
    const char* mark;       // the symbol that shows the state without relying on colour
    bool done;              // says there is nothing more to do
};

const ShowCase kShowCases[] = {
    {"show(true, true)", "on", "settings", "extension is on.", "turn it off in Safari Settings > Extensions.",
     "Quit and Open Safari Settings…", "Preferences", "✓", true},
    {"show(true, false)", "on", "preferences", "extension is on.", "turn it off in Safari Preferences > Extensions.",
     "Quit and Open Safari Preferences…", "Settings", "✓", true},
    {"show(false, true)", "off", "settings", "extension is off.", "turn it on in Safari Settings > Extensions.",
     "Quit and Open Safari Settings…", "Preferences", "", false},
    {"show(false, false)", "off", "preferences", "extension is off.", "turn it on in Safari Preferences > Extensions.",
     "Quit and Open Safari Preferences…", "Settings", "", false},
};

// The content of the state's mark, which draws its symbol (the off state's bar is an empty box).
const char* const kMarkSymbol =
    "getComputedStyle(document.querySelector('.mark'), '::before').content.replaceAll('\"', '')";

// Checks that the page shows what `expected` calls for, and nothing of any other display.
void expectShows(WKWebView* webView, const ShowCase& expected) {
    EXPECT_EQ(engine::evaluate(webView, "document.body.dataset.state"), "\"" + std::string(expected.state) + "\"");
    EXPECT_EQ(engine::evaluate(webView, "document.body.dataset.system"), "\"" + std::string(expected.system) + "\"");
    std::string text = engine::evaluate(webView, "document.body.innerText");
    std::string button = engine::evaluate(webView, "document.querySelector('button').innerText");
    EXPECT_NE(text.find(expected.sentence), std::string::npos) << text;
    EXPECT_NE(text.find(expected.where), std::string::npos) << text;
    EXPECT_EQ(text.find(expected.otherName), std::string::npos) << text;
    EXPECT_EQ(text.find(kInitialSentence), std::string::npos) << text;
    EXPECT_EQ(text.find("nothing more to do") != std::string::npos, expected.done) << text;
    EXPECT_EQ(button, "\"" + std::string(expected.button) + "\"");
    EXPECT_EQ(engine::evaluate(webView, kMarkSymbol), "\"" + std::string(expected.mark) + "\"");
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
    EXPECT_EQ(evaluate("document.querySelector('[aria-live=polite]').innerText.includes('hasn’t said')"), "true");
    EXPECT_EQ(evaluate(kMarkSymbol), "\"?\"");
    evaluate("show(false, true)");
    EXPECT_EQ(evaluate("document.querySelector('[aria-live=polite]').innerText.includes('is off')"), "true");
    // The symbol is drawn for the eye only: a screen reader reads the sentence.
    EXPECT_EQ(evaluate("document.querySelector('.mark').getAttribute('aria-hidden')"), "\"true\"");
    // The icon comes from the bundle and has really been decoded.
    EXPECT_EQ(evaluate("[...document.images].some(i => i.src.endsWith('/Brindlo.svg') && i.complete"
                       " && i.naturalWidth > 0)"),
              "true");
}

// The lowest contrast of the page's text against what lies behind it, and of the state's mark
// against the page (WCAG's ratio; the mark is drawn by its border, or by its disc when filled).
const char* const kContrasts = R"((() => {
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
    const style = selector => getComputedStyle(document.querySelector(selector));
    const page = style("body").backgroundColor;
    const button = style("button");
    const texts = ["h1", "#state-sentence", "#state-detail", "#where", "#request"].map(s => style(s).color);
    const mark = style(".mark");
    const filled = mark.borderStyle === "none";
    const symbolBehind = filled ? mark.backgroundColor : page;
    return {
        text: Math.min(...texts.map(text => ratio(text, page)), ratio(button.color, button.backgroundColor),
                       ratio(mark.color, symbolBehind)),
        mark: ratio(filled ? mark.backgroundColor : mark.borderTopColor, page),
    };
})())";

TEST_F(PageTest, ReadsWellInLightAndDarkAppearance) {
    GtkSettings* settings = gtk_settings_get_default();
    for (bool dark : {false, true}) {
        g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
        reload();
        EXPECT_EQ(evaluate("matchMedia('(prefers-color-scheme: dark)').matches"), dark ? "true" : "false");
        for (const char* call : {"0", "show(true, true)", "show(false, true)"}) {
            SCOPED_TRACE(std::string(dark ? "dark, " : "light, ") + call);
            evaluate(call);
            EXPECT_GE(std::stod(evaluate(kContrasts + std::string(".text"))), 4.5);
            EXPECT_GE(std::stod(evaluate(kContrasts + std::string(".mark"))), 3.0);
        }
    }
    g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
}

TEST_F(PageTest, LoadsItsStyleFromTheSubFolder) {
    EXPECT_EQ(evaluate("getComputedStyle(document.body).display"), "\"flex\"");
    EXPECT_EQ(evaluate("[...document.styleSheets].some(s => s.href && s.href.endsWith('/page/page.css'))"), "true");
    EXPECT_EQ(evaluate("[...document.scripts].some(s => s.src.endsWith('/page/page.js'))"), "true");
}

TEST_F(PageTest, InASmallerWindowScrollsToEveryPartOfItself) {
    gtk_window_set_default_size(shown.window->gtkWindow(), 260, 200);
    ASSERT_TRUE(engine::runUntil([&] { return evaluate("innerWidth + 'x' + innerHeight") == "\"260x200\""; }, 5))
        << "the window is " << evaluate("innerWidth + 'x' + innerHeight");
    evaluate("document.querySelector('button').click()");
    evaluate("show(true, false)");  // the longest wording, with the request's note
    EXPECT_EQ(evaluate("document.documentElement.scrollHeight > innerHeight"), "true");
    // Scrolled to the top, the page's top is in view; scrolled to the end, its last line is.
    EXPECT_EQ(evaluate("(scrollTo(0, 0), document.querySelector('.icon').getBoundingClientRect().top >= 0)"), "true");
    EXPECT_EQ(evaluate("(scrollTo(0, 1e6), document.querySelector('#request').getBoundingClientRect().bottom"
                       " <= innerHeight)"),
              "true");
    EXPECT_EQ(evaluate("document.documentElement.scrollWidth <= innerWidth"), "true");
}

TEST_F(PageTest, SaysTheRequestHasGoneAndStaysUsable) {
    EXPECT_EQ(evaluate("document.querySelector('#request').hidden"), "true");
    evaluate("show(false, false)");
    evaluate("document.querySelector('button').click()");
    ASSERT_TRUE(engine::runUntil([&] { return recorder->messages.size() == 1; }, 5));
    EXPECT_EQ(evaluate("document.body.dataset.request"), "\"sent\"");
    EXPECT_EQ(evaluate("[document.querySelector('#request').hidden, document.querySelector('#request').innerText]"),
              R"([false,"Asked Safari to open its Preferences. Brindlo quits once Safari answers."])");
    EXPECT_EQ(evaluate("document.querySelector('#request').getAttribute('aria-live')"), "\"polite\"");
    // A later answer keeps the note in its wording; the button asks again.
    evaluate("show(true, true)");
    EXPECT_NE(evaluate("document.querySelector('#request').innerText").find("open its Settings."), std::string::npos);
    evaluate("document.querySelector('button').click()");
    EXPECT_TRUE(engine::runUntil([&] { return recorder->messages.size() == 2; }, 5));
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
    // The page puts the focus on its button as it loads.
    ASSERT_EQ(evaluate("document.activeElement === document.querySelector('button')"), "true");
    bool keptFocus = false;
    ASSERT_NO_FATAL_FAILURE(typeIntoPage(GetParam(), keptFocus));
    ASSERT_TRUE(keptFocus) << "another window took the keyboard focus while the keys were typed";

    ASSERT_EQ(recorder->messages.size(), 1u);
    WKScriptMessage* message = recorder->messages[0].get();
    EXPECT_TRUE(message->name()->isEqualToString(NSString::withUTF8("controller").get()));
    auto* body = dynamic_cast<NSString*>(message->body());
    ASSERT_NE(body, nullptr) << "the body is not text";
    EXPECT_TRUE(body->isEqualToString(NSString::withUTF8("open-preferences").get())) << body->UTF8String();

    // The focus was on the button, and it showed.
    EXPECT_EQ(evaluate("window.focusAtClick"), R"({"focused":true,"focusVisible":true,"ringShows":true})");
}

// Return or Space alone, and after Tabs and Shift+Tabs that go round the page's one button.
INSTANTIATE_TEST_SUITE_P(Keys, PageKeyboardTest,
                         ::testing::Values("Return", "space", "Tab Return", "Tab Tab Return", "shift+Tab shift+Tab space",
                                           "Tab Tab Tab shift+Tab Return", "shift+Tab shift+Tab shift+Tab Tab space"),
                         [](const auto& info) {
                             std::string name;
                             for (char c : std::string(info.param)) name += std::isalnum(c) ? c : '_';
                             return name;
                         });

}  // namespace
