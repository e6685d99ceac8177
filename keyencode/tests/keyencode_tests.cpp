/*
 * Runs the keyencode program as a child process on small PNGs and compares its exact output and
 * exit status with keys worked out by hand or by GMP. Each test makes its own ScratchDir, writes a
 * picture there, and passes the arguments through encode, which supplies the program path as
 * argument 0; tables of cases go through expect_cases. A key reads the cells row by row as base-C
 * digits, the first cell being the lowest. The last tests turn the direction round: keyrender
 * draws a picture from a random key, and keyencode must give that key back.
 */
#include "testing.h"

#include <gd.h>
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string keyencode = KEYENCODE;
const std::string keyrender = KEYRENDER;

RunResult encode(const ScratchDir& dir, std::vector<std::string> args)
{
    // The program path has to come first, since keyencode receives this list as its whole argv.
    // The list is taken by value, so a caller's case stays unchanged.
    args.insert(args.begin(), keyencode);
    return run_program(keyencode, args, dir.path());
}

// The palette is a ramp of greys, entry k being (k,k,k), so no two entries share a colour for up
// to 256 entries. The index is not checked against the colour count: one test passes 3 with three
// entries on purpose.
PalettePicture uniform_picture(int width, int height, int colours, int index)
{
    PalettePicture picture;
    picture.width = width;
    picture.height = height;
    for (int k = 0; k < colours; k++)
        picture.palette.push_back({k, k, k});
    picture.pixels.assign(static_cast<size_t>(width * height), index);
    return picture;
}

// 3 x 2 cells, 4 palette entries, top row 1 2 3 and bottom row 0 1 2: key 2361.
void write_worked_example(const ScratchDir& dir)
{
    PalettePicture picture = uniform_picture(3, 2, 4, 0);
    // Lowest digit first, this is 1 + 2*4 + 3*16 + 0*64 + 1*256 + 2*1024 = 2361.
    picture.pixels = {1, 2, 3, 0, 1, 2};
    write_palette_png(dir.file("example.png"), picture);
}

mpz_class power(unsigned long base, unsigned long exponent)
{
    mpz_class result;
    mpz_ui_pow_ui(result.get_mpz_t(), base, exponent);
    return result;
}

// One run of keyencode and its expected result. For a run that ends with a message, the status is
// the length of that message in bytes, so rewording a message changes the status too.
struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
};

void expect_cases(const ScratchDir& dir, const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args)
            shown += arg + " ";
        // Names the arguments in a failure report, because all cases of a table fail at the same
        // two lines below. Those are EXPECT checks, so one bad case does not hide the later ones.
        SCOPED_TRACE(shown);
        RunResult run = encode(dir, c.args);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.status, c.status);
    }
}

TEST(Keyencode, NoArgumentPrintsUsage)
{
    ScratchDir dir;
    const std::string usage = "USAGE: keyencode -i=imagefile.png [-x=xdivisor -y=ydivisor]\n";
    RunResult run = encode(dir, {});
    EXPECT_EQ(run.out, usage);
    // The usage text is 60 bytes long, its newline included.
    EXPECT_EQ(run.status, 60);
}

TEST(Keyencode, FailuresBeforeAnyKey)
{
    ScratchDir dir;
    dir.write("notpng.txt", "2361\n");
    // A file of no bytes can still be opened, so this case must fail in the PNG reader and not in
    // fopen.
    dir.write("empty.png", "");
    const std::string missing = "-i 'imagefile' was not specified\n";
    // Options match by exact prefix: "-I=" and a bare "-i" both count as no image at all. "-i="
    // does count as given, and its empty path then fails on opening.
    expect_cases(dir, {
        {{"example.png"}, missing, 33},
        {{"-I=example.png", "-i", "-x=4", "-y=2"}, missing, 33},
        {{"-i=absent.png"}, "fopen(absent.png) failed", 24},
        {{"-i="}, "fopen() failed", 14},
        {{"-i=notpng.txt"}, "gdImageCreateFromPng() failed", 29},
        {{"-i=empty.png", "-x=4", "-y=2"}, "gdImageCreateFromPng() failed", 29},
    });
}

