#include "iupgtk.h"
#include "iupgtk_test.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace {

class Layer : public ::testing::Test {
protected:
    void SetUp() override
    {
        int argc = 0;
        char** argv = nullptr;
        // A fatal failure here makes the test body be skipped. TearDown still runs, and IupClose
        // returns at once when the layer is not open.
        ASSERT_EQ(IupOpen(&argc, &argv), IUP_NOERROR);
    }
    void TearDown() override { IupClose(); }
};

// The font's average character width and height in pixels, measured the
// way the toolkit's character units are defined.
void default_char_size(int* width, int* height)
{
    GtkWidget* label = gtk_label_new("");
    // A new widget starts with a floating reference. Sinking it makes this function the owner, so
    // the unref at the end frees the label.
    g_object_ref_sink(label);
    PangoContext* context = gtk_widget_get_pango_context(label);
    // The metrics come in Pango units. Ascent and descent are added before the conversion to
    // pixels, so the height is rounded once.
    PangoFontMetrics* metrics = pango_context_get_metrics(
        context, pango_context_get_font_description(context), nullptr);
    *width = PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(metrics));
    *height = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) +
                           pango_font_metrics_get_descent(metrics));
    pango_font_metrics_unref(metrics);
    g_object_unref(label);
}

// Returns once the pending events are handled, so the callers can read sizes straight away. The
// dialog is left for the fixture to destroy.
Ihandle* shown_dialog(Ihandle* child)
{
    Ihandle* dialog = IupDialog(child);
    IupShowXY(dialog, IUP_CENTER, IUP_CENTER);
    iupTestFlushEvents();
    return dialog;
}

}  // namespace

TEST_F(Layer, OpenTwiceSaysAlreadyOpen)
{
    int argc = 0;
    char** argv = nullptr;
    // The fixture has opened the layer already, so this call stops at the check of `opened` and
    // leaves GTK alone.
    EXPECT_EQ(IupOpen(&argc, &argv), IUP_OPENED);
}

TEST_F(Layer, LatestRegistrationHoldsAName)
{
    Ihandle* older = IupText("txtName");
    Ihandle* newer = IupText("txtName");
    // The string given to IupText is an action name. It registers no handle, so the lookup finds
    // nothing yet.
    EXPECT_EQ(IupGetHandle("txtName"), nullptr);
    EXPECT_EQ(IupSetHandle("txtName", older), nullptr);
    EXPECT_EQ(IupGetHandle("txtName"), older);
    // The return value is the element that held the name before, which was null for the first
    // registration.
    EXPECT_EQ(IupSetHandle("txtName", newer), older);
    EXPECT_EQ(IupGetHandle("txtName"), newer);
    // Registering null takes the name away.
    IupSetHandle("txtName", nullptr);
    EXPECT_EQ(IupGetHandle("txtName"), nullptr);
}

TEST_F(Layer, DestroyingRemovesTheNameRegisteredLastEvenWhenItMoved)
{
    // Two forms share the names; destroying the older one takes the names
    // away from the newer one's fields.
    Ihandle* older = IupText("txtWidth");
    IupSetHandle("txtWidth", older);
    Ihandle* older_dialog = IupDialog(IupVbox(older, nullptr));
    Ihandle* newer = IupText("txtWidth");
    IupSetHandle("txtWidth", newer);
    Ihandle* newer_dialog = IupDialog(IupVbox(newer, nullptr));
    // The older field still remembers txtWidth as the name it registered last, so destroying it
    // drops the name even though the newer field holds it by now.
    IupDestroy(older_dialog);
    EXPECT_EQ(IupGetHandle("txtWidth"), nullptr);

    // The newer field registers again, and this time the destroyed element is the one that holds
    // the name.
    IupSetHandle("txtWidth", newer);
    IupDestroy(newer_dialog);
    EXPECT_EQ(IupGetHandle("txtWidth"), nullptr);
}

TEST_F(Layer, DestroyingLeavesNoNamePointingAtTheElement)
{
    Ihandle* text = IupText("txtPermKey");
    Ihandle* other = IupText("txtOther");
    IupSetHandle("first", text);
    // An element remembers only the name it registered last, so `first` covers a name that is no
    // longer in its handle_name.
    IupSetHandle("second", text);
    IupSetHandle("kept", other);
    IupDestroy(text);
    EXPECT_EQ(IupGetHandle("first"), nullptr);
    EXPECT_EQ(IupGetHandle("second"), nullptr);
    EXPECT_EQ(IupGetHandle("kept"), other);
}

