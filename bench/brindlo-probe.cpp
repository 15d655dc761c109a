// Brindlo's own program timed from inside: the objects of the bundle's program (app/ and
// platform/, the same code path), with the main bundle pointed at the built bundle. A timer set
// before NSApplicationMain finds the window's web view on the main loop's first turn and follows
// its load; once the load has finished it polls the page, one read after another, until the
// DOM shows the state that Brindlo's show() set, and notes the time of each step and the
// peak memory. Then it has the page post kMessages texts to "controller", the last the request,
// and once the request reaches the extension services (unanswered: an answer makes Brindlo quit)
// the sparse array and a second request, noting the longest stall of the main loop between the
// two requests; then it prints its figures on one line and exits.
#include "bench-common.h"

#include "ViewController.h"

#include <AppKit/AppKit.h>
#include <SafariServices/ExtensionServices.h>

#include <glib.h>
#include <webkit/webkit.h>

#include <atomic>
#include <string>

namespace {

struct Marks {
    double main = 0, loop = 0, started = 0, committed = 0, finished = 0;
    std::atomic<double> asked = 0, answered = 0;  // set on the services' threads
    double shown = 0;
};

Marks marks;
long peakKilobytes = 0;
double postingStarted = 0;
double messageMicroseconds = 0;
bench::LongestStall stall;
Strong<WKWebView> webView;

void printFiguresAndExit() {
    std::printf("shown_ms=%.3f hwm_kb=%ld message_us=%.3f stall_ms=%.3f main_ms=%.3f loop_ms=%.3f started_ms=%.3f "
                "committed_ms=%.3f finished_ms=%.3f asked_ms=%.3f answered_ms=%.3f\n",
                marks.shown, peakKilobytes, messageMicroseconds, stall.milliseconds(), marks.main, marks.loop,
                marks.started, marks.committed, marks.finished, marks.asked.load(), marks.answered.load());
    std::exit(0);
}

void evaluate(const char* script) {
    webView->evaluateJavaScriptCompletionHandler(NSString::withUTF8(script).get(), nullptr);
}

// The stand-in's own services, with the moments of the state query and its answer noted; the
// settings request ends the measurement.
class TimedServices : public StandIn::ExtensionServices {
public:
    explicit TimedServices(StandIn::ExtensionServices& answering) : answering_(answering) {}

    void getState(Strong<NSString> identifier, SFSafariExtensionStateHandler handler) override {
        if (!marks.asked) marks.asked = bench::millisecondsSinceExec();
        answering_.getState(std::move(identifier), [handler](SFSafariExtensionState* state, NSError* error) {
            if (!marks.answered) marks.answered = bench::millisecondsSinceExec();
            handler(state, error);
        });
    }

    // The first request ends the burst of messages, the second the sparse array's measurement.
    void showPreferences(Strong<NSString>, SFSafariShowPreferencesHandler) override {
        if (!postingStarted) bench::giveUp("the settings were asked for before the page posted its messages");
        if (messageMicroseconds) printFiguresAndExit();
        messageMicroseconds = (bench::millisecondsSinceExec() - postingStarted) * 1000 / bench::kMessages;
        stall.start();
        evaluate(bench::kPostSparseArrayScript);
    }

private:
    StandIn::ExtensionServices& answering_;
};

void stateShown() {
    marks.shown = bench::millisecondsSinceExec();
    peakKilobytes = bench::peakResidentKilobytes();
    postingStarted = bench::millisecondsSinceExec();
    evaluate(bench::kPostMessagesScript);
}

// Reads the page's state back with WebKitGTK's own call, as the bare program does, not with
// evaluateJavaScript:completionHandler:. Brindlo reads no result while it starts; that call would
// turn each result into Foundation objects by running script in this process, whose first use
// costs milliseconds and megabytes that are the probe's, not Brindlo's.
void pollState();

void stateRead(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (!value) bench::giveUp(std::string("the page's state could not be read: ") + error->message);
    char* text = jsc_value_to_string(value);
    std::string state = text;
    g_free(text);
    g_object_unref(value);
    if (state == "unknown") return pollState();
    if (state != "off") bench::giveUp("the page shows the state " + state + ", not off");
    stateShown();
}

void pollState() {
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(webView->widget()), bench::kReadStateScript, -1, nullptr,
                                        nullptr, nullptr, stateRead, nullptr);
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    double now = bench::millisecondsSinceExec();
    if (event == WEBKIT_LOAD_STARTED) marks.started = now;
    if (event == WEBKIT_LOAD_COMMITTED) marks.committed = now;
    if (event != WEBKIT_LOAD_FINISHED) return;
    marks.finished = now;
    pollState();
}

// The window and its page are made before the main loop first turns, and the load has begun.
gboolean findWebView(gpointer) {
    marks.loop = bench::millisecondsSinceExec();
    const auto& windows = NSApplication::sharedApplication()->windows();
    auto* controller = windows.empty() ? nullptr : dynamic_cast<ViewController*>(windows.front()->contentViewController());
    if (!controller || !controller->webView()) bench::giveUp("Brindlo shows no window with a web view");
    webView = controller->webView();
    GtkWidget* widget = webView->widget();
    g_signal_connect(widget, "load-changed", G_CALLBACK(onLoadChanged), nullptr);
    return G_SOURCE_REMOVE;
}

gboolean tooLong(gpointer) { bench::giveUp("the page did not show its state and take its messages within 120 s"); }

}  // namespace

int main(int argc, const char* argv[]) {
    marks.main = bench::millisecondsSinceExec();
    NSBundle::replaceMainBundle(makeObject<NSBundle>(BENCH_BUNDLE_PATH).get());
    static TimedServices services(StandIn::extensionServices());
    StandIn::replaceExtensionServices(&services);

    g_timeout_add(0, findWebView, nullptr);
    g_timeout_add_seconds(120, tooLong, nullptr);
    return NSApplicationMain(argc, argv);
}
