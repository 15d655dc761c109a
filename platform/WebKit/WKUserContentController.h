// The script message handlers of a web view: a page reaches the handler registered under NAME as
// window.webkit.messageHandlers.NAME.postMessage(value).
#pragma once

#include "Foundation/NSString.h"
#include "WebKit/WKScriptMessage.h"

#include <map>
#include <string>

typedef struct _WebKitUserContentManager WebKitUserContentManager;
class WKUserContentController;

class WKScriptMessageHandler {
public:
    virtual void userContentControllerDidReceiveScriptMessage(WKUserContentController* userContentController,
                                                             WKScriptMessage* message) = 0;

protected:
    ~WKScriptMessageHandler() = default;
};

class WKUserContentController : public NSObject {
public:
    WKUserContentController();
    ~WKUserContentController() override;

    // The controller holds its handler (a retained reference) until the handler is removed.
    virtual void addScriptMessageHandlerName(WKScriptMessageHandler* handler, NSString* name);
    void removeScriptMessageHandlerForName(NSString* name);

    WebKitUserContentManager* manager() const { return manager_; }
    // Set by the web view made with this controller; messages name it as theirs.
    void setWebView(WKWebView* webView) { webView_ = webView; }
    WKWebView* webView() const { return webView_; }

    struct Registration;

protected:
    BOOL deallocatesOnMainThread() const override { return YES; }

private:
    // Stops delivering messages to the handler under `name` and lets go of it.
    void unregister(const std::string& name, Registration* registration);

    WebKitUserContentManager* manager_;
    WKWebView* webView_ = nullptr;
    std::map<std::string, Registration*> handlers_;
};
