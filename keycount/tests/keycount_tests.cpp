#include "testing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The program prints this before it counts its arguments, so it opens the output of refused runs
// too. The comparison is byte for byte: a change to the text in main has to be made here as well.
const std::string usage =
    "USAGE: keycount\n"
    "\t-n=number in the set. ie colours\n"
    "\t-r=range of sequence. ie width * height\n"
    "\t-w=width\n"
    "\t-h=height\n"
    "\t-x=x axis perutation divisor\n"
    "\t-y=y axis perutation divisor\n";

std::string head(const std::string& w, const std::string& h, const std::string& pixels,
                 const std::string& n, const std::string& r)
{
    return "lW=" + w + " lH=" + h + " lPixels=" + pixels + "\nmN (Colours) = " + n +
           "\nlR (Pixels)  = " + r + "\n";
}

std::string count(const std::string& permutations)
{
    return "Permutations = " + permutations + "\n";
}

std::string x_axis(const std::string& x, const std::string& unit)
{
    return "X Axis:\nmX=" + x + "\nmUnit=" + unit + "\n\n";
}

// The unit expected here is the X unit divided by Y, already rounded down, and not the count
// divided by Y.
std::string y_axis(const std::string& y, const std::string& unit)
{
    return "Y Axis:\nmY=" + y + "\nmUnit=" + unit + "\n\n";
}

struct Case {
    const char* name;
    std::vector<std::string> args;  // the words after the program path
    std::string report;             // everything after the usage text
};

// KEYCOUNT is the program that runs in either case; path only changes what it sees as argument 0,
// which main scans for options like the other words.
RunResult keycount(const std::vector<std::string>& words, const std::string& path = KEYCOUNT)
{
    std::vector<std::string> args{path};
    args.insert(args.end(), words.begin(), words.end());
    return run_program(KEYCOUNT, args);
}

TEST(Keycount, WorkedExampleInFull)
{
    // 16^4 = 65536, 65536 / 4 = 16384 and 16384 / 2 = 8192. The report is written out here, so
    // this test does not depend on the helpers that build the other expectations.
    RunResult run = keycount({"-n=16", "-r=4", "-w=2", "-h=2", "-x=4", "-y=2"});
    EXPECT_EQ(run.out, usage +
                           "lW=2 lH=2 lPixels=4\n"
                           "mN (Colours) = 16\n"
                           "lR (Pixels)  = 4\n"
                           "Permutations = 65536\n"
                           "X Axis:\nmX=4\nmUnit=16384\n\n"
                           "Y Axis:\nmY=2\nmUnit=8192\n\n");
    EXPECT_EQ(run.status, 0);
}

TEST(Keycount, UsageAloneWithFourWordsOrFewer)
{
    // The program path counts in argc, so four words make 5, and main returns at argc <= 5 before
    // it looks at a word. The third run shows that even a usable set of options gets no report.
    const std::vector<std::vector<std::string>> runs = {
        {},
        {"-n=16"},
        {"-n=16", "-r=4", "-x=4", "-y=2"},
        {"a", "b", "c", "d"},
    };
    for (const auto& words : runs) {
        RunResult run = keycount(words);
        EXPECT_EQ(run.out, usage) << words.size() << " words";
        EXPECT_EQ(run.status, 0) << words.size() << " words";
    }
}

