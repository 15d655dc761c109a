/*
 * Registers the view controller class with the runtime and drives its page. viewDidLoad makes the
 * controller the web view's navigation delegate and its "controller" script message handler, then
 * loads Main.html from the main bundle. Each finished navigation asks the extension manager for
 * the extension's state and passes the answer to handleExtensionStateAnswer. A page message of
 * exactly "open-preferences" asks for the extension's settings, and handleSettingsAnswer then
 * quits the application.
 */
#include "ViewController.h"

#include "ExtensionIdentifier.h"
#include "ExtensionStateDisplay.h"
#include "SettingsCompletion.h"

#include <SafariServices/SafariServices.h>

#include <cstdio>
#include <cstdlib>

namespace {
// Binds each selector name to the member function that answers it.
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

// Both initializers start with no web view, so viewDidLoad's check catches a controller whose web
// view was never set.
id ViewController::initWithNibNameBundle(NSString* nibName, NSBundle* bundle) {
    webView_ = nullptr;
    return NSViewController::initWithNibNameBundle(nibName, bundle);
}

id ViewController::initWithCoder(NSCoder* coder) {
    webView_ = nullptr;
    return NSViewController::initWithCoder(coder);
}

namespace {

// Without its web view, its page or its resources folder Brindlo has nothing to show.
[[noreturn]] void cannotShowThePage(const char* missing) {
    std::fprintf(stderr, "Brindlo: cannot show its page: %s; reinstall Brindlo\n", missing);
    std::exit(1);
}

}  // namespace

void ViewController::viewDidLoad() {
    NSViewController::viewDidLoad();
    // The web view must be set before the view loads; without it the process exits with status 1.
    if (!webView_) cannotShowThePage("the window has no web view");

    // The delegate and the handler are installed before the load starts, so the page's first
    // finished navigation and its messages reach this controller.
    webView_->setNavigationDelegate(this);
    webView_->configuration()->userContentController()->addScriptMessageHandlerName(
        this, NSString::withUTF8("controller").get());

    // A strong local reference keeps the web view held for the rest of the method.
    Strong<WKWebView> webView = webView_;
    NSBundle* bundle = NSBundle::mainBundle();
    NSURL* pageURL = bundle->URLForResourceWithExtension(NSString::withUTF8("Main").get(), NSString::withUTF8("html").get());
    NSURL* resourcesURL = bundle->resourceURL();
    // Both URLs are checked before any load starts, and the page may then read files anywhere
    // under the resources folder.
    if (!pageURL) cannotShowThePage("the bundle has no Main.html");
    if (!resourcesURL) cannotShowThePage("the bundle has no resources folder");
    webView->loadFileURLAllowingReadAccessToURL(pageURL, resourcesURL);
}

void ViewController::webViewDidFinishNavigation(WKWebView* webView, WKNavigation*) {
    // The web view is captured strongly so that it outlives the asynchronous answer, which may
    // come on another thread.
    SFSafariExtensionManager::getStateOfSafariExtensionWithIdentifierCompletionHandler(
        NSString::withUTF8(kExtensionIdentifier).get(),
        [webView = Strong<WKWebView>(webView)](SFSafariExtensionState* state, NSError* error) {
            handleExtensionStateAnswer(state, error, webView.get());
        });
}

void ViewController::userContentControllerDidReceiveScriptMessage(WKUserContentController* userContentController,
                                                                  WKScriptMessage* message) {
    // References to the controller, the message and this object are held for the whole handler.
    Strong<WKUserContentController> keepController(userContentController);
    Strong<WKScriptMessage> keepMessage(message);
    Strong<ViewController> keepSelf(this);

    // Only the text "open-preferences", exactly, asks for the settings; any other body, text or
    // not, is ignored.
    auto* text = dynamic_cast<NSString*>(message->body());
    if (!text || !text->isEqualToString(NSString::withUTF8("open-preferences").get())) return;

    // Whatever the answer, handleSettingsAnswer then quits the application from the main queue.
    SFSafariApplication::showPreferencesForExtensionWithIdentifierCompletionHandler(
        NSString::withUTF8(kExtensionIdentifier).get(), [](NSError* error) { handleSettingsAnswer(error); });
}