TEST(Keyencode, WorkedExampleAndAxisGrid)
{
    ScratchDir dir;
    write_worked_example(dir);
    // With 4 colours and 6 cells there are 4^6 = 4096 keys. For -x=4 -y=2 the X unit is 4096 / 4 =
    // 1024, and 2361 / 1024 gives mPosX 2 with remainder 313. The Y unit is 1024 / 2 = 512, and
    // 313 / 512 gives mPosY 0. With either divisor absent the key is printed alone, without a
    // newline.
    expect_cases(dir, {
        {{"-i=example.png"}, "2361", 0},
        {{"-i=example.png", "-x=4", "-y=2"}, "2361\nmPosX=2\nmPosY=0\n", 0},
        {{"-y=2", "-x=4", "-i=example.png"}, "2361\nmPosX=2\nmPosY=0\n", 0},
        // Floor division with a negative divisor: X unit -1024, remainder -711, Y unit -512.
        {{"-i=example.png", "-x=-4", "-y=2"}, "2361\nmPosX=-3\nmPosY=1\n", 0},
        // Inexact quotients, where truncation would round the other way:
        // X unit -373 (not -372), mPosX -7 (not -6), remainder -250, Y unit
        // 124, mPosY -3 (not -2).
        {{"-i=example.png", "-x=-11", "-y=-3"}, "2361\nmPosX=-7\nmPosY=-3\n", 0},
        // X unit 1365, mPosX 1, remainder 996, Y unit -125 (not -124), mPosY
        // -8 (not -7).
        {{"-i=example.png", "-x=3", "-y=-11"}, "2361\nmPosX=1\nmPosY=-8\n", 0},
        {{"-i=example.png", "-x=4"}, "2361", 0},
        {{"-i=example.png", "-y=2"}, "2361", 0},
        // The later word wins: X unit 512, remainder 313, Y unit 256.
        {{"-i=example.png", "-x=4", "-y=2", "-x=8"}, "2361\nmPosX=4\nmPosY=1\n", 0},
        {{"-i=absent.png", "-i=example.png"}, "2361", 0},
        // An X divisor equal to the permutation count still leaves a unit of 1.
        {{"-i=example.png", "-x=4096", "-y=1"}, "2361\nmPosX=2361\nmPosY=0\n", 0},
    });
}

// The key is the result: one that never reached its file is no success.
TEST(Keyencode, KeyNotWrittenIsFailure)
{
    ScratchDir dir;
    write_worked_example(dir);
    // The status here is a plain 1, not the length of a message.
    EXPECT_EQ(run_to_full_disk(keyencode, {keyencode, "-i=example.png", "-x=4", "-y=2"}, dir.path()), 1);
}

TEST(Keyencode, ProgramPathIsScannedToo)
{
    ScratchDir dir;
    write_worked_example(dir);
    // Calls run_program directly, not encode, so that the image option itself sits in argument 0.
    // The key appears only if the scan of the options starts there.
    RunResult run = run_program(keyencode, {"-i=example.png", "-x=4"}, dir.path());
    EXPECT_EQ(run.out, "2361");
    EXPECT_EQ(run.status, 0);
}

