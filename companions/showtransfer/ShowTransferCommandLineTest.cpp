/*
 * Checks how the six text arguments of a companion program are parsed, built and turned into the
 * path of a show file. Four of the five tests walk a table of rows under SCOPED_TRACE, so a
 * failure names its row and a new case is one more row. The parser expects the arguments without
 * the program's own path, while the builder puts that path first. The last two tests cover which
 * show names may travel and how a name is set into the path format.
 */
#include "companions/showtransfer/ShowTransferCommandLine.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

struct NumberRow {
    const char* name;
    const char* text;
    int64_t value;
};

TEST(ShowTransferCommandLine, NumbersAreReadLikeAtoi)
{
    // The reader returns 64 bits, so 4294967297 comes back whole here. The cut to 32 bits happens
    // when the parser stores the size, which the second half of the test checks.
    const NumberRow rows[] = {
        {"plain", "8331", 8331},
        {"leading blanks", "  \t42", 42},
        {"sign", "-7", -7},
        {"plus sign", "+12", 12},
        {"stops at a letter", "12abc", 12},
        {"no digits", "abc", 0},
        {"empty", "", 0},
        {"blank between sign and digits", "- 5", 0},
        {"a size over 2 GiB keeps its low 32 bits", "4294967297", 4294967297},
    };
    for (const NumberRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ReadDecimalLikeAtoi(row.text), row.value);
    }
    ShowTransferCommandLine parsed;
    // 4294967297 is 2^32 + 1, so its low 32 bits leave a fileSize of 1. "8332x" stops at the
    // letter and gives 8332: trailing text is no error to the parser.
    ASSERT_EQ(ParseShowTransferCommandLine({"77", "10.0.0.2", "Show", "4294967297", "8332x", "/s/%s.bvw"}, parsed),
              CommandLineVerdict::Taken);
    EXPECT_EQ(parsed.uiThreadId, 77u);
    EXPECT_EQ(parsed.fileSize, 1u);
    EXPECT_EQ(parsed.showAction, 8332);
}

TEST(ShowTransferCommandLine, CountsAndFieldLimits)
{
    // A name field holds 80 bytes with its terminator, so 79 is the longest name that fits and 80
    // the first that does not.
    const std::string name79(79, 'n'), name80(80, 'n');
    const std::string format = "/s/%s.bvw";
    // PATH_MAX letters and "/%s" make a format three bytes longer than PATH_MAX, so it is refused
    // for its own length before a name is set in.
    const std::string longFormat = std::string(PATH_MAX, 'p') + "/%s";
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        CommandLineVerdict verdict;
    } rows[] = {
        {"none", {}, CommandLineVerdict::WrongCount},
        {"five", {"1", "10.0.0.2", "Show", "0", "0"}, CommandLineVerdict::WrongCount},
        {"seven", {"1", "10.0.0.2", "Show", "0", "0", format, "extra"}, CommandLineVerdict::WrongCount},
        {"a name of 79 bytes", {"1", "10.0.0.2", name79, "0", "0", format}, CommandLineVerdict::Taken},
        {"a name of 80 bytes", {"1", "10.0.0.2", name80, "0", "0", format}, CommandLineVerdict::FieldTooLong},
        {"an address over 23 bytes",
         {"1", std::string(24, '1'), "Show", "0", "0", format},
         CommandLineVerdict::FieldTooLong},
        {"a path format beyond the system's limit",
         {"1", "10.0.0.2", "Show", "0", "0", longFormat},
         CommandLineVerdict::FieldTooLong},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ShowTransferCommandLine parsed;
        EXPECT_EQ(ParseShowTransferCommandLine(row.arguments, parsed), row.verdict);
    }
}

TEST(ShowTransferCommandLine, BuiltArgumentsReadBackTheSame)
{
    // The blanks in the show name and in the folder must survive, since each value travels as one
    // argument of its own and is not split again.
    ShowTransferCommandLine line{123456, "192.168.1.20",          "Le Bourgeois gentilhomme",
                                 98765,  SHOW_ACTION_OPEN_AND_GO, "/home/op/Brevantor Shows/%s.bvw"};
    const std::vector<std::string> args = BuildShowTransferArguments("/opt/brevantor/Packetpost", line);
    ASSERT_EQ(args.size(), 7u);
    EXPECT_EQ(args[0], "/opt/brevantor/Packetpost");
    ShowTransferCommandLine back;
    // The program's path in args[0] is skipped; passing all seven entries would give WrongCount.
    ASSERT_EQ(ParseShowTransferCommandLine({args.begin() + 1, args.end()}, back), CommandLineVerdict::Taken);
    EXPECT_EQ(back.uiThreadId, line.uiThreadId);
    EXPECT_EQ(back.peerAddress, line.peerAddress);
    EXPECT_EQ(back.showName, line.showName);
    EXPECT_EQ(back.fileSize, line.fileSize);
    EXPECT_EQ(back.showAction, line.showAction);
    EXPECT_EQ(back.pathFormat, line.pathFormat);
}

TEST(ShowTransferCommandLine, OnlyPlainShowNamesTravel)
{
    // The name is a std::string rather than a char pointer so that the last row can hold a NUL:
    // "nul", the NUL and "inside" make the 10 bytes given as its length.
    struct Row {
        std::string name;
        bool usable;
    } rows[] = {
        {"Hamlet", true},
        {"Acte 2 - sc\xE8ne 1", true},  // Windows-1252
        {std::string(79, 'a'), true},
        {std::string(80, 'a'), false},
        {"", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"a/b", false},
        {"a\\b", false},
        {"c:show", false},
        {"CON", false},
        {"ends with a dot.", false},
        {" padded", false},
        {"tab\there", false},
        {std::string("nul\0inside", 10), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IsTransferableShowName(row.name), row.usable);
    }
}

TEST(ShowTransferCommandLine, ThePlaceholderIsReplacedAsText)
{
    // The placeholder counts in the last path component only, so "/a%sb/%s.bvw" keeps its folder,
    // and an empty path means the format or the result is unusable. In the last row the format is
    // still two bytes under PATH_MAX, but with "Show" set in the path is 1 + (PATH_MAX - 10) + 9 =
    // PATH_MAX bytes, which leaves no room for a terminator.
    struct Row {
        const char* name;
        std::string format;
        std::string show;
        std::string path;
    } rows[] = {
        {"plain", "/shows/%s.bvw", "Hamlet", "/shows/Hamlet.bvw"},
        {"other percent signs stay", "/shows/%d%x/%s.bvw", "Show", "/shows/%d%x/Show.bvw"},
        {"a name holding %s and %n stays as it is", "/shows/%s.bvw", "100%s%n", "/shows/100%s%n.bvw"},
        {"a folder named %s keeps its name", "/a%sb/%s.bvw", "Show", "/a%sb/Show.bvw"},
        {"the name becomes UTF-8", "/shows/%s.bvw", "sc\xE8ne", "/shows/sc\xC3\xA8ne.bvw"},
        {"no placeholder", "/shows/fixed.bvw", "Show", ""},
        {"a placeholder in a folder only", "/shows/%s/show.bvw", "Show", ""},
        {"a path beyond the system's limit", "/" + std::string(PATH_MAX - 10, 'p') + "/%s.bvw", "Show", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FormShowFilePath(row.format, row.show), row.path);
    }
}

}  // namespace
