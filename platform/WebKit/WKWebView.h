// A web view on WebKitGTK 6.0.
//
// Pages are read from the folder given as read access to loadFileURL:allowingReadAccessToURL:
// and below it, and from nowhere else. The web view serves them under a scheme of its own,
// opening each request's file beneath that folder, regular files only; the caller still gives
// and gets back file URLs. It starts no download and writes no file, whatever the page does.
#pragma once

#include "AppKit/NSView.h"
#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"
#include "WebKit/WKNavigation.h"
#include "WebKit/WKWebViewConfiguration.h"
#include "objc/Block.h"
#include "objc/Weak.h"

#include <memory>

class WKWebView;

// Every member is optional: the web view sends one only when the delegate's class publishes it.
class WKNavigationDelegate {
public:
    // Sent for each navigation that finished successfully, never for one that failed.
    virtual void webViewDidFinishNavigation(WKWebView*, WKNavigation*) {}

protected:
    ~WKNavigationDelegate() = default;
};

class WKWebView : public NSView {
public:
    static const ClassDescription description;
    const ClassDescription& objectClass() const override { return description; }

    WKWebView();
    ~WKWebView() override;

    // Made from the window layout, with a configuration of its own.
    id initWithCoder(NSCoder* coder) override;
    id initWithFrameConfiguration(WKWebViewConfiguration* configuration);

    virtual WKWebViewConfiguration* configuration() const { return configuration_.get(); }

    // Not retained, as on the platform; reads null once the delegate has gone.
    virtual void setNavigationDelegate(WKNavigationDelegate* delegate);
    WKNavigationDelegate* navigationDelegate() const { return navigationDelegate_.get(); }

    // Loads the file `URL` with read access to `readAccessURL` (a folder, or the file itself) and
    // below. Returns the navigation, autoreleased, or null when `URL` lies outside that scope.
    virtual WKNavigation* loadFileURLAllowingReadAccessToURL(NSURL* URL, NSURL* readAccessURL);
    WKNavigation* reload();

    // Runs `script` in the page; the handler, when given, gets the value as Foundation objects or
    // the error, on the main thread.
    virtual void evaluateJavaScriptCompletionHandler(NSString* script, Block<void(NSObject*, NSError*)> completionHandler);

    // The file URL of the document shown, or null.
    NSURL* URL() const;

    struct Engine;  // the WebKitGTK side

private:
    Strong<WKWebViewConfiguration> configuration_;
    Weak<WKNavigationDelegate> navigationDelegate_;
    std::unique_ptr<Engine> engine_;
};
