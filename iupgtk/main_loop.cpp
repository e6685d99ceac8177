/*
 * Opens and closes the layer and runs its event loops. IupMainLoop goes on while a dialog is
 * visible; other callers pass their own condition to the same loop. An exit request is one shared
 * flag, so whichever loop tests it next takes it. Closing destroys the elements first and only
 * then the drawings, names and queued answers.
 */
#include "iupgtk_internal.h"
#include "iupgtk_test.h"

#include <clocale>

namespace {

bool opened = false;
bool exit_requested = false;

bool any_dialog_visible(Ihandle*)
{
    return iupVisibleDialogCount() > 0;
}

Ihandle* first_root(bool dialogs_only)
{
    for (Ihandle* element : iupAllElements())
        if (!element->parent && (!dialogs_only || element->kind == &dialog_kind ||
                                 element->kind == &filedlg_kind))
            return element;
    return nullptr;
}

}  // namespace

bool iupIsOpen()
{
    return opened;
}

int iupVisibleDialogCount()
{
    int count = 0;
    for (Ihandle* element : iupAllElements())
        if (element->kind == &dialog_kind && element->widget &&
            gtk_widget_get_visible(element->widget))
            ++count;
    return count;
}

void iupRequestLoopExit()
{
    exit_requested = true;
}

// The condition is tested before each blocking wait, so a loop whose dialog is already hidden
// returns at once.
int iupRunLoopWhile(bool (*go_on)(Ihandle*), Ihandle* subject)
{
    while (!exit_requested && go_on(subject))
        gtk_main_iteration_do(TRUE);
    // Cleared on the way out, so a request made inside a nested loop ends that loop and leaves the
    // outer one running.
    exit_requested = false;
    return IUP_NOERROR;
}

int IupOpen(int* argc, char*** argv)
{
    if (opened)
        return IUP_OPENED;
    // On failure `opened` stays false, so IupOpen can be tried again.
    if (!gtk_init_check(argc, argv))
        return IUP_ERROR;
    // GTK takes the locale from the environment; numbers printed by the
    // programs keep the "C" form (a point before the decimals).
    std::setlocale(LC_NUMERIC, "C");
    opened = true;
    return IUP_NOERROR;
}

int IupMainLoop()
{
    if (!opened)
        return IUP_ERROR;
    return iupRunLoopWhile(any_dialog_visible, nullptr);
}

void IupClose()
{
    if (!opened)
        return;
    // Each destroy changes the element list, so the search starts afresh every time.
    while (Ihandle* dialog = first_root(true))
        IupDestroy(dialog);
    while (Ihandle* element = first_root(false))
        IupDestroy(element);
    iupReleaseAllDrawings();
    iupClearNames();
    iupClearFileDlgAnswers();
    iupTestFlushEvents();
    exit_requested = false;
    opened = false;
}

void iupTestFlushEvents()
{
    GdkDisplay* display = gdk_display_get_default();
    // Paints normally wait for the frame clock's next tick, which is a matter
    // of time; processing the invalid regions directly makes them happen now.
    for (;;) {
        if (display)
            gdk_display_sync(display);
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_window_process_all_updates();
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (display)
            gdk_display_sync(display);
        if (!gtk_events_pending())
            break;
    }
}

namespace {

struct LaterWork {
    void (*work)(void*);
    void* data;
};

gboolean run_later(gpointer data)
{
    LaterWork* later = static_cast<LaterWork*>(data);
    later->work(later->data);
    delete later;
    // Removes the idle source, so the work runs once.
    return G_SOURCE_REMOVE;
}

}  // namespace

void iupTestLater(void (*work)(void*), void* data)
{
    g_idle_add(run_later, new LaterWork{work, data});
}