TEST_F(Layer, GetIntReadsLikePercentD)
{
    struct Case {
        const char* text;
        int value;
    };
    // Leading white space and one sign are accepted, and reading stops at the first character that
    // is not a digit: "12abc" gives 12 and "0x10" gives 0. YES, ON and TRUE count as 1 in any
    // case, but only as the whole text, so "yes " gives 0. 99999999999 does not fit an int and is
    // held at 2147483647.
    const Case cases[] = {
        {"  12", 12}, {"12abc", 12}, {"-3", -3}, {"+7", 7},       {"0x10", 0},
        {"yes", 1},   {"On", 1},     {"TRUE", 1}, {"abc", 0},     {"", 0},
        {"- 3", 0},   {"\n\t 5", 5}, {"yes ", 0}, {"99999999999", 2147483647},
    };
    // Unmapped, from the stored text; mapped, from what the field holds.
    Ihandle* field = IupText("txtColours");
    Ihandle* box = IupText("txtPermKey");
    // Set before the dialog is shown, because mapping makes the widgets from the stored
    // attributes. The loop below then covers both an entry and a text box.
    IupSetAttribute(box, "MULTILINE", "YES");
    for (const Case& c : cases) {
        IupSetAttribute(field, "VALUE", c.text);
        EXPECT_EQ(IupGetInt(field, "VALUE"), c.value) << "unmapped \"" << c.text << "\"";
    }
    shown_dialog(IupVbox(field, box, nullptr));
    for (const Case& c : cases) {
        IupSetAttribute(field, "VALUE", c.text);
        EXPECT_EQ(IupGetInt(field, "VALUE"), c.value) << "entry \"" << c.text << "\"";
        IupSetAttribute(box, "VALUE", c.text);
        EXPECT_EQ(IupGetInt(box, "VALUE"), c.value) << "text box \"" << c.text << "\"";
    }
    // An attribute that was never set and a null element both read as 0.
    EXPECT_EQ(IupGetInt(field, "NOSUCH"), 0);
    EXPECT_EQ(IupGetInt(nullptr, "VALUE"), 0);
}

TEST_F(Layer, AttributeStringsSetEachSettingAndReturnTheElement)
{
    Ihandle* button = IupButton("Open", "btnOpen");
    // The quotes keep the comma inside TIP's value and are not part of it. The blank after a
    // separating comma is skipped, and "80x" is stored as written, with its height missing.
    EXPECT_EQ(IupSetAttributes(button, "EXPAND=NO, SIZE=80x,TIP=\"a, b\""), button);
    EXPECT_STREQ(IupGetAttribute(button, "EXPAND"), "NO");
    EXPECT_STREQ(IupGetAttribute(button, "SIZE"), "80x");
    EXPECT_STREQ(IupGetAttribute(button, "TIP"), "a, b");
    // The constructor's two arguments can be read back as TITLE and ACTION.
    EXPECT_STREQ(IupGetAttribute(button, "TITLE"), "Open");
    EXPECT_STREQ(IupGetAttribute(button, "ACTION"), "btnOpen");
    EXPECT_EQ(IupGetAttribute(button, "NOSUCH"), nullptr);
}

TEST_F(Layer, TextValueIsTheWholeTextAndSettingReplacesIt)
{
    Ihandle* box = IupText("txtPermKey");
    IupSetAttributes(box, "EXPAND=HORIZONTAL, SIZE=400x100, MULTILINE=YES");
    Ihandle* field = IupText("txtName");
    shown_dialog(IupVbox(box, field, nullptr));
    // An empty field that is mapped answers with an empty string, not with null.
    EXPECT_STREQ(IupGetAttribute(box, "VALUE"), "");
    EXPECT_STREQ(IupGetAttribute(field, "VALUE"), "");
    // The leading line break and blanks must come back untouched. The shorter "42" set afterwards
    // would show any rest of the old text.
    IupSetAttribute(box, "VALUE", "\n  177\nsecond line");
    EXPECT_STREQ(IupGetAttribute(box, "VALUE"), "\n  177\nsecond line");
    IupSetAttribute(box, "VALUE", "42");
    EXPECT_STREQ(IupGetAttribute(box, "VALUE"), "42");
    // The text handed out stays valid while it is unchanged.
    IupSetAttribute(field, "VALUE", "demo");
    const char* name = IupGetAttribute(field, "VALUE");
    // This compares addresses, not text: a second read must not move the string that the first one
    // handed out.
    EXPECT_EQ(IupGetAttribute(field, "VALUE"), name);
    EXPECT_STREQ(name, "demo");
}

// A SIZE unit is a quarter of the average character width across and an eighth of the character
// height down. With characters of 8 by 16 pixels, 40x16 comes to 40 * 8 / 4 = 80 by 16 * 16 / 8 =
// 32 pixels.
TEST_F(Layer, SizeIsInCharacterUnits)
{
    int char_width = 0, char_height = 0;
    default_char_size(&char_width, &char_height);
    // Without a real character width the expected sizes below would mean nothing, so the test ends
    // here.
    ASSERT_GT(char_width, 0);

    Ihandle* canvas = IupSetAttributes(IupCanvas("cdImgPreview"), "EXPAND=NO, SIZE=40x16");
    // The trailing "px" changes nothing: the numbers are still character units.
    Ihandle* trailing = IupSetAttributes(IupCanvas("cdPreview"), "EXPAND=NO, SIZE=100x100px");
    Ihandle* sized = IupSetAttributes(IupButton("Open", "btnOpen"), "EXPAND=NO, SIZE=80x");
    // This button has no SIZE, so it supplies the height that "80x" must fall back to.
    Ihandle* natural = IupButton("Open", "btnOpen");
    Ihandle* field = IupSetAttributes(IupText("txtName"), "EXPAND=NO, SIZE=100px, MULTILINE=NO");
    shown_dialog(IupVbox(canvas, trailing, sized, natural, field, nullptr));

    int width = 0, height = 0;
    iupTestPixelSize(canvas, &width, &height);
    EXPECT_EQ(width, 40 * char_width / 4);
    EXPECT_EQ(height, 16 * char_height / 8);
    iupTestPixelSize(trailing, &width, &height);
    // Multiplying comes first because the division drops the remainder. At a width of 7, 100 * 7 /
    // 4 is 175, while 7 / 4 taken first would give 100.
    EXPECT_EQ(width, 100 * char_width / 4);
    EXPECT_EQ(height, 100 * char_height / 8);

    int natural_width = 0, natural_height = 0;
    iupTestPixelSize(sized, &width, &height);
    iupTestPixelSize(natural, &natural_width, &natural_height);
    EXPECT_EQ(width, 80 * char_width / 4);
    EXPECT_EQ(height, natural_height);
    // The sized button must be wider than its natural width, or the check above could pass without
    // SIZE doing anything.
    EXPECT_LT(natural_width, width);

    iupTestPixelSize(field, &width, &height);
    EXPECT_EQ(width, 100 * char_width / 4);
}

