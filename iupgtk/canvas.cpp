/*
 * Drawing goes into an off-screen cairo picture held by a cdCanvas, and the widget's draw handler
 * copies that picture to the screen. Element and cdCanvas point at each other, and whichever goes
 * first clears the other's pointer. A cdCanvas needs a realized widget; cdCanvasActivate then
 * brings the picture to the widget's size, pixels go straight into its memory, and cdCanvasFlush
 * queues a paint that skips ACTION. The cd functions count rows from the bottom, the picture from
 * the top.
 */
#include "iupgtk_internal.h"
#include "iupgtk_test.h"

#include <algorithm>
#include <cstdint>

struct cdContext {
    int unused;
};

// A drawing canvas keeps its own off-screen picture; the widget's draw
// handler only shows it.
struct cdCanvas {
    Ihandle* element;  // null once the canvas element is gone
    // Null when cairo could not make a picture of the canvas's size (too
    // large, or no memory): then nothing is drawn, read or shown.
    cairo_surface_t* picture;
    // The widget's size when last measured. Either side may be 0 although the picture is then one
    // pixel there, so bounds are checked against these and not against the picture.
    int width;
    int height;
    // Set by a clear or a pixel call, even for a pixel outside the picture; until then
    // iupTestCanvasPixel answers -1.
    bool drawn;
    // Pixels were written straight into the picture's memory, which cairo
    // must be told before it uses the picture again.
    bool written;
};

namespace {

typedef int (*CanvasAction)(Ihandle*, float, float);

cdContext iup_context{0};
// Holds a cdCanvas until it is killed, even after its element is gone, so that
// iupReleaseAllDrawings can still free it.
std::vector<cdCanvas*> drawings;
// The canvas element whose draw handler is running.
Ihandle* painting = nullptr;

void pixel_size(Ihandle* canvas, int* width, int* height)
{
    *width = 0;
    *height = 0;
    if (canvas && canvas->inner && gtk_widget_get_realized(canvas->inner)) {
        *width = gtk_widget_get_allocated_width(canvas->inner);
        *height = gtk_widget_get_allocated_height(canvas->inner);
    }
}

// Has to run before cairo uses the picture again, or cairo may work from content older than the
// pixels written by hand.
void settle(cdCanvas* canvas)
{
    if (canvas->picture && canvas->written) {
        cairo_surface_mark_dirty(canvas->picture);
        canvas->written = false;
    }
}

// cairo wants at least one pixel; the canvas's own size may be 0. Null where
// cairo gives an error surface, which has no pixel memory.
cairo_surface_t* white_picture(int width, int height)
{
    cairo_surface_t* picture =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1));
    if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(picture);
        return nullptr;
    }
    cairo_t* cr = cairo_create(picture);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    return picture;
}

