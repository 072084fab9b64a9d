#pragma once
// A window test run again on each size class's own screen: the program runs one of its own
// parameterised tests once per class, each on an X server of that class's screen size with the
// pack of the class, so that a window is seen whole where the operator's screen would show it.
// Test-only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>

namespace screentest {

// Set in the runs on a class's own screen: the screen's size, and the class's pack case name.
inline constexpr const char* OWN_SCREEN_VARIABLE = "BREVANTOR_OWN_SCREEN";
inline constexpr const char* OWN_SCREEN_CLASS_VARIABLE = "BREVANTOR_OWN_SCREEN_CLASS";

// The screen this run is on, or null when it is not one of the own-screen runs.
inline const char* OwnScreen()
{
    return std::getenv(OWN_SCREEN_VARIABLE);
}
inline const char* OwnScreenClassName()
{
    return std::getenv(OWN_SCREEN_CLASS_VARIABLE);
}

struct OwnScreenClass {
    const char* size;
    const char* suffix;  // the pack case's name
};
inline constexpr OwnScreenClass OWN_SCREENS[] = {
    {"1280x800", "LO"}, {"1440x900", "ML"}, {"1280x1024", "MH"}, {"1920x1080", "HI"}};

// Runs the tests filter names in this program on the class's own screen and expects the run to
// pass one test. Skips without the source folder (the display script lives there) and inside an
// own-screen run.
inline void RunOnOwnScreen(const OwnScreenClass& screen, const std::string& filter)
{
    const char* source = std::getenv("BREVANTOR_SOURCE");
    if (!source || OwnScreen())
        GTEST_SKIP() << "the source folder is needed (and this is already a screen-size run)";
    namespace fs = std::filesystem;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    SCOPED_TRACE(screen.size);
    const std::string log =
        (fs::temp_directory_path() / ("brv-ownscreen-" + std::to_string(getpid()) + "-" + screen.suffix + ".log"))
            .string();
    // A sharded program's run of one test is not sharded again: its one test may belong to
    // another shard.
    const std::string command =
        "GTEST_TOTAL_SHARDS=1 GTEST_SHARD_INDEX=0 OWN_DISPLAY_SCREEN=" + std::string(screen.size) + "x24 " +
        OWN_SCREEN_VARIABLE + "=" + screen.size + " " + OWN_SCREEN_CLASS_VARIABLE + "=" + screen.suffix +
        " timeout 300 '" + source + "/scripts/own-display' '" + self + "' --gtest_filter='" + filter + "' >'" + log +
        "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(log);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(log);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

// Runs the tests filterOf(class) names in this program once per class on the class's own screen.
inline void RunOnEachOwnScreen(const std::function<std::string(const OwnScreenClass&)>& filterOf)
{
    for (const OwnScreenClass& screen : OWN_SCREENS) {
        RunOnOwnScreen(screen, filterOf(screen));
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
            return;
    }
}

// The running test again, in a program of its own on the screen of the class whose pack case is
// named suffix: for a test of a window larger than the display it was given.
inline void RunThisTestOnItsOwnScreen(const std::string& suffix)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    for (const OwnScreenClass& screen : OWN_SCREENS)
        if (suffix == screen.suffix) {
            RunOnOwnScreen(screen, std::string(test->test_suite_name()) + "." + test->name());
            return;
        }
    ADD_FAILURE() << "no own screen for the class " << suffix;
}

// The same for the class's own case of a test parameterised by pack case:
// "<instantiation>/<suiteAndTest>/<class>".
inline void RunOnEachOwnScreen(const std::string& suiteAndTest, const std::string& instantiation = "EveryClass")
{
    RunOnEachOwnScreen(
        [&](const OwnScreenClass& screen) { return instantiation + "/" + suiteAndTest + "/" + screen.suffix; });
}

}  // namespace screentest