namespace {

// The work area of the monitor that dialogs are centred on.
GdkRectangle work_area()
{
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor ? monitor : gdk_display_get_monitor(display, 0), &area);
    return area;
}

// Where a shown dialog lies on the screen is inside the work area.
void expect_inside_work_area(Ihandle* dialog)
{
    GdkRectangle area = work_area();
    int x = 0, y = 0, width = 0, height = 0;
    iupTestPosition(dialog, &x, &y);
    iupTestPixelSize(dialog, &width, &height);
    EXPECT_GE(x, area.x);
    EXPECT_GE(y, area.y);
    EXPECT_LE(x + width, area.x + area.width);
    EXPECT_LE(y + height, area.y + area.height);
}

}  // namespace

// No dialog is larger than the work area of its screen, margins included: a
// larger SIZE, up to the int limit, is held there, and what the content asks
// beyond that is taken off its largest element. The canvas shows on the
// screen to its far corner.
TEST_F(Layer, SizesBeyondTheWorkAreaAreHeldInsideIt)
{
    const GdkRectangle area = work_area();
    struct Case { const char* size; bool across, down; };
    for (Case c : {Case{"SIZE=2147483647x8", true, false}, Case{"SIZE=8x2147483647", false, true},
                   Case{"SIZE=20000x8", true, false}, Case{"SIZE=2147483647x2147483647", true, true}}) {
        SCOPED_TRACE(c.size);
        Ihandle* canvas = IupSetAttributes(IupCanvas("cdImgPreview"), "EXPAND=NO");
        IupSetAttributes(canvas, c.size);
        Ihandle* box = IupSetAttributes(IupVbox(canvas, IupButton("Open", "btnOpen"), nullptr), "MARGIN=5x5, GAP=10");
        Ihandle* dialog = shown_dialog(box);
        int width = 0, height = 0, x = 0, y = 0, dialog_width = 0, dialog_height = 0;
        iupTestPixelSize(canvas, &width, &height);
        iupTestPosition(canvas, &x, &y);
        iupTestPixelSize(dialog, &dialog_width, &dialog_height);
        if (c.across) {
            EXPECT_EQ(dialog_width, area.width);
        }
        if (c.down) {
            EXPECT_EQ(dialog_height, area.height);
        }
        expect_inside_work_area(dialog);
        EXPECT_LE(x + width, dialog_width - 5);
        EXPECT_LE(y + height, dialog_height - 5);

        cdCanvas* drawing = cdCreateCanvas(cdContextIup(), canvas);
        cdCanvasActivate(drawing);
        cdCanvasClear(drawing);
        cdCanvasPixel(drawing, width - 1, 0, cdEncodeColor(1, 2, 3));
        cdCanvasFlush(drawing);
        iupTestFlushEvents();
        EXPECT_EQ(iupTestScreenPixel(canvas, width - 1, height - 1), 0x010203);
        EXPECT_EQ(iupTestScreenPixel(canvas, 0, 0), 0xFFFFFF);
        cdKillCanvas(drawing);
        IupDestroy(dialog);
    }
}

// A smallest size beyond the work area is held there too.
TEST_F(Layer, MinsizeBeyondTheWorkAreaIsHeldInsideIt)
{
    const GdkRectangle area = work_area();
    Ihandle* dialog = IupDialog(IupSetAttributes(IupCanvas("cdGraph"), "SIZE=40x40"));
    IupMap(dialog);
    IupSetAttributes(dialog, "RESIZE=YES, MINSIZE=100000x100000");
    IupShowXY(dialog, IUP_CENTER, IUP_CENTER);
    iupTestFlushEvents();
    int width = 0, height = 0;
    iupTestPixelSize(dialog, &width, &height);
    EXPECT_EQ(width, area.width);
    EXPECT_EQ(height, area.height);
    expect_inside_work_area(dialog);
    EXPECT_STREQ(IupGetAttribute(dialog, "MINSIZE"), "100000x100000");
}

