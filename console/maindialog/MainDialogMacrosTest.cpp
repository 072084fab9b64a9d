// Macros in the running console: the runner's lines reach the transport, the masters and the MIDI
// output in order, WAIT holds the run for its time as the output frames show, a stop ends a long
// WAIT at once, and the start rule lets one macro run at a time.
#include "console/core/CueTransport.h"
#include "console/core/FrameHandoff.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackGuard.h"
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/testsupport/OpenedConsoleFixture.h"
#include "console/masters/MacroStart.h"
#include "console/masters/strips/SubMasterStrips.h"
#include "console/views/submasters/SubMastersModule.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "platform/Timer.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/GuiTestMain.h"
#include "ui/PumpWait.h"
#include "ui/WindowHandle.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>

namespace {

using ui::testing::PumpUntil;

constexpr int CUE_COUNT = 12;

// The output frames the playback thread hands over, with the time of each: channel 1 is up from
// cue 1 on, channel 2 from cue 2 on.
struct FrameLog {
    struct Entry {
        uint64_t nanos;
        uint8_t channel1;
        uint8_t channel2;
    };
    static constexpr size_t CAPACITY = 1 << 14;
    uint8_t frame[DMX_FRAME_OUTPUTS] = {};
    std::array<Entry, CAPACITY> entries{};
    std::atomic<size_t> count{0};
    static void FrameReady(void* context)
    {
        auto* log = static_cast<FrameLog*>(context);
        const size_t n = log->count.load(std::memory_order_relaxed);
        if (n >= CAPACITY)
            return;
        log->entries[n] = {platform::MonotonicNanos(), log->frame[0], log->frame[1]};
        log->count.store(n + 1, std::memory_order_release);
    }
    // The time of the first frame at which pick(entry) holds; 0 for none.
    template <typename Pick> uint64_t First(Pick pick) const
    {
        const size_t n = count.load(std::memory_order_acquire);
        for (size_t i = 0; i < n; ++i)
            if (pick(entries[i]))
                return entries[i].nanos;
        return 0;
    }
};

class MacrosInConsole : public maindialog::test::OpenedConsoleFixture {
protected:
    void AddCues() override
    {
        for (int i = 1; i <= CUE_COUNT; ++i) {
            CueRecord* cue = console->AddCue(static_cast<float>(i), 1);  // cut in a tenth
            ASSERT_NE(cue, nullptr);
            cue->levels[0] = 255;
            if (i >= 2)
                cue->levels[1] = 128;
        }
    }
    void TearDown() override
    {
        console->Clock().FrameOutput().Attach(nullptr);
        MainDialogFixture::TearDown();
    }
    MacroRecord& Macro(int index) { return Show().macros[index]; }
    void Write(int index, const std::string& text, int32_t state = MACRO_READY)
    {
        MacroRecord& macro = Macro(index);
        std::memset(macro.text, 0, sizeof macro.text);
        std::memcpy(macro.text, text.data(), std::min(text.size(), sizeof macro.text - 1));
        StoreMacroState(macro, state);
    }
    bool RunEnded(const MacroRecord& macro)
    {
        return PumpUntil(
            [&] {
                return Transport().pendingMacro.load() == nullptr && LoadMacroState(macro) != MACRO_RUNNING &&
                       State() == TRANSPORT_IDLE;
            },
            30000);
    }
    int32_t CurrentCue() { return Show().currentCue.load(); }
};

TEST_F(MacrosInConsole, GoThenWait2000ThenGoGivesTwoAdvancesTwoSecondsApartInTheFrames)
{
    FrameLog log;
    const OutputFrameSink sink{log.frame, &FrameLog::FrameReady, &log};
    console->Clock().FrameOutput().Attach(&sink);
    ASSERT_TRUE(PumpUntil([&] { return log.count.load() >= 2; }));
    ASSERT_EQ(log.First([](const FrameLog::Entry& e) { return e.channel1 != 0; }), 0u);
    Write(0, "#GO\r\n#WAIT 2000\r\n#GO");
    ASSERT_TRUE(StartMacroAt(Transport(), 0));
    ASSERT_TRUE(RunEnded(Macro(0)));
    ASSERT_TRUE(PumpUntil([&] { return log.First([](const FrameLog::Entry& e) { return e.channel2 == 128; }) != 0; }));
    const uint64_t first = log.First([](const FrameLog::Entry& e) { return e.channel1 == 255; });
    const uint64_t second = log.First([](const FrameLog::Entry& e) { return e.channel2 == 128; });
    ASSERT_NE(first, 0u);
    const double apart = static_cast<double>(second - first) / 1e9;
    // A tick either way, and the interface thread's turn on a loaded machine on top.
    const double tick = 0.1;
    EXPECT_GE(apart, 2.0 - tick);
    EXPECT_LE(apart, 2.0 + tick + 0.25);
    EXPECT_EQ(LoadMacroState(Macro(0)), MACRO_READY);
    EXPECT_EQ(Transport().Views().macroLamp.load(), 0);
}

TEST_F(MacrosInConsole, TheLinesRunInOrderUpToTheFirstLineWithoutAHashAndTheFirst255Characters)
{
    const auto padded = [](size_t to) {
        std::string text = "#GO\r\n#GOAOCUE";
        text.resize(to, ' ');
        return text + "\r\n#GO\r\n#GO";
    };
    const struct {
        const char* name;
        std::string text;
        int advances;
    } rows[] = {
        {"two GO lines around an empty line", "#GO\r\n\r\n\n#GO", 2},
        {"a line without '#' ends the run", "#GO\r\nGO\r\n#GO", 1},
        {"any case, and a blank after '#'", "#go\r\n# Go\r\n#gO", 3},
        {"unknown and empty commands do nothing", "#\r\n#FOO 1\r\n#GOAOCUE\r\n#TAPTP", 0},
        {"the second GO line starts at 252: run", padded(250), 2},
        {"the second GO line cut at 255", padded(252), 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int32_t before = CurrentCue();
        Write(3, row.text);
        ASSERT_TRUE(StartMacroAt(Transport(), 3));
        ASSERT_TRUE(RunEnded(Macro(3)));
        // The run hands its GO lines to the interface thread: the last may still be on its way
        // when the run has ended. Whatever is queued is then let through before the count.
        PumpUntil([&] { return CurrentCue() - before >= row.advances; });
        ui::PumpEvents(50);
        EXPECT_EQ(CurrentCue() - before, row.advances);
    }
}

TEST_F(MacrosInConsole, GotoLinesTakeTheShowsTimesAndTheMastersAndMidiLinesReachTheirTargets)
{
    // What the MIDI-out thread sends, in order.
    static std::array<std::atomic<uint32_t>, 8> sent;
    static std::atomic<int> sentCount;
    sentCount.store(0);
    console->Workers().SetMidiEngineSender([](uint32_t packed) {
        const int n = sentCount.load();
        if (n < static_cast<int>(sent.size())) {
            sent[n].store(packed);
            sentCount.store(n + 1);
        }
        return true;
    });
    Transport().midiStatusFlags.store(MIDI_STATUS_FEEDBACK);
    Write(5, "#GOTO 7 2\r\n#SENDMIDIMSG noteon 60 127\r\n#GRANDMASTER 50");
    ASSERT_TRUE(StartMacroAt(Transport(), 5));
    ASSERT_TRUE(RunEnded(Macro(5)));
    EXPECT_EQ(CurrentCue(), 7) << "cue 7 cut in";
    // The note, then the grand master's own feedback (control change 115 at 64).
    ASSERT_TRUE(PumpUntil([&] { return sentCount.load() >= 2; }));
    EXPECT_EQ(sent[0].load(), 0x7F3C90u);
    EXPECT_EQ(sent[1].load(), 0x4073B0u);
    EXPECT_EQ(console->Live().grandMasterPercent.load(), 50);
    console->Workers().SetMidiEngineSender(nullptr);
}

TEST_F(MacrosInConsole, OneMacroRunsAtATimeAndADeleteDuringTheRunKeepsItOffWhileAStopEndsItsWait)
{
    Write(0, "#WAIT 60000\r\n#GO");
    Write(1, "#GO");
    ASSERT_TRUE(StartMacroAt(Transport(), 0));
    ASSERT_TRUE(PumpUntil([&] { return LoadMacroState(Macro(0)) == MACRO_RUNNING; }));
    EXPECT_EQ(Transport().Views().macroLamp.load(), 1);
    EXPECT_FALSE(StartMacroAt(Transport(), 0)) << "the same macro again";
    EXPECT_FALSE(StartMacroAt(Transport(), 1)) << "another one meanwhile";
    // The editor's Delete zeroes the record while it runs.
    std::memset(&Macro(0), 0, sizeof(MacroRecord));
    const uint64_t start = platform::MonotonicNanos();
    console->Workers().Stop();
    const double stopped = static_cast<double>(platform::MonotonicNanos() - start) / 1e9;
    EXPECT_LT(stopped, 0.5);
    EXPECT_EQ(LoadMacroState(Macro(0)), MACRO_OFF);
    EXPECT_EQ(Transport().pendingMacro.load(), nullptr);
    EXPECT_EQ(CurrentCue(), 0) << "the GO after the WAIT never ran";
    ui::PumpEvents(50);
    EXPECT_EQ(CurrentCue(), 0);
    // Started again, the runner runs the next macro whole.
    ASSERT_TRUE(console->Workers().Start());
    ASSERT_TRUE(StartMacroAt(Transport(), 1));
    ASSERT_TRUE(RunEnded(Macro(1)));
    EXPECT_EQ(CurrentCue(), 1);
}

TEST_F(MacrosInConsole, ExecuteNowRunsTheDialogsOwnCopySoThatTheEditorsCopyMayGoDuringTheRun)
{
    auto working = std::make_unique<MacroRecord>();
    std::strcpy(working->text, "#WAIT 5000\r\n#GO");
    StoreMacroState(*working, MACRO_READY);
    std::vector<uint8_t> records(reinterpret_cast<const uint8_t*>(Show().macros),
                                 reinterpret_cast<const uint8_t*>(Show().macros + MAX_MACROS));
    ui::PostUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_RUN_MACRO,
                      reinterpret_cast<intptr_t>(working.get()));
    ASSERT_TRUE(PumpUntil([&] { return Transport().pendingMacro.load() != nullptr; }));
    const MacroRecord* running = Transport().pendingMacro.load();
    EXPECT_NE(running, working.get());
    ASSERT_TRUE(PumpUntil([&] { return LoadMacroState(*running) == MACRO_RUNNING; }));
    working.reset();  // the editor closed during the WAIT
    // A second Execute Now while it runs is dropped and leaves the running copy alone.
    MacroRecord other{};
    std::strcpy(other.text, "#BACK");
    StoreMacroState(other, MACRO_READY);
    EXPECT_FALSE(dialog->ExecuteMacroNow(other));
    EXPECT_STREQ(running->text, "#WAIT 5000\r\n#GO");
    ASSERT_TRUE(RunEnded(*running));
    EXPECT_EQ(CurrentCue(), 1);
    EXPECT_EQ(std::memcmp(records.data(), Show().macros, records.size()), 0) << "the show's macros changed";
}

}  // namespace

