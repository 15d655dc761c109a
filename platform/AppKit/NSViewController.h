// A view controller: owns a view, loads it when it is first asked for, and then sends itself
// viewDidLoad, once.
#pragma once

#include "AppKit/NSView.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSCoder.h"
#include "Foundation/NSString.h"

class NSViewController : public NSObject {
public:
    static const ClassDescription description;
    const ClassDescription& objectClass() const override { return description; }

    // Both initialisers return null, having released the object, when it cannot be initialised.
    virtual id initWithNibNameBundle(NSString* nibName, NSBundle* bundle);
    // Decodes the view under the key "view"; fails when that is not a view.
    virtual id initWithCoder(NSCoder* coder);

    // The view, loaded (and viewDidLoad sent) on first use.
    NSView* view();
    BOOL isViewLoaded() const { return viewLoaded_; }
    virtual void loadView();
    virtual void viewDidLoad();

    // Told of every viewDidLoad that reaches this class, so that tests can see a subclass call
    // it. Null unless a test sets it.
    static inline void (*viewDidLoadObserver)(NSViewController*) = nullptr;

    NSString* nibName() const { return nibName_.get(); }
    NSBundle* nibBundle() const { return nibBundle_.get(); }

private:
    Strong<NSString> nibName_;
    Strong<NSBundle> nibBundle_;
    Strong<NSView> decodedView_;
    Strong<NSView> view_;
    BOOL viewLoaded_ = NO;
};