TEST(Keycount, Reports)
{
    // 10^300 / 1000, the X unit of the row with hundreds of digits. Dividing it by -3 gives
    // -333...3.33, which the floor takes to 296 threes followed by a 4.
    const std::string ten_to_297 = "1" + std::string(297, '0');
    // Both units are rounded towards minus infinity, the second from the rounded first: 1024 / 3
    // gives 341 and 341 / 5 gives 68, while 65536 / -3 gives -21846 and -21846 / 2 gives -10923.
    // Small numbers wrap modulo 2^32: 4294967298 is 2^32 + 2 and reads as 2, and 65536 * 32768 =
    // 2^31 prints as -2147483648. Each row needs at least five words, or the program would stop
    // after the usage text; that is why some carry a -w= that their result does not need.
    const Case cases[] = {
        {"second worked example rounds both units down",
         {"-n=2", "-r=10", "-w=5", "-h=2", "-x=3", "-y=5"},
         head("5", "2", "10", "2", "10") + count("1024") + x_axis("3", "341") + y_axis("5", "68")},
        {"five words of which only the divisors are options: 0 to the power 0",
         {"one", "two", "-x=1", "-y=1", "-r4"},
         head("0", "0", "0", "0", "0") + count("1") + x_axis("1", "1") + y_axis("1", "1")},
        {"exponent 0 gives 1",
         {"-n=16", "-r=0", "-w=1", "-x=1", "-y=1"},
         head("1", "0", "0", "16", "0") + count("1") + x_axis("1", "1") + y_axis("1", "1")},
        {"base 0 gives 0 and both units 0",
         {"-n=0", "-r=3", "-w=1", "-x=2", "-y=2"},
         head("1", "0", "0", "0", "3") + count("0") + x_axis("2", "0") + y_axis("2", "0")},
        {"base 1 gives 1 for any exponent",
         {"-n=1", "-r=1000", "-w=1", "-x=1", "-y=1"},
         head("1", "0", "0", "1", "1000") + count("1") + x_axis("1", "1") + y_axis("1", "1")},
        {"-n=-1 is the unsigned 32-bit base 4294967295",
         {"-n=-1", "-r=2", "-w=1", "-x=1", "-y=1"},
         head("1", "0", "0", "4294967295", "2") + count("18446744065119617025") +
             x_axis("1", "18446744065119617025") + y_axis("1", "18446744065119617025")},
        {"negative -r= with base 1: exponent 2^32 + lR, line 10 keeps the sign",
         {"-n=1", "-r=-5", "-w=1", "-x=1", "-y=1"},
         head("1", "0", "0", "1", "-5") + count("1") + x_axis("1", "1") + y_axis("1", "1")},
        {"negative -r= with base 0",
         {"-n=0", "-r=-5", "-w=1", "-x=1", "-y=1"},
         head("1", "0", "0", "0", "-5") + count("0") + x_axis("1", "0") + y_axis("1", "0")},
        {"X divisor above the count: X unit 0, then Y unit 0",
         {"-n=2", "-r=4", "-w=1", "-x=17", "-y=3"},
         head("1", "0", "0", "2", "4") + count("16") + x_axis("17", "0") + y_axis("3", "0")},
        {"negative divisor divides with the floor",
         {"-n=16", "-r=4", "-w=2", "-x=-3", "-y=2"},
         head("2", "0", "0", "16", "4") + count("65536") + x_axis("-3", "-21846") +
             y_axis("2", "-10923")},
        {"values without digits give 0; a word without '=' is skipped",
         {"-n=abc", "-r=", "-w=x7", "-h= 3", "-r4", "-x=1", "-y=1"},
         head("0", "3", "0", "0", "0") + count("1") + x_axis("1", "1") + y_axis("1", "1")},
        {"small numbers read leading digits with sign and white space",
         {"-n= +3x", "-r=2.9", "-w=-4", "-h=3", "-x=1", "-y=1"},
         head("-4", "3", "-12", "3", "2") + count("9") + x_axis("1", "9") + y_axis("1", "9")},
        {"width and height change only line 8",
         {"-n=3", "-r=4", "-w=100", "-h=7", "-x=1", "-y=1"},
         head("100", "7", "700", "3", "4") + count("81") + x_axis("1", "81") + y_axis("1", "81")},
        {"the last repeat of an option counts",
         {"-n=5", "-n=3", "-r=9", "-r=2", "-x=100", "-x=2", "-y=0", "-y=2"},
         head("0", "0", "0", "3", "2") + count("9") + x_axis("2", "4") + y_axis("2", "2")},
        {"divisors read as %Zd: leading blanks and sign, digits up to another character",
         {"-n=10", "-r=3", "-w=1", "-x= +10kg", "-y=-3.5"},
         head("1", "0", "0", "10", "3") + count("1000") + x_axis("10", "100") +
             y_axis("-3", "-34")},
        {"a count of hundreds of digits and big divisors are exact",
         {"-n=10", "-r=300", "-w=1", "-x=1000", "-y=-3"},
         head("1", "0", "0", "10", "300") + count("1" + std::string(300, '0')) +
             x_axis("1000", ten_to_297) + y_axis("-3", "-" + std::string(296, '3') + "4")},
        {"an X unit of 0 divides by Y without fault",
         {"-n=0", "-r=1", "-w=1", "-x=5", "-y=-7"},
         head("1", "0", "0", "0", "1") + count("0") + x_axis("5", "0") + y_axis("-7", "0")},
        {"values beyond 32 bits keep their low 32 bits",
         {"-n=4294967298", "-r=4294967297", "-w=4294967297", "-h=-4294967296", "-x=1", "-y=1"},
         head("1", "0", "0", "2", "1") + count("2") + x_axis("1", "2") + y_axis("1", "2")},
        {"beyond 64 bits too: -(10^20) keeps 2632974336, 2^64 + 2 keeps 2",
         {"-n=-100000000000000000000", "-r=18446744073709551618", "-w=99999999999999999999", "-x=1",
          "-y=1"},
         head("1661992959", "0", "0", "2632974336", "2") + count("6932553854034640896") +
             x_axis("1", "6932553854034640896") + y_axis("1", "6932553854034640896")},
        {"4294967295 reads as -1, and base 1 to the power 2^32 - 1 is 1",
         {"-n=4294967297", "-r=4294967295", "-w=1", "-x=1", "-y=1"},
         head("1", "0", "0", "1", "-1") + count("1") + x_axis("1", "1") + y_axis("1", "1")},
        {"the product lW * lH wraps at 32 bits",
         {"-n=2", "-r=1", "-w=65536", "-h=32768", "-x=1", "-y=1"},
         head("65536", "32768", "-2147483648", "2", "1") + count("2") + x_axis("1", "2") +
             y_axis("1", "2")},
    };
    for (const Case& c : cases) {
        RunResult run = keycount(c.args);
        EXPECT_EQ(run.out, usage + c.report) << c.name;
        EXPECT_EQ(run.status, 0) << c.name;
    }
}

