// Network text commands in the running console: datagrams handed to the main dialog as the OSC
// receive socket gives them, and what each command does to the live state, the strips, the
// masters and the macros; the refusals leave everything as it was, and a wait never holds the
// dialog's loop.
#include "console/core/CueTransport.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackGuard.h"
#include "console/core/StatusBits.h"
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/testsupport/OpenedConsoleFixture.h"
#include "console/masters/MacroStart.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/screen/ChannelsEditorDialog.h"
#include "console/views/submasters/SubMastersModule.h"
#include "console/setup/NetworkSetup.h"
#include "platform/MessageNumbers.h"
#include "platform/Timer.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/GuiTestMain.h"
#include "ui/PumpWait.h"
#include "ui/SocketWatch.h"
#include "ui/WindowHandle.h"

#include <wx/timer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using ui::testing::PumpUntil;

// The network service as the dialog sees it: one datagram waiting, handed over once.
struct FakeOscSocket {
    std::vector<uint8_t> datagram;
    bool waiting = false;
    int reads = 0;
};
// Global because the two service functions are plain function pointers without a context argument;
// SetUp resets it, since it outlives a test.
FakeOscSocket g_socket;

// Reports whether a datagram waits but does not take it; GetOsc is what consumes it.
int ReceiveOsc()
{
    ++g_socket.reads;
    return g_socket.waiting ? 1 : 0;
}

// Returns 1 for a waiting datagram even when it is empty, with the length left at 0, so a caller
// has to check the length as well as the result. The waiting flag is cleared here, so a second
// call for the same notice gets 0.
int GetOsc(uint8_t* buffer, unsigned size, int* length)
{
    std::memset(buffer, 0, size);
    *length = 0;
    if (!g_socket.waiting)
        return 0;
    g_socket.waiting = false;
    // Cuts a datagram that is longer than the caller's buffer.
    const size_t n = std::min<size_t>(g_socket.datagram.size(), size);
    std::memcpy(buffer, g_socket.datagram.data(), n);
    *length = static_cast<int>(n);
    return 1;
}

int g_feedbackSent = 0;
void CountFeedback(void*, CueTransport&, int32_t, float, uint16_t)
{
    ++g_feedbackSent;
}

// Replaces the console's network calls with the fake socket and sends the dialog the socket's
// notice, so a command takes the whole way from OnOscUdpEvent through the parser to the live
// state.
class RemoteCommandsInConsole : public maindialog::test::OpenedConsoleFixture {
protected:
    void SetUp() override
    {
        OpenedConsoleFixture::SetUp();
        // A skip or fatal failure in the base SetUp merely returns from that function, so it has
        // to be asked for here before the console is touched.
        if (IsSkipped() || HasFatalFailure() || dialog == nullptr)
            return;
        calls.receiveOscPacket = &ReceiveOsc;
        calls.getOscPacket = &GetOsc;
        savedCalls = MainConsoleContext().networkCalls;
        // The context now points into this fixture object; the pointer must be put back before the
        // object dies.
        MainConsoleContext().networkCalls = &calls;
        // OnOscUdpEvent drops a notice while this is 0, before it reads the socket.
        ConsoleNetwork().NetworkAvailable.store(1);
        g_socket = {};
        g_feedbackSent = 0;
    }
    // Three cues with channel 1 at full. 12.5 has an exact float value, so the goto test can
    // compare the cue number with ==.
    void AddCues() override
    {
        for (float number : {1.0f, 2.0f, 12.5f}) {
            CueRecord* cue = console->AddCue(number, 1);
            ASSERT_NE(cue, nullptr);
            cue->levels[0] = 255;
        }
    }
    void TearDown() override
    {
        // A null dialog means either that SetUp never swapped the calls or that the test destroyed
        // the dialog and restored them itself.
        if (dialog != nullptr)
            MainConsoleContext().networkCalls = savedCalls;
        ConsoleNetwork().NetworkAvailable.store(0);
        MainDialogFixture::TearDown();
    }
    // One datagram through the socket's notice, as the service posts it.
    void Receive(const std::string& bytes, int64_t event = ui::FD_READ)
    {
        g_socket.datagram.assign(bytes.begin(), bytes.end());
        g_socket.waiting = true;
        // The dialog has handled the notice when this returns: tests read channel levels directly
        // afterwards, without pumping events.
        ui::SendUiMessage(ui::HandleOf(dialog), WM_OSC_UDP_EVENT, 0, event);
    }
    // The command as an OSC packet: its address NUL-padded to four bytes, then ",".
    static std::string Osc(const std::string& address)
    {
        std::string packet = address;
        // Adds one to four NULs, so an address whose length is already a multiple of four still
        // gets its terminator. "/brevantor/playback/go" has 22 characters and gets two, making 24.
        packet.append(4 - address.size() % 4, '\0');
        // The explicit length 4 keeps the NULs; built from the bare literal, the string would end
        // after the comma.
        packet += std::string(",\0\0\0", 4);
        return packet;
    }
    // Takes a zero-based channel, so channel 12 of a command is index 11 here. The guard is the
    // one the dialog holds while it writes levels.
    uint8_t StageLevel(int channel)
    {
        TransportAccess access(Transport().Guard());
        return Transport().Live().currentCueLayer.source[channel];
    }
    // An index into the show's cues, not a cue number.
    int32_t Current() { return Show().currentCue.load(); }
    bool Idle()
    {
        return PumpUntil([&] { return State() == TRANSPORT_IDLE; }, 10000);
    }

