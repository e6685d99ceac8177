/*
 * Checks the main window's element tree, its pixel layout once shown, and how the program starts
 * and ends. The MainWindow fixture opens IUP and builds a fresh dialog for each test, then
 * destroys it and closes IUP, so no test inherits another's window. Elements are reached by
 * position, first the row and then the child, because the window registers no handle names. The
 * KeyscopeRun tests go through the whole program instead: one inside this process, closed by a
 * queued callback, the other as a child process without a display.
 */
#include "iupgtk_test.h"
#include "keyscope.h"
#include "testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        int argc = 0;
        char** argv = nullptr;
        ASSERT_EQ(IupOpen(&argc, &argv), IUP_NOERROR);
        ASSERT_EQ(dialog_main(&dialog), IUP_DEFAULT);
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override
    {
        IupDestroy(dialog);
        IupClose();
    }
    Ihandle* row(int position) { return iupTestChild(iupTestChild(dialog, 0), position); }
    Ihandle* dialog = nullptr;
};

// A null title or action is not checked. Settings left out of an initialiser are zeroed, and the
// null name makes expect_element skip them.
struct Expected {
    const char* kind;
    const char* title;
    const char* action;
    const char* settings[4][2];
};

void expect_element(Ihandle* element, const Expected& expected)
{
    ASSERT_NE(element, nullptr);
    EXPECT_STREQ(iupTestKind(element), expected.kind);
    if (expected.title) {
        EXPECT_STREQ(IupGetAttribute(element, "TITLE"), expected.title);
    }
    if (expected.action) {
        EXPECT_STREQ(IupGetAttribute(element, "ACTION"), expected.action);
    }
    for (const auto& setting : expected.settings) {
        if (setting[0]) {
            EXPECT_STREQ(IupGetAttribute(element, setting[0]), setting[1])
                << (expected.title ? expected.title : expected.action) << " " << setting[0];
        }
    }
}

// Ordered as the buttons stand in the first row, because the tests index it by child position.
const char* const aButtonTitles[] = {"Open", "Create", "Import", "Graph", "Stats", "Tools"};

}  // namespace

TEST_F(MainWindow, HoldsItsElementsInLayoutOrder)
{
    expect_element(dialog, {"dialog", "Quorlith", nullptr,
                            {{"RESIZE", "YES"}, {"MINSIZE", "450x300"}}});
    ASSERT_EQ(iupTestChildCount(dialog), 1);
    Ihandle* column = iupTestChild(dialog, 0);
    expect_element(column, {"vbox", nullptr, nullptr,
                            {{"MARGIN", "5x5"}, {"GAP", "10"}, {"ALIGNMENT", "ALEFT"}}});
    ASSERT_EQ(iupTestChildCount(column), 3);
    for (int i = 0; i < 3; ++i)
        expect_element(row(i), {"hbox", nullptr, nullptr, {{"ALIGNMENT", "ATOP"}}});

    ASSERT_EQ(iupTestChildCount(row(0)), 6);
    for (int i = 0; i < 6; ++i)
        expect_element(iupTestChild(row(0), i),
                       {"button", aButtonTitles[i], nullptr, {{"EXPAND", "NO"}, {"SIZE", "80x"}}});
    // Four buttons act through their handlers; Graph and Stats keep only
    // their action names, under which nothing is registered.
    const Icallback handlers[] = {btnOpenCallback, btnCreateCallback, btnImportCallback,
                                  nullptr,         nullptr,           btnToolsCallback};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(IupGetCallback(iupTestChild(row(0), i), "ACTION"), handlers[i])
            << aButtonTitles[i];
    EXPECT_STREQ(IupGetAttribute(iupTestChild(row(0), 3), "ACTION"), "btnGraph");
    EXPECT_STREQ(IupGetAttribute(iupTestChild(row(0), 4), "ACTION"), "btnStats");

    ASSERT_EQ(iupTestChildCount(row(1)), 2);
    expect_element(iupTestChild(row(1), 0),
                   {"list",
                    nullptr,
                    "lstImages",
                    {{"EXPAND", "VERTICAL"},
                     {"SCROLLBAR", "YES"},
                     {"AUTOHIDE", "YES"},
                     {"SIZE", "100x100"}}});
    expect_element(iupTestChild(row(1), 1), {"canvas", nullptr, "cdGraph", {{"EXPAND", "YES"}}});
    ASSERT_EQ(iupTestChildCount(row(2)), 2);
    expect_element(iupTestChild(row(2), 0),
                   {"canvas", nullptr, "cdPreview", {{"EXPAND", "NO"}, {"SIZE", "100x100px"}}});
    expect_element(iupTestChild(row(2), 1),
                   {"text",
                    nullptr,
                    "txtInfo",
                    {{"EXPAND", "HORIZONTAL"}, {"SIZE", "400x100"}, {"MULTILINE", "YES"}}});
    // The main window registers no handle names.
    EXPECT_EQ(IupGetHandle("txtInfo"), nullptr);
    EXPECT_EQ(IupGetHandle("cdPreview"), nullptr);
}

