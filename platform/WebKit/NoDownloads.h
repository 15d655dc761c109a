// A web view that starts no download, whatever its page does.
//
// The engine on its own saves a file in the user's download folder, with no one asked, for a link
// with the download attribute, a response that the view cannot show, or a blob opened in a new
// window. The web view here downloads nothing, as a web view whose navigation delegate never asks
// for a download: a response it cannot show is ignored, and a download that the engine starts all
// the same is cancelled before it has a destination, so that no file is written.
#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace NoDownloads {

// Call once, when `view` is made.
void refuse(WebKitWebView* view);

}  // namespace NoDownloads
