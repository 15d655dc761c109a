// A web view that records the references it is given and let go of, and, at each, what the
// view controller's `webView` property reads. It makes no engine view: no display is needed.
#pragma once

#include "ViewController.h"
#include "objc/AutoreleasePool.h"

#include <string>
#include <vector>

class RecordingWebView : public WKWebView {
public:
    struct Event {
        std::string what;            // "retain" or "release"
        WKWebView* propertyReads;    // the controller's webView at that moment
    };

    explicit RecordingWebView(ViewController* observed = nullptr) : observed_(observed) {}

    id retain() override {
        record("retain");
        return WKWebView::retain();
    }
    void release() override {
        record("release");
        WKWebView::release();
    }

    std::vector<Event> events;

private:
    void record(const char* what) {
        if (muted_) return;
        WKWebView* seen = nullptr;
        if (observed_) {
            // Reading the property retains and autoreleases: keep that out of the record.
            muted_ = true;
            {
                AutoreleasePool pool;
                seen = observed_->webView();
            }
            muted_ = false;
        }
        events.push_back({what, seen});
    }

    ViewController* observed_;
    // Shared by every recording view: reading the property retains whichever one it holds.
    static inline bool muted_ = false;
};
