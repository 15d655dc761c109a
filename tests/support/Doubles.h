// Test doubles of the platform for the application's unit tests: they record what they are sent,
// in one shared log, and need no display.
#pragma once

#include "SafariServices/ExtensionServices.h"
#include "ViewController.h"
#include "objc/AutoreleasePool.h"
#include "objc/MainThread.h"

#include <string>
#include <vector>

using CallLog = std::vector<std::string>;

// Each registration is logged and its handler kept, so a test can reach the handler the code under
// test registered and send it messages directly.
class TestUserContentController : public WKUserContentController {
public:
    explicit TestUserContentController(CallLog* log) : log_(log) {}
    void addScriptMessageHandlerName(WKScriptMessageHandler* handler, NSString* name) override {
        log_->push_back("addScriptMessageHandler:name: " + name->UTF8String());
        handlers.push_back(handler);
    }
    // Kept in registration order, as plain pointers.
    std::vector<WKScriptMessageHandler*> handlers;

private:
    CallLog* log_;
};

// The same controller, made once at construction, is returned on every call, and each call is
// logged so a test can check the code asked for it.
class TestConfiguration : public WKWebViewConfiguration {
public:
    explicit TestConfiguration(CallLog* log) : log_(log), controller_(makeObject<TestUserContentController>(log)) {}
    WKUserContentController* userContentController() const override {
        log_->push_back("userContentController");
        return controller_.get();
    }
    TestUserContentController* controller() const { return controller_.get(); }

private:
    CallLog* log_;
    Strong<TestUserContentController> controller_;
};

// A web view that loads and runs nothing: navigation, configuration and evaluation calls are
// logged or stored for the test to inspect.
class TestWebView : public WKWebView {
public:
    struct Evaluation {
        std::string script;
        bool onMainThread;
        bool hadCompletionHandler;
    };

    explicit TestWebView(CallLog* log) : log_(log), configuration_(makeObject<TestConfiguration>(log)) {}

    void setNavigationDelegate(WKNavigationDelegate* delegate) override {
        log_->push_back("setNavigationDelegate:");
        navigationDelegate = delegate;
    }
    WKWebViewConfiguration* configuration() const override {
        log_->push_back("configuration");
        return configuration_.get();
    }
    // Both URLs are stored and a fresh autoreleased navigation is returned, so the caller gets a
    // non-null navigation that an enclosing autorelease pool releases.
    WKNavigation* loadFileURLAllowingReadAccessToURL(NSURL* url, NSURL* readAccess) override {
        log_->push_back("loadFileURL:allowingReadAccessToURL:");
        loads.push_back({url, readAccess});
        return retainAutorelease(makeObject<WKNavigation>().get());
    }
    // The script is stored and not run, and the completion handler is dropped; unlike the other
    // calls, evaluation is not written to the log.
    void evaluateJavaScriptCompletionHandler(NSString* script, Block<void(NSObject*, NSError*)> handler) override {
        evaluations.push_back({script->UTF8String(), isMainThread(), static_cast<bool>(handler)});
    }

    TestUserContentController* userContent() const { return configuration_->controller(); }

    WKNavigationDelegate* navigationDelegate = nullptr;
    std::vector<std::pair<NSURL*, NSURL*>> loads;
    std::vector<Evaluation> evaluations;

private:
    CallLog* log_;
    Strong<TestConfiguration> configuration_;
};

// A main bundle that answers from what the test gives it and logs each question.
class TestBundle : public NSBundle {
public:
    // The path given to NSBundle points nowhere; every resource lookup answers with the page URL
    // whatever name and extension are asked for.
    TestBundle(CallLog* log, Strong<NSURL> page, Strong<NSURL> resources)
        : NSBundle("/nonexistent/Test.app"), log_(log), page_(std::move(page)), resources_(std::move(resources)) {}
    NSURL* URLForResourceWithExtension(NSString* name, NSString* extension) override {
        log_->push_back("URLForResource:withExtension: " + name->UTF8String() + " " + extension->UTF8String());
        return page_.get();
    }
    NSURL* resourceURL() override {
        log_->push_back("resourceURL");
        return resources_.get();
    }
    NSURL* page() const { return page_.get(); }
    NSURL* resources() const { return resources_.get(); }

private:
    CallLog* log_;
    Strong<NSURL> page_;
    Strong<NSURL> resources_;
};

// Extension services that answer only when, where and how the test says.
class FakeExtensionServices : public StandIn::ExtensionServices {
public:
    struct StateQuery {
        std::string identifier;
        SFSafariExtensionStateHandler handler;
    };
    struct PreferencesRequest {
        std::string identifier;
        SFSafariShowPreferencesHandler handler;
    };

    // Constructing the fake installs it as the services and destroying it removes it, so the
    // replacement lasts exactly as long as the object.
    FakeExtensionServices() { StandIn::replaceExtensionServices(this); }
    ~FakeExtensionServices() override { StandIn::replaceExtensionServices(nullptr); }

    // Handlers are stored, not called, so a test decides when and with what each query or request
    // is answered, or leaves it unanswered.
    void getState(Strong<NSString> identifier, SFSafariExtensionStateHandler handler) override {
        stateQueries.push_back({identifier->UTF8String(), std::move(handler)});
    }
    void showPreferences(Strong<NSString> identifier, SFSafariShowPreferencesHandler handler) override {
        preferencesRequests.push_back({identifier->UTF8String(), std::move(handler)});
    }

    std::vector<StateQuery> stateQueries;
    std::vector<PreferencesRequest> preferencesRequests;
};

// Allocation goes through the class description and init gets no nib name and no bundle; adopt
// takes over the reference init returns.
inline Strong<ViewController> makeViewController() {
    auto* allocated = static_cast<ViewController*>(ViewController::description.allocate());
    return Strong<ViewController>::adopt(static_cast<ViewController*>(allocated->initWithNibNameBundle(nullptr, nullptr)));
}
