// The machine checks of the system initialisation over replaced probes (each threshold on both
// sides, a figure the machine cannot report), and the machine's own probes under the test display.
#include "console/sysinit/SystemChecks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/PlatformTestSupport.h"
#include "platform/UserFolders.h"
#include "ui/GuiTestMain.h"

namespace {

namespace fs = std::filesystem;

// One case: the probes to put in place, the check to run and the 1 or 0 it must answer. The name
// becomes part of the test's name, so it has to be unique and may hold only letters, digits and
// underscores.
struct CheckRow {
    const char* name;
    SystemProbes probes;
    int (*check)();
    int expected;
};

// Like the makers below, fills only the probe its check is about. The other members stay empty and
// so keep the machine's, which means a row gives the same answer everywhere only while its check
// reads no other probe.
SystemProbes Processor(std::optional<std::string> name, std::optional<uint32_t> mhz)
{
    SystemProbes p;
    // Captured by value because the lambda is kept in the row table and called long after the
    // parameters are gone.
    p.processor = [=] { return ProcessorFigures{name, mhz}; };
    return p;
}
SystemProbes Memory(std::optional<uint64_t> total, std::optional<uint64_t> available)
{
    SystemProbes p;
    p.memory = [=] { return MemoryFigures{total, available}; };
    return p;
}
// The order is that of DiskFigures: free to the caller, total, total free. All three have one
// type, so a swapped pair would compile unnoticed.
SystemProbes Disk(std::optional<uint64_t> caller, std::optional<uint64_t> total, std::optional<uint64_t> free)
{
    SystemProbes p;
    p.disk = [=] { return DiskFigures{caller, total, free}; };
    return p;
}
SystemProbes Screen(std::optional<int> w, std::optional<int> h, std::optional<int> bits, std::optional<bool> trueColour)
{
    SystemProbes p;
    p.screen = [=] { return ScreenFigures{w, h, bits, trueColour}; };
    return p;
}
SystemProbes Keyboard(std::optional<int> type, std::optional<int> keys, bool readable = true)
{
    SystemProbes p;
    p.keyboard = [=] { return KeyboardFigures{type, keys, readable}; };
    return p;
}
SystemProbes Mouse(std::optional<int> buttons)
{
    SystemProbes p;
    p.mouseButtons = [=] { return buttons; };
    return p;
}
// With begins false the period is refused although the timer's range would allow it, which tests
// the refusal apart from the range. Neither lambda touches a real timer.
SystemProbes Timer(bool available, std::optional<int> minMs, std::optional<int> maxMs, bool begins = true)
{
    SystemProbes p;
    p.timer = [=] { return TimerFigures{available, minMs, maxMs}; };
    p.beginTimerPeriod = [=](int) { return begins; };
    p.endTimerPeriod = [](int) { return true; };
    return p;
}
SystemProbes Kernel(std::optional<std::string> release)
{
    SystemProbes p;
    p.kernelRelease = [=] { return release; };
    return p;
}

// Decimal, equal to the exclusive disk limit, and not 2^31 (2147483648): a figure of exactly this
// must fail, one byte more must pass.
constexpr uint64_t TWO_GB = 2000000000;

class SystemCheckRows : public ::testing::TestWithParam<CheckRow> {
protected:
    // The probes set by a row are shared by the whole process; left in place they would feed a
    // row's figures to later tests, such as the machine test's call of CheckProcessor.
    void TearDown() override { ResetSystemProbes(); }
};

TEST_P(SystemCheckRows, TheCheckAnswersAtItsThreshold)
{
    SetSystemProbes(GetParam().probes);
    EXPECT_EQ(GetParam().check(), GetParam().expected);
}

// A failing row mostly puts one figure out of range and keeps the others good, so a wrong answer
// points at one comparison: with 2000000001 free to the caller and 10000000000 in total, only a
// total free of 2000000000 can fail the disk. An empty processor name is a known figure and fails,
// while a missing one passes. Release 5.0.0 gives 5 x 10 + 0 = 50, not above 50; 5.1.21 gives 51
// and passes.
const CheckRow kRows[] = {
    {"cpu_1000_MHz_fails", Processor("Test CPU", 1000), &CheckProcessor, 0},
    {"cpu_1001_MHz_passes", Processor("Test CPU", 1001), &CheckProcessor, 1},
    {"cpu_unknown_frequency_passes", Processor("Test CPU", std::nullopt), &CheckProcessor, 1},
    {"cpu_empty_name_fails", Processor("", 3000), &CheckProcessor, 0},
    {"cpu_nothing_known_passes", Processor(std::nullopt, std::nullopt), &CheckProcessor, 1},
    {"memory_512000000_passes", Memory(512000000, 100000000), &CheckMemorySize, 1},
    {"memory_511999999_fails", Memory(511999999, 400000000), &CheckMemorySize, 0},
    {"memory_available_99999999_fails", Memory(8000000000, 99999999), &CheckMemorySize, 0},
    {"memory_unknown_passes", Memory(std::nullopt, std::nullopt), &CheckMemorySize, 1},
    {"disk_exactly_2000000000_free_fails", Disk(TWO_GB, 5 * TWO_GB, 5 * TWO_GB), &CheckDiskFreeSize, 0},
    {"disk_total_exactly_2000000000_fails", Disk(TWO_GB + 1, TWO_GB, TWO_GB + 1), &CheckDiskFreeSize, 0},
    {"disk_total_free_exactly_2000000000_fails", Disk(TWO_GB + 1, 5 * TWO_GB, TWO_GB), &CheckDiskFreeSize, 0},
    {"disk_2000000001_passes", Disk(TWO_GB + 1, TWO_GB + 1, TWO_GB + 1), &CheckDiskFreeSize, 1},
    {"disk_unknown_passes", Disk(std::nullopt, std::nullopt, std::nullopt), &CheckDiskFreeSize, 1},
    {"screen_1024x768x24_passes", Screen(1024, 768, 24, true), &CheckScreenResolution, 1},
    {"screen_1023_wide_fails", Screen(1023, 768, 24, true), &CheckScreenResolution, 0},
    {"screen_767_high_fails", Screen(1024, 767, 24, true), &CheckScreenResolution, 0},
    {"screen_16_bits_fails", Screen(1920, 1080, 16, true), &CheckScreenResolution, 0},
    {"screen_palette_fails", Screen(1920, 1080, 24, false), &CheckScreenResolution, 0},
    {"screen_unknown_passes", Screen(std::nullopt, std::nullopt, std::nullopt, std::nullopt), &CheckScreenResolution,
     1},
    {"keyboard_enhanced_12_keys_passes", Keyboard(4, 12), &CheckKeyboardType, 1},
    {"keyboard_type_2_fails", Keyboard(2, 12), &CheckKeyboardType, 0},
    {"keyboard_7_function_keys_fails", Keyboard(4, 7), &CheckKeyboardType, 0},
    {"keyboard_state_unreadable_fails", Keyboard(4, 12, false), &CheckKeyboardType, 0},
    {"keyboard_unknown_passes", Keyboard(std::nullopt, std::nullopt), &CheckKeyboardType, 1},
    {"mouse_2_buttons_passes", Mouse(2), &CheckMouseType, 1},
    {"mouse_1_button_fails", Mouse(1), &CheckMouseType, 0},
    {"no_mouse_fails", Mouse(0), &CheckMouseType, 0},
    {"mouse_unknown_passes", Mouse(std::nullopt), &CheckMouseType, 1},
    {"timer_1_ms_passes", Timer(true, 1, 1000000), &CheckMultimediaTimers, 1},
    {"timer_coarser_than_10_ms_fails", Timer(true, 11, 1000000), &CheckMultimediaTimers, 0},
    {"timer_period_refused_fails", Timer(true, 1, 1000000, false), &CheckMultimediaTimers, 0},
    {"no_timer_fails", Timer(false, std::nullopt, std::nullopt), &CheckMultimediaTimers, 0},
    {"kernel_5_0_fails", Kernel("5.0.0"), &CheckSystemVersion, 0},
    {"kernel_5_1_passes", Kernel("5.1.21"), &CheckSystemVersion, 1},
    {"kernel_4_19_fails", Kernel("4.19.0-20-amd64"), &CheckSystemVersion, 0},
    {"kernel_6_1_passes", Kernel("6.1.0-18-amd64"), &CheckSystemVersion, 1},
    {"kernel_unreadable_release_passes", Kernel("unknown"), &CheckSystemVersion, 1},
    {"kernel_unknown_passes", Kernel(std::nullopt), &CheckSystemVersion, 1},
};

// Names each case after its row instead of its index, so that a report reads cpu_1000_MHz_fails
// and inserting a row does not rename the ones after it.
INSTANTIATE_TEST_SUITE_P(Thresholds, SystemCheckRows, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The machine's own probes read this machine: the test display's screen (1280 x 800 at 24 bits
// under the test runner's Xvfb), its keyboard map and pointer, the timers, the kernel.
class MachineProbesTest : public ui::testing::GuiTest {};

TEST_F(MachineProbesTest, TheMachineReportsWhatTheChecksRead)
{
    // Taken straight from the machine, so these figures do not depend on which probes are
    // currently set.
    const SystemProbes probes = MachineProbes();
    const ScreenFigures screen = probes.screen();
    // Stops the test here when a figure is missing, because the lines below dereference them and
    // reading an empty optional is undefined.
    ASSERT_TRUE(screen.width && screen.height && screen.bitsPerPixel);
    const char* display = std::getenv("DISPLAY");
    // Adds the display to the failure messages that follow; the question mark stands in when
    // DISPLAY is unset, as a string cannot be built from null.
    SCOPED_TRACE(std::string("display ") + (display ? display : "?"));
    EXPECT_GE(*screen.width, 640);
    EXPECT_GE(*screen.bitsPerPixel, 24);
    // Compared with a filled optional, so an unreported visual fails just as a palette one does.
    EXPECT_EQ(screen.trueColour, std::optional<bool>(true));
    const KeyboardFigures keyboard = probes.keyboard();
    EXPECT_TRUE(keyboard.stateReadable);
    // An unreported count becomes 0 and fails here, stricter than CheckKeyboardType, which lets an
    // unknown figure pass. The mouse buttons below work the same way.
    EXPECT_GE(keyboard.functionKeys.value_or(0), MIN_FUNCTION_KEYS);
    EXPECT_GE(probes.mouseButtons().value_or(0), MIN_MOUSE_BUTTONS);
    const TimerFigures timer = probes.timer();
    EXPECT_TRUE(timer.available);
    // Here the bound is an upper one, so an unreported period, taken as 0, passes.
    EXPECT_LE(timer.minPeriodMs.value_or(0), SYSTEM_TIMER_RESOLUTION_MS);
    ASSERT_TRUE(probes.kernelRelease().has_value());
    EXPECT_GT(SystemVersionNumber(*probes.kernelRelease()).value_or(0), MIN_SYSTEM_VERSION_EXCLUSIVE);
    const MemoryFigures memory = probes.memory();
    EXPECT_TRUE(memory.totalBytes && memory.availableBytes);
    const DiskFigures disk = probes.disk();
    EXPECT_TRUE(disk.freeToCallerBytes && disk.totalBytes && disk.totalFreeBytes);
    // Unlike the lines above, this goes through the current probes, which are the machine's as
    // long as earlier tests reset theirs.
    EXPECT_EQ(CheckProcessor(), 1);
}

// The timer period: begun once, ended once; a second end, or one without a begin, fails.
TEST(MultimediaTimers, ThePeriodIsBegunOnceAndEndedOnce)
{
    ResetSystemProbes();
    // SystemInit() hands out one object for the whole process, so a value from an earlier test
    // would still be there; zero makes this test start without a period.
    SystemInit().TimerResolution = 0;
    EXPECT_EQ(ReleaseMultimediaTimers(), 0) << "nothing was begun";
    // Fatal on failure, since the steps below only make sense once a period has begun.
    ASSERT_EQ(CheckMultimediaTimers(), 1);
    EXPECT_EQ(SystemInit().TimerResolution, 10);
    // The refused second begin must leave the first period alone: the release that follows still
    // answers 1, and only the one after it 0.
    EXPECT_EQ(CheckMultimediaTimers(), 0) << "a period is already begun";
    EXPECT_EQ(ReleaseMultimediaTimers(), 1);
    EXPECT_EQ(ReleaseMultimediaTimers(), 0);
}

// HOME set to a folder of the test's and XDG_CONFIG_HOME unset while it lives; both as they were
// after.
class ScopedHome {
public:
    explicit ScopedHome(const std::string& home)
    {
        // Copied into a string at once, because the pointer getenv returns may not survive the
        // setenv below. An empty optional records that the variable was not set, which differs
        // from set but empty.
        if (const char* saved = std::getenv("HOME"))
            m_home = saved;
        if (const char* saved = std::getenv("XDG_CONFIG_HOME"))
            m_config = saved;
        setenv("HOME", home.c_str(), 1);
        // A value inherited from the desktop would take the place of .config under the home
        // folder, and the test's own file would not be read.
        unsetenv("XDG_CONFIG_HOME");
    }
    ~ScopedHome()
    {
        // A variable that was unset is unset again, not left as an empty string.
        if (m_config)
            setenv("XDG_CONFIG_HOME", m_config->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        if (m_home)
            setenv("HOME", m_home->c_str(), 1);
    }
    // A copy would put the old environment back a second time, over whatever had been set in
    // between.
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

private:
    std::optional<std::string> m_home, m_config;
};

// The Documents folder: the desktop's user-dirs entry when it names a folder that exists, else
// the home folder.
TEST(UserDocumentsFolder, TheDesktopsFolderElseHome)
{
    const std::string home = platform::test::ScratchFolder() + "/docs-home";
    const std::string config = home + "/.config";
    fs::create_directories(config);
    fs::create_directories(home + "/Dokumente");
    // Lies outside the home folder to show that an absolute entry is taken as it is; the process
    // id keeps parallel runs apart.
    fs::create_directories("/tmp/bv-docs-" + std::to_string(getpid()));
    const std::string absolute = "/tmp/bv-docs-" + std::to_string(getpid());
    // Held in an optional so that the environment can be restored before the folders are removed,
    // ahead of the end of the scope.
    std::optional<ScopedHome> scoped(std::in_place, home);
    // Dokumente exists, so the relative and the unquoted rows fall back to home for their form
    // alone. The absolute row ends in a slash that the answer must not have, and the first row
    // with a file puts the desktop's line ahead of the one wanted.
    const struct {
        const char* name;
        std::optional<std::string> file;
        std::string expected;
    } rows[] = {
        {"no user-dirs file", std::nullopt, home},
        {"a folder under $HOME", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
         home + "/Dokumente"},
        {"an absolute folder", "XDG_DOCUMENTS_DIR=\"" + absolute + "/\"\n", absolute},
        {"a folder that does not exist", "XDG_DOCUMENTS_DIR=\"$HOME/Missing\"\n", home},
        {"the home folder itself", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home},
        {"a relative path", "XDG_DOCUMENTS_DIR=\"Dokumente\"\n", home},
        {"no quotes", "XDG_DOCUMENTS_DIR=$HOME/Dokumente\n", home},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Drops the previous row's file so that no row reads another's entry; removing a file that
        // is not there is no error.
        fs::remove(config + "/user-dirs.dirs");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the folder is asked for.
        if (row.file)
            std::ofstream(config + "/user-dirs.dirs") << *row.file;
        EXPECT_EQ(platform::UserDocumentsFolder(), row.expected);
    }
    // XDG_CONFIG_HOME moves the file.
    fs::create_directories(home + "/other");
    std::ofstream(home + "/other/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << absolute << "\"\n";
    // The file in .config still holds the last row's unquoted line, which yields home, so the
    // absolute folder can only come from the moved file.
    setenv("XDG_CONFIG_HOME", (home + "/other").c_str(), 1);
    EXPECT_EQ(platform::UserDocumentsFolder(), absolute);

    scoped.reset();
    // The overload with an error code reports a failed removal instead of throwing, so leftovers
    // do not fail the test.
    std::error_code error;
    fs::remove_all(home, error);
    fs::remove_all(absolute, error);
}

// The desktop folder by the same rule, from its own key: a line for another folder that merely
// begins alike is not taken for it.
TEST(UserDesktopFolder, TheDesktopsKeyElseHome)
{
    const std::string home = platform::test::ScratchFolder() + "/desk-home-" + std::to_string(getpid());
    fs::create_directories(home + "/.config");
    fs::create_directories(home + "/Bureau");
    std::optional<ScopedHome> scoped(std::in_place, home);
    // Bureau exists, so in the rows with another or a longer key a loose match would return it
    // instead of home and be noticed.
    const struct {
        const char* name;
        std::optional<std::string> file;
        std::string expected;
    } rows[] = {
        {"no user-dirs file", std::nullopt, home},
        {"the desktop's key", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", home + "/Bureau"},
        {"only another key", "XDG_DOCUMENTS_DIR=\"$HOME/Bureau\"\n", home},
        {"a longer key that begins alike", "XDG_DESKTOP_DIRS=\"$HOME/Bureau\"\n", home},
        {"a folder that does not exist", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", home},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(home + "/.config/user-dirs.dirs");
        if (row.file)
            std::ofstream(home + "/.config/user-dirs.dirs") << *row.file;
        EXPECT_EQ(platform::UserDesktopFolder(), row.expected);
    }
    // Restored first, so HOME does not name a folder that is already deleted.
    scoped.reset();
    std::error_code error;
    fs::remove_all(home, error);
}

}  // namespace
