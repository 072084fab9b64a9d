// The start-up's records: the screen-size class by scale and height, the override, the folder
// trees and the application environment read from a scratch settings store.
#include "console/app/records/StartupRecords.h"

#include "console/core/HeadlessConsole.h"
#include "platform/RegistryStore.h"

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using platform::RegHive;
using platform::RegistryStore;
using platform::RegResult;
using platform::RegValue;

// RegistryStore takes the hive as a separate argument, so these keys lack the HKEY_ prefix of the
// paths in StartupRecords.h. The rest must name the same keys, or the code under test would look
// elsewhere.
constexpr char USER_KEY[] = "Software\\Kelmarin\\Brevantor\\CurrentVersion";
constexpr char MACHINE_KEY[] = "SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion";
constexpr char DESKTOP_KEY[] = "Control Panel\\Desktop";
constexpr char METRICS_KEY[] = "Control Panel\\Desktop\\WindowMetrics";

// A scratch store (both parts) and home folder, removed afterwards.
class ScratchStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the folder's final name over the X characters, so this has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/bv-app-records-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        // The optional keeps an unset HOME apart from one that is set but empty.
        if (const char* home = std::getenv("HOME"))
            m_savedHome = home;
        setenv("BREVANTOR_USER_REG", (m_folder + "/user.reg").c_str(), 1);
        setenv("BREVANTOR_MACHINE_REG", (m_folder + "/machine.reg").c_str(), 1);
        setenv("HOME", m_folder.c_str(), 1);
        // InstallDirectory lives in the machine part, so the tests need to write there; TearDown
        // withdraws the permission.
        RegistryStore::AllowMachineWrites(true);
    }
    void TearDown() override
    {
        RegistryStore::AllowMachineWrites(false);
        unsetenv("BREVANTOR_USER_REG");
        unsetenv("BREVANTOR_MACHINE_REG");
        if (m_savedHome)
            setenv("HOME", m_savedHome->c_str(), 1);
        // With an error_code, remove_all reports a failure without throwing, so a leftover folder
        // does not fail the test.
        std::error_code error;
        fs::remove_all(m_folder, error);
    }
    // A failed ASSERT leaves this helper but not the test that called it. FillStore puts several
    // values under one key, so CreateKey is expected to give Ok for an existing key as well.
    static void Put(RegHive hive, const char* key, const char* name, const RegValue& value)
    {
        ASSERT_EQ(RegistryStore::CreateKey(hive, key), RegResult::Ok);
        ASSERT_EQ(RegistryStore::WriteValue(hive, key, name, value), RegResult::Ok);
    }
    // An empty optional writes nothing, and it does not remove a value stored earlier either; a
    // test that needs the value absent has to delete the key first.
    static void Scale(std::optional<uint32_t> logPixels, std::optional<uint32_t> appliedDpi)
    {
        if (logPixels)
            Put(RegHive::CurrentUser, DESKTOP_KEY, "LogPixels", RegValue::FromDword(*logPixels));
        if (appliedDpi)
            Put(RegHive::CurrentUser, METRICS_KEY, "AppliedDPI", RegValue::FromDword(*appliedDpi));
    }
    std::string m_folder;
    std::optional<std::string> m_savedHome;
};

using ScreenSizeClassTest = ScratchStore;

TEST_F(ScreenSizeClassTest, At96EveryHeightIsTheSmallestClass)
{
    Scale(96, 96);
    // The list holds 767, which is refused at 120, and 2160, which would be the largest class
    // there, to show that the height plays no part at 96.
    for (int height : {480, 720, 767, 768, 900, 1080, 1440, 2160}) {
        SCOPED_TRACE(height);
        EXPECT_EQ(ChooseScreenSizeClassForHeight(height), SCREEN_SIZE_LO);
    }
}

TEST_F(ScreenSizeClassTest, At120TheHeightChoosesTheClass)
{
    Scale(120, 120);
    // The rows sit on both sides of each bound: 767 and 768, 800 and 801, 900 and 901, 1024 and
    // 1025.
    const struct {
        int height;
        int expected;
    } rows[] = {{767, -1}, {768, 0}, {800, 0}, {801, 1}, {900, 1}, {901, 2}, {1024, 2}, {1025, 3}, {1080, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.height);
        EXPECT_EQ(ChooseScreenSizeClassForHeight(row.height), row.expected);
    }
}

