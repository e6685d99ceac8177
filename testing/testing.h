// Helpers for tests that use the programs the way a person does: run a built
// binary with arguments in a scratch folder, and read pictures back.
#pragma once

#include <gmp.h>

#include <functional>
#include <string>
#include <vector>

struct RunResult {
    std::string out;  // everything written to standard output
    int status;       // exit status, or 128 + signal number when killed
};

// Runs `program` with `args` (argument 0 is the program path itself) in the
// folder `cwd`, with standard input empty and standard error passed through.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd = ".");

// Runs `program` as run_program does, but with standard output going to a
// full disk (/dev/full); gives the exit status.
int run_to_full_disk(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd = ".");

// Limits a program runs under, as the shell's ulimit sets them; 0 leaves a
// limit as it is. A write past the file-size limit fails as on a full disk
// (SIGXFSZ is ignored), instead of ending the program, unless
// `file_size_kills`: then the kernel ends it at that write, as a kill in the
// midst of writing would (and no core file is left).
struct Limits {
    unsigned long long address_space_bytes = 0;  // ulimit -v, in bytes
    unsigned long long file_size_bytes = 0;      // ulimit -f, in bytes
    bool file_size_kills = false;
};

// Sets the file-size limit of the calling process, in a child of the test:
// a write past `bytes` fails as on a full disk, or, when `kills`, the kernel
// ends the process at that write (and leaves no core file). False when a
// limit cannot be set.
bool limit_file_size(unsigned long long bytes, bool kills);

// Runs `program` as run_program does, under `limits`.
RunResult run_limited(const std::string& program, const std::vector<std::string>& args, const Limits& limits,
                      const std::string& cwd = ".");

// A program started with its standard output on a pipe, which the test reads
// from `out_fd` while the program runs.
struct Started {
    int pid;
    int out_fd;
};
Started start_piped(const std::string& program, const std::vector<std::string>& args,
                    const std::string& cwd = ".", const Limits& limits = {});
// Reads the rest of the output, closes the pipe and waits for the program.
RunResult finish_piped(const Started& started);

// What `work` printed on standard output that had reached the stream's file
// by the time `work` returned, nothing flushed for it: what a person at a
// terminal sees at once, and what survives if the process dies there.
std::string output_shown_by(const std::function<void()>& work);

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;

private:
    std::string path_;
};

bool file_exists(const std::string& path);

// The names of the files and folders in a folder (hidden ones included), sorted.
std::vector<std::string> files_in(const std::string& folder);
std::vector<std::string> files_in(const ScratchDir& scratch);

// Makes at `path` a character device like /dev/full, which takes no byte: a
// full disk under a name of the test's own, which a fault that removes its
// output cannot take from the machine. Gives "" when it is made and acts as
// /dev/full does, else why not (making a device needs root, and a file system
// mounted nodev opens none); the test then skips.
std::string make_full_device(const std::string& path);

// Whether `path` is still a device like /dev/full.
bool is_full_device(const std::string& path);

// Room for no more than `bytes` in any file this process writes, for the
// object's life: a write past it fails as on a full disk (SIGXFSZ is ignored
// meanwhile).
class RoomOnDisk {
public:
    explicit RoomOnDisk(unsigned long long bytes);
    ~RoomOnDisk();
    RoomOnDisk(const RoomOnDisk&) = delete;
    RoomOnDisk& operator=(const RoomOnDisk&) = delete;

private:
    unsigned long long before_cur_, before_max_;
    void (*before_handler_)(int);
};

// Room for no more than `bytes` beyond what this process maps now, for the
// object's life: its address-space limit.
class RoomInMemory {
public:
    explicit RoomInMemory(unsigned long long bytes);
    ~RoomInMemory();
    RoomInMemory(const RoomInMemory&) = delete;
    RoomInMemory& operator=(const RoomInMemory&) = delete;

private:
    unsigned long long before_cur_, before_max_;
};

struct Rgb {
    int red, green, blue;
    bool operator==(const Rgb&) const = default;
};

// A picture as a palette PNG holds it: its palette in index order and each
// pixel's palette index, row by row from the top-left corner.
struct PalettePicture {
    int width = 0, height = 0;
    bool true_colour = false;
    std::vector<Rgb> palette;
    std::vector<int> pixels;
    int at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// Reads a PNG file with libgd; returns false when it cannot be read.
bool read_png(const std::string& path, PalettePicture& picture);

// Writes a palette PNG with exactly the given palette and pixel indices.
void write_palette_png(const std::string& path, const PalettePicture& picture);

// The decimal digits of a big integer, with a '-' when it is negative.
std::string text_of(const mpz_t value);
