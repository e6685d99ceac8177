/*
 * Drives keyscope's Key Tester window as a user would, opening it, typing a key, pressing a
 * button, then checking the printed text, the key box and the pixels. A fixture holds the dialogs
 * a test opens and reaches their controls by position in the window's tree. The usual order is to
 * create or open a database, open a tester, press, and read the canvas, since the buttons act on
 * whichever database is current at that moment. Database record, picture and drawing canvas are
 * globals of the program, so several windows share them and the fixture must put them in order
 * between tests.
 */
#include "support.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using support::open_database;
using support::output_of;

namespace {

// Colours are packed as 0xRRGGBB, the form the pixel readers are compared with. Four colours paint
// as 0, 64, 128 and white, three as 0, 85 and white, so the highest index is full white and not
// one more equal step. A single colour paints white.
const long kBlack = 0x000000, kGrey64 = 0x404040, kGrey85 = 0x555555, kGrey128 = 0x808080, kWhite = 0xFFFFFF;

// Each test runs in its own scratch folder. Dialogs opened through open_tester() are destroyed at
// the end, so tests need not clean up even after a fatal assertion.
class KeyTester : public support::InScratch {
protected:
    void TearDown() override
    {
        // The CD canvas goes before the dialogs that own the drawing surfaces, and the global is
        // cleared so that no later code meets a pointer to a killed canvas.
        cdKillCanvas(cd);
        cd = nullptr;
        for (Ihandle* tester : testers_)
            IupDestroy(tester);
        support::InScratch::TearDown();
    }

    void create(const char* name, int width, int height, int colours)
    {
        // Captured and dropped, so that what creating a database prints stays out of the test's
        // own output.
        output_of([&] { db_create(name, width, height, colours); });
    }

    // Opens a Key Tester as the main window's "Tools" does; returns its dialog
    // and what its first paint printed.
    Ihandle* open_tester(std::string* painted = nullptr)
    {
        // A non-fatal check, because gtest's ASSERT macros return without a value and cannot stand
        // in a function that returns one.
        EXPECT_EQ(btnToolsCallback(nullptr), IUP_DEFAULT);
        // The callback does not hand back its window. The name "txtPermKey" belongs to the newest
        // tester's key box, so going up from there finds the dialog just opened.
        Ihandle* tester = IupGetDialog(IupGetHandle("txtPermKey"));
        testers_.push_back(tester);
        // The first paint happens while events are flushed, so the flush itself has to run inside
        // the capture.
        std::string out = output_of(iupTestFlushEvents);
        if (painted)
            *painted = out;
        return tester;
    }

    // The dialog's only box has three rows: canvas, key box, buttons. Position 0 is "Random Key"
    // and 1 is "Update Preview"; a change in the layout breaks these three helpers first, and
    // Layout pins the order.
    static Ihandle* button(Ihandle* tester, int position)
    {
        return iupTestChild(iupTestChild(iupTestChild(tester, 0), 2), position);
    }
    static Ihandle* key_box(Ihandle* tester) { return iupTestChild(iupTestChild(iupTestChild(tester, 0), 1), 0); }
    static Ihandle* canvas(Ihandle* tester) { return iupTestChild(iupTestChild(iupTestChild(tester, 0), 0), 0); }

    // Events are flushed inside the capture too, so a paint left in the queue would add its own
    // line: a result of "redraw\n" means exactly one paint.
    static std::string press(Ihandle* pressed)
    {
        return output_of([&] {
            EXPECT_EQ(iupTestPress(pressed), IUP_DEFAULT);
            iupTestFlushEvents();
        });
    }
    static std::string press_update(Ihandle* tester, const char* key)
    {
        IupSetAttribute(key_box(tester), "VALUE", key);
        return press(button(tester, 1));
    }
    // Returns the box's text after the press, which is the drawn key, or the old text if the press
    // was refused. The press overwrites the box, so the seed text is set anew on every call.
    static std::string press_random(Ihandle* tester, const char* key)
    {
        IupSetAttribute(key_box(tester), "VALUE", key);
        press(button(tester, 0));
        return IupGetAttribute(key_box(tester), "VALUE");
    }

