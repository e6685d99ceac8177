#include "iupgtk_test.h"
#include "keyscope.h"
#include "testing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Opens the toolkit once for the whole test program and closes it after the last test.
class IupEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // IupOpen receives pointers to the argument count and list, so both are static and stay
        // valid after SetUp returns.
        static int argc = 1;
        static char name[] = "keyscope_import_tests";
        static char* args[] = {name, nullptr};
        static char** argv = args;
        ASSERT_NE(IupOpen(&argc, &argv), IUP_ERROR);
    }
    void TearDown() override { IupClose(); }
};
// Registered during static initialisation, because GoogleTest needs its environments before the
// tests run. GoogleTest takes ownership and deletes the object itself.
testing::Environment* const iup_environment = testing::AddGlobalTestEnvironment(new IupEnvironment);

using Colour = std::function<int(int x, int y)>;

const int white = gdTrueColor(255, 255, 255);
const int black = gdTrueColor(0, 0, 0);

// A true-colour photograph, written as PNG or, when `jpeg`, as JPEG.
void write_photo(const std::string& path, int width, int height, const Colour& colour, bool jpeg = false)
{
    // Returns nothing because the ASSERT macros below can be used only in a void function; when
    // one fails, the caller still goes on.
    gdImagePtr picture = gdImageCreateTrueColor(width, height);
    ASSERT_NE(picture, nullptr);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            gdImageSetPixel(picture, x, y, colour(x, y));
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr) << path;
    // High quality keeps the JPEG's colours close to those asked for, so its areas can still be
    // told apart as dark or bright.
    if (jpeg)
        gdImageJpeg(picture, out, 95);
    else
        gdImagePng(picture, out);
    std::fclose(out);
    gdImageDestroy(picture);
}

// Stands in for opening a database: it sets the three values these tests depend on and leaves the
// keys, picture and stream as they are.
void set_record(int width, int height, int colours)
{
    Spdb.lWidth = width;
    Spdb.lHeight = height;
    Spdb.lColours = colours;
}

struct Imported {
    int result;
    std::string out;
};

Imported import_choosing(const std::string& path)
{
    // The dialog is modal and blocks the callback, so its answer has to be queued before the call.
    iupTestAnswerFileDlg(path.c_str());
    testing::internal::CaptureStdout();
    const int result = btnImportCallback(nullptr);
    return {result, testing::internal::GetCapturedStdout()};
}

Rgb colour_at(const PalettePicture& picture, int x, int y)
{
    // Both lookups go through the palette picture's own data; at() on the palette throws for an
    // index past its end instead of reading beyond it.
    return picture.palette.at(static_cast<size_t>(picture.at(x, y)));
}

// libgd's palette conversion moves the band greys a little (black can come
// out as (4, 2, 4)), so cells are told apart as dark or bright.
bool dark(const Rgb& colour)
{
    // The limit is on the sum of the three channels: (4, 2, 4) gives 10 and still counts as dark,
    // while a grey of 16 already gives 48 and does not.
    return colour.red + colour.green + colour.blue < 48;
}

bool bright(const Rgb& colour)
{
    // White ends up as grey 254 with 256 colours, so 200 leaves room for small shifts in the
    // palette conversion.
    return colour.red > 200 && colour.green > 200 && colour.blue > 200;
}

// The band filter's table: colour count, band width s and the brightest band
// grey; the band greys are 0, s, 2s, ... up to that one.
struct Bands {
    int colours, width, last_grey;
};
const Bands band_table[] = {{1, 256, 0},  {2, 128, 128}, {3, 85, 170},   {4, 64, 192},  {6, 42, 210},
                            {16, 16, 240}, {100, 2, 198}, {200, 1, 199}, {256, 1, 255}};

std::vector<int> band_greys(int colours)
{
    std::vector<int> greys;
    for (const Bands& bands : band_table)
        if (bands.colours == colours)
            for (int grey = 0; grey <= bands.last_grey; grey += bands.width)
                greys.push_back(grey);
    EXPECT_FALSE(greys.empty()) << "no band table row for C=" << colours;
    return greys;
}

// A band's grey is its lowest luma, and the last band takes every luma above.
int band_grey_of(const std::vector<int>& greys, int luma)
{
    int band_grey = 0;
    for (int grey : greys)
        if (grey <= luma)
            band_grey = grey;
    return band_grey;
}

