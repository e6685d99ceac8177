/*
 * A push button whose click runs the element's bound handler, with the handler's result deciding
 * whether the event loop is asked to end. A real click and a test press share that path. A
 * "clicked" signal handler cannot return a result, so it is left in a file-level variable that the
 * test press reads afterwards.
 */
#include "iupgtk_internal.h"
#include "iupgtk_test.h"

namespace {

int last_press_result = IUP_DEFAULT;

int run_action(Ihandle* button)
{
    int result = button->action ? button->action(button) : IUP_DEFAULT;
    // The handler may have destroyed the button with its dialog: from here
    // on only the result is used.
    if (result == IUP_CLOSE)
        iupRequestLoopExit();
    return result;
}

void on_clicked(GtkButton*, gpointer data)
{
    last_press_result = run_action(static_cast<Ihandle*>(data));
}

GtkWidget* map_button(Ihandle* button)
{
    GtkWidget* widget = gtk_button_new_with_label("");
    g_signal_connect(widget, "clicked", G_CALLBACK(on_clicked), button);
    button->inner = widget;
    return widget;
}

bool set_button(Ihandle* button, const std::string& name, const char* value)
{
    if (name != "TITLE")
        return false;
    gtk_button_set_label(GTK_BUTTON(button->widget), value ? value : "");
    return true;
}

}  // namespace

const ElementKind button_kind = {"button", map_button, set_button, nullptr, nullptr, false};

Ihandle* IupButton(const char* title, const char* action)
{
    Ihandle* button = iupNewActionElement(&button_kind, action);
    if (button && title)
        button->attributes["TITLE"] = title;
    return button;
}

int iupTestPress(Ihandle* button)
{
    if (!button || button->kind != &button_kind)
        return IUP_DEFAULT;
    // An unmapped button has no widget to click, so the handler is called directly.
    if (!button->widget)
        return run_action(button);
    // Reset first, so that a press that emits no click does not report the result of an earlier
    // one.
    last_press_result = IUP_DEFAULT;
    gtk_button_clicked(GTK_BUTTON(button->widget));
    return last_press_result;
}
