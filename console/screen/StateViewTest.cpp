// The status panel: which icon the word shows in each slot, the events and flashes that change the
// word from several threads at once, the power and menu texts, the clock's texts, and the panel
// on screen in every size class (its layout in the main console's template, its icons at their
// computed places, AutoRun, the show's change notices and the right-click menu by real input).
#include "console/screen/StateView.h"

#include "console/core/HeadlessConsole.h"
#include "console/records/ConsoleMessages.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/UiImageTable.h"
#include "console/screen/testsupport/PackDialogTest.h"

#include "screenpack/FacepackIds.h"
#include "ui/PumpWait.h"
#include "ui/DrawingObjects.h"
#include "ui/TemplateDialog.h"
#include "ui/WindowHandle.h"

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace facepack;

constexpr int RUNS = STATUS_SLOT_COUNT;
// The value ChooseStatusIcons puts in icon[slot] for an empty slot. It differs from 0, which is a
// set's neutral icon and is drawn.
constexpr int NONE = -1;

// --- what the word shows ------------------------------------------------------------------

struct IconCase {
    // Names the row in a failure message through SCOPED_TRACE, since the whole table runs inside
    // one test.
    const char* what;
    uint64_t word;
    StatusSlot slot;
    // Compared only when the row expects an icon; for a NONE row the value has no effect on the
    // result.
    StatusIconSet set;
    int icon;
};

// The rows fix which state wins when bits meet. A lost network beats an open one, and suspended
// DMX beats a good output. Two flashes, two power items or two audio modes at once leave the slot
// empty instead of picking one. The remote slot is the exception to emptiness: with no remote bit
// it shows icon 0 of the mode 1 set. The file operation and saved slots have no rows because they
// answer with bit masks.
const IconCase kIconCases[] = {
    {"AutoSave on", STATUS_AUTOSAVE_ON, StatusSlot::AutoSave, StatusIconSet::AutoSave, 1},
    {"AutoSave saving", STATUS_AUTOSAVE_ON | STATUS_AUTOSAVING, StatusSlot::AutoSave, StatusIconSet::AutoSave, 2},
    {"a save request alone", STATUS_AUTOSAVING, StatusSlot::AutoSave, StatusIconSet::AutoSave, NONE},
    {"MIDI open", STATUS_MIDI_ON, StatusSlot::Midi, StatusIconSet::Midi, 1},
    {"MIDI out", STATUS_MIDI_ON | STATUS_MIDI_OUT, StatusSlot::Midi, StatusIconSet::Midi, 2},
    {"MIDI in", STATUS_MIDI_ON | STATUS_MIDI_IN, StatusSlot::Midi, StatusIconSet::Midi, 3},
    {"two MIDI flashes", STATUS_MIDI_ON | STATUS_MIDI_FLASHES, StatusSlot::Midi, StatusIconSet::Midi, NONE},
    {"a MIDI flash with the ports closed", STATUS_MIDI_IN, StatusSlot::Midi, StatusIconSet::Midi, NONE},
    {"network open", STATUS_NET_ON, StatusSlot::Network, StatusIconSet::Network, 1},
    {"network out", STATUS_NET_ON | STATUS_NET_OUT, StatusSlot::Network, StatusIconSet::Network, 2},
    {"network in", STATUS_NET_ON | STATUS_NETWORK_ACTIVITY, StatusSlot::Network, StatusIconSet::Network, 3},
    {"network lost", STATUS_NETWORK_LOST, StatusSlot::Network, StatusIconSet::Network, 4},
    {"network lost while open", STATUS_NETWORK_LOST | STATUS_NET_ON, StatusSlot::Network, StatusIconSet::Network, 4},
    {"two network flashes", STATUS_NET_ON | STATUS_NET_FLASHES, StatusSlot::Network, StatusIconSet::Network, NONE},
    {"DMX suspended", STATUS_DMX_NO_OUTPUT | STATUS_DMX_OK, StatusSlot::Dmx, StatusIconSet::Dmx, 1},
    {"DMX init", STATUS_DMX_INIT, StatusSlot::Dmx, StatusIconSet::Dmx, 2},
    {"DMX ok", STATUS_DMX_OK, StatusSlot::Dmx, StatusIconSet::Dmx, 3},
    {"DMX error", STATUS_DMX_ERROR, StatusSlot::Dmx, StatusIconSet::Dmx, 4},
    {"no DMX state", 0, StatusSlot::Dmx, StatusIconSet::Dmx, NONE},
    {"battery high", STATUS_POWER_BATTERY_HIGH, StatusSlot::Power, StatusIconSet::Power, 1},
    {"battery low", STATUS_POWER_BATTERY_LOW, StatusSlot::Power, StatusIconSet::Power, 2},
    {"battery critical", STATUS_POWER_BATTERY_CRITICAL, StatusSlot::Power, StatusIconSet::Power, 3},
    {"charging", STATUS_POWER_MAINS_CHARGING, StatusSlot::Power, StatusIconSet::Power, 4},
    {"mains", STATUS_POWER_MAINS, StatusSlot::Power, StatusIconSet::Power, 5},
    {"two power items", STATUS_POWER_MAINS | STATUS_POWER_BATTERY_LOW, StatusSlot::Power, StatusIconSet::Power, NONE},
    {"no power item", 0, StatusSlot::Power, StatusIconSet::Power, NONE},
    {"remote mode 1", STATUS_REMOTE_MODE1, StatusSlot::Remote, StatusIconSet::RemoteMode1, 1},
    {"remote mode 1, a command in", STATUS_REMOTE_MODE1 | STATUS_REMOTE_IN, StatusSlot::Remote,
     StatusIconSet::RemoteMode1, 2},
    {"remote mode 2", STATUS_REMOTE_MODE2, StatusSlot::Remote, StatusIconSet::RemoteMode2, 1},
    {"remote mode 2, a command in", STATUS_REMOTE_MODE2 | STATUS_REMOTE_IN, StatusSlot::Remote,
     StatusIconSet::RemoteMode2, 2},
    {"remote closed", 0, StatusSlot::Remote, StatusIconSet::RemoteMode1, 0},
    {"sounds on", STATUS_SOUNDS_ON, StatusSlot::Sound, StatusIconSet::Sound, 1},
    {"sounds off", 0, StatusSlot::Sound, StatusIconSet::Sound, NONE},
    {"audio 1", STATUS_AUDIO_MODE1, StatusSlot::Audio, StatusIconSet::Audio, 1},
    {"audio 3", STATUS_AUDIO_MODE3, StatusSlot::Audio, StatusIconSet::Audio, 3},
    {"two audio modes", STATUS_AUDIO_MODE1 | STATUS_AUDIO_MODE2, StatusSlot::Audio, StatusIconSet::Audio, NONE},
};

