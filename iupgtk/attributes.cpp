#include "iupgtk_internal.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Attribute names are matched in exact case, unlike most of the values, which are compared without
// regard to case.
bool is_layout_attribute(const std::string& name)
{
    return name == "EXPAND" || name == "SIZE" || name == "ALIGNMENT";
}

// Character units are a quarter of the average character width across and
// an eighth of the character height down, measured on the element's font.
void char_size(GtkWidget* widget, int* width, int* height)
{
    // Pango measures in its own units, hence the conversion to pixels. The metrics object is a
    // reference held here and has to be released.
    PangoContext* context = gtk_widget_get_pango_context(widget);
    PangoFontMetrics* metrics = pango_context_get_metrics(
        context, pango_context_get_font_description(context), pango_context_get_language(context));
    *width = PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(metrics));
    *height = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) +
                           pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
}

// A side in character units (`unit` pixels per `parts` units) as a size
// request: -1 for a missing side, and never more than the `largest` side a
// dialog may have.
int pixels_from_units(int units, int unit, int parts, int largest)
{
    if (units < 0)
        return -1;
    long long pixels = static_cast<long long>(units) * unit / parts;
    return static_cast<int>(std::min<long long>(pixels, largest));
}

int side_from_text(const char* text)
{
    while (*text == ' ')
        ++text;
    if (!std::isdigit(static_cast<unsigned char>(*text)))
        return -1;
    long value = std::strtol(text, nullptr, 10);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// Which way an element grows: from its EXPAND, or, for a box without one,
// from its children as GTK works it out.
void expansion(Ihandle* element, bool* across, bool* down)
{
    // A box's EXPAND wins over its children. Without one, GTK's answer depends on growth flags
    // already set on the children, so they must have been laid out before.
    const char* expand = iupStoredAttribute(element, "EXPAND");
    bool is_box = element->kind == &hbox_kind || element->kind == &vbox_kind;
    if (!expand && is_box) {
        *across = gtk_widget_compute_expand(element->widget, GTK_ORIENTATION_HORIZONTAL);
        *down = gtk_widget_compute_expand(element->widget, GTK_ORIENTATION_VERTICAL);
        return;
    }
    if (!expand) {
        *across = *down = element->kind->expands_by_default;
        return;
    }
    bool yes = iupIsTrue(expand);
    *across = yes || strcasecmp(expand, "HORIZONTAL") == 0;
    *down = yes || strcasecmp(expand, "VERTICAL") == 0;
}

// Any text other than the start and centre words means the end, misspelt words included; only a
// missing ALIGNMENT gives the fallback.
GtkAlign align_from(const char* alignment, const char* start, const char* centre, GtkAlign fallback)
{
    if (!alignment)
        return fallback;
    if (strcasecmp(alignment, start) == 0)
        return GTK_ALIGN_START;
    if (strcasecmp(alignment, centre) == 0)
        return GTK_ALIGN_CENTER;
    return GTK_ALIGN_END;
}

void layout_one(Ihandle* element)
{
    GtkWidget* widget = element->widget;
    if (!widget || element->kind == &dialog_kind)
        return;

    int width = -1, height = -1;
    iupParseSize(iupStoredAttribute(element, "SIZE"), &width, &height);
    int char_width = 0, char_height = 0;
    char_size(element->inner ? element->inner : widget, &char_width, &char_height);
    GdkRectangle area = iupWorkArea(gtk_widget_get_display(widget));
    gtk_widget_set_size_request(widget, pixels_from_units(width, char_width, 4, area.width),
                                pixels_from_units(height, char_height, 8, area.height));

    bool is_box = element->kind == &hbox_kind || element->kind == &vbox_kind;
    bool across = false, down = false;
    if (!is_box || iupStoredAttribute(element, "EXPAND")) {
        expansion(element, &across, &down);
        gtk_widget_set_hexpand(widget, across);
        gtk_widget_set_vexpand(widget, down);
    }
    expansion(element, &across, &down);

    // A box places a child that does not grow across it by the box's
    // ALIGNMENT; one that grows fills its share.
    GtkAlign horizontal = across ? GTK_ALIGN_FILL : GTK_ALIGN_START;
    GtkAlign vertical = down ? GTK_ALIGN_FILL : GTK_ALIGN_START;
    Ihandle* parent = element->parent;
    if (parent && parent->kind == &hbox_kind && !down)
        vertical = align_from(iupStoredAttribute(parent, "ALIGNMENT"), "ATOP", "ACENTER",
                              GTK_ALIGN_START);
    if (parent && parent->kind == &vbox_kind && !across)
        horizontal = align_from(iupStoredAttribute(parent, "ALIGNMENT"), "ALEFT", "ACENTER",
                                GTK_ALIGN_START);
    if (parent && parent->kind == &dialog_kind)
        horizontal = vertical = GTK_ALIGN_FILL;
    gtk_widget_set_halign(widget, horizontal);
    gtk_widget_set_valign(widget, vertical);
}

// The element under `element` (itself included) that asks for the largest
// size in one direction, or null when none asks for a size there.
Ihandle* largest_request(Ihandle* element, bool across, int* request)
{
    Ihandle* largest = nullptr;
    *request = 0;
    if (element->widget && element->kind != &dialog_kind) {
        int width = -1, height = -1;
        gtk_widget_get_size_request(element->widget, &width, &height);
        if ((across ? width : height) > 0) {
            largest = element;
            *request = across ? width : height;
        }
    }
    for (Ihandle* child : element->children) {
        int child_request = 0;
        if (Ihandle* found = largest_request(child, across, &child_request); found && child_request > *request) {
            largest = found;
            *request = child_request;
        }
    }
    return largest;
}

// What the content of a dialog, with its boxes' margins and gaps, asks
// beyond the work area is taken off its largest elements, so that the
// window fits on the screen whole.
void fit_in_window(Ihandle* dialog)
{
    GdkRectangle area = iupWorkArea(gtk_widget_get_display(dialog->widget));
    for (bool across : {true, false}) {
        for (;;) {
            GtkRequisition minimum{};
            gtk_widget_get_preferred_size(dialog->widget, &minimum, nullptr);
            int excess = across ? minimum.width - area.width : minimum.height - area.height;
            int request = 0;
            Ihandle* largest = excess > 0 ? largest_request(dialog, across, &request) : nullptr;
            if (!largest)
                break;
            int width = -1, height = -1;
            gtk_widget_get_size_request(largest->widget, &width, &height);
            int& side = across ? width : height;
            side = std::max(request - excess, 0);
            gtk_widget_set_size_request(largest->widget, width, height);
        }
    }
}

}  // namespace

