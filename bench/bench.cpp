// Times the console converters on 64 x 64 cells, and keyencode on pictures of
// 256 x 256 and 512 x 512 cells of 256 colours, and reports each run's peak
// memory and page faults, so later changes can be compared against these
// figures.
#include <fcntl.h>
#include <gd.h>
#include <gmp.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Measure {
    double seconds;
    long peak_kib;
    long page_faults;
    int status;
};

Measure run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // posix_spawn rather than fork, so the child's peak memory is its own and
    // not a copy of this process's.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return {0, 0, 0, -1};
    }
    posix_spawn_file_actions_destroy(&actions);
    int wstatus = 0;
    rusage usage{};
    wait4(pid, &wstatus, 0, &usage);
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {elapsed.count(), usage.ru_maxrss, usage.ru_minflt + usage.ru_majflt,
            WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1};
}

// The largest key of the size, so every division works on a key of full length.
void write_largest_key(const std::string& path, int colours, int cells)
{
    mpz_t key;
    mpz_init(key);
    mpz_ui_pow_ui(key, static_cast<unsigned long>(colours), static_cast<unsigned long>(cells));
    mpz_sub_ui(key, key, 1);
    std::FILE* out = std::fopen(path.c_str(), "w");
    gmp_fprintf(out, "%Zd\n", key);
    std::fclose(out);
    mpz_clear(key);
}

// The picture of the largest key of the size: every cell the last palette
// index. keyrender would need a table of gigabytes to draw it at 256 x 256.
void write_largest_picture(const std::string& path, int side, int colours)
{
    gdImagePtr picture = gdImageCreate(side, side);
    for (int k = 0; k < colours; k++)
        gdImageColorAllocate(picture, k, k, k);
    gdImageFilledRectangle(picture, 0, 0, side - 1, side - 1, colours - 1);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    gdImagePng(picture, out);
    std::fclose(out);
    gdImageDestroy(picture);
}

// One line of the table; `estimate` is the table's estimated size or "-".
void print_line(const char* program, int colours, const Measure& measure, double baseline,
                const std::string& estimate, const char* note = "")
{
    std::printf("%-10s %7d %10.3f %10.1f %18.1f %16s %12ld%s%s\n", program, colours, measure.seconds,
                measure.peak_kib / 1024.0, measure.peak_kib / 1024.0 - baseline, estimate.c_str(),
                measure.page_faults, measure.status ? "  (failed)" : "", note);
}

}  // namespace

int main()
{
    const int side = 64, cells = side * side;
    const std::string keyrender = KEYRENDER, keyencode = KEYENCODE;
    const std::string folder = std::filesystem::temp_directory_path() / "quorlith-bench";
    std::filesystem::create_directories(folder);

    // What a run costs before any table exists: the usage text alone.
    double baseline = run({keyrender}).peak_kib / 1024.0;
    std::printf("peak memory of a bare keyrender run: %.1f MiB\n", baseline);
    std::printf("%-10s %7s %10s %10s %18s %16s %12s\n", "program", "colours", "seconds", "peak MiB",
                "above bare MiB", "table est. MiB", "page faults");
    for (int colours : {2, 3, 256}) {
        std::string key_file = folder + "/key.txt", png = folder + "/bench.png";
        write_largest_key(key_file, colours, cells);
        Measure render = run({keyrender, "-i=" + png, "-w=64", "-h=64", "-c=" + std::to_string(colours),
                              "-f=" + key_file});
        char estimate[32];
        std::snprintf(estimate, sizeof estimate, "%.1f",
                      double(cells) * cells * std::log2(double(colours)) / 16.0 / (1 << 20));
        print_line("keyrender", colours, render, baseline, estimate);
        print_line("keyencode", colours, run({keyencode, "-i=" + png}), baseline, "-");
    }
    // At 512 x 512 cells the heap that keyencode keeps for the whole run
    // shows: given back after every cell, it is faulted in again millions of
    // times.
    for (int large : {256, 512}) {
        std::string png = folder + "/large.png";
        write_largest_picture(png, large, 256);
        std::string note = "  (" + std::to_string(large) + " x " + std::to_string(large) + " cells)";
        print_line("keyencode", 256, run({keyencode, "-i=" + png}), baseline, "-", note.c_str());
    }
    std::filesystem::remove_all(folder);
    return 0;
}
