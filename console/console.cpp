/*
 * Gives the command-line tools their option matching, key reading, memory estimate and ways to end
 * a run. read_key_file reports trouble through fail, which prints to standard output and never
 * returns, so its callers need no error check of their own.
 */
#include "console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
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
    // std::exit also flushes the message if it still waits in the output buffer.
    std::exit(failure_status(count));
}

int output_status()
{
    // fflush reports a failure of this last write, ferror one that happened earlier in the run.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// The value in kB of the line `field` ("MemAvailable:" and its like) of a
// /proc file, or -1 when the file or the line is not there.
static double proc_kib(const char* path, const char* field)
{
    std::FILE* file = std::fopen(path, "r");
    if (!file)
        return -1;
    double kib = -1;
    char line[256];
    size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, file))
        if (std::strncmp(line, field, length) == 0) {
            kib = std::strtod(line + length, nullptr);
            break;
        }
    std::fclose(file);
    return kib;
}

double available_memory_bytes()
{
    // A missing file or line comes back as -1, hence -1024 here, and the negative value selects
    // the fallback below.
    double available = proc_kib("/proc/meminfo", "MemAvailable:") * 1024.0;
    if (available < 0) {
        long pages = sysconf(_SC_PHYS_PAGES);
        long page_size = sysconf(_SC_PAGESIZE);
        available = pages > 0 && page_size > 0 ? static_cast<double>(pages) * static_cast<double>(page_size)
                                               : 1e18;
    }
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        double mapped = proc_kib("/proc/self/status", "VmSize:") * 1024.0;
        double left = static_cast<double>(limit.rlim_cur) - (mapped > 0 ? mapped : 0);
        if (left < available)
            available = left > 0 ? left : 0;
    }
    return available;
}

void read_key_file(mpz_t key, const char* path)
{
    std::FILE* key_file = std::fopen(path, "r");
    if (!key_file)
        fail("fopen(%s) failed", path);
    // The scan leaves the key alone when it finds no number, so the 0 must be set first.
    mpz_set_ui(key, 0);
    gmp_fscanf(key_file, "%Zd", key);
    // fopen opens a folder for reading too; only the read shows it is none.
    bool unreadable = std::ferror(key_file) != 0;
    std::fclose(key_file);
    if (unreadable)
        fail("fopen(%s) failed", path);
}