    // The canvas's top-left corner, row by row.
    static std::vector<long> corner(Ihandle* tester, int width, int height)
    {
        std::vector<long> colours;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                colours.push_back(iupTestCanvasPixel(canvas(tester), x, y));
        return colours;
    }

    // The Key Tester is shown inside the screen's work area and its canvas
    // inside the window; gives the canvas's size in pixels.
    static void expect_on_screen(Ihandle* tester, int* iWidth, int* iHeight)
    {
        EXPECT_TRUE(iupTestIsVisible(tester));
        int iAreaX = 0, iAreaY = 0, iAreaWidth = 0, iAreaHeight = 0;
        iupTestWorkArea(&iAreaX, &iAreaY, &iAreaWidth, &iAreaHeight);
        int iX = 0, iY = 0, iDialogWidth = 0, iDialogHeight = 0;
        iupTestPosition(tester, &iX, &iY);
        iupTestPixelSize(tester, &iDialogWidth, &iDialogHeight);
        EXPECT_GE(iX, iAreaX);
        EXPECT_GE(iY, iAreaY);
        EXPECT_LE(iX + iDialogWidth, iAreaX + iAreaWidth);
        EXPECT_LE(iY + iDialogHeight, iAreaY + iAreaHeight);
        // From here iX and iY are the canvas's position within the dialog, no longer the dialog's
        // on the screen, which is why they are compared with the dialog's size alone.
        iupTestPosition(canvas(tester), &iX, &iY);
        iupTestPixelSize(canvas(tester), iWidth, iHeight);
        EXPECT_GT(*iWidth, 0);
        EXPECT_GT(*iHeight, 0);
        EXPECT_LE(iX + *iWidth, iDialogWidth);
        EXPECT_LE(iY + *iHeight, iDialogHeight);
    }

