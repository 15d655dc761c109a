// Running the real engine inside a test: GTK on the test's main thread (under Xvfb), the main
// queue drained by the same loop the application uses, web views in real windows.
#pragma once

#include <AppKit/AppKit.h>
#include <WebKit/WebKit.h>

#include <functional>
#include <string>
#include <vector>

namespace engine {

// Initialises GTK and hooks the main queue into the main loop, once. Fails the test when there is
// no display.
void start();

// Turns the main loop (one autorelease pool per turn) until `done` holds or `seconds` pass;
// returns whether `done` held.
bool runUntil(const std::function<bool()>& done, double seconds = 15);

// Turns the main loop for `seconds`, for checks that something does not happen.
void runFor(double seconds);

// Watches the main loop while it lives: a timer that should fire every 10 ms notes the longest
// time that passed between two of its turns, the longest the loop was held up, on the clock and
// in the main thread's processor time. The second does not grow when other work crowds the
// machine: it is what the loop's own work cost.
class MainLoopWatch {
public:
    MainLoopWatch();
    ~MainLoopWatch();
    MainLoopWatch(const MainLoopWatch&) = delete;
    MainLoopWatch& operator=(const MainLoopWatch&) = delete;
    // In seconds, up to now.
    double longestStall() const;
    double longestBusy() const;
    // Counts the time since the last turn as neither: for a caller that knows it was spent
    // elsewhere, in the engine's own work before a signal, say.
    void discount();

private:
    static int tick(void* watch);
    unsigned source_;
    double last_;
    double lastBusy_;
    double longest_ = 0;
    double longestBusy_ = 0;
};

// A web view shown in a window of its own.
struct ShownWebView {
    Strong<WKWebView> webView;
    Strong<NSWindow> window;
};
ShownWebView showWebView();

// Evaluates `expression` in the page and returns JSON.stringify of its value, or "error: …".
std::string evaluate(WKWebView* webView, const std::string& expression);

// Records the navigations that finish, for tests that wait for a load.
class NavigationRecorder : public NSObject, public WKNavigationDelegate {
public:
    static const ClassDescription description;
    const ClassDescription& objectClass() const override { return description; }
    void webViewDidFinishNavigation(WKWebView* webView, WKNavigation* navigation) override;
    int finished = 0;
};

// Keeps every message posted to the handler it is registered as.
class MessageRecorder : public NSObject, public WKScriptMessageHandler {
public:
    static const ClassDescription description;
    const ClassDescription& objectClass() const override { return description; }
    void userContentControllerDidReceiveScriptMessage(WKUserContentController*, WKScriptMessage* message) override;
    std::vector<Strong<WKScriptMessage>> messages;
};

}  // namespace engine
