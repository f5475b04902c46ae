/*
 * Connects the web view's four drag signals to a DragDropTracker and carries out the Effects each
 * tracker call returns: fetching the dragged uri-list, scheduling an idle check after a leave,
 * finishing a drop and passing page events to emit_. Every handler receives `this` as data and
 * nothing is disconnected, so the bridge must outlive the widget. on_data and on_leave stop the
 * emission, and on_motion and on_drop return TRUE, keeping the drag from WebKit.
 */
#include "host/drag_drop_bridge.h"

#include <string_view>

namespace tessaline::host {

namespace {

GdkAtom uri_list_target() { return gdk_atom_intern_static_string("text/uri-list"); }

}  // namespace

DragDropBridge::DragDropBridge(WebKitWebView* view, Emit emit) : widget_(GTK_WIDGET(view)), emit_(std::move(emit)) {
    // Connected before WebKit's own handlers run (they are the class
    // handlers), which the signals' TRUE results and stopped emissions skip.
    g_signal_connect(widget_, "drag-motion", G_CALLBACK(&DragDropBridge::on_motion), this);
    g_signal_connect(widget_, "drag-data-received", G_CALLBACK(&DragDropBridge::on_data), this);
    g_signal_connect(widget_, "drag-drop", G_CALLBACK(&DragDropBridge::on_drop), this);
    g_signal_connect(widget_, "drag-leave", G_CALLBACK(&DragDropBridge::on_leave), this);
}

DragPosition DragDropBridge::position(gint x, gint y) const {
    // In physical pixels, as the window system counts them.
    const double scale = gtk_widget_get_scale_factor(widget_);
    // With a scale factor of 2, GTK's (10, 20) becomes (20, 40).
    return {x * scale, y * scale};
}

void DragDropBridge::apply(const DragDropTracker::Effects& effects, GdkDragContext* drag, guint time) {
    if (effects.request_data) gtk_drag_get_data(widget_, drag, uri_list_target(), time);
    // The idle callback runs after pending events, so a drop queued right behind the leave is
    // handled before leave_settled.
    if (effects.schedule_leave) g_idle_add(&DragDropBridge::on_leave_settled, this);
    if (effects.finish_drop) gtk_drag_finish(drag, TRUE, FALSE, time);
    for (const PageEvent& event : effects.events) emit_(event);
}

gboolean DragDropBridge::on_motion(GtkWidget*, GdkDragContext* drag, gint x, gint y, guint time, gpointer data) {
    auto* self = static_cast<DragDropBridge*>(data);
    // Every motion is answered as a copy, whatever is dragged.
    gdk_drag_status(drag, GDK_ACTION_COPY, time);
    self->apply(self->tracker_.motion(self->position(x, y)), drag, time);
    return TRUE;
}

void DragDropBridge::on_data(GtkWidget* widget, GdkDragContext* drag, gint, gint, GtkSelectionData* selection, guint,
                             guint time, gpointer data) {
    auto* self = static_cast<DragDropBridge*>(data);
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    std::optional<std::string_view> uri_list;
    const gint length = gtk_selection_data_get_length(selection);
    // A negative length means no data arrived; the tracker then gets nothing rather than an empty
    // list.
    if (length >= 0) {
        uri_list = std::string_view(reinterpret_cast<const char*>(gtk_selection_data_get_data(selection)),
                                    static_cast<std::size_t>(length));
    }
    self->apply(self->tracker_.data_received(uri_list), drag, time);
}

gboolean DragDropBridge::on_drop(GtkWidget*, GdkDragContext* drag, gint x, gint y, guint time, gpointer data) {
    auto* self = static_cast<DragDropBridge*>(data);
    self->apply(self->tracker_.drop(self->position(x, y)), drag, time);
    return TRUE;
}

void DragDropBridge::on_leave(GtkWidget* widget, GdkDragContext* drag, guint time, gpointer data) {
    auto* self = static_cast<DragDropBridge*>(data);
    g_signal_stop_emission_by_name(widget, "drag-leave");
    // GTK reports a leave just before every drop: only a leave that no drop
    // follows is one.
    self->apply(self->tracker_.leave(), drag, time);
}

gboolean DragDropBridge::on_leave_settled(gpointer data) {
    auto* self = static_cast<DragDropBridge*>(data);
    // An idle source has no drag context, so apply gets null and a zero time.
    self->apply(self->tracker_.leave_settled(), nullptr, 0);
    // Runs once per scheduled leave.
    return G_SOURCE_REMOVE;
}

}  // namespace tessaline::host