bool iupIsTrue(const char* value)
{
    return value && (strcasecmp(value, "YES") == 0 || strcasecmp(value, "ON") == 0 ||
                     strcasecmp(value, "TRUE") == 0);
}

void iupParseSize(const char* text, int* width, int* height)
{
    *width = -1;
    *height = -1;
    if (!text)
        return;
    *width = side_from_text(text);
    // The width stops at the first non-digit, so "100x20" gives 100 and 20, "100" leaves the
    // height at -1, and "x20" leaves the width at -1.
    if (const char* cross = std::strchr(text, 'x'))
        *height = side_from_text(cross + 1);
}

void iupApplyLayout(Ihandle* element)
{
    // Children first: a box's own growth follows from theirs.
    for (Ihandle* child : element->children)
        iupApplyLayout(child);
    layout_one(element);
    if (element->kind == &dialog_kind && element->widget)
        fit_in_window(element);
}

// Reads settings such as TITLE="a, b", SIZE=40 from left to right. Quotes let a value hold commas
// and keep its outer spaces; an unquoted value ends at the next comma and loses its trailing
// spaces. A quote left open takes the rest of the text.
Ihandle* IupSetAttributes(Ihandle* element, const char* settings)
{
    if (!element || !settings)
        return element;
    const char* at = settings;
    while (*at) {
        while (*at == ' ' || *at == ',' || *at == '\t' || *at == '\n')
            ++at;
        const char* name_start = at;
        while (*at && *at != '=' && *at != ',')
            ++at;
        std::string name(name_start, at);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        // A word without an equals sign is dropped. The scan stands on a comma or the end here,
        // and the separator loop steps over the comma, so it always moves on.
        if (*at != '=') {
            continue;
        }
        ++at;
        std::string value;
        if (*at == '"') {
            const char* value_start = ++at;
            while (*at && *at != '"')
                ++at;
            value.assign(value_start, at);
            if (*at == '"')
                ++at;
        } else {
            const char* value_start = at;
            while (*at && *at != ',')
                ++at;
            value.assign(value_start, at);
            while (!value.empty() && value.back() == ' ')
                value.pop_back();
        }
        if (!name.empty())
            IupSetAttribute(element, name.c_str(), value.c_str());
    }
    return element;
}

