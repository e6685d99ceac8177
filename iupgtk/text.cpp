/*
 * Implements a text field on GTK. map_text builds either a single-line entry or a text view
 * wrapped in a scrolled view, and set_text and get_text then ask the inner widget which of the two
 * they face. The functions are reached through the text_kind table, which IupText hands over with
 * the new element.
 */
#include "iupgtk_internal.h"

namespace {

bool is_multiline(Ihandle* text)
{
    // Asks the widget rather than MULTILINE, so setting that attribute after mapping cannot send
    // an entry to the text view calls.
    return GTK_IS_TEXT_VIEW(text->inner);
}

GtkWidget* map_text(Ihandle* text)
{
    if (!iupIsTrue(iupStoredAttribute(text, "MULTILINE"))) {
        GtkWidget* entry = gtk_entry_new();
        // A small natural width, so that SIZE decides how wide the field is.
        gtk_entry_set_width_chars(GTK_ENTRY(entry), 5);
        text->inner = entry;
        return entry;
    }
    return iupScrolledView(text, gtk_text_view_new());
}

bool set_text(Ihandle* text, const std::string& name, const char* value)
{
    if (name == "VALUE") {
        if (is_multiline(text))
            gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text->inner)),
                                     value ? value : "", -1);
        else
            gtk_entry_set_text(GTK_ENTRY(text->inner), value ? value : "");
        return true;
    }
    if (name == "SCROLLBAR" || name == "AUTOHIDE") {
        iupApplyScrollbars(text);
        return true;
    }
    return false;
}

bool get_text(Ihandle* text, const std::string& name, std::string& value)
{
    if (name != "VALUE")
        return false;
    if (!is_multiline(text)) {
        value = gtk_entry_get_text(GTK_ENTRY(text->inner));
        return true;
    }
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(text->inner));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* whole = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
    value = whole;
    // GTK returns a newly allocated string, so it is freed once value holds its copy.
    g_free(whole);
    return true;
}

}  // namespace

const ElementKind text_kind = {"text", map_text, set_text, get_text, nullptr, false};

Ihandle* IupText(const char* action)
{
    return iupNewActionElement(&text_kind, action);
}
