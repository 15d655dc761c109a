/*
 * Registers NSViewController by name and loads its view lazily. initWithCoder: holds a decoded
 * view aside, and the first call to view() moves it in, or makes an empty view, then sends
 * viewDidLoad.
 */
#include "AppKit/NSViewController.h"

#include <utility>

namespace {
constexpr Method kNSViewControllerMethods[] = {
    publish<&NSViewController::initWithNibNameBundle>("initWithNibName:bundle:"),
    publish<&NSViewController::initWithCoder>("initWithCoder:"),
    publish<&NSViewController::loadView>("loadView"),
    publish<&NSViewController::viewDidLoad>("viewDidLoad"),
};
}

constinit const ClassDescription NSViewController::description{
    "NSViewController", &NSObject::description, kNSViewControllerMethods, {}, &allocateObject<NSViewController>};
PUBLISH_CLASS(NSViewController::description);

id NSViewController::initWithNibNameBundle(NSString* nibName, NSBundle* bundle) {
    // Keeps a new string with the same characters rather than the caller's object.
    nibName_ = nibName ? NSString::withCharacters(nibName->characters()) : nullptr;
    nibBundle_ = bundle;
    return this;
}

id NSViewController::initWithCoder(NSCoder* coder) {
    if (!coder) {
        release();
        return nullptr;
    }
    NSObject* decoded = coder->decodeObjectForKey("view");
    auto* view = dynamic_cast<NSView*>(decoded);
    // A missing view is allowed and leads to an empty view in loadView. Only an object that is not
    // a view fails.
    if (decoded && !view) {
        coder->failWithError("its \"view\" is not a view");
        release();
        return nullptr;
    }
    decodedView_ = view;
    return this;
}

void NSViewController::viewDidLoad() {
    if (viewDidLoadObserver) viewDidLoadObserver(this);
}

void NSViewController::loadView() {
    if (decodedView_) {
        view_ = std::move(decodedView_);
    } else {
        view_ = makeObject<NSView>();
        view_->initWithCoder(nullptr);
    }
}

NSView* NSViewController::view() {
    if (!viewLoaded_) {
        // Set before loading, so a call to view() from within loadView or viewDidLoad returns
        // without loading again.
        viewLoaded_ = YES;
        // Keeps the controller alive while subclass code runs, even if that code drops the last
        // other reference.
        Strong<NSViewController> keepAlive(this);
        loadView();
        viewDidLoad();
    }
    return view_.get();
}
