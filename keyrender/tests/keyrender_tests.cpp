#include "testing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string usage =
    "USAGE: keyrender\n\t-i=imagefileout.png\n\t-w=width\n\t-h=height\n\t-c=colors\n"
    "\t[-f=permkey.txt | -p=permkey]\n";
const std::string example_lines =
    "i=00 (0,0,0)\ni=01 (64,64,64)\ni=02 (128,128,128)\ni=3 (255,255,255)\n"
    "File   :o.png\nWidth  :3\nHeight :2\nColours:4\niY=0\niY=1\n";

RunResult keyrender(const ScratchDir& dir, std::vector<std::string> args)
{
    args.insert(args.begin(), KEYRENDER);
    return run_program(KEYRENDER, args, dir.path());
}

PalettePicture picture_of(const ScratchDir& dir, const std::string& name)
{
    PalettePicture picture;
    EXPECT_TRUE(read_png(dir.file(name), picture)) << name;
    return picture;
}

// The device number of /dev/full: every write to it fails with ENOSPC.
const dev_t full_device = makedev(1, 7);

// Makes a full-disk device node named "full" in `dir` and gives its path, or
// gives "" and says why in `why_not` where none can be made (not root) or the
// node made does not act as one (a file system mounted nodev).
std::string make_full_device(const ScratchDir& dir, std::string& why_not)
{
    const std::string path = dir.file("full");
    if (mknod(path.c_str(), S_IFCHR | 0600, full_device) != 0) {
        why_not = "cannot make a device node (" + std::string(std::strerror(errno)) + "); it takes root";
        return "";
    }
    const int fd = open(path.c_str(), O_WRONLY);
    const bool full = fd >= 0 && write(fd, "x", 1) < 0 && errno == ENOSPC;
    if (fd >= 0)
        close(fd);
    if (!full) {
        why_not = "the device node made in " + dir.path() + " gives no full disk (mounted nodev?)";
        return "";
    }
    return path;
}

TEST(Keyrender, WorkedExample)
{
    ScratchDir dir;
    RunResult run = keyrender(dir, {"-i=o.png", "-w=3", "-h=2", "-c=4", "-p=2361"});
    EXPECT_EQ(run.out, example_lines);
    EXPECT_EQ(run.status, 0);
    PalettePicture picture = picture_of(dir, "o.png");
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(picture.height, 2);
    EXPECT_FALSE(picture.true_colour);
    EXPECT_EQ(picture.palette, (std::vector<Rgb>{{0, 0, 0}, {64, 64, 64}, {128, 128, 128}, {255, 255, 255}}));
    EXPECT_EQ(picture.pixels, (std::vector<int>{1, 2, 3, 0, 1, 2}));
}

// Failures that end the run before any file is written, in the order they are checked.
TEST(Keyrender, FailuresBeforeAnyFile)
{
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;
    };
    const std::string size[] = {"-w=3", "-h=2", "-c=4"};
    const std::vector<Case> cases = {
        {{}, usage, 101},
        {{"o.png"}, "-i 'imagefiletocreate' was not specified\n", 41},
        {{"-f=absent.txt"}, "fopen(absent.txt) failed", 24},
        {{"-i=o.png", "-f=absent.txt", "-w=3"}, "fopen(absent.txt) failed", 24},
        {{"-i=o.png", "-w=3", "-h=2", "-c=4", "-f=."}, "fopen(.) failed", 15},  // a folder opens but reads nothing
        {{"-I=o.png", "-i", "-w=3", "-h=2", "-c=4", "-p=1"}, "-i 'imagefiletocreate' was not specified\n", 41},
        {{"-i=o.png", "-h=2", "-c=4", "-p=1"}, "-w width was not specified\n", 27},
        {{"-i=o.png", "-w=3", "-c=4", "-p=1"}, "-h height was not specified\n", 28},
        {{"-i=o.png", "-w=3", "-h=2", "-p=1"}, "-c colors was not specified\n", 28},
        {{"-i=o.png", "-w=3", "-h=2", "-c=4"}, "No permutation index specified.\n", 32},
        {{"-i=o.png", "-w=0", "-h=2", "-c=4", "-p=1"}, "-w width must be 1 or more", 26},
        {{"-i=o.png", "-w=x", "-h=2", "-c=4", "-p=1"}, "-w width must be 1 or more", 26},
        {{"-i=o.png", "-w=3", "-h=-2", "-c=4", "-p=1"}, "-h height must be 1 or more", 27},
        {{"-i=o.png", "-w=3", "-h=2", "-c=0", "-p=1"}, "-c colors must be from 1 to 256", 31},
        {{"-i=o.png", "-w=3", "-h=2", "-c=-7", "-p=1"}, "-c colors must be from 1 to 256", 31},
        {{"-i=o.png", "-w=65536", "-h=32768", "-c=2", "-p=1"}, "width * height is too large", 27},
        {{"-i=o.png", "-w=100000", "-h=10000", "-c=256", "-p=1"}, "width * height is too large for memory", 38},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        RunResult run = keyrender(dir, c.args);
        EXPECT_EQ(run.out, c.out) << c.args.size() << " args";
        EXPECT_EQ(run.status, c.status) << c.out;
        EXPECT_FALSE(file_exists(dir.file("o.png"))) << c.out;
    }
}