TEST_F(MainWindow, IsLaidOutInRowsAndCentred)
{
    // Positions and sizes are settled when the dialog is mapped and shown, so it is shown and the
    // events flushed before measuring.
    IupShowXY(dialog, IUP_CENTER, IUP_CENTER);
    iupTestFlushEvents();
    ASSERT_TRUE(iupTestIsVisible(dialog));
    int width = 0, height = 0;
    iupTestPixelSize(dialog, &width, &height);
    EXPECT_GE(width, 450);
    EXPECT_GE(height, 300);

    // Six buttons side by side along the top, inside the margin.
    int x = 0, y = 0, button_w = 0, button_h = 0;
    // Starts at the left margin of 5. Each button must begin where the one before it ends: if the
    // first were 80 pixels wide, the second would stand at 85, as there is no gap within a row.
    int next_x = 5;
    for (int i = 0; i < 6; ++i) {
        Ihandle* button = iupTestChild(row(0), i);
        iupTestPosition(button, &x, &y);
        iupTestPixelSize(button, &button_w, &button_h);
        EXPECT_EQ(x, next_x) << aButtonTitles[i];
        EXPECT_EQ(y, 5) << aButtonTitles[i];
        next_x = x + button_w;
    }
    // Below them the list beside the growing canvas, and below that the
    // preview beside the info text; rows ten pixels apart.
    Ihandle* list = iupTestChild(row(1), 0);
    Ihandle* graph = iupTestChild(row(1), 1);
    Ihandle* preview = iupTestChild(row(2), 0);
    Ihandle* info = iupTestChild(row(2), 1);
    int list_x = 0, list_y = 0, list_w = 0, list_h = 0;
    iupTestPosition(list, &list_x, &list_y);
    iupTestPixelSize(list, &list_w, &list_h);
    EXPECT_EQ(list_x, 5);
    // button_h is left over from the last button in the loop. Top margin, button row and gap add
    // up: a button 30 high would put the list at 5 + 30 + 10 = 45.
    EXPECT_EQ(list_y, 5 + button_h + 10);
    int graph_w = 0, graph_h = 0;
    iupTestPosition(graph, &x, &y);
    iupTestPixelSize(graph, &graph_w, &graph_h);
    EXPECT_EQ(x, 5 + list_w);
    EXPECT_EQ(y, list_y);
    EXPECT_EQ(5 + list_w + graph_w + 5, width);
    int preview_x = 0, preview_y = 0, preview_w = 0, preview_h = 0;
    iupTestPosition(preview, &preview_x, &preview_y);
    iupTestPixelSize(preview, &preview_w, &preview_h);
    EXPECT_EQ(preview_x, 5);
    EXPECT_EQ(preview_y, list_y + list_h + 10);
    int info_w = 0, info_h = 0;
    iupTestPosition(info, &x, &y);
    iupTestPixelSize(info, &info_w, &info_h);
    EXPECT_EQ(x, 5 + preview_w);
    EXPECT_EQ(y, preview_y);
    EXPECT_EQ(5 + preview_w + info_w + 5, width);
    // The taller of the two elements sets the height of the last row, with the bottom margin after
    // it.
    EXPECT_EQ(preview_y + std::max(preview_h, info_h) + 5, height);

    // Nothing is drawn on either canvas.
    EXPECT_EQ(iupTestCanvasPixel(graph, 0, 0), -1);
    EXPECT_EQ(iupTestCanvasPixel(preview, 0, 0), -1);
}

TEST_F(MainWindow, GraphAndStatsDoNothing)
{
    IupShowXY(dialog, IUP_CENTER, IUP_CENTER);
    iupTestFlushEvents();
    testing::internal::CaptureStdout();
    EXPECT_EQ(iupTestPress(iupTestChild(row(0), 3)), IUP_DEFAULT);
    EXPECT_EQ(iupTestPress(iupTestChild(row(0), 4)), IUP_DEFAULT);
    iupTestFlushEvents();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(iupTestIsVisible(dialog));
    // The main window is still the newest, so neither press opened another.
    EXPECT_EQ(iupTestNewestDialog(), dialog);
}

namespace {

// Runs from the event loop inside keyscope_main. `title` points to a string in the waiting test,
// which outlives the call; the window's title is copied before the close box is used.
void close_main_window(void* title)
{
    Ihandle* newest = iupTestNewestDialog();
    *static_cast<std::string*>(title) = newest ? IupGetAttribute(newest, "TITLE") : "";
    iupTestCloseBox(newest);
}

}  // namespace

TEST(KeyscopeRun, ClosingTheMainWindowEndsWithStatusZero)
{
    std::string title;
    // Has to be queued first, because keyscope_main does not return until the window is closed.
    iupTestLater(close_main_window, &title);
    char program[] = "keyscope";
    char option[] = "-i=ignored";
    char* argv[] = {program, option, nullptr};
    testing::internal::CaptureStdout();
    EXPECT_EQ(keyscope_main(2, argv), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(title, "Quorlith");
}

TEST(KeyscopeRun, WithoutADisplayPrintsIupOpenFailed)
{
    // Copied, because unsetenv may invalidate the pointers getenv gave.
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    std::string wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
    // The child inherits this process's environment, and GTK can connect through either variable,
    // so both have to go.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    RunResult plain = run_program(KEYSCOPE, {KEYSCOPE});
    RunResult with_arguments = run_program(KEYSCOPE, {KEYSCOPE, "-w=3", "word", "-"});
    // Put back for tests that run later; a variable that was unset or empty stays unset.
    if (!display.empty())
        setenv("DISPLAY", display.c_str(), 1);
    if (!wayland.empty())
        setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);

    EXPECT_EQ(plain.out, "IupOpen() failed");
    // run_program reports a death by signal as more than 128, so 16 is a regular exit code.
    EXPECT_EQ(plain.status, 16);
    EXPECT_EQ(with_arguments.out, "IupOpen() failed");
    EXPECT_EQ(with_arguments.status, 16);
}
