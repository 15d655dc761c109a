#include "AppKit/NSWindow.h"

#include "AppKit/NSApplication.h"

#include <gtk/gtk.h>

namespace {

// The smallest content area of a window unless it is told otherwise: the size at which the main
// window's page shows whole (the window layout has no setting for it).
constexpr int kDefaultContentMinWidth = 380;
constexpr int kDefaultContentMinHeight = 380;

gchar* defaultIconFile = nullptr;  // owned; set once at start

// Gives the window's surface the default icon, drawn at the sizes desktops ask for.
void onRealize(GtkWidget* window, gpointer) {
    if (!defaultIconFile) return;
    GList* icons = nullptr;
    for (int size : {16, 32, 48, 64, 128}) {
        GdkPixbuf* picture = gdk_pixbuf_new_from_file_at_size(defaultIconFile, size, size, nullptr);
        if (!picture) break;  // an unreadable file: no icon, as with a missing one
        icons = g_list_append(icons, gdk_texture_new_for_pixbuf(picture));
        g_object_unref(picture);
    }
    if (icons) gdk_toplevel_set_icon_list(GDK_TOPLEVEL(gtk_native_get_surface(GTK_NATIVE(window))), icons);
    g_list_free_full(icons, g_object_unref);
}

gboolean onCloseRequest(GtkWindow*, gpointer window) {
    static_cast<NSWindow*>(window)->performClose(nullptr);
    return TRUE;  // the window has been dealt with
}

// The desktop's standard keys for the two requests the platform's menus make: Quit (Ctrl+Q),
// sent to the application as terminate:, and Close (Ctrl+W), the window's performClose:.
gboolean onQuitShortcut(GtkWidget*, GVariant*, gpointer) {
    NSApplication::sharedApplication()->terminate(nullptr);
    return TRUE;
}

gboolean onCloseShortcut(GtkWidget*, GVariant*, gpointer window) {
    static_cast<NSWindow*>(window)->performClose(nullptr);
    return TRUE;
}

void addShortcut(GtkShortcutController* controller, const char* keys, GtkShortcutFunc action, gpointer data) {
    gtk_shortcut_controller_add_shortcut(
        controller, gtk_shortcut_new(gtk_shortcut_trigger_parse_string(keys), gtk_callback_action_new(action, data, nullptr)));
}

// Installs the window's shortcuts. They are looked at before the content sees the key, as the
// platform's menu shortcuts are, so that a page cannot swallow them.
void installShortcuts(GtkWindow* window, NSWindow* owner) {
    GtkEventController* controller = gtk_shortcut_controller_new();
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
    addShortcut(GTK_SHORTCUT_CONTROLLER(controller), "<Control>q", onQuitShortcut, nullptr);
    addShortcut(GTK_SHORTCUT_CONTROLLER(controller), "<Control>w", onCloseShortcut, owner);
    gtk_widget_add_controller(GTK_WIDGET(window), controller);
}

}  // namespace

NSWindow::NSWindow(const std::string& title, int width, int height)
    : window_(GTK_WINDOW(g_object_ref_sink(gtk_window_new()))),
      contentMinWidth_(kDefaultContentMinWidth),
      contentMinHeight_(kDefaultContentMinHeight) {
    gtk_window_set_title(window_, title.c_str());
    gtk_window_set_default_size(window_, width, height);
    g_signal_connect(window_, "close-request", G_CALLBACK(onCloseRequest), this);
    // After GTK's own handler, which sets the icon that the icon theme has for the window.
    g_signal_connect_after(window_, "realize", G_CALLBACK(onRealize), nullptr);
    installShortcuts(window_, this);
}

void NSWindow::setDefaultIconFile(const std::string& path) {
    g_free(defaultIconFile);
    defaultIconFile = g_strdup(path.c_str());
}

NSWindow::~NSWindow() {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_window_destroy(window_);
    g_object_unref(window_);
}

void NSWindow::setContentViewController(NSViewController* controller) {
    contentViewController_ = controller;
    gtk_window_set_child(window_, controller ? controller->view()->widget() : nullptr);
    applyContentMinSize();
}

void NSWindow::setContentMinSize(int width, int height) {
    contentMinWidth_ = width;
    contentMinHeight_ = height;
    applyContentMinSize();
}

void NSWindow::applyContentMinSize() {
    if (GtkWidget* content = gtk_window_get_child(window_))
        gtk_widget_set_size_request(content, contentMinWidth_, contentMinHeight_);
}

void NSWindow::makeKeyAndOrderFront(id) {
    bool wasVisible = visible_;
    visible_ = YES;
    gtk_window_present(window_);  // which gives the keyboard focus to the content
    if (!wasVisible) NSApplication::sharedApplication()->windowDidOpen(this);
}

void NSWindow::performClose(id) {
    if (!visible_) return;
    visible_ = NO;
    gtk_widget_set_visible(GTK_WIDGET(window_), FALSE);
    NSApplication::sharedApplication()->windowDidClose(this);
}
