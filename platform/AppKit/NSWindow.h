// A window on GTK, showing the view of its content view controller.
#pragma once

#include "AppKit/NSViewController.h"

#include <string>

typedef struct _GtkWindow GtkWindow;

class NSWindow : public NSObject {
public:
    NSWindow(const std::string& title, int width, int height);
    ~NSWindow() override;

    // The picture, an image file, by which every window made from now on is known to the desktop
    // (in a dock or a window switcher). None when the file cannot be read.
    static void setDefaultIconFile(const std::string& path);

    // The content view fills the window; the window cannot be made smaller than the content's
    // minimum size.
    void setContentViewController(NSViewController* controller);
    NSViewController* contentViewController() const { return contentViewController_.get(); }
    void setContentMinSize(int width, int height);

    // Shows the window. GTK then gives the keyboard focus to the first widget in it that takes
    // it, the content view, which so becomes the first responder without a click.
    void makeKeyAndOrderFront(id sender);
    // What the window's close button and Ctrl+W do: the window closes, and the application hears
    // of it.
    void performClose(id sender);
    BOOL isVisible() const { return visible_; }

    GtkWindow* gtkWindow() const { return window_; }

protected:
    BOOL deallocatesOnMainThread() const override { return YES; }

private:
    void applyContentMinSize();

    GtkWindow* window_;
    Strong<NSViewController> contentViewController_;
    int contentMinWidth_;
    int contentMinHeight_;
    BOOL visible_ = NO;
};
