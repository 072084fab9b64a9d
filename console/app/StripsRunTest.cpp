// The installed console run to its main dialog on DrivexV, its submaster strips driven as an
// operator drives them: faders dragged, master buttons held, ">>" pressed, pages turned, a cue
// loading a strip, SAVE. The engine's levels are read from its block and from `enginectl watch`.
// The show: a one-to-one patch; pages "SubMPage Main", "A" (current) and "B"; on "A" strip 1
// channel 1 at full, strip 2 Solo on channel 2, strip 3 AutoStart on channel 3 (preset 80, Tin 20,
// REC Excl), strip 7 Toggle, strip 8 Modulator; on "B" strip 1 channel 1 at 100, strip 4 the chase
// of channels 10, 11, 12, strips 5 and 6 sequences; cue 5 loads "B"'s strip 4 into strip 9 and
// clears strip 1.
#include "console/app/ConsoleRunTestSupport.h"
#include "console/app/ConsoleStartTestSupport.h"
#include "console/app/FeedbackNetworkTestSupport.h"
#include "console/setup/NetworkSetup.h"

#include "engines/common/TestFolders.h"
#include "screenpack/FacepackIds.h"
#include "tools/corerun/testsupport/DeviceShowBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using consoletest::ConsoleSession;
using consoletest::EngineWatch;
using consoletest::GoTo;
using consoletest::WaitFor;
using consoletest::Xdotool;

constexpr int PAGE_A = 2;
constexpr int PAGE_B = 3;
constexpr size_t PAGE_RECORD_SIZE = sizeof(SubMasterPage);
constexpr const char* SHOW_NAME = "Strips";

SubMasterSlot LevelSlot(const char* name, int channel, uint8_t level, uint32_t state = 0)
{
    SubMasterSlot slot{};
    std::snprintf(slot.name, sizeof slot.name, "%s", name);
    slot.levels[channel - 1] = level;
    slot.state = state;
    return slot;
}

bool BuildStripsFixture(device_show::DeviceShowBuilder& builder)
{
    if (!builder.Ready())
        return false;
    ShowObject& show = builder.show;
    SubMasterPage* pages = show.subMasterPages;
    std::memset(&pages[PAGE_A], 0, 2 * sizeof pages[0]);
    std::strcpy(pages[PAGE_A].name, "A");
    std::strcpy(pages[PAGE_B].name, "B");
    SubMasterSlot* a = pages[PAGE_A].slots;
    a[0] = LevelSlot("One", 1, 255);
    a[1] = LevelSlot("Solo", 2, 255, SUBSTATE_SOLO);
    a[2] = LevelSlot("Auto", 3, 255, SUBSTATE_AUTOSTART | SUBSTATE_REC_EXCL);
    a[2].presetLevel = 80;
    a[2].fadeInTicks = 20;
    a[6] = LevelSlot("Toggle", 7, 255, SUBSTATE_TOGGLE);
    a[7] = LevelSlot("Mod", 8, 255, SUBSTATE_MODULATOR);
    SubMasterSlot* b = pages[PAGE_B].slots;
    b[0] = LevelSlot("One B", 1, 100);
    b[3] = SubMasterSlot{};
    std::strcpy(b[3].name, "Chase");
    b[3].state = SUBSTATE_EFFECT;
    b[3].contentNumber = 1;
    b[4] = SubMasterSlot{};
    std::strcpy(b[4].name, "Loop");
    b[4].state = SUBSTATE_VSEQ;
    b[4].contentNumber = 0;
    b[5] = SubMasterSlot{};
    std::strcpy(b[5].name, "Normal");
    b[5].state = SUBSTATE_VSEQ;
    b[5].contentNumber = 1;
    show.subMasterPageCount = 4;
    show.setup.currentSubMasterPage = PAGE_A;

    // Effect 1 lights channel 20 alone; effect 2 is the chase of channels 10, 11 and 12, five
    // ticks a step.
    for (int e = 0; e < 2; ++e) {
        EffectRecord& effect = show.effects[e];
        std::memset(&effect, 0, sizeof effect);
        std::snprintf(effect.name, sizeof effect.name, "%s", e == 0 ? "Single" : "Chase");
        effect.speed = 100;
        if (e == 0) {
            effect.stepCount = 1;
            effect.channelCount = 1;
            effect.channels[0] = 19;
            effect.stepLevels[0][0] = 255;
            effect.stepTimes[0] = 5;
            continue;
        }
        effect.stepCount = 3;
        effect.channelCount = 3;
        for (int k = 0; k < 3; ++k) {
            effect.channels[k] = static_cast<uint16_t>(9 + k);
            effect.stepLevels[k][k] = 255;
            effect.stepTimes[k] = 5;
        }
    }
    show.effectCount.store(2);

    // Cues 1-5 dark; cue 5: "B"'s strip 4 into strip 9, strip 1 cleared.
    for (int n = 1; n <= 5; ++n)
        builder.AddCue(static_cast<float>(n), 0);
    CueRecord& five = show.cues.load()[show.cueCount.load() - 1];
    five.autoSubMask = 0x3;
    five.autoSubActions[0] = {static_cast<uint16_t>(PAGE_B), static_cast<uint8_t>(8 * 16 + 3), 1};
    five.autoSubActions[1] = {static_cast<uint16_t>(PAGE_A), static_cast<uint8_t>(0 * 16 + 0), 6};
    return true;
}