namespace {

// The runner's GO and BACK lines run on the interface thread while the playback tick merges the
// same levels; starts from this thread meanwhile are dropped. Run under the thread check.
TEST_F(MacrosInConsole, AThousandRunsOfTransportLinesAgainstTheTick)
{
    Write(0, "#GO\r\n#GO\r\n#BACK\r\n#PAUSE\r\n#PAUSE");
    Write(1, "#GO");
    int dropped = 0;
    for (int run = 0; run < 1000; ++run) {
        ASSERT_TRUE(StartMacroAt(Transport(), 0)) << "run " << run;
        if (!StartMacroAt(Transport(), 1))
            ++dropped;
        ASSERT_TRUE(PumpUntil([&] { return Transport().pendingMacro.load() == nullptr; }, 30000)) << "run " << run;
    }
    EXPECT_EQ(dropped, 1000);
    EXPECT_EQ(LoadMacroState(Macro(0)), MACRO_READY);
    EXPECT_EQ(LoadMacroState(Macro(1)), MACRO_READY);
}

}  // namespace

namespace {

// F9 to F12 start the first macro in table order that is ready and has the key; a release starts
// nothing.
TEST_F(MacrosInConsole, AShortcutKeyStartsTheFirstReadyMacroWithThatKey)
{
    const struct {
        int index;
        int32_t state;
        int32_t key;
        const char* text;
    } macros[] = {
        {0, MACRO_READY, VK_F1 + 8, "#BACK"},
        {1, MACRO_OFF, VK_F1 + 9, "#BACK"},
        {2, MACRO_READY, VK_F1 + 9, "#GO"},
        {3, MACRO_READY, VK_F1 + 9, "#BACK"},
    };
    for (const auto& m : macros) {
        Write(m.index, m.text, m.state);
        Macro(m.index).shortcutKey = m.key;
    }
    const auto key = [&](int64_t flags, int vk) {
        ui::SendUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_KEY, flags | vk);
    };
    key(0, VK_F1 + 9);  // a release
    EXPECT_EQ(Transport().pendingMacro.load(), nullptr);
    key(KEY_FLAG_PRESS | KEY_FLAG_FIRST, VK_F1 + 9);
    EXPECT_EQ(Transport().pendingMacro.load(), &Macro(2));
    ASSERT_TRUE(RunEnded(Macro(2)));
    EXPECT_EQ(CurrentCue(), 1);
    key(KEY_FLAG_PRESS | KEY_FLAG_FIRST, VK_F1 + 11);  // no macro has F12
    EXPECT_EQ(Transport().pendingMacro.load(), nullptr);
}

}  // namespace