TEST_F(Layer, ExpandAlignmentMarginAndGapPlaceElementsAsBoxesDo)
{
    // One element for each way to expand: not at all, across, down, and both. They fill two rows
    // of two.
    Ihandle* fixed = IupSetAttributes(IupCanvas("cdPreview"), "EXPAND=NO, SIZE=40x40");
    Ihandle* across = IupSetAttributes(IupText("txtInfo"), "EXPAND=HORIZONTAL, SIZE=40x40, MULTILINE=YES");
    Ihandle* down = IupSetAttributes(IupList("lstImages"), "EXPAND=VERTICAL, SIZE=40x40");
    Ihandle* both = IupSetAttributes(IupCanvas("cdGraph"), "EXPAND=YES, SIZE=40x40");
    Ihandle* dialog = IupDialog(IupSetAttributes(
        IupVbox(IupSetAttributes(IupHbox(fixed, across, nullptr), "ALIGNMENT=ATOP"),
                IupSetAttributes(IupHbox(down, both, nullptr), "ALIGNMENT=ATOP"), nullptr),
        "MARGIN=5x7, GAP=10, ALIGNMENT=ALEFT"));
    // MINSIZE is compared with pixel sizes below, so unlike SIZE it is not in character units.
    IupSetAttributes(dialog, "RESIZE=YES, MINSIZE=450x300");
    IupShowXY(dialog, IUP_CENTER, IUP_CENTER);
    iupTestFlushEvents();

    int fixed_w = 0, fixed_h = 0, x = 0, y = 0;
    iupTestPixelSize(fixed, &fixed_w, &fixed_h);
    iupTestPosition(fixed, &x, &y);
    // MARGIN=5x7 puts 5 pixels at the side and 7 at the top.
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 7);
    int down_x = 0, down_y = 0;
    iupTestPosition(down, &down_x, &down_y);
    EXPECT_EQ(down_x, 5);
    // The second row starts below the top margin, the first row and the gap. If `fixed` is 80
    // pixels high, that is 7 + 80 + 10 = 97.
    EXPECT_EQ(down_y, 7 + fixed_h + 10);

    // Growing the window: only what may expand grows, each its own way.
    int sizes[4][2];
    Ihandle* elements[4] = {fixed, across, down, both};
    // The second index is 0 for the width and 1 for the height, here and in `grown`.
    for (int i = 0; i < 4; ++i)
        iupTestPixelSize(elements[i], &sizes[i][0], &sizes[i][1]);
    int dialog_w = 0, dialog_h = 0;
    iupTestPixelSize(dialog, &dialog_w, &dialog_h);
    EXPECT_GE(dialog_w, 450);
    EXPECT_GE(dialog_h, 300);
    iupTestResize(dialog, dialog_w + 200, dialog_h + 100);
    // The new size reaches the elements only as GTK handles the events, so they are measured after
    // this.
    iupTestFlushEvents();
    int grown[4][2];
    for (int i = 0; i < 4; ++i)
        iupTestPixelSize(elements[i], &grown[i][0], &grown[i][1]);
    EXPECT_EQ(grown[0][0], sizes[0][0]);
    EXPECT_EQ(grown[0][1], sizes[0][1]);
    EXPECT_GT(grown[1][0], sizes[1][0]);
    EXPECT_EQ(grown[1][1], sizes[1][1]);
    EXPECT_EQ(grown[2][0], sizes[2][0]);
    EXPECT_GT(grown[2][1], sizes[2][1]);
    EXPECT_GT(grown[3][0], sizes[3][0]);
    EXPECT_GT(grown[3][1], sizes[3][1]);

    // Never smaller than MINSIZE.
    iupTestResize(dialog, 100, 100);
    iupTestFlushEvents();
    iupTestPixelSize(dialog, &dialog_w, &dialog_h);
    EXPECT_GE(dialog_w, 450);
    EXPECT_GE(dialog_h, 300);
}

TEST_F(Layer, ShowXYCentresTheDialog)
{
    Ihandle* dialog = shown_dialog(IupSetAttributes(IupCanvas("cdGraph"), "SIZE=100x100"));
    int x = 0, y = 0, width = 0, height = 0;
    iupTestPosition(dialog, &x, &y);
    iupTestPixelSize(dialog, &width, &height);
    GdkRectangle area = work_area();
    EXPECT_NEAR(x, (area.width - width) / 2, 1);
    EXPECT_NEAR(y, (area.height - height) / 2, 1);
    EXPECT_STREQ(IupGetAttribute(dialog, "TITLE"), nullptr);
    IupSetAttribute(dialog, "TITLE", "Quorlith");
    EXPECT_STREQ(IupGetAttribute(dialog, "TITLE"), "Quorlith");
}

namespace {

// A callback receives the element and no data of the test's own, so the handler reports through
// these. A test sets the count to zero before it relies on it.
int presses = 0;
Ihandle* pressed = nullptr;

int count_press(Ihandle* button)
{
    ++presses;
    pressed = button;
    return IUP_DEFAULT;
}

}  // namespace