// The old content stays at the top left: growing adds white at the right and below, shrinking
// crops there. As cd rows count from the bottom, a pixel at y = 0 in a height of 100 (row 99) is
// at y = 20 once the height is 120.
void resize(cdCanvas* canvas, int width, int height)
{
    if (canvas->width == width && canvas->height == height)
        return;
    settle(canvas);
    cairo_surface_t* picture = white_picture(width, height);
    if (picture && canvas->picture) {
        cairo_t* cr = cairo_create(picture);
        cairo_set_source_surface(cr, canvas->picture, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    if (canvas->picture)
        cairo_surface_destroy(canvas->picture);
    canvas->picture = picture;
    canvas->width = width;
    canvas->height = height;
}

gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data)
{
    Ihandle* canvas = static_cast<Ihandle*>(data);
    // The flag covers one paint only: cdCanvasFlush sets it, and the next paint after that calls
    // ACTION again.
    if (canvas->repaint_only) {
        canvas->repaint_only = false;
    } else if (canvas->action) {
        // Saved and put back so that a draw handler running inside this one leaves the outer
        // canvas marked as painting.
        Ihandle* outer = painting;
        painting = canvas;
        reinterpret_cast<CanvasAction>(reinterpret_cast<void (*)()>(canvas->action))(canvas, 0.0f, 0.0f);
        painting = outer;
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // Looked up after ACTION has run, because the handler may create or kill the cdCanvas.
    if (cdCanvas* drawing = canvas->drawing; drawing && drawing->picture) {
        settle(drawing);
        cairo_set_source_surface(cr, drawing->picture, 0, 0);
        cairo_paint(cr);
    }
    return TRUE;
}

GtkWidget* map_canvas(Ihandle* canvas)
{
    GtkWidget* area = gtk_drawing_area_new();
    g_signal_connect(area, "draw", G_CALLBACK(on_draw), canvas);
    canvas->inner = area;
    return area;
}

// No attribute changes the widget from here; IupSetAttribute has already stored the value, and
// layout attributes are applied there.
bool set_canvas(Ihandle*, const std::string&, const char*)
{
    return false;
}

// The cdCanvas outlives its element: the program still holds it and can draw into it at its last
// size, but nothing shows it any more.
void release_canvas(Ihandle* canvas)
{
    if (canvas->drawing)
        canvas->drawing->element = nullptr;
    canvas->drawing = nullptr;
}

}  // namespace

const ElementKind canvas_kind = {"canvas", map_canvas, set_canvas, nullptr, release_canvas, true};

Ihandle* IupCanvas(const char* action)
{
    return iupNewActionElement(&canvas_kind, action);
}

cdContext* cdContextIup()
{
    return &iup_context;
}

// The pointer is looked up among the living elements before anything is read through it. A second
// cdCanvas for the same element takes the first one's place: the first stays valid until killed
// but is no longer shown or resized.
cdCanvas* cdCreateCanvas(cdContext* context, void* data)
{
    Ihandle* element = static_cast<Ihandle*>(data);
    if (context != &iup_context || !element)
        return nullptr;
    const std::vector<Ihandle*>& all = iupAllElements();
    if (std::find(all.begin(), all.end(), element) == all.end() ||
        element->kind != &canvas_kind || !element->inner ||
        !gtk_widget_get_realized(element->inner))
        return nullptr;
    cdCanvas* canvas = new cdCanvas{element, nullptr, 0, 0, false, false};
    pixel_size(element, &canvas->width, &canvas->height);
    canvas->picture = white_picture(canvas->width, canvas->height);
    if (element->drawing)
        element->drawing->element = nullptr;
    element->drawing = canvas;
    drawings.push_back(canvas);
    return canvas;
}

void cdKillCanvas(cdCanvas* canvas)
{
    if (!canvas)
        return;
    if (canvas->element && canvas->element->drawing == canvas)
        canvas->element->drawing = nullptr;
    // The canvas must still be in the list, since erase needs an entry that was found; a canvas
    // may be killed only once.
    drawings.erase(std::find(drawings.begin(), drawings.end(), canvas));
    if (canvas->picture)
        cairo_surface_destroy(canvas->picture);
    delete canvas;
}

void iupReleaseAllDrawings()
{
    // Each kill takes its canvas out of the list, which is what ends the loop.
    while (!drawings.empty())
        cdKillCanvas(drawings.back());
}

// The picture follows the widget's size only here, so a program has to activate again after a
// resize. The answer is 0 even when cairo could not make the picture.
int cdCanvasActivate(cdCanvas* canvas)
{
    if (!canvas)
        return -1;
    if (canvas->element) {
        int width = 0, height = 0;
        pixel_size(canvas->element, &width, &height);
        resize(canvas, width, height);
    }
    return 0;
}

void cdCanvasDeactivate(cdCanvas*) {}

void cdCanvasClear(cdCanvas* canvas)
{
    if (!canvas || !canvas->picture)
        return;
    settle(canvas);
    cairo_t* cr = cairo_create(canvas->picture);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    canvas->drawn = true;
}

// Its own inverse: with a height of 100, 0 gives 99 and 99 gives 0.
int cdCanvasInvertYAxis(cdCanvas* canvas, int y)
{
    if (!canvas)
        return -1;
    return canvas->height - 1 - y;
}

void cdCanvasPixel(cdCanvas* canvas, int x, int y, long colour)
{
    if (!canvas)
        return;
    int row = canvas->height - 1 - y;
    canvas->drawn = true;
    if (!canvas->picture || x < 0 || x >= canvas->width || row < 0 || row >= canvas->height)
        return;
    // Cairo must finish its pending drawing before the memory is touched. One flush serves a whole
    // run of pixels, until settle ends the run.
    if (!canvas->written) {
        cairo_surface_flush(canvas->picture);
        canvas->written = true;
    }
    unsigned char* data = cairo_image_surface_get_data(canvas->picture);
    int stride = cairo_image_surface_get_stride(canvas->picture);
    uint32_t* pixels = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(row) * stride);
    // The top byte is alpha, set to opaque; the low 24 bits are laid out as cdEncodeColor packs
    // them.
    pixels[x] = 0xFF000000u | (static_cast<uint32_t>(colour) & 0xFFFFFFu);
}

void cdCanvasFlush(cdCanvas* canvas)
{
    if (!canvas)
        return;
    settle(canvas);
    Ihandle* element = canvas->element;
    // Inside its own draw handler the picture is shown right after ACTION
    // returns; queueing another paint there would paint forever.
    if (!element || element == painting || !gtk_widget_is_drawable(element->inner))
        return;
    // Makes the queued paint show the picture as it is, without ACTION drawing it anew.
    element->repaint_only = true;
    gtk_widget_queue_draw(element->inner);
}

// Red is highest: 255, 128, 0 gives 0xFF8000.
long cdEncodeColor(unsigned char red, unsigned char green, unsigned char blue)
{
    return (static_cast<long>(red) << 16) | (static_cast<long>(green) << 8) | blue;
}

// Here y counts from the top, unlike in cdCanvasPixel.
long iupTestCanvasPixel(Ihandle* canvas, int x, int y)
{
    cdCanvas* drawing = canvas ? canvas->drawing : nullptr;
    if (!drawing || !drawing->picture || !drawing->drawn || x < 0 || y < 0 || x >= drawing->width ||
        y >= drawing->height)
        return -1;
    // With `written` set the memory is already current: it was flushed before the first pixel, and
    // cairo draws on it only after settle.
    if (!drawing->written)
        cairo_surface_flush(drawing->picture);
    const unsigned char* data = cairo_image_surface_get_data(drawing->picture);
    int stride = cairo_image_surface_get_stride(drawing->picture);
    const uint32_t* pixels =
        reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    return static_cast<long>(pixels[x] & 0xFFFFFFu);
}
