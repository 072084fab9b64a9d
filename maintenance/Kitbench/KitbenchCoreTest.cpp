/*
 * Checks Kitbench's window-free functions, with tables of inputs and expected results whose loops
 * trace the row, so a failure names it. Tests that look for system tools share a fixture that
 * replaces PATH with a scratch folder of small shell scripts, so an installed systemctl or opener
 * is not found. The registry test writes the same machine key that the code reads and allows
 * machine writes first; it deletes the key and forbids the writes again at the end.
 */
#include "maintenance/Kitbench/KitbenchCore.h"

#include "platform/PlatformTestSupport.h"
#include "platform/RegistryStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kitbench {
namespace {

namespace fs = std::filesystem;

TEST(PageFromArguments, OnlyALoneTwoCharacterArgumentChoosesAPage)
{
    // Each list starts with the program's name, as argv does. "/33" and "3" fail on length, "/6"
    // and "/0" fall to the switch's default.
    const struct {
        std::vector<const char*> args;
        ToolPage page;
    } rows[] = {
        {{"Kitbench"}, ToolPage::About},
        {{"Kitbench", "/1"}, ToolPage::SystemUpdate},
        {{"Kitbench", "/2"}, ToolPage::PowerConfig},
        {{"Kitbench", "/3"}, ToolPage::VirtualWifi},
        {{"Kitbench", "x3"}, ToolPage::VirtualWifi},
        {{"Kitbench", "/4"}, ToolPage::ProductUpdate},
        {{"Kitbench", "/5"}, ToolPage::SoundSystem},
        {{"Kitbench", "/6"}, ToolPage::About},
        {{"Kitbench", "/0"}, ToolPage::About},
        {{"Kitbench", "/33"}, ToolPage::About},
        {{"Kitbench", "3"}, ToolPage::About},
        {{"Kitbench", ""}, ToolPage::About},
        {{"Kitbench", "/3", "/3"}, ToolPage::About},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.size() > 1 ? row.args[1] : "(none)");
        std::vector<const char*> argv = row.args;
        argv.push_back(nullptr);
        EXPECT_EQ(PageFromArguments(static_cast<int>(row.args.size()), argv.data()), row.page);
    }
}

TEST(IsOpenableProductAddress, OnlyPrintableWebAddressesWithAHost)
{
    const struct {
        const char* address;
        bool openable;
    } rows[] = {
        {"https://www.kelmarin.example/brevantor", true},
        {"http://kelmarin.example", true},
        {"file:///etc/passwd", false},
        {"-x", false},
        {"", false},
        {"https://", false},
        {"http:///etc/passwd", false},
        {"HTTPS://kelmarin.example", false},
        {"https://kelmarin.example/a b", false},
        {"https://kelmarin.example/\n--help", false},
        {"https://kelmarin.example/\x7f", false},
        {"https://kelmarin.example/\xe9t\xe9", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(IsOpenableProductAddress(row.address), row.openable);
    }
}

// Stand-ins for systemctl and apt-config in a folder that alone makes the PATH: each prints what the
// row gives and exits with its code.
class UpdateToolsOnPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::path(platform::test::ScratchFolder()) / platform::test::UniqueName("kitbench-path");
        fs::create_directories(m_folder);
        const char* path = std::getenv("PATH");
        // Copied into a string before setenv, which may invalidate the pointer getenv returned.
        m_savedPath = path ? path : "";
        setenv("PATH", m_folder.c_str(), 1);
    }
    void TearDown() override
    {
        // PATH goes back first, so it never names a deleted folder.
        setenv("PATH", m_savedPath.c_str(), 1);
        fs::remove_all(m_folder);
    }
    void StandIn(const char* name, const std::string& output, int exitCode)
    {
        // The answer sits in a file beside the stand-in, so no quoting of it is needed.
        const fs::path file = m_folder / name;
        const fs::path answer = m_folder / (std::string(name) + ".answer");
        std::ofstream(answer) << output;
        // cat needs its full path, since PATH holds only the scratch folder. Streaming an fs::path
        // puts it in double quotes, so a blank in it does not split the word. The temporary stream
        // closes at the end of the statement, so the script is complete before it is run.
        std::ofstream(file) << "#!/bin/sh\n/bin/cat " << answer << "\nexit " << exitCode << "\n";
        fs::permissions(file, fs::perms::owner_all);
    }
    void Remove(const char* name) { fs::remove(m_folder / name); }

    fs::path m_folder;
    std::string m_savedPath;
};

