/*
 * Checks the codec's arithmetic against digits worked out beforehand, then sets its two decoders
 * against each other on pseudo-random keys, and last compares the grey ramp with both the printed
 * lines and the colours in the picture. The table decoder reads the global pmROC, so the test that
 * uses it must fill the table first and release it afterwards. The seeds are fixed, so a failing
 * key comes back on the next run.
 */
#include "codec.h"
#include "testing.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Owns one GMP number for the length of a scope. It must not be copied: two copies would share the
// same limbs and both clear them.
struct Key {
    mpz_t value;
    explicit Key(const char* text) { mpz_init_set_str(value, text, 10); }
    ~Key() { mpz_clear(value); }
};

std::vector<int> digits(const char* key, int colours, int cells)
{
    Key k(key);
    std::vector<int> result;
    for (int cell = 0; cell < cells; cell++) {
        // No digit is -1, so a call that stores nothing shows up in the comparison.
        int digit = -1;
        EXPECT_EQ(on_demand::pixel_from_perm(&digit, cell, colours, k.value), 0);
        result.push_back(digit);
    }
    return result;
}

TEST(Codec, RateOfChangeIsPlaceValuePlusOne)
{
    struct Case { int cell, colours; const char* rate; };
    for (Case c : {Case{0, 2, "2"}, Case{0, 256, "2"}, Case{3, 4, "65"}, Case{1, 256, "257"}, Case{5, 1, "2"}}) {
        // m_rate_of_change initialises its result itself, so rate goes in uninitialised and is
        // cleared after each case. For cell 3 and C = 4 it holds 4^3 + 1 = 65.
        mpz_t rate;
        m_rate_of_change(rate, c.cell, c.colours);
        EXPECT_EQ(text_of(rate), c.rate) << "cell " << c.cell << " C " << c.colours;
        mpz_clear(rate);
    }
}

TEST(Codec, TimesCellHasChangedFloorsTheQuotient)
{
    struct Case { const char* rate; const char* key; const char* times; };
    // The divisor is rate - 1: -17 / 16 floors to -2, where truncation would give -1.
    for (Case c : {Case{"65", "121", "1"}, Case{"17", "-1", "-1"}, Case{"17", "-17", "-2"}}) {
        Key rate(c.rate), key(c.key);
        mpz_t times;
        mpz_init(times);
        m_times_cell_has_changed(times, rate.value, key.value);
        EXPECT_EQ(text_of(times), c.times);
        EXPECT_EQ(text_of(rate.value), c.rate) << "the rate of change is left unchanged";
        mpz_clear(times);
    }
}

