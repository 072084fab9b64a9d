/*
 * Checks the console's windowless routines with GoogleTest: encoder steps, the command buffer, the
 * power and DMX items of the status word, the command table, the system files backup and the key
 * flag shared between console contexts. The power and backup tests work on real files in a scratch
 * folder, so the routines run their ordinary file access. Power cases are data: each one is
 * written out as supply folders, read back through the power routine and compared as masked status
 * bits. Backup tests share a fixture that lays out sources and target, then spoil one thing and
 * compare bytes. The last test needs a running application object and is skipped without one.
 */
#include "console/context/ConsoleContext.h"
#include "console/context/StatusWord.h"
#include "console/maindialog/MainDialogCommands.h"
#include "console/maindialog/MidiEncoder.h"
#include "console/records/ConsoleMessages.h"
#include "screenpack/FacepackIds.h"
#include "console/maindialog/NetCommandBuffer.h"
#include "console/maindialog/PowerStatus.h"
#include "console/maindialog/SystemFilesBackup.h"
#include "console/maindialog/testsupport/FolderTestSupport.h"

#include "ui/UiApp.h"

#include <wx/app.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using maindialog::test::FileBytes;
using maindialog::test::ReadOnlyFolder;
using maindialog::test::ScratchFolder;
using maindialog::test::WriteBytes;

// Takes both ends of each group of four, where a wrong boundary would show: 7 still gives 8 and 8
// already gives 64. 16 and -1 lie just outside the range and give 0.
TEST(EncoderStep, ControllersInFoursGiveOneEightSixtyFourFiveTwelveAndNothingOutside)
{
    const struct {
        int controller;
        int step;
    } rows[] = {{0, 1}, {3, 1}, {4, 8}, {7, 8}, {8, 64}, {11, 64}, {12, 512}, {15, 512}, {16, 0}, {-1, 0}};
    for (const auto& row : rows) {
        // A failed EXPECT does not end the loop, so the trace tells which controller it belongs
        // to.
        SCOPED_TRACE(row.controller);
        EXPECT_EQ(EncoderStepForController(row.controller), row.step);
    }
}

TEST(NetCommandBufferTest, ClearingEmptiesTheTextAndForgetsTheParsedCommand)
{
    NetCommandBuffer buffer;
    // The struct has no initialisers, so both fields get a known non-empty value first; otherwise
    // the checks could pass on memory that happened to be zero.
    std::memset(buffer.text, 'x', sizeof buffer.text);
    buffer.parsed = buffer.text + 3;
    ClearNetCommandBuffer(buffer);
    EXPECT_EQ(buffer.parsed, nullptr);
    // Both strings are built with an explicit length, so all 256 bytes are compared. A plain C
    // string would end at the first zero and hide leftovers behind it.
    EXPECT_EQ(std::string(buffer.text, sizeof buffer.text), std::string(sizeof buffer.text, '\0'));
}

// A power-supply folder as the kernel lays it out: one sub-folder per supply.
struct Supply {
    const char* name;
    // Pairs of file name and content; the test adds the newline that ends each value.
    std::vector<std::pair<const char*, const char*>> files;
};

