// The script message handlers of a web view: a page reaches the handler registered under NAME as
// window.webkit.messageHandlers.NAME.postMessage(value).
#pragma once

#include "Foundation/NSString.h"
#include "WebKit/WKScriptMessage.h"

#include <deque>
#include <map>
#include <memory>
#include <string>

typedef struct _JSCValue JSCValue;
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
    // Takes a message that the page posted to the handler of `registration`.
    void received(Registration* registration, JSCValue* value);

protected:
    BOOL deallocatesOnMainThread() const override { return YES; }

private:
    // Stops delivering messages to the handler under `name` and lets go of it.
    void unregister(const std::string& name, Registration* registration);

    // Messages reach their handlers in the order the page posted them, each once its body has
    // been converted. A small body is converted and delivered at once; a large one is converted
    // a slice per turn of the main loop, and the messages after it wait their turn.
    struct PendingMessage;
    void deliverPending();
    void continueLater();
    void deliver(Registration* registration, Strong<NSObject> body);

    WebKitUserContentManager* manager_;
    WKWebView* webView_ = nullptr;
    std::map<std::string, Registration*> handlers_;
    std::deque<std::unique_ptr<PendingMessage>> pending_;
    unsigned continuation_ = 0;  // the main loop's source that goes on with pending_, if any
};
