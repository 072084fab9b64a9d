// MIDI input in the running console: relayed short messages drive the transport, the macros, the
// independents, the submaster strips, the grand master and the level wheel, with their MIDI
// feedback; closed inputs, channel 16 and damaged relays change nothing. One test plays the notes
// from a JACK peer through the MIDI engine and the desktop frame.
#include "companions/midiengine/MidiEngineShared.h"
#include "companions/midiengine/testsupport/JackTestSupport.h"
#include "console/core/ChannelLevelOps.h"
#include "console/core/CueTransport.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/MidiPortLines.h"
#include "console/core/PlaybackClock.h"
#include "console/core/PlaybackGuard.h"
#include "console/core/StatusBits.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/testsupport/MainDialogFixture.h"
#include "console/masters/IndependentMasters.h"
#include "console/masters/MacroStart.h"
#include "console/masters/MidiInputMap.h"
#include "console/masters/strips/SubMasterStrips.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/screen/ChannelsEditorDialog.h"
#include "console/setup/MidiConsoleEndpoint.h"
#include "console/setup/MidiEngineLink.h"
#include "console/views/independents/IndependentsModule.h"
#include "console/views/submasters/SubMastersModule.h"
#include "engines/common/TestFolders.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/GuiTestMain.h"
#include "ui/PumpWait.h"
#include "ui/WindowHandle.h"
#include "ui/WindowMessages.h"

#include <wx/checkbox.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using ui::testing::PumpUntil;

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadCheck = true;
#else
constexpr bool kThreadCheck = false;
#endif

// The MIDI-out thread's messages, as the engine would have been given them.
std::mutex g_sentLock;
std::vector<uint32_t> g_sent;
bool RecordSent(uint32_t packed)
{
    std::lock_guard<std::mutex> lock(g_sentLock);
    g_sent.push_back(packed);
    return true;
}
std::vector<uint32_t> Sent()
{
    std::lock_guard<std::mutex> lock(g_sentLock);
    return g_sent;
}

constexpr uint32_t Packed(uint8_t status, uint8_t data1, uint8_t data2)
{
    return status | (static_cast<uint32_t>(data1) << 8) | (static_cast<uint32_t>(data2) << 16);
}

SubMasterSlot LevelSlot(const char* name, int channel, uint8_t level)
{
    SubMasterSlot slot{};
    std::snprintf(slot.name, sizeof slot.name, "%s", name);
    slot.levels[channel - 1] = level;
    slot.presetLevel = 100;
    return slot;
}

