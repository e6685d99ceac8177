/*
 * Elements live in one list from iupNewElement until they are destroyed, and a parent owns its
 * children: destroying it destroys them. An element begins as stored attributes without a widget.
 * Mapping its dialog builds the widgets from the leaves up, hands them the stored attributes, lays
 * them out and realizes them. Parent pointers lead from an inner element up to its dialog, so
 * IupMap on one element maps the whole tree.
 */
#include "iupgtk_internal.h"

#include <algorithm>

namespace {

// In order of creation. Being in this list is what tells a living element from a stale pointer.
std::vector<Ihandle*> elements;

// Children come first because a parent's map puts their finished widgets into its own.
void map_tree(Ihandle* element)
{
    for (Ihandle* child : element->children)
        map_tree(child);
    element->widget = element->kind->map(element);
    if (!element->widget)
        return;
    // The stored settings reach the widgets only now; a copy, because a kind
    // may store derived attributes while applying them.
    const std::map<std::string, std::string> settings = element->attributes;
    // The map hands the settings over sorted by name, not in the order the program made them, so a
    // kind's `set` cannot count on the program's order.
    for (const auto& [name, value] : settings)
        element->kind->set(element, name, value.c_str());
    // A dialog stays hidden until IupShowXY, which has to place it first.
    if (element->kind != &dialog_kind)
        gtk_widget_show(element->widget);
}

// Goes from the outside in, as a widget needs a realized parent. The forall variant also reaches
// the children a container made for itself.
void realize_tree(GtkWidget* widget, gpointer)
{
    gtk_widget_realize(widget);
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(GTK_CONTAINER(widget), realize_tree, nullptr);
}

// The caller must already have taken the element out of its parent's list. This function leaves
// that list alone, which is why the loop below can walk `children` while they are being destroyed.
void destroy_tree(Ihandle* element)
{
    if (element->kind == &dialog_kind)
        iupHideDialog(element);
    for (Ihandle* child : element->children) {
        child->parent = nullptr;
        destroy_tree(child);
    }
    element->children.clear();
    // Release runs while the widget and the element are still whole, so that a kind can let go of
    // what points at them.
    if (element->kind->release)
        element->kind->release(element);
    if (element->widget)
        gtk_widget_destroy(element->widget);
    iupForgetNames(element);
    elements.erase(std::find(elements.begin(), elements.end(), element));
    delete element;
}

}  // namespace

// Null until the toolkit is open, so callers check the result before using it.
Ihandle* iupNewElement(const ElementKind* kind)
{
    if (!iupIsOpen())
        return nullptr;
    Ihandle* element = new Ihandle;
    element->kind = kind;
    elements.push_back(element);
    return element;
}

Ihandle* iupNewActionElement(const ElementKind* kind, const char* action)
{
    Ihandle* element = iupNewElement(kind);
    if (element && action)
        element->attributes["ACTION"] = action;
    return element;
}

// A child that is null, already has a parent, is the parent itself or is a dialog is refused
// silently, and the caller keeps it.
void iupAdoptChild(Ihandle* parent, Ihandle* child)
{
    if (!child || child->parent || child == parent || child->kind == &dialog_kind ||
        child->kind == &filedlg_kind)
        return;
    child->parent = parent;
    parent->children.push_back(child);
}

const std::vector<Ihandle*>& iupAllElements()
{
    return elements;
}

bool iupMapped(Ihandle* element)
{
    return element->widget != nullptr;
}

// Does nothing the second time, so it can be called before each showing.
void iupMapDialog(Ihandle* dialog)
{
    if (dialog->widget || dialog->kind != &dialog_kind)
        return;
    map_tree(dialog);
    // Layout measures widgets and reads attributes over the whole tree, so it has to wait until
    // map_tree is done.
    iupApplyLayout(dialog);
    // Realizing the window alone leaves its children without native windows,
    // which a drawing canvas needs before the dialog is shown.
    realize_tree(dialog->widget, nullptr);
}

// Reads only what was stored and never asks the widget, unlike IupGetAttribute. The text is valid
// until that attribute is changed or removed.
const char* iupStoredAttribute(Ihandle* element, const char* name)
{
    auto found = element->attributes.find(name);
    return found == element->attributes.end() ? nullptr : found->second.c_str();
}

