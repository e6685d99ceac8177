#include "testing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string usage =
    "USAGE: keyrender\n\t-i=imagefileout.png\n\t-w=width\n\t-h=height\n\t-c=colors\n"
    "\t[-f=permkey.txt | -p=permkey]\n";
// Four colours step by 256 / 4 = 64, but the last entry is 255 rather than 192, and its index is
// printed without padding.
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
    // A fatal ASSERT needs a function that returns void, so a failed read is recorded here and the
    // caller's comparisons still run.
    EXPECT_TRUE(read_png(dir.file(name), picture)) << name;
    return picture;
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
    // 2361 is 210321 in base 4 (2048 + 256 + 48 + 8 + 1); from the lowest digit up that gives 1,
    // 2, 3 for the top row and 0, 1, 2 for the bottom one.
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
    // A key file is read while the options are still being parsed, so an absent one is reported
    // before a missing -i=. 65536 * 32768 is 2^31, one above INT_MAX; 100000 * 10000 fits an int,
    // but its table would take about 5 * 10^17 bytes. Text that is no number, as in -w=x, counts
    // as 0.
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
    // The colour count is refused before the output is opened; opening it with "wb" would already
    // have emptied the file.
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
    // "fopen(" is 6 characters, the name 242 and ") failed" 8, which makes 256; an exit status
    // keeps only the low 8 bits, where 256 would read as 0.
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
    // Base 1 has only the digit 0, so the key makes no difference, and the single palette entry is
    // also the last one, hence white.
    RunResult run = keyrender(dir, {"-i=o.png", "-w=2", "-h=1", "-c=1", "-p=12345"});
    EXPECT_EQ(run.out, "i=0 (255,255,255)\nFile   :o.png\nWidth  :2\nHeight :1\nColours:1\niY=0\n");
    PalettePicture picture = picture_of(dir, "o.png");
    EXPECT_EQ(picture.palette, (std::vector<Rgb>{{255, 255, 255}}));
    EXPECT_EQ(picture.pixels, (std::vector<int>{0, 0}));

    // 1000 is cut to 256 colours, and 65535 = 255 * 256 + 255 sets both pixels to 255.
    run = keyrender(dir, {"-i=o.png", "-w=2", "-h=1", "-c=1000", "-p=65535"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("i=254 (254,254,254)\ni=255 (255,255,255)\n"), std::string::npos);
    EXPECT_NE(run.out.find("Colours:256\n"), std::string::npos);
    picture = picture_of(dir, "o.png");
    // Stops the test here on a short palette, since entry 254 is read next.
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
// full disk) is not left behind, which is never success, and the older
// picture of that name stays as it was, also through a symbolic link; a
// device named as the output is left alone.
TEST(Keyrender, FailedWriteRemovesThePartialFile)
{
    ScratchDir dir;
    dir.write("o.png", "an older picture");
    RunResult run = run_limited(KEYRENDER, {KEYRENDER, "-i=o.png", "-w=64", "-h=64", "-c=256", "-p=-1"},
                                Limits{0, 256}, dir.path());
    EXPECT_TRUE(run.out.ends_with("fclose() failed")) << run.out;
    EXPECT_EQ(run.status, 15);
    EXPECT_EQ(dir.read("o.png"), "an older picture");

    std::filesystem::create_directory(dir.file("store"));
    dir.write("store/t.png", "an older picture");
    std::filesystem::create_symlink("store/t.png", dir.file("link.png"));
    run = run_limited(KEYRENDER, {KEYRENDER, "-i=link.png", "-w=64", "-h=64", "-c=256", "-p=-1"}, Limits{0, 256},
                      dir.path());
    EXPECT_EQ(run.status, 15);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.png")));
    EXPECT_EQ(dir.read("store/t.png"), "an older picture");
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"link.png", "o.png", "store"}));
    EXPECT_EQ(files_in(dir.file("store")), std::vector<std::string>{"t.png"});

    // A full disk of the test's own, so that a fault here removes that and
    // not the machine's /dev/full.
    const std::string full = dir.file("full");
    if (const std::string why_not = make_full_device(full); !why_not.empty())
        GTEST_SKIP() << "the full-disk device part: " << why_not;
    run = keyrender(dir, {"-i=" + full, "-w=3", "-h=2", "-c=4", "-p=1"});
    EXPECT_TRUE(run.out.ends_with("fclose() failed")) << run.out;
    EXPECT_EQ(run.status, 15);
    EXPECT_TRUE(is_full_device(full)) << "the device was removed or replaced";
}

