#include "support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

using support::keys_held;
using support::open_database;
using support::output_of;

namespace {

const char* const kDemoFile = "ID=1\n W=3\n H=2\n C=3\n P=729\n";
const char* const kDemoPalette = "i=00 (0,0,0)\ni=01 (85,85,85)\ni=2 (255,255,255)\n";

class Database : public support::InScratch {
protected:
    std::string create(const char* name, int width, int height, int colours, int expected = IUP_DEFAULT)
    {
        return output_of([&] { EXPECT_EQ(db_create(name, width, height, colours), expected); });
    }

    // What `file` holds on disk right after a create: read under its database
    // name while the stream is still open, and before anything flushes every
    // stream (the end of a capture of standard output does), so lines that a
    // create left in the stream's buffer are not there.
    std::string created_file(const char* name, int width, int height, int colours, const std::string& file,
                             std::string* printed = nullptr)
    {
        std::string content;
        std::string out = output_of([&] {
            EXPECT_EQ(db_create(name, width, height, colours), IUP_DEFAULT);
            EXPECT_NE(pFperm, nullptr) << "the stream stays open";
            content = scratch.read(file);
        });
        if (printed)
            *printed = out;
        return content;
    }

    // The record without a database: the values a failed create leaves, or
    // all zero after a failed open.
    void expect_no_database(int id, int width, int height, int colours)
    {
        EXPECT_EQ(Spdb.lId, id);
        EXPECT_EQ(Spdb.lWidth, width);
        EXPECT_EQ(Spdb.lHeight, height);
        EXPECT_EQ(Spdb.lColours, colours);
        EXPECT_EQ(keys_held(), "none");
        EXPECT_EQ(Spdb.pImage, nullptr);
        EXPECT_EQ(pFperm, nullptr);
    }
    void expect_filled_without_database(int width, int height, int colours)
    {
        expect_no_database(1, width, height, colours);
    }
    void expect_cleared()
    {
        expect_no_database(0, 0, 0, 0);
        EXPECT_EQ(Spdb.lCells, 0);
    }
};

// The process's limit of one resource, changed for a test's length.
class ResourceLimit {
public:
    ResourceLimit(int resource, rlim_t value) : resource_(resource)
    {
        getrlimit(resource_, &before_);
        rlimit limit = before_;
        limit.rlim_cur = value;
        EXPECT_EQ(setrlimit(resource_, &limit), 0);
    }
    ~ResourceLimit() { setrlimit(resource_, &before_); }

private:
    int resource_;
    rlimit before_{};
};

// What the process maps now, in bytes.
rlim_t mapped_bytes()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    unsigned long long kib = 0;
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmSize: %llu kB", &kib) == 1)
            break;
    if (status)
        std::fclose(status);
    return static_cast<rlim_t>(kib) * 1024;
}

TEST_F(Database, CreateWritesTheFileAndHoldsTheDatabase)
{
    std::string printed;
    EXPECT_EQ(created_file("demo", 3, 2, 3, "demo_3_2_3.perm", &printed), kDemoFile)
        << "complete on disk while the stream stays open";
    EXPECT_EQ(printed, kDemoPalette);
    EXPECT_EQ(Spdb.lId, 1);
    EXPECT_EQ(Spdb.lWidth, 3);
    EXPECT_EQ(Spdb.lHeight, 2);
    EXPECT_EQ(Spdb.lColours, 3);
    EXPECT_EQ(Spdb.lCells, 6);
    EXPECT_EQ(keys_held(), "729");
    EXPECT_NE(pFperm, nullptr);

    ASSERT_NE(Spdb.pImage, nullptr);
    EXPECT_EQ(gdImageSX(Spdb.pImage), 3);
    EXPECT_EQ(gdImageSY(Spdb.pImage), 2);
    EXPECT_EQ(gdImageColorsTotal(Spdb.pImage), 3);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(gdImageGetPixel(Spdb.pImage, x, y), 0);
    EXPECT_EQ(aiColPal[0], 0x000000);
    EXPECT_EQ(aiColPal[1], 0x555555);
    EXPECT_EQ(aiColPal[2], 0xFFFFFF);
}