TEST_F(Layer, PressRunsTheBoundActionWithTheButton)
{
    Ihandle* bound = IupButton("Open", "btnOpen");
    Ihandle* unbound = IupButton("Graph", "btnGraph");
    EXPECT_EQ(IupSetCallback(bound, "ACTION", count_press), nullptr);
    EXPECT_EQ(IupGetCallback(bound, "ACTION"), count_press);
    // Binding a callback empties ACTION, while the button without one keeps its action name there.
    EXPECT_EQ(IupGetAttribute(bound, "ACTION"), nullptr);
    EXPECT_STREQ(IupGetAttribute(unbound, "ACTION"), "btnGraph");
    presses = 0;
    // The dialog does not exist yet, so a press works on an unmapped button too.
    EXPECT_EQ(iupTestPress(bound), IUP_DEFAULT);
    EXPECT_EQ(presses, 1);
    shown_dialog(IupHbox(bound, unbound, nullptr));
    EXPECT_EQ(iupTestPress(bound), IUP_DEFAULT);
    // With no handler bound the press still answers IUP_DEFAULT, and the count stays at 2.
    EXPECT_EQ(iupTestPress(unbound), IUP_DEFAULT);
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(pressed, bound);
}

namespace {

// What the queued steps share. They hold a plain pointer to it, so it has to outlive every step
// that is still queued.
struct LoopScript {
    Ihandle* first;
    Ihandle* second;
    std::vector<std::string> steps;
};

void never_reached(void* data)
{
    static_cast<LoopScript*>(data)->steps.push_back("loop went on");
}

// Each step queues the next, so the loop looks at the visible dialogs
// between steps.
void close_second(void* data)
{
    LoopScript* script = static_cast<LoopScript*>(data);
    script->steps.push_back(iupTestIsVisible(script->second) ? "second still shown" : "?");
    IupHide(script->second);
    // The last dialog has just been hidden, so the loop should stop before it gets to this work.
    iupTestLater(never_reached, data);
}

void close_first(void* data)
{
    LoopScript* script = static_cast<LoopScript*>(data);
    script->steps.push_back("close first");
    // The second dialog is still visible after this, so the loop has to go on and run the step
    // queued next.
    iupTestCloseBox(script->first);
    iupTestLater(close_second, data);
}

}  // namespace

TEST_F(Layer, LoopRunsUntilTheLastVisibleDialogIsHidden)
{
    LoopScript script{nullptr, nullptr, {}};
    script.first = shown_dialog(IupCanvas("cdGraph"));
    script.second = shown_dialog(IupCanvas("cdGraph"));
    iupTestLater(close_first, &script);
    EXPECT_EQ(IupMainLoop(), IUP_NOERROR);
    EXPECT_EQ(script.steps, (std::vector<std::string>{"close first", "second still shown"}));
    // A close box hides without destroying.
    EXPECT_FALSE(iupTestIsVisible(script.first));
    EXPECT_STREQ(iupTestKind(script.first), "dialog");
    // The work queued by close_second is still waiting. It has to run here, while `script` exists,
    // because IupClose also handles pending events and would run it after the test body has ended.
    iupTestFlushEvents();
    EXPECT_EQ(script.steps.back(), "loop went on");
}

TEST_F(Layer, LoopEndsWhenAHandlerDestroysTheLastDialog)
{
    Ihandle* button = IupButton("Create", "btnCreate");
    IupSetCallback(button, "ACTION", [](Ihandle* pressed_button) -> int {
        // The handler destroys the dialog that holds the very button being pressed. No visible
        // dialog is left, so the loop ends by itself.
        IupDestroy(IupGetDialog(pressed_button));
        return IUP_DEFAULT;
    });
    shown_dialog(IupVbox(button, nullptr));
    // A lambda without captures converts to the plain function pointer wanted here, so the button
    // travels as the data.
    iupTestLater([](void* data) { iupTestPress(static_cast<Ihandle*>(data)); }, button);
    EXPECT_EQ(IupMainLoop(), IUP_NOERROR);
    EXPECT_EQ(IupGetHandle("anything"), nullptr);
}

TEST_F(Layer, PopupWaitsUntilItsDialogIsHiddenAndCloseEndsTheLoop)
{
    Ihandle* button = IupButton("Close", "btnClose");
    IupSetCallback(button, "ACTION", [](Ihandle*) -> int { return IUP_CLOSE; });
    Ihandle* main_window = shown_dialog(IupCanvas("cdGraph"));
    Ihandle* modal = IupDialog(IupVbox(button, nullptr));
    // Queued beforehand, because IupPopup does not return until the dialog is hidden. The work
    // runs from inside its loop.
    iupTestLater([](void* data) { IupHide(static_cast<Ihandle*>(data)); }, modal);
    // The main window stays visible throughout, so the popup must wait for its own dialog and not
    // for the number of visible ones.
    EXPECT_EQ(IupPopup(modal, IUP_CURRENT, IUP_CURRENT), IUP_NOERROR);
    EXPECT_FALSE(iupTestIsVisible(modal));

    // A handler's IUP_CLOSE ends the loop although a dialog is still shown.
    IupShowXY(modal, IUP_CURRENT, IUP_CURRENT);
    iupTestLater([](void* data) { iupTestPress(static_cast<Ihandle*>(data)); }, button);
    // Two dialogs are visible here, so the visible count alone would keep this loop running.
    EXPECT_EQ(IupMainLoop(), IUP_NOERROR);
    EXPECT_TRUE(iupTestIsVisible(main_window));
}

