/*
 * Gives the command line tools their common option matching, key reading and exit statuses. A
 * failed read goes through fail, which prints the message and never returns, so callers need no
 * error check.
 */
#include "console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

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

int output_status()
{
    // Buffered text may meet a full disk only when flushed, so the flush comes before the error
    // flag is read.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

double physical_memory_bytes()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0)
        return 1e18;
    return static_cast<double>(pages) * static_cast<double>(page_size);
}

void read_key_file(mpz_t key, const char* path)
{
    std::FILE* key_file = std::fopen(path, "r");
    if (!key_file)
        fail("fopen(%s) failed", path);
    // The scan leaves the key untouched when it finds no number, so this supplies the 0.
    mpz_set_ui(key, 0);
    gmp_fscanf(key_file, "%Zd", key);
    // fopen opens a folder for reading too; only the read shows it is none.
    bool unreadable = std::ferror(key_file) != 0;
    std::fclose(key_file);
    if (unreadable)
        fail("fopen(%s) failed", path);
}
