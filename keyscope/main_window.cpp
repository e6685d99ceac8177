#include "keyscope.h"

int keyscope_main(int, char**)
{
    return 0;
}
