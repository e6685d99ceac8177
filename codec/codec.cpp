#include "codec.h"

#include <cstdio>

void m_rate_of_change(mpz_t result, int cell, int colours)
{
    mpz_init(result);
    mpz_t base;
    mpz_init(base);
    mpz_set_ui(base, static_cast<unsigned long>(colours));
    mpz_pow_ui(result, base, static_cast<unsigned long>(cell));
    mpz_add_ui(result, result, 1);
    mpz_clear(base);
}

void m_times_cell_has_changed(mpz_t result, const mpz_t rate, const mpz_t key)
{
    mpz_t place;
    mpz_init(place);
    mpz_set(place, rate);
    // Taking the 1 off again restores the place value. For C = 4 and cell 2 the rate 17 gives 16,
    // and key 121 gives floor(121 / 16) = 7, from which digit_from_rate makes 7 - 4 = 3.
    mpz_sub_ui(place, place, 1);
    mpz_fdiv_q(result, key, place);
    mpz_clear(place);
}

// The digit rule shared by both forms: q = floor(key / C^cell), digit =
// q - floor(q / C) * C. Floor division keeps the digit in 0 .. C-1 for
// negative keys too, where truncation would not.
static int digit_from_rate(const mpz_t rate, int colours, const mpz_t key)
{
    mpz_t q, s, c;
    mpz_init(q);
    m_times_cell_has_changed(q, rate, key);
    mpz_init(c);
    mpz_set_ui(c, static_cast<unsigned long>(colours));
    mpz_init(s);
    mpz_fdiv_q(s, q, c);
    mpz_mul(s, s, c);
    mpz_sub(q, q, s);
    int digit = static_cast<int>(mpz_get_ui(q));
    mpz_clear(q);
    mpz_clear(s);
    mpz_clear(c);
    return digit;
}

int iNum = 0;
mpz_t* pmROC = nullptr;

int table_form::pixel_from_perm(int* result, int cell, int colours, const mpz_t key)
{
    *result = digit_from_rate(pmROC[cell], colours, key);
    return 0;
}

int on_demand::pixel_from_perm(int* result, int cell, int colours, const mpz_t key)
{
    mpz_t rate;
    m_rate_of_change(rate, cell, colours);
    *result = digit_from_rate(rate, colours, key);
    mpz_clear(rate);
    return 0;
}

std::vector<PaletteColour> palette_init(gdImagePtr picture, int colours)
{
    std::vector<PaletteColour> entries;
    entries.reserve(static_cast<size_t>(colours));
    // Rounded down, so the ramp seldom reaches white by itself: three colours give 0, 85 and 170,
    // and the last entry is therefore set to 255 separately.
    int step = 256 / colours;
    for (int k = 0; k < colours - 1; k++) {
        int grey = k * step;
        std::printf("i=%02d (%d,%d,%d)\n", k, grey, grey, grey);
        gdImageColorAllocate(picture, grey, grey, grey);
        entries.push_back({grey, grey, grey});
    }
    gdImageColorAllocate(picture, 255, 255, 255);
    std::printf("i=%d (%d,%d,%d)\n", colours - 1, 255, 255, 255);
    entries.push_back({255, 255, 255});
    return entries;
}

double palette_picture_bytes(double width, double height)
{
    // A row of up to 24 bytes still takes malloc's smallest block of 32, and
    // a row past malloc's mapping threshold is rounded up to whole pages; the
    // picture's own record, with its palette tables, takes some 8 KiB.
    return height * (width * 1.0625 + 48.0) + 16384.0;
}
