// bigsum and bigdiff: key b + key a, or key b - key a, of the keys held in
// two key files. One source built twice; bigdiff sets KEY_OPERATION=mpz_sub.
#include "console.h"

#include <gmp.h>

#include <cstdio>

#ifndef KEY_OPERATION
#define KEY_OPERATION mpz_add
#endif

int main(int argc, char** argv)
{
    bool a_given = false, b_given = false;
    mpz_t mA, mB, mResult;
    mpz_inits(mA, mB, mResult, nullptr);

    for (int i = 0; i < argc; i++) {
        const char* value;
        if ((value = option_value(argv[i], "-a="))) {
            read_key_file(mA, value);
            a_given = true;
        } else if ((value = option_value(argv[i], "-b="))) {
            read_key_file(mB, value);
            b_given = true;
        }
    }
    if (!a_given)
        fail("-a key file was not specified\n");
    if (!b_given)
        fail("-b key file was not specified\n");

    KEY_OPERATION(mResult, mB, mA);
    gmp_printf("%Zd\n", mResult);

    mpz_clears(mA, mB, mResult, nullptr);
    return output_status();
}
