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

int iupRunLoopWhile(bool (*go_on)(Ihandle*), Ihandle* subject)
{
    while (!exit_requested && go_on(subject))
        gtk_main_iteration_do(TRUE);
    exit_requested = false;
    return IUP_NOERROR;
}

int IupOpen(int* argc, char*** argv)
{
    if (opened)
        return IUP_OPENED;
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

namespace {

void on_after_paint(GdkFrameClock*, gpointer data)
{
    --*static_cast<int*>(data);
}

// Lays out and paints every visible dialog once. Both wait for the frame
// clock's next tick, which is a matter of time; so a frame is asked for and
// the loop runs until it has passed.
void run_one_frame()
{
    int outstanding = 0;
    std::vector<std::pair<GdkFrameClock*, gulong>> clocks;
    for (Ihandle* element : iupAllElements()) {
        if (element->kind != &dialog_kind || !element->widget ||
            !gtk_widget_get_mapped(element->widget))
            continue;
        GdkFrameClock* clock = gtk_widget_get_frame_clock(element->widget);
        if (!clock)
            continue;
        ++outstanding;
        // Held, so that a window destroyed meanwhile cannot take the tick away.
        g_object_ref(clock);
        clocks.emplace_back(clock, g_signal_connect(clock, "after-paint",
                                                    G_CALLBACK(on_after_paint), &outstanding));
        gdk_frame_clock_request_phase(
            clock, GdkFrameClockPhase(GDK_FRAME_CLOCK_PHASE_LAYOUT | GDK_FRAME_CLOCK_PHASE_PAINT));
    }
    while (outstanding > 0)
        gtk_main_iteration_do(TRUE);
    for (auto& [clock, handler] : clocks) {
        g_signal_handler_disconnect(clock, handler);
        g_object_unref(clock);
    }
}

}  // namespace

void iupTestFlushEvents()
{
    GdkDisplay* display = gdk_display_get_default();
    for (int round = 0; round < 20; ++round) {
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        run_one_frame();
        // What the frame asked of the X server comes back as events.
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
    return G_SOURCE_REMOVE;
}

}  // namespace

void iupTestLater(void (*work)(void*), void* data)
{
    g_idle_add(run_later, new LaterWork{work, data});
}