    // The screen shows the cells of a 2-colour key that fall inside the
    // canvas, one pixel each: checked along the top row, down the left
    // column and at the last cell that shows.
    static void expect_cells_shown(Ihandle* tester, int width, int height, const mpz_t key)
    {
        int iWidth = 0, iHeight = 0;
        expect_on_screen(tester, &iWidth, &iHeight);
        // Clips to the smaller of picture and canvas in each direction: a 20000x1 picture may lose
        // columns but keeps its one row.
        const int iShownX = std::min(width, iWidth), iShownY = std::min(height, iHeight);
        std::vector<std::pair<int, int>> cells;
        for (int x = 0; x < iShownX; x++)
            cells.emplace_back(x, 0);
        // Starts at 1 because (0, 0) is already in the top row.
        for (int y = 1; y < iShownY; y++)
            cells.emplace_back(0, y);
        cells.emplace_back(iShownX - 1, iShownY - 1);
        int iWrong = 0;
        for (auto [x, y] : cells) {
            // With two colours the base-2 digit of a cell is simply a bit of the key: cell (x, y)
            // is bit y * width + x, set for white. The cast widens the product beyond int.
            const long lColour = mpz_tstbit(key, static_cast<mp_bitcnt_t>(y) * width + x) ? kWhite : kBlack;
            const long lShown = iupTestScreenPixel(canvas(tester), x, y);
            // Counts every mismatch but describes only the first, so a wholly wrong picture does
            // not flood the log with thousands of lines.
            if (lShown != lColour && iWrong++ == 0)
                ADD_FAILURE() << "cell (" << x << ", " << y << ") shows " << lShown << ", not " << lColour;
        }
        EXPECT_EQ(iWrong, 0) << "cells shown wrong, of " << cells.size();
    }

private:
    // Dialogs in the order they were opened, newest last; TearDown destroys them.
    std::vector<Ihandle*> testers_;
};

TEST_F(KeyTester, Layout)
{
    create("demo", 3, 2, 3);
    std::string painted;
    Ihandle* tester = open_tester(&painted);
    EXPECT_EQ(painted, "redraw\n") << "the window opens painted";
    EXPECT_EQ(IupGetHandle("txtPermKey"), key_box(tester));
    EXPECT_EQ(IupGetHandle("cdImgPreview"), canvas(tester));
    EXPECT_TRUE(iupTestIsVisible(tester));
    EXPECT_STREQ(IupGetAttribute(tester, "TITLE"), "Key Tester");
    EXPECT_STREQ(IupGetAttribute(tester, "RESIZE"), "YES");
    EXPECT_STREQ(IupGetAttribute(tester, "MINSIZE"), "450x300");
    Ihandle* box = iupTestChild(tester, 0);
    EXPECT_STREQ(IupGetAttribute(box, "MARGIN"), "5x5");
    EXPECT_STREQ(IupGetAttribute(box, "GAP"), "10");
    EXPECT_STREQ(IupGetAttribute(box, "ALIGNMENT"), "ALEFT");
    ASSERT_EQ(iupTestChildCount(box), 3);
    for (int i = 0; i < 3; i++)
        EXPECT_STREQ(IupGetAttribute(iupTestChild(box, i), "ALIGNMENT"), "ATOP");
    EXPECT_STREQ(iupTestKind(canvas(tester)), "canvas");
    // The canvas is sized W by H in character units, not in pixels.
    EXPECT_STREQ(IupGetAttribute(canvas(tester), "SIZE"), "3x2");
    EXPECT_STREQ(IupGetAttribute(canvas(tester), "EXPAND"), "NO");
    EXPECT_STREQ(iupTestKind(key_box(tester)), "text");
    EXPECT_STREQ(IupGetAttribute(key_box(tester), "EXPAND"), "HORIZONTAL");
    EXPECT_STREQ(IupGetAttribute(key_box(tester), "SIZE"), "400x100");
    EXPECT_STREQ(IupGetAttribute(key_box(tester), "MULTILINE"), "YES");
    EXPECT_STREQ(IupGetAttribute(button(tester, 0), "TITLE"), "Random Key");
    EXPECT_STREQ(IupGetAttribute(button(tester, 1), "TITLE"), "Update Preview");
    // A second window while the first is still open, to see where the global names point.
    open_tester();
    EXPECT_NE(IupGetHandle("cdImgPreview"), canvas(tester)) << "the names move to the newer window";
    EXPECT_NE(IupGetHandle("txtPermKey"), key_box(tester));
}

TEST_F(KeyTester, UpdatePreviewPaintsTheTypedKey)
{
    create("four", 2, 2, 4);
    Ihandle* tester = open_tester();
    // Five spellings of one picture. 177 = 1 + 0*4 + 3*16 + 2*64, giving the indices 1, 0, 3, 2.
    // The four cells hold 4^4 = 256 keys and others wrap around: 433 - 256 and -79 + 256 are both
    // 177. Leading white space is skipped and reading stops at the first character after the
    // digits.
    for (const char* key : {"177", "433", "-79", "\n\n  \t177 99", "177abc\n12"}) {
        // Key -1 turns every cell white first, so the picture left by the previous spelling cannot
        // pass for the new one.
        press_update(tester, "-1");
        EXPECT_EQ(press_update(tester, key), "redraw\n");
        EXPECT_EQ(corner(tester, 2, 2), (std::vector<long>{kGrey64, kBlack, kWhite, kGrey128})) << key;
        // The picture holds the colour index, not the grey: cell 2, at (0, 1), has digit 3.
        EXPECT_EQ(gdImageGetPixel(Spdb.pImage, 0, 1), 3);
    }

    // Wider than tall, so that a cell index taken with the height for the
    // width would show. 7574479 has the base-3 digits below, cell 0 first.
    create("wide", 5, 3, 3);
    tester = open_tester();
    press_update(tester, "7574479");
    // Cell (x, y) takes digit y * 5 + x. Cell (1, 1) is digit 6, which is 1; using the height 3
    // instead would pick digit 4, which is 2.
    const std::vector<int> digits = {1, 2, 0, 0, 2, 0, 1, 1, 2, 0, 2, 0, 2, 1, 1};
    const long grey[] = {kBlack, kGrey85, kWhite};
    std::vector<int> indices;
    std::vector<long> colours;
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++)
            indices.push_back(gdImageGetPixel(Spdb.pImage, x, y));
    for (int digit : digits)
        colours.push_back(grey[digit]);
    EXPECT_EQ(indices, digits);
    EXPECT_EQ(corner(tester, 5, 3), colours);

