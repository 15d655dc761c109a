// A view: a GTK widget that the window layout can make by name.
#pragma once

#include "Foundation/NSCoder.h"
#include "objc/Class.h"

typedef struct _GtkWidget GtkWidget;

class NSView : public NSObject {
public:
    static const ClassDescription description;
    const ClassDescription& objectClass() const override { return description; }

    NSView() = default;
    ~NSView() override;

    // Made from the window layout. A plain view is an empty box.
    virtual id initWithCoder(NSCoder* coder);

    GtkWidget* widget() const { return widget_; }

protected:
    // Takes a reference of its own to `widget`, sinking a floating one.
    void adoptWidget(GtkWidget* widget);
    BOOL deallocatesOnMainThread() const override { return YES; }

private:
    GtkWidget* widget_ = nullptr;
};