struct PowerCase {
    const char* name;
    std::vector<Supply> supplies;
    uint64_t item;  // 0: none set
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PowerCase; a failure then shows the case's name instead of a dump of its bytes.
void PrintTo(const PowerCase& c, std::ostream* os)
{
    *os << c.name;
}

class PowerItem : public ::testing::TestWithParam<PowerCase> {
protected:
    // The folder set by a test outlasts it, so the system's own path is put back for whatever runs
    // next in the process.
    void TearDown() override { SetPowerSupplyFolder("/sys/class/power_supply"); }
    ScratchFolder folder;
};

TEST_P(PowerItem, TheSuppliesGiveOnePowerItemAndClearTheOthers)
{
    const PowerCase& c = GetParam();
    for (const Supply& supply : c.supplies) {
        fs::create_directories(folder.Path() / supply.name);
        // Each stream is a temporary that closes at the end of its statement, so the contents are
        // on disk before the power routine reads them.
        for (const auto& [file, text] : supply.files)
            std::ofstream(folder.Path() / supply.name / file) << text << "\n";
    }
    SetPowerSupplyFolder(folder.Path().string());
    // Every other power item set beforehand, and a DMX item that must stay.
    std::atomic<uint64_t> StatusWord{STATUS_POWER_ITEMS | STATUS_DMX_OK};
    UpdatePowerStatusItem(StatusWord);
    // Comparing the whole masked group proves two things at once: the right item is set and the
    // other four are gone. For a battery at 10 % the group goes from 0x3E000000 to 0x4000000; with
    // no supply it must end at 0.
    EXPECT_EQ(StatusWord.load() & STATUS_POWER_ITEMS, c.item);
    EXPECT_NE(StatusWord.load() & STATUS_DMX_OK, 0u);
}

// Supply keeps bare pointers, so the text passed in must outlive the case; the callers pass string
// literals.
const Supply Mains(const char* online)
{
    return {"AC", {{"type", "Mains"}, {"online", online}}};
}

// The cases cover a flag taken from the capacity level and one taken from the bare capacity: 10
// without a level is above 5 and below 33, hence low. With mains online, the battery's status
// decides between charging and plain mains. The lambda turns case names into test names, so they
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Supplies, PowerItem,
    ::testing::Values(
        PowerCase{
            "battery_at_10_percent_low",
            {Mains("0"),
             {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "10"}, {"capacity_level", "Low"}}}},
            STATUS_POWER_BATTERY_LOW},
        PowerCase{"battery_without_a_level_at_10_percent",
                  {{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "10"}}}},
                  STATUS_POWER_BATTERY_LOW},
        PowerCase{
            "battery_critical",
            {Mains("0"),
             {"BAT0",
              {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "3"}, {"capacity_level", "Critical"}}}},
            STATUS_POWER_BATTERY_CRITICAL},
        PowerCase{
            "battery_high",
            {Mains("0"),
             {"BAT0",
              {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "80"}, {"capacity_level", "Normal"}}}},
            STATUS_POWER_BATTERY_HIGH},
        PowerCase{"mains_charging",
                  {Mains("1"), {"BAT0", {{"type", "Battery"}, {"status", "Charging"}, {"capacity", "50"}}}},
                  STATUS_POWER_MAINS_CHARGING},
        PowerCase{"mains_battery_full",
                  {Mains("1"), {"BAT0", {{"type", "Battery"}, {"status", "Full"}, {"capacity", "100"}}}},
                  STATUS_POWER_MAINS},
        PowerCase{"mains_without_a_battery", {Mains("1")}, STATUS_POWER_MAINS}, PowerCase{"no_supply_at_all", {}, 0}),
    [](const ::testing::TestParamInfo<PowerCase>& info) { return std::string(info.param.name); });

TEST(DmxItem, SettingOneDmxItemClearsTheOtherTwoAndNothingElse)
{
    // Two DMX items are set at once to show that both are cleared. STATUS_DMX_NO_OUTPUT is not
    // part of STATUS_DMX_ITEMS and must survive: 0xD40000 becomes 0x340000.
    std::atomic<uint64_t> StatusWord{STATUS_DMX_ERROR | STATUS_DMX_OK | STATUS_NETWORK_LOST | STATUS_DMX_NO_OUTPUT};
    SetDmxStatusItem(StatusWord, STATUS_DMX_INIT);
    EXPECT_EQ(StatusWord.load(), STATUS_DMX_INIT | STATUS_NETWORK_LOST | STATUS_DMX_NO_OUTPUT);
}

// A row declared by a second owner stays with the first and is reported, so that no owner takes
// another's sub-code or button unseen.
TEST(CommandTableTest, ARowDeclaredTwiceStaysWithItsFirstOwnerAndIsReported)
{
    constexpr uint64_t firstCodes[] = {CONSOLE_CMD_QUIT, CONSOLE_CMD_KEY};
    constexpr uint64_t secondCodes[] = {CONSOLE_CMD_KEY, CONSOLE_CMD_ABORT};
    constexpr int firstButtons[] = {facepack::IDC_MAIN_GO};
    constexpr int secondButtons[] = {facepack::IDC_MAIN_GO, facepack::IDC_MAIN_QUIT};
    // The table's answers are compared with the addresses of these groups, so they are declared
    // before the table and outlive it.
    const HandlerGroup first{"First", firstCodes, firstButtons};
    const HandlerGroup second{"Second", secondCodes, secondButtons};
    CommandTable table;
    // The order of the Add calls decides ownership: the first group to declare a row keeps it.
    table.Add(first);
    table.Add(second);
    EXPECT_EQ(table.SubCodeOwner(CONSOLE_CMD_KEY)->group, &first);
    // A clash on one row does not cost the second group its other rows.
    EXPECT_EQ(table.SubCodeOwner(CONSOLE_CMD_ABORT)->group, &second);
    EXPECT_EQ(table.ButtonOwner(facepack::IDC_MAIN_GO)->group, &first);
    EXPECT_EQ(table.ButtonOwner(facepack::IDC_MAIN_QUIT)->group, &second);
    EXPECT_EQ(table.SubCodeOwner(CONSOLE_CMD_CHRONO), nullptr);
    // The exact text and order count: the sub-code clash comes before the button clash, and the
    // first owner is named before the second.
    const std::vector<std::string> clashes = {"sub-code " + std::to_string(CONSOLE_CMD_KEY) + ": First and Second",
                                              "button " + std::to_string(facepack::IDC_MAIN_GO) + ": First and Second"};
    EXPECT_EQ(table.Clashes(), clashes);
}