    int iWidth = 0, iHeight = 0;
    iupTestPixelSize(canvas(tester), &iWidth, &iHeight);
    // Without room around the picture the scan below would look at nothing in that direction and
    // still pass.
    ASSERT_GT(iWidth, 5) << "the canvas is sized in character units";
    ASSERT_GT(iHeight, 3);
    int not_white = 0;
    for (int y = 0; y < iHeight; y++)
        for (int x = y < 3 ? 5 : 0; x < iWidth; x++)
            not_white += iupTestCanvasPixel(canvas(tester), x, y) != kWhite;
    EXPECT_EQ(not_white, 0) << "the rest of the canvas is white";
}

TEST_F(KeyTester, KeysWithoutDigitsAndKeyMinusOne)
{
    create("four", 2, 2, 4);
    Ihandle* tester = open_tester();
    // Text without a leading number counts as key 0, all black; the -1 before it makes the change
    // visible.
    for (const char* key : {"", "abc", "+", "x177"}) {
        press_update(tester, "-1");
        press_update(tester, key);
        EXPECT_EQ(corner(tester, 2, 2), std::vector<long>(4, kBlack)) << "[" << key << "]";
    }
    // -1 wraps to 255 = 3 + 3*4 + 3*16 + 3*64, so each cell gets the last index.
    press_update(tester, "-1");
    EXPECT_EQ(corner(tester, 2, 2), std::vector<long>(4, kWhite));

    // The window opened for the four-colour database stays in use: a press follows the current
    // database, not the one the window was opened with.
    create("one", 2, 2, 1);
    press_update(tester, "abc");
    EXPECT_EQ(corner(tester, 2, 2), std::vector<long>(4, kWhite)) << "index 0 is white for one colour";
}

// A fresh Mersenne Twister seeded with the box's number draws the key, so the
// same text always gives the same key.
TEST_F(KeyTester, RandomKeyIsSeededByTheBox)
{
    create("four", 2, 2, 4);
    Ihandle* tester = open_tester();
    struct Case { const char* text; const char* key; };
    // Empty text and text without a number both seed with 0, hence the same key as "0".
    for (Case c : {Case{"", "107"}, Case{"0", "107"}, Case{"1", "59"}, Case{"177", "147"}, Case{" -5\nx", "45"},
                   Case{"words", "107"}}) {
        EXPECT_EQ(press_random(tester, c.text), c.key) << "[" << c.text << "]";
        // A generator kept running between presses would give a different key here.
        EXPECT_EQ(press_random(tester, c.text), c.key) << "the same text again";
    }
    // 147 = 3 + 0*4 + 1*16 + 2*64
    press_random(tester, "177");
    EXPECT_EQ(corner(tester, 2, 2), (std::vector<long>{kWhite, kBlack, kGrey64, kGrey128}));

    create("ten", 4, 3, 10);  // P = 10^12
    // The last seed has 30 digits, more than a 64-bit integer holds.
    for (Case c : {Case{"0", "104902656107"}, Case{"42", "658176330425"},
                   Case{"123456789012345678901234567890", "785614992476"}})
        EXPECT_EQ(press_random(tester, c.text), c.key) << c.text;
}

TEST_F(KeyTester, RandomKeyWithOneColourIsZero)
{
    create("one", 2, 2, 1);
    Ihandle* tester = open_tester();
    // One colour allows 1^4 = 1 key, so whatever the seed, only 0 can be drawn.
    for (const char* text : {"", "999", "-17"}) {
        EXPECT_EQ(press_random(tester, text), "0");
        EXPECT_EQ(corner(tester, 2, 2), std::vector<long>(4, kWhite));
    }
}

