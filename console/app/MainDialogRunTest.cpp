// The installed console run to its main dialog over a show its start action opens, played from outside
// as an operator plays it: clicks on GO, Hold and Back and the transport keys (xdotool), the
// transport lines of the test mode, and the frames the engine was handed read from the engine's
// shared block. The show: cue 1 (3.0 s) brings channel 1 to 255, cue 2 (2.0 s) channel 2 to 128.
#include "console/app/ConsoleRunTestSupport.h"
#include "ui/testkit/KeyRepeat.h"
#include "console/app/ConsoleStartTestSupport.h"
#include "console/audio/SoundServerTestSupport.h"

#include "console/setup/NetworkSetup.h"
#include "engines/common/TestFolders.h"
#include "console/app/FeedbackNetworkTestSupport.h"
#include "engines/common/contract/EngineObjectName.h"
#include "engines/common/contract/EngineSharedBlock.h"
#include "platform/RuntimeFolder.h"
#include "platform/MessagePort.h"
#include "companions/midiengine/MidiEngineShared.h"
#include "console/records/ConsoleMessages.h"
#include "console/app/records/StartupRecords.h"
#include "tools/corerun/testsupport/DeviceShowBuilder.h"
#include "console/devices/DeviceTemplateFiles.h"
#include "console/devices/DeviceTemplates.h"
#include "console/devices/testsupport/TestTemplates.h"
#include "screenpack/FacepackIds.h"

#include <wx/image.h>

#include <sys/mman.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using consoletest::ScratchInstall;

using consoletest::ConsoleSession;
using consoletest::EngineWatch;
using consoletest::TransportLine;
using consoletest::WaitFor;
using consoletest::Xdotool;

constexpr int GO = 1212;
constexpr int HOLD = 1008;
constexpr int BACK = 1009;
constexpr int PATCH = 1053;
constexpr int OUTPUTS = 1522;
constexpr int DEVICES = facepack::IDC_MAIN_DEVICES;

class MainDialogRunTest : public consoletest::InstalledConsoleTest<MainDialogRunTest> {
public:
    static constexpr const char* MARK = "p9w";
    static constexpr const char* FOLDER = "bv main";

protected:
    static void SetUpTestSuite()
    {
        setenv("BREVANTOR_TEST_MODE", "1", 1);
        InstalledConsoleTest::SetUpTestSuite();
        if (!site->Ready())
            return;
        // The fixture show, written by corerun into the user's Shows folder.
        showFile = site->UserMainFolder() + "/Shows/Fixture.bvw";
        showWritten = consoletest::WriteShowByCorerun(*site, showFile, "cue 1 30 1=255\ncue 2 20 2=128\n");
    }
    void SetUp() override
    {
        InstalledConsoleTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(showWritten) << "corerun did not write " << showFile;
        ASSERT_TRUE(OpenAtStart(""));
    }
    // The program settings open the show of that name at start (empty: nothing opens).
    static bool OpenAtStart(const std::string& name) { return consoletest::OpenShowAtStart(*site, name); }
    static std::string showFile;
    static bool showWritten;
};
std::string MainDialogRunTest::showFile;
bool MainDialogRunTest::showWritten = false;

// The show opened: the sequence at its start, its buttons reported; the start dialog answered.
void WaitForTheShowOpened(ConsoleSession& console)
{
    ASSERT_TRUE(console.WaitTransport(
        0, [](const TransportLine& t) { return t.current == 0 && t.next == 1; }, 120000))
        << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.ButtonsPlaced(); }, 30000)) << console.Err();
    console.EndAnswering();
}

// The level of channel 1 stays put for a second while held: no frame changes it.
bool HeldStill(ConsoleSession& console, int& level)
{
    level = console.Level(1);
    bool still = true;
    WaitFor(
        [&] {
            still = still && console.Level(1) == level;
            return !still;
        },
        1000);
    return still;
}

// After a resume: the level never falls and its first change is a step of a fade (at most about a
// second of it, however late this test looks), not a jump to the cue.
void ExpectSmoothResume(ConsoleSession& console, int from)
{
    int previous = from;
    int firstChange = -1;
    const bool reached = WaitFor(
        [&] {
            const int now = console.Level(1);
            EXPECT_GE(now, previous) << "the fade went back";
            if (firstChange < 0 && now != from)
                firstChange = now;
            previous = now;
            return now == 255;
        },
        30000);
    EXPECT_TRUE(reached) << "channel 1 at " << previous;
    EXPECT_LE(firstChange - from, 100) << "resumed from " << from << " with a jump to " << firstChange;
    if (from < 200) {
        EXPECT_LT(firstChange, 255) << "resumed from " << from << " with a jump to the cue";
    }
}

// GO, Hold, GO and Back by one way of pressing them, from the show's start: channel 1 rises, is
// held, resumes where it stood and reaches cue 1; Back fades it out to the show's start again.
void PlayGoHoldGoBack(ConsoleSession& console, const std::function<bool(int)>& press)
{
    size_t seen = console.Transport().size();
    ASSERT_TRUE(press(GO));
    ASSERT_TRUE(console.WaitTransport(seen, [](const TransportLine& t) { return t.state == 1; })) << console.Err();
    // The fade runs: channel 1 leaves 0 and rises; Hold catches it on its way.
    ASSERT_TRUE(WaitFor([&] { return console.Level(1) >= 40; }, 30000)) << "channel 1 at " << console.Level(1);
    seen = console.Transport().size();
    ASSERT_TRUE(press(HOLD));
    ASSERT_TRUE(console.WaitTransport(seen, [](const TransportLine& t) { return t.state == 3; })) << console.Err();
    int held = 0;
    EXPECT_TRUE(HeldStill(console, held)) << "channel 1 moved while held, from " << held;
    EXPECT_LT(held, 255);
    seen = console.Transport().size();
    ASSERT_TRUE(press(GO));
    ASSERT_TRUE(console.WaitTransport(seen, [](const TransportLine& t) { return t.state == 1; })) << console.Err();
    ExpectSmoothResume(console, held);
    ASSERT_TRUE(console.WaitTransport(seen, [](const TransportLine& t) {
        return t.state == 0 && t.current == 1 && t.next == 2;
    })) << console.Err();
    EXPECT_EQ(console.Level(2), 0);
    // Back: from cue 1 to the show's start, channel 1 fading out.
    seen = console.Transport().size();
    ASSERT_TRUE(press(BACK));
    ASSERT_TRUE(console.WaitTransport(seen, [](const TransportLine& t) { return t.state == 4; })) << console.Err();
    bool between = false;
    EXPECT_TRUE(WaitFor(
        [&] {
            const int level = console.Level(1);
            between = between || (level > 0 && level < 255);
            return level == 0;
        },
        30000))
        << "channel 1 at " << console.Level(1);
    EXPECT_TRUE(between) << "channel 1 went out without a fade";
    ASSERT_TRUE(console.WaitTransport(seen, [](const TransportLine& t) {
        return t.state == 0 && t.current == 0 && t.next == 1;
    })) << console.Err();
}

// Clicks Quit, answering the boxes the quit may show; the exit status.
int QuitByButton(ConsoleSession& console)
{
    return console.Quit();
}

const char* KeyName(int button)
{
    switch (button) {
    case GO:
        return "space";
    case HOLD:
        return "Pause";
    default:
        return "BackSpace";
    }
}

TEST_F(MainDialogRunTest, GoHoldAndBackPlayTheShowByClicksAndKeysAndQuitEndsCleanly)
{
    const std::set<std::string> before = consoletest::RuntimeEntries();
    ASSERT_TRUE(OpenAtStart("Fixture"));
    ConsoleSession console(*site, {});
    ASSERT_GT(console.Pid(), 0);
    ASSERT_NO_FATAL_FAILURE(WaitForTheShowOpened(console));
    ASSERT_TRUE(console.MapEngine()) << console.Err();
    EXPECT_EQ(console.Level(1), 0);

    {
        SCOPED_TRACE("clicks");
        PlayGoHoldGoBack(console, [&](int id) { return console.Click(id); });
    }
    {
        SCOPED_TRACE("keys");
        // The frame's title names the show its start action opened.
        ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Brevantor    -    Fixture    \\[ ' windowfocus --sync"));
        PlayGoHoldGoBack(console, [](int id) { return Xdotool(std::string("key --clearmodifiers ") + KeyName(id)); });
    }
    {
        SCOPED_TRACE("Space held");
        const size_t seen = console.Transport().size();
        const ui::testing::KeyRepeatOn repeats;
        ASSERT_TRUE(repeats.On());
        ASSERT_TRUE(Xdotool("keydown space"));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the key repeats meanwhile
        ASSERT_TRUE(Xdotool("keyup space"));
        ASSERT_TRUE(console.WaitTransport(seen, [](const TransportLine& t) {
            return t.state == 0 && t.current == 1 && t.next == 2;
        })) << console.Err();
        EXPECT_EQ(console.Level(1), 255);
        const std::vector<TransportLine> lines = console.Transport();
        for (size_t i = seen; i < lines.size(); ++i)
            EXPECT_LE(lines[i].current, 1) << "more than one GO";
    }

    // Quit: the console ends with 0 and leaves nothing behind.
    EXPECT_EQ(QuitByButton(console), 0) << console.Err();
    consoletest::ExpectNothingNamedLeft(before);
}

// The runs over the engine's frames start alike: the show opened, GO pressed and cue 1 playing,
// and `enginectl watch` beside the console (its lines in watchOut) seeing channel 1 at full.
void PlayCueOneWatched(ConsoleSession& console, const std::string& watchOut, std::optional<EngineWatch>& watch)
{
    ASSERT_GT(console.Pid(), 0);
    ASSERT_NO_FATAL_FAILURE(WaitForTheShowOpened(console));
    const size_t seen = console.Transport().size();
    ASSERT_TRUE(console.Click(GO));
    ASSERT_TRUE(console.WaitTransport(seen, [](const TransportLine& t) {
        return t.state == 0 && t.current == 1 && t.next == 2;
    })) << console.Err();
    watch.emplace(BuiltProgramFolder() + "/enginectl", watchOut);
    ASSERT_TRUE(watch->Started());
    ASSERT_TRUE(watch->WaitForSlot(1, 255, 30000)) << watch->Out();
}

// Types text into the window of that title until its line shows the text applied (a key may
// reach the window before its field has the focus).
bool TypeIntoWindow(ConsoleSession& console, const std::string& title, const std::string& text, const std::string& line)
{
    const size_t seen = console.Lines(line).size();
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The line decides, not xdotool's status: a key may land and still leave xdotool failing
        // on a window the key closed.
        const bool sent =
            Xdotool("search --onlyvisible --name '^" + title + "$' windowfocus --sync type --delay 50 '" + text + "'");
        if (WaitFor([&] { return console.Lines(line).size() > seen; }, sent ? 5000 : 1000))
            return true;
    }
    return false;
}