    NetworkServiceCalls calls;
    const NetworkServiceCalls* savedCalls = nullptr;
};

TEST_F(RemoteCommandsInConsole, GoArrivesAsAnOscPacketOrAsEchoedTextAndNotWithoutTheRootWord)
{
    const int32_t start = Current();
    Receive(Osc("/brevantor/playback/go"));
    ASSERT_TRUE(PumpUntil([&] { return Current() == start + 1; }, 10000));
    ASSERT_TRUE(Idle());
    // The plain text form: no padding or comma, a closing line feed, and letter case that does not
    // matter.
    Receive("/BREVANTOR/Playback/Go\n");
    ASSERT_TRUE(PumpUntil([&] { return Current() == start + 2; }, 10000));
    ASSERT_TRUE(Idle());
    EXPECT_NE(MainConsoleContext().StatusWord.load() & STATUS_NETWORK_ACTIVITY, 0u);
    // Returns to a known cue, so that a wrongly accepted command would show as a move away from
    // it.
    Transport().ResetToFirstCue();
    const int32_t first = Current();
    for (const char* ignored : {"/playback/go\n", "/brevantor/playback/g\n", "/brevantor/playback/go"})
        Receive(ignored);  // the last loses its last character
    // Gives a wrongly started go time to show before the cue is compared.
    ui::PumpEvents(200);
    EXPECT_EQ(Current(), first);
}

TEST_F(RemoteCommandsInConsole, AnEmptyDatagramOrOneWithoutDataEndsTheHandlingUntouched)
{
    // The activity bit is raised after OnNetworkCommand even when the parser refuses the text. A
    // bit that stays clear therefore proves that handling ended earlier, at the event,
    // availability or length check.
    MainConsoleContext().StatusWord.store(0);
    Receive(std::string());
    Receive(std::string(1, '\0'));
    Receive(Osc("/brevantor/playback/go"), ui::FD_WRITE);
    ConsoleNetwork().NetworkAvailable.store(0);
    Receive(Osc("/brevantor/playback/go"));
    ConsoleNetwork().NetworkAvailable.store(1);
    ui::PumpEvents(200);
    EXPECT_EQ(State(), TRANSPORT_IDLE);
    EXPECT_EQ(MainConsoleContext().StatusWord.load() & STATUS_NETWORK_ACTIVITY, 0u);
}

TEST_F(RemoteCommandsInConsole, GotoNeedsItsTimeAndFadesToTheNamedCue)
{
    const int32_t start = Current();
    Receive(Osc("/brevantor/playback/goto/12.5"));
    ui::PumpEvents(200);
    EXPECT_EQ(Current(), start);
    EXPECT_EQ(State(), TRANSPORT_IDLE);
    Receive(Osc("/brevantor/playback/goto/12.5/time/3"));
    // The index is tested first, so that a negative one is never used to read the cue array.
    EXPECT_TRUE(PumpUntil([&] { return Current() > 0 && Show().cues.load()[Current()].number == 12.5f; }, 10000));
}