TEST(Codec, DigitRule)
{
    // 121 = 1 + 2*4 + 3*16 + 1*64, least significant digit first.
    EXPECT_EQ(digits("121", 4, 6), (std::vector<int>{1, 2, 3, 1, 0, 0}));
    // Floor division of -2 by 4 gives -1, so the first digit is -2 + 4 = 2 and each later one is
    // -1 + 4 = 3.
    EXPECT_EQ(digits("-2", 4, 4), (std::vector<int>{2, 3, 3, 3}));
    EXPECT_EQ(digits("-1", 7, 5), (std::vector<int>{6, 6, 6, 6, 6}));
    EXPECT_EQ(digits("5", 2, 2), (std::vector<int>{1, 0}));
    EXPECT_EQ(digits("0", 3, 3), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(digits("4096", 4, 6), (std::vector<int>(6, 0))) << "4^6 is the picture of 0";
    EXPECT_EQ(digits("987654321", 1, 4), (std::vector<int>(4, 0)));
    EXPECT_EQ(digits("-5", 1, 3), (std::vector<int>(3, 0)));
}

// Both forms decode every key alike, in range or not.
TEST(Codec, TableAndOnDemandFormsAgree)
{
    std::mt19937 random(2361);
    gmp_randstate_t state;
    gmp_randinit_mt(state);
    gmp_randseed_ui(state, 42);
    for (int colours : {1, 2, 3, 7, 128, 129, 255, 256}) {
        const int cells = 40;
        iNum = cells;
        std::vector<mpz_t> table(cells);
        // pmROC only borrows the local vector's storage, so it must go back to null before the
        // vector ends.
        pmROC = table.data();
        for (int i = 0; i < cells; i++)
            m_rate_of_change(pmROC[i], i, colours);
        mpz_t count, key;
        mpz_init(count);
        mpz_init(key);
        mpz_ui_pow_ui(count, static_cast<unsigned long>(colours), cells);
        for (int round = 0; round < 30; round++) {
            // Keys of up to 799 bits can go far past C^40 for every C here; even 256^40 is only
            // 2^320.
            mpz_urandomb(key, state, static_cast<mp_bitcnt_t>(random() % 800));
            if (round % 3 == 1)
                mpz_neg(key, key);
            // Rounds 7 and 22 both negate and add, so those keys can still be negative.
            if (round % 5 == 2)
                mpz_add(key, key, count);  // oversized
            for (int cell = 0; cell < cells; cell++) {
                // The starting values differ, so two calls that store nothing cannot pass as
                // agreeing.
                int from_table = -1, made = -2;
                table_form::pixel_from_perm(&from_table, cell, colours, key);
                on_demand::pixel_from_perm(&made, cell, colours, key);
                ASSERT_EQ(from_table, made) << "C " << colours << " cell " << cell << " key " << text_of(key);
                ASSERT_GE(made, 0);
                ASSERT_LT(made, colours);
            }
        }
        for (int i = 0; i < cells; i++)
            mpz_clear(pmROC[i]);
        pmROC = nullptr;
        mpz_clear(count);
        mpz_clear(key);
    }
    gmp_randclear(state);
}

struct PaletteCase {
    int colours;
    std::string first_lines;  // the opening lines of the output
    std::string last_line;
    std::vector<int> greys;   // entry k is (greys[k], greys[k], greys[k])
};

// The greys 0, 1, ..., last and then white: the ramp of a step of 1.
std::vector<int> ramp_of_step_one(int last)
{
    std::vector<int> greys;
    for (int grey = 0; grey <= last; grey++)
        greys.push_back(grey);
    greys.push_back(255);
    return greys;
}

TEST(Codec, PaletteInitPrintsAndAllocatesTheGreyRamp)
{
    // The step is 256 / C in whole numbers and the last entry is white whatever the step: C = 3
    // gives 0, 85, 255, and C = 129 has a step of 1, so its ramp jumps from 127 to 255. The last
    // line is printed without padding, hence i=2 after i=01.
    const PaletteCase cases[] = {
        {1, "i=0 (255,255,255)\n", "i=0 (255,255,255)\n", {255}},
        {3, "i=00 (0,0,0)\ni=01 (85,85,85)\ni=2 (255,255,255)\n", "i=2 (255,255,255)\n", {0, 85, 255}},
        {4, "i=00 (0,0,0)\ni=01 (64,64,64)\ni=02 (128,128,128)\ni=3 (255,255,255)\n", "i=3 (255,255,255)\n",
         {0, 64, 128, 255}},
        {129, "i=00 (0,0,0)\ni=01 (1,1,1)\n", "i=127 (127,127,127)\ni=128 (255,255,255)\n", ramp_of_step_one(127)},
        {255, "i=00 (0,0,0)\n", "i=253 (253,253,253)\ni=254 (255,255,255)\n", ramp_of_step_one(253)},
        {256, "i=00 (0,0,0)\ni=01 (1,1,1)\n", "i=254 (254,254,254)\ni=255 (255,255,255)\n", ramp_of_step_one(254)},
    };
    for (const PaletteCase& c : cases) {
        gdImagePtr picture = gdImageCreate(2, 2);
        testing::internal::CaptureStdout();
        std::vector<PaletteColour> colours = palette_init(picture, c.colours);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.substr(0, c.first_lines.size()), c.first_lines) << "C " << c.colours;
        EXPECT_EQ(out.substr(out.size() - c.last_line.size()), c.last_line) << "C " << c.colours;
        int lines = 0;
        for (char ch : out)
            lines += ch == '\n';
        EXPECT_EQ(lines, c.colours);
        ASSERT_EQ(gdImageColorsTotal(picture), c.colours);
        ASSERT_EQ(colours.size(), c.greys.size());
        for (int k = 0; k < c.colours; k++) {
            const int grey = c.greys[static_cast<size_t>(k)];
            EXPECT_EQ(gdImageRed(picture, k), grey) << "C " << c.colours << " entry " << k;
            EXPECT_EQ(gdImageGreen(picture, k), grey) << "C " << c.colours << " entry " << k;
            EXPECT_EQ(gdImageBlue(picture, k), grey) << "C " << c.colours << " entry " << k;
            EXPECT_EQ(colours[k].red, grey);
            EXPECT_EQ(colours[k].green, grey);
            EXPECT_EQ(colours[k].blue, grey);
        }
        gdImageDestroy(picture);
    }
    gdImagePtr picture = gdImageCreate(1, 1);
    testing::internal::CaptureStdout();
    palette_init(picture, 256);
    std::string out = testing::internal::GetCapturedStdout();
    // The index is padded to at least two digits, so 100 keeps all three; the leading newline ties
    // the match to the start of a line.
    EXPECT_NE(out.find("\ni=100 (100,100,100)\n"), std::string::npos);
    gdImageDestroy(picture);
}

}  // namespace
