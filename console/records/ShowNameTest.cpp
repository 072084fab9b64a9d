/*
 * Checks the show name rules: a table of inputs runs through IsValidShowName, and single tests
 * cover the last-backup name, case folding and names that would change when stripped. Each table
 * row becomes its own test case, named after the row.
 */
#include "console/records/ShowName.h"

#include <gtest/gtest.h>

namespace {

// One row of the table; stripped is compared only when valid is true, so refused rows leave it
// empty.
struct NameCase {
    const char* name;
    std::string input;
    bool valid;
    std::string stripped;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the row in its messages.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name << (c.valid ? " (accepted)" : " (refused)");
}

class ShowNameRule : public ::testing::TestWithParam<NameCase> {};

TEST_P(ShowNameRule, AcceptsOrRefusesAndStripsBlanks)
{
    const NameCase& row = GetParam();
    std::string text = row.input;
    EXPECT_EQ(IsValidShowName(text), row.valid);
    // A refused text may have been cleared or merely stripped, so its content is not checked.
    if (row.valid) {
        EXPECT_EQ(text, row.stripped);
    }
}

// The embedded NUL needs the explicit length 3, because a plain literal would end after the first
// letter. The lambda turns each row's name into the test's suffix, so names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShowNameRule,
    ::testing::Values(NameCase{"PlainName", "Hamlet", true, "Hamlet"},
                      NameCase{"BlanksAroundAreStripped", "  Hamlet act 2  ", true, "Hamlet act 2"},
                      NameCase{"EmptyIsRefused", "", false, ""}, NameCase{"OnlyBlanksAreRefused", "   ", false, ""},
                      NameCase{"EndingWithFullStopIsRefused", "Hamlet.", false, ""},
                      NameCase{"DotDotIsRefused", "..", false, ""},
                      NameCase{"ParentFolderIsRefused", "../etc/passwd", false, ""},
                      NameCase{"SlashIsRefused", "act/1", false, ""},
                      NameCase{"BackslashIsRefused", "act\\1", false, ""}, NameCase{"ColonIsRefused", "a:b", false, ""},
                      NameCase{"QuoteIsRefused", "say \"hi\"", false, ""}, NameCase{"StarIsRefused", "a*", false, ""},
                      NameCase{"ControlCodeIsRefused", "a\tb", false, ""},
                      NameCase{"EmbeddedNulIsRefused", std::string("a\0b", 3), false, ""},
                      NameCase{"ReservedDeviceNameIsRefused", "con", false, ""},
                      NameCase{"ReservedPortNameIsRefused", "Lpt9", false, ""},
                      NameCase{"LongerNameStartingWithReservedIsAccepted", "COM10", true, "COM10"},
                      NameCase{"ConsoleIsAccepted", "CONSOLE", true, "CONSOLE"},
                      NameCase{"VersionSuffixIsAccepted", "Hamlet_[ v03 ]", true, "Hamlet_[ v03 ]"},
                      NameCase{"LastBackupPassesTheRuleItself", "[LastBackup]", true, "[LastBackup]"},
                      NameCase{"Windows1252LettersAreAccepted", "F\xEAte", true, "F\xEAte"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShowName, LastBackupNameIsRecognisedInAnyCase)
{
    EXPECT_TRUE(IsLastBackupShowName("[lastbackup]"));
    EXPECT_FALSE(IsLastBackupShowName("[LastBackup]x"));
}

TEST(ShowName, SameNameIgnoresTheCaseOfWindows1252Letters)
{
    EXPECT_TRUE(SameShowName("Hamlet", "hAMLET"));
    // The partner of \xFF is \x9F, not the code 32 below it as with \xEA and \xCA, so a fixed
    // offset between cases would fail here.
    EXPECT_TRUE(SameShowName("F\xEAte \x9A\xFF", "F\xCATE \x8A\x9F"));
    EXPECT_FALSE(SameShowName("\xF7", "\xD7")) << "division and multiplication signs are no letters";
    // Only case is folded, not accents: O and \xD3 stay different letters.
    EXPECT_FALSE(SameShowName("CON", "C\xD3N"));
    EXPECT_FALSE(SameShowName("Hamlet", "Hamlet "));
}

TEST(ShowName, UsableNameMustNeedNoStripping)
{
    EXPECT_TRUE(IsUsableShowName("Hamlet"));
    EXPECT_FALSE(IsUsableShowName(" Hamlet"));
    EXPECT_FALSE(IsUsableShowName("../Hamlet"));
}

}  // namespace
