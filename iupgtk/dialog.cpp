/*
 * Dialogs are top-level windows that closing merely hides. IupShowXY maps the dialog, places it
 * and presents it; IupPopup does the same, then runs the main loop while the dialog stays visible.
 * Handlers run from that loop may destroy the dialog, so its pointer is looked up among the living
 * elements before it is used again. Centring and smallest sizes are both measured against the work
 * area.
 */
#include "iupgtk_internal.h"
#include "iupgtk_test.h"

#include <algorithm>

namespace {

// A close box only hides the dialog; nothing is destroyed until the program
// or IupClose says so.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data)
{
    iupHideDialog(static_cast<Ihandle*>(data));
    // TRUE keeps GTK from going on to its default answer, which destroys the window. Hiding is
    // also what lets a waiting IupPopup return.
    return TRUE;
}

GtkWidget* map_dialog(Ihandle* dialog)
{
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), dialog);
    // map_tree maps children before their parent, so the child's widget is already there. A
    // GtkWindow holds a single child, hence only the first is added.
    if (!dialog->children.empty() && dialog->children[0]->widget)
        gtk_container_add(GTK_CONTAINER(window), dialog->children[0]->widget);
    dialog->inner = window;
    return window;
}

bool set_dialog(Ihandle* dialog, const std::string& name, const char* value)
{
    GtkWindow* window = GTK_WINDOW(dialog->widget);
    if (name == "TITLE") {
        gtk_window_set_title(window, value ? value : "");
    } else if (name == "RESIZE") {
        // Removing the attribute (a null value) makes the window resizable again.
        gtk_window_set_resizable(window, !value || iupIsTrue(value));
    } else if (name == "MINSIZE") {
        int width = -1, height = -1;
        iupParseSize(value, &width, &height);
        // A smallest size beyond the work area would push the window past it.
        GdkRectangle area = iupWorkArea(gtk_widget_get_display(dialog->widget));
        GdkGeometry geometry{};
        // A side missing from the text comes as -1 and is raised to 0, which sets no minimum. In a
        // work area of 1920 by 1040, "300x5000" gives 300 by 1040.
        geometry.min_width = std::clamp(width, 0, area.width);
        geometry.min_height = std::clamp(height, 0, area.height);
        gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    } else {
        return false;
    }
    return true;
}

// False sends IupGetAttribute on to the stored attributes; a window without a title does so too.
bool get_dialog(Ihandle* dialog, const std::string& name, std::string& value)
{
    if (name == "TITLE") {
        const char* title = gtk_window_get_title(GTK_WINDOW(dialog->widget));
        value = title ? title : "";
        return title != nullptr;
    }
    if (name != "VISIBLE")
        return false;
    value = gtk_widget_get_visible(dialog->widget) ? "YES" : "NO";
    return true;
}

// Compares addresses only and reads nothing through the pointer, so it can be asked about a dialog
// already destroyed.
bool exists(Ihandle* dialog)
{
    const std::vector<Ihandle*>& all = iupAllElements();
    return std::find(all.begin(), all.end(), dialog) != all.end();
}

// A handler may destroy the dialog while it is up.
bool dialog_visible(Ihandle* dialog)
{
    // The order matters: the fields may be read only once the dialog is known to exist.
    return exists(dialog) && dialog->widget && gtk_widget_get_visible(dialog->widget);
}

// Places the dialog before it is shown; IUP_CURRENT keeps where it was, or
// centres a dialog that was never shown.
void place(Ihandle* dialog, int x, int y)
{
    GtkWindow* window = GTK_WINDOW(dialog->widget);
    // A window never shown has no earlier position to keep, so each side left at IUP_CURRENT is
    // centred on its own.
    if (!dialog->shown_before) {
        if (x == IUP_CURRENT)
            x = IUP_CENTER;
        if (y == IUP_CURRENT)
            y = IUP_CENTER;
    }
    if (x == IUP_CURRENT && y == IUP_CURRENT)
        return;
    int width = 0, height = 0, left = 0, top = 0;
    gtk_window_get_size(window, &width, &height);
    // Read first so that a side left at IUP_CURRENT moves to where it already is while the other
    // one changes.
    gtk_window_get_position(window, &left, &top);
    GdkRectangle area = iupWorkArea(gtk_widget_get_display(dialog->widget));
    // A window 400 wide in a work area starting at 0 and 1920 wide gets left = 760.
    if (x == IUP_CENTER)
        left = area.x + (area.width - width) / 2;
    else if (x != IUP_CURRENT)
        left = x;
    if (y == IUP_CENTER)
        top = area.y + (area.height - height) / 2;
    else if (y != IUP_CURRENT)
        top = y;
    gtk_window_move(window, left, top);
}

}  // namespace