class MidiInputInConsole : public maindialog::test::MainDialogFixture {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        setenv("BREVANTOR_TEST_MODE", "1", 1);
        transportKeys = false;
        Start(kPackCases[1].suffix, kPackCases[1].sizeClass);
        if (HasFatalFailure() || dialog == nullptr)
            return;
        dialog->FinishShowOpening();
        {
            std::lock_guard<std::mutex> lock(g_sentLock);
            g_sent.clear();
        }
        console->Workers().SetMidiEngineSender(&RecordSent);
        Transport().midiStatusFlags.store(MIDI_STATUS_INPUT | MIDI_STATUS_FEEDBACK);
        // Macro 1 runs one GO, macro 2 is off.
        WriteMacro(0, "#GO", MACRO_READY);
        WriteMacro(1, "#GO", MACRO_OFF);
        // Strips 1 and 5 filled, both at 0.
        SubMasterBank& bank = *dialog->SubPages().Bank();
        bank.Strip(0).LoadSlot(LevelSlot("One", 10, 255));
        bank.Strip(4).LoadSlot(LevelSlot("Five", 11, 200));
    }
    void AddCues() override
    {
        for (float number : {1.0f, 2.0f, 12.5f}) {
            CueRecord* cue = console->AddCue(number, 1);
            ASSERT_NE(cue, nullptr);
            cue->levels[0] = static_cast<uint8_t>(number * 10);
        }
    }
    void TearDown() override
    {
        if (console)
            console->Workers().SetMidiEngineSender(nullptr);
        MainDialogFixture::TearDown();
    }
    CueTransport& Transport() { return console->Transport(); }
    void WriteMacro(int index, const char* text, int32_t state)
    {
        MacroRecord& macro = Show().macros[index];
        std::memset(macro.text, 0, sizeof macro.text);
        std::memcpy(macro.text, text, std::strlen(text));
        StoreMacroState(macro, state);
    }
    void Relay(uint32_t packed) { Relay(static_cast<int64_t>(packed)); }
    void Relay(int64_t packed)
    {
        ASSERT_TRUE(ui::PostUiMessage(ui::HandleOf(dialog), WM_MIDI_ENGINE, MIDIMSG_SHORT_IN_RELAY, packed));
    }
    // Every message relayed before has run: a grand master level sent after it shows.
    void Handled()
    {
        m_marker = m_marker == 120 ? 121 : 120;
        Relay(Packed(0xB0, 115, static_cast<uint8_t>(m_marker)));
        const int percent = MidiValuePercent(m_marker);
        ASSERT_TRUE(PumpUntil([&] { return console->Live().grandMasterPercent.load() == percent; }, 10000));
    }
    int32_t Current() { return Show().currentCue.load(); }
    bool GoneOneOn(int32_t from)
    {
        return PumpUntil([&] { return Current() == from + 1 && State() == TRANSPORT_IDLE; }, 10000);
    }
    SubMasterStripView StripView(int index)
    {
        SubMasterStripView view{};
        dialog->SubPages().Bank()->Strip(index).ReadView(view);
        return view;
    }
    int m_marker = 120;
};

TEST_F(MidiInputInConsole, Note101RunsGoOnChannels1And10ButNotOnTheDeviceControlsChannel16)
{
    const int32_t start = Current();
    Relay(Packed(0x90, 101, 64));
    ASSERT_TRUE(GoneOneOn(start)) << "note-on 101 on channel 1";
    Relay(Packed(0x99, 101, 0));  // velocity 0 is a note-on too
    ASSERT_TRUE(GoneOneOn(start + 1)) << "note-on 101 on channel 10";

    Relay(Packed(0x9F, 101, 64));
    Handled();
    EXPECT_EQ(Current(), start + 2);
    // MIDI runs the bare transport: no note 101 goes back.
    for (uint32_t sent : Sent())
        EXPECT_NE(sent, Packed(0x90, 101, 64));
}

TEST_F(MidiInputInConsole, Controller101RunsGoOnlyAtItsFullValue)
{
    const int32_t start = Current();
    Relay(Packed(0xB0, 101, 100));
    Handled();
    EXPECT_EQ(Current(), start);
    EXPECT_EQ(State(), TRANSPORT_IDLE);
    Relay(Packed(0xB0, 101, 127));
    EXPECT_TRUE(GoneOneOn(start));
}

TEST_F(MidiInputInConsole, StripsIndependentsAndMacrosFollowTheirNumbersWithTheirFeedback)
{
    // Note-on 81: strip 1 latched, and its note goes back.
    Relay(Packed(0x90, 81, 64));
    ASSERT_TRUE(PumpUntil([&] { return StripView(0).buttonLatched == 1; }, 10000));
    EXPECT_TRUE(PumpUntil(
        [&] {
            for (uint32_t sent : Sent())
                if (sent == Packed(0x90, 81, 64))
                    return true;
            return false;
        },
        10000));

    // Controller 85 at 127: strip 5 at 100 %.
    Relay(Packed(0xB0, 85, 127));
    ASSERT_TRUE(PumpUntil([&] { return StripView(4).faderPosition == 0; }, 10000));
    EXPECT_EQ(StripView(4).headerLevel, 100);
    {
        TransportAccess access(Transport().Guard());
        EXPECT_EQ(dialog->SubPages().Bank()->Strip(4).Layer().percent, 100.0);
    }

    // Controller 41 at 64: independent 1 at 50 %.
    IndependentMasters* masters = dialog->IndependentsDialog().Masters();
    ASSERT_NE(masters, nullptr);
    Relay(Packed(0xB0, 41, 64));
    EXPECT_TRUE(PumpUntil([&] { return masters->Panel(0).level == 50; }, 10000));

    // Note-on 21: macro 1 runs its GO; note-on 22 (macro 2, off) nothing.
    const int32_t start = Current();
    Relay(Packed(0x90, 21, 64));
    ASSERT_TRUE(GoneOneOn(start));
    ASSERT_TRUE(PumpUntil(
        [&] { return Transport().pendingMacro.load() == nullptr && LoadMacroState(Show().macros[0]) == MACRO_READY; },
        10000));
    Relay(Packed(0x90, 22, 64));
    Handled();
    EXPECT_EQ(Transport().pendingMacro.load(), nullptr);
    EXPECT_EQ(Current(), start + 1);
}

