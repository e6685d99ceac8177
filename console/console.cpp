#include "console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* option_value(const char* arg, const char* word)
{
    return std::strncmp(arg, word, 3) == 0 ? arg + 3 : nullptr;
}

int failure_status(int count)
{
    return count > 255 ? 255 : count;
}

void fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int count = std::vprintf(format, args);
    va_end(args);
    std::exit(failure_status(count));
}
