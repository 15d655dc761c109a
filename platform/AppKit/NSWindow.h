// A window on GTK, showing the view of its content view controller.
#pragma once

#include "AppKit/NSViewController.h"

#include <string>

typedef struct _GtkWindow GtkWindow;

class NSWindow : public NSObject {
public:
    NSWindow(const std::string& title, int width, int height);
    ~NSWindow() override;

    void setContentViewController(NSViewController* controller);
    NSViewController* contentViewController() const { return contentViewController_.get(); }

    void makeKeyAndOrderFront(id sender);
    // What the window's close button does: the window closes, and the application hears of it.
    void performClose(id sender);
    BOOL isVisible() const { return visible_; }

    GtkWindow* gtkWindow() const { return window_; }

protected:
    BOOL deallocatesOnMainThread() const override { return YES; }

private:
    GtkWindow* window_;
    Strong<NSViewController> contentViewController_;
    BOOL visible_ = NO;
};
