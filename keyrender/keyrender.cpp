// keyrender: draws the picture of a perm key as a palette PNG.
#include "codec.h"
#include "console.h"

#include <gd.h>
#include <gmp.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using table_form::pixel_from_perm;

static const char* const usage =
    "USAGE: keyrender\n\t-i=imagefileout.png\n\t-w=width\n\t-h=height\n\t-c=colors\n"
    "\t[-f=permkey.txt | -p=permkey]\n";

// Bytes the table of rates of change needs: entry i holds C^i + 1, about
// i * log2(C) bits, plus each entry's own header and allocation overhead.
static double table_bytes(long long cells, int colours)
{
    double n = static_cast<double>(cells);
    return n * n * std::log2(static_cast<double>(colours)) / 16.0 + n * (sizeof(mpz_t) + 32.0);
}

// Refuses what the data model holds no picture for, before any table is
// built or any file is touched.
static void check_size(int width, int height, int colours)
{
    if (width < 1)
        fail("-w width must be 1 or more");
    if (height < 1)
        fail("-h height must be 1 or more");
    if (colours < 1)
        fail("-c colors must be from 1 to 256");
    long long cells = static_cast<long long>(width) * height;
    if (cells > INT_MAX)
        fail("width * height is too large");
    if (table_bytes(cells, colours) > available_memory_bytes())
        fail("width * height is too large for memory");
}

int main(int argc, char** argv)
{
    if (argc < 2)
        fail("%s", usage);

    const char* output_path = nullptr;
    int width = 0, height = 0, colours = 0;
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
            width = std::atoi(value);
            width_given = true;
        } else if ((value = option_value(argv[i], "-h="))) {
            height = std::atoi(value);
            height_given = true;
        } else if ((value = option_value(argv[i], "-c="))) {
            colours = std::atoi(value);
            if (colours > 256)
                colours = 256;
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
    check_size(width, height, colours);

    iNum = width * height;
    pmROC = static_cast<mpz_t*>(std::malloc(sizeof(mpz_t) * static_cast<size_t>(iNum)));
    if (!pmROC)
        fail("malloc() failed");
    for (int i = 0; i < iNum; i++)
        m_rate_of_change(pmROC[i], i, colours);

    std::FILE* out = std::fopen(output_path, "wb");
    if (!out)
        fail("fopen(%s) failed", output_path);
    gdImagePtr picture = gdImageCreate(width, height);
    if (!picture)
        fail("gdImageCreate () failed");
    palette_init(picture, colours);

    std::printf("File   :%s\n", output_path);
    std::printf("Width  :%d\n", gdImageSX(picture));
    std::printf("Height :%d\n", gdImageSY(picture));
    std::printf("Colours:%d\n", gdImageColorsTotal(picture));

    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            int digit;
            pixel_from_perm(&digit, y * width + x, colours, key);
            gdImageSetPixel(picture, x, y, digit);
        }
        std::printf("iY=%d\n", y);
    }

    gdImagePng(picture, out);
    // gdImagePng reports nothing, so a short write (a full disk) shows only
    // in the stream's error flag or in the flush that fclose does.
    bool write_failed = std::ferror(out) != 0;
    if (std::fclose(out) != 0 || write_failed)
        fail("fclose() failed");

    gdImageDestroy(picture);
    for (int i = 0; i < iNum; i++)
        mpz_clear(pmROC[i]);
    std::free(pmROC);
    pmROC = nullptr;
    mpz_clear(key);
    return 0;
}
