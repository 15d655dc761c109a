// How a web view reads its pages: from a scheme of its own that serves the files of one folder,
// its read access, and of nothing outside it.
//
// The served URL of a file is the file URL with the scheme replaced, so that relative references
// in a page resolve as they do between files. Each request's path is decoded, then resolved and
// opened in one step beneath the folder (see ServedFile.h).
#pragma once

#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace WebResources {

// Whether the canonical `path` is the canonical `scope` or lies below it. The prefix ends with a
// slash, so that a sibling whose name starts with the scope's name is not taken for part of it.
bool within(const std::string& path, const std::string& scope);

// Readies `view` to be served: the scheme on its web context, and a content filter that keeps
// file URLs out of the view. The filter is compiled once per process, in the background; until
// it is in the view's content manager, the view's requests wait. Call once, before the view loads
// anything.
void prepare(WebKitWebView* view);

// Confines what `view` reads to `path` (absolute): a folder and everything below it, or one file.
// A `path` that does not exist lets the view read nothing.
void setReadAccess(WebKitWebView* view, const std::string& path);

// The served URL of the file URL `fileURL` (query and fragment kept), or nothing when it is not
// a file URL.
std::optional<std::string> servedURL(const std::string& fileURL);

// The file URL behind a served URL; any other URL is returned unchanged.
std::string fileURL(const std::string& url);

}  // namespace WebResources
