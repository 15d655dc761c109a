// What happens to the browser's answer about the extension's state: when it carries a state and
// no error, the page is told through its function `show`, from the main queue.
#pragma once

#include <Foundation/Foundation.h>
#include <SafariServices/SafariServices.h>
#include <WebKit/WebKit.h>

// Answer handling: runs on whichever thread the browser's services answer on.
void handleExtensionStateAnswer(SFSafariExtensionState* state, NSError* error, WKWebView* webView);