// libgd's palette conversion keeps 5 bits of red and blue and 6 of green,
// and gives each entry the middle of its cell: a grey comes back up to 4 off
// in red and blue and 2 off in green.
bool near_a_band_grey(const Rgb& colour, const std::vector<int>& greys)
{
    for (int grey : greys)
        if (std::abs(colour.red - grey) <= 4 && std::abs(colour.green - grey) <= 2 &&
            std::abs(colour.blue - grey) <= 4)
            return true;
    return false;
}

// Death tests see only the child's standard error: standard output goes
// there instead, and libgd's own warnings go nowhere, so the child's output
// can be matched whole.
void stdout_to_stderr()
{
    // Text still in the buffer is written to the old output first, so that it cannot end up in the
    // text to be matched.
    std::fflush(stdout);
    // The order matters: standard output must take over the error descriptor before that one is
    // pointed at /dev/null, or both would lead nowhere.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    close(null);
}

// The statement of a death test: the answer is queued in the child only, so
// the parent's next file dialog does not meet it.
int import_in_child(const std::string& path)
{
    // Redirects before the callback prints anything, so the path line is part of the matched text
    // too.
    stdout_to_stderr();
    iupTestAnswerFileDlg(path.c_str());
    return btnImportCallback(nullptr);
}

} // namespace