namespace {

// Strip 3 holding channel 1 at full: "#SUBMASTER 3 4 80" sends it at 204; strip 17 does not exist;
// an independent's and a page's lines out of range do nothing.
TEST_F(MacrosInConsole, ASubmasterLineSetsItsStripsLevelOnTheOutput)
{
    ASSERT_NO_FATAL_FAILURE(LoadStripThreeOnChannelOne());
    const auto channel1 = [&] { return OutputLevel(1); };
    Write(6, "#SUBMASTER 17 4 80\r\n#INDEPMASTER 9 3\r\n#SUBPAGELOAD 40\r\n#SENDNETCMD 5");
    ASSERT_TRUE(StartMacroAt(Transport(), 6));
    ASSERT_TRUE(RunEnded(Macro(6)));
    EXPECT_EQ(channel1(), 0);
    Write(6, "#SUBMASTER 3 4 80");
    ASSERT_TRUE(StartMacroAt(Transport(), 6));
    ASSERT_TRUE(RunEnded(Macro(6)));
    EXPECT_TRUE(PumpUntil([&] { return channel1() == 204; })) << int(channel1());
}

}  // namespace

namespace {

// The main dialog going while a macro waits 60 s: its threads stop at once, the wait with them.
TEST_F(MacrosInConsole, TheDialogsEndDuringALongWaitStopsTheRunnerAtOnce)
{
    Write(0, "#WAIT 60000\r\n#GO");
    ASSERT_TRUE(StartMacroAt(Transport(), 0));
    ASSERT_TRUE(PumpUntil([&] { return LoadMacroState(Macro(0)) == MACRO_RUNNING; }));
    const uint64_t start = platform::MonotonicNanos();
    ASSERT_TRUE(maindialog::test::DestroyDesktop());
    ASSERT_TRUE(PumpUntil([&] { return !console->Workers().Running(); }, 5000));
    const double stopped = static_cast<double>(platform::MonotonicNanos() - start) / 1e9;
    EXPECT_LT(stopped, 0.5);
    EXPECT_EQ(Transport().pendingMacro.load(), nullptr);
    EXPECT_EQ(LoadMacroState(Macro(0)), MACRO_READY);
    EXPECT_EQ(CurrentCue(), 0) << "the GO after the WAIT never ran";
}

}  // namespace

namespace {

// "#TAPTP" is one tap-tempo beat: with the sequence on the beat it cuts to the next cue, with no
// beat target it does nothing.
TEST_F(MacrosInConsole, ATapLineIsOneBeat)
{
    for (const int32_t target : {0, 2}) {
        SCOPED_TRACE(target);
        console->Clock().audioControl.store(target);
        const int32_t before = CurrentCue();
        Write(7, "#TAPTP");
        ASSERT_TRUE(StartMacroAt(Transport(), 7));
        ASSERT_TRUE(RunEnded(Macro(7)));
        EXPECT_EQ(CurrentCue() - before, target == 2 ? 1 : 0);
    }
    console->Clock().audioControl.store(0);
}

}  // namespace
