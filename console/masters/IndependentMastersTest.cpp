// The independents without their window, on the headless console: the commands' window-closed
// paths, the records they store, and commands from another thread while the playback clock runs.
#include "console/masters/IndependentMasters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include "console/core/HeadlessConsole.h"
#include "console/showfile/IndependentPrimitives.h"
#include "platform/Timer.h"

namespace {

constexpr int CH5 = 4;
constexpr int CH6 = 5;

class IndependentModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_console.Ready());
        m_masters = std::make_unique<IndependentMasters>(m_console.Transport());
    }
    void TearDown() override { m_masters.reset(); }

    LiveOutputState& Live() { return m_console.Live(); }
    uint8_t Output(int index, int channel) { return Live().independentLayers[index].output[channel]; }
    // Independent index holds channel at level (a loaded record).
    void Load(int index, std::initializer_list<std::pair<int, uint8_t>> levels, int32_t flags = 0)
    {
        IndependentRecord record{};
        for (auto [channel, level] : levels) {
            record.levels[channel] = level;
            SetChannelFlagBits(Live(), channel, CHF_INDEPENDENT);
        }
        record.flags = flags;
        m_masters->LoadRecord(index, record);
    }
    void Select(std::initializer_list<int> channels)
    {
        for (int channel : channels)
            SetChannelFlagBits(Live(), channel, CHF_SELECTED);
    }
    bool Marked(int channel) { return (LoadChannelFlags(Live(), channel) & CHF_INDEPENDENT) != 0; }
    std::vector<MidiShortMessage> Feedback()
    {
        MidiFeedbackQueue queue{};
        std::vector<MidiShortMessage> messages;
        if (m_console.Transport().MidiFeedback().Take(queue))
            messages.assign(queue.messages, queue.messages + queue.count);
        return messages;
    }

    HeadlessConsole m_console;
    std::unique_ptr<IndependentMasters> m_masters;
};