// Each word is judged by one slot alone, so a row says nothing about what the other nine slots
// show for it.
TEST(StatusIcons, EachSlotShowsTheIconItsStateChooses)
{
    for (const IconCase& c : kIconCases) {
        SCOPED_TRACE(c.what);
        const StatusIconChoice choice = ChooseStatusIcons(c.word);
        const int slot = static_cast<int>(c.slot);
        EXPECT_EQ(choice.icon[slot], c.icon);
        // An empty slot draws nothing, so the set stored beside it carries no meaning and is not
        // held to a value.
        if (c.icon != NONE) {
            EXPECT_EQ(choice.set[slot], c.set);
        }
    }
}

// These two slots can hold several icons at once, so the choice is a mask with bit i for icon i
// instead of a single index.
TEST(StatusIcons, FileOperationsAndSavedMarksAreDrawnOverEachOther)
{
    const StatusIconChoice choice =
        ChooseStatusIcons(STATUS_SHOW_LOADING | STATUS_SESSION_SAVING | STATUS_SHOW_SAVED | STATUS_SHOW_NOT_SAVED);
    // Show loading gives bit 1 and session saving gives bit 3, so the mask is 2 + 8 = 10, and
    // neither operation hides the other.
    EXPECT_EQ(choice.fileIcons, (1u << 1) | (1u << 3));
    // With both marks in the word, bits 1 and 2 are set together, which makes 6; the function does
    // not choose between them.
    EXPECT_EQ(choice.savedIcons, (1u << 1) | (1u << 2));
    // An idle word must leave bit 0 clear as well, so this slot shows no neutral icon, unlike the
    // remote slot.
    EXPECT_EQ(ChooseStatusIcons(0).fileIcons, 0);
}

// A MIDI message received: the "in" icon at the next refresh, the open icon at the one after.
TEST(StatusFlashes, AFlashIsShownAtOneRefreshAndGoneAtTheNext)
{
    std::atomic<uint64_t> word{STATUS_MIDI_ON};
    StatusFlashes flashes;
    // The flashes reach the word through this pointer, so it has to be set before Flash for the
    // bit to appear in the word.
    flashes.word.store(&word);
    flashes.Flash(STATUS_MIDI_IN);
    // The first countdown leaves the bit standing, so a refresh that follows a flash at once still
    // gets to show it; the second countdown removes it.
    flashes.CountDown();
    EXPECT_EQ(ChooseStatusIcons(word.load()).icon[static_cast<int>(StatusSlot::Midi)], 3);
    flashes.CountDown();
    EXPECT_EQ(ChooseStatusIcons(word.load()).icon[static_cast<int>(StatusSlot::Midi)], 1);
    // The whole word is compared, so the countdown must take back the flash bit and leave the open
    // bit as it was.
    EXPECT_EQ(word.load(), STATUS_MIDI_ON);
    // Without a word (no status line) the counter still says a flash came.
    StatusFlashes lone;
    // The word pointer is not set here. Flash has to cope with that and still load the counter
    // with its full value of 2.
    lone.Flash(STATUS_NET_OUT);
    EXPECT_EQ(lone.counterB.load(), 2);
}

// --- events --------------------------------------------------------------------------------

struct EventCase {
    // Chosen to contain bits the event must clear or must leave alone; starting from 0 would show
    // only what it sets.
    uint64_t before;
    uint64_t event;
    // The complete word after the event, not a mask, so a stray bit fails the row too.
    uint64_t after;
    // The work left to the panel, since ApplyStatusEvent changes just the word and the flashes. In
    // the table the saved, modified and two sound events return one; the other rows return None.
    StatusFollowUp followUp;
};

// An event is a code with its own rule, not a mask to be stored. 0x800000 replaces DMX ok by DMX
// error but keeps the suspended bit. Adding 0x8000000000000 to a code turns setting into clearing:
// 512 sets the saving bit, while 0x8000000000200 (that bit plus 512) clears it and keeps AutoSave
// on. An unknown code such as 12345 changes nothing.
const EventCase kEventCases[] = {
    {STATUS_SHOW_FILE_ITEMS | STATUS_DMX_OK, 1, STATUS_DMX_OK, StatusFollowUp::None},
    {STATUS_SHOW_LOADING, 4, STATUS_SHOW_SAVING, StatusFollowUp::None},
    {STATUS_SHOW_SAVED | STATUS_SHOW_NOT_SAVED, 16, 0, StatusFollowUp::None},
    {STATUS_SHOW_NOT_SAVED, 32, STATUS_SHOW_SAVED, StatusFollowUp::SavedLook},
    {STATUS_SHOW_SAVED, 64, STATUS_SHOW_NOT_SAVED, StatusFollowUp::ModifiedLook},
    {STATUS_AUTOSAVE_ON | STATUS_AUTOSAVING, 128, 0, StatusFollowUp::None},
    {0, 256, STATUS_AUTOSAVE_ON, StatusFollowUp::None},
    {0, 512, STATUS_AUTOSAVING, StatusFollowUp::None},
    {STATUS_MIDI_ON | STATUS_MIDI_FLASHES, 1024, 0, StatusFollowUp::None},
    {STATUS_MIDI_FLASHES, 2048, STATUS_MIDI_ON, StatusFollowUp::None},
    {STATUS_MIDI_ON, 4096, STATUS_MIDI_ON | STATUS_MIDI_OUT, StatusFollowUp::None},
    {STATUS_NET_ON | STATUS_NET_FLASHES | STATUS_NETWORK_LOST, 0x4000, 0, StatusFollowUp::None},
    {STATUS_NET_FLASHES | STATUS_NETWORK_LOST, 0x8000, STATUS_NET_ON, StatusFollowUp::None},
    {STATUS_NET_ON, 0x20000, STATUS_NET_ON | STATUS_NETWORK_ACTIVITY, StatusFollowUp::None},
    {0, 0x40000, STATUS_NETWORK_LOST, StatusFollowUp::None},
    {STATUS_DMX_NO_OUTPUT | STATUS_DMX_OK, 0x80000, 0, StatusFollowUp::None},
    {STATUS_DMX_OK, 0x100000, STATUS_DMX_OK | STATUS_DMX_NO_OUTPUT, StatusFollowUp::None},
    {STATUS_DMX_OK | STATUS_DMX_NO_OUTPUT, 0x800000, STATUS_DMX_ERROR | STATUS_DMX_NO_OUTPUT, StatusFollowUp::None},
    {STATUS_REMOTE_ITEMS, 0x100000000, 0, StatusFollowUp::None},
    {STATUS_REMOTE_MODE2 | STATUS_REMOTE_IN, 0x200000000, STATUS_REMOTE_MODE1, StatusFollowUp::None},
    {STATUS_REMOTE_MODE1, 0x800000000, STATUS_REMOTE_MODE1 | STATUS_REMOTE_IN, StatusFollowUp::None},
    {STATUS_SOUNDS_ON, 0x4000000000, 0, StatusFollowUp::SoundOff},
    {0, 0x8000000000, STATUS_SOUNDS_ON, StatusFollowUp::SoundOn},
    {STATUS_AUDIO_ITEMS, 0x100000000000, 0, StatusFollowUp::None},
    {STATUS_AUDIO_MODE1, 0x400000000000, STATUS_AUDIO_MODE2, StatusFollowUp::None},
    {STATUS_AUTOSAVING | STATUS_AUTOSAVE_ON, 0x8000000000200, STATUS_AUTOSAVE_ON, StatusFollowUp::None},
    {STATUS_NETWORK_LOST | STATUS_NET_ON, 0x8000000040000, STATUS_NET_ON, StatusFollowUp::None},
    {STATUS_DMX_NO_OUTPUT, 0x8000000100000, 0, StatusFollowUp::None},
    {STATUS_DMX_OK, 12345, STATUS_DMX_OK, StatusFollowUp::None},
};

