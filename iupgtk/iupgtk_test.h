// What tests need of the layer and keyscope never calls: acting as a person
// would, without a mouse, and reading back what is on screen.
#pragma once

#include "iupgtk.h"

// Runs the button's ACTION as a click would; returns the handler's result,
// or IUP_DEFAULT when none is bound.
int iupTestPress(Ihandle* button);
// The next IupPopup of a file dialog returns at once, without showing a
// window, as if the person had chosen `path` (STATUS 0) or cancelled (STATUS -1).
void iupTestAnswerFileDlg(const char* path);
void iupTestCancelFileDlg();
// Handles every pending event (paints included) without blocking.
void iupTestFlushEvents();
// Runs `work` from inside the event loop once the loop is idle, so a test can
// act while IupMainLoop or a modal IupPopup runs.
void iupTestLater(void (*work)(void*), void* data);
// Presses the dialog's close box, as a window manager would.
void iupTestCloseBox(Ihandle* dialog);
// Whether a dialog is shown.
int iupTestIsVisible(Ihandle* dialog);
// The dialog made last that still exists (file dialogs aside), or null:
// finds windows the program keeps no handle of.
Ihandle* iupTestNewestDialog();
// The element's kind ("button", "text", "list", "canvas", "label", "hbox",
// "vbox", "dialog", "filedlg"), its children in order, and the parent box.
const char* iupTestKind(Ihandle* element);
int iupTestChildCount(Ihandle* element);
Ihandle* iupTestChild(Ihandle* element, int position);
// The element's current size in pixels once mapped (0 x 0 before).
void iupTestPixelSize(Ihandle* element, int* width, int* height);
// Where the element lies in pixels: a dialog on the screen, any other
// element from the top-left corner of its dialog's inside (0, 0 unmapped).
void iupTestPosition(Ihandle* element, int* x, int* y);
// The work area of the screen that dialogs open in and fit inside.
void iupTestWorkArea(int* x, int* y, int* width, int* height);
// The colour the screen shows at column x, row y from the element's top-left
// corner, read back from the X server; -1 where that point is off the screen
// or the element is not mapped.
long iupTestScreenPixel(Ihandle* element, int x, int y);
// Asks for a new size of a dialog, as a person dragging its corner would.
void iupTestResize(Ihandle* dialog, int width, int height);
// The colour (as cdEncodeColor gives) at column x, row y counted from the
// top-left of the canvas element's picture; -1 outside it or before any drawing.
long iupTestCanvasPixel(Ihandle* canvas, int x, int y);
