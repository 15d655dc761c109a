// A message that a page posted to one of its web view's script message handlers.
#pragma once

#include "Foundation/NSString.h"

#include <string>

class WKWebView;

class WKScriptMessage : public NSObject {
public:
    WKScriptMessage(Strong<NSObject> body, Strong<NSString> name, WKWebView* webView);

    // The posted value as Foundation objects: NSString, NSNumber, NSArray, NSDictionary, NSNull
    // or NSDate; null for a value that has no such form (undefined, say).
    NSObject* body() const { return body_.get(); }
    NSString* name() const { return name_.get(); }
    WKWebView* webView() const;

private:
    Strong<NSObject> body_;
    Strong<NSString> name_;
    Strong<NSObject> webView_;
};