// The power event is not in the table, so a null power reader is enough here; the next test covers
// that event with readers of its own.
TEST(StatusEvents, EachEventSetsAndClearsItsBitsAndNoOthers)
{
    for (const EventCase& c : kEventCases) {
        SCOPED_TRACE(::testing::Message() << "event 0x" << std::hex << c.event);
        std::atomic<uint64_t> word{c.before};
        StatusFlashes flashes;
        // Events such as 4096 and 0x20000 raise a flash, so the flashes are tied to the same word
        // that is checked afterwards.
        flashes.word.store(&word);
        EXPECT_EQ(ApplyStatusEvent(word, &flashes, c.event, nullptr), c.followUp);
        EXPECT_EQ(word.load(), c.after);
    }
}

// The power reading: no power class gives no icon; a folder that says nothing leaves none too.
TEST(StatusEvents, PowerReadingTakesOneItem)
{
    // Mains is set beforehand to show that the new item replaces the old one, and the DMX bit to
    // show that the event stays within the power bits.
    std::atomic<uint64_t> word{STATUS_POWER_MAINS | STATUS_DMX_OK};
    // This event raises no flash, so it works with null flashes. The lambda captures nothing,
    // which lets it convert to the plain function pointer the reader type asks for.
    ApplyStatusEvent(word, nullptr, 0x1000000, [](StatusPowerReading& r) {
        r = {0, 2, 10};
        return true;
    });
    EXPECT_EQ(word.load(), STATUS_POWER_BATTERY_LOW | STATUS_DMX_OK);
    // A failed reading clears the item that was shown before; the battery low bit of the previous
    // step must not linger.
    ApplyStatusEvent(word, nullptr, 0x1000000, [](StatusPowerReading&) { return false; });
    EXPECT_EQ(word.load(), STATUS_DMX_OK);
}

struct PowerCase {
    StatusPowerReading reading;
    // False stands for a reader that learned nothing; the item is then 0 and the text shows
    // question marks.
    bool read;
    uint64_t item;
    const char* text;
};

// Item and text are worked out by two separate functions from the same reading, so both are
// checked on the same row to keep them in step.
TEST(StatusPower, ReadingsGiveTheirItemAndText)
{
    const PowerCase cases[] = {
        {{0, 2, 10}, true, STATUS_POWER_BATTERY_LOW, "Power :  10% / Low"},
        {{0, 1, 90}, true, STATUS_POWER_BATTERY_HIGH, "Power :  90% / High"},
        {{0, 0, 50}, true, STATUS_POWER_BATTERY_HIGH, "Power :  50% / Normal"},
        {{0, 4, 3}, true, STATUS_POWER_BATTERY_CRITICAL, "Power :  3% / Critical"},
        {{0, 8, 40}, true, 0, "Power :  ???"},
        {{1, 8, 55}, true, STATUS_POWER_MAINS_CHARGING, "Power :  55% / Charging"},
        {{1, 128, 255}, true, STATUS_POWER_MAINS, "Power :  AC line"},
        {{255, 255, 255}, true, 0, "Power :  ???"},
        {{}, false, 0, "Power :  ???"},
    };
    for (const PowerCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StatusPowerItem(c.reading, c.read), c.item);
        char text[64];
        FormatStatusPowerText(c.reading, c.read, text);
        EXPECT_STREQ(text, c.text);
    }
}

// The texts are compared to the last blank, including the two blanks before the colon of
// "Network". The power item is absent because its text comes from a fresh reading and not from the
// word.
TEST(StatusMenu, ItemsSpellTheStatesOut)
{
    const uint64_t word = STATUS_DMX_OK | STATUS_SHOW_NOT_SAVED | STATUS_AUTOSAVE_ON | STATUS_MIDI_ON;
    const std::pair<int, const char*> items[] = {
        {IDM_STATUS_DMX, "DMX :  Ok"},           {IDM_STATUS_SHOW, "SHOW :  Not Saved"},
        {IDM_STATUS_AUTOSAVE, "AutoSave :  ON"}, {IDM_STATUS_NETWORK, "Network  :  OFF"},
        {IDM_STATUS_MIDI, "Midi :  ON"},
    };
    for (const auto& [item, expected] : items) {
        char text[64];
        FormatStatusMenuText(item, word, text);
        EXPECT_STREQ(text, expected);
    }
    char text[64];
    // Suspended output wins over ok here just as it does for the icon, so the menu and the slot
    // tell the same story.
    FormatStatusMenuText(IDM_STATUS_DMX, STATUS_DMX_NO_OUTPUT | STATUS_DMX_OK, text);
    EXPECT_STREQ(text, "DMX :  No");
    FormatStatusMenuText(IDM_STATUS_DMX, 0, text);
    // With no DMX bit set the buffer must still be written, as an empty string; otherwise the
    // previous text would remain in it.
    EXPECT_STREQ(text, "");
    FormatStatusMenuText(IDM_STATUS_SHOW, STATUS_SHOW_SAVED, text);
    EXPECT_STREQ(text, "SHOW :  Saved");
}

