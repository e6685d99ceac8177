// The import's scale rule in integer arithmetic: the sizes the x87 unit gives
// at its 64-bit significand, on every machine and whatever long double is.
#include "keyscope.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// An unsigned number of up to 128 bits in two halves: the exact quotients and
// products below need more than 64 bits, and 32-bit machines have no wider
// integer type.
struct Wide {
    uint64_t hi, lo;
};

int bit_length(uint64_t n)
{
    return static_cast<int>(std::bit_width(n));
}

int bit_length(Wide n)
{
    return n.hi ? 64 + bit_length(n.hi) : bit_length(n.lo);
}

bool bit_at(Wide n, int k)
{
    return ((k >= 64 ? n.hi >> (k - 64) : n.lo >> k) & 1) != 0;
}

bool any_below(Wide n, int k)
{
    if (k >= 64)
        return n.lo != 0 || (k > 64 && (n.hi << (128 - k)) != 0);
    return k > 0 && (n.lo << (64 - k)) != 0;
}

// n / 2^s where that fits 64 bits.
uint64_t shifted_right(Wide n, int s)
{
    if (s >= 64)
        return n.hi >> (s - 64);
    return s == 0 ? n.lo : n.hi << (64 - s) | n.lo >> s;
}

// n·2^exponent rounded to `bits` significant bits, to nearest with ties to
// even, as the x87 unit rounds to its significand and a store into a double
// rounds again; `sticky` says that nonzero bits below n were cut off before
// (n then has more than `bits` bits). The exponent follows the significand.
uint64_t round_to(Wide n, int bits, bool sticky, int& exponent)
{
    const int shift = std::max(bit_length(n) - bits, 0);
    uint64_t kept = shifted_right(n, shift);
    exponent += shift;
    if (shift > 0 && bit_at(n, shift - 1) && (sticky || any_below(n, shift - 1) || (kept & 1))) {
        ++kept;
        if (kept == 0 || bit_length(kept) > bits) {
            kept = uint64_t{1} << (bits - 1);
            ++exponent;
        }
    }
    return kept;
}

// numerator / denominator (1 to INT_MAX each) as the x87 unit divides and
// then stores into a double: rounded to 64 significant bits, then to 53.
double x87_quotient(int numerator, int denominator)
{
    // ⌊numerator·2^96 / denominator⌋ by long division in 32-bit digits: at
    // least 66 significant bits, and whether a remainder is left.
    const uint64_t d = static_cast<uint64_t>(denominator);
    uint64_t r = static_cast<uint64_t>(numerator);
    uint64_t digits[4];
    for (uint64_t& digit : digits) {
        digit = r / d;
        r = r % d << 32;
    }
    const Wide n{digits[0] << 32 | digits[1], digits[2] << 32 | digits[3]};
    int exponent = -96;
    const uint64_t q64 = round_to(n, 64, r != 0, exponent);
    const uint64_t q53 = round_to(Wide{0, q64}, 53, false, exponent);
    return std::ldexp(static_cast<double>(q53), exponent);
}

// ⌊side × scale⌋ of the product rounded to 64 significant bits, which the
// x87 unit truncates without first rounding it to a double; 0 beyond int.
int x87_scaled_side(int side, double scale)
{
    int exponent = 0;
    const uint64_t m = static_cast<uint64_t>(std::ldexp(std::frexp(scale, &exponent), 53));
    exponent -= 53;
    // side·m has up to 31 + 53 bits: m is taken in halves of 21 and 32 bits.
    const uint64_t s = static_cast<uint64_t>(side);
    const uint64_t high = s * (m >> 32), low = s * (m & 0xFFFFFFFFu);
    Wide product{high >> 32, high << 32};
    product.lo += low;
    product.hi += product.lo < low ? 1 : 0;
    const uint64_t p64 = round_to(product, 64, false, exponent);
    if (exponent >= 0)
        return exponent < 31 && p64 < uint64_t{1} << (31 - exponent) ? static_cast<int>(p64 << exponent) : 0;
    const uint64_t whole = -exponent < 64 ? p64 >> -exponent : 0;
    return whole < uint64_t{1} << 31 ? static_cast<int>(whole) : 0;
}

}  // namespace

void import_scale(double* dScale, int* iW, int* iH, int sx, int sy, int width, int height)
{
    if (sx < sy) {
        *dScale = x87_quotient(width, sx);
        *iW = width;
        *iH = x87_scaled_side(sy, *dScale);
    } else {
        *dScale = x87_quotient(height, sy);
        *iW = x87_scaled_side(sx, *dScale);
        *iH = height;
    }
}
