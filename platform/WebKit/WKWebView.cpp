#include "WebKit/WKWebView.h"

#include "StandIn/Trace.h"
#include "WebKit/NoDownloads.h"
#include "WebKit/ScriptValue.h"
#include "WebKit/WebResources.h"
#include "WebKit/WebsiteDataFolders.h"
#include "objc/AutoreleasePool.h"

#include <webkit/webkit.h>

#include <filesystem>

namespace {
constexpr Method kWKWebViewMethods[] = {publish<&WKWebView::initWithCoder>("initWithCoder:")};
}

constinit const ClassDescription WKWebView::description{"WKWebView", &NSView::description, kWKWebViewMethods, {},
                                                        &allocateObject<WKWebView>};
PUBLISH_CLASS(WKWebView::description);

struct WKWebView::Engine {
    WKWebView* owner = nullptr;
    WebKitWebView* view = nullptr;
    Strong<WKNavigation> navigation;  // the navigation under way, if any
    bool failed = false;              // the navigation under way has failed
    gulong signals[3] = {0, 0, 0};
    guint pendingReload = 0;          // the source of a reload after the web process ended, if one waits
    gint64 lastReload = 0;            // when the last such reload was made (monotonic µs), or 0

    // The page goes when its web process ends (killed, crashed, out of memory); no delegate here
    // handles that, so the page is loaded again, at most once within kReloadWindow, so that a page
    // that brings its process down at every load does not loop. The reload is a navigation like
    // any other and reaches the delegate when it finishes.
    static constexpr gint64 kReloadWindow = 10 * G_USEC_PER_SEC;

    static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        auto* engine = static_cast<Engine*>(data);
        gint64 now = g_get_monotonic_time();
        if (engine->pendingReload || (engine->lastReload && now - engine->lastReload < kReloadWindow)) return;
        engine->lastReload = now;
        // Not inside the engine's own signal: on the next turn of the loop.
        engine->pendingReload = g_idle_add(reloadAfterTermination, engine);
    }
    static gboolean reloadAfterTermination(gpointer data) {
        auto* engine = static_cast<Engine*>(data);
        engine->pendingReload = 0;
        AutoreleasePool pool;
        engine->owner->reload();
        return G_SOURCE_REMOVE;
    }

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        static_cast<Engine*>(data)->loadChanged(event);
    }
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
        static_cast<Engine*>(data)->failed = true;
        return TRUE;  // no error page: a failed load shows nothing new and reports nothing
    }

    void loadChanged(WebKitLoadEvent event) {
        if (event == WEBKIT_LOAD_STARTED) {
            failed = false;
            if (!navigation) navigation = makeObject<WKNavigation>();  // a reload or a link the page followed
            return;
        }
        if (event != WEBKIT_LOAD_FINISHED) return;
        Strong<WKNavigation> finished = std::move(navigation);
        if (failed) return;
        AutoreleasePool pool;
        Strong<WKWebView> keepAlive(owner);
        StandIn::trace("navigation-finished", WebResources::fileURL(webkit_web_view_get_uri(view) ?: ""));
        WKNavigationDelegate* delegate = owner->navigationDelegate();
        if (delegate && dynamic_cast<NSObject*>(delegate)->respondsToSelector("webView:didFinishNavigation:"))
            delegate->webViewDidFinishNavigation(owner, finished.get());
    }
};

WKWebView::WKWebView() = default;

WKWebView::~WKWebView() {
    if (engine_) {
        if (engine_->pendingReload) g_source_remove(engine_->pendingReload);
        for (gulong signal : engine_->signals)
            if (signal) g_signal_handler_disconnect(engine_->view, signal);
        configuration_->userContentController()->setWebView(nullptr);
    }
}

id WKWebView::initWithCoder(NSCoder*) { return initWithFrameConfiguration(makeObject<WKWebViewConfiguration>().get()); }

id WKWebView::initWithFrameConfiguration(WKWebViewConfiguration* configuration) {
    configuration_ = configuration;
    configuration_->userContentController()->setWebView(this);
    // The user content manager and the network session are fixed when the WebKitWebView is made:
    // make it with ours.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager",
                                              configuration_->userContentController()->manager(), "network-session",
                                              WebsiteDataFolders::networkSession(), nullptr));
    adoptWidget(GTK_WIDGET(view));
    WebResources::prepare(view);
    NoDownloads::refuse(view);
    engine_ = std::make_unique<Engine>();
    engine_->owner = this;
    engine_->view = view;
    engine_->signals[0] = g_signal_connect(view, "load-changed", G_CALLBACK(Engine::onLoadChanged), engine_.get());
    engine_->signals[1] = g_signal_connect(view, "load-failed", G_CALLBACK(Engine::onLoadFailed), engine_.get());
    engine_->signals[2] =
        g_signal_connect(view, "web-process-terminated", G_CALLBACK(Engine::onWebProcessTerminated), engine_.get());
    return this;
}

void WKWebView::setNavigationDelegate(WKNavigationDelegate* delegate) { navigationDelegate_ = delegate; }

WKNavigation* WKWebView::loadFileURLAllowingReadAccessToURL(NSURL* URL, NSURL* readAccessURL) {
    if (!engine_ || !URL || !readAccessURL) return nullptr;
    std::string scope = readAccessURL->path();
    std::string file = URL->path();
    // The file must lie in the scope it is given, as the platform requires.
    std::error_code error;
    auto canonicalScope = std::filesystem::weakly_canonical(scope, error);
    auto canonicalFile = std::filesystem::weakly_canonical(file, error);
    if (!WebResources::within(canonicalFile.string(), canonicalScope.string())) return nullptr;
    auto served = WebResources::servedURL(URL->absoluteString());
    if (!served) return nullptr;
    WebResources::setReadAccess(engine_->view, scope);
    engine_->navigation = makeObject<WKNavigation>();
    webkit_web_view_load_uri(engine_->view, served->c_str());
    return retainAutorelease(engine_->navigation.get());
}

WKNavigation* WKWebView::reload() {
    if (!engine_) return nullptr;
    engine_->navigation = makeObject<WKNavigation>();
    webkit_web_view_reload(engine_->view);
    return retainAutorelease(engine_->navigation.get());
}

NSURL* WKWebView::URL() const {
    const char* uri = engine_ ? webkit_web_view_get_uri(engine_->view) : nullptr;
    if (!uri || !*uri) return nullptr;
    return retainAutorelease(NSURL::withString(WebResources::fileURL(uri)).get());
}

namespace {

struct Evaluation {
    Block<void(NSObject*, NSError*)> completionHandler;
};

void evaluationFinished(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (evaluation->completionHandler) {
        AutoreleasePool pool;
        if (value) {
            evaluation->completionHandler(foundationObjectFromScriptValue(value).get(), nullptr);
        } else {
            auto failure = makeObject<NSError>("WKErrorDomain", error ? error->code : 0,
                                               error ? error->message : "the script did not run");
            evaluation->completionHandler(nullptr, failure.get());
        }
    }
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
}

}  // namespace

void WKWebView::evaluateJavaScriptCompletionHandler(NSString* script, Block<void(NSObject*, NSError*)> completionHandler) {
    if (!engine_ || !script) return;
    std::string text = script->UTF8String();
    StandIn::trace("evaluate", text);
    webkit_web_view_evaluate_javascript(engine_->view, text.c_str(), static_cast<gssize>(text.size()), nullptr,
                                        nullptr, nullptr, evaluationFinished,
                                        new Evaluation{std::move(completionHandler)});
}