class StripsRunTest : public consoletest::ShowAtStartConsoleTest<StripsRunTest> {
public:
    static constexpr const char* MARK = "p18r";
    static constexpr const char* FOLDER = "bv strips";
    static constexpr const char* SHOW = SHOW_NAME;
    static bool BuildShow(device_show::DeviceShowBuilder& builder) { return BuildStripsFixture(builder); }

protected:
    void SetUp() override
    {
        ShowAtStartConsoleTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        opened = site->Root() + "/strips-opened.bvw";
        fs::copy_file(showFile, opened, fs::copy_options::overwrite_existing);
    }

    std::string opened;
};

std::string Thumb(int strip, int position)
{
    return "strip-thumb:" + std::to_string(strip) + ":" + std::to_string(position) + ":";
}
std::string StripButton(int strip)
{
    return "strip-button:" + std::to_string(strip) + ":";
}

// Drags strip's thumb from position `from` to position `to` (0 the top, full) by real input, in
// steps, until the engine shows channel at level; again when a drag was lost.
bool DragThumb(ConsoleSession& console, int strip, int from, int to, int channel, int level)
{
    const std::optional<consoletest::ScreenRect> start = console.PlaceOf(Thumb(strip, from));
    const std::optional<consoletest::ScreenRect> end = console.PlaceOf(Thumb(strip, to));
    if (!start || !end)
        return false;
    const int x = start->x + start->width / 2;
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string moves = "mousemove " + std::to_string(x) + " " + std::to_string(start->y) + " mousedown 1";
        for (int i = 1; i <= 6; ++i)
            moves += " sleep 0.03 mousemove " + std::to_string(x) + " " +
                     std::to_string(start->y + (end->y - start->y) * i / 6);
        moves += " sleep 0.03 mouseup 1";
        Xdotool(moves);
        if (WaitFor([&] { return console.Level(channel) == level; }, 5000))
            return true;
    }
    return false;
}

// Holds the mouse down on strip's master button until channel reaches `held`, then lets go until it
// is back at `released`.
bool HoldButton(ConsoleSession& console, int strip, int channel, int held, int released)
{
    const std::optional<consoletest::ScreenRect> button = console.PlaceOf(StripButton(strip));
    if (!button)
        return false;
    for (int attempt = 0; attempt < 5; ++attempt) {
        Xdotool("mousemove " + button->Centre() + " mousedown 1");
        const bool down = WaitFor([&] { return console.Level(channel) == held; }, 5000);
        Xdotool("mouseup 1");
        if (down)
            return WaitFor([&] { return console.Level(channel) == released; }, 5000);
    }
    return false;
}