TEST_F(RemoteCommandsInConsole, AChannelLevelTakesPercentOrDmxAndRefusesTheRest)
{
    struct Row {
        const char* command;
        int level;  // -1: unchanged
    };
    // 50 % of 255 is 127.5 and is expected as 128. A number without % or @ is refused, as are
    // values above 100 % or 255. 4294967308 is 2^32 + 12 and would become 12 if cut to 32 bits.
    // The last row shows that level 0 is a real value, not a refusal.
    const Row rows[] = {
        {"/brevantor/channel/12/level/%50", 128}, {"/brevantor/channel/12/level/@200", 200},
        {"/brevantor/channel/12/level/50", -1},   {"/brevantor/channel/12/level/%150", -1},
        {"/brevantor/channel/12/level/@300", -1}, {"/brevantor/channel/4294967308/level/@9", -1},
        {"/brevantor/channel/12/level/@0", 0},
    };
    // Carries the last accepted level from row to row: 128, then 200, which the four refused rows
    // must leave alone, then 0.
    int expected = StageLevel(11);
    for (const Row& row : rows) {
        Receive(Osc(row.command));
        if (row.level >= 0)
            expected = row.level;
        EXPECT_EQ(StageLevel(11), expected) << row.command;
    }
    // Channel 12 the only one touched (4294967308 read as 12 would have been).
    EXPECT_EQ(StageLevel(3), 0);
    dialog->SetChannelLevelFromRemote(3, 77);
    EXPECT_EQ(StageLevel(3), 77);
    // The editor's field shows it in its unit once the messages waiting are handled.
    CNXChannelsEditorDialog* editor = dialog->LevelEditorPanel();
    ASSERT_NE(editor, nullptr);
    // 77 of 255 is 30.2 %, shown as 30 when the field is in percent.
    const wxString shown = editor->DmxUnit() ? "77" : "30";
    EXPECT_TRUE(PumpUntil([&] { return editor->LevelField()->GetValue() == shown; }, 5000));
    EXPECT_EQ(editor->Level(), 77);
    dialog->SetChannelLevelFromRemote(512, 77);
    // 256 would become 0 if it were narrowed to a byte before the range check, so the 77 below
    // would be lost.
    dialog->SetChannelLevelFromRemote(3, 256);
    EXPECT_EQ(StageLevel(3), 77);
}

TEST_F(RemoteCommandsInConsole, OutOfRangeObjectsAreDroppedAndBlackoutToggles)
{
    // A ready macro in the first place makes a runmacro/0 wrongly taken as the first macro visible
    // in pendingMacro.
    MacroRecord& macro = Show().macros[0];
    std::strcpy(macro.text, "#GO");
    StoreMacroState(macro, MACRO_READY);
    const uint8_t grandMaster = Transport().Live().grandMasterPercent.load();
    // One step outside each range: 16 submasters, 100 percent, macros counted from 1, 8
    // independents.
    for (const char* dropped : {"/brevantor/submaster/17/on", "/brevantor/grandmaster/volume/101",
                                "/brevantor/runmacro/0", "/brevantor/independent/9/on"})
        Receive(Osc(dropped));
    EXPECT_EQ(Transport().Live().grandMasterPercent.load(), grandMaster);
    EXPECT_EQ(Transport().pendingMacro.load(), nullptr);
    Receive(Osc("/brevantor/grandmaster/volume/40"));
    EXPECT_TRUE(PumpUntil([&] { return Transport().Live().grandMasterPercent.load() == 40; }, 5000));
    Receive(Osc("/brevantor/grandmaster/blackout"));
    // The wait must come before the second command: the toggle is worked out from the live state,
    // so a command sent too early would ask for blackout on again.
    EXPECT_TRUE(PumpUntil([&] { return Transport().Live().blackoutOn.load() == 1; }, 5000));
    Receive(Osc("/brevantor/grandmaster/blackout"));
    EXPECT_TRUE(PumpUntil([&] { return Transport().Live().blackoutOn.load() == 0; }, 5000));
}