const ElementKind dialog_kind = {"dialog", map_dialog, set_dialog, get_dialog, nullptr, false};

// The primary monitor is used, or the first one when none is primary, whichever monitor a dialog
// is on. Without a usable work area the whole root window counts.
GdkRectangle iupWorkArea(GdkDisplay* display)
{
    GdkRectangle area{0, 0, 0, 0};
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor)
        monitor = gdk_display_get_monitor(display, 0);
    if (monitor)
        gdk_monitor_get_workarea(monitor, &area);
    if (area.width <= 0 || area.height <= 0) {
        GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
        area = GdkRectangle{0, 0, gdk_window_get_width(root), gdk_window_get_height(root)};
    }
    return area;
}

// Null when the toolkit is not open. A child that iupAdoptChild refuses leaves the dialog empty,
// without an error.
Ihandle* IupDialog(Ihandle* child)
{
    Ihandle* dialog = iupNewElement(&dialog_kind);
    if (dialog)
        iupAdoptChild(dialog, child);
    return dialog;
}

void iupHideDialog(Ihandle* dialog)
{
    if (dialog->widget)
        gtk_widget_hide(dialog->widget);
}

int IupShowXY(Ihandle* dialog, int x, int y)
{
    if (!dialog || dialog->kind != &dialog_kind)
        return IUP_ERROR;
    // Mapping comes first because place needs the window; on a dialog already mapped it does
    // nothing.
    iupMapDialog(dialog);
    place(dialog, x, y);
    // Set only after place, which reads it to tell a first showing from a later one.
    dialog->shown_before = true;
    gtk_window_present(GTK_WINDOW(dialog->widget));
    return IUP_NOERROR;
}

int IupPopup(Ihandle* dialog, int x, int y)
{
    if (!dialog)
        return IUP_ERROR;
    // A file dialog has its own way of running and never reaches the loop below.
    if (dialog->kind == &filedlg_kind)
        return iupPopupFileDlg(dialog);
    if (dialog->kind != &dialog_kind)
        return IUP_ERROR;
    IupShowXY(dialog, x, y);
    GtkWindow* window = GTK_WINDOW(dialog->widget);
    gtk_window_set_modal(window, TRUE);
    iupRunLoopWhile(dialog_visible, dialog);
    // The window is touched only if the dialog outlived the loop. Clearing modal lets a later
    // IupShowXY show the same dialog without blocking the other windows.
    if (exists(dialog))
        gtk_window_set_modal(window, FALSE);
    return IUP_NOERROR;
}

int IupHide(Ihandle* dialog)
{
    if (!dialog || dialog->kind != &dialog_kind)
        return IUP_ERROR;
    iupHideDialog(dialog);
    return IUP_NOERROR;
}

int iupTestIsVisible(Ihandle* dialog)
{
    return dialog && dialog->kind == &dialog_kind && dialog_visible(dialog);
}

void iupTestCloseBox(Ihandle* dialog)
{
    if (!dialog || dialog->kind != &dialog_kind || !dialog->widget)
        return;
    // The event a window manager sends when its close box is pressed.
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    // gdk_event_free drops a reference to the event's window, so the event needs one of its own.
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(dialog->widget)));
    event->any.send_event = TRUE;
    // Sent through GTK's usual dispatch, so that on_delete runs as it would for a real close.
    gtk_main_do_event(event);
    gdk_event_free(event);
}

void iupTestResize(Ihandle* dialog, int width, int height)
{
    if (dialog && dialog->kind == &dialog_kind && dialog->widget)
        gtk_window_resize(GTK_WINDOW(dialog->widget), width, height);
}

// New elements are added at the end of the list, so the first dialog met from the back is the
// newest.
Ihandle* iupTestNewestDialog()
{
    const std::vector<Ihandle*>& all = iupAllElements();
    for (auto element = all.rbegin(); element != all.rend(); ++element)
        if ((*element)->kind == &dialog_kind)
            return *element;
    return nullptr;
}

void iupTestWorkArea(int* x, int* y, int* width, int* height)
{
    GdkRectangle area = iupWorkArea(gdk_display_get_default());
    *x = area.x;
    *y = area.y;
    *width = area.width;
    *height = area.height;
}
