// The bare program's way to serve its page, the simple way Brindlo's web view does it: a URI
// scheme whose URLs are file URLs with the scheme replaced, answered by reading the file when
// its canonical path lies in one folder. (Brindlo's web view also keeps pages from reading file
// URLs through a content filter; this does not.)
#pragma once

#include <webkit/webkit.h>

#include <string>

// Serves the files in `folder` to the web views of `context` under the scheme "bare-file".
void serveFolder(WebKitWebContext* context, const std::string& folder);

// The served URL of the file at the absolute path `path`.
std::string servedURL(const std::string& path);