TEST(Keycount, ProgramPathIsScannedAndCounted)
{
    // The path is argument 0: with four words after it the run stops, with
    // five it goes on and the path's own option counts.
    RunResult run = keycount({"-r=4", "-w=2", "-x=4", "-y=2"}, "-n=16");
    EXPECT_EQ(run.out, usage);
    // No other word gives a base, so the 16 in the report can only come from argument 0.
    run = keycount({"-r=4", "-w=2", "-h=2", "-x=4", "-y=2"}, "-n=16");
    EXPECT_EQ(run.out, usage + head("2", "2", "4", "16", "4") + count("65536") +
                           x_axis("4", "16384") + y_axis("2", "8192"));
    EXPECT_EQ(run.status, 0);
}

TEST(Keycount, ReportNotWrittenIsFailure)
{
    // The two runs leave main by different returns, the early one after the usage text and the one
    // after the full report. Both must turn the failed write into status 1.
    EXPECT_EQ(run_to_full_disk(KEYCOUNT, {KEYCOUNT}), 1);
    EXPECT_EQ(run_to_full_disk(KEYCOUNT, {KEYCOUNT, "-n=16", "-r=4", "-w=2", "-h=2", "-x=4", "-y=2"}), 1);
}

struct Failure {
    const char* name;
    std::vector<std::string> args;
    std::string before;   // the report lines printed before the failure
    std::string message;  // whose length is the exit status
};