TEST_F(UpdateToolsOnPath, TheTimerAndThePeriodDecideTheState)
{
    // The text decides, not the exit code: "inactive" with 3 is Disabled, while an empty answer is
    // Failed. An empty or non-numeric period reads as -1, which is below 1 and so Disabled.
    const struct {
        const char* name;
        const char* timer;
        int timerCode;
        const char* period;
        UpdateState state;
    } rows[] = {
        {"active, daily", "active\n", 0, "UU='1'\n", UpdateState::Enabled},
        {"active, every two days", "active\n", 0, "UU='2'\n", UpdateState::Enabled},
        {"active, never", "active\n", 0, "UU='0'\n", UpdateState::Disabled},
        {"active, unset", "active\n", 0, "", UpdateState::Disabled},
        {"active, not a number", "active\n", 0, "UU='yes'\n", UpdateState::Disabled},
        {"inactive", "inactive\n", 3, "UU='1'\n", UpdateState::Disabled},
        {"no timer", "unknown\n", 4, "UU='1'\n", UpdateState::Disabled},
        {"no answer", "", 1, "UU='1'\n", UpdateState::Failed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        StandIn("systemctl", row.timer, row.timerCode);
        StandIn("apt-config", row.period, 0);
        EXPECT_EQ(QueryAutomaticUpdateState(10000), row.state);
    }
}

TEST_F(UpdateToolsOnPath, AMissingToolIsTheSystemError)
{
    StandIn("systemctl", "active\n", 0);
    StandIn("apt-config", "UU='1'\n", 0);
    ASSERT_EQ(QueryAutomaticUpdateState(10000), UpdateState::Enabled);
    for (const char* missing : {"systemctl", "apt-config"}) {
        SCOPED_TRACE(missing);
        Remove(missing);
        EXPECT_EQ(QueryAutomaticUpdateState(10000), UpdateState::Failed);
        // Put back so the next pass lacks only its own tool; the comparison is of text, not of
        // pointers.
        StandIn(missing, missing == std::string("systemctl") ? "active\n" : "UU='1'\n", 0);
    }
}

// Only a checked address reaches the opener, and only as its one argument.
TEST_F(UpdateToolsOnPath, TheProductPageOpensOnlyACheckedAddress)
{
    const std::string opener = (m_folder / "xdg-open").string();
    EXPECT_TRUE(ProductPageCommand("https://kelmarin.example").empty()) << "no opener installed";
    StandIn("xdg-open", "", 0);
    EXPECT_EQ(ProductPageCommand("https://kelmarin.example"),
              (std::vector<std::string>{opener, "https://kelmarin.example"}));
    // The opener is in place by now, so an empty command comes from the address alone.
    for (const char* refused : {"file:///etc/passwd", "-x", ""}) {
        SCOPED_TRACE(refused);
        EXPECT_TRUE(ProductPageCommand(refused).empty());
    }
}

TEST_F(UpdateToolsOnPath, TheSoundSettingsPreferTheMixer)
{
    // The tools are added one at a time: none, then the panel, then both, where the mixer wins
    // although it came last.
    EXPECT_TRUE(SoundSettingsCommand().empty());
    StandIn("gnome-control-center", "", 0);
    EXPECT_EQ(SoundSettingsCommand(),
              (std::vector<std::string>{(m_folder / "gnome-control-center").string(), "sound"}));
    StandIn("pavucontrol", "", 0);
    EXPECT_EQ(SoundSettingsCommand(), (std::vector<std::string>{(m_folder / "pavucontrol").string()}));
}

// The machine key's texts as the product page reads them: a plain text of at most 4,096 bytes.
TEST(ReadMachineText, TakesOnlyAPlainTextOfTheInstalledKey)
{
    using platform::RegistryStore;
    const std::string subkey = "SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion";
    // An empty text still counts as read, unlike a missing value. 4,096 and 4,097 bytes stand on
    // either side of the limit.
    const struct {
        const char* name;
        platform::RegValue value;
        bool read;
    } rows[] = {
        {"a version", platform::RegValue::FromString("4.3.5.1"), true},
        {"an empty text", platform::RegValue::FromString(""), true},
        {"4,096 bytes", platform::RegValue::FromString(std::string(4096, '9')), true},
        {"4,097 bytes", platform::RegValue::FromString(std::string(4097, '9')), false},
        {"a number", platform::RegValue::FromDword(4), false},
        {"binary", platform::RegValue::FromBinary({'4', '.', '3'}), false},
    };
    RegistryStore::AllowMachineWrites(true);
    ASSERT_EQ(RegistryStore::CreateKey(platform::RegHive::LocalMachine, subkey), platform::RegResult::Ok);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(RegistryStore::WriteValue(platform::RegHive::LocalMachine, subkey, "Version", row.value),
                  platform::RegResult::Ok);
        // The marker text shows that a refused read leaves the caller's string alone.
        std::string text = "untouched";
        EXPECT_EQ(ReadMachineText("Version", text), row.read);
        EXPECT_EQ(text, row.read ? row.value.AsString() : "untouched");
    }
    std::string version;
    // 40 characters are cut to the 31 of VERSION_TEXT_SHOWN.
    RegistryStore::WriteValue(platform::RegHive::LocalMachine, subkey, "Version",
                              platform::RegValue::FromString(std::string(40, '7')));
    EXPECT_TRUE(ReadInstalledVersion(version));
    EXPECT_EQ(version, std::string(VERSION_TEXT_SHOWN, '7'));
    RegistryStore::DeleteKey(platform::RegHive::LocalMachine, subkey);
    RegistryStore::AllowMachineWrites(false);
    EXPECT_FALSE(ReadMachineText("Version", version));
}

TEST(UnattendedUpgradePeriod, ReadsTheShellAssignmentAtALineStart)
{
    // In "X='2'\nUU='3'" the name sits at 6, right after the line break, and counts; in "XUU" an X
    // precedes it. The eleven nines exceed the nine digits allowed, and "UU='1" has no closing
    // quote.
    const struct {
        const char* output;
        int period;
    } rows[] = {
        {"UU='1'\n", 1}, {"UU='14'", 14},   {"X='2'\nUU='3'\n", 3},     {"XUU='5'\n", -1}, {"UU=''\n", -1},
        {"UU='1\n", -1}, {"UU='-1'\n", -1}, {"UU='99999999999'\n", -1}, {"", -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.output);
        EXPECT_EQ(UnattendedUpgradePeriod(row.output), row.period);
    }
}

}  // namespace
}  // namespace kitbench