TEST(Keyrender, RefusedSizeLeavesAnExistingFileAlone)
{
    ScratchDir dir;
    dir.write("o.png", "keep me");
    RunResult run = keyrender(dir, {"-i=o.png", "-w=3", "-h=2", "-c=0", "-p=1"});
    EXPECT_EQ(run.status, 31);
    EXPECT_EQ(dir.read("o.png"), "keep me");
}

TEST(Keyrender, OutputFileFailures)
{
    ScratchDir dir;
    RunResult run = keyrender(dir, {"-i=", "-w=3", "-h=2", "-c=4", "-p=1"});
    EXPECT_EQ(run.out, "fopen() failed");
    EXPECT_EQ(run.status, 14);

    run = keyrender(dir, {"-i=no/such/o.png", "-w=3", "-h=2", "-c=4", "-p=1"});
    EXPECT_EQ(run.out, "fopen(no/such/o.png) failed");
    EXPECT_EQ(run.status, 27);
    EXPECT_FALSE(file_exists(dir.file("no")));
}

// A long path makes a message of 256 characters or more; its status must not wrap round to 0.
TEST(Keyrender, LongFailureMessageIsNeverSuccess)
{
    ScratchDir dir;
    std::string path = "-f=" + std::string(242, 'k');
    RunResult run = keyrender(dir, {path});
    EXPECT_EQ(run.out.size(), 256u);
    EXPECT_EQ(run.status, 255);
}

