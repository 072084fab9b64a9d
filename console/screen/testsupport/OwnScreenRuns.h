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

// Runs the tests filterOf(class) names in this program once per class on the class's own screen
// and expects each run to pass one test. Skips without the source folder (the display script
// lives there) and inside an own-screen run.
inline void RunOnEachOwnScreen(const std::function<std::string(const OwnScreenClass&)>& filterOf)
{
    const char* source = std::getenv("BREVANTOR_SOURCE");
    if (!source || OwnScreen())
        GTEST_SKIP() << "the source folder is needed (and this is already a screen-size run)";
    namespace fs = std::filesystem;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (const OwnScreenClass& screen : OWN_SCREENS) {
        SCOPED_TRACE(screen.size);
        const std::string log =
            (fs::temp_directory_path() / ("brv-ownscreen-" + std::to_string(getpid()) + "-" + screen.suffix + ".log"))
                .string();
        const std::string command = "OWN_DISPLAY_SCREEN=" + std::string(screen.size) + "x24 " + OWN_SCREEN_VARIABLE +
                                    "=" + screen.size + " " + OWN_SCREEN_CLASS_VARIABLE + "=" + screen.suffix +
                                    " timeout 300 '" + source + "/scripts/own-display' '" + self +
                                    "' --gtest_filter='" + filterOf(screen) + "' >'" + log + "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(log);
        const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fs::remove(log);
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    }
}

// The same for the class's own case of a test parameterised by pack case:
// "<instantiation>/<suiteAndTest>/<class>".
inline void RunOnEachOwnScreen(const std::string& suiteAndTest, const std::string& instantiation = "EveryClass")
{
    RunOnEachOwnScreen(
        [&](const OwnScreenClass& screen) { return instantiation + "/" + suiteAndTest + "/" + screen.suffix; });
}

}  // namespace screentest