TEST_F(RemoteCommandsInConsole, RunMacroStartsTheReadyMacroOnceWhileOneIsPending)
{
    MacroRecord& macro = Show().macros[0];
    std::strcpy(macro.text, "#GO");
    StoreMacroState(macro, MACRO_READY);
    const int32_t start = Current();
    Receive(Osc("/brevantor/runmacro/1"));
    // Comes before any events are pumped, while the first start is still pending, and must be
    // dropped rather than queued.
    Receive(Osc("/brevantor/runmacro/1"));
    ASSERT_TRUE(PumpUntil([&] { return Current() == start + 1; }, 10000));
    // The macro has to be finished and ready again before the last check; a queued second start
    // would then run and give start + 2.
    ASSERT_TRUE(PumpUntil(
        [&] { return Transport().pendingMacro.load() == nullptr && LoadMacroState(macro) == MACRO_READY; }, 10000));
    ASSERT_TRUE(Idle());
    ui::PumpEvents(300);
    EXPECT_EQ(Current(), start + 1);
}

TEST_F(RemoteCommandsInConsole, NetworkTransportAndBeatsSendNoNetworkFeedback)
{
    // A reference into the transport, so the saved copy has to be written back at the end.
    TransportServices& services = Transport().Services();
    const TransportServices saved = services;
    services.sendNetworkFeedback = &CountFeedback;
    Transport().networkFeedbackOn.store(1);
    Receive(Osc("/brevantor/playback/taptempo"));
    Receive(Osc("/brevantor/playback/go"));
    ASSERT_TRUE(Idle());
    EXPECT_EQ(g_feedbackSent, 0);
    // Also proves that the counter and the feedback switch work, without which the 0 above would
    // mean nothing.
    Transport().OnPause();  // the button's way: announced
    EXPECT_EQ(g_feedbackSent, 1);
    Transport().networkFeedbackOn.store(0);
    services = saved;
}

TEST_F(RemoteCommandsInConsole, AWaitIsOnePendingTimerThatNeverHoldsTheLoop)
{
    // A 100 ms one-shot timer, re-armed in its handler, must stay on time while the waits come.
    wxTimer probe;
    uint64_t last = platform::MonotonicNanos();
    uint64_t worstLate = 0;
    int beats = 0;
    probe.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        const uint64_t now = platform::MonotonicNanos();
        const uint64_t gap = now - last;
        // The first beat is left out because its gap includes the set-up. The comparison also
        // protects the unsigned subtraction from wrapping: a gap of 130 ms counts as 30 ms late,
        // one of 99 ms as nothing.
        if (beats > 0 && gap > 100'000'000)
            worstLate = std::max(worstLate, gap - 100'000'000);
        last = now;
        ++beats;
        probe.StartOnce(100);
    });
    probe.StartOnce(100);
    Receive(Osc("/brevantor/wait/50"));
    EXPECT_TRUE(dialog->NetworkWaitPending());
    const uint64_t begin = platform::MonotonicNanos();
    // These waits meet a running timer and are dropped. The 5 second limit allows 5 ms for a
    // round, which a wait that blocked the loop would soon exceed.
    for (int i = 0; i < 1000; ++i) {
        Receive(Osc("/brevantor/wait/50"));
        ui::PumpEvents(0);
    }
    const double seconds = static_cast<double>(platform::MonotonicNanos() - begin) / 1e9;
    EXPECT_LT(seconds, 5.0);
    EXPECT_TRUE(dialog->NetworkWaitPending());
    // Other commands go on during the wait.
    const int32_t start = Current();
    Receive(Osc("/brevantor/playback/go"));
    // Five beats give at least four measured gaps.
    ASSERT_TRUE(PumpUntil([&] { return Current() == start + 1 && beats >= 5; }, 10000));
    probe.Stop();
    // Under 25 ms on an idle machine; the bound leaves room for a loaded one.
    RecordProperty("worst_late_us", static_cast<int>(worstLate / 1000));
    EXPECT_LT(worstLate, 100'000'000u);
}

TEST_F(RemoteCommandsInConsole, RandomDatagramsChangeNothing)
{
    // A fixed seed makes the datagrams the same in each run. It must not be 0, because the shifts
    // and XORs below would then yield 0 forever.
    uint32_t state = 0x1234567;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    const int32_t start = Current();
    const int32_t transportState = State();
    for (int i = 0; i < 3000; ++i) {
        std::string bytes(next() % 2001, '\0');
        for (char& c : bytes)
            c = static_cast<char>(next());
        // Half of the datagrams get the root word, so that they reach the parser's later stages
        // instead of failing at the start.
        if (i % 2 == 0)
            bytes = "/brevantor/" + bytes;
        // Goes past the socket, so lengths from 0 to 2000 arrive uncut; length 0 is refused before
        // parsing.
        dialog->OnNetworkCommand(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
        if (i % 100 == 0)
            ui::PumpEvents(0);
    }
    ui::PumpEvents(100);
    EXPECT_EQ(Current(), start);
    EXPECT_EQ(State(), transportState);
}

}  // namespace