// The page line "subpage:<current>:<state>:<name>" for page `current`, added after `seen` of them.
bool WaitPage(ConsoleSession& console, size_t seen, int current, const std::string& name)
{
    return WaitFor(
        [&] {
            const std::vector<std::string> lines = console.Lines("subpage:");
            for (size_t i = seen; i < lines.size(); ++i) {
                int got = -1, state = -1;
                char text[32] = {};
                if (std::sscanf(lines[i].c_str(), "%d:%d:%31[^\n]", &got, &state, text) >= 2 && got == current &&
                    name == text)
                    return true;
            }
            return false;
        },
        20000);
}

bool ClickPageButton(ConsoleSession& console, int id)
{
    int place[4] = {};
    if (!console.Place("page-button:", id, place))
        return false;
    return Xdotool("mousemove " + std::to_string(place[0] + place[2] / 2) + " " +
                   std::to_string(place[1] + place[3] / 2) + " click 1");
}

// SAVE straight after the open gives the file it opened, but for the save's time stamps; then strip
// 1 at 60 % gives channel 1 at 153, its button held full; strip 2's Solo blanks strip 1 while held;
// ">>" raises the AutoStart strip 3 to its preset, 80 %; the page buttons turn to "B" and back; cue
// 5 empties strip 1 and loads "B"'s chase into strip 9, which plays it at the engine.
TEST_F(StripsRunTest, TheStripsDrivenByTheMouseReachTheEngineAndTheSavedShow)
{
    ConsoleSession console(*site, {});
    ASSERT_GT(console.Pid(), 0);
    ASSERT_TRUE(WaitFor([&] { return console.ButtonsPlaced(); }, 120000)) << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.PlaceOf("strip-pause:0:").has_value(); }, 30000)) << console.Err();
    console.EndAnswering();
    ASSERT_TRUE(WaitPage(console, 0, PAGE_A, "A")) << console.Err();
    ASSERT_TRUE(console.MapEngine());
    EngineWatch watch(BuiltProgramFolder() + "/enginectl", site->Root() + "/strips-watch.out");
    ASSERT_TRUE(watch.Started());

    // The strips stored into "A" as opened (the header clicked): the store marks the show changed
    // and the auto-save writes it, or SAVE when it does not come. Byte for byte the fixture but for
    // the write's two time stamps.
    const std::string savedCopy = site->Root() + "/strips-saved.bvw";
    {
        int header[4] = {};
        ASSERT_TRUE(console.Place("page-button:", facepack::IDC_MAIN_SUB_HEADER, header));
        const fs::file_time_type beforeStore = fs::last_write_time(showFile);
        Xdotool("mousemove " + std::to_string(header[0] + header[2] / 2) + " " +
                std::to_string(header[1] + header[3] / 2) + " click 1");
        if (!WaitFor([&] { return fs::last_write_time(showFile) != beforeStore; }, 30000))
            ASSERT_TRUE(consoletest::SaveByButton(console, showFile, beforeStore)) << console.Err();
    }
    fs::copy_file(showFile, savedCopy, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(consoletest::TakeWriteStamps(opened, savedCopy));
    EXPECT_EQ(std::system(("cmp -l '" + opened + "' '" + savedCopy + "' >&2").c_str()), 0)
        << "the saved show against the one opened";

    // Strip 1 from 0 to 60 %: 153; its button held: full, released: 153 again.
    ASSERT_TRUE(DragThumb(console, 0, 100, 40, 1, 153)) << console.Level(1) << "\n" << console.Err();
    EXPECT_TRUE(HoldButton(console, 0, 1, 255, 153)) << console.Level(1);

    // Strip 2 (Solo) held: channel 2 full, strip 1's channel 1 dark; back to 153 after.
    const std::optional<consoletest::ScreenRect> solo = console.PlaceOf(StripButton(1));
    ASSERT_TRUE(solo.has_value());
    Xdotool("mousemove " + solo->Centre() + " mousedown 1");
    EXPECT_TRUE(WaitFor([&] { return console.Level(2) == 255 && console.Level(1) == 0; }, 10000))
        << console.Level(1) << " " << console.Level(2);
    Xdotool("mouseup 1");
    EXPECT_TRUE(WaitFor([&] { return console.Level(2) == 0 && console.Level(1) == 153; }, 10000))
        << console.Level(1) << " " << console.Level(2);

    // ">>": strip 3 fades in to its preset, 80 % of 255.
    const std::optional<consoletest::ScreenRect> start = console.PlaceOf("strip-start:0:");
    ASSERT_TRUE(start.has_value());
    bool rising = false;
    for (int attempt = 0; attempt < 5 && !rising; ++attempt) {
        Xdotool("mousemove " + start->Centre() + " click 1");
        rising = WaitFor([&] { return console.Level(3) > 0; }, 5000);
    }
    ASSERT_TRUE(rising);
    EXPECT_TRUE(WaitFor([&] { return console.Level(3) == 204; }, 20000)) << console.Level(3);

    // The page buttons: ">>" from "A" gives "B", "<<" from "B" gives "A".
    size_t seen = console.Lines("subpage:").size();
    ASSERT_TRUE(ClickPageButton(console, facepack::IDC_MAIN_PAGE_NEXT));
    EXPECT_TRUE(WaitPage(console, seen, PAGE_B, "B")) << console.Err();
    seen = console.Lines("subpage:").size();
    ASSERT_TRUE(ClickPageButton(console, facepack::IDC_MAIN_PAGE_PREVIOUS));
    EXPECT_TRUE(WaitPage(console, seen, PAGE_A, "A")) << console.Err();
    EXPECT_TRUE(WaitFor([&] { return console.Level(1) == 153; }, 10000)) << console.Level(1);

    // Cue 5: strip 1 emptied, strip 9 holds the chase, which its fader raised plays at the engine.
    for (int cue = 1; cue <= 5; ++cue)
        ASSERT_TRUE(GoTo(console, cue)) << cue << "\n" << console.Err();
    EXPECT_TRUE(WaitFor([&] { return console.Level(1) == 0; }, 10000)) << console.Level(1);
    const size_t before = watch.FrameCount();
    ASSERT_TRUE(console.PlaceOf(Thumb(8, 0)).has_value());
    ASSERT_TRUE(DragThumb(console, 8, 100, 0, 10, 255) || DragThumb(console, 8, 100, 0, 11, 255) ||
                DragThumb(console, 8, 100, 0, 12, 255))
        << watch.Out();
    for (int channel : {10, 11, 12})
        EXPECT_TRUE(watch.WaitForSlot(channel, 255, 10000)) << channel << "\n" << watch.Out();
    EXPECT_GT(watch.FrameCount(), before);

    // Of the whole file only strip 1's slot (emptied by the cue) and strip 9's (now "B"'s chase)
    // differ from the show opened, and the write's stamps.
    const std::string page = consoletest::ReadAll(opened);
    std::string pageA(PAGE_RECORD_SIZE, '\0');
    {
        device_show::DeviceShowBuilder fixture;
        ASSERT_TRUE(BuildStripsFixture(fixture));
        std::memcpy(pageA.data(), &fixture.show.subMasterPages[PAGE_A], PAGE_RECORD_SIZE);
    }
    const size_t pageAt = page.find(pageA);
    ASSERT_NE(pageAt, std::string::npos) << "page A as the file holds it";
    // The header clicked: the strips stored into "A" (the operator's store; what a cue changed alone
    // a save does not store).
    int header[4] = {};
    ASSERT_TRUE(console.Place("page-button:", facepack::IDC_MAIN_SUB_HEADER, header));
    seen = console.Lines("subpage:").size();
    const fs::file_time_type beforeStore = fs::last_write_time(showFile);
    Xdotool("mousemove " + std::to_string(header[0] + header[2] / 2) + " " + std::to_string(header[1] + header[3] / 2) +
            " click 1");
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::vector<std::string> lines = console.Lines("subpage:");
            return lines.size() > seen && lines.back() == "2:0:A";
        },
        20000))
        << console.Err();
    // The store marks the show changed, and the auto-save writes it; SAVE when it does not come.
    if (!WaitFor([&] { return fs::last_write_time(showFile) != beforeStore; }, 30000))
        ASSERT_TRUE(consoletest::SaveByButton(console, showFile, beforeStore)) << console.Err();
    fs::copy_file(showFile, savedCopy, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(consoletest::TakeWriteStamps(opened, savedCopy));
    const auto inSlot = [&](size_t offset, int slot) {
        const size_t first =
            pageAt + offsetof(SubMasterPage, slots) + static_cast<size_t>(slot) * sizeof(SubMasterSlot);
        return offset >= first && offset < first + sizeof(SubMasterSlot);
    };
    // The channels' flags are the live ones taken at the save (which strips own which channels).
    const size_t flagsAt = consoletest::ChannelFlagsAt(page);
    ASSERT_NE(flagsAt, std::string::npos);
    const auto inFlags = [&](size_t offset) {
        return offset >= flagsAt && offset < flagsAt + CONSOLE_CHANNELS * sizeof(int32_t);
    };
    const std::vector<size_t> differ =
        consoletest::DifferingOffsets(opened, savedCopy, site->Root() + "/strips-cmp.out");
    bool nine = false;
    for (size_t offset : differ) {
        EXPECT_TRUE(inSlot(offset, 0) || inSlot(offset, 8) || inFlags(offset))
            << offset << " (page A at " << pageAt << ")\n"
            << consoletest::ReadAll(site->Root() + "/strips-cmp.out").substr(0, 2000);
        nine = nine || inSlot(offset, 8);
    }
    EXPECT_TRUE(nine) << "strip 9's slot stored";
    const std::unique_ptr<device_show::DeviceShowBuilder> saved = consoletest::ReadSaved(showFile);
    ASSERT_NE(saved, nullptr);
    const SubMasterPage& a = saved->show.subMasterPages[PAGE_A];
    const SubMasterPage& b = saved->show.subMasterPages[PAGE_B];
    // Strip 9 stored as "B"'s strip 4, but for its levels: a strip stores its layer's source
    // levels, which an effect writes with its steps.
    SubMasterSlot nineSlot = a.slots[8];
    std::memcpy(nineSlot.levels, b.slots[3].levels, sizeof nineSlot.levels);
    EXPECT_EQ(std::memcmp(&nineSlot, &b.slots[3], sizeof(SubMasterSlot)), 0) << a.slots[8].name;
    EXPECT_EQ(a.slots[0].state, 0u);
    EXPECT_EQ(a.slots[0].levels[0], 0);
    EXPECT_EQ(saved->show.setup.currentSubMasterPage, PAGE_A);
    // The flags taken at the save mark the channels a strip gave at that tick: channel 3 (strip 3 at
    // 80 %) and the chase's lit channel, never channel 1, whose strip the cue emptied.
    std::vector<int> owned;
    for (int c = 0; c < CONSOLE_CHANNELS; ++c)
        if (saved->show.channelStates[c] & CHF_SUBMASTER_OWNED)
            owned.push_back(c + 1);
    EXPECT_EQ(saved->show.channelStates[0], 0) << "channel 1";
    EXPECT_NE(std::find(owned.begin(), owned.end(), 3), owned.end()) << "channel 3";
    int chase = 0;
    for (int channel : owned) {
        EXPECT_TRUE(channel == 3 || (channel >= 10 && channel <= 12)) << "channel " << channel;
        chase += channel >= 10 && channel <= 12;
    }
    EXPECT_GE(chase, 1) << "the chase's lit channel";

    EXPECT_EQ(console.Quit(), 0) << console.Err();
}

