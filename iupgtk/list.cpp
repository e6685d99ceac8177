/*
 * Shows a list as a tree view with one headerless text column, placed in a framed scrolled window
 * when its dialog is mapped.
 */
#include "iupgtk_internal.h"

namespace {

GtkWidget* map_list(Ihandle* list)
{
    GtkListStore* items = gtk_list_store_new(1, G_TYPE_STRING);
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(items));
    // The view holds its own reference, so the store now goes when the view does.
    g_object_unref(items);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, "",
                                                gtk_cell_renderer_text_new(), "text", 0,
                                                nullptr);
    return iupScrolledView(list, view);
}

bool set_list(Ihandle* list, const std::string& name, const char*)
{
    if (name != "SCROLLBAR" && name != "AUTOHIDE")
        return false;
    // The new value is read from the stored attributes.
    iupApplyScrollbars(list);
    return true;
}

}  // namespace

const ElementKind list_kind = {"list", map_list, set_list, nullptr, nullptr, false};

Ihandle* IupList(const char* action)
{
    return iupNewActionElement(&list_kind, action);
}
