#include "ViewController.h"

namespace {
constexpr Method kMethods[] = {
    publish<&ViewController::webView>("webView"),
    publish<&ViewController::setWebView>("setWebView:"),
    publish<&ViewController::viewDidLoad>("viewDidLoad"),
    publish<&ViewController::webViewDidFinishNavigation>("webView:didFinishNavigation:"),
    publish<&ViewController::userContentControllerDidReceiveScriptMessage>("userContentController:didReceiveScriptMessage:"),
    publish<&ViewController::initWithNibNameBundle>("initWithNibName:bundle:"),
    publish<&ViewController::initWithCoder>("initWithCoder:"),
};
constexpr const char* kProtocols[] = {"WKNavigationDelegate", "WKScriptMessageHandler"};
}  // namespace

constinit const ClassDescription ViewController::description{
    "ViewController", &NSViewController::description, kMethods, kProtocols, &allocateObject<ViewController>};
PUBLISH_CLASS(ViewController::description);

WKWebView* ViewController::webView() { return retainAutorelease(webView_.get()); }

// Reads the web view held, stores the new one, retains it, then releases the one read.
void ViewController::setWebView(WKWebView* webView) { webView_ = webView; }

id ViewController::initWithNibNameBundle(NSString* nibName, NSBundle* bundle) {
    webView_ = nullptr;
    return NSViewController::initWithNibNameBundle(nibName, bundle);
}

id ViewController::initWithCoder(NSCoder* coder) {
    webView_ = nullptr;
    return NSViewController::initWithCoder(coder);
}

void ViewController::viewDidLoad() { NSViewController::viewDidLoad(); }

void ViewController::webViewDidFinishNavigation(WKWebView*, WKNavigation*) {}

void ViewController::userContentControllerDidReceiveScriptMessage(WKUserContentController*, WKScriptMessage*) {}