// Presses a key in the window of that title until the window's line for it comes.
bool KeyIntoWindow(ConsoleSession& console, const std::string& title, const std::string& key, const std::string& line)
{
    const size_t seen = console.Lines(line).size();
    for (int attempt = 0; attempt < 5; ++attempt) {
        const bool sent =
            Xdotool("search --onlyvisible --name '^" + title + "$' windowfocus --sync key --clearmodifiers " + key);
        if (WaitFor([&] { return console.Lines(line).size() > seen; }, sent ? 5000 : 1000))
            return true;
    }
    return false;
}

bool TypeIntoPatchEditor(ConsoleSession& console, const std::string& text)
{
    return TypeIntoWindow(console, "Patch", text, "patch:field:" + text);
}

bool KeyIntoPatchEditor(ConsoleSession& console, const std::string& key, const std::string& line)
{
    return KeyIntoWindow(console, "Patch", key, line);
}

// A Connect typed in the editor opened by "Patch ..." reaches the frames DrivexV is handed, as
// `enginectl watch` shows them: output 200 moved to channel 1, which cue 1 holds at full.
TEST_F(MainDialogRunTest, AConnectInThePatchEditorReachesTheEnginesFrames)
{
    ASSERT_TRUE(OpenAtStart("Fixture"));
    ConsoleSession console(*site, {});
    std::optional<EngineWatch> watch;
    ASSERT_NO_FATAL_FAILURE(PlayCueOneWatched(console, site->Root() + "/watch.out", watch));
    EXPECT_FALSE(watch->WaitForSlot(200, 255, 0)) << watch->Out();

    const size_t opened = console.Lines("patch:open:").size();
    ASSERT_TRUE(console.Click(PATCH));
    ASSERT_TRUE(WaitFor([&] { return console.Lines("patch:open:").size() > opened; }, 30000)) << console.Err();
    ASSERT_TRUE(TypeIntoPatchEditor(console, "1C")) << console.Err();
    ASSERT_TRUE(TypeIntoPatchEditor(console, "200*")) << console.Err();
    ASSERT_TRUE(KeyIntoPatchEditor(console, "Return", "patch:connect")) << console.Err();
    EXPECT_TRUE(watch->WaitForSlot(200, 255, 30000)) << watch->Out();

    ASSERT_TRUE(KeyIntoPatchEditor(console, "Escape", "patch:closed")) << console.Err();
    EXPECT_EQ(QuitByButton(console), 0) << console.Err();
}

struct ScreenPlace {
    int x = 0, y = 0, width = 0, height = 0;
    wxPoint Inside(int dx, int dy) const { return wxPoint(x + dx, y + dy); }
    wxPoint Centre() const { return wxPoint(x + width / 2, y + height / 2); }
};

// A place line "<name>:<index>:x:y:w:h" of the test mode.
std::optional<ScreenPlace> PlaceLine(const ConsoleSession& console, const std::string& name, int index)
{
    for (const std::string& line : console.Lines(name + ":" + std::to_string(index) + ":")) {
        ScreenPlace p;
        if (std::sscanf(line.c_str(), "%d:%d:%d:%d", &p.x, &p.y, &p.width, &p.height) == 4)
            return p;
    }
    return std::nullopt;
}

wxImage ScreenShot(const std::string& file)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    if (std::system(("timeout 10 import -window root '" + file + "' 2>/dev/null").c_str()) != 0)
        return wxImage();
    wxImage image(file, wxBITMAP_TYPE_PNG);
    fs::remove(file);
    return image;
}

uint32_t Rgb(const wxImage& image, const wxPoint& at)
{
    if (!image.IsOk() || at.x < 0 || at.y < 0 || at.x >= image.GetWidth() || at.y >= image.GetHeight())
        return 0xFFFFFFFFu;
    return uint32_t(image.GetRed(at.x, at.y)) << 16 | uint32_t(image.GetGreen(at.x, at.y)) << 8 |
           image.GetBlue(at.x, at.y);
}

// The pixels of a place, row by row.
std::vector<uint32_t> Crop(const wxImage& image, const ScreenPlace& place)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < place.height; ++y)
        for (int x = 0; x < place.width; ++x)
            out.push_back(Rgb(image, place.Inside(x, y)));
    return out;
}

bool HasColour(const std::vector<uint32_t>& pixels, uint32_t colour)
{
    return std::find(pixels.begin(), pixels.end(), colour) != pixels.end();
}

// A text's pixels are smoothed into the ground at their edges: the text's colour within a step.
bool HasTextColour(const std::vector<uint32_t>& pixels, uint32_t colour)
{
    const auto near = [colour](uint32_t c) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((c >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) > 0x30)
                return false;
        return true;
    };
    return std::any_of(pixels.begin(), pixels.end(), near);
}

// Screenshots until the check holds (the grid may still be painting), within 20 s; the last one.
wxImage ShotWhen(const std::string& file, const std::function<bool(const wxImage&)>& holds)
{
    wxImage last;
    WaitFor(
        [&] {
            last = ScreenShot(file);
            return last.IsOk() && holds(last);
        },
        20000);
    return last;
}

std::string Hex(uint32_t colour)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06X", colour);
    return text;
}

bool TypeIntoOutputs(ConsoleSession& console, const std::string& text, const std::string& line)
{
    return TypeIntoWindow(console, "Outputs / Dimmers", text, line);
}

bool KeyIntoOutputs(ConsoleSession& console, const std::string& key, const std::string& line)
{
    return KeyIntoWindow(console, "Outputs / Dimmers", key, line);
}