TEST(StatusClockTexts, ShortDateAndTwentyFourHourTime)
{
    const char* saved = std::getenv("LC_TIME");
    // Copied into a string because the pointer from getenv may become invalid once setenv changes
    // the variable.
    const std::string before = saved ? saved : "";
    setenv("LC_TIME", "C", 1);
    const char* all = std::getenv("LC_ALL");
    const std::string allBefore = all ? all : "";
    // LC_ALL takes precedence over LC_TIME, so the C form set above would not count while LC_ALL
    // is present.
    unsetenv("LC_ALL");
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 11 mean December 2025 and the date
    // reads 12/31/25.
    t.tm_year = 125;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 20;
    t.tm_min = 30;
    char date[64], time[64];
    FormatStatusDate(t, date);
    FormatStatusTime(t, time);
    EXPECT_STREQ(date, "12/31/25");
    EXPECT_STREQ(time, "20:30");
    // One-digit hours and minutes keep their leading zero.
    t.tm_hour = 7;
    t.tm_min = 5;
    FormatStatusTime(t, time);
    EXPECT_STREQ(time, "07:05");
    // A variable that was missing is removed again instead of being set to an empty string, so
    // later tests find the environment as it was.
    if (saved)
        setenv("LC_TIME", before.c_str(), 1);
    else
        unsetenv("LC_TIME");
    // LC_ALL was unset above, so there is something to put back only when it had a value.
    if (all)
        setenv("LC_ALL", allBefore.c_str(), 1);
}

// --- three threads on one word -------------------------------------------------------------

// The user-interface thread's events, the status clock's countdown and a sender's flashes, each on
// bits only it changes, for a bounded count: after every step a thread finds its own bits as it
// left them, so no step of another thread wrote back an old word over them.
TEST(StatusWordThreads, ThreeWritersLoseNoBit)
{
    // The loops are bounded by count and not by time, so the state after the last step is known
    // and can be checked once the threads have ended.
    constexpr int STEPS = 200000;
    std::atomic<uint64_t> word{0};
    StatusFlashes flashes;
    flashes.word.store(&word);
    std::atomic<int> lost{0};
    std::atomic<bool> go{false};
    // The threads wait here until all three exist; otherwise the first could finish much of its
    // work before the last one starts, and fewer steps would overlap.
    const auto start = [&] {
        while (!go.load())
            std::this_thread::yield();
    };
    // The user-interface thread: DMX items and AutoSave by events.
    std::thread ui([&] {
        start();
        // Each of these three events has the same value as the DMX bit it sets, which lets the
        // check below compare the masked word with the event itself.
        constexpr uint64_t dmx[] = {0x200000, 0x400000, 0x800000};
        for (int i = 0; i < STEPS; ++i) {
            ApplyStatusEvent(word, &flashes, dmx[i % 3], nullptr);
            // Odd steps switch AutoSave on with 256, even steps switch it off with 128, so the bit
            // changes at each step and a stale write would show.
            ApplyStatusEvent(word, &flashes, (i & 1) ? 256 : 128, nullptr);
            // One load serves both checks, so they judge the same state of the word.
            const uint64_t w = word.load();
            if ((w & STATUS_DMX_ITEMS) != dmx[i % 3] || ((w & STATUS_AUTOSAVE_ON) != 0) != ((i & 1) != 0))
                lost.fetch_add(1);
        }
    });
    // A sender: the MIDI flashes' owner raises and counts them down by itself here, on the MIDI bits.
    std::thread sender([&] {
        start();
        for (int i = 0; i < STEPS; ++i) {
            // No thread calls CountDown in this test, so the bit just raised can disappear only if
            // another thread writes an old word back.
            flashes.Flash(STATUS_MIDI_OUT);
            if ((word.load() & STATUS_MIDI_OUT) == 0)
                lost.fetch_add(1);
            // Event 1024 clears the open bit and both flash bits, which gives the next round a
            // clean start.
            ApplyStatusEvent(word, &flashes, 1024, nullptr);
            if (word.load() & (STATUS_MIDI_ON | STATUS_MIDI_FLASHES))
                lost.fetch_add(1);
        }
    });
    // The status clock side: the remote-control flash and its countdown, and the power items.
    std::thread clock([&] {
        start();
        for (int i = 0; i < STEPS; ++i) {
            // Replaces the whole power group: the item of the step before must be gone when the
            // new one appears, or the comparison below fails.
            SetStatusItem(word, STATUS_POWER_ITEMS, (i & 1) ? STATUS_POWER_MAINS : STATUS_POWER_BATTERY_LOW);
            const uint64_t w = word.load();
            if ((w & STATUS_POWER_ITEMS) != ((i & 1) ? STATUS_POWER_MAINS : STATUS_POWER_BATTERY_LOW))
                lost.fetch_add(1);
            // Set and cleared in two separate atomic steps; if another writer stored a word it had
            // read in between, the bit would come back and be counted as lost.
            SetStatusBits(word, STATUS_SOUNDS_ON);
            ClearStatusBits(word, STATUS_SOUNDS_ON);
            if (word.load() & STATUS_SOUNDS_ON)
                lost.fetch_add(1);
        }
    });
    // Released only after all three threads have been created.
    go.store(true);
    // All joins come before the checks, so the final word is read when nobody writes to it any
    // more.
    ui.join();
    sender.join();
    clock.join();
    EXPECT_EQ(lost.load(), 0);
    EXPECT_EQ(word.load() & STATUS_DMX_ITEMS, 0x400000u);  // step 199999 % 3 == 1
    // The last step, 199999, is odd, so the last AutoSave event was 256, which switches it on.
    EXPECT_NE(word.load() & STATUS_AUTOSAVE_ON, 0u);
    // The same odd last step leaves mains, not battery low, as the power item.
    EXPECT_EQ(word.load() & STATUS_POWER_ITEMS, STATUS_POWER_MAINS);
}

}  // namespace

// --- the panel on screen ---------------------------------------------------------------------