TEST(Keyrender, KeySources)
{
    struct Case {
        std::vector<std::string> key_args;
        std::vector<int> pixels;
    };
    const std::vector<Case> cases = {
        {{"-p=7", "-f=k.txt"}, {1, 2, 3, 0, 1, 2}},          // the last of -p= and -f= decides
        {{"-f=k.txt", "-p=7"}, {3, 1, 0, 0, 0, 0}},
        {{"-p=9", "-p=7"}, {3, 1, 0, 0, 0, 0}},              // a repeat replaces
        {{"-f=empty.txt"}, {0, 0, 0, 0, 0, 0}},              // no number: key 0
        {{"-p=x"}, {0, 0, 0, 0, 0, 0}},
        {{"-p=9", "-p=x"}, {0, 0, 0, 0, 0, 0}},              // also after an earlier key
        {{"-p=7", "-f=empty.txt"}, {0, 0, 0, 0, 0, 0}},
        {{"-p=4096"}, {0, 0, 0, 0, 0, 0}},                   // 4^6 draws the picture of 0
        {{"-p=-1"}, {3, 3, 3, 3, 3, 3}},
        {{"-p=-2"}, {2, 3, 3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        dir.write("k.txt", "  \n2361 and more\n");
        dir.write("empty.txt", "ID=1\n");
        std::vector<std::string> args = {"-i=o.png", "-w=3", "-h=2", "-c=4"};
        args.insert(args.end(), c.key_args.begin(), c.key_args.end());
        RunResult run = keyrender(dir, args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(picture_of(dir, "o.png").pixels, c.pixels) << c.key_args[0];
    }
}

TEST(Keyrender, ColourCountEdges)
{
    ScratchDir dir;
    RunResult run = keyrender(dir, {"-i=o.png", "-w=2", "-h=1", "-c=1", "-p=12345"});
    EXPECT_EQ(run.out, "i=0 (255,255,255)\nFile   :o.png\nWidth  :2\nHeight :1\nColours:1\niY=0\n");
    PalettePicture picture = picture_of(dir, "o.png");
    EXPECT_EQ(picture.palette, (std::vector<Rgb>{{255, 255, 255}}));
    EXPECT_EQ(picture.pixels, (std::vector<int>{0, 0}));

    run = keyrender(dir, {"-i=o.png", "-w=2", "-h=1", "-c=1000", "-p=65535"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("i=254 (254,254,254)\ni=255 (255,255,255)\n"), std::string::npos);
    EXPECT_NE(run.out.find("Colours:256\n"), std::string::npos);
    picture = picture_of(dir, "o.png");
    ASSERT_EQ(picture.palette.size(), 256u);
    EXPECT_EQ(picture.palette[254], (Rgb{254, 254, 254}));
    EXPECT_EQ(picture.pixels, (std::vector<int>{255, 255}));
}

// Numbers beyond the int range count as beyond it instead of wrapping round;
// within it every value reads as atoi reads it.
TEST(Keyrender, NumbersBeyondTheIntRange)
{
    struct Case {
        std::vector<std::string> size;
        std::string out;  // the whole output, or the info lines of a picture drawn
        int status;
    };
    const std::vector<Case> cases = {
        {{"-w=4294967299", "-h=1", "-c=2"}, "width * height is too large", 27},
        {{"-w=1", "-h=4294967299", "-c=2"}, "width * height is too large", 27},
        {{"-w=2147483648", "-h=1", "-c=1"}, "width * height is too large", 27},
        {{"-w=99999999999999999999999", "-h=1", "-c=2"}, "width * height is too large", 27},
        {{"-w=-4294967299", "-h=1", "-c=2"}, "-w width must be 1 or more", 26},
        {{"-w=1", "-h=1", "-c=-4294967297"}, "-c colors must be from 1 to 256", 31},
        {{"-w=1", "-h=1", "-c=-2147483649"}, "-c colors must be from 1 to 256", 31},  // just below INT_MIN
        // The largest width in range reaches the memory check, as before.
        {{"-w=2147483647", "-h=1", "-c=1"}, "width * height is too large for memory", 38},
        {{"-w=2", "-h=1", "-c=4294967297"}, "Width  :2\nHeight :1\nColours:256\n", 0},
        {{"-w=2", "-h=1", "-c=99999999999999999999999"}, "Width  :2\nHeight :1\nColours:256\n", 0},
        {{"-w= +3x", "-h=\t2", "-c=4 colours"}, "Width  :3\nHeight :2\nColours:4\n", 0},
        {{"-w=010", "-h=010", "-c=010"}, "Width  :10\nHeight :10\nColours:10\n", 0},  // decimal, not octal
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        std::vector<std::string> args = {"-i=o.png", "-p=65535"};
        args.insert(args.end(), c.size.begin(), c.size.end());
        RunResult run = keyrender(dir, args);
        EXPECT_EQ(run.status, c.status) << c.size[0] << " " << c.size[1] << " " << c.size[2];
        if (c.status != 0) {
            EXPECT_EQ(run.out, c.out);
            EXPECT_FALSE(file_exists(dir.file("o.png")));
        } else {
            EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        }
    }
}

// A refusal for memory weighs the work against what the process can still
// have, its own address-space limit included, so the run ends with the tool's
// message instead of GMP's abort. At one colour the table is mostly per-entry
// overhead; the sizes step finely enough that one of them lies where an
// estimate of too few bytes per cell would accept work that does not fit.
TEST(Keyrender, RefusesForMemoryUnderAnAddressSpaceLimit)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory, so no address-space limit can be set";
#endif
    const Limits limits{128ull << 20, 0};
    const std::string refused = "width * height is too large for memory";
    ScratchDir dir;
    RunResult run = run_limited(KEYRENDER, {KEYRENDER, "-i=o.png", "-w=100000", "-h=1", "-c=256", "-p=1"}, limits,
                                dir.path());
    EXPECT_EQ(run.out, refused);
    EXPECT_EQ(run.status, 38);
    EXPECT_FALSE(file_exists(dir.file("o.png")));

    int drawn = 0;
    for (double cells = 250000; cells < 2500000; cells *= 1.2) {
        std::string width = "-w=" + std::to_string(static_cast<int>(cells / 100));
        run = run_limited(KEYRENDER, {KEYRENDER, "-i=o.png", width, "-h=100", "-c=1", "-p=1"}, limits, dir.path());
        if (run.status == 0) {
            drawn++;
            EXPECT_EQ(picture_of(dir, "o.png").palette.size(), 1u) << width;
        } else {
            EXPECT_EQ(run.out, refused) << width;
            EXPECT_EQ(run.status, 38) << width;
        }
    }
    EXPECT_GT(drawn, 0) << "the limit left room for none of the sizes";
}

// A PNG that could not be written whole (a file-size limit stands in for a
// full disk) is removed, which is never success; a device named as the
// output is left alone.
TEST(Keyrender, FailedWriteRemovesThePartialFile)
{
    ScratchDir dir;
    dir.write("o.png", "an older picture");
    RunResult run = run_limited(KEYRENDER, {KEYRENDER, "-i=o.png", "-w=64", "-h=64", "-c=256", "-p=-1"},
                                Limits{0, 256}, dir.path());
    EXPECT_TRUE(run.out.ends_with("fclose() failed")) << run.out;
    EXPECT_EQ(run.status, 15);
    EXPECT_FALSE(file_exists(dir.file("o.png")));

    // A full disk of the test's own, so that a fault here removes that and
    // not the machine's /dev/full.
    std::string why_not;
    const std::string full = make_full_device(dir, why_not);
    if (full.empty())
        GTEST_SKIP() << "the full-disk device part: " << why_not;
    run = keyrender(dir, {"-i=" + full, "-w=3", "-h=2", "-c=4", "-p=1"});
    EXPECT_TRUE(run.out.ends_with("fclose() failed")) << run.out;
    EXPECT_EQ(run.status, 15);
    struct stat node {};
    ASSERT_EQ(lstat(full.c_str(), &node), 0) << "the device was removed";
    EXPECT_TRUE(S_ISCHR(node.st_mode)) << "the device was replaced";
    EXPECT_EQ(node.st_rdev, full_device);
}

// Each progress line reaches a pipe as soon as its row is done, not when the
// run ends: the first row line arrives while the PNG is still unwritten.
TEST(Keyrender, ProgressReachesAPipeWhileTheRunGoesOn)
{
    ScratchDir dir;
    // Two rows of 5000 cells of 256 colours and the largest key: each row
    // takes a good fraction of a second.
    mpz_t key;
    mpz_init(key);
    mpz_ui_pow_ui(key, 256, 10000);
    mpz_sub_ui(key, key, 1);
    dir.write("key.txt", text_of(key));
    mpz_clear(key);
    Started started = start_piped(KEYRENDER, {KEYRENDER, "-i=o.png", "-w=5000", "-h=2", "-c=256", "-f=key.txt"},
                                  dir.path());
    std::string so_far;
    char buffer[4096];
    ssize_t got;
    while (so_far.find("iY=0\n") == std::string::npos &&
           (got = read(started.out_fd, buffer, sizeof buffer)) > 0)
        so_far.append(buffer, static_cast<size_t>(got));
    struct stat png {};
    ASSERT_EQ(stat(dir.file("o.png").c_str(), &png), 0);
    EXPECT_EQ(png.st_size, 0) << "the run had ended before its first row line arrived";
    EXPECT_EQ(waitpid(started.pid, nullptr, WNOHANG), 0);
    const std::string info = "File   :o.png\nWidth  :5000\nHeight :2\nColours:256\niY=0\n";
    ASSERT_GE(so_far.size(), info.size());
    EXPECT_EQ(so_far.substr(so_far.size() - info.size()), info);

    RunResult rest = finish_piped(started);
    EXPECT_EQ(rest.out, "iY=1\n");
    EXPECT_EQ(rest.status, 0);
    EXPECT_EQ(picture_of(dir, "o.png").pixels, std::vector<int>(10000, 255));
}

// keyrender's result is the PNG: lines that a full disk cannot take, flushed
// one by one, still end in success.
TEST(Keyrender, FullStandardOutputStillGivesThePicture)
{
    ScratchDir dir;
    EXPECT_EQ(run_to_full_disk(KEYRENDER, {KEYRENDER, "-i=o.png", "-w=3", "-h=2", "-c=4", "-p=2361"}, dir.path()), 0);
    EXPECT_EQ(picture_of(dir, "o.png").pixels, (std::vector<int>{1, 2, 3, 0, 1, 2}));
}

TEST(Keyrender, ExistingOutputIsReplaced)
{
    ScratchDir dir;
    dir.write("o.png", std::string(5000, 'x'));
    RunResult run = keyrender(dir, {"-i=o.png", "-w=3", "-h=2", "-c=4", "-p=2361"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(picture_of(dir, "o.png").pixels, (std::vector<int>{1, 2, 3, 0, 1, 2}));
}

}  // namespace