TEST_F(KeyTester, EveryKeyTesterActsOnTheNewest)
{
    create("four", 2, 2, 4);
    Ihandle* older = open_tester();
    press_update(older, "177");
    Ihandle* newer = open_tester();
    EXPECT_EQ(corner(newer, 2, 2), (std::vector<long>{kGrey64, kBlack, kWhite, kGrey128}))
        << "a new Key Tester shows the key decoded last";
    EXPECT_STREQ(IupGetAttribute(key_box(newer), "VALUE"), "");

    // The two boxes get different seeds so that the result tells which one was read: 1 would draw
    // 59, 177 draws 147.
    IupSetAttribute(key_box(older), "VALUE", "1");
    IupSetAttribute(key_box(newer), "VALUE", "177");
    EXPECT_EQ(press(button(older, 0)), "redraw\n");
    EXPECT_STREQ(IupGetAttribute(key_box(newer), "VALUE"), "147");
    EXPECT_STREQ(IupGetAttribute(key_box(older), "VALUE"), "1");
    EXPECT_EQ(corner(newer, 2, 2), (std::vector<long>{kWhite, kBlack, kGrey64, kGrey128}));
    // The older window keeps the pixels of its last paint, though the picture behind both has
    // changed.
    EXPECT_EQ(corner(older, 2, 2), (std::vector<long>{kGrey64, kBlack, kWhite, kGrey128}));
}

TEST_F(KeyTester, WithoutADatabaseTheButtonsChangeNothing)
{
    create("four", 2, 2, 4);
    Ihandle* tester = open_tester();
    press_update(tester, "177");
    // Opening a file that does not exist leaves no database open, while the window and its painted
    // picture remain.
    open_database(scratch.file("absent.perm"));

    IupSetAttribute(key_box(tester), "VALUE", "433");
    // The message alone, without "redraw", shows that a refused press does not paint either.
    EXPECT_EQ(press(button(tester, 0)), "No database is open\n");
    EXPECT_EQ(press(button(tester, 1)), "No database is open\n");
    EXPECT_STREQ(IupGetAttribute(key_box(tester), "VALUE"), "433");
    EXPECT_EQ(corner(tester, 2, 2), (std::vector<long>{kGrey64, kBlack, kWhite, kGrey128}));
    // The paint callback is called directly, since the refused presses cause no paint. It still
    // prints its line and clears the canvas, but has no picture to draw.
    EXPECT_EQ(output_of([] { cdImagePreviewRedraw(nullptr, 0.0f, 0.0f); }), "redraw\n");
    iupTestFlushEvents();
    EXPECT_EQ(corner(tester, 2, 2), std::vector<long>(4, kWhite)) << "painting only clears";

    Ihandle* empty = open_tester();
    EXPECT_EQ(press(button(empty, 1)), "No database is open\n");
}

TEST_F(KeyTester, DatabaseWithoutPermutationCount)
{
    create("four", 2, 2, 4);
    Ihandle* tester = open_tester();
    press_update(tester, "177");
    // The record has a size and colours but no P line, so P stays 0. It is not worked out from W,
    // H and C as 4^4 = 256, and the buttons refuse.
    scratch.write("nop.perm", "ID=1\n W=2\n H=2\n C=4\n");
    open_database(scratch.file("nop.perm"));

    IupSetAttribute(key_box(tester), "VALUE", "5");
    EXPECT_EQ(press(button(tester, 0)), "The open database holds no keys: P=0\n");
    EXPECT_EQ(press(button(tester, 1)), "The open database holds no keys: P=0\n");
    EXPECT_STREQ(IupGetAttribute(key_box(tester), "VALUE"), "5");
    output_of([] { cdImagePreviewRedraw(nullptr, 0.0f, 0.0f); });
    iupTestFlushEvents();
    EXPECT_EQ(corner(tester, 2, 2), std::vector<long>(4, kWhite));
}

