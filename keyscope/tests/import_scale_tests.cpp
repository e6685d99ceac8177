// The import's scale rule gives the x87 unit's sizes at its 64-bit
// significand on every machine. This file is built a second time with long
// double as a plain double, where the sizes must be the same.
#include "keyscope.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>

namespace {

struct Sizes {
    double dScale;
    int iW, iH;
    bool operator==(const Sizes&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Sizes& sizes)
{
    return out << std::hexfloat << sizes.dScale << std::defaultfloat << " " << sizes.iW << "x" << sizes.iH;
}

Sizes scaled(int sx, int sy, int width, int height)
{
    Sizes sizes{};
    import_scale(&sizes.dScale, &sizes.iW, &sizes.iH, sx, sy, width, height);
    return sizes;
}

#if LDBL_MANT_DIG == 64
// The rule as the x87 unit itself computes it.
int x87_side(int side, double scale)
{
    const long double product = static_cast<long double>(side) * scale;
    return product < 0x1p31L ? static_cast<int>(product) : 0;
}

Sizes x87_scaled(int sx, int sy, int width, int height)
{
    if (sx < sy) {
        const double scale = static_cast<double>(static_cast<long double>(width) / sx);
        return {scale, width, x87_side(sy, scale)};
    }
    const double scale = static_cast<double>(static_cast<long double>(height) / sy);
    return {scale, x87_side(sx, scale), height};
}
#endif

struct Case {
    int sx, sy, width, height;
    Sizes sizes;
};

const Case kHardCases[] = {
    // 600 x 0.33333333333333331 is just under 200; a double product is 200.
    {300, 600, 100, 200, {0x1.5555555555555p-2, 100, 199}},
    {27316, 628268, 15198, 1, {0x1.1cdd796bc691dp-1, 15198, 349553}},
    {68240, 2251920, 58411, 1, {0x1.b640f203b8b13p-1, 58411, 1927562}},
    {96558, 3379530, 1933, 1, {0x1.47fe0199f2a5fp-6, 1933, 67654}},
    // Squares whose quotient rounds down, of sides up to 2048 and above.
    {300, 300, 100, 100, {0x1.5555555555555p-2, 99, 100}},
    {9, 9, 100, 100, {0x1.638e38e38e38ep+3, 99, 100}},
    {2050, 2050, 1000, 1000, {0x1.f3831f3831f38p-2, 999, 1000}},
    {3, 3, 1, 1, {0x1.5555555555555p-2, 0, 1}},
    {2147483647, 2147483647, 1, 1, {0x1.00000002p-31, 0, 1}},
    // Quotients that the two roundings make another double than one would.
    {95046260, 95046260, 1, 1469703741, {0x1.eed130e5004a8p+3, 1469703740, 1469703741}},
    {1640604492, 1640604492, 1, 16495738, {0x1.4978b10633b0ap-7, 16495738, 16495738}},
    {18329111, 641825395, 111, 1, {0x1.966842a2b8cf2p-18, 111, 3886}},
    // Quotients whose digits worked out end on a tie at the 64th bit: only
    // the division's remainder rounds them up, and a side of 1 less follows.
    {1590596681, 1590596681, 1, 1, {0x1.59a0f074da0c1p-31, 1, 1}},
    {536116031, 536116031, 51, 51, {0x1.9893118ce7d6dp-24, 51, 51}},
    {1894485162, 947242581, 1, 1, {0x1.222ffc92be677p-30, 2, 1}},
    {947242581, 1894485162, 1, 1, {0x1.222ffc92be677p-30, 1, 2}},
    // Products just under a whole number that the 64-bit rounding lifts to it.
    {382109920, 1910549600, 141837991, 1, {0x1.7c1b059437582p-2, 141837991, 709189955}},
    {970459527, 1940919054, 713102444, 1, {0x1.7838e455173edp-1, 713102444, 1426204888}},
    // Sides near 2^31; a product beyond int gives 0.
    {2147483647, 1, 1, 1, {0x1p+0, 2147483647, 1}},
    {2147483647, 2147483646, 1, 2147483646, {0x1p+0, 2147483647, 2147483646}},
    {2147483646, 2147483647, 2147483647, 1, {0x1.00000002p+0, 2147483647, 2147483647}},
    {2147483647, 2147483647, 2147483647, 2147483647, {0x1p+0, 2147483647, 2147483647}},
    {2147483647, 1, 1, 2, {0x1p+1, 0, 2}},
    {1073741824, 1, 1, 2, {0x1p+1, 0, 2}},  // exactly 2^31
    {1, 1073741824, 2, 1, {0x1p+1, 2, 0}},
    {1, 2147483647, 2147483647, 1, {0x1.fffffffcp+30, 2147483647, 0}},
};

TEST(ImportScale, HardCasesGiveTheX87Sizes)
{
    for (const Case& c : kHardCases) {
        SCOPED_TRACE(::testing::Message() << c.sx << "x" << c.sy << " to W=" << c.width << " H=" << c.height);
        EXPECT_EQ(scaled(c.sx, c.sy, c.width, c.height), c.sizes);
#if LDBL_MANT_DIG == 64
        EXPECT_EQ(x87_scaled(c.sx, c.sy, c.width, c.height), c.sizes) << "the table holds what x87 gives";
#endif
    }
}

// A side from 1 to INT_MAX, every bit length alike likely, made from the
// generator's bits alone so that every build draws the same sides.
int random_side(std::mt19937_64& bits)
{
    const uint64_t length = 1 + bits() % 31;
    return static_cast<int>(1 + bits() % ((uint64_t{1} << length) - 1));
}

// A million random photographs and databases. Where long double is the x87
// format each one is compared with it; everywhere the sizes of all of them
// must hash to what x87 gave.
TEST(ImportScale, RandomSampleGivesTheX87Sizes)
{
    std::mt19937_64 bits(20261230);
    uint64_t hash = 14695981039346656037u;
    const auto mix = [&hash](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; i++) {
            hash ^= (value >> (8 * i)) & 0xFF;
            hash *= 1099511628211u;
        }
    };
    int iWrong = 0;
    for (int i = 0; i < 1000000; i++) {
        const int sx = random_side(bits), sy = random_side(bits), width = random_side(bits), height = random_side(bits);
        const Sizes sizes = scaled(sx, sy, width, height);
#if LDBL_MANT_DIG == 64
        const Sizes expected = x87_scaled(sx, sy, width, height);
        if (sizes != expected && iWrong++ < 5)
            ADD_FAILURE() << sx << "x" << sy << " to W=" << width << " H=" << height << ": " << sizes << " where x87 gives "
                          << expected;
#endif
        uint64_t scale_bits = 0;
        std::memcpy(&scale_bits, &sizes.dScale, sizeof scale_bits);
        mix(scale_bits, 8);
        mix(static_cast<uint32_t>(sizes.iW), 4);
        mix(static_cast<uint32_t>(sizes.iH), 4);
    }
    EXPECT_EQ(iWrong, 0);
    EXPECT_EQ(hash, 0x028cb36312b471d2u);
}

}  // namespace
