#include "AppKit/NSWindow.h"

#include "AppKit/NSApplication.h"

#include <gtk/gtk.h>

namespace {

gboolean onCloseRequest(GtkWindow*, gpointer window) {
    static_cast<NSWindow*>(window)->performClose(nullptr);
    return TRUE;  // the window has been dealt with
}

}  // namespace

NSWindow::NSWindow(const std::string& title, int width, int height)
    : window_(GTK_WINDOW(g_object_ref_sink(gtk_window_new()))) {
    gtk_window_set_title(window_, title.c_str());
    gtk_window_set_default_size(window_, width, height);
    g_signal_connect(window_, "close-request", G_CALLBACK(onCloseRequest), this);
}

NSWindow::~NSWindow() {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_window_destroy(window_);
    g_object_unref(window_);
}

void NSWindow::setContentViewController(NSViewController* controller) {
    contentViewController_ = controller;
    gtk_window_set_child(window_, controller ? controller->view()->widget() : nullptr);
}

void NSWindow::makeKeyAndOrderFront(id) {
    bool wasVisible = visible_;
    visible_ = YES;
    gtk_window_present(window_);
    if (!wasVisible) NSApplication::sharedApplication()->windowDidOpen(this);
}

void NSWindow::performClose(id) {
    if (!visible_) return;
    visible_ = NO;
    gtk_widget_set_visible(GTK_WIDGET(window_), FALSE);
    NSApplication::sharedApplication()->windowDidClose(this);
}
