/*
 * Builds file URLs from paths with GLib's converters, keeping both the encoded text and the
 * decoded path.
 */
#include "Foundation/NSURL.h"

#include <glib.h>

Strong<NSURL> NSURL::fileURLWithPath(const std::string& path, BOOL isDirectory) {
    std::string full = path;
    if (isDirectory && (full.empty() || full.back() != '/')) full += '/';
    gchar* uri = g_filename_to_uri(full.c_str(), nullptr, nullptr);
    if (!uri) return nullptr;
    std::string text = uri;
    g_free(uri);
    // g_filename_to_uri keeps the slash of a folder, which is what makes it a folder's URL.
    return makeObject<NSURL>(std::move(text), std::move(full));
}

Strong<NSURL> NSURL::withString(const std::string& text) {
    std::string withoutQuery = text.substr(0, text.find_first_of("?#"));
    gchar* path = g_filename_from_uri(withoutQuery.c_str(), nullptr, nullptr);
    if (!path) return nullptr;
    std::string decoded = path;
    g_free(path);
    // A URL that ends in a slash names a folder, so its decoded path gets a slash too when it
    // lacks one.
    if (!withoutQuery.empty() && withoutQuery.back() == '/' && decoded.back() != '/') decoded += '/';
    return makeObject<NSURL>(text, std::move(decoded));
}