TEST_F(Database, PermutationCountAndFileName)
{
    struct Case { const char* name; int width, height, colours; const char* file; const char* content; };
    mkdir("sub", 0755);
    for (Case c : {Case{"four", 4, 3, 2, "four_4_3_2.perm", "ID=1\n W=4\n H=3\n C=2\n P=4096\n"},
                   Case{"", 3, 2, 3, "_3_2_3.perm", kDemoFile},
                   Case{"sub/demo", 3, 2, 3, "sub/demo_3_2_3.perm", kDemoFile},
                   Case{"one", 7, 5, 1, "one_7_5_1.perm", "ID=1\n W=7\n H=5\n C=1\n P=1\n"}}) {
        EXPECT_EQ(created_file(c.name, c.width, c.height, c.colours, c.file), c.content) << c.file;
    }
}

TEST_F(Database, OneColourIsAWhitePalette)
{
    create("grey", 2, 2, 4);
    EXPECT_EQ(create("one", 5, 3, 1), "i=0 (255,255,255)\n");
    EXPECT_EQ(keys_held(), "1");
    EXPECT_EQ(gdImageColorsTotal(Spdb.pImage), 1);
    EXPECT_EQ(aiColPal[0], 0xFFFFFF);
    EXPECT_EQ(aiColPal[1], 0x404040) << "colours above C keep those of the earlier database";
    EXPECT_EQ(aiColPal[3], 0xFFFFFF);
}

TEST_F(Database, CreateEmptiesAnExistingFile)
{
    scratch.write("demo_3_2_3.perm", std::string(500, 'x') + "\n");
    create("demo", 3, 2, 3);
    EXPECT_EQ(created_file("demo", 3, 2, 3, "demo_3_2_3.perm"), kDemoFile);
}

TEST_F(Database, LongNamesWorkAsFarAsTheFileSystemGoes)
{
    std::string folder(200, 'f');
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string name = folder + "/" + std::string(200, 'n');
    EXPECT_EQ(created_file(name.c_str(), 3, 2, 3, name + "_3_2_3.perm"), kDemoFile);

    std::string too_long(300, 'n');
    EXPECT_EQ(create(too_long.c_str(), 3, 2, 3, 15), "fopen () failed");
    expect_filled_without_database(3, 2, 3);
}

TEST_F(Database, FileThatCannotBeOpenedLeavesTheSizeOnly)
{
    create("big", 4, 4, 5);
    EXPECT_EQ(create("missing/demo", 3, 2, 3, 15), "fopen () failed");
    expect_filled_without_database(3, 2, 3);
    EXPECT_EQ(Spdb.lCells, 6);
    EXPECT_EQ(aiColPal[1], 0x333333) << "display colours stay as they were";
    EXPECT_FALSE(file_exists("missing"));
}

TEST_F(Database, ValuesOutsideTheDataModelAreRefused)
{
    struct Case { const char* name; int width, height, colours; };
    for (Case c : {Case{"c0", 3, 2, 0}, Case{"c257", 3, 2, 257}, Case{"cneg", 3, 2, -4}, Case{"w0", 0, 2, 3},
                   Case{"hneg", 3, -1, 3}, Case{"cells", 65536, 32768, 2}, Case{"both", -65536, -32768, 2}}) {
        create("held", 2, 2, 4);
        std::string expected = "Database size out of range: W=" + std::to_string(c.width) +
                               " H=" + std::to_string(c.height) + " C=" + std::to_string(c.colours) +
                               " (W and H at least 1, W*H below 2147483648, C from 1 to 256)\n";
        EXPECT_EQ(create(c.name, c.width, c.height, c.colours, static_cast<int>(expected.size())), expected);
        expect_filled_without_database(c.width, c.height, c.colours);
        EXPECT_EQ(aiColPal[1], 0x404040) << c.name;
        EXPECT_FALSE(file_exists(std::string(c.name) + "_" + std::to_string(c.width) + "_" +
                                 std::to_string(c.height) + "_" + std::to_string(c.colours) + ".perm"));
    }
}

TEST_F(Database, CreateWithoutANameIsRefused)
{
    create("held", 2, 2, 4);
    EXPECT_EQ(create(nullptr, 3, 2, 3, 23), "No database name given\n");
    expect_filled_without_database(3, 2, 3);
}

