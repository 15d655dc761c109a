/*
 * Drives the real engine from a test's main thread. start initialises GTK once and attaches the
 * main queue to the default GLib context. runUntil turns that context, with a fresh autorelease
 * pool per turn, until a predicate holds or a deadline passes. evaluate and the recorder classes
 * rely on that loop to wait for callbacks. MainLoopWatch puts a 10 ms timeout source on the same
 * context and measures the gaps between its firings, in wall time and in thread CPU time.
 */
#include "EngineHarness.h"

#include "Dispatch/MainQueue.h"
#include "objc/AutoreleasePool.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>

namespace engine {

namespace {
// Binds the selector string to the member function, so a delegate call made by selector reaches
// webViewDidFinishNavigation.
constexpr Method kRecorderMethods[] = {
    publish<&NavigationRecorder::webViewDidFinishNavigation>("webView:didFinishNavigation:")};
}

// The metadata gives the name, NSObject as superclass, the method table and an empty protocol
// list; constinit makes it ready before any dynamic initialisation.
constinit const ClassDescription NavigationRecorder::description{"NavigationRecorder", &NSObject::description,
                                                                 kRecorderMethods, {}, nullptr};

// Only counts; tests wait with runUntil until `finished` reaches the number they expect.
void NavigationRecorder::webViewDidFinishNavigation(WKWebView*, WKNavigation*) { ++finished; }

constexpr Method kMessageRecorderMethods[] = {publish<&MessageRecorder::userContentControllerDidReceiveScriptMessage>(
    "userContentController:didReceiveScriptMessage:")};
// Unlike NavigationRecorder, this class lists WKScriptMessageHandler in its metadata.
constexpr const char* kMessageRecorderProtocols[] = {"WKScriptMessageHandler"};

constinit const ClassDescription MessageRecorder::description{"MessageRecorder", &NSObject::description,
                                                              kMessageRecorderMethods, kMessageRecorderProtocols, nullptr};

void MessageRecorder::userContentControllerDidReceiveScriptMessage(WKUserContentController*, WKScriptMessage* message) {
    // Messages are kept in arrival order.
    messages.emplace_back(message);
}

void start() {
    // A function-local static runs the lambda once per process, so later calls from each test
    // neither re-initialise GTK nor attach the queue twice; a failure is remembered, and every
    // later call fails too.
    static bool started = [] {
        if (!gtk_init_check()) return false;
        MainQueue::attachToMainContext();
        return true;
    }();
    // An ASSERT in a void function only returns from start; the calling test goes on unless it
    // checks for fatal failures.
    ASSERT_TRUE(started) << "these tests need a display: run them under xvfb-run";
}

bool runUntil(const std::function<bool()>& done, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        // done() is tested first, so a predicate that already holds returns true even with a zero
        // timeout.
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Objects autoreleased during this turn are freed at its end instead of piling up until
        // the test ends.
        AutoreleasePool pool;
        // The non-blocking iteration brings the deadline check round again even when nothing is
        // ready.
        g_main_context_iteration(nullptr, FALSE);
        // When nothing is pending, a 1 ms sleep keeps the loop from spinning the processor.
        if (!g_main_context_pending(nullptr)) g_usleep(1000);
    }
    return true;
}

void runFor(double seconds) {
    // The predicate never holds, so this always turns the loop for the full time.
    runUntil([] { return false; }, seconds);
}

namespace {
double secondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
// This is the CPU time of the calling thread; comparing it with wall time tells a loop that worked
// apart from one that waited for the processor.
double threadSecondsNow() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
}  // namespace

// The source keeps `this` as its data, which is why copying is deleted. The first gap is counted
// from construction.
MainLoopWatch::MainLoopWatch()
    : source_(g_timeout_add(10, reinterpret_cast<GSourceFunc>(tick), this)), last_(secondsNow()),
      lastBusy_(threadSecondsNow()) {}

// Removing the source keeps tick from reaching a destroyed watch.
MainLoopWatch::~MainLoopWatch() { g_source_remove(source_); }

int MainLoopWatch::tick(void* data) {
    auto* watch = static_cast<MainLoopWatch*>(data);
    double now = secondsNow(), busy = threadSecondsNow();
    // Example: ticks at 1.000 s and 1.250 s record a 0.25 s stall, though the timer asked for 10
    // ms.
    watch->longest_ = std::max(watch->longest_, now - watch->last_);
    watch->longestBusy_ = std::max(watch->longestBusy_, busy - watch->lastBusy_);
    watch->last_ = now;
    watch->lastBusy_ = busy;
    return G_SOURCE_CONTINUE;
}

void MainLoopWatch::discount() {
    last_ = secondsNow();
    lastBusy_ = threadSecondsNow();
}

// Adds the gap still open since the last tick, so a loop that is blocked right now still reports
// it.
double MainLoopWatch::longestStall() const { return std::max(longest_, secondsNow() - last_); }

double MainLoopWatch::longestBusy() const { return std::max(longestBusy_, threadSecondsNow() - lastBusy_); }

// Initialises the view with a null coder, makes it the only child of a 480×360 window and presents
// that window.
ShownWebView showWebView() {
    ShownWebView shown;
    shown.webView = makeObject<WKWebView>();
    shown.webView->initWithCoder(nullptr);
    shown.window = makeObject<NSWindow>("test", 480, 360);
    gtk_window_set_child(shown.window->gtkWindow(), shown.webView->widget());
    gtk_window_present(shown.window->gtkWindow());
    return shown;
}

std::string evaluate(WKWebView* webView, const std::string& expression) {
    struct Answer {
        bool arrived = false;
        std::string text;
    };
    auto answer = std::make_shared<Answer>();  // shared: a late answer must find it alive
    // The expression is wrapped in an arrow function, and its result is stringified. For example,
    // "1+1" comes back as "2" and "'a'" as "\"a\"".
    auto script = NSString::withUTF8("JSON.stringify((() => (" + expression + "))())");
    webView->evaluateJavaScriptCompletionHandler(script.get(), [answer](NSObject* value, NSError* error) {
        answer->arrived = true;
        // When stringify returns undefined, for example for a function, the value is not a string,
        // so the error or "undefined" branch runs.
        if (auto* text = dynamic_cast<NSString*>(value)) answer->text = text->UTF8String();
        else if (error) answer->text = "error: " + error->localizedDescription();
        else answer->text = "undefined";
    });
    // After the default 15 s without a callback, the caller gets "error: no answer".
    if (!runUntil([&] { return answer->arrived; })) return "error: no answer";
    return answer->text;
}

}  // namespace engine