TEST_F(ScreenSizeClassTest, AScaleMissingUnequalZeroOrNoNumberCannotBeClassified)
{
    const struct {
        const char* name;
        std::optional<uint32_t> logPixels, appliedDpi;
    } rows[] = {{"no LogPixels", std::nullopt, 120},
                {"no AppliedDPI", 120, std::nullopt},
                {"unequal", 120, 96},
                {"both zero", 0, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both scale values live below this key, so deleting it stops one row's numbers from
        // reaching the next. The result is ignored because on the first pass there is no key to
        // delete.
        RegistryStore::DeleteKey(RegHive::CurrentUser, "Control Panel");
        Scale(row.logPixels, row.appliedDpi);
        // A height of 900 gives class 1 when both values are 120, so -1 here can come from the
        // scale alone.
        EXPECT_EQ(ChooseScreenSizeClassForHeight(900), -1);
    }
    RegistryStore::DeleteKey(RegHive::CurrentUser, "Control Panel");
    // The text spells an accepted scale and AppliedDPI is a valid 120, so the type of LogPixels is
    // the one thing left to refuse.
    Put(RegHive::CurrentUser, DESKTOP_KEY, "LogPixels", RegValue::FromString("120"));
    Scale(std::nullopt, 120);
    EXPECT_EQ(ChooseScreenSizeClassForHeight(900), -1) << "LogPixels as a text";
}

TEST(ScreenSizeOverride, OneToFourChooseTheClassOtherValuesKeepTheAutomaticOne)
{
    const struct {
        uint32_t stored;
        int expected;
    } rows[] = {{0, 2}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 2}, {0xFFFFFFFF, 2}};
    // The automatic class is 2 throughout, so 0, 5 and the largest 32-bit value must hand 2 back,
    // while a stored 4 gives 3.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(ApplyScreenSizeOverride(2, row.stored), row.expected);
    }
}

TEST(SetupFolderTrees, TheMainTreeHasItsShowsFolderTheOtherLeavesItEmpty)
{
    SetupFoldersNVX main{};
    SetupFoldersNVX alt{};
    ASSERT_TRUE(FillSetupFolders(main, "/home/op/Brevantor", true));
    ASSERT_TRUE(FillSetupFolders(alt, "/home/op/Brevantor", false));
    EXPECT_STREQ(main.userMainFolder, "/home/op/Brevantor");
    EXPECT_STREQ(main.showsFolder, "/home/op/Brevantor/Shows");
    EXPECT_STREQ(main.autoSaveFolder, "/home/op/Brevantor/System/AutoSave");
    EXPECT_STREQ(main.webRedFolder, "/home/op/Brevantor/System/WebRed");
    EXPECT_STREQ(main.applDataFolder, "/home/op/Brevantor/System/ApplData");
    EXPECT_STREQ(main.setupFolder, "/home/op/Brevantor/Setup");
    // showName is not among the entries FillSetupFolders writes, so it shows the initial clearing.
    EXPECT_STREQ(main.showName, "");
    EXPECT_STREQ(alt.showsFolder, "");
    EXPECT_STREQ(alt.genericFolder, "/home/op/Brevantor/System/Generic");
    // A main folder whose longest sub-path would not fit its field leaves the record empty.
    const std::string longFolder = "/" + std::string(250, 'a');
    // The folder has 251 characters and "/System/LastBackup" adds 18, making 269. main still holds
    // the tree from the first call, so an empty userMainFolder afterwards proves that the old
    // contents went too.
    EXPECT_FALSE(FillSetupFolders(main, longFolder.c_str(), true));
    EXPECT_STREQ(main.userMainFolder, "");
}

class ApplicationEnvironmentTest : public ScratchStore {
protected:
    // Writes the six values ReadApplicationRecords insists on. Calling it again restores whatever
    // a previous row deleted or replaced.
    void FillStore()
    {
        Put(RegHive::LocalMachine, MACHINE_KEY, "InstallDirectory", RegValue::FromString("/opt/brevantor"));
        Put(RegHive::CurrentUser, USER_KEY, "UserMainFolder", RegValue::FromString(m_folder + "/Brevantor"));
        Put(RegHive::CurrentUser, USER_KEY, "MainExecutable", RegValue::FromString("/opt/brevantor/Brevantor"));
        Put(RegHive::CurrentUser, USER_KEY, "StartOptions", RegValue::FromDword(0x101));
        // The low half 0x0010 is x = 16 and the high half 0x0020 is y = 32.
        Put(RegHive::CurrentUser, USER_KEY, "MainIntrfPos", RegValue::FromDword(0x00200010));
        Put(RegHive::CurrentUser, USER_KEY, "PopupSubsPos", RegValue::FromDword(0xFFFFFFFF));
    }
    // ShowliftCalls holds plain function pointers, so these two must be static members.
    static int Initialised() { return 1; }
    static const char* Version() { return "4.3.5.1"; }
    ShowliftCalls showlift{&Initialised, &Version};
    StartupRecords records;
};

