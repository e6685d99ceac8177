/*
 * Hands the command line to keyscope_main and exits with its result.
 */
#include "keyscope.h"

int main(int argc, char** argv)
{
    return keyscope_main(argc, argv);
}