namespace {

bool WaitFor(const std::function<bool()>& done, int seconds = 5)
{
    // PumpUntil counts in milliseconds, so the default of 5 seconds becomes 5000.
    return ui::testing::PumpUntil(done, seconds * 1000);
}

// Icon i of set s in a colour of its own, so the screen tells which one is drawn where.
uint32_t IconColour(int set, int icon)
{
    // The set number goes into bits 16 to 23 and the icon number into bits 8 to 15. Set 1 with
    // icon 3 gives 59 and 150, that is 0x3B9630. The largest values, 230 for set 10 and 210 for
    // icon 5, still fit a byte, so no part spills into the next and no two icons share a colour.
    return 0x101010u * 0 + (static_cast<uint32_t>(40 + set * 19) << 16) + (static_cast<uint32_t>(60 + icon * 30) << 8) +
           0x30;
}

wxIcon SolidIcon(uint32_t colorRef, int size)
{
    wxBitmap bitmap(size, size, 24);
    {
        // The inner block ends the device context before the icon is made: a bitmap must not be
        // selected into a memory DC while it is copied.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(ui::FromColorRef(colorRef)));
        dc.Clear();
    }
    wxIcon icon;
    icon.CopyFromBitmap(bitmap);
    return icon;
}

// The clock the panel reads in these tests: LC_TIME's C form of 2025-12-31 at the minute set.
std::atomic<int> g_testMinuteOfDay{20 * 60 + 30};
// Replaces the system clock, so the texts and the AutoRun minutes do not depend on when the tests
// run. It can be called on the status clock thread while a test changes the minute, hence the
// atomic.
bool TestClock(std::tm& local)
{
    // Cleared first, so fields not set below, such as the seconds, are 0 and not leftovers of the
    // caller.
    local = {};
    local.tm_year = 125;
    local.tm_mon = 11;
    local.tm_mday = 31;
    // Loaded once, so hour and minute belong together: 1230 gives 1230 / 60 = 20 and 1230 % 60 =
    // 30.
    const int minute = g_testMinuteOfDay.load();
    local.tm_hour = minute / 60;
    local.tm_min = minute % 60;
    return true;
}

// The main dialog's stand-in: what the panel posts to it, and the setup pages it is asked for.
class Recorder : public wxWindow {
public:
    explicit Recorder(wxWindow* parent) : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(1, 1))
    {
        // Keeps the sub code of console commands and passes over other message kinds. Posted
        // messages arrive here only when the test pumps events, so a count taken without pumping
        // can be too low.
        Bind(ui::EVT_UI_MESSAGE, [this](ui::UiMessageEvent& e) {
            if (e.Id() == WM_CONSOLE_COMMAND)
                posted.push_back(e.WParam());
        });
    }
    int Count(uint64_t subCode) const
    {
        int n = 0;
        for (uint64_t p : posted)
            n += p == subCode;
        return n;
    }
    std::vector<uint64_t> posted;
    // Filled by the openGeneralSetup callback, which gets this window as its context; the posted
    // messages play no part in it.
    std::vector<int> pages;
};