// With the network setup's feedback on, the strips announce themselves to the network: strip 1's
// fader at 60 %, then its button pressed and let go, heard by oscdump on a peer.
TEST_F(StripsRunTest, AStripsFaderAndButtonSendTheirOscFeedback)
{
    consoletest::FeedbackNetwork net;
    std::string error;
    if (!net.Create(&error))
        GTEST_SKIP() << "no network namespace can be made here: " << error;
    const consoletest::OscFeedbackSetup setup(site->UserMainFolder() + "/System/ApplData");
    ASSERT_TRUE(setup.written);

    netsvc::testing::BackgroundProgram dump;
    ASSERT_TRUE(net.StartOscDump(dump, site->Root() + "/strips-oscdump.log")) << dump.Log();

    ConsoleSession console(*site, {}, net.ConsolePrefix());
    ASSERT_GT(console.Pid(), 0);
    ASSERT_TRUE(WaitFor([&] { return console.ButtonsPlaced(); }, 120000)) << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.PlaceOf("strip-pause:0:").has_value(); }, 30000)) << console.Err();
    console.EndAnswering();
    ASSERT_TRUE(WaitPage(console, 0, PAGE_A, "A")) << console.Err();
    ASSERT_TRUE(console.MapEngine());
    EXPECT_EQ(dump.Log().find("/Brevantor/SubMaster/"), std::string::npos) << "nothing before the fader\n"
                                                                           << dump.Log();

    ASSERT_TRUE(DragThumb(console, 0, 100, 40, 1, 153)) << console.Level(1) << "\n" << console.Err();
    EXPECT_TRUE(dump.WaitForLog("/Brevantor/SubMaster/1/Volume/60", 10000)) << dump.Log() << console.Err();
    EXPECT_TRUE(HoldButton(console, 0, 1, 255, 153)) << console.Level(1);
    EXPECT_TRUE(dump.WaitForLog("/Brevantor/SubMaster/1/On", 10000)) << dump.Log();
    EXPECT_TRUE(dump.WaitForLog("/Brevantor/SubMaster/1/Off", 10000)) << dump.Log();
    // On before Off, and no other strip spoke.
    const std::string log = dump.Log();
    EXPECT_LT(log.find("/Brevantor/SubMaster/1/On"), log.find("/Brevantor/SubMaster/1/Off")) << log;
    for (size_t at = log.find("/Brevantor/SubMaster/"); at != std::string::npos;
         at = log.find("/Brevantor/SubMaster/", at + 1))
        EXPECT_EQ(log.compare(at, 23, "/Brevantor/SubMaster/1/"), 0) << log.substr(at, 40);

    EXPECT_EQ(console.Quit(), 0) << console.Err();
    dump.Stop();
}