// The Outputs button's window holds the engine's frames: opened, output 1 keeps the level cue 1
// gives it; output 40 patched to channel 1 from the window carries channel 1's level; a level
// sent to output 41 reaches the engine; "Fast" from the spin's menu tells the
// main dialog (768) and lands in byte 3437 of ProgramSetup.bin at the quit, its neighbours kept;
// closed, the playback's frame comes back.
TEST_F(MainDialogRunTest, TheOutputsWindowHoldsTheEnginesFramesUntilItCloses)
{
    ASSERT_TRUE(OpenAtStart("Fixture"));
    const std::string setupFile = site->UserMainFolder() + "/System/ApplData/ProgramSetup.bin";
    const auto setupBytes = [&] {
        std::ifstream in(setupFile, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string setupBefore = setupBytes();
    ASSERT_GT(setupBefore.size(), 3440u);
    ConsoleSession console(*site, {});
    std::optional<EngineWatch> watch;
    ASSERT_NO_FATAL_FAILURE(PlayCueOneWatched(console, site->Root() + "/watch.out", watch));

    const size_t opened = console.Lines("outdimm:open:").size();
    ASSERT_TRUE(console.Click(OUTPUTS));
    ASSERT_TRUE(WaitFor([&] { return console.Lines("outdimm:open:").size() > opened; }, 30000)) << console.Err();
    // "1C" moves output 40 onto channel 1, which cue 1 holds at full: the override is reloaded
    // from a frame computed with the new patch.
    ASSERT_TRUE(TypeIntoOutputs(console, "40*", "outdimm:select:40")) << console.Err();
    ASSERT_TRUE(TypeIntoOutputs(console, "1C", "outdimm:patched:40:1")) << console.Err();
    EXPECT_TRUE(watch->WaitForSlot(40, 255, 30000)) << watch->Out();
    // The cell shows channel 1 in the selected cell's text colour on the channel fill; "0C"
    // unpatches the output: the engine's frame follows, the cell's channel part is bare.
    const std::optional<ScreenPlace> channelPart = PlaceLine(console, "outdimm:channel-cell", 40);
    ASSERT_TRUE(channelPart) << console.Err();
    const std::string shot = site->Root() + "/outputs-shot.png";
    const auto channelPixels = [&](const wxImage& image) { return Crop(image, *channelPart); };
    constexpr uint32_t CHANNEL_FILL = 0x000080, SELECTED_CHANNEL_TEXT = 0xFFFF00;
    const auto lettered = [&](const wxImage& image) {
        return HasTextColour(channelPixels(image), SELECTED_CHANNEL_TEXT);
    };
    EXPECT_TRUE(lettered(ShotWhen(shot, lettered)));
    ASSERT_TRUE(TypeIntoOutputs(console, "0C", "outdimm:patched:40:0")) << console.Err();
    EXPECT_TRUE(watch->WaitForSlot(40, 0, 30000)) << watch->Out();
    const auto bare = [&](const wxImage& image) {
        const std::vector<uint32_t> pixels = channelPixels(image);
        return !pixels.empty() &&
               std::all_of(pixels.begin(), pixels.end(), [](uint32_t c) { return c == CHANNEL_FILL; });
    };
    EXPECT_TRUE(bare(ShotWhen(shot, bare))) << Hex(channelPixels(ScreenShot(shot)).front());
    ASSERT_TRUE(TypeIntoOutputs(console, "41*", "outdimm:select:41")) << console.Err();
    ASSERT_TRUE(TypeIntoOutputs(console, "200", "outdimm:field:200")) << console.Err();
    ASSERT_TRUE(KeyIntoOutputs(console, "Return", "outdimm:level:41:200")) << console.Err();
    EXPECT_TRUE(watch->WaitForSlot(41, 200, 30000)) << watch->Out();
    EXPECT_FALSE(watch->WaitForSlot(1, 0, 0)) << watch->Out();

    int spin[4] = {};
    ASSERT_TRUE(WaitFor([&] { return !console.Lines("outdimm:spin:").empty(); }, 10000)) << console.Err();
    const std::vector<std::string> places = console.Lines("outdimm:spin:");
    ASSERT_EQ(std::sscanf(places.back().c_str(), "%d:%d:%d:%d", &spin[0], &spin[1], &spin[2], &spin[3]), 4);
    const size_t menus = console.Lines("outdimm:speed-menu:").size();
    ASSERT_TRUE(Xdotool("mousemove " + std::to_string(spin[0] + spin[2] / 2) + " " +
                        std::to_string(spin[1] + spin[3] / 4) + " click 3"));
    ASSERT_TRUE(WaitFor([&] { return console.Lines("outdimm:speed-menu:").size() > menus; }, 10000)) << console.Err();
    ASSERT_TRUE(WaitFor(
        [&] {
            Xdotool("key --delay 100 Down Down Down Return");
            return !console.Lines("outdimm:speed:2").empty();
        },
        15000))
        << console.Err();
    EXPECT_TRUE(WaitFor([&] { return !console.Lines("slot:768").empty(); }, 10000)) << console.Err();

    ASSERT_TRUE(KeyIntoOutputs(console, "Escape", "outdimm:closed")) << console.Err();
    EXPECT_TRUE(watch->WaitForSlot(41, 0, 30000)) << watch->Out();
    EXPECT_EQ(QuitByButton(console), 0) << console.Err();
    const std::string setupAfter = setupBytes();
    ASSERT_EQ(setupAfter.size(), setupBefore.size());
    EXPECT_EQ(setupAfter[3437], 2);
    EXPECT_EQ(setupAfter[3436], setupBefore[3436]);
    EXPECT_EQ(setupAfter[3438], setupBefore[3438]);
    EXPECT_EQ(setupAfter[3439], setupBefore[3439]);
}

TEST_F(MainDialogRunTest, WithoutAShowGoAndSpaceDoNothing)
{
    ConsoleSession console(*site, {});
    ASSERT_GT(console.Pid(), 0);
    ASSERT_TRUE(WaitFor([&] { return console.ButtonsPlaced(); }, 120000)) << console.Err();
    console.EndAnswering();
    ASSERT_TRUE(console.MapEngine()) << console.Err();
    ASSERT_TRUE(console.Click(GO));
    ASSERT_TRUE(Xdotool("search --onlyvisible --name '^Brevantor$' windowfocus --sync"));
    ASSERT_TRUE(Xdotool("key --clearmodifiers space"));
    EXPECT_EQ(console.Level(1), 0);
    // The quit comes after both in the same queue: by its end they were handled.
    EXPECT_EQ(QuitByButton(console), 0) << console.Err();
    for (const TransportLine& t : console.Transport())
        EXPECT_EQ(t.current, -1) << console.Err();
}

TEST_F(MainDialogRunTest, AShowFileThatCannotBeReadGivesTheOpeningErrorAndTheConsoleRunsWithoutAShow)
{
    const std::string damaged = site->UserMainFolder() + "/Shows/Damaged.bvw";
    std::ofstream(damaged) << "not a show";
    ASSERT_TRUE(OpenAtStart("Damaged"));
    ConsoleSession console(*site, {});
    ASSERT_GT(console.Pid(), 0);
    // The version check refuses it first, then the opening fails; each box answered in turn.
    ASSERT_TRUE(WaitFor(
        [&] { return console.Err().find("box:error:Version fichier-Show incorrecte.") != std::string::npos; }, 120000))
        << console.Err();
    console.EndAnswering();
    std::atomic<bool> running{true};
    std::thread answer([&] {
        while (running.load())
            consoletest::AnswerWindows({consoletest::BoxAnswer("Return")}, running);
    });
    const bool opened = WaitFor(
        [&] { return console.Err().find("box:error:Erreur.\\nOuverture de spectacle.") != std::string::npos; }, 60000);
    const bool reported = WaitFor([&] { return console.ButtonsPlaced(); }, 60000);
    running.store(false);
    answer.join();
    ASSERT_TRUE(opened) << console.Err();
    ASSERT_TRUE(reported) << console.Err();
    EXPECT_NE(console.Err().find("title:Brevantor\n"), std::string::npos) << console.Err();
    EXPECT_EQ(QuitByButton(console), 0) << console.Err();
    for (const TransportLine& t : console.Transport())
        EXPECT_EQ(t.current, -1) << console.Err();
}

using consoletest::FeedbackNetwork;

// With the network setup's feedback on, a click on GO is announced on the network: the transport's
// feedback, one OSC datagram of 28 bytes to the OSC port, heard by oscdump and tshark on the peer.
TEST_F(MainDialogRunTest, AClickOnGoWithTheFeedbackOnSendsItsOscDatagram)
{
    FeedbackNetwork net;
    std::string error;
    if (!net.Create(&error))
        GTEST_SKIP() << "no network namespace can be made here: " << error;
    const consoletest::OscFeedbackSetup setup(site->UserMainFolder() + "/System/ApplData");
    ASSERT_TRUE(setup.written);

    const std::string logs = site->Root() + "/feedback-";
    netsvc::testing::BackgroundProgram dump, capture;
    ASSERT_TRUE(net.StartOscDump(dump, logs + "dump.log")) << dump.Log();
    ASSERT_TRUE(
        net.StartInPeer(capture,
                        {"tshark", "-l", "-n", "-i", "peer0", "-f",
                         "udp dst port " + std::to_string(DEFAULT_OSC_SEND_PORT), "-T", "fields", "-e", "udp.length"},
                        logs + "capture.log"));
    ASSERT_TRUE(capture.WaitForLog("Capture started", 20000)) << capture.Log();

    ASSERT_TRUE(OpenAtStart("Fixture"));
    ConsoleSession console(*site, {}, net.ConsolePrefix());
    ASSERT_GT(console.Pid(), 0);
    ASSERT_NO_FATAL_FAILURE(WaitForTheShowOpened(console));
    EXPECT_EQ(dump.Log().find("/Brevantor/"), std::string::npos) << "nothing before the GO\n" << dump.Log();

    const size_t seen = console.Transport().size();
    ASSERT_TRUE(console.Click(GO));
    ASSERT_TRUE(console.WaitTransport(seen, [](const TransportLine& t) { return t.state == 1; })) << console.Err();
    EXPECT_TRUE(dump.WaitForLog("/Brevantor/Playback/Go", 10000)) << dump.Log() << console.Err();
    EXPECT_TRUE(capture.WaitForLog("\n36\n", 10000)) << "8 bytes of UDP header and 28 of packet\n" << capture.Log();

    EXPECT_EQ(QuitByButton(console), 0) << console.Err();
    dump.Stop();
    capture.Stop();
}

// A command line the console does not take ends it at once with 2 and its usage, before anything
// starts.
TEST_F(MainDialogRunTest, ACommandLineItDoesNotTakeEndsWithTwoAndItsUsage)
{
    const std::vector<std::vector<std::string>> rows = {
        {"--show", showFile}, {"--show"}, {"--shows", showFile}, {showFile}};
    for (const auto& args : rows) {
        SCOPED_TRACE(args.size() > 1 ? args[0] + " " + args[1] : args[0]);
        const consoletest::ConsoleRun run = site->Run({}, 30000, args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.err, "usage: Brevantor\n");
    }
}

// "Sounds ON" (bit 7 of the sound byte of ProgramSetup.bin): the start sound when the dialog
// opens and the quit sound when it goes, heard at the sound server's output; with the sounds off
// the console is silent.
TEST_F(MainDialogRunTest, TheStartAndQuitSoundsPlayOnlyWhileTheSoundsAreOn)
{
    sound_test::SoundServer server;
    ASSERT_TRUE(server.Start(site->Root() + "/snd")) << server.Log();
    const std::string setupFile = site->UserMainFolder() + "/System/ApplData/ProgramSetup.bin";
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "sounds on" : "sounds off");
        {
            std::fstream setup(setupFile, std::ios::in | std::ios::out | std::ios::binary);
            ASSERT_TRUE(setup.good()) << setupFile;
            char sound = 0;
            setup.seekg(6);
            setup.get(sound);
            sound = static_cast<char>(on ? (sound | 0x80) : (sound & 0x7F));
            setup.seekp(6);
            setup.put(sound);
            ASSERT_TRUE(setup.good());
        }
        sound_test::Recording recording;
        ASSERT_TRUE(recording.Start("render.monitor", site->Root() + "/snd/monitor.raw"));
        ASSERT_TRUE(recording.WaitRunning());
        ConsoleSession console(*site, {});
        ASSERT_GT(console.Pid(), 0);
        ASSERT_TRUE(WaitFor([&] { return console.ButtonsPlaced(); }, 120000)) << console.Err();
        console.EndAnswering();
        // The start sound (0.35 s) is heard whole, a tenth of a second of quiet after it, before the
        // quit: on a loaded machine the monitor's recording can lag the dialog's opening.
        if (on) {
            const auto startHeard = [&] {
                const std::vector<int16_t> samples = recording.Samples();
                for (const sound_test::Burst& burst : sound_test::FindBursts(samples))
                    if (burst.frequency > 400 && burst.frequency < 700 &&
                        burst.start + burst.length + sound_test::RATE / 10 < samples.size())
                        return true;
                return false;
            };
            EXPECT_TRUE(WaitFor(startHeard, 15000)) << "no start sound";
        }
        const std::size_t opened = recording.Samples().size();
        EXPECT_EQ(QuitByButton(console), 0) << console.Err();
        const std::vector<sound_test::Burst> bursts = sound_test::FindBursts(recording.Stop());
        std::size_t start = 0, quit = 0;
        for (const sound_test::Burst& burst : bursts) {
            const double seconds = static_cast<double>(burst.length) / sound_test::RATE;
            if (burst.start < opened && burst.frequency > 400 && burst.frequency < 700)
                ++start;
            else if (burst.start >= opened && seconds > 0.2 && burst.frequency > 330 && burst.frequency < 660)
                ++quit;
        }
        if (on) {
            EXPECT_GE(start, 1u) << "no start sound";
            EXPECT_EQ(quit, 1u) << "no quit sound";
        } else {
            EXPECT_TRUE(bursts.empty()) << bursts.size() << " sounds with the sounds off";
        }
    }
}

