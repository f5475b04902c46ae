#pragma once
// Files dragged onto the web view, from GTK's drag-and-drop signals to the
// page's four events. The web view itself never sees the drag, so a dropped
// file is never opened as a page.
#include <webkit2/webkit2.h>

#include <functional>

#include "host_core/drag_drop.h"

namespace tessaline::host {

class DragDropBridge {
public:
    using Emit = std::function<void(const PageEvent& event)>;
    // Both live as long as the process.
    DragDropBridge(WebKitWebView* view, Emit emit);
    DragDropBridge(const DragDropBridge&) = delete;
    DragDropBridge& operator=(const DragDropBridge&) = delete;

private:
    static gboolean on_motion(GtkWidget* widget, GdkDragContext* drag, gint x, gint y, guint time, gpointer self);
    static void on_data(GtkWidget* widget, GdkDragContext* drag, gint x, gint y, GtkSelectionData* data, guint info,
                        guint time, gpointer self);
    static gboolean on_drop(GtkWidget* widget, GdkDragContext* drag, gint x, gint y, guint time, gpointer self);
    static void on_leave(GtkWidget* widget, GdkDragContext* drag, guint time, gpointer self);
    static gboolean on_leave_settled(gpointer self);

    void apply(const DragDropTracker::Effects& effects, GdkDragContext* drag, guint time);
    DragPosition position(gint x, gint y) const;

    GtkWidget* widget_;
    Emit emit_;
    DragDropTracker tracker_;
};

}  // namespace tessaline::host