TEST(Yiq, LumaIsTheFloorOfTheExactWeightedSum)
{
    struct Case {
        int red, green, blue, luma;
    };
    // The values agree with the usual weights 0.299, 0.587 and 0.114: pure green gives 255 * 0.587
    // = 149.685, so 149.
    const Case cases[] = {
        {255, 255, 255, 254}, {255, 0, 0, 76},  {0, 255, 0, 149}, {0, 0, 255, 29},
        {128, 128, 128, 127}, {10, 10, 10, 9},  {0, 0, 0, 0},
        // The exact sum lies just under 11; double arithmetic gives 11.
        {0, 10, 45, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(yiq(c.red, c.green, c.blue), c.luma) << c.red << "," << c.green << "," << c.blue;
    // For a grey the exact weighted sum falls just short of v, so the floor is v - 1. Only 0 keeps
    // its own value, which the grey-scale test below has to allow for.
    for (int v = 1; v < 256; v++)
        EXPECT_EQ(yiq(v, v, v), v - 1) << "grey " << v;
}

TEST(ImportScale, FitsWidthOrHeightAndTruncatesTheExactProduct)
{
    struct Case {
        int sx, sy, width, height;
        double scale;
        int iW, iH;
    };
    // A photograph narrower than tall is fitted by width, any other, squares included, by height.
    // The fitted side takes the database's size directly, while the other is the truncated
    // product: 300 x 600 gives 100 and 199, and 300 x 300 gives 99 and 100.
    const Case cases[] = {
        // 300 x 0.33333333333333331 is just under 200 and 100 as products.
        {300, 600, 100, 200, 100.0 / 300, 100, 199},
        {300, 300, 100, 100, 100.0 / 300, 99, 100},
        {640, 480, 64, 48, 0.1, 64, 48},
        {500, 500, 200, 100, 0.2, 100, 100},
        {400, 1000, 100, 100, 0.25, 100, 250},
        {1000, 400, 100, 100, 0.25, 250, 100},
        {3, 3, 1, 1, 1.0 / 3, 0, 1},
        {7, 3, 9, 6, 2.0, 14, 6},
    };
    for (const Case& c : cases) {
        // The starting values are not valid results, so an output left unset would be noticed.
        double dScale = -1;
        int iW = -1, iH = -1;
        import_scale(&dScale, &iW, &iH, c.sx, c.sy, c.width, c.height);
        // Compared without tolerance on purpose: the last bit of the scale decides whether a
        // truncated side comes out as 199 or 200.
        EXPECT_EQ(dScale, c.scale) << c.sx << "x" << c.sy;
        EXPECT_EQ(iW, c.iW) << c.sx << "x" << c.sy;
        EXPECT_EQ(iH, c.iH) << c.sx << "x" << c.sy;
    }
}

TEST(GreyScale, EveryCellBecomesTheOpaqueGreyOfItsBand)
{
    // Row 0: the greys 0 to 255, whose lumas are 0 and then v - 1. Row 1: a
    // colour just under a band edge and a half-transparent white.
    // With C=6, lumas 210 to 254 all join the last band.
    for (int colours : {1, 2, 6, 256}) {
        const std::vector<int> greys = band_greys(colours);
        set_record(256, 2, colours);
        gdImagePtr picture = gdImageCreateTrueColor(256, 2);
        gdImageAlphaBlending(picture, 0);
        for (int v = 0; v < 256; v++)
            gdImageSetPixel(picture, v, 0, gdTrueColor(v, v, v));
        gdImageSetPixel(picture, 0, 1, gdTrueColor(0, 10, 45));
        gdImageSetPixel(picture, 1, 1, gdTrueColorAlpha(255, 255, 255, 64));
        EXPECT_EQ(gdImageGreyScale(picture), 0);
        for (int v = 0; v < 256; v++) {
            const int grey = band_grey_of(greys, v == 0 ? 0 : v - 1);
            ASSERT_EQ(gdImageGetPixel(picture, v, 0), gdTrueColor(grey, grey, grey))
                << "C=" << colours << " grey " << v;
        }
        const int grey10 = band_grey_of(greys, 10);
        const int grey254 = band_grey_of(greys, 254);
        EXPECT_EQ(gdImageGetPixel(picture, 0, 1), gdTrueColor(grey10, grey10, grey10)) << "C=" << colours;
        EXPECT_EQ(gdImageGetPixel(picture, 1, 1), gdTrueColor(grey254, grey254, grey254)) << "C=" << colours;
        gdImageDestroy(picture);
    }
}

TEST(Import, ScalesKeepsTheTopLeftCellsAndFillsTheRestWithGreyZero)
{
    struct Case {
        int sx, sy, width, height;
        Colour source;
        bool palette_source;
        const char* lines;
        std::function<bool(int x, int y)> dark_cell;
    };
    const Case cases[] = {
        {300, 600, 100, 200, [](int, int) { return white; }, false,
         "SX=300 SY=600 dScale=0.333333\niW=100 iH=199\n", [](int, int y) { return y == 199; }},
        {300, 300, 100, 100, [](int, int) { return white; }, false,
         "SX=300 SY=300 dScale=0.333333\niW=99 iH=100\n", [](int x, int) { return x == 99; }},
        // The whole source, its dark right half included.
        {640, 480, 64, 48, [](int x, int) { return x < 320 ? white : black; }, true,
         "SX=640 SY=480 dScale=0.100000\niW=64 iH=48\n", [](int x, int) { return x >= 32; }},
        {500, 500, 200, 100, [](int, int) { return white; }, false,
         "SX=500 SY=500 dScale=0.200000\niW=100 iH=100\n", [](int x, int) { return x >= 100; }},
        // Only the bright top 100 of the 250 scaled rows are kept.
        {400, 1000, 100, 100, [](int, int y) { return y < 400 ? white : black; }, false,
         "SX=400 SY=1000 dScale=0.250000\niW=100 iH=250\n", [](int, int) { return false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        ScratchDir scratch;
        const std::string photo = scratch.file("photo.png");
        if (c.palette_source) {
            PalettePicture source{c.sx, c.sy, false, {{0, 0, 0}, {255, 255, 255}}, {}};
            for (int y = 0; y < c.sy; y++)
                for (int x = 0; x < c.sx; x++)
                    source.pixels.push_back(c.source(x, y) == white ? 1 : 0);
            write_palette_png(photo, source);
        } else {
            write_photo(photo, c.sx, c.sy, c.source);
        }
        set_record(c.width, c.height, 256);
        const Imported imported = import_choosing(photo);
        EXPECT_EQ(imported.result, IUP_DEFAULT);
        EXPECT_EQ(imported.out, "file=[" + photo + "]\n" + c.lines);

        PalettePicture result;
        ASSERT_TRUE(read_png(photo + ".png", result));
        ASSERT_FALSE(result.true_colour);
        ASSERT_EQ(result.width, c.width);
        ASSERT_EQ(result.height, c.height);
        int wrong = 0;
        for (int y = 0; y < c.height; y++)
            for (int x = 0; x < c.width; x++)
                if (c.dark_cell(x, y) ? !dark(colour_at(result, x, y)) : !bright(colour_at(result, x, y)))
                    wrong++;
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Import, MainWindowImportButtonImportsFromInsideTheEventLoop)
{
    ScratchDir scratch;
    const std::string photo = scratch.file("photo.png");
    write_photo(photo, 30, 20, [](int x, int) { return x < 15 ? white : black; });
    set_record(6, 4, 256);
    Ihandle* dialog = nullptr;
    ASSERT_EQ(dialog_main(&dialog), IUP_DEFAULT);
    // Goes down from the dialog to its outer box and on to the first row, where the buttons sit;
    // Import is the third of them.
    Ihandle* buttons = iupTestChild(iupTestChild(dialog, 0), 0);
    // The queued callback is a plain function with one data pointer and cannot capture, so this
    // struct carries the elements in and the result out.
    struct Press {
        Ihandle* dialog;
        Ihandle* button;
        int result;
    } press{dialog, iupTestChild(buttons, 2), 0};
    ASSERT_STREQ(IupGetAttribute(press.button, "TITLE"), "Import");
    IupShowXY(dialog, IUP_CENTER, IUP_CENTER);
    iupTestAnswerFileDlg(photo.c_str());
    // Has to be queued before IupMainLoop, which blocks. The callback closes the window after the
    // press, and that is what lets the loop return.
    iupTestLater(
        [](void* data) {
            Press* pressed = static_cast<Press*>(data);
            pressed->result = iupTestPress(pressed->button);
            iupTestCloseBox(pressed->dialog);
        },
        &press);
    testing::internal::CaptureStdout();
    IupMainLoop();
    const std::string out = testing::internal::GetCapturedStdout();
    IupDestroy(dialog);
    EXPECT_EQ(press.result, IUP_DEFAULT);
    EXPECT_EQ(out, "file=[" + photo + "]\nSX=30 SY=20 dScale=0.200000\niW=6 iH=4\n");
    PalettePicture result;
    ASSERT_TRUE(read_png(photo + ".png", result));
    // The scale is 4 / 20 = 0.2, so the edge at x = 15 moves to 3: cells up to 2 are white and
    // those from 3 on are black.
    EXPECT_TRUE(bright(colour_at(result, 2, 1)));
    EXPECT_TRUE(dark(colour_at(result, 3, 1)));
}

TEST(Import, WritesOnlyTheGreysOfTheBands)
{
    ScratchDir scratch;
    const std::string photo = scratch.file("gradient.png");
    write_photo(photo, 64, 64, [](int x, int y) { return gdTrueColor(x * 4, y * 4, (x + y) * 2); });
    for (int colours : {1, 2, 3, 16, 100, 256}) {
        set_record(32, 32, colours);
        ASSERT_EQ(import_choosing(photo).result, IUP_DEFAULT);
        PalettePicture result;
        ASSERT_TRUE(read_png(photo + ".png", result));
        ASSERT_FALSE(result.true_colour);
        const std::vector<int> greys = band_greys(colours);
        int off_band = 0;
        for (int index : result.pixels)
            off_band += !near_a_band_grey(result.palette.at(static_cast<size_t>(index)), greys);
        EXPECT_EQ(off_band, 0) << "C=" << colours;
        if (colours == 1) {
            for (int index : result.pixels)
                ASSERT_EQ(index, result.pixels[0]);
            EXPECT_TRUE(dark(colour_at(result, 0, 0)));
        }
    }
}

TEST(Import, KeyencodeReadsTheWrittenPicture)
{
    ScratchDir scratch;
    const std::string photo = scratch.file("gradient.png");
    write_photo(photo, 40, 30, [](int x, int y) { return gdTrueColor(x * 6, y * 8, 100); });
    set_record(8, 6, 5);
    ASSERT_EQ(import_choosing(photo).result, IUP_DEFAULT);
    PalettePicture result;
    ASSERT_TRUE(read_png(photo + ".png", result));
    // The key of the picture in base "its palette size", last cell first.
    mpz_t key;
    mpz_init(key);
    for (size_t i = result.pixels.size(); i-- > 0;) {
        mpz_mul_ui(key, key, result.palette.size());
        mpz_add_ui(key, key, static_cast<unsigned long>(result.pixels[i]));
    }
    char* digits = mpz_get_str(nullptr, 10, key);
    const std::string expected = digits;
    free(digits);
    mpz_clear(key);

    const RunResult run = run_program(KEYENCODE, {KEYENCODE, "-i=" + photo + ".png"}, scratch.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, expected);
}

TEST(Import, NamesTheOutputAfterTheChosenPathAndReplacesAnOldOne)
{
    ScratchDir scratch;
    write_photo(scratch.file("a.png"), 20, 10, [](int x, int) { return gdTrueColor(x * 12, 0, 0); });
    // Occupies the output name with something that is not a picture, so a readable result shows
    // that the old content was replaced.
    scratch.write("a.png.png", "not a picture");
    set_record(4, 2, 3);
    ASSERT_EQ(import_choosing(scratch.file("a.png")).result, IUP_DEFAULT);
    PalettePicture result;
    ASSERT_TRUE(read_png(scratch.file("a.png.png"), result));
    EXPECT_EQ(result.width, 4);
    // The output is itself a valid input. Another .png is added even though the name already ends
    // in it, so the source is never overwritten.
    ASSERT_EQ(import_choosing(scratch.file("a.png.png")).result, IUP_DEFAULT);
    ASSERT_TRUE(read_png(scratch.file("a.png.png.png"), result));
    EXPECT_EQ(files_in(scratch), (std::vector<std::string>{"a.png", "a.png.png", "a.png.png.png"}));
}

TEST(Import, ReadsAJpegWhenThePathHoldsDotJpg)
{
    ScratchDir scratch;
    const std::string photo = scratch.file("photo.jpg");
    // The last argument writes real JPEG data, so both the name and the content call for the JPEG
    // reader.
    write_photo(photo, 60, 40, [](int x, int) { return x < 30 ? white : black; }, true);
    set_record(6, 4, 256);
    const Imported imported = import_choosing(photo);
    EXPECT_EQ(imported.result, IUP_DEFAULT);
    EXPECT_EQ(imported.out, "file=[" + photo + "]\nSX=60 SY=40 dScale=0.100000\niW=6 iH=4\n");
    PalettePicture result;
    ASSERT_TRUE(read_png(photo + ".png", result));
    // The two cells lie in opposite corners, away from the edge between the areas, where JPEG
    // compression blurs the colours.
    EXPECT_TRUE(bright(colour_at(result, 0, 0)));
    EXPECT_TRUE(dark(colour_at(result, 5, 3)));
}

TEST(Import, LongPathGetsItsOutputName)
{
    ScratchDir scratch;
    std::string folder = scratch.path();
    // Three folders and a file name bring the path to more than 560 characters, while each single
    // part, even with the second .png added, stays below the usual limit of 255.
    for (int i = 0; i < 3; i++) {
        folder += "/" + std::string(120, 'd');
        std::filesystem::create_directory(folder);
    }
    const std::string photo = folder + "/" + std::string(200, 'p') + ".png";
    write_photo(photo, 8, 8, [](int, int) { return white; });
    set_record(2, 2, 2);
    ASSERT_EQ(import_choosing(photo).result, IUP_DEFAULT);
    PalettePicture result;
    ASSERT_TRUE(read_png(photo + ".png", result));
    EXPECT_EQ(result.width, 2);
}

TEST(Import, CancelledDialogDoesNothing)
{
    ScratchDir scratch;
    // The record is valid, so it is the cancelled dialog and not the size check that stops the
    // import.
    set_record(4, 4, 2);
    iupTestCancelFileDlg();
    testing::internal::CaptureStdout();
    EXPECT_EQ(btnImportCallback(nullptr), IUP_DEFAULT);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(files_in(scratch).empty());
}

TEST(Import, UnreadableFileIsPassedOverAfterItsPath)
{
    ScratchDir scratch;
    set_record(4, 4, 2);
    const std::string missing = scratch.file("missing.png");
    const Imported imported = import_choosing(missing);
    EXPECT_EQ(imported.result, IUP_DEFAULT);
    // The path is printed before the file is opened. A file that cannot be opened returns
    // normally, whereas one that opens but cannot be decoded ends the process, as the death tests
    // show.
    EXPECT_EQ(imported.out, "file=[" + missing + "]\n");
    EXPECT_TRUE(files_in(scratch).empty());
}

TEST(Import, RecordOutsideTheLimitsIsRefusedBeforeTheDialog)
{
    struct Case {
        int width, height, colours;
    };
    // The first case is the record as it stands with no database open; the others break one limit
    // each.
    const Case cases[] = {{0, 0, 0}, {4, 4, 0}, {4, 4, 257}, {0, 4, 2}, {4, -1, 2}};
    ScratchDir scratch;
    const std::string photo = scratch.file("photo.png");
    write_photo(photo, 8, 8, [](int, int) { return white; });
    // The one answer is left for the first import that opens its dialog.
    iupTestAnswerFileDlg(photo.c_str());
    for (const Case& c : cases) {
        set_record(c.width, c.height, c.colours);
        testing::internal::CaptureStdout();
        EXPECT_EQ(btnImportCallback(nullptr), IUP_DEFAULT);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Import needs an open database with W >= 1, H >= 1 and 1 <= C <= 256\n");
        EXPECT_EQ(files_in(scratch), std::vector<std::string>{"photo.png"});
    }
    // With a valid record the queued answer is finally used, which shows that none of the refused
    // calls got as far as the dialog. The scale is 2 / 8 = 0.25.
    set_record(2, 2, 2);
    testing::internal::CaptureStdout();
    EXPECT_EQ(btnImportCallback(nullptr), IUP_DEFAULT);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "file=[" + photo + "]\nSX=8 SY=8 dScale=0.250000\niW=2 iH=2\n");
    EXPECT_TRUE(file_exists(photo + ".png"));
}

// The message shows as it is printed, though it has no line end. The picture
// that could not be written whole (a file-size limit stands in for a full
// disk) is not left behind, and the older one of that name stays as it was.
TEST(Import, FailedWriteIsReportedAtOnceAndLeavesTheOlderFile)
{
    ScratchDir scratch;
    const std::string photo = scratch.file("a.png");
    // Noise, so that the picture takes far more than the room left.
    write_photo(photo, 64, 64, [](int x, int y) { return gdTrueColor((x * 97 + y * 61) * 89 % 256, 0, 0); });
    scratch.write("a.png.png", "an older picture");
    set_record(64, 64, 256);
    iupTestAnswerFileDlg(photo.c_str());
    int result = 0;
    std::string shown;
    {
        // Room for what is printed, which is captured in a file too.
        RoomOnDisk room(1024);
        shown = output_shown_by([&result] { result = btnImportCallback(nullptr); });
    }
    EXPECT_EQ(shown, "file=[" + photo + "]\nSX=64 SY=64 dScale=1.000000\niW=64 iH=64\nfclose() failed");
    EXPECT_EQ(result, 15);
    EXPECT_EQ(scratch.read("a.png.png"), "an older picture");
    EXPECT_EQ(files_in(scratch), (std::vector<std::string>{"a.png", "a.png.png"}));
}

// An output name that leads to a device is written there and never removed,
// also when the write fails.
TEST(Import, DeviceAtTheOutputNameIsWrittenAndKept)
{
    ScratchDir scratch;
    const std::string device = scratch.file("full");
    if (const std::string why = make_full_device(device); !why.empty())
        GTEST_SKIP() << why;
    const std::string photo = scratch.file("a.png");
    write_photo(photo, 16, 16, [](int x, int y) { return gdTrueColor(x * 16, y * 16, 0); });
    std::filesystem::create_symlink("full", scratch.file("a.png.png"));
    set_record(16, 16, 16);
    EXPECT_EQ(import_choosing(photo).result, 15);
    EXPECT_TRUE(is_full_device(device));
    EXPECT_TRUE(std::filesystem::is_symlink(scratch.file("a.png.png")));
    EXPECT_EQ(files_in(scratch), (std::vector<std::string>{"a.png", "a.png.png", "full"}));
}

// A replaced picture keeps its permission bits, and a symbolic link at the
// output name leads to the new picture.
TEST(Import, ReplacedPictureKeepsLinksAndPermissions)
{
    namespace fs = std::filesystem;
    ScratchDir scratch;
    const std::string photo = scratch.file("a.png");
    write_photo(photo, 16, 16, [](int x, int) { return x < 8 ? white : black; });
    fs::create_directory(scratch.file("store"));
    scratch.write("store/out.png", "an older picture");
    fs::permissions(scratch.file("store/out.png"), fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("store/out.png", scratch.file("a.png.png"));
    set_record(4, 4, 2);
    ASSERT_EQ(import_choosing(photo).result, IUP_DEFAULT);
    EXPECT_TRUE(fs::is_symlink(scratch.file("a.png.png")));
    PalettePicture result;
    ASSERT_TRUE(read_png(scratch.file("store/out.png"), result));
    EXPECT_EQ(result.width, 4);
    EXPECT_EQ(fs::status(scratch.file("store/out.png")).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(files_in(scratch.file("store")), std::vector<std::string>{"out.png"});
}

TEST(ImportDeathTest, UnreadablePicturesEndKeyscope)
{
    // In this style the child starts the test program again and runs this test from its beginning,
    // so its scratch folder can differ from the parent's. That is why the patterns leave the
    // folder part open.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScratchDir scratch;
    set_record(4, 4, 2);
    // JPEG data under names without ".jpg" meet the PNG reader.
    for (const char* name : {"photo.JPG", "photo.jpeg"}) {
        write_photo(scratch.file(name), 8, 8, [](int, int) { return white; }, true);
        const std::string path = scratch.file(name);
        // Skips the six characters of "photo." to reach the extension, so the dot can be escaped
        // for the regular expression.
        const std::string pattern = std::string("^file=\\[/.*/photo\\.") + (name + 6) + "\\]\ngdImageCreateFromPng\\(\\) failed$";
        // The exit code is the length of the message: "gdImageCreateFromPng() failed" has 29
        // characters.
        EXPECT_EXIT(import_in_child(path), testing::ExitedWithCode(29), pattern) << name;
    }
    // A PNG in a folder named like a JPEG meets the JPEG reader.
    std::filesystem::create_directory(scratch.file("album.jpg"));
    write_photo(scratch.file("album.jpg/photo.png"), 8, 8, [](int, int) { return white; });
    // The JPEG reader's failure is reported with the same text and code as the PNG reader's, so
    // the output does not show which of them ran.
    EXPECT_EXIT(import_in_child(scratch.file("album.jpg/photo.png")), testing::ExitedWithCode(29),
                "^file=\\[/.*/album\\.jpg/photo\\.png\\]\ngdImageCreateFromPng\\(\\) failed$");
}

TEST(ImportDeathTest, ScaledSideOfZeroEndsKeyscopeAsAPictureThatCannotBeMade)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScratchDir scratch;
    const std::string photo = scratch.file("square.png");
    write_photo(photo, 3, 3, [](int, int) { return white; });
    set_record(1, 1, 2);
    // A square is fitted by height, so iH is 1, while 3 times a scale just under 1/3 truncates to
    // 0 for the width. libgd cannot make a picture of width 0, and the message's 23 characters
    // become the exit code.
    EXPECT_EXIT(import_in_child(photo), testing::ExitedWithCode(23),
                "^file=\\[/.*/square\\.png\\]\nSX=3 SY=3 dScale=0\\.333333\niW=0 iH=1\ngdImageCreate \\(\\) failed$");
}

TEST(ImportDeathTest, EndingKeyscopeStillWritesOutTheDatabaseLines)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScratchDir scratch;
    const std::string photo = scratch.file("photo.JPG");
    write_photo(photo, 8, 8, [](int, int) { return white; }, true);
    set_record(4, 4, 2);
    // The database stream, its lines still in its buffer, shares the child's
    // output; the runtime flushes the streams at the end in an order of its own.
    const auto import_with_database_lines = [&photo] {
        // Must come before the dup below, so that the database stream copies the descriptor that
        // is already redirected into the matched output.
        stdout_to_stderr();
        // The stream gets a descriptor of its own, and its lines stay buffered because nothing
        // here flushes or closes it. They can be matched only if the process ends through a normal
        // exit, which flushes open streams.
        pFperm = fdopen(dup(STDOUT_FILENO), "w");
        std::fprintf(pFperm, "ID=1\n W=4\n");
        iupTestAnswerFileDlg(photo.c_str());
        return btnImportCallback(nullptr);
    };
    const std::string lines = "ID=1\n W=4\n";
    const std::string out = "file=\\[/.*/photo\\.JPG\\]\ngdImageCreateFromPng\\(\\) failed";
    // Accepts the two texts in either order, but each must be whole and nothing else may be
    // printed.
    EXPECT_EXIT(import_with_database_lines(), testing::ExitedWithCode(29),
                "^(" + lines + out + "|" + out + lines + ")$");
}

// The refusal reaches standard output as it is printed.
TEST(Import, MessagesShowAtOnce)
{
    set_record(0, 0, 0);
    EXPECT_EQ(output_shown_by([] { btnImportCallback(nullptr); }),
              "Import needs an open database with W >= 1, H >= 1 and 1 <= C <= 256\n");
}