TEST_F(Layer, MapMakesNativeWindowsWithoutShowing)
{
    Ihandle* canvas = IupSetAttributes(IupCanvas("cdImgPreview"), "EXPAND=NO, SIZE=20x20");
    Ihandle* dialog = IupDialog(IupVbox(canvas, nullptr));
    // Before mapping, the element has no native window to draw on, so no drawing canvas is made.
    EXPECT_EQ(cdCreateCanvas(cdContextIup(), canvas), nullptr);
    EXPECT_EQ(IupMap(dialog), IUP_NOERROR);
    EXPECT_FALSE(iupTestIsVisible(dialog));
    cdCanvas* drawing = cdCreateCanvas(cdContextIup(), canvas);
    EXPECT_NE(drawing, nullptr);
    // Laid out already, at the size it will be shown with.
    int char_width = 0, char_height = 0;
    default_char_size(&char_width, &char_height);
    int width = 0, height = 0;
    iupTestPixelSize(canvas, &width, &height);
    EXPECT_EQ(width, 20 * char_width / 4);
    EXPECT_EQ(height, 20 * char_height / 8);
}

TEST_F(Layer, CanvasPixelsReadBackWithTheYAxisInverted)
{
    Ihandle* canvas = IupSetAttributes(IupCanvas("cdImgPreview"), "EXPAND=NO, SIZE=20x20");
    Ihandle* dialog = IupDialog(IupVbox(canvas, nullptr));
    IupMap(dialog);
    cdCanvas* drawing = cdCreateCanvas(cdContextIup(), canvas);
    ASSERT_NE(drawing, nullptr);
    EXPECT_EQ(iupTestCanvasPixel(canvas, 0, 0), -1);

    cdCanvasActivate(drawing);
    int width = 0, height = 0;
    iupTestPixelSize(canvas, &width, &height);
    cdCanvasClear(drawing);
    // Inverting gives height - 1 - y. For a height of 40, row 0 becomes 39 and row 39 becomes 0,
    // so the same call converts in both directions.
    EXPECT_EQ(cdCanvasInvertYAxis(drawing, 0), height - 1);
    EXPECT_EQ(cdCanvasInvertYAxis(drawing, height - 1), 0);
    const long grey = cdEncodeColor(64, 64, 64);
    EXPECT_EQ(grey, 0x404040);
    // Red is the highest byte and blue the lowest. Three different parts are needed to show the
    // order, which the grey above cannot.
    EXPECT_EQ(cdEncodeColor(1, 2, 3), 0x010203);
    // The inverted 0 is the top row, so this pixel is read back below at column 0, row 0.
    cdCanvasPixel(drawing, 0, cdCanvasInvertYAxis(drawing, 0), grey);
    cdCanvasPixel(drawing, 1, cdCanvasInvertYAxis(drawing, 0), cdEncodeColor(0, 0, 0));
    cdCanvasPixel(drawing, 1, cdCanvasInvertYAxis(drawing, 1), cdEncodeColor(128, 128, 128));
    // y counts upwards: row 0 is the bottom row.
    cdCanvasPixel(drawing, 2, 0, cdEncodeColor(255, 0, 0));
    // Both columns lie just outside the picture, and the writes must be dropped. If the first were
    // moved to the nearest column, the bottom right corner would turn black and its check below
    // would fail.
    cdCanvasPixel(drawing, width, 0, 0);
    cdCanvasPixel(drawing, -1, 0, 0);
    cdCanvasDeactivate(drawing);
    cdCanvasFlush(drawing);

    EXPECT_EQ(iupTestCanvasPixel(canvas, 0, 0), 0x404040);
    EXPECT_EQ(iupTestCanvasPixel(canvas, 1, 0), 0x000000);
    // Nothing was drawn here, so it keeps the white of the clear.
    EXPECT_EQ(iupTestCanvasPixel(canvas, 0, 1), 0xFFFFFF);
    EXPECT_EQ(iupTestCanvasPixel(canvas, 1, 1), 0x808080);
    EXPECT_EQ(iupTestCanvasPixel(canvas, 2, height - 1), 0xFF0000);
    EXPECT_EQ(iupTestCanvasPixel(canvas, width - 1, height - 1), 0xFFFFFF);
    EXPECT_EQ(iupTestCanvasPixel(canvas, width, 0), -1);

    // Clearing makes every pixel white again.
    cdCanvasActivate(drawing);
    cdCanvasClear(drawing);
    // Read without a flush: the pixel comes from the picture the canvas keeps, not from the
    // screen.
    EXPECT_EQ(iupTestCanvasPixel(canvas, 0, 0), 0xFFFFFF);
}

// A program that was refused a canvas can go on with its drawing calls. For most of these calls,
// getting through without a crash is the whole check.
TEST_F(Layer, CallsOnANullCanvasDoNothing)
{
    EXPECT_EQ(cdCreateCanvas(cdContextIup(), nullptr), nullptr);
    cdCanvasActivate(nullptr);
    cdCanvasClear(nullptr);
    cdCanvasInvertYAxis(nullptr, 3);
    cdCanvasPixel(nullptr, 0, 0, 0);
    cdCanvasDeactivate(nullptr);
    cdCanvasFlush(nullptr);
    cdKillCanvas(nullptr);
}

