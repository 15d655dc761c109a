// A real web view that counts the scripts it is asked to evaluate, into a count that may outlive
// it, and still evaluates them.
#pragma once

#include <WebKit/WebKit.h>

class CountingWebView : public WKWebView {
public:
    explicit CountingWebView(int* evaluations) : evaluations_(evaluations) {}
    void evaluateJavaScriptCompletionHandler(NSString* script, Block<void(NSObject*, NSError*)> handler) override {
        ++*evaluations_;
        WKWebView::evaluateJavaScriptCompletionHandler(script, std::move(handler));
    }

private:
    int* evaluations_;
};