// A database larger than the screen, in one direction or both, opens a Key
// Tester that fits the screen and shows the cells that fall inside its
// canvas, one pixel each; keys of thousands of digits are typed and drawn in
// it, and keyscope goes on.
TEST_F(KeyTester, DatabasesBeyondTheScreenShowTheCellsInsideTheCanvas)
{
    // 300 times ten digits makes a 3000-digit number. It is within range for 20000 two-colour
    // cells, whose largest key has 6021 digits.
    std::string long_key;
    for (int i = 0; i < 300; i++)
        long_key += "3141592653";
    // Decoding every cell of a square beyond the screen takes minutes: that
    // one is opened from a file with P=1 and shows its fresh picture only.
    struct Case { int width, height; bool bDecode; };
    for (Case c : {Case{20000, 1, true}, Case{1, 20000, true}, Case{3000, 3000, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        if (c.bDecode) {
            create("big", c.width, c.height, 2);
        } else {
            scratch.write("square.perm", "ID=1\n W=" + std::to_string(c.width) + "\n H=" +
                                             std::to_string(c.height) + "\n C=2\n P=1\n");
            open_database(scratch.file("square.perm"));
        }
        Ihandle* tester = open_tester();
        IupSetAttribute(key_box(tester), "VALUE", long_key.c_str());
        iupTestFlushEvents();
        mpz_t mKey;
        mpz_init(mKey);
        // mpz_init sets the key to 0, so a freshly opened picture is expected to be black in each
        // cell checked.
        expect_cells_shown(tester, c.width, c.height, mKey);
        // The first press is seeded by the long typed number and the second by the key the first
        // one drew, so both read thousands of digits from the box.
        for (int iPress = 0; c.bDecode && iPress < 2; iPress++) {
            const std::string before = IupGetAttribute(key_box(tester), "VALUE");
            EXPECT_EQ(press(button(tester, 0)), "redraw\n");
            const std::string drawn = IupGetAttribute(key_box(tester), "VALUE");
            EXPECT_NE(drawn, before);
            mpz_set_str(mKey, drawn.c_str(), 10);
            expect_cells_shown(tester, c.width, c.height, mKey);
        }
        mpz_clear(mKey);
    }
}

// A refused create keeps its size in the record, however large; its Key
// Tester fits the screen and shows an empty canvas.
TEST_F(KeyTester, SizeOfARefusedCreateOpensAKeyTesterWithoutDatabase)
{
    // The height is the largest 32-bit int, so sizing the window from it must not add to it or
    // scale it in int arithmetic.
    create("x", 1, 2147483647, 300);
    Ihandle* tester = open_tester();
    int iWidth = 0, iHeight = 0;
    expect_on_screen(tester, &iWidth, &iHeight);
    EXPECT_EQ(press(button(tester, 1)), "No database is open\n");
    EXPECT_EQ(iupTestScreenPixel(canvas(tester), 0, 0), kWhite);
    // Together with the top-left pixel this checks opposite corners, the far one taken from the
    // size the canvas really got.
    EXPECT_EQ(iupTestScreenPixel(canvas(tester), iWidth - 1, iHeight - 1), kWhite);
}

// Each diagnostic and message reaches standard output as it is printed.
TEST_F(KeyTester, MessagesShowAtOnce)
{
    create("four", 2, 2, 4);
    Ihandle* tester = open_tester();
    IupSetAttribute(key_box(tester), "VALUE", "177");
    // Standard output that is not a terminal is normally buffered in full, so text shows this
    // early only if it is flushed when printed. No events are flushed here: the press itself
    // prints the line.
    EXPECT_EQ(output_shown_by([&] { iupTestPress(button(tester, 1)); }), "redraw\n");
    EXPECT_EQ(output_shown_by([&] { iupTestPress(button(tester, 0)); }), "redraw\n");
    scratch.write("nop.perm", "ID=1\n W=2\n H=2\n C=4\n");
    open_database(scratch.file("nop.perm"));
    EXPECT_EQ(output_shown_by([&] { iupTestPress(button(tester, 1)); }), "The open database holds no keys: P=0\n");
    open_database(scratch.file("absent.perm"));
    EXPECT_EQ(output_shown_by([&] { iupTestPress(button(tester, 0)); }), "No database is open\n");
}

}  // namespace