int IupMap(Ihandle* element)
{
    // A tree without a dialog at its top cannot be mapped, and one under a file dialog is refused
    // as well.
    Ihandle* dialog = element ? IupGetDialog(element) : nullptr;
    if (!dialog || dialog->kind != &dialog_kind)
        return IUP_ERROR;
    iupMapDialog(dialog);
    return IUP_NOERROR;
}

Ihandle* IupGetDialog(Ihandle* element)
{
    while (element && element->parent)
        element = element->parent;
    if (element && (element->kind == &dialog_kind || element->kind == &filedlg_kind))
        return element;
    return nullptr;
}

void IupDestroy(Ihandle* element)
{
    if (!element)
        return;
    // Unlinked first, or the parent would keep a pointer to a deleted element and destroy it a
    // second time later.
    if (Ihandle* parent = element->parent) {
        auto& siblings = parent->children;
        siblings.erase(std::find(siblings.begin(), siblings.end(), element));
        element->parent = nullptr;
    }
    destroy_tree(element);
}

const char* iupTestKind(Ihandle* element)
{
    return element ? element->kind->name : nullptr;
}

int iupTestChildCount(Ihandle* element)
{
    return element ? static_cast<int>(element->children.size()) : 0;
}

Ihandle* iupTestChild(Ihandle* element, int position)
{
    if (!element || position < 0 || position >= static_cast<int>(element->children.size()))
        return nullptr;
    return element->children[static_cast<size_t>(position)];
}

void iupTestPixelSize(Ihandle* element, int* width, int* height)
{
    *width = 0;
    *height = 0;
    if (!element || !element->widget || !gtk_widget_get_realized(element->widget))
        return;
    *width = gtk_widget_get_allocated_width(element->widget);
    *height = gtk_widget_get_allocated_height(element->widget);
}

// A dialog's position is on the screen; that of other elements is counted from the top left of
// their window.
void iupTestPosition(Ihandle* element, int* x, int* y)
{
    *x = 0;
    *y = 0;
    if (!element || !element->widget || !gtk_widget_get_realized(element->widget))
        return;
    if (element->kind == &dialog_kind) {
        gtk_window_get_position(GTK_WINDOW(element->widget), x, y);
        return;
    }
    gtk_widget_translate_coordinates(element->widget, gtk_widget_get_toplevel(element->widget),
                                     0, 0, x, y);
}

// Reads the screen itself, so a window lying over the element shows up in the answer. The colour
// is packed as cdEncodeColor does it, and -1 means that no pixel could be read.
long iupTestScreenPixel(Ihandle* element, int x, int y)
{
    if (!element || !element->widget || !gtk_widget_get_realized(element->widget))
        return -1;
    GtkWidget* toplevel = gtk_widget_get_toplevel(element->widget);
    int inside_x = 0, inside_y = 0, origin_x = 0, origin_y = 0;
    if (!gtk_widget_translate_coordinates(element->widget, toplevel, x, y, &inside_x, &inside_y))
        return -1;
    gdk_window_get_origin(gtk_widget_get_window(toplevel), &origin_x, &origin_y);
    // The root window shows what is on the screen, whichever window it is.
    GdkWindow* root = gdk_screen_get_root_window(gtk_widget_get_screen(toplevel));
    // With the window at 100, 50 and the point at 10, 33 inside it, the pixel read is at 110, 83.
    int screen_x = origin_x + inside_x, screen_y = origin_y + inside_y;
    if (screen_x < 0 || screen_y < 0 || screen_x >= gdk_window_get_width(root) ||
        screen_y >= gdk_window_get_height(root))
        return -1;
    GdkPixbuf* pixel = gdk_pixbuf_get_from_window(root, screen_x, screen_y, 1, 1);
    if (!pixel)
        return -1;
    const guchar* rgb = gdk_pixbuf_get_pixels(pixel);
    long colour = (static_cast<long>(rgb[0]) << 16) | (static_cast<long>(rgb[1]) << 8) | rgb[2];
    g_object_unref(pixel);
    return colour;
}