TEST(Keyencode, ZeroDivisorOrUnitEndsAfterTheKey)
{
    ScratchDir dir;
    write_worked_example(dir);
    const std::string x_zero = "-x xdivisor must not be 0\n";
    const std::string y_zero = "-y ydivisor must not be 0\n";
    const std::string x_unit = "X unit is 0: -x xdivisor is above the permutation count\n";
    const std::string y_unit = "Y unit is 0: -y ydivisor is larger in size than the X unit\n";
    // Only the message counts towards the status; the key line printed before it does not.
    const int x_zero_status = static_cast<int>(x_zero.size());
    const int y_zero_status = static_cast<int>(y_zero.size());
    const int x_unit_status = static_cast<int>(x_unit.size());
    const int y_unit_status = static_cast<int>(y_unit.size());
    // An empty or non-numeric divisor reads as 0, and a later "-x=" replaces an earlier 5. When
    // both divisors are 0, X is the one reported. The limits are exact: 4096 / 4097 gives X unit
    // 0, and with X unit 1024, 1024 / 1025 gives Y unit 0.
    expect_cases(dir, {
        {{"-i=example.png", "-x=5", "-y=2", "-x="}, "2361\n" + x_zero, x_zero_status},
        {{"-i=example.png", "-x=abc", "-y=2"}, "2361\n" + x_zero, x_zero_status},
        {{"-i=example.png", "-x=0", "-y=0"}, "2361\n" + x_zero, x_zero_status},
        {{"-i=example.png", "-x=4", "-y="}, "2361\n" + y_zero, y_zero_status},
        {{"-i=example.png", "-x=4097", "-y=1"}, "2361\n" + x_unit, x_unit_status},
        {{"-i=example.png", "-x=4", "-y=1025"}, "2361\n" + y_unit, y_unit_status},
        // X unit -1, and -1 / -2 rounds down to 0.
        {{"-i=example.png", "-x=-4096", "-y=-2"}, "2361\n" + y_unit, y_unit_status},
    });
}

TEST(Keyencode, UniformPictures)
{
    struct Uniform {
        int width, height, colours, index;
        // A GMP number, because 16 cells of 256 colours already reach 2^128 - 1. When every cell
        // holds the top index C - 1, the key is the largest one, C^cells - 1; for seven cells of
        // two colours that is 127.
        mpz_class key;
    };
    const std::vector<Uniform> uniforms = {
        {3, 2, 4, 0, 0},
        {1, 1, 1, 0, 0},
        {4, 3, 1, 0, 0},
        {7, 1, 2, 1, 127},
        {5, 3, 3, 2, power(3, 15) - 1},
        {4, 4, 256, 255, power(2, 128) - 1},
        {1, 9, 129, 128, power(129, 9) - 1},
    };
    ScratchDir dir;
    for (const Uniform& u : uniforms) {
        SCOPED_TRACE(std::to_string(u.width) + "x" + std::to_string(u.height) + " C=" + std::to_string(u.colours) +
                     " index " + std::to_string(u.index));
        write_palette_png(dir.file("uniform.png"), uniform_picture(u.width, u.height, u.colours, u.index));
        RunResult run = encode(dir, {"-i=uniform.png"});
        EXPECT_EQ(run.out, u.key.get_str());
        EXPECT_EQ(run.status, 0);
        // Divisors of 1 make both units the full count C^cells. Each key here is below that count,
        // so both positions must be 0.
        run = encode(dir, {"-i=uniform.png", "-x=1", "-y=1"});
        EXPECT_EQ(run.out, u.key.get_str() + "\nmPosX=0\nmPosY=0\n");
        EXPECT_EQ(run.status, 0);
    }
}

TEST(Keyencode, PixelValuesAboveThePaletteStillCount)
{
    // Three entries, so the PNG holds two bits a pixel and index 3 survives.
    ScratchDir dir;
    write_palette_png(dir.file("short.png"), uniform_picture(2, 1, 3, 3));
    // The largest key with all indices inside the palette would be 8, so the 12 expected below
    // shows that the key is not reduced modulo the count.
    RunResult run = encode(dir, {"-i=short.png", "-x=3", "-y=1"});
    // 3 + 3 * 3 = 12 from 9 keys: X unit 3, and the column passes the divisor.
    EXPECT_EQ(run.out, "12\nmPosX=4\nmPosY=0\n");
    EXPECT_EQ(run.status, 0);
}