namespace {

// Strip 3 holding channel 1 at full: its volume from the network reaches the output; strip 17 is
// refused before it is looked for.
TEST_F(RemoteCommandsInConsole, ASubmasterVolumeReachesTheOutput)
{
    // A fatal failure in the helper ends just the helper; the macro makes it end the test too.
    ASSERT_NO_FATAL_FAILURE(LoadStripThreeOnChannelOne());
    Transport().ResetToFirstCue();
    const auto channel1 = [&] { return OutputLevel(1); };
    ASSERT_TRUE(PumpUntil([&] { return channel1() == 0; }, 5000));
    Receive(Osc("/brevantor/submaster/17/volume/80"));
    Receive(Osc("/brevantor/submaster/3/volume/80"));
    // 80 % of 255 is 204.
    EXPECT_TRUE(PumpUntil([&] { return channel1() == 204; }, 5000)) << int(channel1());
    Receive(Osc("/brevantor/submaster/3/volume/0"));
    EXPECT_TRUE(PumpUntil([&] { return channel1() == 0; }, 5000)) << int(channel1());
}

// level+ and level- move one channel by the show's step; clearall empties the levels.
TEST_F(RemoteCommandsInConsole, LevelStepsMoveOneChannelAndClearAllEmptiesThem)
{
    Show().setup.defaultLevelStep = 10;
    Receive(Osc("/brevantor/channel/5/level+"));
    Receive(Osc("/brevantor/channel/5/level+"));
    EXPECT_EQ(StageLevel(4), 20);
    Receive(Osc("/brevantor/channel/5/level-"));
    EXPECT_EQ(StageLevel(4), 10);
    // Channel 513 is index 512 and must leave channel 5 at 10.
    Receive(Osc("/brevantor/channel/513/level+"));
    EXPECT_EQ(StageLevel(4), 10);
    Receive(Osc("/brevantor/channel/clearall"));
    EXPECT_TRUE(PumpUntil([&] { return StageLevel(4) == 0; }, 5000));
}

}  // namespace

namespace {

// The console going while a network wait is pending: the wait ends with the dialog, no loop of
// its own returns into it afterwards.
TEST_F(RemoteCommandsInConsole, TheDialogsEndDuringAWaitLeavesNothingBehind)
{
    Receive(Osc("/brevantor/wait/5959"));
    ASSERT_TRUE(dialog->NetworkWaitPending());
    ASSERT_TRUE(maindialog::test::DestroyDesktop());
    // Keeps TearDown from using the destroyed dialog. TearDown then also skips the restoring of
    // the network calls, so the next line does it.
    dialog = nullptr;
    MainConsoleContext().networkCalls = savedCalls;
    // Time for a leftover timer event to arrive, if the wait had outlived its dialog.
    ui::PumpEvents(200);
    EXPECT_EQ(ConsoleMainDialog(), nullptr);
}

}  // namespace

namespace {

// An independent's volume, on and off from the network move its layer; independent 9 is refused.
TEST_F(RemoteCommandsInConsole, AnIndependentsVolumeAndButtonMoveItsLayer)
{
    const auto percent = [&] {
        TransportAccess access(Transport().Guard());
        return Transport().Live().independentLayers[0].percent;
    };
    Receive(Osc("/brevantor/independent/9/volume/50"));
    Receive(Osc("/brevantor/independent/1/volume/50"));
    EXPECT_TRUE(PumpUntil([&] { return percent() == 50.0; }, 5000)) << percent();
    Receive(Osc("/brevantor/independent/1/on"));
    EXPECT_TRUE(PumpUntil([&] { return percent() == 100.0; }, 5000)) << percent();
    Receive(Osc("/brevantor/independent/1/off"));
    // Release returns the layer to the 50 set by the volume command, not to 0.
    EXPECT_TRUE(PumpUntil([&] { return percent() == 50.0; }, 5000)) << percent();
}

}  // namespace
