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

// How long one turn of the main loop spends converting message bodies before it lets the loop
// go on (input, drawing, the close button), and comes back on a later turn.
constexpr auto kConversionSlice = std::chrono::milliseconds(8);

void onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer data) {
    auto* registration = static_cast<WKUserContentController::Registration*>(data);
    registration->controller->received(registration, value);
}

}  // namespace

// A message whose body is still being converted.
struct WKUserContentController::PendingMessage {
    PendingMessage(Registration* registration, JSCValue* value) : registration(registration), body(value) {}
    Registration* registration;
    ScriptValueConversion body;
};

void WKUserContentController::received(Registration* registration, JSCValue* value) {
    pending_.push_back(std::make_unique<PendingMessage>(registration, value));
    if (pending_.size() == 1) deliverPending();  // otherwise it waits its turn behind the others
}

// Delivers the messages in the order they came, each once its body is converted, converting for
// one slice at the most; what is left goes on in a later turn of the main loop.
void WKUserContentController::deliverPending() {
    Strong<WKUserContentController> keepAlive(this);
    auto deadline = std::chrono::steady_clock::now() + kConversionSlice;
    while (!pending_.empty()) {
        if (!pending_.front()->body.advance(deadline)) return continueLater();
        std::unique_ptr<PendingMessage> message = std::move(pending_.front());
        pending_.pop_front();
        deliver(message->registration, message->body.result());
        if (std::chrono::steady_clock::now() >= deadline && !pending_.empty()) return continueLater();
    }
}

void WKUserContentController::continueLater() {
    if (continuation_) return;
    // Below input and drawing: the window answers while a large body is converted.
    continuation_ = g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) {
            auto* controller = static_cast<WKUserContentController*>(data);
            controller->continuation_ = 0;
            controller->deliverPending();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void WKUserContentController::deliver(Registration* registration, Strong<NSObject> body) {
    AutoreleasePool pool;
    Strong<NSObject> keepHandler = registration->handlerObject;
    auto message = makeObject<WKScriptMessage>(std::move(body), registration->name, webView());
    registration->handler->userContentControllerDidReceiveScriptMessage(this, message.get());
}

WKUserContentController::WKUserContentController()
    : manager_(WEBKIT_USER_CONTENT_MANAGER(g_object_ref_sink(webkit_user_content_manager_new()))) {}

WKUserContentController::~WKUserContentController() {
    if (continuation_) g_source_remove(continuation_);
    pending_.clear();
    for (auto& [name, registration] : handlers_) unregister(name, registration);
    g_object_unref(manager_);
}

void WKUserContentController::unregister(const std::string& name, Registration* registration) {
    // Messages still waiting for this handler go with it.
    std::erase_if(pending_, [&](const auto& message) { return message->registration == registration; });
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