TEST_F(Database, OpenReadsWhatCreateWrote)
{
    create("demo", 3, 2, 3);
    std::string path = scratch.file("demo_3_2_3.perm");
    EXPECT_EQ(open_database(path), "file=[" + path + "]\n" + kDemoPalette);
    EXPECT_EQ(Spdb.lId, 1);
    EXPECT_EQ(Spdb.lWidth, 3);
    EXPECT_EQ(Spdb.lHeight, 2);
    EXPECT_EQ(Spdb.lColours, 3);
    EXPECT_EQ(Spdb.lCells, 0) << "open does not count the cells";
    EXPECT_EQ(keys_held(), "729");
    ASSERT_NE(Spdb.pImage, nullptr);
    EXPECT_EQ(gdImageSX(Spdb.pImage), 3);
    EXPECT_EQ(gdImageSY(Spdb.pImage), 2);
    EXPECT_EQ(aiColPal[1], 0x555555);
    EXPECT_NE(pFperm, nullptr);
}

TEST_F(Database, ReadingRule)
{
    struct Case { const char* content; long id, width, height, colours; const char* keys; };
    for (Case c : {Case{kDemoFile, 1, 3, 2, 3, "729"},
                   Case{"ID=1\r\n W=3\r\n H=2\r\n C=3\r\n P=729\r\n", 1, 3, 2, 3, "729"},
                   Case{"ID=1\nW=3\nH=2\nC=3\nP=729", 1, 3, 2, 3, "729"},
                   Case{"ID=1\n\n\n W=3\n\n H=2\n \t\n C=3\n\n P=729\n", 1, 3, 2, 3, "729"},
                   Case{"ID= 7\n W= 3\n H=\t2\n C=3\n P= -12 trailing words\nmore", 7, 3, 2, 3, "-12"},
                   Case{"ID=1\n W=3\n H=2\n C=3\n P=5\n", 1, 3, 2, 3, "5"},
                   Case{"ID=1\n W=3\n H=2\n C=3\n", 1, 3, 2, 3, "0"}}) {
        scratch.write("case.perm", c.content);
        open_database(scratch.file("case.perm"));
        EXPECT_EQ(Spdb.lId, c.id) << c.content;
        EXPECT_EQ(Spdb.lWidth, c.width) << c.content;
        EXPECT_EQ(Spdb.lHeight, c.height) << c.content;
        EXPECT_EQ(Spdb.lColours, c.colours) << c.content;
        EXPECT_EQ(keys_held(), c.keys) << c.content;
        EXPECT_NE(Spdb.pImage, nullptr) << c.content;
    }
}

// Reads that leave W, H or C outside the data model: the values read are
// named, and no database is held.
TEST_F(Database, OpenRefusesSizesOutsideTheDataModel)
{
    struct Case { const char* content; const char* values; };
    for (Case c : {Case{"ID=1\n H=2\n C=3\n P=729\n", "W=0 H=2 C=3"},
                   Case{" ID=1\n W=3\n H=2\n C=3\n P=729\n", "W=0 H=0 C=0"},
                   Case{"\nID=1\n W=3\n H=2\n C=3\n P=729\n", "W=0 H=0 C=0"},
                   Case{"ID =1\n W=3\n H=2\n C=3\n P=729\n", "W=0 H=0 C=0"},
                   Case{"\xEF\xBB\xBFID=1\n W=3\n H=2\n C=3\n P=729\n", "W=0 H=0 C=0"},
                   Case{"12345678901234567890\n", "W=0 H=0 C=0"},
                   Case{"ID=1\n W=3\n H=2\n C=300\n P=729\n", "W=3 H=2 C=300"},
                   Case{"ID=1\n W=-3\n H=2\n C=3\n P=729\n", "W=-3 H=2 C=3"},
                   Case{"ID=1\n W=65536\n H=32768\n C=2\n P=1\n", "W=65536 H=32768 C=2"},
                   Case{"ID=1\n W=4294967296\n H=1\n C=2\n P=1\n", "W=4294967296 H=1 C=2"}}) {
        create("held", 2, 2, 4);
        scratch.write("case.perm", c.content);
        std::string path = scratch.file("case.perm");
        EXPECT_EQ(open_database(path), "file=[" + path + "]\nDatabase size out of range: " + c.values +
                                           " (W and H at least 1, W*H below 2147483648, C from 1 to 256)\n");
        expect_cleared();
        EXPECT_EQ(aiColPal[1], 0x404040) << "display colours stay as they were";
    }
}

