// keyrender: draws the picture of a perm key as a palette PNG.
#include "codec.h"
#include "console.h"
#include "whole_file.h"

#include <gd.h>
#include <gmp.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using table_form::pixel_from_perm;

static const char* const usage =
    "USAGE: keyrender\n\t-i=imagefileout.png\n\t-w=width\n\t-h=height\n\t-c=colors\n"
    "\t[-f=permkey.txt | -p=permkey]\n";

// An upper bound of the bytes the run takes beyond what it holds already, as
// GMP and libgd allocate them:
// - the table: entry i holds C^i + 1, about i * log2(C) bits, for which GMP's
//   power reserves up to about 1 % more and a few limbs besides; with its slot
//   in the table and its allocation's header an entry takes up to 96 bytes
//   more, at C = 1 too;
// - the picture, as libgd allocates it;
// - the PNG writer: zlib's buffers and a few rows;
// - decoding: each digit is worked out on copies of the key.
static double run_bytes(long long width, long long height, int colours, const mpz_t key)
{
    double n = static_cast<double>(width) * static_cast<double>(height);
    double table = n * n * std::log2(static_cast<double>(colours)) / 16.0 * 1.0625 + n * 96.0;
    double picture = palette_picture_bytes(static_cast<double>(width), static_cast<double>(height));
    double png_writer = 4.0 * static_cast<double>(width) + 1048576.0;
    double key_copies = 4.0 * static_cast<double>(mpz_size(key) * sizeof(mp_limb_t));
    return table + picture + png_writer + key_copies;
}

// Refuses what the data model holds no picture for, before any table is
// built or any file is touched.
static void check_size(long long width, long long height, int colours, const mpz_t key)
{
    if (width < 1)
        fail("-w width must be 1 or more");
    if (height < 1)
        fail("-h height must be 1 or more");
    if (colours < 1)
        fail("-c colors must be from 1 to 256");
    if (width > INT_MAX || height > INT_MAX || width * height > INT_MAX)
        fail("width * height is too large");
    if (run_bytes(width, height, colours, key) > available_memory_bytes())
        fail("width * height is too large for memory");
}

// Reads a width, height or colour count as atoi does (white space, an
// optional sign, the digits up to the first other character), but a number
// beyond the int range stays beyond it instead of wrapping round.
static long long small_number(const char* text)
{
    return std::strtoll(text, nullptr, 10);
}

int main(int argc, char** argv)
{
    if (argc < 2)
        fail("%s", usage);

    const char* output_path = nullptr;
    // Read wider than int, so that a number beyond the int range is refused.
    long long width_read = 0, height_read = 0;
    int colours = 0;
    bool width_given = false, height_given = false, colours_given = false, key_given = false;
    mpz_t key;
    mpz_init(key);

    for (int i = 0; i < argc; i++) {
        const char* value;
        if ((value = option_value(argv[i], "-i="))) {
            output_path = value;
        } else if ((value = option_value(argv[i], "-p="))) {
            mpz_set_ui(key, 0);
            gmp_sscanf(value, "%Zd", key);
            key_given = true;
        } else if ((value = option_value(argv[i], "-w="))) {
            width_read = small_number(value);
            width_given = true;
        } else if ((value = option_value(argv[i], "-h="))) {
            height_read = small_number(value);
            height_given = true;
        } else if ((value = option_value(argv[i], "-c="))) {
            colours = static_cast<int>(std::clamp(small_number(value), static_cast<long long>(INT_MIN), 256LL));
            colours_given = true;
        } else if ((value = option_value(argv[i], "-f="))) {
            read_key_file(key, value);
            key_given = true;
        }
    }

    if (!output_path)
        fail("-i 'imagefiletocreate' was not specified\n");
    if (!width_given)
        fail("-w width was not specified\n");
    if (!height_given)
        fail("-h height was not specified\n");
    if (!colours_given)
        fail("-c colors was not specified\n");
    if (!key_given)
        fail("No permutation index specified.\n");
    check_size(width_read, height_read, colours, key);
    int width = static_cast<int>(width_read), height = static_cast<int>(height_read);

    iNum = width * height;
    pmROC = static_cast<mpz_t*>(std::malloc(sizeof(mpz_t) * static_cast<size_t>(iNum)));
    if (!pmROC)
        fail("malloc() failed");
    for (int i = 0; i < iNum; i++)
        m_rate_of_change(pmROC[i], i, colours);

    // An old picture of that name stays whole until the new one is.
    WholeFile out;
    if (!whole_file_open(out, output_path, "wb"))
        fail("fopen(%s) failed", output_path);
    gdImagePtr picture = gdImageCreate(width, height);
    if (!picture) {
        whole_file_abandon(out);
        fail("gdImageCreate () failed");
    }
    palette_init(picture, colours);

    std::printf("File   :%s\n", output_path);
    std::printf("Width  :%d\n", gdImageSX(picture));
    std::printf("Height :%d\n", gdImageSY(picture));
    std::printf("Colours:%d\n", gdImageColorsTotal(picture));
    // Flushed line by line, so that the progress shows as it happens also
    // where standard output is a pipe or a file.
    std::fflush(stdout);

    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            int digit;
            pixel_from_perm(&digit, y * width + x, colours, key);
            gdImageSetPixel(picture, x, y, digit);
        }
        std::printf("iY=%d\n", y);
        std::fflush(stdout);
    }

    // gdImagePng reports nothing: a short write (a full disk) shows only
    // when the file is closed.
    gdImagePng(picture, out.stream);
    if (whole_file_commit(out, false) != whole_file_done)
        fail("fclose() failed");

    gdImageDestroy(picture);
    for (int i = 0; i < iNum; i++)
        mpz_clear(pmROC[i]);
    std::free(pmROC);
    pmROC = nullptr;
    mpz_clear(key);
    return 0;
}