class SystemFilesBackupTest : public ::testing::Test {
protected:
    // Also called again from inside a test to renew the sources, so it has to work on folders that
    // already exist.
    void SetUp() override
    {
        fs::create_directories(network());
        fs::create_directories(devices());
        fs::create_directories(backup());
        WriteBytes(network() / "ArtNetInit.bin", std::vector<uint8_t>(1024, 0x11));
        WriteBytes(network() / "sACNInit.bin", std::vector<uint8_t>(777, 0x22));
        // The bytes change with their position (index 37 gives 259, stored as 3), so a copy with
        // shifted or missing parts does not compare equal.
        std::vector<uint8_t> library(84 + 3 * 1000);
        for (size_t i = 0; i < library.size(); ++i)
            library[i] = static_cast<uint8_t>(i * 7);
        WriteBytes(devices() / "DeviceTemplate.bin", library);
    }
    fs::path network() const { return folder.Path() / "Network"; }
    fs::path devices() const { return folder.Path() / "Devices"; }
    fs::path backup() const { return folder.Path() / "Backup"; }
    SystemFileFolders Folders() const { return {network().string(), devices().string(), backup().string()}; }

    ScratchFolder folder;
};

TEST_F(SystemFilesBackupTest, TheThreeCopiesAreByteIdenticalAndReplaceOlderOnes)
{
    // The older copy is shorter than its source, 10 bytes against 777, and differs in content, so
    // it cannot pass for the new one.
    WriteBytes(backup() / "sACNInit.bin", std::vector<uint8_t>(10, 0x99));
    ASSERT_TRUE(BackupSystemFiles(Folders()));
    EXPECT_EQ(FileBytes(backup() / "ArtNetInit.bin"), FileBytes(network() / "ArtNetInit.bin"));
    EXPECT_EQ(FileBytes(backup() / "sACNInit.bin"), FileBytes(network() / "sACNInit.bin"));
    EXPECT_EQ(FileBytes(backup() / "DeviceTemplate.bin"), FileBytes(devices() / "DeviceTemplate.bin"));
    // Nothing but the three copies is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(backup()), fs::directory_iterator()), 3);
}

// The first quit after an install finds no backup folder yet: it is made, and the copies go in.
TEST_F(SystemFilesBackupTest, TheFirstQuitMakesTheBackupFolder)
{
    // SetUp has already made the folder, so it is removed to get the state of a first quit.
    fs::remove_all(backup());
    ASSERT_TRUE(BackupSystemFiles(Folders()));
    EXPECT_EQ(FileBytes(backup() / "DeviceTemplate.bin"), FileBytes(devices() / "DeviceTemplate.bin"));
    // Only the last level is made: a backup folder whose parent is gone fails as a copy does.
    SystemFileFolders lost = Folders();
    lost.backupFolder = (folder.Path() / "NoDocuments" / "Backup").string();
    EXPECT_FALSE(BackupSystemFiles(lost));
    EXPECT_FALSE(fs::exists(folder.Path() / "NoDocuments"));
}

