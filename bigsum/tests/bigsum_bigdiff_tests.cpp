/*
 * Runs bigsum and bigdiff on small key files and compares their whole output and exit status. The
 * fixture writes the key files anew for each test, and its check method gives the same option
 * words to both programs, so a sum and a difference are tested together. The status tells outcomes
 * apart: a printed result gives 0, a result that could not be written gives 1, and a message gives
 * its own length, held to 255.
 */
#include "testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Key files every case can name, by their names in the scratch folder.
const std::vector<std::pair<std::string, std::string>> key_files = {
    {"five", "5\n"},
    {"three", "3"},
    {"seven", "+7 trailing words"},
    {"two-numbers", "12 34\n"},
    {"blank-lines", "\n\n \t\n  42\n"},
    {"database", "mydb\n4\n4\n2\n65536\n"},
    {"empty", ""},
    {"minus", "-\n"},
    {"nines", std::string(300, '9') + "\n"},
    {"one", "1\n"},
    {"negative", "-123456789012345678901234567890\n"},
    {"big", "987654321098765432109876543210\n"},
};

// A row for runs that succeed. The difference is key b minus key a, so -a=five with -b=three gives
// 8 and -2.
struct Case {
    const char* name;
    std::vector<std::string> args;  // the words after the program path
    std::string sum;                // bigsum's whole output
    std::string difference;         // bigdiff's whole output
};

class KeyArithmetic : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& [name, content] : key_files)
            scratch.write(name, content);
    }

    RunResult run(const std::string& program, const std::vector<std::string>& words,
                  const std::string& path) const
    {
        // Argument 0 is the program's own path unless a test replaces it; the program that is
        // started stays the same.
        std::vector<std::string> args{path.empty() ? program : path};
        args.insert(args.end(), words.begin(), words.end());
        return run_program(program, args, scratch.path());
    }

    // Runs both programs on the same words, with `path` as argument 0 when
    // it is given.
    void check(const char* name, const std::vector<std::string>& words, const std::string& sum,
               int sum_status, const std::string& difference, int difference_status,
               const std::string& path = "") const
    {
        RunResult bigsum = run(BIGSUM, words, path);
        EXPECT_EQ(bigsum.out, sum) << "bigsum: " << name;
        EXPECT_EQ(bigsum.status, sum_status) << "bigsum: " << name;
        RunResult bigdiff = run(BIGDIFF, words, path);
        EXPECT_EQ(bigdiff.out, difference) << "bigdiff: " << name;
        EXPECT_EQ(bigdiff.status, difference_status) << "bigdiff: " << name;
    }

    ScratchDir scratch;
};

TEST_F(KeyArithmetic, Results)
{
    // read_key_file sets the key to 0 before it scans, so a last file without a number wipes out
    // an earlier one: with five and then empty for -a, bigsum prints 3 + 0 = 3, where a kept 5
    // would give 8.
    const Case cases[] = {
        {"b + a and b - a", {"-a=five", "-b=three"}, "8\n", "-2\n"},
        {"the order of the options does not matter", {"-b=three", "-a=five"}, "8\n", "-2\n"},
        {"the same file twice", {"-a=five", "-b=five"}, "10\n", "0\n"},
        {"a sign, and words after the number", {"-a=three", "-b=seven"}, "10\n", "4\n"},
        {"the first of two numbers", {"-a=one", "-b=two-numbers"}, "13\n", "11\n"},
        {"white space and blank lines before the number", {"-a=one", "-b=blank-lines"}, "43\n",
         "41\n"},
        {"a file beginning with a letter gives 0", {"-a=database", "-b=five"}, "5\n", "5\n"},
        {"an empty file gives 0", {"-a=five", "-b=empty"}, "5\n", "-5\n"},
        {"a sign without digits gives 0", {"-a=minus", "-b=three"}, "3\n", "3\n"},
        {"a repeated option takes the last file", {"-a=one", "-b=three", "-a=five"}, "8\n",
         "-2\n"},
        {"a last file without a number gives 0", {"-a=five", "-b=three", "-a=empty"}, "3\n", "3\n"},
        {"other words are skipped", {"five", "-c=three", "-a=five", "-b", "-b=three"}, "8\n",
         "-2\n"},
        {"hundreds of digits", {"-a=nines", "-b=one"}, "1" + std::string(300, '0') + "\n",
         "-" + std::string(299, '9') + "8\n"},
        {"negative keys", {"-a=negative", "-b=big"}, "864197532086419753208641975320\n",
         "1111111110111111111011111111100\n"},
        {"negative key b", {"-a=big", "-b=negative"}, "864197532086419753208641975320\n",
         "-1111111110111111111011111111100\n"},
    };
    for (const Case& c : cases)
        check(c.name, c.args, c.sum, 0, c.difference, 0);
}

