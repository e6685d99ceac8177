// Time per decode of keyscope's image_from_perm for a 100 x 100 database of
// 256 colours, the largest size the Key Tester is meant for.
#include "keyscope.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    int iRuns = argc > 1 ? std::atoi(argv[1]) : 5;
    if (iRuns < 1)
        iRuns = 1;

    Spdb.lWidth = 100;
    Spdb.lHeight = 100;
    Spdb.lColours = 256;
    Spdb.lCells = Spdb.lWidth * Spdb.lHeight;
    Spdb.pImage = gdImageCreate(Spdb.lWidth, Spdb.lHeight);
    mpz_init(Spdb.mKeys);
    mpz_ui_pow_ui(Spdb.mKeys, 256, static_cast<unsigned long>(Spdb.lCells));
    char* digits = mpz_get_str(nullptr, 10, Spdb.mKeys);
    size_t lDigits = std::strlen(digits);
    void (*release)(void*, size_t);
    mp_get_memory_functions(nullptr, nullptr, &release);
    release(digits, lDigits + 1);

    // A fixed key from the whole key space, so every cell has work to do.
    gmp_randstate_t state;
    gmp_randinit_mt(state);
    gmp_randseed_ui(state, 2361);
    mpz_t mKey;
    mpz_init(mKey);
    mpz_urandomm(mKey, state, Spdb.mKeys);
    gmp_randclear(state);

    std::printf("W=%d H=%d C=%d, P has %zu digits\n", Spdb.lWidth, Spdb.lHeight, Spdb.lColours, lDigits);
    double dBest = 0, dTotal = 0;
    for (int i = 0; i < iRuns; i++) {
        auto start = std::chrono::steady_clock::now();
        image_from_perm(mKey);
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        dTotal += took.count();
        if (i == 0 || took.count() < dBest)
            dBest = took.count();
    }
    std::printf("image_from_perm: %.1f ms per decode (best of %d: %.1f ms)\n", dTotal / iRuns, iRuns, dBest);

    mpz_clear(mKey);
    mpz_clear(Spdb.mKeys);
    gdImageDestroy(Spdb.pImage);
    return 0;
}
