/*
 * Two container elements, one horizontal and one vertical, that share all their code. The
 * constructors gather a null-terminated argument list into child elements; the GTK box itself is
 * built later, when the tree is mapped. By then the children's widgets exist, so mapping only
 * packs them, and the stored settings are applied to the finished box.
 */
#include "iupgtk_internal.h"

#include <cstdarg>

namespace {

GtkWidget* map_box(Ihandle* box)
{
    GtkOrientation orientation =
        box->kind == &hbox_kind ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL;
    GtkWidget* widget = gtk_box_new(orientation, 0);
    // Packing follows the order of adoption; a child whose own map gave no widget is passed over.
    for (Ihandle* child : box->children)
        if (child->widget)
            gtk_container_add(GTK_CONTAINER(widget), child->widget);
    box->inner = widget;
    return widget;
}

bool set_box(Ihandle* box, const std::string& name, const char* value)
{
    GtkWidget* widget = box->widget;
    if (name == "GAP") {
        int gap = -1, unused = -1;
        iupParseSize(value, &gap, &unused);
        gtk_box_set_spacing(GTK_BOX(widget), gap < 0 ? 0 : gap);
    } else if (name == "MARGIN") {
        // A part still at -1 becomes 0. The first number serves both sides and the second top and
        // bottom, so 4 and 2 give 4 at start and end, 2 above and below.
        int across = -1, down = -1;
        iupParseSize(value, &across, &down);
        across = across < 0 ? 0 : across;
        down = down < 0 ? 0 : down;
        gtk_widget_set_margin_start(widget, across);
        gtk_widget_set_margin_end(widget, across);
        gtk_widget_set_margin_top(widget, down);
        gtk_widget_set_margin_bottom(widget, down);
    } else {
        return false;
    }
    return true;
}

Ihandle* new_box(const ElementKind* kind, Ihandle* first, va_list rest)
{
    Ihandle* box = iupNewElement(kind);
    if (!box)
        return nullptr;
    // The first null ends the walk, so the caller's list must end with one, and a null child in
    // the middle drops those after it.
    for (Ihandle* child = first; child; child = va_arg(rest, Ihandle*))
        iupAdoptChild(box, child);
    return box;
}

}  // namespace

const ElementKind hbox_kind = {"hbox", map_box, set_box, nullptr, nullptr, false};
const ElementKind vbox_kind = {"vbox", map_box, set_box, nullptr, nullptr, false};

Ihandle* IupHbox(Ihandle* child, ...)
{
    va_list rest;
    va_start(rest, child);
    Ihandle* box = new_box(&hbox_kind, child, rest);
    va_end(rest);
    return box;
}

Ihandle* IupVbox(Ihandle* child, ...)
{
    va_list rest;
    va_start(rest, child);
    Ihandle* box = new_box(&vbox_kind, child, rest);
    va_end(rest);
    return box;
}