// Press and release with the window closed, in both modes, at a fader of 30 %: each step's state,
// held flag and output of a channel recorded at 255.
TEST_F(IndependentModel, PressAndReleaseWithoutTheWindowFollowTheMode)
{
    struct Step {
        uint8_t kind;
        int32_t state;
        bool held;
        uint8_t output;
    };
    const struct {
        int32_t flags;
        std::vector<Step> steps;
    } rows[] = {
        {0,
         {{INDEP_COMMAND_PRESS, INDEP_STATE_ON, true, 255},
          {INDEP_COMMAND_RELEASE, INDEP_STATE_OFF, false, 77},
          {INDEP_COMMAND_RELEASE, INDEP_STATE_OFF, false, 77}}},
        {INDEPENDENT_TOGGLE,
         {{INDEP_COMMAND_PRESS, INDEP_STATE_ON, true, 255},
          {INDEP_COMMAND_RELEASE, INDEP_STATE_ON, true, 255},
          {INDEP_COMMAND_PRESS, INDEP_STATE_OFF, false, 77}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.flags);
        Load(0, {{CH5, 255}}, row.flags);
        m_masters->ApplyCommand(0, INDEP_COMMAND_LEVEL, 30);
        EXPECT_EQ(Output(0, CH5), 77);
        for (const Step& step : row.steps) {
            m_masters->ApplyCommand(0, step.kind, 0);
            EXPECT_EQ(m_masters->Panel(0).state, step.state);
            EXPECT_EQ(m_masters->Held(0), step.held);
            EXPECT_EQ(Output(0, CH5), step.output);
        }
    }
}

// A show loaded under a fader at 40 % plays its levels at 40 %; one latched through the load
// stays at full.
TEST_F(IndependentModel, LoadingAShowKeepsTheFaderAndRescalesTheNewLevelsToIt)
{
    m_masters->ApplyCommand(0, INDEP_COMMAND_LEVEL, 40);
    m_masters->ApplyCommand(1, INDEP_COMMAND_PRESS, 0);
    ResetLiveStateForShow(Live());
    Load(0, {{CH5, 255}});
    Load(1, {{CH5, 200}});
    EXPECT_EQ(m_masters->Panel(0).level, 40);
    EXPECT_EQ(Output(0, CH5), 102);
    EXPECT_EQ(m_masters->Panel(1).state, INDEP_STATE_ON);
    EXPECT_EQ(Output(1, CH5), 200);
}

TEST_F(IndependentModel, ALevelWhileHeldIsKeptForTheReleaseAndTheOutputsStayFull)
{
    Load(0, {{CH5, 255}});
    m_masters->ApplyCommand(0, INDEP_COMMAND_PRESS, 0);
    m_masters->ApplyCommand(0, INDEP_COMMAND_LEVEL, 10);
    EXPECT_EQ(m_masters->Panel(0).level, 10);
    EXPECT_EQ(Output(0, CH5), 255);
    m_masters->ApplyCommand(0, INDEP_COMMAND_RELEASE, 0);
    EXPECT_EQ(Output(0, CH5), 26);
}

TEST_F(IndependentModel, MidiControlValuesBecomePercentsAndOutOfRangeIndexesDoNothing)
{
    Load(2, {{CH5, 200}});
    for (auto [value, percent] : {std::pair{127, 100}, {64, 50}, {0, 0}, {1, 1}}) {
        m_masters->ApplyMidiCommand(2, INDEP_MIDI_CONTROL, static_cast<uint8_t>(value));
        EXPECT_EQ(m_masters->Panel(2).level, percent) << value;
    }
    m_masters->ApplyCommand(8, INDEP_COMMAND_LEVEL, 50);
    m_masters->ApplyCommand(-1, INDEP_COMMAND_PRESS, 0);
    m_masters->ApplyCommand(2, 3, 50);
    EXPECT_EQ(m_masters->Panel(2).level, 1);
    EXPECT_EQ(m_masters->Panel(2).state, INDEP_STATE_OFF);
}

// Ctrl+F held down: the key layer repeats the down. A toggle latches once and stays; a flash stays
// on until the key comes up.
TEST_F(IndependentModel, RepeatedKeyDownsLatchAToggleOnceAndKeepAFlashOn)
{
    for (int32_t flags : {INDEPENDENT_TOGGLE, 0}) {
        SCOPED_TRACE(flags);
        Load(1, {{CH5, 255}}, flags);
        m_masters->ApplyKeyCommand(1, INDEP_KEY_DOWN, true);
        for (int repeat = 0; repeat < 5; ++repeat) {
            m_masters->ApplyKeyCommand(1, INDEP_KEY_DOWN, false);
            EXPECT_EQ(m_masters->Panel(1).state, INDEP_STATE_ON);
        }
        m_masters->ApplyKeyCommand(1, INDEP_KEY_UP, true);
        EXPECT_EQ(m_masters->Panel(1).state, flags ? INDEP_STATE_ON : INDEP_STATE_OFF);
        if (flags) {
            m_masters->ApplyKeyCommand(1, INDEP_KEY_DOWN, true);
            EXPECT_EQ(m_masters->Panel(1).state, INDEP_STATE_OFF);
        }
    }
}

// Channels 5 and 6 at 255 in independent 1, captured with independent 1 edited: record 1 holds
// them, flagged stored, and the selection is gone. Without an independent edited nothing changes.
TEST_F(IndependentModel, CaptureStoresTheMarkedLevelsOnlyWhileAnIndependentIsEdited)
{
    ShowObject& show = m_console.Show();
    LevelLayer& layer = Live().independentLayers[0];
    layer.source[CH5] = layer.source[CH6] = 255;
    Select({CH5, CH6});
    SelectLiveEditTarget(Live(), EDIT_TARGET_STAGE, 0);
    EXPECT_FALSE(m_masters->CaptureSelectedChannels(0, &show));
    EXPECT_FALSE(Marked(CH5));
    EXPECT_EQ(show.independents[0].flags, 0);

    SelectLiveEditTarget(Live(), EDIT_TARGET_INDEPENDENT_FIRST, 0);
    EXPECT_TRUE(m_masters->CaptureSelectedChannels(0, &show));
    const auto* bytes = reinterpret_cast<const uint8_t*>(&show.independents[0]);
    EXPECT_EQ(bytes[13], 255);
    EXPECT_EQ(bytes[14], 255);
    EXPECT_EQ(bytes[15], 0);
    EXPECT_EQ(show.independents[0].flags, INDEPENDENT_STORED);
    EXPECT_TRUE(Marked(CH5) && Marked(CH6));
    EXPECT_FALSE(LoadChannelFlags(Live(), CH5) & CHF_SELECTED);
    EXPECT_EQ(show.modified.load(), 1);
}

// Independents 1 and 2 both hold channel 5: releasing or clearing 1 leaves the channel captured,
// played at 2's level; a channel only 1 held goes back to the stage.
TEST_F(IndependentModel, ReleaseAndClearKeepTheMarkWhereAnotherIndependentHoldsTheChannel)
{
    for (bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "Clear" : "Release");
        Load(0, {{CH5, 255}, {CH6, 255}});
        Load(1, {{CH5, 120}});
        m_masters->SetLevel(0, 100, false);
        m_masters->SetLevel(1, 100, false);
        SelectLiveEditTarget(Live(), EDIT_TARGET_INDEPENDENT_FIRST, 0);
        if (clear) {
            m_masters->ClearIndependent(0, &m_console.Show());
        } else {
            Select({CH5, CH6});
            EXPECT_TRUE(m_masters->ReleaseSelectedChannels(0, &m_console.Show()));
        }
        EXPECT_TRUE(Marked(CH5));
        EXPECT_FALSE(Marked(CH6));
        EXPECT_EQ(Output(0, CH5), 0);
        EXPECT_EQ(Output(1, CH5), 120);
        m_console.Clock().RunPlaybackTick();
        EXPECT_EQ(Live().channelLevels[CH5], 120);
        EXPECT_EQ(m_console.Show().independents[0].levels[CH5], 0);
    }
}

