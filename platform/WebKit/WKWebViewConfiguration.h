#pragma once

#include "WebKit/WKUserContentController.h"

class WKWebViewConfiguration : public NSObject {
public:
    WKWebViewConfiguration() : userContentController_(makeObject<WKUserContentController>()) {}
    // The controller of the web view that was made with this configuration.
    virtual WKUserContentController* userContentController() const { return userContentController_.get(); }

private:
    Strong<WKUserContentController> userContentController_;
};