// Strip 3 made the grid's layer by a click on its header, channel 3 set to 50 % in the level
// editor: the page is marked edited, and SAVE stores it. Of the whole file only page "A"'s slot 2
// and the live channel flags differ from the show opened, but for the write's stamps.
TEST_F(StripsRunTest, AStripEditedInTheGridIsTheOnlySlotTheSaveChanges)
{
    ConsoleSession console(*site, {});
    ASSERT_GT(console.Pid(), 0);
    ASSERT_TRUE(WaitFor([&] { return console.ButtonsPlaced(); }, 120000)) << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.PlaceOf("strip-pause:0:").has_value(); }, 30000)) << console.Err();
    int field[4] = {};
    ASSERT_TRUE(console.Place("editor-field:", facepack::IDC_CHANED_LEVEL, field)) << console.Err();
    console.EndAnswering();
    ASSERT_TRUE(WaitPage(console, 0, PAGE_A, "A")) << console.Err();
    ASSERT_TRUE(console.MapEngine());

    ASSERT_TRUE(console.PlaceOf("strip-header:2:").has_value()) << console.Err();
    Xdotool("mousemove " + console.PlaceOf("strip-header:2:")->Centre() + " click 1");
    ASSERT_TRUE(console.ClickFor("cell-number:3:", "click 1", "grid:click:")) << console.Err();
    // The next edit after a header click may be taken as the click's own and mark nothing: two
    // edits, the second marks the page edited at the latest. The stage is not edited (channel 3
    // stays dark: strip 3's fader is down).
    const size_t seen = console.Lines("subpage:").size();
    ASSERT_TRUE(consoletest::TypeInField(console, field, "40", "Return", "editor:levels:")) << console.Err();
    ASSERT_TRUE(consoletest::TypeInField(console, field, "50", "Return", "editor:levels:")) << console.Err();
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::vector<std::string> lines = console.Lines("subpage:");
            return std::find(lines.begin() + static_cast<std::ptrdiff_t>(std::min(seen, lines.size())), lines.end(),
                             "2:1:A") != lines.end();
        },
        20000))
        << console.Err();
    EXPECT_EQ(console.Level(3), 0);

    // SAVE stores the page if the auto-save has not stored it since.
    ASSERT_TRUE(consoletest::SaveByButton(console, showFile, fs::last_write_time(showFile))) << console.Err();
    const std::string savedCopy = site->Root() + "/strips-edited.bvw";
    fs::copy_file(showFile, savedCopy, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(consoletest::TakeWriteStamps(opened, savedCopy));
    const std::string file = consoletest::ReadAll(opened);
    std::string pageA(PAGE_RECORD_SIZE, '\0');
    {
        device_show::DeviceShowBuilder fixture;
        ASSERT_TRUE(BuildStripsFixture(fixture));
        std::memcpy(pageA.data(), &fixture.show.subMasterPages[PAGE_A], PAGE_RECORD_SIZE);
    }
    const size_t pageAt = file.find(pageA);
    ASSERT_NE(pageAt, std::string::npos);
    const size_t slotAt = pageAt + offsetof(SubMasterPage, slots) + 2 * sizeof(SubMasterSlot);
    const size_t flagsAt = consoletest::ChannelFlagsAt(file);
    ASSERT_NE(flagsAt, std::string::npos);
    bool slot = false;
    for (size_t offset : consoletest::DifferingOffsets(opened, savedCopy, site->Root() + "/strips-edited-cmp.out")) {
        const bool inSlot = offset >= slotAt && offset < slotAt + sizeof(SubMasterSlot);
        EXPECT_TRUE(inSlot || (offset >= flagsAt && offset < flagsAt + CONSOLE_CHANNELS * sizeof(int32_t)))
            << offset << " (slot 2 at " << slotAt << ", flags at " << flagsAt << ")\n"
            << consoletest::ReadAll(site->Root() + "/strips-edited-cmp.out").substr(0, 2000);
        slot = slot || inSlot;
    }
    EXPECT_TRUE(slot) << "strip 3's slot stored";
    const std::unique_ptr<device_show::DeviceShowBuilder> saved = consoletest::ReadSaved(showFile);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->show.subMasterPages[PAGE_A].slots[2].levels[2], 128);

    EXPECT_EQ(console.Quit(), 0) << console.Err();
}