TEST(Keycount, RefusesWhatItCannotDivideOrCount)
{
    // The count is printed before the X divisor is checked, and the X block before the Y divisor
    // is. A bad X therefore ends the output after the count, and a bad Y only after the X block,
    // even if -y= was never given.
    const std::string to_line_11 = head("2", "2", "4", "16", "4") + count("65536");
    const std::string to_line_12 = to_line_11 + x_axis("4", "16384");
    // The word "five" is no option; it only lifts argc above 5. In the repeat row the divisor is
    // set to 0 before each parse, so the earlier 2 does not survive an empty -y=. The negative
    // ranges are refused before the count is worked out, so their output ends with head().
    const Failure failures[] = {
        {"no -x=", {"-n=16", "-r=4", "-w=2", "-h=2", "-y=2"}, to_line_11,
         "-x x axis divisor was not specified\n"},
        {"no -y=", {"-n=16", "-r=4", "-w=2", "-h=2", "-x=4"}, to_line_12,
         "-y y axis divisor was not specified\n"},
        {"no divisor at all: the X one is missed first",
         {"-n=16", "-r=4", "-w=2", "-h=2", "five"}, to_line_11,
         "-x x axis divisor was not specified\n"},
        {"X divisor 0", {"-n=16", "-r=4", "-w=2", "-h=2", "-x=0", "-y=2"}, to_line_11,
         "-x x axis divisor must be a non-zero number\n"},
        {"Y divisor 0", {"-n=16", "-r=4", "-w=2", "-h=2", "-x=4", "-y=-0"}, to_line_12,
         "-y y axis divisor must be a non-zero number\n"},
        {"X divisor without a number", {"-n=16", "-r=4", "-w=2", "-h=2", "-x=abc", "-y=2"},
         to_line_11, "-x x axis divisor must be a non-zero number\n"},
        {"a repeat starts from 0 again", {"-n=16", "-r=4", "-w=2", "-h=2", "-x=4", "-y=2", "-y="},
         to_line_12, "-y y axis divisor must be a non-zero number\n"},
        {"negative -r= with base 2", {"-n=2", "-r=-1", "-w=1", "-x=1", "-y=1"},
         head("1", "0", "0", "2", "-1"), "-r range of sequence must not be negative\n"},
        {"negative -r= with base 4294967295", {"-n=-1", "-r=-2147483648", "-w=1", "-x=1", "-y=1"},
         head("1", "0", "0", "4294967295", "-2147483648"),
         "-r range of sequence must not be negative\n"},
    };
    for (const Failure& f : failures) {
        RunResult run = keycount(f.args);
        EXPECT_EQ(run.out, usage + f.before + f.message) << f.name;
        // For example, the message for a missing -x= has 36 characters with its line end, so the
        // status is 36. An exit status keeps only 8 bits, so this comparison holds for messages
        // shorter than 256 characters.
        EXPECT_EQ(run.status, static_cast<int>(f.message.size())) << f.name;
    }
}

TEST(Keycount, RefusesACountBeyondMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory, so no address-space limit can be set";
#endif
    // 4294967295^2147483647 has 2^36 bits, 8 GiB: a run that cannot have that
    // much must refuse it, and under an address-space limit of half that no
    // run can, whatever the machine.
    RunResult run = run_limited(KEYCOUNT, {KEYCOUNT, "-n=-1", "-r=2147483647", "-w=1", "-x=1", "-y=1"},
                                Limits{4ull << 30, 0});
    const std::string message = "Permutations too large for memory\n";
    EXPECT_EQ(run.out, usage + head("1", "0", "0", "4294967295", "2147483647") + message);
    EXPECT_EQ(run.status, static_cast<int>(message.size()));
}

// The refusal weighs the count against what the process can still have, its
// own address-space limit included, so a count that cannot fit ends with the
// tool's message instead of GMP's abort; one that fits is still counted.
TEST(Keycount, RefusesForMemoryUnderAnAddressSpaceLimit)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory, so no address-space limit can be set";
#endif
    const Limits limits{1ull << 30, 0};
    // 256^2147483647 takes 2 GiB.
    RunResult run = run_limited(KEYCOUNT, {KEYCOUNT, "-n=256", "-r=2147483647", "-w=1", "-h=1", "-x=1", "-y=1"},
                                limits);
    const std::string message = "Permutations too large for memory\n";
    EXPECT_EQ(run.out, usage + head("1", "1", "1", "256", "2147483647") + message);
    EXPECT_EQ(run.status, static_cast<int>(message.size()));

    run = run_limited(KEYCOUNT, {KEYCOUNT, "-n=256", "-r=100000", "-w=1", "-h=1", "-x=1", "-y=1"}, limits);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Y Axis:\nmY=1\n"), std::string::npos);
}

}  // namespace