TEST_F(MidiInputInConsole, NoteOffReleasesAndControllersSetSpeedAndTheManualCrossfadeWhichEchoes)
{
    // Strip 1 flashes: note-on latches it, note-off releases it.
    Relay(Packed(0x90, 81, 64));
    ASSERT_TRUE(PumpUntil([&] { return StripView(0).buttonLatched == 1; }, 10000));
    Relay(Packed(0x80, 81, 0));
    EXPECT_TRUE(PumpUntil([&] { return StripView(0).buttonLatched == 0; }, 10000));

    // Controller 61 at 64: strip 1's effect speed at 50 %.
    Relay(Packed(0xB0, 61, 64));
    EXPECT_TRUE(PumpUntil([&] { return StripView(0).speed == 50; }, 10000));
    EXPECT_STREQ(StripView(0).speedCaption, "50");

    // Both crossfade faders picked up at their ends, then the in fader moved: the crossfade runs
    // by hand and the controller goes back as it came.
    Relay(Packed(0xB0, 121, 0));
    Relay(Packed(0xB0, 122, 0));
    Handled();
    EXPECT_EQ(Transport().Views().manualIndicator.load(), 1);
    Relay(Packed(0xB0, 122, 64));
    EXPECT_TRUE(PumpUntil([&] { return (State() & TRANSPORT_MANUAL_XF) != 0; }, 10000));
    EXPECT_TRUE(PumpUntil(
        [&] {
            for (uint32_t sent : Sent())
                if (sent == Packed(0xB0, 122, 64))
                    return true;
            return false;
        },
        10000));
}

// The status line's MIDI-in mark: not for tap tempo nor a transport controller short of 127, but
// for the other rows. The mark is a flash the status clock ends two periods later, on this same
// thread: each message is handled here at once and the mark read before anything else runs.
TEST_F(MidiInputInConsole, TheMidiInMarkLeavesOutTapTempoAndTransportControllersBelowFull)
{
    std::atomic<uint64_t>* word = Transport().Views().statusFlashes.word.load();
    ASSERT_NE(word, nullptr);
    const auto markedBy = [&](uint32_t packed) {
        word->fetch_and(~uint64_t{STATUS_MIDI_IN});
        dialog->OnMidiEngineMessage(MIDIMSG_SHORT_IN_RELAY, static_cast<int64_t>(packed));
        return (word->load() & STATUS_MIDI_IN) != 0;
    };
    EXPECT_FALSE(markedBy(Packed(0xB0, 101, 100))) << "a transport controller short of 127";
    EXPECT_FALSE(markedBy(Packed(0xB0, 112, 64))) << "tap tempo's controller";
    EXPECT_FALSE(markedBy(Packed(0x90, 112, 64))) << "tap tempo's note";
    // Both beats have run once their two tap notes went back.
    ASSERT_TRUE(PumpUntil(
        [&] {
            int taps = 0;
            for (uint32_t sent : Sent())
                taps += sent == Packed(0x90, 112, 64);
            return taps == 2;
        },
        10000));

    IndependentMasters* masters = dialog->IndependentsDialog().Masters();
    ASSERT_NE(masters, nullptr);
    EXPECT_TRUE(markedBy(Packed(0xB0, 42, 127))) << "an independent's controller";
    EXPECT_TRUE(PumpUntil([&] { return masters->Panel(1).level == 100; }, 10000));
}

