// The bare program: Brindlo's work done straight on GTK 4 and WebKitGTK, and nothing else, for
// the benchmark to compare with. It shows the bundle's Main.html in a window, with the script
// message handler "controller"; once the load has finished it calls show(false, true) and reads
// the page's DOM back, noting the time of each step and the peak memory. Then it has the page
// post kMessages texts to "controller", the last the request, and once its handler has seen them
// all the sparse array and a second request, noting the longest stall of the main loop between
// the two requests; then it prints its figures on one line and exits.
#include "bare-file-scheme.h"
#include "bench-common.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstring>
#include <string>

namespace {

struct Marks {
    double main = 0, gtk = 0, view = 0, presented = 0, loop = 0, started = 0, committed = 0, finished = 0, shown = 0;
};

struct Bare {
    WebKitWebView* view = nullptr;
    Marks marks;
    long peakKilobytes = 0;
    int messagesSeen = 0;
    double postingStarted = 0;
    double messageMicroseconds = 0;
    bench::LongestStall stall;
};

Bare bare;

void printFiguresAndExit() {
    const Marks& m = bare.marks;
    std::printf("shown_ms=%.3f hwm_kb=%ld message_us=%.3f stall_ms=%.3f main_ms=%.3f gtk_ms=%.3f view_ms=%.3f "
                "presented_ms=%.3f loop_ms=%.3f started_ms=%.3f committed_ms=%.3f finished_ms=%.3f\n",
                m.shown, bare.peakKilobytes, bare.messageMicroseconds, bare.stall.milliseconds(), m.main, m.gtk, m.view,
                m.presented, m.loop, m.started, m.committed, m.finished);
    std::exit(0);
}

// The handler does what Brindlo's must at the least: it reads each body as text and compares it
// with the request; any other body it leaves alone. The first request ends the burst of messages;
// then come the sparse array and a second request, which ends the measurement.
void onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer) {
    bool isRequest = false;
    if (jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        isRequest = std::strcmp(text, "open-preferences") == 0;
        g_free(text);
    }
    if (++bare.messagesSeen < bench::kMessages) {
        if (isRequest) bench::giveUp("the request came before the other messages");
        return;
    }
    if (bare.messagesSeen > bench::kMessages) {
        if (isRequest) printFiguresAndExit();
        return;
    }
    if (!isRequest) bench::giveUp("the last message was not the request");
    bare.messageMicroseconds = (bench::millisecondsSinceExec() - bare.postingStarted) * 1000 / bench::kMessages;
    bare.stall.start();
    webkit_web_view_evaluate_javascript(bare.view, bench::kPostSparseArrayScript, -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

void stateShown() {
    bare.marks.shown = bench::millisecondsSinceExec();
    bare.peakKilobytes = bench::peakResidentKilobytes();
    bare.postingStarted = bench::millisecondsSinceExec();
    webkit_web_view_evaluate_javascript(bare.view, bench::kPostMessagesScript, -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
}

void stateRead(GObject*, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(bare.view, result, &error);
    if (!value) bench::giveUp(std::string("the page's state could not be read: ") + error->message);
    char* state = jsc_value_to_string(value);
    bool shown = std::strcmp(state, "off") == 0;
    g_free(state);
    g_object_unref(value);
    if (!shown) bench::giveUp("show(false, true) did not show the state off");
    stateShown();
}

void showEvaluated(GObject*, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(bare.view, result, &error);
    if (!value) bench::giveUp(std::string("show() failed: ") + error->message);
    g_object_unref(value);
    webkit_web_view_evaluate_javascript(bare.view, bench::kReadStateScript, -1, nullptr, nullptr, nullptr, stateRead,
                                        nullptr);
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
    bench::giveUp(std::string("the page did not load: ") + uri + ": " + error->message);
}

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    double now = bench::millisecondsSinceExec();
    if (event == WEBKIT_LOAD_STARTED) bare.marks.started = now;
    if (event == WEBKIT_LOAD_COMMITTED) bare.marks.committed = now;
    if (event != WEBKIT_LOAD_FINISHED) return;
    bare.marks.finished = now;
    webkit_web_view_evaluate_javascript(bare.view, "show(false, true)", -1, nullptr, nullptr, nullptr, showEvaluated,
                                        nullptr);
}


gboolean firstTurn(gpointer) {
    bare.marks.loop = bench::millisecondsSinceExec();
    return G_SOURCE_REMOVE;
}

gboolean tooLong(gpointer) { bench::giveUp("the page did not show its state and take its messages within 120 s"); }

}  // namespace

int main() {
    bare.marks.main = bench::millisecondsSinceExec();
    gtk_init();
    bare.marks.gtk = bench::millisecondsSinceExec();

    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(manager, "controller", nullptr);
    g_signal_connect(manager, "script-message-received::controller", G_CALLBACK(onScriptMessage), nullptr);
    bare.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
    std::string resources = BENCH_RESOURCES_PATH;
    serveFolder(webkit_web_view_get_context(bare.view), resources);
    g_signal_connect(bare.view, "load-changed", G_CALLBACK(onLoadChanged), nullptr);
    g_signal_connect(bare.view, "load-failed", G_CALLBACK(onLoadFailed), nullptr);
    bare.marks.view = bench::millisecondsSinceExec();

    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_title(window, "Brindlo");
    gtk_window_set_default_size(window, 520, 420);
    gtk_window_set_child(window, GTK_WIDGET(bare.view));
    webkit_web_view_load_uri(bare.view, servedURL(resources + "/Main.html").c_str());
    gtk_window_present(window);
    bare.marks.presented = bench::millisecondsSinceExec();

    g_timeout_add(0, firstTurn, nullptr);
    g_timeout_add_seconds(120, tooLong, nullptr);
    for (;;) g_main_context_iteration(nullptr, TRUE);
}