TEST_F(ApplicationEnvironmentTest, FillsTheRecordTheTreesTheVersionAndTheBackupFolder)
{
    FillStore();
    fs::create_directories(m_folder + "/Documents");
    fs::create_directories(m_folder + "/.config");
    // The Documents folder is looked up through this file, whose $HOME is the scratch folder set
    // in SetUp.
    std::ofstream(m_folder + "/.config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n";
    // Without XDG_CONFIG_HOME the user's configuration folder defaults to .config under HOME,
    // where the file above was written. A value inherited from the caller's environment would lead
    // the lookup elsewhere.
    unsetenv("XDG_CONFIG_HOME");
    char version[32] = {};
    ASSERT_EQ(ReadApplicationRecords(records, showlift, version, sizeof version), 1);
    EXPECT_STREQ(records.ApplicationEnvironment.installFolder, "/opt/brevantor");
    EXPECT_STREQ(records.ApplicationEnvironment.mainExecutable, "/opt/brevantor/Brevantor");
    EXPECT_EQ(records.ApplicationEnvironment.priorityLevel, 4);
    EXPECT_EQ(records.ApplicationEnvironment.startOptions, 0x101u);
    EXPECT_EQ(records.ApplicationEnvironment.mainWindowPosition, 0x00200010u);
    EXPECT_EQ(records.ApplicationEnvironment.submasterPopupPosition, 0xFFFFFFFFu);
    // The trees are read from the shared ConsoleSetupFolders(), since the records hold no copy of
    // them.
    EXPECT_EQ(std::string(ConsoleSetupFolders().SetupFoldersMain.showsFolder), m_folder + "/Brevantor/Shows");
    EXPECT_STREQ(ConsoleSetupFolders().SetupFoldersAlt.showsFolder, "");
    EXPECT_STREQ(version, "4.3.5.1");
    EXPECT_EQ(std::string(records.SystemBackupFolder), m_folder + "/Documents/[SYSBCK_BREVANTOR]");
}

TEST_F(ApplicationEnvironmentTest, AMissingValueAWrongTypeOrAFailedLibraryFails)
{
    // Each row spoils a single value, so a 0 can be traced to it. The last text is one slash and
    // 260 letters, which with its terminator needs 262 bytes where APP_PATH_SIZE gives 261.
    const struct {
        const char* name;
        bool machine;
        const char* value;
        std::optional<RegValue> replacement;  // none: deleted
    } rows[] = {
        {"no install folder", true, "InstallDirectory", std::nullopt},
        {"main folder as a number", false, "UserMainFolder", RegValue::FromDword(1)},
        {"no main executable", false, "MainExecutable", std::nullopt},
        {"start options as a text", false, "StartOptions", RegValue::FromString("0")},
        {"no main position", false, "MainIntrfPos", std::nullopt},
        {"no popup position", false, "PopupSubsPos", std::nullopt},
        {"a text of 261 characters", false, "MainExecutable", RegValue::FromString("/" + std::string(260, 'x'))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The store is filled anew for each row, before the row's value is spoiled; otherwise the
        // first row's missing folder would make the later ones fail for the wrong reason.
        FillStore();
        const RegHive hive = row.machine ? RegHive::LocalMachine : RegHive::CurrentUser;
        const char* key = row.machine ? MACHINE_KEY : USER_KEY;
        if (row.replacement)
            Put(hive, key, row.value, *row.replacement);
        else
            ASSERT_EQ(RegistryStore::DeleteValue(hive, key, row.value), RegResult::Ok);
        char version[32] = {};
        EXPECT_EQ(ReadApplicationRecords(records, showlift, version, sizeof version), 0);
    }
    // The last row left an overlong MainExecutable behind. Refilling makes the refusing library
    // the one cause of the failure below.
    FillStore();
    ShowliftCalls refusing{[] { return 0; }, &Version};
    char version[32] = {};
    EXPECT_EQ(ReadApplicationRecords(records, refusing, version, sizeof version), 0);
}

TEST(PriorityTables, LevelFourIsNormalEverywhere)
{
    EXPECT_EQ(NiceOfPriorityClass(ProcessPriorityTable[CONSOLE_PRIORITY_LEVEL][0]), 0);
    EXPECT_EQ(NiceOfThreadPriority(ProcessPriorityTable[CONSOLE_PRIORITY_LEVEL][1]), 0);
    // The rows are six wide, but WorkerPrioritiesAt reads columns 0 to 3, with the thread steps in
    // 1 to 3.
    for (int column = 1; column <= 3; ++column)
        EXPECT_EQ(WorkerPriorityTable[CONSOLE_PRIORITY_LEVEL][column], 0);
    EXPECT_EQ(NiceOfPriorityClass(ProcessPriorityTable[0][0]), 5);
    EXPECT_EQ(NiceOfPriorityClass(ProcessPriorityTable[11][0]), -5);
    EXPECT_EQ(WorkerPriorityTable[6][1], 2);
    EXPECT_EQ(WorkerPriorityTable[2][2], -1);
}

// The nice value of each thread of this process, by thread name.
std::map<std::string, int> ThreadNices()
{
    std::map<std::string, int> nices;
    std::error_code error;
    // If the folder cannot be opened, the error_code form yields an empty range and the map comes
    // back empty.
    for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
        std::ifstream in(task.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The name stands in parentheses and may itself hold spaces or a closing parenthesis, so
        // the last one in the line marks its end.
        const std::size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        // Skipping the parenthesis and the space after it makes the first word read the state,
        // which is field 3.
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        // Seventeen reads starting at field 3 end on field 19, which is left in field.
        for (int i = 0; i < 17 && fields >> field; ++i) {
        }
        // Threads sharing a name overwrite one another here, so a lookup is meaningful for names
        // used once. Linux keeps 15 characters of a thread name, and the names looked up below
        // fit.
        nices[stat.substr(open + 1, close - open - 1)] = std::stoi(field);  // field 19: nice
    }
    return nices;
}

// The seven worker threads take the nice value of their group at every level of the table: the
// level's process class with the group's thread priority. A priority the system does not let this
// process raise to is left as it was (best effort), and that is all that may differ.
TEST(PriorityTables, EachWorkerThreadRunsAtItsTablesPriority)
{
    // getpriority may return -1 as a genuine nice value, so errno has to be cleared first and
    // tested afterwards.
    errno = 0;
    const int own = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    // Finds out by trying whether this process may lower its nice value, which Linux restricts.
    // The thread id confines the trial to this thread, and the next line puts the old value back.
    const bool mayRaise = setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), own - 1) == 0;
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), own);
    // The number beside each name is the thread's column in WorkerPriorityTable.
    const std::pair<const char*, int> groups[] = {{"DisplayRefresh", 1}, {"AudioMeter", 1}, {"PlaybackClock", 1},
                                                  {"StatusClock", 3},    {"MidiOut", 2},    {"OscSend", 2},
                                                  {"MacroRunner", 3}};
    for (int level = 0; level < PRIORITY_LEVELS; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        WorkerServices services;
        // The priorities are handed over before the console is built and its threads start.
        services.priorities = WorkerPrioritiesAt(level);
        HeadlessConsole console(services);
        ASSERT_TRUE(console.Ready());
        ASSERT_TRUE(console.StartThreads());
        // The values must be taken while the threads run, because their /proc entries vanish when
        // they end. The map is a copy, so the threads can be stopped before the checks, and a
        // failing ASSERT does not leave them running.
        const std::map<std::string, int> nices = ThreadNices();
        console.StopThreads();
        const int base = NiceOfPriorityClass(WorkerPriorityTable[level][0]);
        for (const auto& [name, column] : groups) {
            SCOPED_TRACE(name);
            // Worked out from the table again and not taken from WorkerPrioritiesAt, so a mixed-up
            // column there would show. Level 0 wants 5 - 2 = 3 for column 1 and 5 for the other
            // two.
            const int wanted = base + NiceOfThreadPriority(WorkerPriorityTable[level][column]);
            ASSERT_EQ(nices.count(name), 1u);
            // Raising the nice value needs no privilege, so wanted >= own must be met exactly. If
            // own is 0 and raising priority is refused, level 8 wants -5 but the thread stays at
            // 0.
            EXPECT_EQ(nices.at(name), mayRaise || wanted >= own ? wanted : own);
        }
    }
}

}  // namespace
