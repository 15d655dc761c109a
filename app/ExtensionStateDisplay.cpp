#include "ExtensionStateDisplay.h"

#include <Dispatch/Dispatch.h>

#include <string>

namespace {

// The page update: on the main queue, calls show(<enabled>, <system is 13 or later>) in the
// page of the web view that reported the finished navigation.
void showStateInPage(WKWebView* webView, SFSafariExtensionState* state) {
    BOOL isAtLeast13 = NSProcessInfo::processInfo()->isOperatingSystemAtLeastVersion({13, 0, 0});
    BOOL isEnabled = state->isEnabled();
    std::string call = std::string("show(") + (isEnabled ? "true" : "false") + (isAtLeast13 ? ", true)" : ", false)");
    webView->evaluateJavaScriptCompletionHandler(NSString::withUTF8(call).get(), nullptr);
}

}  // namespace

void handleExtensionStateAnswer(SFSafariExtensionState* state, NSError* error, WKWebView* webView) {
    if (!state) return;
    if (error) return;  // a state that comes with an error is not shown
    dispatch_async(dispatch_get_main_queue(),
                   [webView = Strong<WKWebView>(webView), state = Strong<SFSafariExtensionState>(state)] {
                       showStateInPage(webView.get(), state.get());
                   });
}
