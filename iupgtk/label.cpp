/*
 * Shows a line of static text, aligned left, whose title is plain stored text until the dialog is
 * mapped and goes straight to the GTK label afterwards.
 */
#include "iupgtk_internal.h"

namespace {

GtkWidget* map_label(Ihandle* label)
{
    GtkWidget* widget = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
    label->inner = widget;
    return widget;
}

bool set_label(Ihandle* label, const std::string& name, const char* value)
{
    if (name != "TITLE")
        return false;
    // A null value empties the label.
    gtk_label_set_text(GTK_LABEL(label->widget), value ? value : "");
    return true;
}

}  // namespace

const ElementKind label_kind = {"label", map_label, set_label, nullptr, nullptr, false};

Ihandle* IupLabel(const char* title)
{
    Ihandle* label = iupNewElement(&label_kind);
    if (label && title)
        label->attributes["TITLE"] = title;
    return label;
}