// A full page: 16 named strips on page 2 (current), each on its own channel, presets 10, 20, 30, 40
// in turn; two devices, three cues, two groups.
bool BuildFullPageFixture(device_show::DeviceShowBuilder& builder)
{
    if (!builder.Ready() || !builder.Patch(100, "PAR RGB", 100) || !builder.Patch(110, "Spot 575", 110))
        return false;
    ShowObject& show = builder.show;
    SubMasterPage& page = show.subMasterPages[PAGE_A];
    std::memset(&page, 0, sizeof page);
    std::strcpy(page.name, "Full");
    constexpr uint8_t PRESETS[] = {10, 20, 30, 40};
    for (int i = 0; i < 16; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "S%d", i + 1);
        page.slots[i] = LevelSlot(name, 20 + i, static_cast<uint8_t>(100 + i));
        page.slots[i].presetLevel = PRESETS[i % 4];
    }
    show.subMasterPageCount = 3;
    show.setup.currentSubMasterPage = PAGE_A;
    for (int n = 1; n <= 3; ++n)
        builder.AddCue(static_cast<float>(n), 10).levels[99] = static_cast<uint8_t>(60 * n);
    for (int g = 0; g < 2; ++g) {
        GroupRecord& group = show.groups[g];
        std::memset(&group, 0, sizeof group);
        std::snprintf(group.name, sizeof group.name, "Group %d", g + 1);
        for (int c = 0; c < 4; ++c) {
            group.levels[g * 4 + c] = 200;
            group.members[g * 4 + c] = 1;
        }
    }
    show.groupCount = 2;
    // The channels' flags as the console keeps them live: the patched devices' channels marked.
    show.channelStates[99] |= CHF_DEVICE;
    show.channelStates[109] |= CHF_DEVICE;
    return true;
}

