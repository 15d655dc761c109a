/*
 * Builds a script message from its converted body, its handler's name and its web view, each kept
 * in a Strong reference.
 */
#include "WebKit/WKScriptMessage.h"

#include "WebKit/WKWebView.h"

WKScriptMessage::WKScriptMessage(Strong<NSObject> body, Strong<NSString> name, WKWebView* webView)
    : body_(std::move(body)), name_(std::move(name)), webView_(webView) {}

// The web view is stored as an NSObject, so it is cast back to WKWebView here.
WKWebView* WKScriptMessage::webView() const { return static_cast<WKWebView*>(webView_.get()); }