// The stopwatch in the running console under a window manager, opened and closed by sub-code 48
// as the Misc page will post it (the test mode hands the console commands a test posts to the
// console's port on to the main dialog).
bool PostConsoleCommand(pid_t console, uint64_t subCode, int64_t lParam)
{
    return platform::MessagePort::Post(MidiEndpointPortName(static_cast<uint64_t>(console)),
                                       {WM_CONSOLE_COMMAND, subCode, static_cast<uint64_t>(lParam)});
}

// The captions as xdotool's patterns.
constexpr const char* CHRONO_PAUSED_ZERO = "Chrono    \\|\\|   \\[ 00 : 00 : 00 \\]";

// The template library dialog's test-mode lines: "template:<what>:..." after the first `after` ones.
struct TemplateLines {
    ConsoleSession& console;
    std::vector<std::string> All() const { return console.Lines("template:"); }
    bool Has(size_t after, const std::string& prefix) const
    {
        const std::vector<std::string> lines = All();
        for (size_t i = after; i < lines.size(); ++i)
            if (lines[i].rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    bool Click(int id) const
    {
        for (const std::string& line : All()) {
            int got = 0, x = 0, y = 0, w = 0, h = 0;
            if (std::sscanf(line.c_str(), "control:%d:%d:%d:%d:%d", &got, &x, &y, &w, &h) == 5 && got == id)
                return Xdotool("mousemove " + std::to_string(x + w / 2) + " " + std::to_string(y + h / 2) + " click 1");
        }
        return false;
    }
};

// An input given again every three seconds until what it should bring is seen (bounded).
bool Until(const std::function<bool()>& done, const std::function<void()>& input, int timeoutMs = 60000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        input();
        if (WaitFor(done, 3000))
            return true;
    }
    return done();
}

// "Devices" opens the template library over the console; a template made there by Copy of the one
// the library holds, New Device, its names and count typed, Set, Paste and Add (the new line
// selected), then renamed by a new model name and Rename (still the selected line), reaches the
// library file only at Save Now, whole and renamed; Escape closes the library and the console quits
// cleanly.
TEST_F(MainDialogRunTest, TheDevicesButtonOpensTheTemplateLibraryAndSaveNowWritesAnAddedTemplate)
{
    ASSERT_TRUE(OpenAtStart("Fixture"));
    // The library holds one template at start: its parameters are copied into the new one.
    const std::string genericFolder = site->UserMainFolder() + "/System/Generic";
    const std::string libraryFile = genericFolder + "/" + DEVICE_LIBRARY_FILE_NAME;
    {
        std::unique_ptr<DeviceTemplateRecord, decltype(&std::free)> block(
            static_cast<DeviceTemplateRecord*>(std::calloc(MAX_DEVICE_TEMPLATES, sizeof(DeviceTemplateRecord))),
            &std::free);
        ASSERT_NE(block, nullptr);
        DeviceTemplateLibrary seed;
        InitDeviceTemplateLibrary(seed, block.get(), genericFolder.c_str(), BREVANTOR_VERSION_TEXT);
        ASSERT_EQ(AddDeviceTemplate(seed, TestWash("Zeta", "A")), 1);
        ASSERT_EQ(SaveDeviceTemplateLibrary(seed), 1);
    }
    const std::string seeded = consoletest::ReadAll(libraryFile);
    ConsoleSession console(*site, {});
    ASSERT_GT(console.Pid(), 0);
    ASSERT_NO_FATAL_FAILURE(WaitForTheShowOpened(console));
    const TemplateLines lines{console};
    ASSERT_TRUE(Until([&] { return lines.Has(0, "shown:"); }, [&] { console.Click(DEVICES); })) << console.Err();
    EXPECT_TRUE(console.Lines("slot:button:").empty());
    int count = -1;
    for (const std::string& line : lines.All())
        std::sscanf(line.c_str(), "shown:%d", &count);
    ASSERT_EQ(count, 1);
    size_t seen = lines.All().size();
    ASSERT_TRUE(Until([&] { return lines.Has(seen, "command:" + std::to_string(facepack::IDC_TEMPLATE_COPY) + ":"); },
                      [&] { lines.Click(facepack::IDC_TEMPLATE_COPY); }))
        << console.Err();
    seen = lines.All().size();
    ASSERT_TRUE(Until([&] { return lines.Has(seen, "command:" + std::to_string(facepack::IDC_TEMPLATE_NEW) + ":"); },
                      [&] { lines.Click(facepack::IDC_TEMPLATE_NEW); }))
        << console.Err();
    const std::pair<int, const char*> typed[] = {{facepack::IDC_TEMPLATE_MANUFACTURER, "Acme"},
                                                 {facepack::IDC_TEMPLATE_MODEL, "Spot"},
                                                 {facepack::IDC_TEMPLATE_COUNT, "3"}};
    for (const auto& [id, text] : typed) {
        SCOPED_TRACE(text);
        seen = lines.All().size();
        const std::string shown = "field:" + std::to_string(id) + ":" + text;
        ASSERT_TRUE(Until([&] { return lines.Has(seen, shown); },
                          [&] {
                              lines.Click(id);
                              Xdotool("key --clearmodifiers ctrl+a");
                              Xdotool(std::string("type --delay 30 '") + text + "'");
                          }))
            << console.Err();
    }
    for (const int command : {facepack::IDC_TEMPLATE_SET, facepack::IDC_TEMPLATE_PASTE, facepack::IDC_TEMPLATE_ADD}) {
        seen = lines.All().size();
        ASSERT_TRUE(Until([&] { return lines.Has(seen, "command:" + std::to_string(command) + ":"); },
                          [&] { lines.Click(command); }))
            << console.Err();
    }
    EXPECT_TRUE(
        lines.Has(seen, "command:" + std::to_string(facepack::IDC_TEMPLATE_ADD) + ":" + std::to_string(count + 1)))
        << console.Err();
    EXPECT_TRUE(lines.Has(seen, "command:" + std::to_string(facepack::IDC_TEMPLATE_ADD) + ":" +
                                    std::to_string(count + 1) + ":Acme < Spot"))
        << "the added template is not the selected line";
    // Rename: the model typed anew, the template renamed in place and still the selected line.
    seen = lines.All().size();
    ASSERT_TRUE(
        Until([&] { return lines.Has(seen, "field:" + std::to_string(facepack::IDC_TEMPLATE_MODEL) + ":Spot 2"); },
              [&] {
                  lines.Click(facepack::IDC_TEMPLATE_MODEL);
                  Xdotool("key --clearmodifiers ctrl+a");
                  Xdotool("type --delay 30 'Spot 2'");
              }))
        << console.Err();
    seen = lines.All().size();
    ASSERT_TRUE(Until([&] { return lines.Has(seen, "command:" + std::to_string(facepack::IDC_TEMPLATE_RENAME) + ":"); },
                      [&] { lines.Click(facepack::IDC_TEMPLATE_RENAME); }))
        << console.Err();
    EXPECT_TRUE(lines.Has(seen, "command:" + std::to_string(facepack::IDC_TEMPLATE_RENAME) + ":" +
                                    std::to_string(count + 1) + ":Acme < Spot 2"))
        << console.Err();
    EXPECT_EQ(consoletest::ReadAll(libraryFile), seeded) << "written before Save Now";
    seen = lines.All().size();
    ASSERT_TRUE(Until([&] { return lines.Has(seen, "command:" + std::to_string(facepack::IDC_TEMPLATE_SAVE) + ":"); },
                      [&] { lines.Click(facepack::IDC_TEMPLATE_SAVE); }))
        << console.Err();
    ASSERT_TRUE(fs::exists(libraryFile));
    EXPECT_EQ(fs::file_size(libraryFile), 84u + (count + 1u) * sizeof(DeviceTemplateRecord));
    const std::string bytes = consoletest::ReadAll(libraryFile);
    EXPECT_NE(bytes.find(std::string("Acme\0", 5)), std::string::npos);
    EXPECT_NE(bytes.find(std::string("Spot 2\0", 7)), std::string::npos);
    EXPECT_EQ(bytes.find(std::string("Spot\0", 5)), std::string::npos) << "the old model name is still stored";
    ASSERT_TRUE(Until([&] { return lines.Has(0, "closed"); }, [&] { Xdotool("key --clearmodifiers Escape"); }))
        << console.Err();
    EXPECT_EQ(QuitByButton(console), 0) << console.Err();
}

// A template file whose names the library holds already, imported through the "=" menu: the file
// box takes the file's path, the rename prompt asks for a new manufacturer, then for a new model
// (kept); the template is added under the new pair, selected, and Save Now stores it.
TEST_F(MainDialogRunTest, AnImportedTemplateWhoseNamesAreTakenIsRenamedThroughThePrompt)
{
    ASSERT_TRUE(OpenAtStart("Fixture"));
    const std::string genericFolder = site->UserMainFolder() + "/System/Generic";
    const std::string libraryFile = genericFolder + "/" + DEVICE_LIBRARY_FILE_NAME;
    {
        std::unique_ptr<DeviceTemplateRecord, decltype(&std::free)> block(
            static_cast<DeviceTemplateRecord*>(std::calloc(MAX_DEVICE_TEMPLATES, sizeof(DeviceTemplateRecord))),
            &std::free);
        ASSERT_NE(block, nullptr);
        DeviceTemplateLibrary seed;
        InitDeviceTemplateLibrary(seed, block.get(), genericFolder.c_str(), BREVANTOR_VERSION_TEXT);
        ASSERT_EQ(AddDeviceTemplate(seed, TestWash("Acme", "Spot")), 1);
        ASSERT_EQ(SaveDeviceTemplateLibrary(seed), 1);
    }
    const std::string importFile = site->UserMainFolder() + "/acme-spot.dvt";
    ASSERT_TRUE(WriteDeviceTemplateFile(importFile, TestWash("Acme", "Spot"), BREVANTOR_VERSION_TEXT));
    ConsoleSession console(*site, {});
    ASSERT_GT(console.Pid(), 0);
    ASSERT_NO_FATAL_FAILURE(WaitForTheShowOpened(console));
    const TemplateLines lines{console};
    ASSERT_TRUE(Until([&] { return lines.Has(0, "shown:"); }, [&] { console.Click(DEVICES); })) << console.Err();

    // The menu's second entry, "Import Device Template ...", by the keyboard.
    const auto shownWindow = [](const std::string& title) { return !consoletest::ShownWindows(title).empty(); };
    ASSERT_TRUE(Until([&] { return shownWindow("Import Device Template"); },
                      [&] {
                          lines.Click(facepack::IDC_TEMPLATE_MENU);
                          WaitFor([] { return false; }, 500);
                          Xdotool("key --clearmodifiers Down Down Return");
                      }))
        << console.Err();
    // Each window answered by the keyboard once it has the focus: the file's whole path typed into
    // the box's location field, the names into the prompt's field.
    const auto typeInto = [](const std::string& title, const std::string& keys, const std::string& text) {
        const std::vector<consoletest::ShownWindow> shown = consoletest::ShownWindows(title);
        if (shown.empty())
            return;
        Xdotool("windowfocus --sync " + shown.front().id);
        if (!keys.empty())
            Xdotool("key --clearmodifiers " + keys);
        if (!text.empty())
            Xdotool("type --delay 30 '" + text + "'");
        Xdotool("key --clearmodifiers Return");
    };
    ASSERT_TRUE(Until([&] { return shownWindow("Rename Device Manufacturer"); },
                      [&] { typeInto("Import Device Template", "ctrl+l", importFile); }))
        << console.Err();
    ASSERT_TRUE(Until([&] { return shownWindow("Rename Device Model"); },
                      [&] { typeInto("Rename Device Manufacturer", "ctrl+a", "Acme2"); }))
        << console.Err();
    const std::string imported = "command:" + std::to_string(facepack::IDC_TEMPLATE_MENU) + ":2:Acme2 < Spot";
    ASSERT_TRUE(Until([&] { return lines.Has(0, imported); }, [&] { typeInto("Rename Device Model", "", ""); }))
        << console.Err();
    const size_t seen = lines.All().size();
    ASSERT_TRUE(Until([&] { return lines.Has(seen, "command:" + std::to_string(facepack::IDC_TEMPLATE_SAVE) + ":"); },
                      [&] { lines.Click(facepack::IDC_TEMPLATE_SAVE); }))
        << console.Err();
    EXPECT_EQ(fs::file_size(libraryFile), 84u + 2u * sizeof(DeviceTemplateRecord));
    EXPECT_NE(consoletest::ReadAll(libraryFile).find(std::string("Acme2\0", 6)), std::string::npos);
    ASSERT_TRUE(Until([&] { return lines.Has(0, "closed"); }, [&] { Xdotool("key --clearmodifiers Escape"); }))
        << console.Err();
    EXPECT_EQ(QuitByButton(console), 0) << console.Err();
}

TEST_F(MainDialogRunTest, TheStopwatchOpensAtItsPlaceAndItsCaptionButtonsStartResetAndCloseIt)
{
    if (std::system("command -v openbox >/dev/null && command -v wmctrl >/dev/null") != 0)
        GTEST_SKIP() << "openbox and wmctrl are needed";
    consoletest::PrivateDisplay display(1280, 800);
    ASSERT_TRUE(display.Ready());
    ASSERT_TRUE(OpenAtStart("Fixture"));
    ConsoleSession console(*site, {});
    ASSERT_GT(console.Pid(), 0);
    WaitForTheShowOpened(console);
    console.EndAnswering();
    // The manager comes once the start dialog is answered (its click is placed for a bare server)
    // and takes the console's windows over.
    consoletest::WindowManager manager;
    ASSERT_TRUE(manager.Ready()) << "openbox did not start";
    const auto frame = consoletest::WaitForWindow("Brevantor.*", 30000);  // the show is in its title
    ASSERT_TRUE(frame.has_value());

    ASSERT_TRUE(PostConsoleCommand(console.Pid(), CONSOLE_CMD_CHRONO, 1));
    auto chrono = consoletest::WaitForWindow(CHRONO_PAUSED_ZERO, 30000);
    ASSERT_TRUE(chrono.has_value()) << console.Err();
    // At the frame's right edge less twice its width (give or take the manager's borders).
    EXPECT_NEAR(chrono->x + 2 * chrono->width, frame->x + frame->width, 16);
    EXPECT_NEAR(chrono->y, frame->y, 40);

    // Pressed again only while the manager has not acted (a loaded machine's manager may drop it).
    for (int press = 0; press < 3 && consoletest::ShownWindows("Chrono  >>.*").empty(); ++press) {
        ASSERT_TRUE(Xdotool("windowminimize " + chrono->id));
        WaitFor([] { return !consoletest::ShownWindows("Chrono  >>.*").empty(); }, 3000);
    }
    EXPECT_TRUE(consoletest::WaitForWindow("Chrono  >>  \\[ 00 : 00 : 03 \\]", 10000).has_value())
        << "not running, or iconified";
    ASSERT_TRUE(std::system(("wmctrl -i -r " + chrono->id + " -b add,maximized_vert,maximized_horz").c_str()) == 0);
    EXPECT_TRUE(consoletest::WaitForWindow("Chrono  >>  \\[ 00 : 00 : 00 \\]", 10000).has_value());
    EXPECT_EQ(consoletest::ShellOutput("xprop -id " + chrono->id + " _NET_WM_STATE").find("MAXIMIZED"),
              std::string::npos);

    ASSERT_TRUE(std::system(("wmctrl -i -c " + chrono->id).c_str()) == 0);
    EXPECT_TRUE(WaitFor([&] { return consoletest::ShownWindows("Chrono.*").empty(); }, 10000)) << "still open";

    // Opened twice: one stopwatch.
    ASSERT_TRUE(PostConsoleCommand(console.Pid(), CONSOLE_CMD_CHRONO, 1));
    ASSERT_TRUE(consoletest::WaitForWindow(CHRONO_PAUSED_ZERO, 30000).has_value());
    ASSERT_TRUE(PostConsoleCommand(console.Pid(), CONSOLE_CMD_CHRONO, 1));
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto shown = consoletest::ShownWindows(CHRONO_PAUSED_ZERO);
            return shown.size() == 1 && shown[0].id != chrono->id;
        },
        10000));
    EXPECT_EQ(consoletest::ShownWindows("Chrono.*").size(), 1u);
    // The manager moved the frame since the buttons' places were printed: the quit is asked for.
    ASSERT_EQ(kill(console.Pid(), SIGTERM), 0);
    EXPECT_GE(console.Wait(60000), 0) << console.Err();
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// The channel grid and its header in the running console

