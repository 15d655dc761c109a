/*
 * Serves one folder's files to WebKitGTK web views under the custom scheme "bare-file". servedURL
 * turns an absolute path into a served URL by swapping the "file" scheme. serve reverses that swap
 * for each request and canonicalizes the path with realpath. It refuses paths outside
 * servedFolderPrefix and answers with a file stream whose MIME type comes from the extension.
 * serveFolder sets that shared prefix, so it must run before any request arrives.
 */
#include "bare-file-scheme.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kScheme[] = "bare-file";

// Set only by serveFolder and read by serve on every request.
std::string servedFolderPrefix;  // canonical, with a trailing slash

const char* mimeTypeFor(const std::string& path) {
    auto endsWith = [&](const char* suffix) {
        std::size_t length = std::strlen(suffix);
        return path.size() >= length && path.compare(path.size() - length, length, suffix) == 0;
    };
    if (endsWith(".html")) return "text/html";
    if (endsWith(".js")) return "text/javascript";
    if (endsWith(".css")) return "text/css";
    if (endsWith(".svg")) return "image/svg+xml";
    if (endsWith(".png")) return "image/png";
    return "application/octet-stream";
}

void fail(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message) {
    GError* error = g_error_new_literal(G_IO_ERROR, code, message);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// The canonical file path that a served URL names, or empty.
std::string requestedPath(const char* url) {
    std::string fileURL = std::string("file") + (url + std::strlen(kScheme));
    fileURL = fileURL.substr(0, fileURL.find_first_of("?#"));
    gchar* path = g_filename_from_uri(fileURL.c_str(), nullptr, nullptr);
    if (!path) return {};
    char resolved[PATH_MAX];
    // realpath resolves symbolic links and ".." parts and fails for missing files; a failure
    // yields the empty string, which serve reports as not found.
    bool exists = realpath(path, resolved) != nullptr;
    g_free(path);
    return exists ? resolved : std::string();
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    std::string path = requestedPath(webkit_uri_scheme_request_get_uri(request));
    if (path.empty()) return fail(request, G_IO_ERROR_NOT_FOUND, "no such file");
    // The prefix ends with a slash, so /srv/site2/x does not pass as lying inside /srv/site/.
    if (path.compare(0, servedFolderPrefix.size(), servedFolderPrefix) != 0)
        return fail(request, G_IO_ERROR_PERMISSION_DENIED, "outside the served folder");
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    GFileInputStream* stream = g_file_read(file, nullptr, &error);
    g_object_unref(file);
    if (!stream) {
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The length -1 tells WebKit the stream's size is unknown.
    webkit_uri_scheme_request_finish(request, G_INPUT_STREAM(stream), -1, mimeTypeFor(path));
    g_object_unref(stream);
}

}  // namespace

void serveFolder(WebKitWebContext* context, const std::string& folder) {
    char resolved[PATH_MAX];
    // The folder is canonicalized like requested paths, and the trailing slash keeps sibling
    // folders with the same name start from matching.
    servedFolderPrefix = realpath(folder.c_str(), resolved) ? std::string(resolved) + "/" : std::string();
    webkit_web_context_register_uri_scheme(context, kScheme, serve, nullptr, nullptr);
    // As Brindlo registers its own: secure and CORS-enabled.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

std::string servedURL(const std::string& path) {
    gchar* fileURL = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string url = std::string(kScheme) + (fileURL + std::strlen("file"));
    g_free(fileURL);
    return url;
}