// Builds the panel in the main console's template for one size class, with solid coloured icons, a
// fixed clock and a recorder in place of the main dialog. The tests change the word, the clock or
// the show and then look at the posts, the widgets or a picture of the screen. The panel holds
// pointers to the fixture's members and to the console's transport, so it has to be gone before
// they are.
class StatusPanelWindow : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it must
        // be asked for here before its results are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // SetUp runs again for each test in the same process, so a result other than 1 is accepted
        // when the class name is already filled in.
        ASSERT_TRUE(RegisterViewWindowClasses() == 1 || !TheLookTables().DesktopFrameClass.empty());
        for (int s = 0; s < STATUS_ICON_SET_COUNT; ++s)
            for (int i = 0; i < 6; ++i) {
                const int index = kFirst[s] + i;
                // Skips the icons a set does not have. The last one used is icon 3 of the audio
                // set, at 55 + 3 = 58, just below the bound.
                if (i < kCounts[s] && index < 59)
                    TheUiImageTable().viewIcons[index].Reset(SolidIcon(IconColour(s, i), 16));
            }
        // Installed before the panel is created, so that it does not start out with the system's
        // time.
        SetStatusClockSource(&TestClock);
        // The variable outlives a test, and the AutoRun test leaves it at 21:00, so each test sets
        // it anew.
        g_testMinuteOfDay = 20 * 60 + 30;
        console = std::make_unique<HeadlessConsole>();
        ASSERT_TRUE(console->Ready());
        frame = new wxFrame(nullptr, wxID_ANY, "status", wxPoint(0, 0), wxSize(1000, 760));
        // Made first: a frame with one child sizes it to its client area, and the page keeps its own.
        recorder = new Recorder(frame);
        const ui::DialogTemplate* tmpl = pack.FindTemplate(dialogIds[IDD_MAIN_CONSOLE_ENTRY]);
        ASSERT_NE(tmpl, nullptr);
        page = new ui::TemplatePage();
        ASSERT_TRUE(page->CreateFromTemplate(frame, *tmpl, &pack));
        // The larger classes' console exceeds the test screen: the page is moved so that its
        // bottom-right corner, where the panel lies, is on screen.
        const wxSize screen = wxGetDisplaySize();
        const wxSize pageSize = page->GetSize();
        // Leaves a margin of 40 by 60 pixels around the visible part on a small screen; a page
        // that fits keeps its full size.
        const wxSize shown(std::min(pageSize.x, screen.x - 40), std::min(pageSize.y, screen.y - 60));
        frame->SetClientSize(shown);
        // Zero or negative offsets. A page 1500 wide on a 1280 screen shows 1240, so it moves to x
        // = -260 and its right edge meets the frame's.
        page->Move(shown.x - pageSize.x, shown.y - pageSize.y);
        // SAVE as the main dialog dresses it: an owner-drawn button with its two frames.
        if (wxWindow* plain = page->FindWindow(IDC_MAIN_SAVE)) {
            // Taken before the plain button is destroyed, because the owner-drawn one takes over
            // its place and its id.
            const wxRect place = plain->GetRect();
            plain->Destroy();
            save = new CXOwnerDrawButton();
            ASSERT_TRUE(save->Create(page, IDC_MAIN_SAVE, place.GetPosition(), place.GetSize()));
            save->SetLabel("SAVE");
            // Gives the button two different frame colours, so FrameColour later tells whether the
            // panel marked it as modified.
            ASSERT_EQ(save->SetFrame(page, kNormalFrame, kHighlightFrame), 1);
        }
        frame->Show();
        ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
        StatusLineParts parts;
        parts.word = &word;
        parts.flashes = &console->Transport().Views().statusFlashes;
        // The flashes belong to the console's transport while the word belongs to the fixture;
        // this ties them together, so a flash from the transport shows on this panel.
        parts.flashes->word.store(&word);
        parts.transport = &console->Transport();
        parts.autoSaveArmed = &autoSaveArmed;
        parts.mainDialog = ui::HandleOf(recorder);
        // A fixed supply: on battery, low, 10 percent. The right-click test relies on it when it
        // checks the power item.
        parts.powerReader = [](StatusPowerReading& r) {
            r = {0, 2, 10};
            return true;
        };
        parts.openGeneralSetup = [](void* context, int page) {
            static_cast<Recorder*>(context)->pages.push_back(page);
        };
        parts.context = recorder;
        line = new CQZNXStateView();
        ASSERT_TRUE(line->CreateOverPlaceholder(page, IDC_MAIN_STATUS_LINE, parts));
        // Counts presses that really reached the panel. Without Skip the event would end here and
        // the panel's own handler would not open the menu.
        line->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) {
            ++rightPresses;
            e.Skip();
        });
        frame->Raise();
        ASSERT_TRUE(WaitFor([&] { return line->IsShownOnScreen(); }));
        ui::PumpEvents(50);
    }
    // The order matters: first the panel goes, then the clock source, the icons and the console
    // that it uses.
    void TearDown() override
    {
        // Null when SetUp stopped before the frame was made; TearDown runs in that case too.
        if (frame)
            frame->Destroy();
        // A top-level window is not deleted inside Destroy but later by the event loop, so events
        // are pumped before the things its children use are released.
        ui::PumpEvents(20);
        SetStatusClockSource(nullptr);
        for (auto& icon : TheUiImageTable().viewIcons)
            icon.Reset();
        console.reset();
        PackDialogTest::TearDown();
    }
    // The panel as the X server shows it.
    wxImage Shot(const std::string& name)
    {
        // The size class suffix keeps the pictures of different runs apart, as the same tests run
        // once for each class.
        const std::string file = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/status-line-" +
                                 name + "-" + GetParam().suffix + ".png";
        // Takes the picture from the X server with ImageMagick's import, so it shows what was
        // really painted and not the panel's own bitmap.
        const std::string command =
            "import -window " + std::to_string(ui::NativeWindowId(frame)) + " '" + file + "' 2>/dev/null";
        wxImage image;
        // Up to three attempts, each after some pumping. If all fail the image is not valid, so
        // the caller has to check IsOk before reading pixels.
        for (int attempt = 0; attempt < 3 && !image.IsOk(); ++attempt) {
            ui::PumpEvents(50);
            if (std::system(command.c_str()) == 0)
                image.LoadFile(file, wxBITMAP_TYPE_PNG);
        }
        return image;
    }
    wxColour PixelOnScreen(const wxImage& shot, const wxPoint& client)
    {
        // The picture is of the frame while the point is in the panel's coordinates, so it goes
        // through screen coordinates. This also takes in the page's shift on small screens.
        const wxPoint at = frame->ScreenToClient(line->ClientToScreen(client));
        return wxColour(shot.GetRed(at.x, at.y), shot.GetGreen(at.x, at.y), shot.GetBlue(at.x, at.y));
    }
    void DrawAndWait()
    {
        const uint64_t paints = ++drawn;
        // A test that stores into the word directly has raised no event, so the panel is told to
        // draw here. Update then paints without waiting, and the pumping gives the screen time to
        // follow.
        line->DrawStatus();
        line->Update();
        ui::PumpEvents(30);
        (void)paints;
    }

    // In the order of StatusIconSet, neutral icon included: the DMX count of 5 covers icons 0 to
    // 4.
    static constexpr int kCounts[STATUS_ICON_SET_COUNT] = {3, 5, 4, 3, 5, 6, 3, 3, 4, 2, 4};
    // The index of each set's icon 0 in viewIcons, in the same order as the counts. The sets do
    // not all adjoin: network ends at 31 and power begins at 37.
    static constexpr int kFirst[STATUS_ICON_SET_COUNT] = {12, 15, 20, 24, 27, 37, 43, 46, 49, 53, 55};
    static constexpr uint32_t kNormalFrame = 0x404040;
    static constexpr uint32_t kHighlightFrame = 0x00C0FF;

    std::unique_ptr<HeadlessConsole> console;
    // Declared atomic as the panel expects, since the test thread, the panel and the status clock
    // may use it at the same time.
    std::atomic<uint64_t> word{0};
    std::atomic<int32_t> autoSaveArmed{0};
    // The frame and the windows below it are deleted by the toolkit when the frame is destroyed,
    // so these are plain pointers that nobody deletes here.
    wxFrame* frame = nullptr;
    ui::TemplatePage* page = nullptr;
    Recorder* recorder = nullptr;
    CXOwnerDrawButton* save = nullptr;
    CQZNXStateView* line = nullptr;
    int rightPresses = 0;
    uint64_t drawn = 0;
};