// The grid's fixture: a one-to-one patch, cue 1 with channels 1-6 at 255, 128, 1, 2, 254, 253,
// cue 2 with 3 at 0 and 8 at 255, a PAR on channel 9 (at output 300).
std::string WriteGridFixture(const std::string& folder)
{
    device_show::DeviceShowBuilder builder;
    if (!builder.Ready() || !builder.Patch(9, "PAR RGB", 300))
        return {};
    std::snprintf(builder.show.versionText, sizeof builder.show.versionText, "%s", BREVANTOR_VERSION_TEXT);
    const uint8_t cue1[] = {255, 128, 1, 2, 254, 253};
    builder.AddCue(1.0f, 30);
    CueRecord& first = builder.show.cues.load()[builder.show.cueCount.load() - 1];
    std::memcpy(first.levels, cue1, sizeof cue1);
    builder.AddCue(2.0f, 20);
    CueRecord& second = builder.show.cues.load()[builder.show.cueCount.load() - 1];
    std::memcpy(second.levels, cue1, sizeof cue1);
    second.levels[2] = 0;
    second.levels[7] = 255;
    return builder.Write(folder, "Grid");
}

constexpr uint32_t TAB = 0x000080, FRAME = 0x505070, SELECTED_TAB = 0xC00000, SELECTED_NUMBER = 0xFFFF00,
                   DEVICE_TAB = 0x8888D0, CHECK_ON = 0xD0C000;

