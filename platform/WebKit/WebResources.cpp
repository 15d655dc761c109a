#include "WebKit/WebResources.h"

#include <webkit/webkit.h>

#include <climits>
#include <cstdlib>
#include <string_view>

namespace WebResources {

namespace {

constexpr std::string_view kScheme = "brindlo-file";
constexpr std::string_view kFileScheme = "file";
constexpr char kScopeKey[] = "brindlo-read-access";

// The canonical path of `path`: absolute, symbolic links resolved; empty when it does not exist.
std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) return {};
    return resolved;
}

bool within(const std::string& path, const std::string& scope) {
    if (path == scope) return true;
    std::string folder = scope.back() == '/' ? scope : scope + "/";
    return path.compare(0, folder.size(), folder) == 0;
}

const char* mimeTypeFor(const std::string& path) {
    auto endsWith = [&](std::string_view suffix) {
        return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (endsWith(".html") || endsWith(".htm")) return "text/html";
    if (endsWith(".js") || endsWith(".mjs")) return "text/javascript";
    if (endsWith(".css")) return "text/css";
    if (endsWith(".svg")) return "image/svg+xml";
    if (endsWith(".png")) return "image/png";
    if (endsWith(".json")) return "application/json";
    return "application/octet-stream";
}

void fail(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message) {
    GError* error = g_error_new_literal(G_IO_ERROR, code, message);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    auto* scope = view ? static_cast<std::string*>(g_object_get_data(G_OBJECT(view), kScopeKey)) : nullptr;
    std::string file = fileURL(webkit_uri_scheme_request_get_uri(request));
    gchar* path = g_filename_from_uri(file.substr(0, file.find_first_of("?#")).c_str(), nullptr, nullptr);
    std::string resolved = path ? canonical(path) : std::string();
    g_free(path);
    if (!scope || resolved.empty()) return fail(request, G_IO_ERROR_NOT_FOUND, "no such file");
    if (!within(resolved, *scope)) return fail(request, G_IO_ERROR_PERMISSION_DENIED, "outside the read access");
    GFile* target = g_file_new_for_path(resolved.c_str());
    GError* error = nullptr;
    GFileInputStream* stream = g_file_read(target, nullptr, &error);
    g_object_unref(target);
    if (!stream) {
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    webkit_uri_scheme_request_finish(request, G_INPUT_STREAM(stream), -1, mimeTypeFor(resolved));
    g_object_unref(stream);
}

}  // namespace

void prepare(WebKitWebView* view) {
    WebKitWebContext* context = webkit_web_view_get_context(view);
    if (!g_object_get_data(G_OBJECT(context), kScopeKey)) {
        g_object_set_data(G_OBJECT(context), kScopeKey, GINT_TO_POINTER(1));
        std::string scheme(kScheme);
        webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, nullptr, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    }
}

void setReadAccess(WebKitWebView* view, const std::string& path) {
    std::string resolved = canonical(path);
    g_object_set_data_full(G_OBJECT(view), kScopeKey, new std::string(resolved),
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
