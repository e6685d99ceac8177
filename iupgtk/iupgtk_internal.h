// What the element files of the layer share: the element record, the table
// of element kinds, and the helpers for layout attributes and the loop.
#pragma once

#include "iupgtk.h"

#include <gtk/gtk.h>

#include <map>
#include <string>
#include <vector>

// One kind of element. An element exists without GTK widgets until its
// dialog is mapped; `map` then makes the widgets from the stored attributes.
struct ElementKind {
    const char* name;
    // Makes the element's widget; children are mapped first and their
    // widgets are passed in through their own `widget` fields.
    GtkWidget* (*map)(Ihandle* element);
    // Applies an attribute to the mapped widgets; false when the kind does
    // not act on that attribute natively.
    bool (*set)(Ihandle* element, const std::string& name, const char* value);
    // Reads the live value of an attribute from the widgets; false when the
    // stored text is the answer.
    bool (*get)(Ihandle* element, const std::string& name, std::string& value);
    // Frees what the kind keeps beside the widgets, before they go.
    void (*release)(Ihandle* element);
    bool expands_by_default;
};

struct cdCanvas;

struct Ihandle {
    const ElementKind* kind = nullptr;
    Ihandle* parent = nullptr;
    std::vector<Ihandle*> children;
    std::map<std::string, std::string> attributes;
    Icallback action = nullptr;
    // The widget placed in the parent, and the one that holds the content
    // (the same for most kinds; a scrolled window and its view otherwise).
    GtkWidget* widget = nullptr;
    GtkWidget* inner = nullptr;
    // Text handed out by IupGetAttribute for a live value.
    std::string returned;
    // The handle name this element registered last.
    std::string handle_name;
    bool has_handle_name = false;
    // Canvas: the drawing canvas made on it last, and whether the paint
    // queued next only shows its picture (a flush) instead of asking ACTION.
    cdCanvas* drawing = nullptr;
    bool repaint_only = false;
    // Dialog: shown at least once.
    bool shown_before = false;
};

extern const ElementKind button_kind;
extern const ElementKind text_kind;
extern const ElementKind list_kind;
extern const ElementKind canvas_kind;
extern const ElementKind label_kind;
extern const ElementKind hbox_kind;
extern const ElementKind vbox_kind;
extern const ElementKind dialog_kind;
extern const ElementKind filedlg_kind;

// element.cpp
Ihandle* iupNewElement(const ElementKind* kind);
// An element that keeps its action name in ACTION.
Ihandle* iupNewActionElement(const ElementKind* kind, const char* action);
void iupAdoptChild(Ihandle* parent, Ihandle* child);
// Every element that still exists, oldest first.
const std::vector<Ihandle*>& iupAllElements();
// Makes the widgets of a dialog's tree and realizes them.
void iupMapDialog(Ihandle* dialog);
const char* iupStoredAttribute(Ihandle* element, const char* name);
bool iupMapped(Ihandle* element);

// attributes.cpp
// YES, ON or TRUE in any case.
bool iupIsTrue(const char* value);
// "WxH" with either side missing; -1 for a missing side. Trailing letters
// after a number are ignored.
void iupParseSize(const char* text, int* width, int* height);
// Scroll bars of a scrolled window from SCROLLBAR and AUTOHIDE.
void iupApplyScrollbars(Ihandle* element);
// Puts `view` in a framed scrolled window that becomes the element's widget,
// the view its inner one; returns the scrolled window.
GtkWidget* iupScrolledView(Ihandle* element, GtkWidget* view);
// Applies EXPAND, SIZE and the parent box's ALIGNMENT to a mapped element.
void iupApplyLayout(Ihandle* element);

// handles.cpp
void iupForgetNames(Ihandle* element);
void iupClearNames();

// main_loop.cpp
bool iupIsOpen();
int iupVisibleDialogCount();
// A callback asked the innermost loop to end.
void iupRequestLoopExit();
int iupRunLoopWhile(bool (*go_on)(Ihandle*), Ihandle* subject);

// canvas.cpp
void iupReleaseAllDrawings();

// file_dialog.cpp
void iupClearFileDlgAnswers();
int iupPopupFileDlg(Ihandle* dialog);

// dialog.cpp
void iupHideDialog(Ihandle* dialog);
// The part of the screen a dialog opens in and may take: the work area of
// the monitor it is centred on (the primary one, else the first), or the
// whole screen where GDK reports none. The layer makes no dialog larger: X
// cannot paint a window far beyond the screen, nor cairo draw a canvas
// beyond 32767 pixels, and a larger one could not be seen whole anyway.
GdkRectangle iupWorkArea(GdkDisplay* display);