TEST_F(MidiInputInConsole, GrandMasterLevelAndBlackoutSwitch)
{
    Relay(Packed(0xB0, 115, 64));
    EXPECT_TRUE(PumpUntil([&] { return console->Live().grandMasterPercent.load() == 50; }, 10000));
    Relay(Packed(0x90, 116, 64));
    ASSERT_TRUE(PumpUntil([&] { return console->Live().blackoutOn.load() != 0; }, 10000));
    Relay(Packed(0x90, 116, 64));
    EXPECT_TRUE(PumpUntil([&] { return console->Live().blackoutOn.load() == 0; }, 10000));
}

TEST_F(MidiInputInConsole, TheLevelWheelLowersTheSelectedChannelsByTheDecodedStep)
{
    CNXChannelsEditorDialog* editor = dialog->LevelEditorPanel();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->IsShown());
    auto* dmx = dynamic_cast<wxCheckBox*>(editor->FindWindow(facepack::IDC_CHANED_DMX_UNIT));
    ASSERT_NE(dmx, nullptr);
    dmx->SetValue(true);
    Show().setup.endlessEncoderMode = 3;
    // The editor's refresh the show's opening posted has run: it applies its level to the selection.
    Handled();
    LiveOutputState& live = console->Live();
    {
        TransportAccess access(Transport().Guard());
        LevelLayer* layer = live.editLayer.load();
        ASSERT_NE(layer, nullptr);
        for (int c : {4, 5, 6}) {
            live.channelFlags[c] |= 0x1;
            WriteEditLevel(*layer, c, 100 + c);
        }
        WriteEditLevel(*layer, 7, 90);  // not selected
        ReloadSelectionLevelExtremes(live);
    }
    Relay(Packed(0xB0, 110, 65));
    const LevelLayer* layer = live.editLayer.load();
    ASSERT_TRUE(PumpUntil(
        [&] {
            TransportAccess access(Transport().Guard());
            return layer->source[4] == 104 - 63;
        },
        10000));
    TransportAccess access(Transport().Guard());
    for (int c : {4, 5, 6})
        EXPECT_EQ(layer->source[c], 100 + c - 63) << "channel " << c + 1;
    EXPECT_EQ(layer->source[7], 90);
}

TEST_F(MidiInputInConsole, ClosedInputsAndDamagedRelaysChangeNothing)
{
    const int32_t start = Current();
    Relay(int64_t{0x00FF8090});  // a note-on whose data byte no port sends
    Relay(int64_t{0x01406590});  // bits above the message
    Handled();
    EXPECT_EQ(Current(), start);

    // Inputs enabled but none opened: every message is ignored, the marker too.
    Transport().midiStatusFlags.store(MIDI_STATUS_IN_ENABLED | MIDI_STATUS_FEEDBACK);
    Relay(Packed(0x90, 101, 64));
    Relay(Packed(0xB0, 115, 10));
    Transport().midiStatusFlags.store(MIDI_STATUS_INPUT | MIDI_STATUS_FEEDBACK);
    Handled();
    EXPECT_EQ(Current(), start);
    EXPECT_NE(console->Live().grandMasterPercent.load(), MidiValuePercent(10));
}