TEST_F(IndependentModel, TheLabelIsTheNamesStartOrAStarForCapturedLevels)
{
    char label[4];
    const struct {
        const char* name;
        bool levels;
        const char* label;
    } rows[] = {{"", false, ""}, {"", true, "*"}, {"Intro1", true, "Int"}, {"Ab", false, "Ab"}};
    for (const auto& row : rows) {
        Load(3, {});
        if (row.levels)
            Load(3, {{CH6, 9}});
        m_masters->SetName(3, row.name, nullptr);
        m_masters->LabelText(3, label);
        EXPECT_STREQ(label, row.label) << row.name;
        EXPECT_EQ(Live().independentLayers[3].sparePosition, row.levels ? CH6 : CONSOLE_CHANNELS);
    }
}

// The fader's feedback goes out only with a show and MIDI feedback on, as a control change on
// controller 41 + index; the window-closed commands send none.
TEST_F(IndependentModel, TheLevelFeedbackIsOneControlChangeWhileMidiFeedbackIsOn)
{
    m_console.Transport().midiStatusFlags.store(MIDI_STATUS_FEEDBACK);
    m_masters->ApplyCommand(0, INDEP_COMMAND_LEVEL, 30);
    EXPECT_TRUE(Feedback().empty());
    m_masters->SetLevel(0, 30, true);
    const std::vector<MidiShortMessage> sent = Feedback();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::make_tuple(sent[0].status, sent[0].data1, sent[0].data2), std::make_tuple(0xB0, 0x29, 0x26));
    m_console.Transport().midiStatusFlags.store(MIDI_STATUS_OUT_ENABLED);
    m_masters->SetLevel(0, 50, true);
    EXPECT_TRUE(Feedback().empty());
}

TEST_F(IndependentModel, ShowCloseEmptiesThePanelAndTakesTheFaderToZero)
{
    Load(4, {{CH5, 255}}, INDEPENDENT_TOGGLE | INDEPENDENT_STORED);
    m_masters->SetName(4, "Intro1", nullptr);
    m_masters->ApplyCommand(4, INDEP_COMMAND_LEVEL, 60);
    m_masters->ApplyCommand(4, INDEP_COMMAND_PRESS, 0);
    m_masters->ClearPanel(4);
    const IndependentPanelState& panel = m_masters->Panel(4);
    EXPECT_STREQ(panel.name, "");
    EXPECT_EQ(std::make_tuple(panel.flags, panel.level, panel.state), std::make_tuple(0, 0, INDEP_STATE_OFF));
    EXPECT_FALSE(m_masters->Held(4));
    EXPECT_EQ(Output(4, CH5), 0);
    EXPECT_EQ(Live().independentLayers[4].source[CH5], 0);
}

TEST_F(IndependentModel, StoreIndependentRefusesAnIndexPastTheEighth)
{
    IndependentRecord record{};
    record.flags = INDEPENDENT_STORED;
    m_console.Show().modified.store(0);
    EXPECT_EQ(StoreIndependent(m_console.Show(), 8, record), 0);
    EXPECT_EQ(StoreIndependent(m_console.Show(), -1, record), 0);
    EXPECT_EQ(m_console.Show().modified.load(), 0);
    EXPECT_EQ(StoreIndependent(m_console.Show(), 7, record), 1);
    EXPECT_EQ(m_console.Show().independents[7].flags, INDEPENDENT_STORED);
}