// The panel's place in the main console holds the whole grid: every icon and both texts inside
// the view, none over another, and nothing of the template under the view.
TEST_P(StatusPanelWindow, EveryIconAndBothTextsFitWithoutOverlap)
{
    const wxRect client(wxPoint(0, 0), line->GetClientSize());
    std::vector<std::pair<std::string, wxRect>> parts;
    for (int k = 0; k < STATUS_SLOT_COUNT; ++k)
        parts.emplace_back("slot " + std::to_string(k), line->SlotRect(static_cast<StatusSlot>(k)));
    // The texts as drawn: their own extent, centred in their rectangles.
    DrawAndWait();
    // Measures with the list font, so the extents match the drawn texts only as long as the panel
    // draws with that same font.
    wxMemoryDC measure;
    measure.SetFont(MakeListFont());
    for (const auto& [name, rect, text] : {std::tuple{"date", line->DateRect(), line->DateText()},
                                           std::tuple{"time", line->TimeRect(), line->TimeText()}}) {
        const wxSize extent = measure.GetTextExtent(text);
        // Half of the spare room goes to each side: a text 50 wide in a rectangle of 80 starts 15
        // to the right of its edge.
        parts.emplace_back(name, wxRect(rect.x + (rect.width - extent.x) / 2, rect.y + (rect.height - extent.y) / 2,
                                        extent.x, extent.y));
    }
    EXPECT_STREQ(line->DateText(), "12/31/25");
    EXPECT_STREQ(line->TimeText(), "20:30");
    for (size_t i = 0; i < parts.size(); ++i) {
        EXPECT_TRUE(client.Contains(parts[i].second))
            << parts[i].first << " leaves the panel of " << client.width << "x" << client.height;
        // Starting at i + 1 compares each pair once and never a rectangle with itself.
        for (size_t j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(parts[i].second.Intersects(parts[j].second))
                << parts[i].first << " overlaps " << parts[j].first;
    }
    const wxRect view = line->GetRect();
    // The placeholder is left out because the panel lies over it on purpose, and hidden controls
    // because they cannot show through.
    for (wxWindow* child : page->GetChildren())
        if (child != line && child->GetId() != IDC_MAIN_STATUS_LINE && child->IsShown()) {
            EXPECT_FALSE(view.Intersects(child->GetRect())) << "control " << child->GetId() << " under the panel";
        }
}

// A word with an icon in every slot: each is on screen at its computed place in its own colour.
TEST_P(StatusPanelWindow, IconsAreDrawnAtTheirSlots)
{
    // One state for each of the ten slots, stored straight into the word; no event runs, so no
    // follow-up such as marking SAVE takes place.
    word = STATUS_DMX_OK | STATUS_SHOW_NOT_SAVED | STATUS_AUTOSAVE_ON | STATUS_MIDI_ON | STATUS_NET_ON |
           STATUS_POWER_BATTERY_LOW | STATUS_REMOTE_MODE1 | STATUS_SOUNDS_ON | STATUS_AUDIO_MODE2 | STATUS_SHOW_SAVING;
    DrawAndWait();
    const wxImage shot = Shot("all");
    ASSERT_TRUE(shot.IsOk());
    // Each slot is paired with the number of its set in StatusIconSet and the icon in it: the
    // saved slot expects set 3, icon 2, the "not saved" mark.
    const std::pair<StatusSlot, std::pair<int, int>> expected[] = {
        {StatusSlot::Dmx, {1, 3}},           {StatusSlot::Saved, {3, 2}},   {StatusSlot::AutoSave, {0, 1}},
        {StatusSlot::Midi, {2, 1}},          {StatusSlot::Network, {4, 1}}, {StatusSlot::Power, {5, 2}},
        {StatusSlot::Remote, {6, 1}},        {StatusSlot::Sound, {9, 1}},   {StatusSlot::Audio, {10, 2}},
        {StatusSlot::FileOperation, {8, 2}},
    };
    for (const auto& [slot, icon] : expected) {
        const wxRect r = line->SlotRect(slot);
        // The centre of the slot lies well inside the 16-pixel icon, so a rounding error of a
        // pixel at the edges does not matter.
        const wxColour seen = PixelOnScreen(shot, wxPoint(r.x + r.width / 2, r.y + r.height / 2));
        EXPECT_EQ(seen, ui::FromColorRef(IconColour(icon.first, icon.second)))
            << "slot " << static_cast<int>(slot) << " shows " << seen.GetAsString().ToStdString();
    }
    // Between the slots the panel is black.
    const wxRect dmx = line->SlotRect(StatusSlot::Dmx);
    // GetRight is the last column inside the slot, so adding 3 lands just outside it, in the gap
    // before the next one.
    EXPECT_EQ(PixelOnScreen(shot, wxPoint(dmx.GetRight() + 3, dmx.y + 2)), *wxBLACK);
    // Clearing the word must also wipe the icons drawn before; the DMX slot turning black shows
    // that old ones are not left behind.
    word = 0;
    DrawAndWait();
    const wxImage empty = Shot("empty");
    const wxRect remote = line->SlotRect(StatusSlot::Remote);
    EXPECT_EQ(PixelOnScreen(empty, wxPoint(remote.x + 8, remote.y + 8)), ui::FromColorRef(IconColour(6, 0)))
        << "the remote control closed shows the mode-1 set's neutral icon";
    EXPECT_EQ(PixelOnScreen(empty, wxPoint(dmx.x + 8, dmx.y + 8)), *wxBLACK);
}

// AutoRun: at the start minute one 8193 and the started bit; at the stop minute 8194; nothing
// while a show change is in progress.
TEST_P(StatusPanelWindow, AutoRunStartsAndStopsAtItsMinutes)
{
    SetupShow& setup = console->Show().setup;
    // Writes a 16-bit value at a byte offset into the setup. memcpy makes this valid whatever the
    // alignment of the field.
    const auto put = [&](size_t offset, uint16_t v) {
        std::memcpy(reinterpret_cast<uint8_t*>(&setup) + offset, &v, sizeof v);
    };
    // Start at 20:30, the minute the test clock shows at first; the stop time, 21:00, follows at
    // 632 and 634.
    put(616, 20);
    put(618, 30);
    put(632, 21);
    put(634, 0);
    setup.autorunWord = AUTORUN_ENABLED;
    // The check runs on every tenth tick, so ten ticks contain exactly one, wherever the counter
    // stands. They run on a thread of their own, as in the console, and the join makes the results
    // ready to read.
    const auto tenTicks = [&] {
        std::thread clock([&] {
            for (int i = 0; i < 10; ++i)
                line->OnStatusClock();
        });
        clock.join();
    };
    // One check falls inside the show change and must post nothing, although the start minute has
    // come; it does not wait for the change to end either, since the thread is joined before it.
    console->Transport().Guard().BeginShowChange();
    tenTicks();
    console->Transport().Guard().EndShowChange();
    EXPECT_EQ(line->AutoRunPosts(), 0u);
    // Two checks within the same minute: the first posts and sets the running bit, which keeps the
    // second from posting again.
    tenTicks();
    tenTicks();
    ASSERT_TRUE(WaitFor([&] { return recorder->Count(CONSOLE_CMD_AUTORUN_START) >= 1; }));
    // Gives a wrong second start message time to arrive before the exact count is taken.
    ui::PumpEvents(30);
    EXPECT_EQ(recorder->Count(CONSOLE_CMD_AUTORUN_START), 1);
    EXPECT_NE(setup.autorunWord & AUTORUN_RUNNING, 0);
    // 21 * 60 = 1260 is read back as 21:00, the stop time set above.
    g_testMinuteOfDay = 21 * 60;
    tenTicks();
    ASSERT_TRUE(WaitFor([&] { return recorder->Count(CONSOLE_CMD_AUTORUN_STOP) == 1; }));
    // The main dialog's stop clears the started bit; the next checks post nothing more.
    console->Transport().OnSequenceRestart();
    // The clock still stands at the stop minute, so it is the cleared running bit alone that keeps
    // this check quiet.
    tenTicks();
    ui::PumpEvents(30);
    EXPECT_EQ(recorder->Count(CONSOLE_CMD_AUTORUN_STOP), 1);
    EXPECT_EQ(setup.autorunWord & AUTORUN_RUNNING, 0);
}

// The show's change notices: modified marks the word and SAVE's frame, and asks for the automatic
// save while it is armed; saved takes both back.
TEST_P(StatusPanelWindow, DataChangedMarksSaveAndAsksForTheAutoSave)
{
    ASSERT_NE(save, nullptr);
    autoSaveArmed = 1;
    // Posted as a message and not called directly, so the way through the panel's message handling
    // is tested as well.
    ui::PostUiMessage(ui::HandleOf(line), WM_CONSOLE_COMMAND, CONSOLE_CMD_DATA_CHANGED, DATA_CHANGED_MODIFIED);
    ASSERT_TRUE(WaitFor([&] { return recorder->Count(CONSOLE_CMD_AUTOSAVE) == 1; }));
    EXPECT_EQ(word.load() & (STATUS_SHOW_SAVED | STATUS_SHOW_NOT_SAVED), STATUS_SHOW_NOT_SAVED);
    EXPECT_EQ(save->FrameColour(), kHighlightFrame);
    char text[64];
    FormatStatusMenuText(IDM_STATUS_SHOW, word.load(), text);
    EXPECT_STREQ(text, "SHOW :  Not Saved");
    // With the flag at 0 the next modified notice must not ask for a save, so the count below
    // stays at 1.
    autoSaveArmed = 0;
    ui::PostUiMessage(ui::HandleOf(line), WM_CONSOLE_COMMAND, CONSOLE_CMD_DATA_CHANGED, DATA_CHANGED_MODIFIED);
    ui::PostUiMessage(ui::HandleOf(line), WM_CONSOLE_COMMAND, CONSOLE_CMD_DATA_CHANGED, 0);
    ASSERT_TRUE(WaitFor([&] { return (word.load() & STATUS_SHOW_SAVED) != 0; }));
    EXPECT_EQ(recorder->Count(CONSOLE_CMD_AUTOSAVE), 1);
    EXPECT_EQ(save->FrameColour(), kNormalFrame);
    EXPECT_EQ(word.load() & STATUS_SHOW_NOT_SAVED, 0u);
}

// A right click through the X server opens the menu; its third item, chosen by the keyboard,
// opens the setup sheet on the Program page.
TEST_P(StatusPanelWindow, RightClickMenuLeadsToTheSetupPage)
{
    // Set on the user-interface thread and read by the key thread, hence atomic.
    std::atomic<bool> menuOpen{false};
    line->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
        menuOpen = true;
        e.Skip();
    });
    const wxRect r = line->SlotRect(StatusSlot::Audio);
    const wxPoint at = line->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
    // Real input can go astray, so the click is tried up to three times and ends as soon as a page
    // has been asked for.
    for (int attempt = 0; attempt < 3 && recorder->pages.empty(); ++attempt) {
        menuOpen = false;
        const int before = rightPresses;
        // The open menu keeps the user-interface thread busy, so the keys have to come from
        // another thread.
        std::thread keys([&] {
            const auto until = Clock::now() + std::chrono::seconds(5);
            // Gives up after five seconds, so the join below ends even when the menu never opens.
            while (!menuOpen && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // Three steps down reach the third item and Return chooses it.
            std::system("xdotool key --delay 80 Down Down Down Return 2>/dev/null");
        });
        const std::string click =
            "xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 3 2>/dev/null";
        ASSERT_EQ(std::system(click.c_str()), 0);
        WaitFor([&] { return rightPresses != before && !recorder->pages.empty(); }, 5);
        // Joined in each attempt, because the thread uses variables of this scope.
        keys.join();
        ui::PumpEvents(50);
    }
    // Exactly one entry: a retried click must not have opened the page twice.
    ASSERT_EQ(recorder->pages.size(), 1u);
    EXPECT_EQ(recorder->pages[0], 1001);
    // The power item read the supply afresh: 10 % discharging is the low item.
    EXPECT_EQ(word.load() & STATUS_POWER_ITEMS, STATUS_POWER_BATTERY_LOW);
    // The other two setup items by the menu's choice.
    line->OnRButtonDown(wxPoint(2, 2), IDM_STATUS_NETWORK);
    line->OnRButtonDown(wxPoint(2, 2), IDM_STATUS_MIDI);
    // The DMX item has no setup page, so the list below holds nothing for it.
    line->OnRButtonDown(wxPoint(2, 2), IDM_STATUS_DMX);
    EXPECT_EQ(recorder->pages, (std::vector<int>{1001, 1005, 1004}));
}