// Each progress line reaches a pipe as soon as its row is done, not when the
// run ends. The PNG goes into a FIFO whose pipe holds far less than the
// picture, so the run cannot end before the test has read it: by the time
// the first bytes of the picture arrive, every line printed before them must
// be in the output pipe, whenever either process gets to run.
TEST(Keyrender, ProgressReachesAPipeWhileTheRunGoesOn)
{
    ScratchDir dir;
    // Pseudo-random digits, which the PNG cannot compress: a byte a cell.
    const int width = 128, height = 64, cells = width * height;
    mpz_t key;
    mpz_init(key);
    gmp_randstate_t random;
    gmp_randinit_mt(random);
    gmp_randseed_ui(random, 18);
    mpz_urandomb(key, random, 8 * cells);
    gmp_randclear(random);
    dir.write("key.txt", text_of(key));
    std::vector<unsigned char> digits(cells, 0);
    mpz_export(digits.data(), nullptr, -1, 1, 0, 0, key);
    mpz_clear(key);

    std::string lines;
    for (int k = 0; k < 255; k++) {
        char line[32];
        std::snprintf(line, sizeof line, "i=%02d (%d,%d,%d)\n", k, k, k, k);
        lines += line;
    }
    lines += "i=255 (255,255,255)\nFile   :o.png\nWidth  :" + std::to_string(width) + "\nHeight :" +
             std::to_string(height) + "\nColours:256\n";
    for (int y = 0; y < height; y++)
        lines += "iY=" + std::to_string(y) + "\n";

    // Opening a FIFO for writing waits for a reader, so the test's end is open
    // before the run starts; one page is the least a pipe holds.
    ASSERT_EQ(mkfifo(dir.file("o.png").c_str(), 0600), 0);
    const int png_fd = open(dir.file("o.png").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(png_fd, 0);
    const int pipe_bytes = fcntl(png_fd, F_SETPIPE_SZ, 4096);
    ASSERT_GT(pipe_bytes, 0);
    Started started = start_piped(KEYRENDER,
                                  {KEYRENDER, "-i=o.png", "-w=" + std::to_string(width),
                                   "-h=" + std::to_string(height), "-c=256", "-f=key.txt"},
                                  dir.path());
    fcntl(started.out_fd, F_SETFL, O_NONBLOCK);

    // Standard output until the picture begins (or the output ends without one).
    std::string shown;
    char buffer[4096];
    bool picture_begun = false, output_ended = false;
    while (!picture_begun && !output_ended) {
        pollfd ready[2] = {{started.out_fd, POLLIN, 0}, {png_fd, POLLIN, 0}};
        if (poll(ready, 2, -1) < 0)
            continue;
        picture_begun = ready[1].revents != 0;
        // Once the picture shows, whatever was printed before it is in the
        // pipe: the pipe is read to its end each time.
        ssize_t got;
        while ((got = read(started.out_fd, buffer, sizeof buffer)) > 0)
            shown.append(buffer, static_cast<size_t>(got));
        output_ended = got == 0;
    }
    EXPECT_TRUE(picture_begun) << "the run ended without a picture: " << shown;
    EXPECT_EQ(shown, lines) << "the lines printed before the picture were not all in the pipe when it began";
    siginfo_t ended{};
    waitid(P_PID, static_cast<id_t>(started.pid), &ended, WEXITED | WNOHANG | WNOWAIT);
    EXPECT_EQ(ended.si_pid, 0) << "the run ended before its picture was read";

    std::string png;
    fcntl(png_fd, F_SETFL, 0);
    ssize_t got;
    while ((got = read(png_fd, buffer, sizeof buffer)) > 0)
        png.append(buffer, static_cast<size_t>(got));
    close(png_fd);
    fcntl(started.out_fd, F_SETFL, 0);
    RunResult rest = finish_piped(started);
    EXPECT_EQ(rest.out, "");
    EXPECT_EQ(rest.status, 0);
    EXPECT_GT(png.size(), 2u * static_cast<size_t>(pipe_bytes)) << "a picture that the pipe could hold";
    dir.write("read.png", png);
    PalettePicture picture = picture_of(dir, "read.png");
    EXPECT_EQ(picture.palette.size(), 256u);
    EXPECT_EQ(picture.pixels, std::vector<int>(digits.begin(), digits.end()));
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

// A replaced picture keeps what its user set on it: its permission bits, and
// a symbolic link at its name, which leads to the new picture. A hard link's
// other name keeps the old picture.
TEST(Keyrender, ReplacedPictureKeepsLinksAndPermissions)
{
    namespace fs = std::filesystem;
    const std::vector<int> example = {1, 2, 3, 0, 1, 2};
    const auto render = [](const ScratchDir& dir, const std::string& name) {
        return keyrender(dir, {"-i=" + name, "-w=3", "-h=2", "-c=4", "-p=2361"}).status;
    };
    const auto mode = [](const std::string& path) { return fs::status(path).permissions() & fs::perms::mask; };
    ScratchDir dir;
    fs::create_directory(dir.file("store"));
    dir.write("private.png", "an older picture");
    fs::permissions(dir.file("private.png"), fs::perms::owner_read | fs::perms::owner_write);
    dir.write("store/t.png", "an older picture");
    fs::permissions(dir.file("store/t.png"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("store/t.png", dir.file("link.png"));
    dir.write("shared.png", "an older picture");
    fs::create_hard_link(dir.file("shared.png"), dir.file("store/other.png"));

    EXPECT_EQ(render(dir, "private.png"), 0);
    EXPECT_EQ(picture_of(dir, "private.png").pixels, example);
    EXPECT_EQ(mode(dir.file("private.png")), fs::perms::owner_read | fs::perms::owner_write);

    EXPECT_EQ(render(dir, "link.png"), 0);
    EXPECT_TRUE(fs::is_symlink(dir.file("link.png")));
    EXPECT_EQ(picture_of(dir, "store/t.png").pixels, example);
    EXPECT_EQ(mode(dir.file("store/t.png")), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    EXPECT_EQ(render(dir, "shared.png"), 0);
    EXPECT_EQ(picture_of(dir, "shared.png").pixels, example);
    EXPECT_EQ(dir.read("store/other.png"), "an older picture");

    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"link.png", "private.png", "shared.png", "store"}));
    EXPECT_EQ(files_in(dir.file("store")), (std::vector<std::string>{"other.png", "t.png"}));
}

// Every name the file system takes is written, up to a last part of 255
// bytes; a longer one and a folder at the name get the open's refusal, after
// the table and before any file is made.
TEST(Keyrender, OutputNamesAsTheFileSystemTakesThem)
{
    ScratchDir dir;
    const std::string longest(251, 'n');
    dir.write(longest + ".png", "an older picture");
    RunResult run = keyrender(dir, {"-i=" + longest + ".png", "-w=3", "-h=2", "-c=4", "-p=2361"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(picture_of(dir, longest + ".png").pixels, (std::vector<int>{1, 2, 3, 0, 1, 2}));

    const std::string too_long = longest + "n.png";
    run = keyrender(dir, {"-i=" + too_long, "-w=3", "-h=2", "-c=4", "-p=2361"});
    EXPECT_EQ(run.out, "fopen(" + too_long + ") failed");
    EXPECT_EQ(run.status, 255);

    std::filesystem::create_directory(dir.file("dir.png"));
    run = keyrender(dir, {"-i=dir.png", "-w=3", "-h=2", "-c=4", "-p=2361"});
    EXPECT_EQ(run.out, "fopen(dir.png) failed");
    EXPECT_EQ(run.status, 21);
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"dir.png", longest + ".png"}));
    EXPECT_TRUE(files_in(dir.file("dir.png")).empty());
}

// A file that may be written but not replaced is written in place, as the
// open of any file is: in a folder that takes no new file, and in a sticky
// folder (like /tmp) that holds another user's file. Root may replace any
// file, so as root the runs are made as nobody.
TEST(Keyrender, FileThatCannotBeReplacedIsWrittenInPlace)
{
    namespace fs = std::filesystem;
    const fs::perms read_and_enter = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    const fs::perms anyone_writes = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    const bool root = geteuid() == 0;
    ScratchDir dir;
    fs::permissions(dir.path(), read_and_enter | fs::perms::owner_write);
    // A copy that nobody may run, wherever the build folder lies.
    fs::copy_file(KEYRENDER, dir.file("keyrender"));
    struct Case { const char* folder; fs::perms mode; };
    std::vector<Case> cases = {{"closed", read_and_enter}};
    if (root)
        cases.push_back({"sticky", fs::perms::all | fs::perms::sticky_bit});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string name = std::string(c.folder) + "/o.png";
        fs::create_directory(dir.file(c.folder));
        dir.write(name, "an older picture");
        fs::permissions(dir.file(name), anyone_writes);
        fs::permissions(dir.file(c.folder), c.mode);
        struct stat old {}, now {};
        ASSERT_EQ(stat(dir.file(name).c_str(), &old), 0);

        std::vector<std::string> args = {dir.file("keyrender"), "-i=" + name, "-w=3", "-h=2", "-c=4", "-p=2361"};
        if (root)
            args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        RunResult run = run_program(args[0], args, dir.path());
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(picture_of(dir, name).pixels, (std::vector<int>{1, 2, 3, 0, 1, 2}));
        ASSERT_EQ(stat(dir.file(name).c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, old.st_ino) << "written in place";
        EXPECT_EQ(files_in(dir.file(c.folder)), std::vector<std::string>{"o.png"});
        // The scratch folder must be removable again.
        fs::permissions(dir.file(c.folder), fs::perms::owner_all);
    }
}

// A render killed while it writes the PNG leaves the older picture as it was,
// and at most the one temporary file it was writing. The kernel itself ends
// the run at its first write past a file-size limit, so the kill lands in the
// midst of the PNG however the processes are scheduled.
TEST(Keyrender, KilledRenderLeavesTheOlderPicture)
{
    ScratchDir dir;
    dir.write("o.png", "an older picture");
    RunResult run = run_limited(KEYRENDER, {KEYRENDER, "-i=o.png", "-w=64", "-h=64", "-c=256", "-p=-1"},
                                Limits{0, 256, true}, dir.path());
    EXPECT_EQ(run.status, 128 + SIGXFSZ);
    EXPECT_EQ(dir.read("o.png"), "an older picture");
    std::vector<std::string> files = files_in(dir);
    std::erase(files, "o.png");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(dir.read(files[0]).substr(0, 4), "\x89PNG") << "the kill came while the PNG was written";
}

}  // namespace