class ChannelGridRunTest : public MainDialogRunTest {
protected:
    void SetUp() override
    {
        MainDialogRunTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (std::system("command -v import >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ImageMagick's import is needed";
        ASSERT_FALSE(WriteGridFixture(site->UserMainFolder() + "/Shows").empty());
        ASSERT_TRUE(OpenAtStart("Grid"));
    }
    // The console on the grid's show, cue 1 played to its end, the cells' places reported.
    void StartOnCueOne(ConsoleSession& console)
    {
        ASSERT_GT(console.Pid(), 0);
        ASSERT_NO_FATAL_FAILURE(WaitForTheShowOpened(console));
        ASSERT_TRUE(WaitFor([&] { return PlaceLine(console, "header-bal", 72).has_value(); }, 30000)) << console.Err();
        const size_t seen = console.Transport().size();
        ASSERT_TRUE(console.Click(GO));
        ASSERT_TRUE(console.WaitTransport(seen, [](const TransportLine& t) {
            return t.state == 0 && t.current == 1 && t.next == 2;
        })) << console.Err();
    }
    ScreenPlace Cell(const ConsoleSession& console, const char* line, int channel)
    {
        const std::optional<ScreenPlace> place = PlaceLine(console, line, channel);
        EXPECT_TRUE(place.has_value()) << line << " " << channel;
        return place.value_or(ScreenPlace{});
    }
    // Clicks a channel's cell until the grid's line for the click comes.
    bool ClickCell(ConsoleSession& console, int channel, const std::string& line)
    {
        const wxPoint at = Cell(console, "cell-number", channel).Centre();
        const size_t seen = console.Lines(line).size();
        for (int attempt = 0; attempt < 5; ++attempt) {
            Xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
            if (WaitFor([&] { return console.Lines(line).size() > seen; }, 5000))
                return true;
        }
        return false;
    }
    std::string ShotFile() const { return site->Root() + "/grid-shot.png"; }
};

// At each screen size: after cue 1, the cells show its levels ("FF" twice alike, the level 1 cell
// blank), the tabs and frames in their colours, the PAR's cell in the device colour; a click
// selects channel 5 in the selection colours.
TEST_F(ChannelGridRunTest, TheGridShowsTheCuesLevelsTheDeviceAndAClickedSelectionAtEachScreenSize)
{
    const struct {
        int width, height;
    } sizes[] = {{1280, 800}, {1440, 900}, {1280, 1024}, {1920, 1080}};
    // A quit writes the previous session and the settings: every size starts from the user folder
    // as it was before the first.
    namespace fs = std::filesystem;
    const fs::path user = site->UserMainFolder(), atStart = site->Root() + "/user-at-start";
    fs::copy(user, atStart, fs::copy_options::recursive);
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        fs::remove_all(user);
        fs::copy(atStart, user, fs::copy_options::recursive);
        consoletest::PrivateDisplay display(size.width, size.height);
        ASSERT_TRUE(display.Ready());
        ConsoleSession console(*site, {});
        ASSERT_NO_FATAL_FAILURE(StartOnCueOne(console));
        const ScreenPlace level1 = Cell(console, "cell-level", 1), level3 = Cell(console, "cell-level", 3),
                          level5 = Cell(console, "cell-level", 5), level6 = Cell(console, "cell-level", 6);
        const ScreenPlace tab10 = Cell(console, "cell-number", 10), frame10 = Cell(console, "cell-frame", 10);
        const ScreenPlace tab9 = Cell(console, "cell-number", 9), tab5 = Cell(console, "cell-number", 5);
        const wxImage shot = ShotWhen(ShotFile(), [&](const wxImage& image) {
            return Crop(image, level1) == Crop(image, level5) && Crop(image, level1) != Crop(image, level3);
        });
        ASSERT_TRUE(shot.IsOk());
        EXPECT_EQ(Crop(shot, level1), Crop(shot, level5)) << "255 and 254 both read FF";
        EXPECT_NE(Crop(shot, level1), Crop(shot, level6)) << "253 reads 99";
        // The level text is centred, right of the trend icon (channel 3 falls in cue 2): there it
        // reads as an empty cell does.
        const auto textPart = [](const ScreenPlace& p) {
            return ScreenPlace{p.x + 2 * p.width / 3, p.y, p.width - 2 * p.width / 3, p.height};
        };
        const std::vector<uint32_t> blank = Crop(shot, textPart(level3)), full = Crop(shot, textPart(level1));
        EXPECT_EQ(blank, Crop(shot, textPart(Cell(console, "cell-level", 10)))) << "a level of 1 reads blank";
        EXPECT_FALSE(std::all_of(full.begin(), full.end(), [&](uint32_t c) { return c == full.front(); }))
            << "255 reads FF";
        EXPECT_EQ(Hex(Rgb(shot, tab10.Inside(1, 1))), Hex(TAB));
        EXPECT_EQ(Hex(Rgb(shot, frame10.Inside(0, frame10.height / 2))), Hex(FRAME));
        EXPECT_EQ(Hex(Rgb(shot, tab9.Inside(1, 1))), Hex(DEVICE_TAB));

        ASSERT_TRUE(ClickCell(console, 5, "grid:click:cursor=4:selected=5")) << console.Err();
        const wxImage selected = ShotWhen(ShotFile(), [&](const wxImage& image) {
            return Rgb(image, tab5.Inside(1, 1)) == SELECTED_TAB && HasTextColour(Crop(image, tab5), SELECTED_NUMBER);
        });
        EXPECT_EQ(Hex(Rgb(selected, tab5.Inside(1, 1))), Hex(SELECTED_TAB));
        EXPECT_TRUE(HasTextColour(Crop(selected, tab5), SELECTED_NUMBER)) << "the number in yellow";
        EXPECT_EQ(QuitByButton(console), 0) << console.Err();
    }
}

// During cue 1's fade channel 2's level text changes from one screenshot to the next; with "Chk"
// on a click on channel 5 puts output 5 at the default check level alone, and "Chk" off gives the
// stage back.
TEST_F(ChannelGridRunTest, CellTwoFollowsAGoFadeAndAChannelCheckedByAClickReachesTheEngine)
{
    ConsoleSession console(*site, {});
    ASSERT_GT(console.Pid(), 0);
    ASSERT_NO_FATAL_FAILURE(WaitForTheShowOpened(console));
    ASSERT_TRUE(WaitFor([&] { return PlaceLine(console, "header-check", 71).has_value(); }, 30000)) << console.Err();
    const ScreenPlace level2 = Cell(console, "cell-level", 2);
    const size_t seen = console.Transport().size();
    ASSERT_TRUE(console.Click(GO));
    std::set<std::vector<uint32_t>> pictures;
    WaitFor(
        [&] {
            const wxImage shot = ScreenShot(ShotFile());
            if (shot.IsOk())
                pictures.insert(Crop(shot, level2));
            return pictures.size() >= 3;
        },
        20000);
    EXPECT_GE(pictures.size(), 3u) << "cell 002 during a 3 s fade";
    ASSERT_TRUE(console.WaitTransport(seen, [](const TransportLine& t) {
        return t.state == 0 && t.current == 1 && t.next == 2;
    })) << console.Err();

    EngineWatch watch(BuiltProgramFolder() + "/enginectl", site->Root() + "/grid-watch.out");
    ASSERT_TRUE(watch.Started());
    ASSERT_TRUE(watch.WaitForSlot(1, 255, 30000)) << watch.Out();
    const ScreenPlace check = PlaceLine(console, "header-check", 71).value();
    ASSERT_TRUE(
        Xdotool("mousemove " + std::to_string(check.Centre().x) + " " + std::to_string(check.Centre().y) + " click 1"));
    const wxImage on =
        ShotWhen(ShotFile(), [&](const wxImage& image) { return HasColour(Crop(image, check), CHECK_ON); });
    ASSERT_TRUE(HasColour(Crop(on, check), CHECK_ON)) << "\"Chk\" on";
    ASSERT_TRUE(ClickCell(console, 5, "grid:click:")) << console.Err();
    EXPECT_TRUE(watch.WaitForSlot(5, 179, 30000)) << watch.Out();
    EXPECT_TRUE(watch.WaitForSlot(1, 0, 30000)) << "no other stage level\n" << watch.Out();
    ASSERT_TRUE(
        Xdotool("mousemove " + std::to_string(check.Centre().x) + " " + std::to_string(check.Centre().y) + " click 1"));
    EXPECT_TRUE(watch.WaitForSlot(1, 255, 30000)) << "the stage back\n" << watch.Out();
    EXPECT_EQ(QuitByButton(console), 0) << console.Err();
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// The operator's paths through the grid, its header and the channel buttons

constexpr int CLEAR = 1291;
constexpr int PARK = 1292;
constexpr int PAGE_NEXT = 1015, PAGE_PREVIOUS = 1016;
constexpr int IDM_PARK_ITEM = 32787;
constexpr uint32_t STAGE_FILL = 0x000080, TARGET_TEXT = 0xE0E0E0, BLACKOUT_FILL = 0x800000, BLACKOUT_TEXT = 0xFFFFFF;
// The grand-master word: what it sets in the low byte, the value in the next.
constexpr int64_t GRAND_MASTER_BLACKOUT_ON = 2 | 1 << 8, GRAND_MASTER_FREEZE_ON = 8 | 1 << 8;

// The system library's box over the main dialog (titled with the product's name, smaller than any
// frame of that title) answered with Return until it has gone.
bool CloseBox()
{
    const auto box = [] {
        std::optional<consoletest::ShownWindow> smallest;
        for (const consoletest::ShownWindow& w : consoletest::ShownWindows(PRODUCT_NAME))
            if (!smallest || w.width * w.height < smallest->width * smallest->height)
                smallest = w;
        return smallest;
    };
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::optional<consoletest::ShownWindow> shown;
        if (!WaitFor([&] { return (shown = box()).has_value(); }, attempt == 0 ? 30000 : 3000))
            return attempt > 0;
        Xdotool("windowactivate " + shown->id);
        std::system(("timeout 10 xdotool windowfocus --sync " + shown->id + " >/dev/null 2>&1").c_str());
        Xdotool("key --clearmodifiers Return");
        if (WaitFor([&] { return !box().has_value(); }, 5000))
            return true;
    }
    return false;
}

class ChannelPathsRunTest : public ChannelGridRunTest {
protected:
    // Clicks at a point with the xdotool words given (a button, modifiers) until a line that starts
    // with prefix comes; only a click that brought no line at all is made again, so a toggle is
    // never made twice. The last such line.
    std::string ClickFor(ConsoleSession& console, const wxPoint& at, const std::string& click,
                         const std::string& prefix)
    {
        const size_t seen = console.Lines(prefix).size();
        for (int attempt = 0; attempt < 5; ++attempt) {
            Xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " " + click);
            if (WaitFor([&] { return console.Lines(prefix).size() > seen; }, 5000))
                break;
        }
        const std::vector<std::string> lines = console.Lines(prefix);
        return lines.size() > seen ? lines.back() : std::string("(none)");
    }
    std::string CellClick(ConsoleSession& console, int channel, const std::string& click, const char* action)
    {
        return ClickFor(console, Cell(console, "cell-number", channel).Centre(), click,
                        std::string("grid:") + action + ":");
    }
    // A page button pressed: the page the grid then shows.
    std::string Page(ConsoleSession& console, int button)
    {
        return ClickFor(console, Cell(console, "header-page", button).Centre(), "click 1", "grid:page=");
    }
    // A menu of the main dialog's buttons opened by a click on the button, then an item chosen by
    // the keyboard until the line it brings comes.
    bool ChooseFromButtonMenu(ConsoleSession& console, int button, const std::string& menu, const std::string& keys,
                              const std::string& line)
    {
        const size_t seen = console.Lines(line).size();
        for (int attempt = 0; attempt < 3; ++attempt) {
            const size_t menus = console.Lines(menu).size();
            console.Click(button);
            if (!WaitFor([&] { return console.Lines(menu).size() > menus; }, 10000))
                continue;
            for (int press = 0; press < 3; ++press) {
                Xdotool("key --delay 100 " + keys);
                if (WaitFor([&] { return console.Lines(line).size() > seen; }, 3000))
                    return true;
            }
            Xdotool("key Escape");
        }
        return false;
    }
};