// What a panel on screen is asked, and what the grand master was when it was asked; it drives the
// layer as a panel does, beside the tick that reads it.
class RecordingLink : public IndependentPanelLink {
public:
    RecordingLink(int index, IndependentMasters& masters, const LiveOutputState& live,
                  std::vector<std::tuple<int, int, int>>& log)
        : m_index(index), m_masters(masters), m_live(live), m_log(log)
    {
    }
    void PressButton() override
    {
        m_log.emplace_back(m_index, -1, m_live.grandMasterPercent.load());
        m_masters.Latch(m_index);
    }
    void ReleaseButton() override
    {
        m_log.emplace_back(m_index, -2, m_live.grandMasterPercent.load());
        m_masters.Unlatch(m_index);
    }
    void MoveFader(int percent) override
    {
        m_log.emplace_back(m_index, percent, m_live.grandMasterPercent.load());
        m_masters.SetLevel(m_index, percent, true);
    }

private:
    int m_index;
    IndependentMasters& m_masters;
    const LiveOutputState& m_live;
    std::vector<std::tuple<int, int, int>>& m_log;
};

// The macro runner's thread issues 1,000 independent commands among grand-master levels and GOs
// while the playback clock ticks: each reaches its panel on the interface thread, in the order
// issued (the grand master seen with it is the last one asked before it), and no command runs on
// the issuing thread.
TEST_F(IndependentModel, CommandsFromAnotherThreadReachThePanelsInOrderBesideTheTransports)
{
    std::vector<std::tuple<int, int, int>> log;
    std::vector<std::unique_ptr<RecordingLink>> links;
    for (int i = 0; i < INDEPENDENT_LAYERS; ++i) {
        links.push_back(std::make_unique<RecordingLink>(i, *m_masters, Live(), log));
        m_masters->SetLink(i, links.back().get());
    }
    m_console.AddCue(1.0f, 0);
    m_console.AddCue(2.0f, 0);
    m_console.Restart();
    for (int i = 0; i < INDEPENDENT_LAYERS; ++i)
        Load(i, {{i, 255}});
    m_console.Transport().midiStatusFlags.store(MIDI_STATUS_FEEDBACK);
    ASSERT_TRUE(m_console.StartThreads());
    const uint64_t deadline = platform::MonotonicMicros() + 60'000'000;
    while (m_console.Clock().ticksRun.load() < 2 && platform::MonotonicMicros() < deadline)
        m_console.PumpMessages(5);
    const uint64_t ticksBefore = m_console.Clock().ticksRun.load();
    constexpr int COMMANDS = 1000;
    std::atomic<bool> done{false};
    std::thread macroRunner([&] {
        const auto post = [](auto&& issue) {
            while (!issue())
                std::this_thread::yield();  // the queue is full until the interface drains it
        };
        for (int i = 0; i < COMMANDS; ++i) {
            if (i % 10 == 0) {
                const int32_t word = GRAND_MASTER_LEVEL | (i / 10) << 8;
                post([&] { return m_console.Transport().PostCommand({TransportOp::GrandMaster, 0.0f, 0, word}); });
            }
            if (i % 50 == 0)
                post([&] { return m_console.Transport().PostCommand({TransportOp::Go, 0.0f, 0, 0}); });
            const uint8_t kind = i % 3 == 0   ? INDEP_COMMAND_PRESS
                                 : i % 3 == 1 ? INDEP_COMMAND_RELEASE
                                              : INDEP_COMMAND_LEVEL;
            post([&] { return m_masters->ApplyCommand(i % 8, kind, static_cast<uint8_t>(i % 101)); });
        }
        done.store(true);
    });
    while ((!done.load() || log.size() < COMMANDS) && platform::MonotonicMicros() < deadline)
        m_console.PumpMessages(5);
    macroRunner.join();
    m_console.PumpMessages();
    const uint64_t ticksDuring = m_console.Clock().ticksRun.load() - ticksBefore;
    m_console.StopThreads();
    ASSERT_EQ(log.size(), static_cast<size_t>(COMMANDS));
    for (int i = 0; i < COMMANDS; ++i) {
        const int expected = i % 3 == 0 ? -1 : i % 3 == 1 ? -2 : i % 101;
        ASSERT_EQ(log[i], std::make_tuple(i % 8, expected, i / 10)) << "command " << i;
    }
    EXPECT_GE(ticksBefore, 2u);
    RecordProperty("ticksDuring", static_cast<int>(ticksDuring));
}

}  // namespace
