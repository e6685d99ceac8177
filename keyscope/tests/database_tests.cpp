#include "support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

using support::keys_held;
using support::open_database;
using support::output_of;

namespace {

// The file that 3 x 2 cells in 3 colours must give: P is 3^(3*2) = 729.
const char* const kDemoFile = "ID=1\n W=3\n H=2\n C=3\n P=729\n";
// Greys rise in steps of 256 / C, here 85, and the last colour is white (255) rather than 170.
const char* const kDemoPalette = "i=00 (0,0,0)\ni=01 (85,85,85)\ni=2 (255,255,255)\n";

class Database : public support::InScratch {
protected:
    // Returns the printed text and checks the result as well. A failed create returns the length
    // of its message, so failing cases pass that number as `expected`, such as 15 for "fopen ()
    // failed".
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
        // lCells is left out because the callers differ: a create stopped at its file has already
        // counted the cells, while a failed open leaves 0.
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
    // Fills entries 0 to 3 first, so that the create with one colour can be seen to change entry 0
    // and nothing above it. The step for four colours is 256 / 4 = 64, or 0x40.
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

// Every name the file system takes is taken, up to a last part of 255 bytes,
// beside the old file of that name too.
TEST_F(Database, LongNamesWorkAsFarAsTheFileSystemGoes)
{
    std::string folder(200, 'f');
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string name = folder + "/" + std::string(200, 'n');
    EXPECT_EQ(created_file(name.c_str(), 3, 2, 3, name + "_3_2_3.perm"), kDemoFile);

    const size_t suffix = std::string("_3_2_3.perm").size();
    for (size_t last : {249, 254, 255}) {
        name = folder + "/" + std::string(last - suffix, 'n');
        scratch.write(name + "_3_2_3.perm", "old\n");
        EXPECT_EQ(created_file(name.c_str(), 3, 2, 3, name + "_3_2_3.perm"), kDemoFile) << last;
    }
    EXPECT_EQ(files_in(scratch.file(folder)).size(), 4u);

    name = folder + "/" + std::string(256 - suffix, 'n');
    EXPECT_EQ(create(name.c_str(), 3, 2, 3, 15), "fopen () failed");
    expect_filled_without_database(3, 2, 3);
}

// A name in a folder that is not there, or at which a folder stands, is
// refused before anything is computed or written.
TEST_F(Database, FileThatCannotBeOpenedLeavesTheSizeOnly)
{
    ASSERT_EQ(mkdir("dir_3_2_3.perm", 0755), 0);
    for (const char* name : {"missing/demo", "dir"}) {
        create("big", 4, 4, 5);
        EXPECT_EQ(create(name, 3, 2, 3, 15), "fopen () failed") << name;
        expect_filled_without_database(3, 2, 3);
        EXPECT_EQ(Spdb.lCells, 6);
        EXPECT_EQ(aiColPal[1], 0x333333) << "display colours stay as they were";
    }
    EXPECT_EQ(files_in(scratch), (std::vector<std::string>{"big_4_4_5.perm", "dir_3_2_3.perm"}));
    EXPECT_TRUE(files_in(scratch.file("dir_3_2_3.perm")).empty());
}

TEST_F(Database, ValuesOutsideTheDataModelAreRefused)
{
    struct Case { const char* name; int width, height, colours; };
    // 65536 * 32768 is 2147483648, one more than a 32-bit signed integer holds. The last case has
    // the same product from two negative sides, so checking the product alone would not be enough
    // to judge the sides.
    for (Case c : {Case{"c0", 3, 2, 0}, Case{"c257", 3, 2, 257}, Case{"cneg", 3, 2, -4}, Case{"w0", 0, 2, 3},
                   Case{"hneg", 3, -1, 3}, Case{"cells", 65536, 32768, 2}, Case{"both", -65536, -32768, 2}}) {
        // Created anew each round, so that each refusal has a database to drop.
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
    // A null name is refused, unlike an empty one, which makes a file called _W_H_C.perm. The 23
    // is the length of the message with its line end.
    EXPECT_EQ(create(nullptr, 3, 2, 3, 23), "No database name given\n");
    expect_filled_without_database(3, 2, 3);
}

TEST_F(Database, OpenReadsWhatCreateWrote)
{
    create("demo", 3, 2, 3);
    std::string path = scratch.file("demo_3_2_3.perm");
    // The chosen path is printed before the palette, and the palette lines are the same as those
    // of a create.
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
    // Accepted variations: CRLF line ends, no final line end, blank lines between entries, and
    // blanks after the equals sign. P is taken as written, so 5 or -12 is kept even though 3^6 is
    // 729, text after the number is ignored, and a missing P reads as 0.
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
    // A missing W leaves it 0 while the later lines are still read. When the first line does not
    // start with exactly "ID=", because of a blank, an empty line or a byte order mark, nothing
    // after it is read and all three sizes stay 0.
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
        // Replaces what the previous round cleared, so that the refusal has a database to drop and
        // aiColPal[1] a known value, 0x404040.
        create("held", 2, 2, 4);
        scratch.write("case.perm", c.content);
        std::string path = scratch.file("case.perm");
        // The sizes are named as read, before narrowing to 32 bits: 4294967296 is 2^32 and would
        // be 0 if cut to 32 bits first.
        EXPECT_EQ(open_database(path), "file=[" + path + "]\nDatabase size out of range: " + c.values +
                                           " (W and H at least 1, W*H below 2147483648, C from 1 to 256)\n");
        expect_cleared();
        EXPECT_EQ(aiColPal[1], 0x404040) << "display colours stay as they were";
    }
}

TEST_F(Database, CancelledOpenKeepsTheDatabase)
{
    create("demo", 3, 2, 3);
    // Comparing the pointers themselves shows that the cancelled call kept the same picture and
    // stream rather than building equal ones.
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
    // The old database is dropped once a path has been chosen, even though the file cannot be
    // opened. Cancelling the dialog is what keeps it.
    expect_cleared();
    EXPECT_EQ(aiColPal[1], 0x555555);
}

TEST_F(Database, CreatesAndOpensReplaceOneAnother)
{
    // With 256 colours the step is 1, so entry i is simply grey i. The entries above C that the
    // last create leaves alone can then be recognised, such as 0x030303 at index 3.
    create("big", 2, 2, 256);
    create("small", 3, 2, 3);
    open_database(scratch.file("big_2_2_256.perm"));
    EXPECT_EQ(Spdb.lColours, 256);
    EXPECT_EQ(aiColPal[255], 0xFFFFFF);
    EXPECT_EQ(aiColPal[254], 0xFEFEFE);
    EXPECT_EQ(gdImageColorsTotal(Spdb.pImage), 256);
    // 256^4 is 2^32, which no longer fits in 32 bits and shows why the key count is a GMP number.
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

// A replaced database file keeps what its user set on it: its permission
// bits, and a symbolic link at its name, which leads to the new file; the
// stream stays open on that file. A hard link's other name keeps the old one.
TEST_F(Database, CreateKeepsWhatTheUserSetOnTheFile)
{
    ASSERT_EQ(mkdir("store", 0755), 0);
    scratch.write("private_3_2_3.perm", "old\n");
    ASSERT_EQ(chmod("private_3_2_3.perm", 0600), 0);
    scratch.write("store/kept.perm", "old\n");
    ASSERT_EQ(chmod("store/kept.perm", 0640), 0);
    ASSERT_EQ(symlink("store/kept.perm", "linked_3_2_3.perm"), 0);
    scratch.write("shared_3_2_3.perm", "old\n");
    ASSERT_EQ(link("shared_3_2_3.perm", "store/other.perm"), 0);

    struct stat file{}, stream{};
    create("private", 3, 2, 3);
    EXPECT_EQ(scratch.read("private_3_2_3.perm"), kDemoFile);
    ASSERT_EQ(stat("private_3_2_3.perm", &file), 0);
    EXPECT_EQ(file.st_mode & 07777, 0600u);

    create("linked", 3, 2, 3);
    ASSERT_EQ(lstat("linked_3_2_3.perm", &file), 0);
    EXPECT_TRUE(S_ISLNK(file.st_mode)) << "the link stays";
    EXPECT_EQ(scratch.read("store/kept.perm"), kDemoFile);
    ASSERT_EQ(stat("store/kept.perm", &file), 0);
    EXPECT_EQ(file.st_mode & 07777, 0640u);
    ASSERT_NE(pFperm, nullptr);
    ASSERT_EQ(fstat(fileno(pFperm), &stream), 0);
    EXPECT_EQ(stream.st_ino, file.st_ino);

    create("shared", 3, 2, 3);
    EXPECT_EQ(scratch.read("shared_3_2_3.perm"), kDemoFile);
    EXPECT_EQ(scratch.read("store/other.perm"), "old\n");

    EXPECT_EQ(files_in(scratch), (std::vector<std::string>{"linked_3_2_3.perm", "private_3_2_3.perm",
                                                           "shared_3_2_3.perm", "store"}));
    EXPECT_EQ(files_in(scratch.file("store")), (std::vector<std::string>{"kept.perm", "other.perm"}));
}

// A file that cannot be written whole is not left behind, the older file of
// that name stays as it was, also through a link, and the record is left as
// by a failed create.
TEST_F(Database, FileThatCannotBeWrittenWholeIsRemoved)
{
    ASSERT_EQ(mkdir("store", 0755), 0);
    scratch.write("store/full.perm", kDemoFile);
    ASSERT_EQ(symlink("store/full.perm", "full_100_100_256.perm"), 0);
    create("held", 2, 2, 4);
    std::string out;
    {
        // A disk with room for 4,096 bytes of P's 24,083 digits.
        RoomOnDisk room(4096);
        out = create("full", 100, 100, 256, 38);
    }
    EXPECT_EQ(out, "fprintf(full_100_100_256.perm) failed\n");
    expect_filled_without_database(100, 100, 256);
    EXPECT_EQ(Spdb.lCells, 10000);
    EXPECT_EQ(aiColPal[1], 0x404040) << "display colours stay as they were";
    EXPECT_EQ(scratch.read("store/full.perm"), kDemoFile);
    EXPECT_EQ(files_in(scratch.file("store")), std::vector<std::string>{"full.perm"});
    EXPECT_EQ(files_in(scratch), (std::vector<std::string>{"full_100_100_256.perm", "held_2_2_4.perm", "store"}));
}

// A database name that leads to a device is written there and never
// removed, also when the write fails.
TEST_F(Database, DeviceAtTheDatabaseNameIsWrittenAndKept)
{
    if (const std::string why = make_full_device(scratch.file("full")); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_EQ(symlink("full", "dev_3_2_3.perm"), 0);
    EXPECT_EQ(create("dev", 3, 2, 3, 31), "fprintf(dev_3_2_3.perm) failed\n");
    expect_filled_without_database(3, 2, 3);
    EXPECT_TRUE(is_full_device(scratch.file("full")));
    EXPECT_EQ(files_in(scratch), (std::vector<std::string>{"dev_3_2_3.perm", "full"}));
}

// The database's name holds the old file or the whole new one at every
// moment: keyscope killed while it writes P leaves the old file, and at most
// one temporary file beside it. The kernel itself ends the create at its
// first write past a file-size limit, so the kill lands within P's digits
// however the processes are scheduled.
TEST_F(Database, KilledCreateLeavesTheOldFile)
{
    const std::string name = "big_100_100_256.perm";
    scratch.write(name, kDemoFile);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        if (!limit_file_size(4096, true))
            _exit(127);
        db_create("big", 100, 100, 256);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::vector<std::string> files = files_in(scratch);
    std::erase(files, name);
    if (WIFEXITED(status)) {
        // Only a run that was not killed may have put its file in place.
        EXPECT_TRUE(scratch.read(name).starts_with("ID=1\n W=100\n H=100\n C=256\n P="));
    } else {
        EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        EXPECT_EQ(scratch.read(name), kDemoFile);
        ASSERT_EQ(files.size(), 1u) << "the temporary file the create was writing";
        const std::string begun = scratch.read(files[0]);
        EXPECT_EQ(begun.size(), 4096u);
        EXPECT_TRUE(begun.starts_with("ID=1\n W=100\n H=100\n C=256\n P=")) << "the kill came while P was written";
    }
    EXPECT_LE(files.size(), 1u);
}

// A database must fit in the memory the process can still have: P, its
// decimal digits and GMP's working copies, and the W x H picture; on open P
// has as many digits as its line holds. Only what is left below the
// process's own address-space limit is given here. At 8000 x 8000 cells of
// 256 colours P and its digits alone (208 MiB) would fit, but not with the
// working copies; at one colour P is 1 and the picture alone does not fit;
// a hand-made P line of 100,000,000 digits does not fit even on 1 x 1.
TEST_F(Database, SizesThatDoNotFitMemoryAreRefused)
{
    const auto refusal = [](const char* size) {
        return "Database size too large for memory: " + std::string(size) +
               " (P and its decimal digits must fit in the memory available now)\n";
    };
    struct Case { int width, height, colours; const char* size; };
    for (Case c : {Case{8000, 8000, 256, "W=8000 H=8000 C=256"}, Case{20000, 20000, 1, "W=20000 H=20000 C=1"}}) {
        SCOPED_TRACE(c.size);
        create("held", 2, 2, 4);
        scratch.write("huge.perm", "ID=1\n W=" + std::to_string(c.width) + "\n H=" + std::to_string(c.height) +
                                       "\n C=" + std::to_string(c.colours) + "\n P=1\n");
        const std::string path = scratch.file("huge.perm");
        std::string created, opened;
        {
            RoomInMemory room(256ull << 20);
            created = create("huge", c.width, c.height, c.colours, static_cast<int>(refusal(c.size).size()));
            opened = open_database(path);
        }
        EXPECT_EQ(created, refusal(c.size));
        EXPECT_EQ(opened, "file=[" + path + "]\n" + refusal(c.size));
        expect_cleared();
        EXPECT_EQ(aiColPal[1], 0x404040) << "display colours stay as they were";
        EXPECT_EQ(files_in(scratch), (std::vector<std::string>{"held_2_2_4.perm", "huge.perm"}));
    }

    create("held", 2, 2, 4);
    scratch.write("long.perm", "ID=1\n W=1\n H=1\n C=2\n P=" + std::string(100000000, '7') + "\n");
    const std::string path = scratch.file("long.perm");
    std::string opened;
    {
        RoomInMemory room(256ull << 20);
        opened = open_database(path);
    }
    EXPECT_EQ(opened, "file=[" + path + "]\n" + refusal("W=1 H=1 C=2"));
    expect_cleared();
    std::remove(path.c_str());
    EXPECT_EQ(create("demo", 3, 2, 3), kDemoPalette) << "a size that fits is created";
}

}  // namespace