// The full page opened with its strips shown, SAVE at once: byte for byte the file opened but for
// the write's time stamps. A strip then edited in the grid, quitting with "Quit : Save Show" off
// leaves the file as SAVE left it.
TEST_F(StripsRunTest, AFullPageOpenedAndSavedLosesNothingAndAQuitWithoutSaveLeavesTheFile)
{
    device_show::DeviceShowBuilder builder;
    ASSERT_TRUE(BuildFullPageFixture(builder));
    const std::string file = consoletest::ShowAtStart(*site, builder, "Full page", BREVANTOR_VERSION_TEXT);
    ASSERT_FALSE(file.empty());
    const std::string setup = site->UserMainFolder() + "/System/ApplData/ProgramSetup.bin";
    ASSERT_EQ(consoletest::RunQuiet(
                  {BuiltProgramFolder() + "/progsetup", setup, "set", "quitSaveShow", "0", "autoSave", "0"}),
              0);
    const std::string fixture = site->Root() + "/full-opened.bvw";
    fs::copy_file(file, fixture, fs::copy_options::overwrite_existing);

    ConsoleSession console(*site, {});
    ASSERT_GT(console.Pid(), 0);
    ASSERT_TRUE(WaitFor([&] { return console.ButtonsPlaced(); }, 120000)) << console.Err();
    ASSERT_TRUE(WaitFor([&] { return console.PlaceOf("strip-pause:0:").has_value(); }, 30000)) << console.Err();
    int field[4] = {};
    ASSERT_TRUE(console.Place("editor-field:", facepack::IDC_CHANED_LEVEL, field)) << console.Err();
    ASSERT_TRUE(console.PlaceOf("strip-header:2:").has_value()) << console.Err();
    console.EndAnswering();
    ASSERT_TRUE(WaitPage(console, 0, PAGE_A, "Full")) << console.Err();

    ASSERT_TRUE(consoletest::SaveByButton(console, file, fs::last_write_time(file))) << console.Err();
    const std::string saved = site->Root() + "/full-saved.bvw";
    fs::copy_file(file, saved, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(consoletest::TakeWriteStamps(fixture, saved));
    EXPECT_EQ(std::system(("cmp -l '" + fixture + "' '" + saved + "' >&2").c_str()), 0)
        << "the saved show against the one opened";

    // Strip 3's layer edited in the grid marks the page edited; the auto-save is off, so only a save
    // at the quit would write it.
    Xdotool("mousemove " + console.PlaceOf("strip-header:2:")->Centre() + " click 1");
    ASSERT_TRUE(console.ClickFor("cell-number:3:", "click 1", "grid:click:")) << console.Err();
    const size_t seen = console.Lines("subpage:").size();
    ASSERT_TRUE(consoletest::TypeInField(console, field, "40", "Return", "editor:levels:")) << console.Err();
    ASSERT_TRUE(consoletest::TypeInField(console, field, "50", "Return", "editor:levels:")) << console.Err();
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::vector<std::string> lines = console.Lines("subpage:");
            return std::find(lines.begin() + static_cast<std::ptrdiff_t>(std::min(seen, lines.size())), lines.end(),
                             "2:1:Full") != lines.end();
        },
        20000))
        << console.Err();

    const fs::file_time_type afterSave = fs::last_write_time(file);
    EXPECT_EQ(console.Quit(), 0) << console.Err();
    EXPECT_EQ(fs::last_write_time(file), afterSave);
    EXPECT_EQ(std::system(("cmp '" + file + "' '" + saved + "' >&2").c_str()), 0) << "the file after the quit";
}

}  // namespace
