#include "WebKit/WebResources.h"

#include "AppKit/CannotStart.h"
#include "WebKit/ServedFile.h"
#include "WebKit/WebsiteDataFolders.h"

#include <webkit/webkit.h>

#include <string_view>
#include <vector>

namespace WebResources {

namespace {

constexpr std::string_view kScheme = "brindlo-file";
constexpr std::string_view kFileScheme = "file";
constexpr char kScopeKey[] = "brindlo-read-access";       // on a web view: its canonical scope
constexpr char kRegisteredKey[] = "brindlo-file-scheme";  // on a web context: the scheme is served

// Checking a request against the read access

// The file path a served URL names, decoded; empty when it names none. GLib refuses an encoded
// slash or NUL, so "..%2f" cannot hide a parent step from the open beneath the folder. A host, if any, is
// ignored: only the path is ever read.
std::string requestedPath(const std::string& url) {
    std::string file = fileURL(url);
    gchar* path = g_filename_from_uri(file.substr(0, file.find_first_of("?#")).c_str(), nullptr, nullptr);
    std::string result = path ? path : "";
    g_free(path);
    return result;
}

// Serving

void fail(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message) {
    GError* error = g_error_new_literal(G_IO_ERROR, code, message);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// Answers `request` with its file when the file lies within `scope`, with an error otherwise.
void respond(WebKitURISchemeRequest* request, const std::string& scope) {
    std::string path = requestedPath(webkit_uri_scheme_request_get_uri(request));
    if (path.empty()) return fail(request, G_IO_ERROR_NOT_FOUND, "no such file");
    ServedFile::respond(request, scope, path);
}

// The content filter that keeps every file URL out of the view: scripts, images, styles, frames,
// fetches and navigations alike. The engine refuses file URLs to a page of a scheme that is not
// local already, but the filter holds where that rule does not (a file URL loaded into the view
// itself) and does not depend on it: a file URL, once let through, is read by the network
// process, which the sandbox does not confine.

constexpr char kFilterIdentifier[] = "brindlo-no-file-urls";
constexpr char kFilterRules[] = R"([{"trigger": {"url-filter": "^file:"}, "action": {"type": "block"}}])";

struct HeldRequest {
    WebKitURISchemeRequest* request;  // referenced
    std::string scope;
};

// The filter is compiled once per process, and that takes a moment. Until it is ready, the content
// managers that need it and the requests of their views wait here, so that no page is served to a
// view that does not have the filter yet.
struct FileURLFilter {
    enum class State { notStarted, compiling, ready } state = State::notStarted;
    WebKitUserContentFilter* filter = nullptr;                // referenced, once ready
    std::vector<WebKitUserContentManager*> waitingManagers;   // referenced
    std::vector<HeldRequest> heldRequests;
};

FileURLFilter& fileURLFilter() {
    static FileURLFilter* filter = new FileURLFilter;  // never torn down: views may use it until exit
    return *filter;
}

void filterCompiled(GObject* store, GAsyncResult* result, gpointer) {
    FileURLFilter& state = fileURLFilter();
    GError* error = nullptr;
    state.filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
    g_object_unref(store);
    if (!state.filter) {
        // Without the filter no page may be served, and a window that never shows its page helps
        // nobody: say why and stop. The folders were found writable at start, so this is rare (a
        // disk that has filled since, for one).
        exitBecauseCannotStart(WebsiteDataFolders::contentFilterFolder() +
                               ": the web view's content filter cannot be compiled there (" +
                               (error ? error->message : "no filter") +
                               "); check that this folder and the temporary folder (TMPDIR, or /tmp) can be "
                               "written to and that their disks are not full");
    }
    state.state = FileURLFilter::State::ready;
    if (error) g_error_free(error);
    for (WebKitUserContentManager* manager : state.waitingManagers) {
        webkit_user_content_manager_add_filter(manager, state.filter);
        g_object_unref(manager);
    }
    state.waitingManagers.clear();
    std::vector<HeldRequest> held = std::move(state.heldRequests);
    state.heldRequests.clear();
    for (HeldRequest& each : held) {
        respond(each.request, each.scope);
        g_object_unref(each.request);
    }
}

// The store keeps the compiled filter in the program's own cache folder, under one name that
// each process compiles over again: nothing accumulates, and no process reuses a stale
// compilation.
void startCompiling(FileURLFilter& state) {
    state.state = FileURLFilter::State::compiling;
    WebKitUserContentFilterStore* store =
        webkit_user_content_filter_store_new(WebsiteDataFolders::contentFilterFolder().c_str());
    GBytes* rules = g_bytes_new_static(kFilterRules, sizeof kFilterRules - 1);
    webkit_user_content_filter_store_save(store, kFilterIdentifier, rules, nullptr, filterCompiled, nullptr);
    g_bytes_unref(rules);
}

void giveFileURLFilter(WebKitUserContentManager* manager) {
    FileURLFilter& state = fileURLFilter();
    if (state.state == FileURLFilter::State::ready) return webkit_user_content_manager_add_filter(manager, state.filter);
    state.waitingManagers.push_back(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager)));
    if (state.state == FileURLFilter::State::notStarted) startCompiling(state);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    auto* scope = view ? static_cast<std::string*>(g_object_get_data(G_OBJECT(view), kScopeKey)) : nullptr;
    if (!scope) return fail(request, G_IO_ERROR_PERMISSION_DENIED, "no read access");
    FileURLFilter& state = fileURLFilter();
    switch (state.state) {
    case FileURLFilter::State::ready:
        return respond(request, *scope);
    case FileURLFilter::State::compiling:
        state.heldRequests.push_back({WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), *scope});
        return;
    case FileURLFilter::State::notStarted:  // not reached: a view is prepared before it loads
        return fail(request, G_IO_ERROR_PERMISSION_DENIED, "file URLs cannot be kept from the page");
    }
}

}  // namespace

bool within(const std::string& path, const std::string& scope) {
    if (scope.empty()) return false;
    if (path == scope) return true;
    std::string folder = scope.back() == '/' ? scope : scope + "/";
    return path.compare(0, folder.size(), folder) == 0;
}

void prepare(WebKitWebView* view) {
    WebKitWebContext* context = webkit_web_view_get_context(view);
    if (!g_object_get_data(G_OBJECT(context), kRegisteredKey)) {
        g_object_set_data(G_OBJECT(context), kRegisteredKey, GINT_TO_POINTER(1));
        std::string scheme(kScheme);
        webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, nullptr, nullptr);
        // Secure and CORS-enabled, so that a page may fetch() the files of its own folder.
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    }
    giveFileURLFilter(webkit_web_view_get_user_content_manager(view));
}

void setReadAccess(WebKitWebView* view, const std::string& path) {
    g_object_set_data_full(G_OBJECT(view), kScopeKey, new std::string(ServedFile::canonical(path)),
                           [](gpointer data) { delete static_cast<std::string*>(data); });
}

std::optional<std::string> servedURL(const std::string& url) {
    std::string prefix = std::string(kFileScheme) + ":";
    if (url.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return std::string(kScheme) + url.substr(kFileScheme.size());
}

std::string fileURL(const std::string& url) {
    std::string prefix = std::string(kScheme) + ":";
    if (url.compare(0, prefix.size(), prefix) != 0) return url;
    return std::string(kFileScheme) + url.substr(kScheme.size());
}

}  // namespace WebResources
