// keyencode: reads a palette PNG back into its perm key and, given both axis
// divisors, places the key on the axis grid.
#include "codec.h"
#include "console.h"

#include <gd.h>
#include <gmp.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>

static const char* const usage = "USAGE: keyencode -i=imagefile.png [-x=xdivisor -y=ydivisor]\n";

// Initialises `low` and `high` and sets them to colour * C^cell and
// (colour + 1) * C^cell, the range of keys whose digit of `cell` is `colour`.
// A caller that needs only the low end passes a null `high`, which is then
// neither made nor initialised.
static int range_from_colour_and_index(mpz_t low, mpz_t high, int colour, int colours, int cell)
{
    mpz_t place;
    m_rate_of_change(place, cell, colours);
    mpz_sub_ui(place, place, 1);
    mpz_init(low);
    // libgd hands pixel values out as int; they weigh in as unsigned 32-bit values.
    mpz_mul_ui(low, place, static_cast<uint32_t>(colour));
    if (high) {
        mpz_init(high);
        mpz_set(high, low);
        mpz_add(high, high, place);
    }
    mpz_clear(place);
    return 0;
}

// Prints the key's column and row on the axis grid of `colours`^`cells` keys.
// Returns the failure message instead when a divisor or a unit is 0, before
// anything is divided by it.
static const char* print_axis_grid(const mpz_t key, int colours, unsigned long cells, const mpz_t mX,
                                   const mpz_t mY)
{
    if (mpz_sgn(mX) == 0)
        return "-x xdivisor must not be 0\n";
    if (mpz_sgn(mY) == 0)
        return "-y ydivisor must not be 0\n";

    mpz_t count, x_unit, y_unit, mPosX, remainder, mPosY;
    mpz_init(count);
    mpz_init(x_unit);
    mpz_init(y_unit);
    mpz_init(mPosX);
    mpz_init(remainder);
    mpz_init(mPosY);
    mpz_set_ui(count, static_cast<unsigned long>(colours));
    mpz_pow_ui(count, count, cells);
    mpz_fdiv_q(x_unit, count, mX);
    mpz_fdiv_q(y_unit, x_unit, mY);

    const char* failure = nullptr;
    if (mpz_sgn(x_unit) == 0) {
        failure = "X unit is 0: -x xdivisor is above the permutation count\n";
    } else if (mpz_sgn(y_unit) == 0) {
        failure = "Y unit is 0: -y ydivisor is larger in size than the X unit\n";
    } else {
        mpz_fdiv_q(mPosX, key, x_unit);
        mpz_mul(remainder, x_unit, mPosX);
        mpz_sub(remainder, key, remainder);
        mpz_fdiv_q(mPosY, remainder, y_unit);
        gmp_printf("mPosX=%Zd\n", mPosX);
        gmp_printf("mPosY=%Zd\n", mPosY);
    }

    mpz_clear(count);
    mpz_clear(x_unit);
    mpz_clear(y_unit);
    mpz_clear(mPosX);
    mpz_clear(remainder);
    mpz_clear(mPosY);
    return failure;
}

int main(int argc, char** argv)
{
    // Every cell makes and frees temporaries as long as the key. Once the key
    // is some hundreds of kilobytes (512 x 512 cells of 256 colours), glibc's
    // own thresholds hand the top of the heap back to the system after each
    // cell, or map and unmap each temporary, and the next cell faults the same
    // pages in again: millions of page faults, most of the run in the kernel.
    // The heap keeps what it has taken for the whole run instead (the largest
    // mapping threshold glibc accepts). Both are set: setting either one
    // alone switches glibc's adjusting of the other off, which is worse than
    // setting neither.
    mallopt(M_TRIM_THRESHOLD, -1);
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(4 * 1024 * 1024 * sizeof(long)));

    if (argc < 2)
        fail("%s", usage);

    const char* input_path = nullptr;
    mpz_t mX, mY;
    mpz_init(mX);
    mpz_init(mY);
    bool x_given = false, y_given = false;
    for (int i = 0; i < argc; i++) {
        const char* value;
        if ((value = option_value(argv[i], "-i="))) {
            input_path = value;
        } else if ((value = option_value(argv[i], "-x="))) {
            mpz_set_ui(mX, 0);
            gmp_sscanf(value, "%Zd", mX);
            x_given = true;
        } else if ((value = option_value(argv[i], "-y="))) {
            mpz_set_ui(mY, 0);
            gmp_sscanf(value, "%Zd", mY);
            y_given = true;
        }
    }
    if (!input_path)
        fail("-i 'imagefile' was not specified\n");

    std::FILE* in = std::fopen(input_path, "rb");
    if (!in)
        fail("fopen(%s) failed", input_path);
    gdImagePtr picture = gdImageCreateFromPng(in);
    if (!picture)
        fail("gdImageCreateFromPng() failed");
    if (std::fclose(in) != 0) {
        gdImageDestroy(picture);
        fail("fclose() failed ()");
    }

    int width = gdImageSX(picture);
    int height = gdImageSY(picture);
    int colours = gdImageColorsTotal(picture);
    // libgd gives a true-colour PNG no palette entries and packed colours as
    // pixel values, so such a picture stands for no key.
    if (gdImageTrueColor(picture) || colours < 1) {
        gdImageDestroy(picture);
        fail("%s has no palette", input_path);
    }

    mpz_t key;
    mpz_init(key);
    for (int y = height - 1; y >= 0; y--) {
        for (int x = width - 1; x >= 0; x--) {
            int colour = gdImageGetPixel(picture, x, y);
            int cell = y * width + x;
            mpz_t low;
            range_from_colour_and_index(low, nullptr, colour, colours, cell);
            mpz_add(key, key, low);
            mpz_clear(low);
        }
    }
    gmp_printf("%Zd", key);

    const char* grid_failure = nullptr;
    if (x_given && y_given) {
        // The line end comes first, so that a failure message stands on a
        // line of its own after the key and the key stays readable as a key file.
        std::printf("\n");
        grid_failure = print_axis_grid(key, colours, static_cast<unsigned>(height * width), mX, mY);
    }

    gdImageDestroy(picture);
    mpz_clear(key);
    mpz_clear(mX);
    mpz_clear(mY);
    if (grid_failure)
        fail("%s", grid_failure);
    return output_status();
}
