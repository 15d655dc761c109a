#include "WebKit/WKUserContentController.h"

#include "WebKit/ScriptValue.h"
#include "WebKit/WKWebView.h"
#include "objc/AutoreleasePool.h"

#include <webkit/webkit.h>

struct WKUserContentController::Registration {
    WKUserContentController* controller;
    Strong<NSObject> handlerObject;  // what keeps the handler alive
    WKScriptMessageHandler* handler;
    Strong<NSString> name;
    gulong signal;
};

namespace {

void onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer data) {
    auto* registration = static_cast<WKUserContentController::Registration*>(data);
    AutoreleasePool pool;
    Strong<NSObject> keepHandler = registration->handlerObject;
    Strong<WKUserContentController> keepController(registration->controller);
    auto message = makeObject<WKScriptMessage>(foundationObjectFromScriptValue(value), registration->name,
                                               registration->controller->webView());
    registration->handler->userContentControllerDidReceiveScriptMessage(registration->controller, message.get());
}

}  // namespace

WKUserContentController::WKUserContentController()
    : manager_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref_sink(webkit_user_content_manager_new()))) {}

WKUserContentController::~WKUserContentController() {
    for (auto& [name, registration] : handlers_) unregister(name, registration);
    g_object_unref(manager_);
}

void WKUserContentController::unregister(const std::string& name, Registration* registration) {
    g_signal_handler_disconnect(manager_, registration->signal);
    webkit_user_content_manager_unregister_script_message_handler(manager_, name.c_str(), nullptr);
    delete registration;
}

void WKUserContentController::addScriptMessageHandlerName(WKScriptMessageHandler* handler, NSString* name) {
    if (!handler || !name) return;
    std::string key = name->UTF8String();
    if (handlers_.count(key)) {
        g_warning("a script message handler is registered already under \"%s\"; remove it first", key.c_str());
        return;
    }
    auto* registration = new Registration{this, Strong<NSObject>(dynamic_cast<NSObject*>(handler)), handler,
                                          NSString::withCharacters(name->characters()), 0};
    webkit_user_content_manager_register_script_message_handler(manager_, key.c_str(), nullptr);
    std::string signal = "script-message-received::" + key;
    registration->signal = g_signal_connect(manager_, signal.c_str(), G_CALLBACK(onScriptMessage), registration);
    handlers_[key] = registration;
}

void WKUserContentController::removeScriptMessageHandlerForName(NSString* name) {
    if (!name) return;
    auto found = handlers_.find(name->UTF8String());
    if (found == handlers_.end()) return;
    unregister(found->first, found->second);
    handlers_.erase(found);
}