namespace {

// The canvas every paint draws on, whichever element asked for it. It must be set before a dialog
// with this handler is shown.
cdCanvas* painter_canvas = nullptr;
int paints = 0;

// Paints like keyscope's preview: activate, clear, one pixel, flush.
int paint_preview(Ihandle*, float x, float y)
{
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    ++paints;
    cdCanvasActivate(painter_canvas);
    cdCanvasClear(painter_canvas);
    cdCanvasPixel(painter_canvas, 0, cdCanvasInvertYAxis(painter_canvas, 0), 0);
    cdCanvasDeactivate(painter_canvas);
    cdCanvasFlush(painter_canvas);
    return 0;
}

}  // namespace

TEST_F(Layer, APaintCallsActionAndAFlushStartsNoLoopOfPaints)
{
    Ihandle* canvas = IupSetAttributes(IupCanvas("cdImgPreview"), "EXPAND=NO, SIZE=20x20");
    IupSetCallback(canvas, "ACTION", paint_preview);
    Ihandle* dialog = IupDialog(IupVbox(canvas, nullptr));
    // Mapping before showing lets the drawing canvas exist by the time the first paint calls the
    // handler.
    IupMap(dialog);
    painter_canvas = cdCreateCanvas(cdContextIup(), canvas);
    paints = 0;
    IupShowXY(dialog, IUP_CENTER, IUP_CENTER);
    iupTestFlushEvents();
    // The handler's own flush queues another paint, which only shows the picture. If that one
    // called ACTION too, each paint would bring the next and the events would never run out.
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(iupTestCanvasPixel(canvas, 0, 0), 0x000000);
    iupTestFlushEvents();
    EXPECT_EQ(paints, 1);

    // Painting from a handler shows the picture without asking ACTION again.
    paint_preview(canvas, 0.0f, 0.0f);
    iupTestFlushEvents();
    EXPECT_EQ(paints, 2);

    // An older window's paint draws on the newest canvas, as the Key Tester
    // does; the newest one then shows its picture without painting again.
    Ihandle* newer = IupSetAttributes(IupCanvas("cdImgPreview"), "EXPAND=NO, SIZE=20x20");
    IupSetCallback(newer, "ACTION", paint_preview);
    Ihandle* newer_dialog = IupDialog(IupVbox(newer, nullptr));
    IupMap(newer_dialog);
    painter_canvas = cdCreateCanvas(cdContextIup(), newer);
    IupShowXY(newer_dialog, IUP_CENTER, IUP_CENTER);
    iupTestFlushEvents();
    // The newer canvas is painted for the first time, and the older one is not asked again.
    EXPECT_EQ(paints, 3);
    IupHide(dialog);
    IupShowXY(dialog, IUP_CURRENT, IUP_CURRENT);
    iupTestFlushEvents();
    // Showing the older window again calls its ACTION once, which draws on the newer canvas. The
    // flush then repaints the newer one from its picture, so the count is 4 and not 5.
    EXPECT_EQ(paints, 4);
    EXPECT_EQ(iupTestCanvasPixel(newer, 0, 0), 0x000000);
    // IupClose releases the drawings, so the pointer is dropped before it goes stale.
    painter_canvas = nullptr;
}

TEST_F(Layer, AnsweredFileDialogShowsNoWindow)
{
    Ihandle* dialog = IupFileDlg();
    IupSetAttribute(dialog, "DIALOGTYPE", "OPEN");
    IupSetAttribute(dialog, "MULTIPLEFILES", "NO");
    IupSetAttribute(dialog, "FILTER", "*.png;*.jpg");
    IupSetAttribute(dialog, "TITLE", "Select PNG File...");
    // Answers queue up and each popup takes the oldest: the first one below gets the path, the
    // second the cancel.
    iupTestAnswerFileDlg("/tmp/photo.png");
    iupTestCancelFileDlg();
    EXPECT_EQ(IupPopup(dialog, IUP_CURRENT, IUP_CURRENT), IUP_NOERROR);
    EXPECT_EQ(IupGetInt(dialog, "STATUS"), 0);
    EXPECT_STREQ(IupGetAttribute(dialog, "VALUE"), "/tmp/photo.png");
    // A file dialog counts as its own dialog.
    EXPECT_EQ(IupGetDialog(dialog), dialog);
    EXPECT_EQ(IupPopup(dialog, IUP_CURRENT, IUP_CURRENT), IUP_NOERROR);
    EXPECT_EQ(IupGetInt(dialog, "STATUS"), -1);
    IupDestroy(dialog);
}

namespace {

// Copies of what the chooser showed, since the checks run after it has been dismissed.
struct ChooserSeen {
    std::string title;
    std::string filter;
    std::string folder;
    bool open_action = false;
};

// Runs while the real chooser is up, in the loop that waits for it.
void cancel_chooser(void* data)
{
    ChooserSeen* seen = static_cast<ChooserSeen*>(data);
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at; at = at->next) {
        if (!GTK_IS_FILE_CHOOSER_DIALOG(at->data))
            continue;
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(at->data);
        seen->title = gtk_window_get_title(GTK_WINDOW(chooser));
        seen->open_action = gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_OPEN;
        // GTK hands over a new string, or null when the folder is not a local one, so it is copied
        // and freed.
        if (gchar* folder = gtk_file_chooser_get_current_folder(chooser)) {
            seen->folder = folder;
            g_free(folder);
        }
        if (GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser)) {
            // The patterns are read from the filter's variant form. Printed as text, each pattern
            // stands in single quotes, which is what the test searches for.
            GVariant* patterns = gtk_file_filter_to_gvariant(filter);
            gchar* text = g_variant_print(patterns, FALSE);
            seen->filter = text;
            g_free(text);
            // The variant may come with a floating reference. Sinking it first makes the unref
            // release it properly.
            g_variant_unref(g_variant_ref_sink(patterns));
        }
        // The popup is waiting for this response, and without it the test would hang.
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    }
    // Frees the list only, as the windows in it still belong to GTK.
    g_list_free(windows);
}

}  // namespace

