/*
 * Builds and runs the main window: a row of buttons, an image list beside a graph canvas, and a
 * preview beside a text field. Control passes from keyscope_main through dialog_main into IUP's
 * event loop, where button presses reach the callbacks. The functions share a result convention: a
 * failed step returns the length of its printed message, which is positive and so differs from the
 * negative IUP_DEFAULT.
 */
#include "keyscope.h"

#include <cstdarg>
#include <cstdlib>

namespace {

struct MainButton {
    const char* title;
    const char* action;
};

// Row 1, from left to right.
const MainButton aMainButtons[] = {
    {"Open", "btnOpen"},   {"Create", "btnCreate"}, {"Import", "btnImport"},
    {"Graph", "btnGraph"}, {"Stats", "btnStats"},   {"Tools", "btnTools"},
};
// Indexes aMainButtons, so both must keep the same order; iButtons comes last and is therefore the
// count, 6, that sizes apButtons.
enum { iOpen, iCreate, iImport, iGraph, iStats, iTools, iButtons };

}  // namespace

int print_now(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int iCount = std::vprintf(format, args);
    va_end(args);
    // The count is taken before this flush, so it is negative if vprintf fails but does not
    // reflect a failed flush.
    std::fflush(stdout);
    return iCount;
}

int dialog_main(Ihandle** pDialog)
{
    Ihandle* apButtons[iButtons];
    for (int i = 0; i < iButtons; ++i) {
        apButtons[i] = IupButton(aMainButtons[i].title, aMainButtons[i].action);
        // Here the result is 18, the length of the message, and *pDialog stays untouched.
        if (!apButtons[i])
            return print_now("IupButton() failed");
    }
    for (Ihandle* pButton : apButtons)
        IupSetAttributes(pButton, "EXPAND=NO, SIZE=80x");

    IupSetCallback(apButtons[iCreate], "ACTION", btnCreateCallback);
    IupSetCallback(apButtons[iOpen], "ACTION", btnOpenCallback);
    IupSetCallback(apButtons[iImport], "ACTION", btnImportCallback);
    IupSetCallback(apButtons[iTools], "ACTION", btnToolsCallback);

    Ihandle* lstImages = IupList("lstImages");
    if (!lstImages)
        return print_now("IupList() failed");
    IupSetAttributes(lstImages, "EXPAND=VERTICAL, SCROLLBAR=YES, AUTOHIDE=YES, SIZE=100x100");

    Ihandle* cdGraph = IupCanvas("cdGraph");
    if (!cdGraph)
        return print_now("IupCanvas() failed");
    IupSetAttributes(cdGraph, "EXPAND=YES");

    Ihandle* cdPreview = IupCanvas("cdPreview");
    if (!cdPreview)
        return print_now("IupCanvas() failed");
    IupSetAttributes(cdPreview, "EXPAND=NO, SIZE=100x100px");

    Ihandle* txtInfo = IupText("txtInfo");
    if (!txtInfo)
        return print_now("IupText() failed");
    IupSetAttributes(txtInfo, "EXPAND=HORIZONTAL, SIZE=400x100, MULTILINE=YES");

    // IupSetAttributes returns the handle it was given, which lets the calls nest; each box's
    // child list must end in nullptr.
    Ihandle* dlg = IupDialog(IupSetAttributes(
        IupVbox(IupSetAttributes(IupHbox(apButtons[iOpen], apButtons[iCreate], apButtons[iImport],
                                         apButtons[iGraph], apButtons[iStats], apButtons[iTools],
                                         nullptr),
                                 "ALIGNMENT=ATOP"),
                IupSetAttributes(IupHbox(lstImages, cdGraph, nullptr), "ALIGNMENT=ATOP"),
                IupSetAttributes(IupHbox(cdPreview, txtInfo, nullptr), "ALIGNMENT=ATOP"),
                nullptr),
        "MARGIN=5x5, GAP=10, ALIGNMENT=ALEFT"));
    IupSetAttribute(dlg, "TITLE", "Quorlith");
    IupSetAttributes(dlg, "RESIZE=YES, MINSIZE=450x300");
    *pDialog = dlg;
    return IUP_DEFAULT;
}

int keyscope_main(int argc, char** argv)
{
    // On failure the exit status is the message length, 16.
    if (IupOpen(&argc, &argv) == IUP_ERROR)
        std::exit(print_now("IupOpen() failed"));

    Ihandle* dlg = nullptr;
    int iResult = dialog_main(&dlg);
    if (iResult != IUP_DEFAULT)
        return iResult;

    IupShowXY(dlg, IUP_CENTER, IUP_CENTER);
    IupMainLoop();
    // Destroying the dialog also destroys its children, and must come before IupClose ends the
    // toolkit.
    IupDestroy(dlg);
    IupClose();
    return 0;
}