// The status clock thread runs the panel's clock at full speed while the show is replaced again
// and again: the AutoRun check reads the show only inside the guard its detach takes, so no
// freed show is read (the sanitizer tree runs this).
TEST_P(StatusPanelWindow, ClockRunsWhileShowsAreReplaced)
{
    console->Show().setup.autorunWord = AUTORUN_ENABLED;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> ticks{0};
    std::thread clock([&] {
        while (!stop.load()) {
            line->OnStatusClock();
            ticks.fetch_add(1);
        }
    });
    for (int i = 0; i < 60; ++i) {
        console->ReplaceShow();
        {
            // The clock thread may read the setup at this moment, so the write takes the guard.
            // The flag is part of the show and must be set again in each new one, or the check
            // would have nothing to do.
            TransportAccess access(console->Transport().Guard());
            console->Show().setup.autorunWord = AUTORUN_ENABLED;
        }
        // Waits for twenty more ticks before the next replacement, enough for the one-in-ten check
        // to run on the new show.
        const uint64_t seen = ticks.load();
        while (ticks.load() < seen + 20)
            std::this_thread::yield();
    }
    stop = true;
    clock.join();
    // Sixty rounds of at least twenty ticks make 1200; ticks that fall during the replacements
    // come on top.
    EXPECT_GT(ticks.load(), 1200u);
    // Lets messages posted by the clock arrive while the panel and the recorder still exist.
    ui::PumpEvents(30);
}

// The suffix becomes part of the test's name, so it must be unique among the cases and made of
// characters googletest accepts there.
INSTANTIATE_TEST_SUITE_P(EverySizeClass, StatusPanelWindow, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return std::string(info.param.suffix); });

}  // namespace