TEST_F(KeyArithmetic, ProgramPathIsScanned)
{
    // main scans its arguments from index 0, so -a=five in the place of the program path counts as
    // key a, and 3 + 5 and 3 - 5 come out.
    check("-a= as the program path", {"-b=three"}, "8\n", 0, "-2\n", 0, "-a=five");
}

TEST_F(KeyArithmetic, UnopenableKeyFileEndsTheRun)
{
    const std::string nine = "fopen(nokey.txt) failed";
    const std::string empty = "fopen() failed";
    // Each file is read as soon as its option is met, so a bad -a ends the run even when a good -a
    // follows it.
    const std::vector<std::pair<std::vector<std::string>, std::string>> failures = {
        {{"-a=nokey.txt", "-b=three"}, nine},
        {{"-b=three", "-a=nokey.txt"}, nine},
        {{"-a=nokey.txt", "-a=five", "-b=three"}, nine},
        {{"-a=five", "-b=three", "-a="}, empty},
        {{"-b=five", "-a=missing/five"}, "fopen(missing/five) failed"},
        {{"-a=.", "-b=five"}, "fopen(.) failed"},  // a folder opens but cannot be read
    };
    // fail exits with the number of characters printed: the message for nokey.txt has 6 + 9 + 8 =
    // 23, so the status is 23.
    for (const auto& [words, message] : failures)
        check(message.c_str(), words, message, static_cast<int>(message.size()), message,
              static_cast<int>(message.size()));

    // A message longer than 255 characters must not wrap round to a status
    // that reads as success.
    std::string long_path(250, 'k');
    // The message has 250 + 14 = 264 characters, whose low eight bits alone would read 8;
    // failure_status makes it 255.
    std::string message = "fopen(" + long_path + ") failed";
    check("a long path", {"-a=" + long_path, "-b=three"}, message, 255, message, 255);
}

// The result line is a key file once saved: one that never reached its file
// is no success.
TEST_F(KeyArithmetic, ResultNotWrittenIsFailure)
{
    // The write fails when output_status flushes the buffered line, and that turns the status into
    // 1.
    for (const std::string program : {BIGSUM, BIGDIFF})
        EXPECT_EQ(run_to_full_disk(program, {program, "-a=five", "-b=three"}, scratch.path()), 1) << program;
}

TEST_F(KeyArithmetic, BothKeysAreRequired)
{
    // Key a is checked before key b, so a run without words complains about -a. The words five and
    // -c=three match neither option and set nothing.
    const std::string no_a = "-a key file was not specified\n";
    const std::string no_b = "-b key file was not specified\n";
    const std::vector<std::pair<std::vector<std::string>, std::string>> failures = {
        {{}, no_a},
        {{"-b=three"}, no_a},
        {{"-a=five"}, no_b},
        {{"-a=five", "five", "-c=three"}, no_b},
    };
    for (const auto& [words, message] : failures)
        check(message.c_str(), words, message, static_cast<int>(message.size()), message,
              static_cast<int>(message.size()));
}

}  // namespace
