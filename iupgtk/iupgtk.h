// A small windowing layer with the calls keyscope makes: dialogs, buttons,
// labels, text fields, a list, canvases, layout boxes, a file dialog, handle
// names, callbacks and the event loop, plus per-pixel drawing on a canvas.
// Implemented on GTK 3; nothing of GTK shows through this header.
#pragma once

struct Ihandle;
typedef int (*Icallback)(Ihandle*);

// Results of IupOpen and of callbacks.
enum {
    IUP_NOERROR = 0,
    IUP_ERROR = 1,
    IUP_OPENED = -1,
    IUP_DEFAULT = -2,
    IUP_CLOSE = -3,
};

// Positions for IupShowXY and IupPopup.
enum {
    IUP_CENTER = 0xFFFF,
    IUP_CURRENT = 0xFFFB,
};

// 0 when opened, IUP_OPENED when already open, IUP_ERROR when no display can be opened.
int IupOpen(int* argc, char*** argv);
// Runs the event loop until no dialog made here is visible.
int IupMainLoop();
// Destroys every dialog that still exists and every element still
// registered under a handle name, then shuts the layer down.
void IupClose();

// Element constructors: each returns a new element, or null. `action` is the
// element's action name; it is kept as an attribute and looked up nowhere.
Ihandle* IupButton(const char* title, const char* action);
Ihandle* IupText(const char* action);
Ihandle* IupList(const char* action);
Ihandle* IupCanvas(const char* action);
Ihandle* IupLabel(const char* title);
// Null-terminated lists of children.
Ihandle* IupHbox(Ihandle* child, ...);
Ihandle* IupVbox(Ihandle* child, ...);
Ihandle* IupDialog(Ihandle* child);
Ihandle* IupFileDlg();

// Applies "NAME=VALUE, NAME=VALUE" settings and returns the element.
Ihandle* IupSetAttributes(Ihandle* element, const char* settings);
// The value is copied.
void IupSetAttribute(Ihandle* element, const char* name, const char* value);
// The element's value of the attribute, or null when it has none. The text
// stays valid until the attribute is set again or the element is destroyed.
char* IupGetAttribute(Ihandle* element, const char* name);
// The attribute read as a decimal int the way "%d" reads it; a text without
// a number gives 1 for YES, ON or TRUE in any case, 0 otherwise.
int IupGetInt(Ihandle* element, const char* name);

// Binds the handler of an event ("ACTION") and returns the one it replaces.
// A canvas's ACTION handler is really int (*)(Ihandle*, float, float) and is
// called with the canvas and its two scroll positions whenever it must paint.
Icallback IupSetCallback(Ihandle* element, const char* name, Icallback handler);
// The same for a canvas's ACTION, so that the painter needs no cast.
Icallback IupSetCallback(Ihandle* element, const char* name,
                         int (*painter)(Ihandle* canvas, float x, float y));
// The handler bound to the event, or null.
Icallback IupGetCallback(Ihandle* element, const char* name);

// Process-wide handle names: the latest registration holds a name, and
// destroying an element removes the name it registered last.
Ihandle* IupSetHandle(const char* name, Ihandle* element);
Ihandle* IupGetHandle(const char* name);

// The dialog that holds an element (a dialog is its own).
Ihandle* IupGetDialog(Ihandle* element);
// Creates the native windows of a dialog and its elements without showing it.
int IupMap(Ihandle* element);
// Shows a dialog, not modal; IUP_CENTER centres it on the screen.
int IupShowXY(Ihandle* dialog, int x, int y);
// Shows a dialog modally and returns when it closes; for file dialogs.
int IupPopup(Ihandle* dialog, int x, int y);
int IupHide(Ihandle* dialog);
// Hides, then destroys the element with all its children.
void IupDestroy(Ihandle* element);

// Drawing on a mapped canvas element. Every call on a null canvas does nothing.
struct cdCanvas;
struct cdContext;
cdContext* cdContextIup();
// A drawing canvas on the canvas element `data` (an Ihandle*), or null when
// the element has no native window yet.
cdCanvas* cdCreateCanvas(cdContext* context, void* data);
void cdKillCanvas(cdCanvas* canvas);
// Reads the canvas's size in pixels again and readies it for drawing.
int cdCanvasActivate(cdCanvas* canvas);
void cdCanvasDeactivate(cdCanvas* canvas);
// Fills the whole canvas with white, the background colour.
void cdCanvasClear(cdCanvas* canvas);
// h - 1 - y for the canvas height h in pixels.
int cdCanvasInvertYAxis(cdCanvas* canvas, int y);
// Sets one pixel; y counts upwards from the bottom row.
void cdCanvasPixel(cdCanvas* canvas, int x, int y, long colour);
// Makes the drawing reach the screen.
void cdCanvasFlush(cdCanvas* canvas);
// Red in bits 16-23, green in 8-15, blue in 0-7.
long cdEncodeColor(unsigned char red, unsigned char green, unsigned char blue);
