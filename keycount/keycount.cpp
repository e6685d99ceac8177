// keycount: counts the keys of a colour count and a number of cells, and cuts
// that key space into the X and Y units of the axis grid.
#include "console.h"

#include <gmp.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>

// The small numbers are 32-bit values whatever the width of long: read as
// atol reads, but a value beyond that range keeps its low 32 bits, however
// many digits it has, so that -1 and 4294967295 read alike.
static int32_t small_number(const char* text)
{
    while (std::isspace(static_cast<unsigned char>(*text)))
        text++;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        text++;
    uint32_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); text++)
        value = value * 10 + static_cast<uint32_t>(*text - '0');
    return static_cast<int32_t>(negative ? 0u - value : value);
}

static void read_divisor(mpz_t divisor, bool& given, const char* text)
{
    mpz_set_ui(divisor, 0);
    gmp_sscanf(text, "%Zd", divisor);
    given = true;
}

// The count N^e has about e * log2(N) bytes / 8. At its peak the run holds the
// count, the X and Y units, GMP's working copies while printing and the decimal
// text (2.4 bytes for every 8 bits) all at once: measured at up to 11.7 times
// the count (around a megabyte; 9.2 times at 16 megabytes), and a few
// megabytes of working space besides.
static bool count_fits_memory(uint32_t base, uint32_t exponent)
{
    double count_bytes = static_cast<double>(exponent) * std::log2(static_cast<double>(base)) / 8.0;
    return 12.0 * count_bytes + 4194304.0 <= available_memory_bytes();
}

static void divide_unit(mpz_t unit, const mpz_t dividend, const mpz_t divisor, bool given,
                        const char* option)
{
    if (!given)
        fail("%s was not specified\n", option);
    if (mpz_sgn(divisor) == 0)
        fail("%s must be a non-zero number\n", option);
    mpz_fdiv_q(unit, dividend, divisor);
}

int main(int argc, char** argv)
{
    std::printf("USAGE: keycount\n"
                "\t-n=number in the set. ie colours\n"
                "\t-r=range of sequence. ie width * height\n"
                "\t-w=width\n"
                "\t-h=height\n"
                "\t-x=x axis perutation divisor\n"
                "\t-y=y axis perutation divisor\n");
    if (argc <= 5)
        return output_status();

    int32_t lN = 0, lR = 0, lW = 0, lH = 0;
    bool x_given = false, y_given = false;
    mpz_t mN, mPermutations, mX, mY, mUnit;
    mpz_inits(mN, mPermutations, mX, mY, mUnit, nullptr);

    for (int i = 0; i < argc; i++) {
        const char* value;
        if ((value = option_value(argv[i], "-n=")))
            lN = small_number(value);
        else if ((value = option_value(argv[i], "-r=")))
            lR = small_number(value);
        else if ((value = option_value(argv[i], "-w=")))
            lW = small_number(value);
        else if ((value = option_value(argv[i], "-h=")))
            lH = small_number(value);
        else if ((value = option_value(argv[i], "-x=")))
            read_divisor(mX, x_given, value);
        else if ((value = option_value(argv[i], "-y=")))
            read_divisor(mY, y_given, value);
    }

    // Wraps as a 32-bit product would, without signed overflow.
    int32_t lPixels = static_cast<int32_t>(static_cast<uint32_t>(lW) * static_cast<uint32_t>(lH));
    std::printf("lW=%ld lH=%ld lPixels=%ld\n", long{lW}, long{lH}, long{lPixels});

    uint32_t base = static_cast<uint32_t>(lN);
    uint32_t exponent = static_cast<uint32_t>(lR);
    mpz_set_ui(mN, base);
    gmp_printf("mN (Colours) = %Zd\n", mN);
    gmp_printf("lR (Pixels)  = %ld\n", long{lR});

    // Bases 0 and 1 give 0 or 1 for any exponent; any other base raised to a
    // negative count (2^32 + lR, at least 2^31) has billions of digits.
    if (base >= 2) {
        if (lR < 0)
            fail("-r range of sequence must not be negative\n");
        if (!count_fits_memory(base, exponent))
            fail("Permutations too large for memory\n");
    }
    mpz_pow_ui(mPermutations, mN, exponent);
    gmp_printf("Permutations = %Zd\n", mPermutations);

    divide_unit(mUnit, mPermutations, mX, x_given, "-x x axis divisor");
    gmp_printf("X Axis:\nmX=%Zd\nmUnit=%Zd\n\n", mX, mUnit);

    divide_unit(mUnit, mUnit, mY, y_given, "-y y axis divisor");
    gmp_printf("Y Axis:\nmY=%Zd\nmUnit=%Zd\n\n", mY, mUnit);

    mpz_clears(mN, mPermutations, mX, mY, mUnit, nullptr);
    return output_status();
}
