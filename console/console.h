// What the five console tools do alike: recognise option words and end a run
// with one message whose length becomes the exit status.
#pragma once

#include <gmp.h>

// The value of the option word `word` ("-i=" and its like) when `arg` begins
// with those three characters, else null. The value is the rest of `arg`.
const char* option_value(const char* arg, const char* word);

// Prints one message on standard output with printf's format rules and ends
// the process with the number of characters printed as its exit status.
[[noreturn]] void fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The exit status for a message of `count` characters. The shell sees only
// the low eight bits, so a count of 256 or more becomes 255 rather than
// wrapping round to a status that could read as success.
int failure_status(int count);

// The exit status of a run whose result is what it printed: 0, or 1 when
// standard output could not take all of it (a full disk), which must never
// pass for a result saved whole.
int output_status();

// The memory in bytes this process can still obtain now: the system's
// MemAvailable (its physical memory where that is not told), or what is left
// below the process's own address-space limit when that is lower. Work that
// needs more is refused before it starts, instead of dying half-way.
double available_memory_bytes();

// Reads the key held in the key file at `path` into the initialised `key`:
// the number at its start after white space, or 0 when there is none. A file
// that cannot be opened or read (a folder) ends the run with "fopen(%s) failed".
void read_key_file(mpz_t key, const char* path);