// Channel 16: the device controls. The windows they reach are others' (the device control window
// with its master panels and direct mover, the device channel editor): the context's entries are
// filled here with recorders, each call one line.
class DeviceControlsInConsole : public MidiInputInConsole {
protected:
    void SetUp() override
    {
        MidiInputInConsole::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Show().setup.endlessEncoderMode = 1;
        if (MidiEngineLink* link = Context().midiLink)
            link->endlessEncoderMode = 1;
        DeviceControlHooks& controls = Context().DeviceControls;
        kept = controls;
        controls.masterButton = [this](int panel, bool pressed) {
            calls.push_back((pressed ? "press " : "release ") + std::to_string(panel));
        };
        controls.moverStartPause = [this](int panel) { calls.push_back("start/pause " + std::to_string(panel)); };
        controls.directMoverStep = [this](bool tilt, int32_t delta) {
            calls.push_back((tilt ? "tilt " : "pan ") + std::to_string(delta));
            return true;
        };
        controls.addToParameter = [this](int row, int increment) {
            calls.push_back("add " + std::to_string(row) + " " + std::to_string(increment));
        };
        controls.stepParameter = [this](int row, int steps) {
            calls.push_back("step " + std::to_string(row) + " " + std::to_string(steps));
        };
        controls.advanceRowStep = [this](int row) { calls.push_back("advance " + std::to_string(row)); };
    }
    void TearDown() override
    {
        if (console && dialog != nullptr)
            Context().DeviceControls = kept;
        MidiInputInConsole::TearDown();
    }
    ConsoleContext& Context() { return dialog->Context(); }
    int32_t Multiplier(int entry) { return dialog->DeviceEncoderState().stepMultiplier[entry]; }
    // The messages relayed, then the calls they made.
    std::vector<std::string> CallsOf(std::initializer_list<uint32_t> messages)
    {
        calls.clear();
        for (uint32_t packed : messages)
            Relay(packed);
        Handled();
        return calls;
    }
    DeviceControlHooks kept;
    std::vector<std::string> calls;
};

// Note-on 1 cycles encoder 1's multiplier; encoder 16, the pan group (21-24) and the tilt group
// (25-28) have entries of their own, and a group's multiplier reaches the direct mover only once a
// note has set its custom flag.
TEST_F(DeviceControlsInConsole, EncoderNotesCycleTheirOwnStepEntries)
{
    for (int32_t want : {8, 64, 512, 1}) {
        Relay(Packed(0x9F, 1, 100));
        ASSERT_TRUE(PumpUntil([&] { return Multiplier(0) == want; }, 10000)) << want;
    }
    EXPECT_EQ(dialog->DeviceEncoderState().customStep[0], 1);
    EXPECT_EQ(CallsOf({Packed(0xBF, 22, 65), Packed(0xBF, 27, 65)}), (std::vector<std::string>{"pan 1", "tilt 1"}));
    const struct {
        int note;
        int entry;
    } rows[] = {{16, 15}, {21, MIDI_ENCODER_PAN_STEP}, {24, MIDI_ENCODER_PAN_STEP}, {25, MIDI_ENCODER_TILT_STEP}};
    for (const auto& row : rows) {
        const int32_t before = Multiplier(row.entry);
        Relay(Packed(0x9F, static_cast<uint8_t>(row.note), 100));
        ASSERT_TRUE(PumpUntil([&] { return Multiplier(row.entry) == (before == 512 ? 1 : before * 8); }, 10000))
            << row.note;
    }
    EXPECT_EQ(Multiplier(15), 8);
    EXPECT_EQ(Multiplier(MIDI_ENCODER_PAN_STEP), 64);
    EXPECT_EQ(Multiplier(MIDI_ENCODER_TILT_STEP), 8);
    // Encoder 16 at 8 steps row 3; the groups by their multipliers.
    EXPECT_EQ(CallsOf({Packed(0xBF, 16, 66), Packed(0xBF, 22, 65), Packed(0xBF, 28, 62)}),
              (std::vector<std::string>{"step 3 16", "pan 64", "tilt -16"}));
}

