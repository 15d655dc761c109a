// The application's one view controller: it shows the packaged page in its web view, tells the
// page whether the browser extension is enabled, and opens the extension's settings when the
// page asks.
#pragma once

#include <AppKit/AppKit.h>
#include <WebKit/WebKit.h>

class ViewController : public NSViewController, public WKNavigationDelegate, public WKScriptMessageHandler {
public:
    static const ClassDescription description;
    const ClassDescription& objectClass() const override { return description; }

    WKWebView* webView();
    void setWebView(WKWebView* webView);

    void viewDidLoad() override;
    void webViewDidFinishNavigation(WKWebView* webView, WKNavigation* navigation) override;
    void userContentControllerDidReceiveScriptMessage(WKUserContentController* userContentController,
                                                     WKScriptMessage* message) override;

    id initWithNibNameBundle(NSString* nibName, NSBundle* bundle) override;
    id initWithCoder(NSCoder* coder) override;

private:
    Strong<WKWebView> webView_;
};