TEST_F(Database, CancelledOpenKeepsTheDatabase)
{
    create("demo", 3, 2, 3);
    gdImagePtr picture = Spdb.pImage;
    std::FILE* stream = pFperm;
    std::string out = output_of([] {
        iupTestCancelFileDlg();
        EXPECT_EQ(btnOpenCallback(nullptr), IUP_DEFAULT);
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(Spdb.pImage, picture);
    EXPECT_EQ(pFperm, stream);
    EXPECT_EQ(Spdb.lCells, 6);
    EXPECT_EQ(keys_held(), "729");
}

TEST_F(Database, UnreadableFileLeavesTheRecordCleared)
{
    create("demo", 3, 2, 3);
    std::string path = scratch.file("absent.perm");
    EXPECT_EQ(open_database(path), "file=[" + path + "]\n");
    expect_cleared();
    EXPECT_EQ(aiColPal[1], 0x555555);
}

TEST_F(Database, CreatesAndOpensReplaceOneAnother)
{
    create("big", 2, 2, 256);
    create("small", 3, 2, 3);
    open_database(scratch.file("big_2_2_256.perm"));
    EXPECT_EQ(Spdb.lColours, 256);
    EXPECT_EQ(aiColPal[255], 0xFFFFFF);
    EXPECT_EQ(aiColPal[254], 0xFEFEFE);
    EXPECT_EQ(gdImageColorsTotal(Spdb.pImage), 256);
    EXPECT_EQ(keys_held(), "4294967296");
    create("small", 3, 2, 3);
    EXPECT_EQ(aiColPal[2], 0xFFFFFF);
    EXPECT_EQ(aiColPal[3], 0x030303);
    EXPECT_EQ(gdImageColorsTotal(Spdb.pImage), 3);
}

// Each message and diagnostic reaches standard output as it is printed, with
// a line end or without one.
TEST_F(Database, MessagesShowAtOnce)
{
    EXPECT_EQ(output_shown_by([] { db_create("missing/demo", 3, 2, 3); }), "fopen () failed");
    EXPECT_EQ(output_shown_by([] { db_create(nullptr, 3, 2, 3); }), "No database name given\n");
    EXPECT_EQ(output_shown_by([] { db_create("c0", 3, 2, 0); }),
              "Database size out of range: W=3 H=2 C=0 (W and H at least 1, W*H below 2147483648, C from 1 to 256)\n");
    EXPECT_EQ(output_shown_by([] { db_create("demo", 3, 2, 3); }), kDemoPalette);
    std::string path = scratch.file("demo_3_2_3.perm");
    EXPECT_EQ(output_shown_by([&] {
                  iupTestAnswerFileDlg(path.c_str());
                  btnOpenCallback(nullptr);
              }),
              "file=[" + path + "]\n" + kDemoPalette);
}

// A new database file takes the place of the old one whole: nothing else is
// left in the folder, the stream stays open on the file of that name, and
// the file gets the permissions any new file gets.
TEST_F(Database, CreateReplacesTheFileWhole)
{
    scratch.write("demo_3_2_3.perm", std::string(500, 'x') + "\n");
    scratch.write("fresh.txt", "");
    create("demo", 3, 2, 3);
    EXPECT_EQ(scratch.read("demo_3_2_3.perm"), kDemoFile);
    EXPECT_EQ(files_in(scratch), (std::vector<std::string>{"demo_3_2_3.perm", "fresh.txt"}));
    struct stat file{}, stream{}, fresh{};
    ASSERT_NE(pFperm, nullptr);
    ASSERT_EQ(stat("demo_3_2_3.perm", &file), 0);
    ASSERT_EQ(fstat(fileno(pFperm), &stream), 0);
    ASSERT_EQ(stat("fresh.txt", &fresh), 0);
    EXPECT_EQ(stream.st_ino, file.st_ino);
    EXPECT_EQ(file.st_mode, fresh.st_mode);
}

// A file that cannot be written whole is not left behind, an older file of
// that name stays as it was, and the record is left as by a failed create.
TEST_F(Database, FileThatCannotBeWrittenWholeIsRemoved)
{
    scratch.write("full_100_100_256.perm", kDemoFile);
    create("held", 2, 2, 4);
    std::string out;
    {
        // A disk with room for 4,096 bytes of P's 24,083 digits.
        struct sigaction ignore{}, before{};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &before);
        ResourceLimit limit(RLIMIT_FSIZE, 4096);
        out = create("full", 100, 100, 256, 38);
        sigaction(SIGXFSZ, &before, nullptr);
    }
    EXPECT_EQ(out, "fprintf(full_100_100_256.perm) failed\n");
    expect_filled_without_database(100, 100, 256);
    EXPECT_EQ(Spdb.lCells, 10000);
    EXPECT_EQ(aiColPal[1], 0x404040) << "display colours stay as they were";
    EXPECT_EQ(scratch.read("full_100_100_256.perm"), kDemoFile);

    // A folder of the database's name cannot be replaced.
    ASSERT_EQ(mkdir("dir_3_2_3.perm", 0755), 0);
    EXPECT_EQ(create("dir", 3, 2, 3, 30), "rename(dir_3_2_3.perm) failed\n");
    expect_filled_without_database(3, 2, 3);
    EXPECT_EQ(files_in(scratch),
              (std::vector<std::string>{"dir_3_2_3.perm", "full_100_100_256.perm", "held_2_2_4.perm"}));
}

// The database's name holds the old file or the whole new one at every
// moment: keyscope killed while it computes P leaves the old file.
TEST_F(Database, KilledCreateLeavesTheOldFile)
{
    const std::string name = "big_6000_6000_3.perm";
    scratch.write(name, kDemoFile);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        db_create("big", 6000, 6000, 3);
        _exit(0);
    }
    // The moment the create touches the folder it is killed.
    bool finished = false;
    while (files_in(scratch).size() == 1 && scratch.read(name) == kDemoFile && !finished)
        finished = waitpid(child, nullptr, WNOHANG) == child;
    if (!finished) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    const std::string now = scratch.read(name);
    const std::string whole = "ID=1\n W=6000\n H=6000\n C=3\n P=";
    EXPECT_TRUE(now == kDemoFile || (finished && now.starts_with(whole) && now.size() > 17000000 && now.back() == '\n'))
        << now.size() << " bytes: " << now.substr(0, 40);
}