// The whole table on recorded entries: master buttons 41-56 pressed and released, start/pause
// 61-76 (their note-off nothing), the editor's notes, encoders, jog and row choice; numbers
// outside the table nothing.
TEST_F(DeviceControlsInConsole, EveryRowOfTheTableReachesItsEntry)
{
    const struct {
        const char* what;
        std::vector<uint32_t> messages;
        std::vector<std::string> calls;
    } rows[] = {
        {"master buttons",
         {Packed(0x9F, 41, 100), Packed(0x8F, 41, 0), Packed(0x9F, 56, 1), Packed(0x8F, 56, 0)},
         {"press 0", "release 0", "press 15", "release 15"}},
        {"movers",
         {Packed(0x9F, 62, 100), Packed(0x8F, 62, 0), Packed(0x9F, 76, 1)},
         {"start/pause 1", "start/pause 15"}},
        {"editor notes",
         {Packed(0x9F, 91, 20), Packed(0x9F, 94, 3), Packed(0x9F, 95, 7), Packed(0x9F, 98, 1)},
         {"add 0 20", "add 3 3", "add 0 -7", "add 3 -1"}},
        {"encoders", {Packed(0xBF, 1, 65), Packed(0xBF, 5, 60), Packed(0xBF, 4, 64)}, {"step 0 1", "step 0 -4"}},
        {"rows", {Packed(0xBF, 81, 127), Packed(0xBF, 84, 0), Packed(0xBF, 84, 1)}, {"advance 0", "advance 3"}},
        // Row 4 chosen: the jog armed takes 64 as its reference, 48 turns the row by -trunc(16/8 + 0.5).
        {"jog", {Packed(0xBF, 35, 1), Packed(0xBF, 32, 64), Packed(0xBF, 32, 48)}, {"add 3 0", "add 3 -2"}},
        {"outside the table",
         {Packed(0x9F, 40, 100), Packed(0x9F, 57, 1), Packed(0x8F, 1, 0), Packed(0x8F, 91, 0), Packed(0xBF, 20, 65),
          Packed(0xBF, 29, 65), Packed(0xBF, 85, 1), Packed(0x9F, 101, 64)},
         {}},
    };
    for (const auto& row : rows) {
        calls.clear();
        for (uint32_t packed : row.messages)
            Relay(packed);
        Handled();
        EXPECT_EQ(calls, row.calls) << row.what;
    }
}

// With no window's entries, channel 16 does nothing and nothing fails.
TEST_F(DeviceControlsInConsole, EmptyEntriesDoNothing)
{
    Context().DeviceControls = DeviceControlHooks{};
    for (uint32_t packed : {Packed(0x9F, 41, 1), Packed(0x8F, 41, 0), Packed(0x9F, 62, 1), Packed(0x9F, 91, 1),
                            Packed(0xBF, 1, 65), Packed(0xBF, 21, 65), Packed(0xBF, 81, 1), Packed(0xBF, 32, 3)})
        Relay(packed);
    Handled();
    EXPECT_TRUE(calls.empty());
}