// The header after the operator's first GO and through its cells: the cue's number in place of the
// bare prefix, the rising icon on channel 8 (cue 2 brings it up), "Stage", "Xo" and "Blind" at
// the target cell's clicks, the page buttons wrapping the grid's pages, the state cell asking for
// the grand master and "[BlackOut]" over freeze once both are set.
TEST_F(ChannelPathsRunTest, TheHeaderShowsTheCueTheTargetsThePagesAndTheOutputState)
{
    ConsoleSession console(*site, {});
    ASSERT_GT(console.Pid(), 0);
    ASSERT_NO_FATAL_FAILURE(WaitForTheShowOpened(console));
    ASSERT_TRUE(WaitFor([&] { return PlaceLine(console, "header-bal", 72).has_value(); }, 30000)) << console.Err();
    const ScreenPlace cue = Cell(console, "header-cue", 0), target = Cell(console, "header-target", 17),
                      state = Cell(console, "header-state", 75), number1 = Cell(console, "cell-number", 1),
                      level8 = Cell(console, "cell-level", 8), level10 = Cell(console, "cell-level", 10);
    const wxImage start = ShotWhen(ShotFile(), [&](const wxImage& image) {
        return Rgb(image, target.Inside(1, 1)) == STAGE_FILL && HasTextColour(Crop(image, target), TARGET_TEXT);
    });
    ASSERT_EQ(Hex(Rgb(start, target.Inside(1, 1))), Hex(STAGE_FILL)) << "\"Stage\"";
    EXPECT_TRUE(HasTextColour(Crop(start, target), TARGET_TEXT));
    const std::vector<uint32_t> bareCue = Crop(start, cue), stage = Crop(start, target), page0 = Crop(start, number1);

    const size_t seen = console.Transport().size();
    ASSERT_TRUE(console.Click(GO));
    ASSERT_TRUE(console.WaitTransport(seen, [](const TransportLine& t) {
        return t.state == 0 && t.current == 1 && t.next == 2;
    })) << console.Err();
    EXPECT_TRUE(WaitFor([&] { return !console.Lines("header:cue=Cue : 1").empty(); }, 10000)) << console.Err();
    const wxImage played = ShotWhen(ShotFile(), [&](const wxImage& image) {
        return Crop(image, cue) != bareCue && Crop(image, level8) != Crop(image, level10);
    });
    EXPECT_NE(Crop(played, cue), bareCue) << "the header still reads \"Cue : \" with cue 1 current";
    EXPECT_NE(Crop(played, level8), Crop(played, level10)) << "no rising icon on 008";

    EXPECT_EQ(ClickFor(console, target.Centre(), "click 1", "header:target="), "18");
    const wxImage xo = ShotWhen(ShotFile(), [&](const wxImage& image) { return Crop(image, target) != stage; });
    const std::vector<uint32_t> xoLabel = Crop(xo, target);
    EXPECT_NE(xoLabel, stage) << "\"Xo\"";
    EXPECT_EQ(ClickFor(console, target.Centre(), "click 3", "header:target="), "19");
    const wxImage blind = ShotWhen(ShotFile(), [&](const wxImage& image) {
        return Crop(image, target) != stage && Crop(image, target) != xoLabel;
    });
    EXPECT_NE(Crop(blind, target), xoLabel) << "\"Blind\"";
    EXPECT_EQ(ClickFor(console, target.Centre(), "click 1", "header:target="), "17");
    EXPECT_EQ(Crop(ShotWhen(ShotFile(), [&](const wxImage& image) { return Crop(image, target) == stage; }), target),
              stage)
        << "\"Stage\" again";

    EXPECT_EQ(Page(console, PAGE_NEXT), "128");
    EXPECT_NE(Crop(ShotWhen(ShotFile(), [&](const wxImage& image) { return Crop(image, number1) != page0; }), number1),
              page0)
        << "cell 129 in the first place";
    EXPECT_EQ(Page(console, PAGE_NEXT), "256");
    EXPECT_EQ(Page(console, PAGE_NEXT), "384");
    EXPECT_EQ(Page(console, PAGE_NEXT), "0") << "past the last page";
    EXPECT_EQ(Crop(ShotWhen(ShotFile(), [&](const wxImage& image) { return Crop(image, number1) == page0; }), number1),
              page0)
        << "cell 001 in the first place";
    EXPECT_EQ(Page(console, PAGE_PREVIOUS), "384") << "before the first page";
    EXPECT_EQ(Page(console, PAGE_NEXT), "0");

    // The state cell opens the grand master panel.
    EXPECT_NE(ClickFor(console, state.Centre(), "click 1", "gm:open:"), "(none)") << console.Err();
    ASSERT_TRUE(PostConsoleCommand(console.Pid(), CONSOLE_CMD_GRAND_MASTER, GRAND_MASTER_FREEZE_ON));
    ASSERT_TRUE(PostConsoleCommand(console.Pid(), CONSOLE_CMD_GRAND_MASTER, GRAND_MASTER_BLACKOUT_ON));
    const wxImage out = ShotWhen(ShotFile(), [&](const wxImage& image) {
        return Rgb(image, state.Inside(2, 2)) == BLACKOUT_FILL && HasTextColour(Crop(image, state), BLACKOUT_TEXT);
    });
    EXPECT_EQ(Hex(Rgb(out, state.Inside(2, 2))), Hex(BLACKOUT_FILL)) << "\"[BlackOut]\"";
    EXPECT_TRUE(HasTextColour(Crop(out, state), BLACKOUT_TEXT)) << "\"[BlackOut]\" in white, not \"[Freeze]\"";
    EXPECT_EQ(QuitByButton(console), 0) << console.Err();
}

}  // namespace