void IupSetAttribute(Ihandle* element, const char* name, const char* value)
{
    if (!element || !name)
        return;
    std::string key(name);
    if (value)
        element->attributes[key] = value;
    else
        element->attributes.erase(key);
    // Before mapping there is no widget to change, so storing the text is all that happens.
    if (!iupMapped(element))
        return;
    // The value is null when an attribute is being removed, so each kind's set function has to
    // accept that.
    element->kind->set(element, key, value);
    // One element's growth can change that of every box around it, so the layout runs again from
    // the dialog.
    if (is_layout_attribute(key))
        if (Ihandle* dialog = IupGetDialog(element))
            iupApplyLayout(dialog);
}

// The text returned belongs to the element and must not be freed. One buffer serves all live
// attributes of an element, so reading another one may overwrite an earlier answer; copy the text
// to keep it.
char* IupGetAttribute(Ihandle* element, const char* name)
{
    if (!element || !name)
        return nullptr;
    std::string live;
    if (iupMapped(element) && element->kind->get && element->kind->get(element, name, live)) {
        // Handing out the same buffer while the text is unchanged keeps an
        // earlier answer valid across repeated reads.
        if (element->returned != live)
            element->returned = live;
        return element->returned.data();
    }
    auto found = element->attributes.find(name);
    return found == element->attributes.end() ? nullptr : found->second.data();
}

int IupGetInt(Ihandle* element, const char* name)
{
    const char* text = IupGetAttribute(element, name);
    if (!text)
        return 0;
    // The way "%d" reads: blanks, an optional sign, digits; the rest ignored.
    // Out-of-range numbers are held at the int limits rather than wrapped.
    const char* at = text;
    while (std::isspace(static_cast<unsigned char>(*at)))
        ++at;
    const char* digits = (*at == '+' || *at == '-') ? at + 1 : at;
    if (std::isdigit(static_cast<unsigned char>(*digits))) {
        // strtoll stops at its own limits on overflow, which still lie outside int, so even very
        // long numbers reach the two clamps below.
        long long value = std::strtoll(at, nullptr, 10);
        if (value > INT_MAX)
            return INT_MAX;
        if (value < INT_MIN)
            return INT_MIN;
        return static_cast<int>(value);
    }
    // Text without a leading number counts as a switch: "YES" gives 1 and "NO" gives 0.
    return iupIsTrue(text) ? 1 : 0;
}

// Only ACTION is accepted; other names change nothing and return null. A null handler empties the
// slot.
Icallback IupSetCallback(Ihandle* element, const char* name, Icallback handler)
{
    if (!element || !name || std::strcmp(name, "ACTION") != 0)
        return nullptr;
    Icallback previous = element->action;
    element->action = handler;
    // A bound handler takes the place of the action name.
    if (handler)
        element->attributes.erase("ACTION");
    return previous;
}

Icallback IupSetCallback(Ihandle* element, const char* name,
                         int (*painter)(Ihandle* canvas, float x, float y))
{
    // Stored in the one slot and cast back to its own type before each call.
    return IupSetCallback(element, name, reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(painter)));
}

// A painter also comes back as a plain Icallback and must be cast to its real signature before it
// is called.
Icallback IupGetCallback(Ihandle* element, const char* name)
{
    if (!element || !name || std::strcmp(name, "ACTION") != 0)
        return nullptr;
    return element->action;
}

void iupApplyScrollbars(Ihandle* element)
{
    if (!element->widget || !GTK_IS_SCROLLED_WINDOW(element->widget))
        return;
    const char* scrollbar = iupStoredAttribute(element, "SCROLLBAR");
    const char* autohide = iupStoredAttribute(element, "AUTOHIDE");
    bool across = true, down = true;
    // Unset or true keeps both bars and a direction keeps one; anything else, such as "NO",
    // removes both.
    if (scrollbar && !iupIsTrue(scrollbar)) {
        across = strcasecmp(scrollbar, "HORIZONTAL") == 0;
        down = strcasecmp(scrollbar, "VERTICAL") == 0;
    }
    GtkPolicyType shown = !autohide || iupIsTrue(autohide) ? GTK_POLICY_AUTOMATIC : GTK_POLICY_ALWAYS;
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(element->widget),
                                   across ? shown : GTK_POLICY_NEVER,
                                   down ? shown : GTK_POLICY_NEVER);
}

GtkWidget* iupScrolledView(Ihandle* element, GtkWidget* view)
{
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    gtk_widget_show(view);
    element->inner = view;
    element->widget = scrolled;
    // Must follow the assignment of the widget, since iupApplyScrollbars returns at once without
    // one and the policy would stay unset.
    iupApplyScrollbars(element);
    return scrolled;
}