TEST(Keyencode, TrueColourPictureIsRefused)
{
    ScratchDir dir;
    gdImagePtr image = gdImageCreateTrueColor(2, 2);
    ASSERT_NE(image, nullptr);
    gdImageSetPixel(image, 0, 0, gdTrueColor(10, 20, 30));
    std::FILE* out = std::fopen(dir.file("photo.png").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    gdImagePng(image, out);
    // Closing flushes the buffered bytes; the child process must find the whole PNG on disk.
    std::fclose(out);
    gdImageDestroy(image);

    const std::string message = "photo.png has no palette";
    RunResult run = encode(dir, {"-i=photo.png", "-x=4", "-y=2"});
    EXPECT_EQ(run.out, message);
    // No key comes before this message, even with both divisors given, so its length alone makes
    // the status.
    EXPECT_EQ(run.status, static_cast<int>(message.size()));
}

// Key -> keyrender's picture -> keyencode, for random sizes and keys in each
// colour count class; a key outside 0 .. C^cells - 1 comes back as its residue.
class RoundTrip : public testing::TestWithParam<int> {};

TEST_P(RoundTrip, KeyComesBack)
{
    const int colours = GetParam();
    gmp_randclass random(gmp_randinit_mt);
    // A fixed seed for each colour count makes the sizes and keys repeat from run to run, so a
    // failure can be reproduced.
    random.seed(static_cast<unsigned long>(colours));
    ScratchDir dir;

    struct Size {
        int width, height;
    };
    std::vector<Size> sizes = {{1, 1}};
    for (int i = 0; i < 5; i++) {
        int cells = 1 + static_cast<int>(mpz_class(random.get_z_range(300)).get_ui());
        int width = 1 + static_cast<int>(mpz_class(random.get_z_range(std::min(cells, 40))).get_ui());
        // Rounds the height up, so the picture has at least the drawn number of cells: 50 cells at
        // width 7 become height 8, which is 56 cells. Anything that needs the true count must use
        // width * height.
        sizes.push_back({width, (cells + width - 1) / width});
    }

    for (size_t s = 0; s < sizes.size(); s++) {
        const Size size = sizes[s];
        const mpz_class count = power(static_cast<unsigned long>(colours),
                                      static_cast<unsigned long>(size.width * size.height));
        const mpz_class key = random.get_z_range(count);
        const mpz_class multiple = count * (1 + random.get_z_range(3));
        // The key is below count and the multiple is at least count, so even rounds give a
        // negative key and odd rounds one of count or more. Subtraction and addition have
        // different GMP expression types, so both branches are converted to mpz_class to give the
        // conditional one type.
        const mpz_class outside = s % 2 == 0 ? mpz_class(key - multiple) : mpz_class(key + multiple);
        std::vector<std::pair<mpz_class, mpz_class>> renders = {{key, key}, {outside, key}};
        // In the single-cell picture, -1 must come back as the top digit, C - 1.
        if (s == 0)
            renders.push_back({-1, count - 1});

        for (const auto& [rendered, expected] : renders) {
            SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " C=" +
                         std::to_string(colours) + " key " + rendered.get_str());
            RunResult render = run_program(keyrender,
                                           {keyrender, "-i=pic.png", "-w=" + std::to_string(size.width),
                                            "-h=" + std::to_string(size.height), "-c=" + std::to_string(colours),
                                            "-p=" + rendered.get_str()},
                                           dir.path());
            // Must stop the test: pic.png is reused, and a failed render can leave the previous
            // picture in place, which keyencode would then read as if it were the new one.
            ASSERT_EQ(render.status, 0) << render.out;
            RunResult run = encode(dir, {"-i=pic.png"});
            EXPECT_EQ(run.out, expected.get_str());
            EXPECT_EQ(run.status, 0);
        }
    }
}

// The counts cover the palette PNG depths of 1, 2, 4 and 8 bits a pixel, as well as both ends of
// the allowed range, 1 and 256. At one colour the only key is 0.
INSTANTIATE_TEST_SUITE_P(ColourCounts, RoundTrip, testing::Values(1, 2, 3, 7, 128, 129, 255, 256),
                         testing::PrintToStringParamName());

}  // namespace