namespace {

// The mouse's ways on the grid after cue 1, each waited for by the grid's line: a click, Ctrl
// adding and taking away, Shift toggling the run from the cursor (the PAR on 9 left out), a double
// click taking the channels with a level, the right button clearing; Shift with the right button
// opens the channel menu on 12, whose "Patched To" opens the patch editor.
TEST_F(ChannelPathsRunTest, ClicksWithAndWithoutModifiersSelectAndTheChannelMenuOpensThePatch)
{
    ConsoleSession console(*site, {});
    ASSERT_NO_FATAL_FAILURE(StartOnCueOne(console));
    const std::string shift = "keydown shift click 1 keyup shift", ctrl = "keydown ctrl click 1 keyup ctrl";
    EXPECT_EQ(CellClick(console, 6, "click 1", "click"), "cursor=5:selected=6");
    EXPECT_EQ(CellClick(console, 7, ctrl, "click"), "cursor=6:selected=6,7");
    EXPECT_EQ(CellClick(console, 10, ctrl, "click"), "cursor=9:selected=6,7,10");
    EXPECT_EQ(CellClick(console, 5, shift, "click"), "cursor=4:selected=5,8,10");
    EXPECT_EQ(CellClick(console, 8, ctrl, "click"), "cursor=4:selected=5,10") << "Ctrl takes a selected one away";
    const ScreenPlace tab5 = Cell(console, "cell-number", 5), tab6 = Cell(console, "cell-number", 6),
                      tab10 = Cell(console, "cell-number", 10);
    const wxImage shot = ShotWhen(ShotFile(), [&](const wxImage& image) {
        return Rgb(image, tab10.Inside(1, 1)) == SELECTED_TAB && Rgb(image, tab6.Inside(1, 1)) == TAB;
    });
    EXPECT_EQ(Hex(Rgb(shot, tab5.Inside(1, 1))), Hex(SELECTED_TAB));
    EXPECT_EQ(Hex(Rgb(shot, tab10.Inside(1, 1))), Hex(SELECTED_TAB));
    EXPECT_EQ(Hex(Rgb(shot, tab6.Inside(1, 1))), Hex(TAB));

    EXPECT_EQ(CellClick(console, 12, "click --repeat 2 --delay 60 1", "double"), "cursor=5:selected=1,2,3,4,5,6");
    EXPECT_EQ(CellClick(console, 12, "click 3", "right"), "cursor=5:selected=");

    const std::string items =
        ClickFor(console, Cell(console, "cell-number", 12).Centre(), "keydown shift click 3 keyup shift", "grid-menu|");
    EXPECT_NE(items.find("Channel  : 012"), std::string::npos) << items;
    EXPECT_NE(items.find("Patched To : 12"), std::string::npos) << items;
    const size_t opened = console.Lines("patch:open:").size();
    for (int press = 0; press < 3 && console.Lines("patch:open:").size() == opened; ++press) {
        Xdotool("key --delay 100 Down Down Down Down Return");
        WaitFor([&] { return console.Lines("patch:open:").size() > opened; }, 5000);
    }
    ASSERT_GT(console.Lines("patch:open:").size(), opened) << console.Err();
    EXPECT_EQ(console.Lines("patch:open:").back(), "11") << "the editor opens on channel 12";
    ASSERT_TRUE(KeyIntoPatchEditor(console, "Escape", "patch:closed")) << console.Err();
    EXPECT_EQ(QuitByButton(console), 0) << console.Err();
}

// Park and Clear, and Outputs while a fade is held: channel 3 parked at cue 1's level holds
// through the GO to cue 2, which takes it to 0; "Outputs" in the held fade gives the transfer
// warning and, idle, opens its window; a park with the PAR selected is refused with its warning;
// Clear empties the selection and sends the devices home.
TEST_F(ChannelPathsRunTest, AParkHoldsThroughAGoOutputsWaitsForTheFadeAndClearSendsTheDevicesHome)
{
    ConsoleSession console(*site, {});
    ASSERT_NO_FATAL_FAILURE(StartOnCueOne(console));
    ASSERT_TRUE(console.MapEngine()) << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.Level(3) == 1 && console.Level(1) == 255; }, 30000));
    EXPECT_EQ(CellClick(console, 3, "click 1", "click"), "cursor=2:selected=3");
    const std::string parked = "park:" + std::to_string(IDM_PARK_ITEM) + ":";
    ASSERT_TRUE(ChooseFromButtonMenu(console, PARK, "popup-menu|Park|Release", "Down Return", parked)) << console.Err();
    EXPECT_EQ(console.Lines(parked).back(), "1");

    size_t seen = console.Transport().size();
    ASSERT_TRUE(console.Click(GO));
    ASSERT_TRUE(console.WaitTransport(seen, [](const TransportLine& t) { return t.state == 1; })) << console.Err();
    seen = console.Transport().size();
    ASSERT_TRUE(console.Click(HOLD));
    ASSERT_TRUE(console.WaitTransport(seen, [](const TransportLine& t) { return t.state == 3; })) << console.Err();
    // In the held fade channel 8 still rises to cue 2: its icon stands left of the level text.
    const auto iconPart = [](const ScreenPlace& p) { return ScreenPlace{p.x, p.y, p.width / 3, p.height}; };
    const ScreenPlace icon8 = iconPart(Cell(console, "cell-level", 8)),
                      icon10 = iconPart(Cell(console, "cell-level", 10));
    const wxImage held =
        ShotWhen(ShotFile(), [&](const wxImage& image) { return Crop(image, icon8) != Crop(image, icon10); });
    EXPECT_NE(Crop(held, icon8), Crop(held, icon10)) << "no rising icon on 008 in the fade";
    const char* const refused = "box:warn:\\nFonction indisponible pendant un transfert.";
    const size_t boxes = console.Lines(refused).size();
    ASSERT_TRUE(console.Click(OUTPUTS));
    ASSERT_TRUE(WaitFor([&] { return console.Lines(refused).size() > boxes; }, 30000)) << console.Err();
    ASSERT_TRUE(CloseBox());
    EXPECT_TRUE(console.Lines("outdimm:open:").empty()) << "the window opened in a fade";
    seen = console.Transport().size();
    ASSERT_TRUE(console.Click(GO));
    ASSERT_TRUE(console.WaitTransport(seen, [](const TransportLine& t) { return t.state == 0 && t.current == 2; }))
        << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.Level(8) == 255; }, 30000)) << "cue 2 not played";
    EXPECT_EQ(console.Level(3), 1) << "the parked channel followed cue 2";

    const size_t opened = console.Lines("outdimm:open:").size();
    ASSERT_TRUE(console.Click(OUTPUTS));
    ASSERT_TRUE(WaitFor([&] { return console.Lines("outdimm:open:").size() > opened; }, 30000)) << console.Err();
    ASSERT_TRUE(KeyIntoOutputs(console, "Escape", "outdimm:closed")) << console.Err();

    EXPECT_EQ(CellClick(console, 9, "click 1", "click"), "cursor=8:selected=9");
    const char* const devices = "box:warn:\\nImpossible de parquer des Devices.";
    ASSERT_TRUE(ChooseFromButtonMenu(console, PARK, "popup-menu|Park|Release", "Down Return", devices))
        << console.Err();
    ASSERT_TRUE(CloseBox());
    EXPECT_EQ(console.Lines(parked).back(), "0");
    EXPECT_EQ(console.Level(3), 1);

    const size_t homed = console.Lines("devchan:home").size();
    ASSERT_TRUE(console.Click(CLEAR));
    ASSERT_TRUE(WaitFor([&] { return console.Lines("devchan:home").size() > homed; }, 30000)) << console.Err();
    const std::string after = CellClick(console, 12, "click 3", "right");
    EXPECT_EQ(after.substr(after.find(":selected=") + 1), "selected=") << "the selection emptied";
    EXPECT_EQ(QuitByButton(console), 0) << console.Err();
}

}  // namespace
