#include "maintenance/Tidyaway/InstallManifest.h"

#include <gtest/gtest.h>

namespace {

struct ManifestCase {
    const char* name;
    std::string text;
    bool ok;
    int badLine;
    std::vector<std::string> entries;
};

class ManifestReading : public ::testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestReading, AcceptsOnlyPathsBelowTheFolder)
{
    const ManifestCase& c = GetParam();
    const InstallManifest manifest = ParseInstallManifest(c.text);
    EXPECT_EQ(manifest.ok, c.ok);
    EXPECT_EQ(manifest.badLine, c.badLine);
    EXPECT_EQ(manifest.entries, c.entries);
}

// NulByte passes the length 4 because a std::string built from the bare literal would stop at the
// NUL and hold just "a", a valid entry. TooLong is 4096 characters, one above the limit. The
// lambda turns each case's name into the test's name, so names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Lines, ManifestReading,
    ::testing::Values(
        ManifestCase{
            "Installer", "Brevantor\nhelp\nhelp/index.html\n", true, 0, {"Brevantor", "help", "help/index.html"}},
        ManifestCase{"LastLineWithoutLineEnd", "a\nb/c", true, 0, {"a", "b/c"}},
        ManifestCase{"EmptyList", "", true, 0, {}}, ManifestCase{"Climbing", "a\n../x\n", false, 2, {}},
        ManifestCase{"ClimbingInside", "a/../../x\n", false, 1, {}},
        ManifestCase{"Absolute", "/etc/passwd\n", false, 1, {}}, ManifestCase{"EmptyLine", "a\n\nb\n", false, 2, {}},
        ManifestCase{"DoubleSlash", "a//b\n", false, 1, {}}, ManifestCase{"TrailingSlash", "help/\n", false, 1, {}},
        ManifestCase{"Dot", "./a\n", false, 1, {}}, ManifestCase{"CarriageReturn", "a\r\n", false, 1, {}},
        ManifestCase{"NulByte", std::string("a\0b\n", 4), false, 1, {}},
        ManifestCase{"TooLong", std::string(INSTALL_MANIFEST_MAX_ENTRY + 1, 'a') + "\n", false, 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