TEST_F(Layer, FileDialogWithoutAnAnswerShowsGtksChooser)
{
    Ihandle* dialog = IupFileDlg();
    IupSetAttribute(dialog, "DIALOGTYPE", "OPEN");
    IupSetAttribute(dialog, "MULTIPLEFILES", "NO");
    IupSetAttribute(dialog, "FILTER", "*.png;*.jpg");
    IupSetAttribute(dialog, "TITLE", "Select PNG File...");
    ChooserSeen seen;
    // No answer is queued, so the popup opens a real chooser and blocks. The work that dismisses
    // it has to be waiting already.
    iupTestLater(cancel_chooser, &seen);
    EXPECT_EQ(IupPopup(dialog, IUP_CURRENT, IUP_CURRENT), IUP_NOERROR);
    EXPECT_EQ(seen.title, "Select PNG File...");
    EXPECT_TRUE(seen.open_action);
    // FILTER is split at the semicolon, so each pattern must appear as one of its own.
    EXPECT_NE(seen.filter.find("'*.png'"), std::string::npos) << seen.filter;
    EXPECT_NE(seen.filter.find("'*.jpg'"), std::string::npos) << seen.filter;
    gchar* here = g_get_current_dir();
    EXPECT_EQ(seen.folder, here) << "it opens on the working directory";
    g_free(here);
    EXPECT_EQ(IupGetInt(dialog, "STATUS"), -1);
    // A cancelled dialog leaves VALUE unset.
    EXPECT_EQ(IupGetAttribute(dialog, "VALUE"), nullptr);
}

TEST_F(Layer, ElementsKnowTheirKindAndChildren)
{
    Ihandle* label = IupLabel("Name:");
    Ihandle* field = IupText("txtName");
    Ihandle* row = IupHbox(label, field, nullptr);
    Ihandle* dialog = IupDialog(IupVbox(row, nullptr));
    EXPECT_STREQ(iupTestKind(dialog), "dialog");
    ASSERT_EQ(iupTestChildCount(dialog), 1);
    Ihandle* column = iupTestChild(dialog, 0);
    EXPECT_STREQ(iupTestKind(column), "vbox");
    EXPECT_EQ(iupTestChild(column, 0), row);
    EXPECT_STREQ(iupTestKind(row), "hbox");
    EXPECT_EQ(iupTestChildCount(row), 2);
    EXPECT_EQ(iupTestChild(row, 0), label);
    EXPECT_EQ(iupTestChild(row, 1), field);
    // The row has positions 0 and 1, and one past the end gives null.
    EXPECT_EQ(iupTestChild(row, 2), nullptr);
    EXPECT_EQ(IupGetDialog(field), dialog);
    EXPECT_STREQ(IupGetAttribute(label, "TITLE"), "Name:");
    // The elements made from here on have no parent. IupClose finds them as roots and destroys
    // them.
    EXPECT_STREQ(iupTestKind(IupFileDlg()), "filedlg");
    EXPECT_STREQ(iupTestKind(IupList("lstImages")), "list");
    EXPECT_STREQ(iupTestKind(IupCanvas("cdGraph")), "canvas");
    EXPECT_STREQ(iupTestKind(IupButton("Open", "btnOpen")), "button");
}

// Uses no fixture, so the layer is closed here: tests that opened it have closed it again.
TEST(LayerClosed, NothingIsMadeBeforeOpen)
{
    EXPECT_EQ(IupButton("Open", "btnOpen"), nullptr);
    EXPECT_EQ(IupDialog(nullptr), nullptr);
    EXPECT_EQ(IupMainLoop(), IUP_ERROR);
}

TEST(LayerClose, DestroysDialogsAndNamedElementsAndDrawings)
{
    int argc = 0;
    char** argv = nullptr;
    ASSERT_EQ(IupOpen(&argc, &argv), IUP_NOERROR);
    // A hidden form, a shown window, a field left outside any dialog but
    // named, and a drawing canvas nobody killed: all go at IupClose (the
    // sanitizer run finds any that stays).
    Ihandle* orphan = IupText("txtName");
    IupSetHandle("txtName", orphan);
    IupDialog(IupVbox(IupText("txtWidth"), nullptr));
    Ihandle* canvas = IupSetAttributes(IupCanvas("cdImgPreview"), "SIZE=10x10");
    Ihandle* shown = shown_dialog(IupVbox(canvas, nullptr));
    ASSERT_NE(cdCreateCanvas(cdContextIup(), canvas), nullptr);
    EXPECT_TRUE(iupTestIsVisible(shown));
    IupClose();
    ASSERT_EQ(IupOpen(&argc, &argv), IUP_NOERROR);
    EXPECT_EQ(IupGetHandle("txtName"), nullptr) << "no name outlives its element";
    IupClose();
}