// P of W*H*log2(C) bits, its decimal digits and GMP's working copies must
// fit in the memory the process can still have; only what is left below its
// own address-space limit is given here. P and its digits alone (208 MiB at
// 8000 x 8000 cells of 256 colours) would fit; with the working copies they
// do not.
TEST_F(Database, SizesWhosePermutationCountDoesNotFitMemoryAreRefused)
{
    create("held", 2, 2, 4);
    const std::string refusal = "Database size too large for memory: W=8000 H=8000 C=256 "
                                "(P and its decimal digits must fit in the memory available now)\n";
    scratch.write("huge.perm", "ID=1\n W=8000\n H=8000\n C=256\n P=1\n");
    const std::string path = scratch.file("huge.perm");
    std::string created, opened, fits;
    {
        ResourceLimit limit(RLIMIT_AS, mapped_bytes() + (rlim_t{256} << 20));
        created = create("huge", 8000, 8000, 256, static_cast<int>(refusal.size()));
        opened = open_database(path);
    }
    EXPECT_EQ(created, refusal);
    EXPECT_FALSE(file_exists("huge_8000_8000_256.perm"));
    EXPECT_EQ(opened, "file=[" + path + "]\n" + refusal);
    expect_cleared();
    EXPECT_EQ(aiColPal[1], 0x404040) << "display colours stay as they were";
    EXPECT_EQ(files_in(scratch), (std::vector<std::string>{"held_2_2_4.perm", "huge.perm"}));
    EXPECT_EQ(create("demo", 3, 2, 3), kDemoPalette) << "a size that fits is created";
}

}  // namespace
