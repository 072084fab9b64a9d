#pragma once
// What the tests of Fleetscope as the user runs it share: the places its test-mode lines give, the
// test side's shell, and the node log read by magic.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engines/testsupport/ScratchFolder.h"
#include "netsvc/testkit/TestNetworkNamespace.h"
#include "nodemanager/testkit/NodeTestNetwork.h"
#include "platform/testsupport/ShellOutput.h"

namespace fleetscope::testing {

// The four screen sizes every window is checked on, and a test's name for each ("1440x900").
inline const std::vector<std::pair<int, int>> FOUR_SCREENS = {{1280, 800}, {1440, 900}, {1280, 1024}, {1920, 1080}};
inline std::string ScreenName(const ::testing::TestParamInfo<std::pair<int, int>>& info)
{
    return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
}

// A screen rectangle as a "place:" line gives it ("x,y,width,height").
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    int CentreX() const { return x + width / 2; }
    int CentreY() const { return y + height / 2; }
};

inline Rect ParseRect(const std::string& text)
{
    Rect r;
    std::sscanf(text.c_str(), "%d,%d,%d,%d", &r.x, &r.y, &r.width, &r.height);
    return r;
}

// Whether the program can be driven here: a display and xdotool.
inline bool CanDriveWindows()
{
    const char* shown = std::getenv("DISPLAY");
    return shown && *shown && std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

// The program's environment in test mode, all of its files under folder: its runtime folder and
// its machine and user settings.
inline void SetProgramEnvironment(const std::string& folder)
{
    const std::string run = folder + "/run";
    ::mkdir(run.c_str(), 0700);
    ::setenv("BREVANTOR_TEST_MODE", "1", 1);
    ::setenv("BREVANTOR_RUNTIME_DIR", run.c_str(), 1);
    ::setenv("BREVANTOR_MACHINE_REG", (folder + "/machine.reg").c_str(), 1);
    ::setenv("BREVANTOR_USER_REG", (folder + "/user.reg").c_str(), 1);
}

// What a program test starts from: a scratch folder for the program's files, the manager's and the
// nodes' networks (Links() node links), a scripted node and the program, stopped at the end. It is
// skipped without a display and xdotool, or where no private network can be made.
class ProgramFixture : public ::testing::Test {
protected:
    ProgramFixture(const std::string& scratchTag, std::string networkTag)
        : scratch(scratchTag), m_networkTag(std::move(networkTag))
    {
    }

    ::ScratchFolder scratch;
    nodemanager::testing::NodeTestNetwork network;
    nodemanager::testing::ScriptedNode node;
    netsvc::testing::BackgroundProgram program;

    virtual int Links() const { return 1; }

    void SetUp() override
    {
        if (!CanDriveWindows())
            GTEST_SKIP() << "xdotool and a display are needed";
        ASSERT_TRUE(scratch.Made());
        SetProgramEnvironment(scratch.Path());
        // The file chooser keeps its settings in memory, not in the user's settings database.
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        std::string error;
        if (!network.Create(m_networkTag, Links(), &error))
            GTEST_SKIP() << "no private network here: " << error;
    }
    void TearDown() override { program.Stop(); }

private:
    std::string m_networkTag;
};

// The output of a shell command.
inline std::string Shell(const std::string& command)
{
    return platform::testing::ShellOutput(command);
}

// The text as one shell word.
inline std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// What the node took from the manager, by the 4-byte magic of each datagram.
inline std::vector<nodemanager::testing::LoggedDatagram>
TakenWith(const std::vector<nodemanager::testing::LoggedDatagram>& log, const std::string& magic)
{
    std::vector<nodemanager::testing::LoggedDatagram> taken;
    for (const auto& d : log)
        if (d.taken && d.bytes.size() >= 4 && std::string(d.bytes.begin(), d.bytes.begin() + 4) == magic)
            taken.push_back(d);
    return taken;
}

// The lines of a program's log that begin with prefix.
inline std::vector<std::string> LogLines(const std::string& log, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line);
    return lines;
}

// Polls until done() holds; false after ms.
inline bool PollUntil(const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The place of a control from the last "place:<name>:" line of lines (all the place lines).
inline Rect PlaceOf(const std::vector<std::string>& lines, const std::string& name)
{
    const std::string prefix = "place:" + name + ":";
    for (auto i = lines.rbegin(); i != lines.rend(); ++i)
        if (i->compare(0, prefix.size(), prefix) == 0)
            return ParseRect(i->substr(prefix.size()));
    return Rect{};
}

// Keys to the window of this exact title, once it shows.
inline bool KeysToWindow(const std::string& title, const std::string& keys)
{
    // A window just mapped may be found before it can take the focus: the keys then go nowhere
    // and the search and focus are tried again. Keys go only once the focus is given.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::string id = Shell("timeout 10 xdotool search --sync --onlyvisible --name " +
                                     Quoted("^" + title + "$") + " 2>/dev/null | tail -1");
        if (id.empty())
            continue;
        const std::string window = id.substr(0, id.find('\n'));
        if (std::system(("xdotool windowfocus --sync " + window + " 2>/dev/null").c_str()) != 0) {
            std::system("sleep 0.2");
            continue;
        }
        return std::system(("xdotool key --delay 60 " + keys).c_str()) == 0;
    }
    return false;
}

// The command that types an address into four fields from the focused first one: each part
// replaces its field's text, Tab to the next.
inline std::string AddressKeysCommand(const std::string& address)
{
    std::string keys = "xdotool key ctrl+a";
    std::istringstream parts(address);
    std::string part;
    for (int i = 0; std::getline(parts, part, '.'); ++i)
        keys += std::string(i ? " && xdotool key Tab ctrl+a" : "") + " && xdotool type --delay 40 " + part;
    return keys;
}

// Whether a window of this exact title shows.
inline bool WindowShows(const std::string& title)
{
    return !Shell("xdotool search --onlyvisible --name " + Quoted("^" + title + "$") + " 2>/dev/null").empty();
}

// A path typed into the file chooser of this title: the open box's location field (ctrl+l), or the
// save box's name field (which has the focus when it opens); false when the chooser did not show
// or did not close within timeoutMs.
inline bool ChooseFile(const std::string& title, const std::string& path, bool save, int timeoutMs)
{
    const std::string pattern = Quoted("^" + title + "$");
    // A file chooser can take many seconds to map on a loaded machine: it is looked for until the
    // whole time is up, not only for one search's ten seconds.
    std::string id;
    PollUntil(
        [&] {
            id = Shell("timeout 10 xdotool search --sync --onlyvisible --name " + pattern + " 2>/dev/null | tail -1");
            return !id.empty();
        },
        timeoutMs);
    if (id.empty())
        return false;
    const std::string window = id.substr(0, id.find('\n'));
    const std::string keys = save ? "ctrl+a" : "ctrl+l ctrl+a";
    if (std::system(("sleep 0.5; xdotool windowfocus --sync " + window + " && xdotool key --delay 60 " + keys +
                     " && xdotool type --delay 40 " + Quoted(path))
                        .c_str()) != 0)
        return false;
    // The location field may first take Return for its completion: Return again while the
    // chooser still shows.
    return PollUntil(
        [&] {
            if (!WindowShows(title))
                return true;
            Shell("xdotool windowfocus --sync " + window + " key Return; sleep 1");
            return false;
        },
        timeoutMs);
}

}  // namespace fleetscope::testing