// The notes come from a JACK peer through the MIDI engine, the desktop frame's relay and back out
// to the peer as feedback.
TEST_F(MidiInputInConsole, NotesFromAJackPeerRunGoAndLatchAStripWhoseNoteComesBack)
{
    if (!ui::testing::ProgramOnPath("jackd"))
        GTEST_SKIP() << "jackd is not installed";
    ASSERT_FALSE(OwnRuntimeFolders().empty());
    miditest::JackServer server;
    ASSERT_TRUE(server.Start());
    miditest::JackMidiPeer peer;
    ASSERT_TRUE(peer.Open("Peer", {"PeerIn"}, {"PeerOut"}));
    MidiEngineLink link;
    link.SetProgramPath(BuiltProgramFolder() + "/Notepump");
    // The lists name the devices by their port names; an output's channel follows its name.
    const std::string ins = "PeerOut", outs = "PeerIn\x0B"
                                              "1";
    ParseMidiPortLines(ins.c_str(), ins.size() + 1, link.pendingInputs);
    ParseMidiPortLines(outs.c_str(), outs.size() + 1, link.pendingOutputs);
    ASSERT_TRUE(
        link.StartMidiEngine(reinterpret_cast<ConsoleWindow>(static_cast<uintptr_t>(ui::HandleOf(DesktopFrame)))));
    ASSERT_EQ(link.Send(MIDICMD_OPEN_INPUTS).result, 1);
#if !defined(__SANITIZE_THREAD__)
    // Under the thread check the engine's JACK outputs deliver nothing (libjack is not built for
    // it, and its ring buffer is all the check would see): only the input path runs there.
    ASSERT_EQ(link.Send(MIDICMD_OPEN_OUTPUTS).result, 1);
#endif
    link.Send(MIDICMD_INPUTS_COMPLETE);
    console->Workers().SetMidiEngineSender(&PostMidiShortToEngine);
    ASSERT_TRUE(PumpUntil(
        [&] { return peer.SourceConnections(0) > 0 && (kThreadCheck || peer.SinkConnections(0) > 0); }, 10000));

    const int32_t start = Current();
    peer.Send(0, {0x90, 101, 64});
    EXPECT_TRUE(GoneOneOn(start));
    peer.Send(0, {0x90, 81, 64});
    EXPECT_TRUE(PumpUntil([&] { return StripView(0).buttonLatched == 1; }, 10000));
#if !defined(__SANITIZE_THREAD__)
    EXPECT_TRUE(peer.WaitForBytes(0, {0x90, 0x51, 0x40}, 10000)) << miditest::HexBytes(peer.Received(0));
#endif

    console->Workers().SetMidiEngineSender(nullptr);
    link.StopMidiEngine();
    ConsoleEndpoint().Close();
}

// Channel 16 from a JACK peer: note-on 1 four times cycles encoder 1's multiplier 8, 64, 512, 1
// without the MIDI-in mark; controller 21 (mode 1, 66) steps the direct mover's pan by 2 with it.
TEST_F(DeviceControlsInConsole, ChannelSixteenFromAJackPeerCyclesEncoderOneAndStepsThePan)
{
    if (!ui::testing::ProgramOnPath("jackd"))
        GTEST_SKIP() << "jackd is not installed";
    ASSERT_FALSE(OwnRuntimeFolders().empty());
    miditest::JackServer server;
    ASSERT_TRUE(server.Start());
    miditest::JackMidiPeer peer;
    ASSERT_TRUE(peer.Open("Peer", {"PeerIn"}, {"PeerOut"}));
    MidiEngineLink link;
    link.SetProgramPath(BuiltProgramFolder() + "/Notepump");
    const std::string ins = "PeerOut";
    ParseMidiPortLines(ins.c_str(), ins.size() + 1, link.pendingInputs);
    ASSERT_TRUE(
        link.StartMidiEngine(reinterpret_cast<ConsoleWindow>(static_cast<uintptr_t>(ui::HandleOf(DesktopFrame)))));
    ASSERT_EQ(link.Send(MIDICMD_OPEN_INPUTS).result, 1);
    link.Send(MIDICMD_INPUTS_COMPLETE);
    ASSERT_TRUE(PumpUntil([&] { return peer.SourceConnections(0) > 0; }, 10000));

    std::atomic<uint64_t>* word = Transport().Views().statusFlashes.word.load();
    ASSERT_NE(word, nullptr);
    word->fetch_and(~uint64_t{STATUS_MIDI_IN});
    for (int32_t want : {8, 64, 512, 1}) {
        peer.Send(0, {0x9F, 1, 100});
        ASSERT_TRUE(PumpUntil([&] { return Multiplier(0) == want; }, 10000)) << want;
        EXPECT_EQ(word->load() & STATUS_MIDI_IN, 0u) << want;
    }

    bool marked = false;
    calls.clear();
    peer.Send(0, {0xBF, 21, 66});
    ASSERT_TRUE(PumpUntil(
        [&] {
            marked = marked || (word->load() & STATUS_MIDI_IN) != 0;
            return marked && calls == std::vector<std::string>{"pan 2"};
        },
        10000))
        << marked;

    link.StopMidiEngine();
    ConsoleEndpoint().Close();
}

}  // namespace
