/*
 * Registers NSView by name with an initWithCoder: that makes an empty vertical GTK box. The view
 * keeps one reference to its widget, dropped when the widget is replaced and when the view is
 * destroyed.
 */
#include "AppKit/NSView.h"

#include <gtk/gtk.h>

namespace {
constexpr Method kNSViewMethods[] = {publish<&NSView::initWithCoder>("initWithCoder:")};
}

constinit const ClassDescription NSView::description{"NSView", &NSObject::description, kNSViewMethods, {},
                                                     &allocateObject<NSView>};
PUBLISH_CLASS(NSView::description);

NSView::~NSView() {
    if (widget_) g_object_unref(widget_);
}

// The coder is not read, so null is accepted.
id NSView::initWithCoder(NSCoder*) {
    adoptWidget(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    return this;
}

void NSView::adoptWidget(GtkWidget* widget) {
    if (widget_) g_object_unref(widget_);
    widget_ = GTK_WIDGET(g_object_ref_sink(widget));
}