TEST_F(SystemFilesBackupTest, AFailedCopyLeavesTheOldBackupWhole)
{
    const struct {
        const char* name;
        // Runs after the sources and the old backup are in place, and breaks just the one source.
        std::function<void(SystemFileFolders&)> spoil;
    } rows[] = {
        {"a missing source", [this](SystemFileFolders&) { fs::remove(network() / "sACNInit.bin"); }},
        {"a folder in the source's place",
         [this](SystemFileFolders&) {
             // The name must be free before a folder can take it.
             fs::remove(network() / "sACNInit.bin");
             fs::create_directory(network() / "sACNInit.bin");
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        // A row can leave a folder under this name, which cannot be written as a file; remove_all
        // clears a file or a folder, and the source is then written afresh.
        fs::remove_all(network() / "sACNInit.bin");
        WriteBytes(network() / "sACNInit.bin", std::vector<uint8_t>(777, 0x22));
        // Differs from the source in both length and content, so a truncated or partly overwritten
        // backup would be noticed.
        const std::vector<uint8_t> old(500, 0x5A);
        WriteBytes(backup() / "sACNInit.bin", old);
        SystemFileFolders folders = Folders();
        row.spoil(folders);
        EXPECT_FALSE(BackupSystemFiles(folders));
        EXPECT_EQ(FileBytes(backup() / "sACNInit.bin"), old);
        // The others are still copied.
        EXPECT_EQ(FileBytes(backup() / "ArtNetInit.bin"), FileBytes(network() / "ArtNetInit.bin"));
    }
}

TEST_F(SystemFilesBackupTest, AReadOnlyBackupFolderRefusesTheCopiesAndKeepsTheOldOnes)
{
    const std::vector<uint8_t> old(64, 0x42);
    WriteBytes(backup() / "ArtNetInit.bin", old);
    WriteBytes(backup() / "DeviceTemplate.bin", old);
    // Comes after the old copies are written, since the folder takes no new files from here on.
    // sACNInit.bin has no old copy, which lets the test check that no new file appears either.
    ReadOnlyFolder readOnly(backup());
    EXPECT_FALSE(BackupSystemFiles(Folders()));
    EXPECT_EQ(FileBytes(backup() / "ArtNetInit.bin"), old);
    EXPECT_EQ(FileBytes(backup() / "DeviceTemplate.bin"), old);
    EXPECT_FALSE(fs::exists(backup() / "sACNInit.bin"));
}

// A backup folder that is a link to another folder, or a folder of another user: refused before a
// copy is made, and nothing lands where the link points.
TEST_F(SystemFilesBackupTest, ABackupFolderThatIsALinkOrNotTheUsersOwnIsRefused)
{
    const fs::path elsewhere = folder.Path() / "Elsewhere";
    const struct {
        const char* name;
        // Returns whether the folder or link could be put in place. It expects the backup path to
        // be free, because symlink fails on an existing name.
        std::function<bool()> plant;
    } rows[] = {
        {"a link to another folder",
         [&] {
             fs::create_directory(elsewhere);
             return symlink(elsewhere.c_str(), backup().c_str()) == 0;
         }},
        {"a link to a missing folder", [&] { return symlink(elsewhere.c_str(), backup().c_str()) == 0; }},
        {"a folder of another user",
         [&] {
             // Giving a folder to another user takes root. The user check comes first, so an
             // ordinary user leaves nothing behind.
             return geteuid() == 0 && fs::create_directory(backup()) && chown(backup().c_str(), 65534, 65534) == 0;
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // On a link, remove_all takes away the link itself and not what it points to, so the
        // target is cleared separately. That also leaves the second row's link pointing to
        // nothing.
        fs::remove_all(backup());
        fs::remove_all(elsewhere);
        if (!row.plant()) {
            // An ordinary user may skip a row that cannot be planted; for root the same failure
            // fails the test, so the ownership row cannot drop out unnoticed.
            ASSERT_NE(geteuid(), 0u) << "could not plant";
            continue;  // another user's folder needs root
        }
        EXPECT_FALSE(BackupSystemFiles(Folders()));
        EXPECT_FALSE(fs::exists(elsewhere / "ArtNetInit.bin"));
        EXPECT_FALSE(fs::exists(elsewhere / "DeviceTemplate.bin"));
        std::error_code ignored;
        // With the error code given, a link to a missing folder yields an end iterator instead of
        // an exception, so the distance is 0 there as well. For a link to a real folder this
        // counts what landed in the target.
        EXPECT_EQ(std::distance(fs::directory_iterator(backup(), ignored), fs::directory_iterator()), 0);
    }
}

// The application's key hook reads the flag of the latest console context; a context that ends
// gives it back to the one before, so that the hook never reads a flag that is gone.
TEST(ConsoleContextKeys, AnEndedContextGivesTheKeyFlagBackToTheOneBefore)
{
    auto* app = dynamic_cast<ui::UiApp*>(wxTheApp);
    if (app == nullptr)
        GTEST_SKIP() << "no display: the application object is not made";
    // Declared before both contexts that are built on it, so it is destroyed after them.
    std::atomic<int32_t> quit{0};
    ConsoleContext first(quit);
    first.ConsoleKeysEnabled.store(true);
    EXPECT_TRUE(app->ConsoleKeysEnabled());
    {
        ConsoleContext second(quit);
        // The opposite of the first context's value, so the answer tells which of the two flags
        // the application is reading.
        second.ConsoleKeysEnabled.store(false);
        EXPECT_FALSE(app->ConsoleKeysEnabled());
    }
    EXPECT_TRUE(app->ConsoleKeysEnabled()) << "the first context's flag, not the ended one's";
    // Changing the flag after the hand-back shows that the application reads the first context's
    // live flag again, not a value remembered from before.
    first.ConsoleKeysEnabled.store(false);
    EXPECT_FALSE(app->ConsoleKeysEnabled());
}

}  // namespace
