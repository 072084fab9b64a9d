// The raw port's trigger and the remote-control keypad in the running console. A peer socket on
// 127.0.0.1 sends real datagrams to two test sockets whose notices the socket watcher posts to the
// main dialog, as the network service's own sockets do; the service's receive calls read them.
#include "console/core/CueTransport.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackGuard.h"
#include "console/core/StatusBits.h"
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/MainDialogTransfer.h"
#include "console/maindialog/testsupport/OpenedConsoleFixture.h"
#include "console/maindialog/testsupport/RecordedBoxes.h"
#include "console/masters/strips/SubMasterStrips.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/setup/NetworkSetup.h"
#include "netsvc/RawPacket.h"
#include "platform/MessageNumbers.h"
#include "ui/GuiTestMain.h"
#include "ui/PumpWait.h"
#include "ui/SocketWatch.h"
#include "ui/WindowHandle.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ui::testing::PumpUntil;

// One receiving socket of the console's side: the last datagram read, as the service keeps it.
struct TestReceiver {
    // -1 while closed; Close and OpenRemote both go by it.
    int fd = -1;
    uint16_t port = 0;
    uint8_t buffer[256] = {};
    int length = 0;
    uint32_t source = 0;
    // Counts the calls to Get, whereas reads counts what left the socket; an oversized datagram
    // raises only reads.
    std::atomic<int> handled{0};
    std::atomic<int> reads{0};  // datagrams taken off the socket, too long ones too

    // Binds to port 0 on the loopback address, so the system picks a free port and test runs do
    // not collide; getsockname then tells which one. After a failure the descriptor may still be
    // open, and Close releases it.
    bool Open()
    {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof where;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&where), &size) != 0)
            return false;
        port = ntohs(where.sin_port);
        return true;
    }
    // Reads one datagram into the buffer and answers 1 if Get can hand it over. An oversized one
    // is taken off the socket but reported as nothing.
    int Receive()
    {
        sockaddr_in from{};
        socklen_t size = sizeof from;
        // MSG_TRUNC makes recvfrom return the datagram's real length even when it was cut, which
        // is how one of more than 256 bytes is recognised below.
        const ssize_t got =
            recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &size);
        // Done before the early return, so that an empty or oversized read rearms the socket too.
        ui::RearmSocket(fd);
        if (got > 0)
            reads.fetch_add(1);
        if (got <= 0 || got > static_cast<ssize_t>(sizeof buffer)) {
            length = 0;
            return 0;
        }
        length = static_cast<int>(got);
        source = ntohl(from.sin_addr.s_addr);
        return 1;
    }
    // Hands over the datagram last read, cut to the caller's size, with the rest of the caller's
    // buffer zeroed. It answers 0 when the last Receive kept nothing.
    int Get(uint8_t* out, unsigned size, int* outLength)
    {
        std::memset(out, 0, size);
        const int n = std::min<int>(length, static_cast<int>(size));
        std::memcpy(out, buffer, static_cast<size_t>(n));
        *outLength = n;
        handled.fetch_add(1);
        return length > 0 ? 1 : 0;
    }
    // The watch ends before the descriptor is closed, since the system may give the same number to
    // the next socket. A second call does nothing.
    void Close()
    {
        if (fd >= 0) {
            ui::UnwatchSocket(fd);
            close(fd);
        }
        fd = -1;
    }
};

// At file scope because the service's calls are plain function pointers with no context argument.
// The tests share this state, so SetUp resets it.
TestReceiver g_raw;
TestReceiver g_remote;
int g_opens = 0;
int g_closes = 0;
// These two make the receiver's open or close answer failure on demand.
bool g_openFails = false;
bool g_closeFails = false;
// The receiver's open and close work on g_remote's socket, as the system library's do on its own:
// an open receiver stays as it is when opened again.
bool g_receiverSockets = false;
// Last text given to the start-up warning box; empty if none was shown.
std::string g_warning;

int ReceiveRaw()
{
    return g_raw.Receive();
}
int GetRaw(uint8_t* out, unsigned size, int* length)
{
    return g_raw.Get(out, size, length);
}
int RawSource(uint32_t* address)
{
    *address = g_raw.source;
    return 1;
}
int ReceiveRemote()
{
    return g_remote.Receive();
}
int GetRemote(uint8_t* out, unsigned size, int* length)
{
    return g_remote.Get(out, size, length);
}
// Counts the attempt before anything can fail, so tests see failed openings too. Without
// g_receiverSockets it only answers success, and the socket opened by SetUp stays in use.
int OpenRemote(uint32_t window)
{
    ++g_opens;
    if (g_openFails)
        return 0;
    if (!g_receiverSockets || g_remote.fd >= 0)
        return 1;
    // The new socket posts its notices to the window it was opened for; if either step fails, the
    // half-open socket is closed, so fd is -1 again.
    if (!g_remote.Open() || !ui::WatchSocket(g_remote.fd, window, WM_REMOTE_UDP_EVENT, ui::FD_READ)) {
        g_remote.Close();
        return 0;
    }
    return 1;
}
// A forced failure answers before the socket is touched, so the receiver stays open as a failed
// close would leave it.
int CloseRemote()
{
    ++g_closes;
    if (g_closeFails)
        return 0;
    if (g_receiverSockets)
        g_remote.Close();
    return 1;
}

// True when nothing holds the UDP port on 127.0.0.1.
bool PortFree(uint16_t port)
{
    // Probes by binding a second socket without address reuse, which fails while another one holds
    // the port. The probe is closed at once, so it does not hold the port itself.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    where.sin_port = htons(port);
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
    if (fd >= 0)
        close(fd);
    return bound;
}
int StartWarn(const char* text)
{
    g_warning = text;
    return 1;
}
int StopWarn()
{
    return 1;
}

// Opens the console with three cues, two watched sockets and a peer that sends to them. The
// service's calls are replaced by the functions above, so a datagram takes the real way from the
// socket notice to the dialog's handlers.
class RawAndRemoteDatagrams : public maindialog::test::OpenedConsoleFixture {
protected:
    void SetUp() override
    {
        // Set before the base class opens the console, so that error boxes are recorded instead of
        // waiting for someone to close them.
        boxes.errorBox = &maindialog::test::RecordErrorBox;
        OpenedConsoleFixture::SetUp();
        // Without a dialog there is no window to watch the sockets for; the base class has already
        // recorded the skip or the failure.
        if (IsSkipped() || HasFatalFailure() || dialog == nullptr)
            return;
        maindialog::test::RecordedBoxes().clear();
        g_receiverSockets = false;
        g_closes = 0;
        g_closeFails = false;
        // Closed before SetUp opens them anew; otherwise a descriptor left by an earlier test
        // would be overwritten and leak.
        g_raw.Close();
        g_remote.Close();
        g_raw.handled = 0;
        g_remote.handled = 0;
        g_raw.reads = 0;
        g_remote.reads = 0;
        g_opens = 0;
        g_openFails = false;
        g_warning.clear();
        ASSERT_TRUE(g_raw.Open());
        ASSERT_TRUE(g_remote.Open());
        ASSERT_TRUE(ui::WatchSocket(g_raw.fd, ui::HandleOf(dialog), WM_RAW_UDP_EVENT, ui::FD_READ));
        ASSERT_TRUE(ui::WatchSocket(g_remote.fd, ui::HandleOf(dialog), WM_REMOTE_UDP_EVENT, ui::FD_READ));
        peer = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(peer, 0);
        calls.receiveRawPacket = &ReceiveRaw;
        calls.getRawPacket = &GetRaw;
        calls.getRawPacketSource = &RawSource;
        calls.receiveRemoteCommand = &ReceiveRemote;
        calls.getRemoteCommand = &GetRemote;
        calls.openRemoteControl = &OpenRemote;
        calls.closeRemoteControl = &CloseRemote;
        calls.startWarnBox = &StartWarn;
        calls.stopWarnBox = &StopWarn;
        // The context keeps a pointer to this fixture's own calls member, so the old pointer is
        // saved here and put back by TearDown before the fixture goes away.
        savedCalls = MainConsoleContext().networkCalls;
        MainConsoleContext().networkCalls = &calls;
        savedSetup = MainConsoleContext().NetworkSetup;
        // OnRawUdpEvent ignores read notices while this is 0.
        ConsoleNetwork().NetworkAvailable.store(1);
    }
    // Three cues, so that a GO has a next cue to move to; channel 1 is full in each.
    void AddCues() override
    {
        for (float number : {1.0f, 2.0f, 3.0f}) {
            CueRecord* cue = console->AddCue(number, 1);
            ASSERT_NE(cue, nullptr);
            cue->levels[0] = 255;
        }
    }
    void TearDown() override
    {
        // The sockets are unwatched and closed first, so no further notice is posted to a dialog
        // that is about to go.
        g_raw.Close();
        g_remote.Close();
        if (peer >= 0)
            close(peer);
        if (dialog != nullptr) {
            MainConsoleContext().networkCalls = savedCalls;
            MainConsoleContext().NetworkSetup = savedSetup;
        }
        ConsoleNetwork().NetworkAvailable.store(0);
        MainDialogFixture::TearDown();
    }
    // One datagram from the peer, and the dialog's loop until the console has read it.
    void Send(TestReceiver& to, const std::string& bytes)
    {
        // Taken before sending, so the wait cannot miss a datagram that is read quickly. It counts
        // reads rather than handled, because an oversized datagram never reaches Get and the wait
        // would time out.
        const int before = to.reads.load();
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        where.sin_port = htons(to.port);
        ASSERT_EQ(sendto(peer, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&where), sizeof where),
                  static_cast<ssize_t>(bytes.size()));
        ASSERT_TRUE(PumpUntil([&] { return to.reads.load() > before; }, 10000)) << bytes.size();
        // The console's handling of it ends before the dialog's loop takes its next message.
        ui::PumpEvents(0);
    }
    void SendRemote(const std::string& text) { Send(g_remote, text); }
    int32_t Current() { return Show().currentCue.load(); }
    bool Idle()
    {
        return PumpUntil([&] { return State() == TRANSPORT_IDLE; }, 10000);
    }
    // Takes the channel as the user numbers it, from 1, and reads the edit layer under the guard
    // because the transport works on the same data. No edit layer reads as 0.
    uint8_t EditedLevel(int channel)
    {
        TransportAccess access(Transport().Guard());
        const LevelLayer* layer = Transport().Live().editLayer.load();
        return layer != nullptr ? layer->source[channel - 1] : 0;
    }
    bool Selected(int channel) { return (LoadChannelFlags(Transport().Live(), channel - 1) & CHF_SELECTED) != 0; }
    NetworkSetup& NetSetup() { return MainConsoleContext().NetworkSetup; }

    int peer = -1;
    NetworkServiceCalls calls;
    const NetworkServiceCalls* savedCalls = nullptr;
    NetworkSetup savedSetup{};
};

TEST_F(RawAndRemoteDatagrams, TheTriggerRunsOneGoForAShortPrintableDatagramOnly)
{
    NetSetup().rawTriggerMode = 1;
    const int32_t start = Current();
    // 139 bytes in all, one less than the consoles' own packet and so the longest trigger
    // accepted.
    Send(g_raw, "G" + std::string(138, '.'));
    ASSERT_TRUE(PumpUntil([&] { return Current() == start + 1; }, 10000));
    ASSERT_TRUE(Idle());
    // Too long for a trigger, a first byte that is not printable, a first byte 0.
    Send(g_raw, "G" + std::string(139, '.'));
    // The space is 32, just below the first accepted byte, 33.
    Send(g_raw, " x");
    // The explicit length keeps the leading zero byte; without it the string would be empty.
    Send(g_raw, std::string("\0G", 2));
    // Time for a wrongly started GO to show before the cue is compared.
    ui::PumpEvents(300);
    EXPECT_EQ(Current(), start + 1);
    EXPECT_EQ(State(), TRANSPORT_IDLE);
    // Outside trigger mode a datagram runs nothing.
    NetSetup().rawTriggerMode = 0;
    // One byte is too short to hold the magic, so it is dropped outside trigger mode.
    Send(g_raw, "G");
    ui::PumpEvents(300);
    EXPECT_EQ(Current(), start + 1);
}

TEST_F(RawAndRemoteDatagrams, BasicModeTogglesTheNamedChannel)
{
    NetSetup().remoteControlMode = 1;
    // A value of its own, so that a toggle up can be told from a full level.
    Show().setup.defaultLevel = 200;
    // Three spellings of channel 22 toggle it up, down and up again, so each must have been
    // understood.
    SendRemote("22");
    EXPECT_EQ(EditedLevel(22), 200);
    SendRemote("22\n");
    EXPECT_EQ(EditedLevel(22), 0);
    SendRemote("0022");
    EXPECT_EQ(EditedLevel(22), 200);
    // 513 is past the last channel, "ABC" has no digit, 0 is below the first channel and "99999"
    // is read as 9999. Channels 5 and 9 are checked below in case only a leading digit was taken.
    for (const char* ignored : {"513", "ABC", "0", "99999"})
        SendRemote(ignored);
    EXPECT_EQ(EditedLevel(22), 200);
    EXPECT_EQ(EditedLevel(5), 0);
    EXPECT_EQ(EditedLevel(9), 0);
}

TEST_F(RawAndRemoteDatagrams, FullModeMarksChannelsSetsLevelsAndMasters)
{
    NetSetup().remoteControlMode = 2;
    // The first text marks channel 22 and the second extends the mark to 30; the neighbours 21 and
    // 31 show that the range stops at both ends.
    SendRemote(".22");
    SendRemote("/30");
    EXPECT_TRUE(Selected(22) && Selected(30) && !Selected(21) && !Selected(31));
    // 50 percent is level 128 of 255.
    SendRemote("@50");
    for (int channel = 22; channel <= 30; ++channel)
        EXPECT_EQ(EditedLevel(channel), 128) << channel;
    EXPECT_EQ(EditedLevel(21), 0);
    EXPECT_EQ(EditedLevel(31), 0);

    ASSERT_NE(dialog->SubPages().Bank(), nullptr);
    // The choice of a master and its level come in separate datagrams, so this also tests that the
    // keypad's state lasts between them.
    SendRemote("M3");
    SendRemote("@75");
    SubMasterStripView view{};
    dialog->SubPages().Bank()->Strip(2).ReadView(view);
    EXPECT_EQ(view.headerLevel, 75);
    // A master that does not exist chooses nothing: the level goes to the selection.
    SendRemote("M17");
    SendRemote("@60");
    dialog->SubPages().Bank()->Strip(2).ReadView(view);
    EXPECT_EQ(view.headerLevel, 75);

    // Index 1 is the second independent, as "I2" names it. The test polls for its value instead of
    // expecting it at once.
    const auto independent = [&] {
        TransportAccess access(Transport().Guard());
        return Transport().Live().independentLayers[1].percent;
    };
    SendRemote("I2");
    SendRemote("@40");
    EXPECT_TRUE(PumpUntil([&] { return independent() == 40.0; }, 5000)) << independent();

    // A long number never wraps into channel 12.
    SendRemote("E");
    // The number is 2 to the power of 32, plus 12, so a 32-bit overflow would select channel 12.
    SendRemote(".4294967308");
    EXPECT_FALSE(Selected(12));

    const int32_t start = Current();
    // The small letter must work like the capital one.
    SendRemote("g");
    EXPECT_TRUE(PumpUntil([&] { return Current() == start + 1; }, 10000));
}

TEST_F(RawAndRemoteDatagrams, TheReceiverOpensByTheModeAndWarnsWhenItCannot)
{
    struct Row {
        int32_t mode;
        bool fails;
        bool result;
        // Expected number of calls to the service's open: none with the mode off, one otherwise,
        // even when it fails.
        int opens;
        uint64_t item;
    };
    const Row rows[] = {
        {0, false, true, 0, 0},
        {1, false, true, 1, STATUS_REMOTE_MODE1},
        {2, false, true, 1, STATUS_REMOTE_MODE2},
        {2, true, false, 1, 0},
    };
    for (const Row& row : rows) {
        // Needed before each row because OpenRemoteControl leaves the status alone with the mode
        // off, and an earlier row's item would be counted.
        MainConsoleContext().ClearStatusBits(STATUS_REMOTE_ITEMS);
        NetSetup().remoteControlMode = row.mode;
        g_opens = 0;
        g_openFails = row.fails;
        g_warning.clear();
        EXPECT_EQ(dialog->OpenRemoteControl(), row.result) << row.mode;
        EXPECT_EQ(g_opens, row.opens) << row.mode;
        EXPECT_EQ(MainConsoleContext().StatusWord.load() & (STATUS_REMOTE_MODE1 | STATUS_REMOTE_MODE2), row.item)
            << row.mode;
        EXPECT_EQ(g_warning, row.fails ? "    REMOTE CONTROL ERROR !" : "") << row.mode;
    }
}

// A change of the setting never leaves the receiver on its old socket: each change closes it, and
// a mode that enables it opens a new one, which the next datagram reaches.
TEST_F(RawAndRemoteDatagrams, ASettingChangeReopensTheReceiverOnTheNewSetting)
{
    // From here the open and close calls work on a real socket. The one from SetUp is closed
    // first, so the receiver reached below must be one the dialog opened itself.
    g_receiverSockets = true;
    g_remote.Close();
    const auto items = [] {
        return MainConsoleContext().StatusWord.load() & (STATUS_REMOTE_MODE1 | STATUS_REMOTE_MODE2);
    };

    ASSERT_TRUE(dialog->ApplyRemoteControlMode(1));
    ASSERT_GE(g_remote.fd, 0);
    EXPECT_EQ(items(), STATUS_REMOTE_MODE1);
    const uint16_t basicPort = g_remote.port;
    SendRemote("7");
    // Only compared with 0, since basic mode uses the show's default level, which this test does
    // not set.
    EXPECT_NE(EditedLevel(7), 0);
    SendRemote("7");
    EXPECT_EQ(EditedLevel(7), 0);

    ASSERT_TRUE(dialog->ApplyRemoteControlMode(2));
    ASSERT_GE(g_remote.fd, 0);
    // One close for each change so far: the first change closes as well, although nothing was
    // open.
    EXPECT_EQ(g_closes, 2);
    EXPECT_EQ(items(), STATUS_REMOTE_MODE2);
    const uint16_t fullPort = g_remote.port;
    // The system may hand out the same port again; it is then held by the new receiver and cannot
    // be free.
    if (fullPort != basicPort) {
        EXPECT_TRUE(PortFree(basicPort));
    }
    SendRemote(".7");
    SendRemote("@100");
    EXPECT_EQ(EditedLevel(7), 255);

    // Switching off must release the socket itself, which the free port proves, and not only clear
    // the status.
    ASSERT_TRUE(dialog->ApplyRemoteControlMode(0));
    EXPECT_EQ(g_remote.fd, -1);
    EXPECT_TRUE(PortFree(fullPort));
    EXPECT_EQ(items(), 0u);
    EXPECT_EQ(NetSetup().remoteControlMode, 0);
    EXPECT_TRUE(maindialog::test::RecordedBoxes().empty());
}

TEST_F(RawAndRemoteDatagrams, ASettingChangeThatCannotReopenTheReceiverSaysSo)
{
    struct Row {
        int32_t mode;
        bool openFails;
        bool closeFails;
        bool result;
        // A failed opening or closing keeps the new mode, while the unknown modes 3 and -1 leave
        // the 1 set before each row.
        int32_t stored;  // the setting afterwards
        const char* box;
    };
    const Row rows[] = {
        {2, true, false, false, 2,
         "error:\nEchec d'ouverture de la t\xe9l\xe9"
         "commande."},
        {0, false, true, false, 0,
         "error:\nEchec de fermeture de la t\xe9l\xe9"
         "commande."},
        {3, false, false, false, 1, nullptr},
        {-1, false, false, false, 1, nullptr},
    };
    for (const Row& row : rows) {
        // Each row starts from basic mode, so a refused value can be told from a stored one.
        NetSetup().remoteControlMode = 1;
        maindialog::test::RecordedBoxes().clear();
        g_warning.clear();
        g_openFails = row.openFails;
        g_closeFails = row.closeFails;
        EXPECT_EQ(dialog->ApplyRemoteControlMode(row.mode), row.result) << row.mode;
        EXPECT_EQ(NetSetup().remoteControlMode, row.stored) << row.mode;
        const std::vector<std::string> expected =
            row.box != nullptr ? std::vector<std::string>{row.box} : std::vector<std::string>{};
        EXPECT_EQ(maindialog::test::RecordedBoxes(), expected) << row.mode;
        // The warning belongs to the opening alone; a failed close shows only the error box.
        EXPECT_EQ(g_warning, row.openFails ? "    REMOTE CONTROL ERROR !" : "") << row.mode;
    }
}

// Stray datagrams of every length on both ports: nothing runs a transport command, and the state
// they leave is one the keypad can reach.
TEST_F(RawAndRemoteDatagrams, RandomDatagramsOnBothPortsRunNoTransportCommand)
{
    NetSetup().rawTriggerMode = 0;
    NetSetup().remoteControlMode = 2;
    const int32_t start = Current();
    // A fixed seed, so that a failing run can be repeated with the same datagrams.
    uint32_t random = 0x1234567;
    const auto next = [&] {
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        return random;
    };
    for (int i = 0; i < 300; ++i) {
        // 1 to 300 bytes, so some exceed the 256-byte receive buffer and are dropped as oversized.
        // The length is never 0, because bytes[0] is looked at below.
        std::string bytes(1 + next() % 300, '\0');
        for (char& c : bytes)
            c = static_cast<char>(next());
        // The transport letters run what they name: those datagrams begin otherwise.
        if (std::strchr("GgPpBbZz", bytes[0]) != nullptr)
            bytes[0] = '.';
        Send(g_raw, bytes);
        SendRemote(bytes);
    }
    EXPECT_EQ(Current(), start);
    EXPECT_EQ(State(), TRANSPORT_IDLE);
    // Clears what the random commands left behind, then checks that the keypad still selects and
    // sets a channel.
    SendRemote("E");
    SendRemote(".7");
    SendRemote("@100");
    EXPECT_EQ(EditedLevel(7), 255);
}

// The service's receive calls over one datagram held in memory, for runs by the hundred thousand
// that no socket needs to carry.
struct HeldDatagram {
    // Larger than the console's raw buffer, so that a datagram too long for it can be held and cut
    // by Get.
    uint8_t bytes[300] = {};
    int length = 0;
    bool waiting = false;
    int Receive() { return waiting ? 1 : 0; }
    // Clears waiting, so the handler's loop finds nothing on its next pass. Unlike TestReceiver,
    // it answers 1 for an empty datagram too, which lets a length of 0 reach the console's own
    // checks.
    int Get(uint8_t* out, unsigned size, int* outLength)
    {
        std::memset(out, 0, size);
        const int n = std::min<int>(length, static_cast<int>(size));
        std::memcpy(out, bytes, static_cast<size_t>(n));
        *outLength = n;
        waiting = false;
        return 1;
    }
};
HeldDatagram g_held;

int HeldReceive()
{
    return g_held.Receive();
}
int HeldGet(uint8_t* out, unsigned size, int* length)
{
    return g_held.Get(out, size, length);
}
int HeldSource(uint32_t* address)
{
    *address = INADDR_LOOPBACK;
    return 1;
}
// The same loopback address that the test's packets carry as destination and sender.
int HeldLocalAddress(char* out)
{
    std::strcpy(out, "127.0.0.1");
    return 1;
}
int HeldLocalMask(int, char* out)
{
    std::strcpy(out, "255.0.0.0");
    return 1;
}
// Answers success without sending anything.
int HeldPingReply(const char*)
{
    return 1;
}
// No companion program ever starts from the run.
bool NoSender(const ShowTransferLaunch&, const std::string&, int32_t)
{
    return true;
}
bool NoReceiver(const ShowTransferLaunch&, const std::string&)
{
    return true;
}

// A minute and more of datagrams at the bench's rate, random ones and valid ones mutated, through
// both handlers in every mode: the run under the address and undefined-behaviour sanitizers finds
// what reads or writes past a buffer. Afterwards the keypad still does what it says.
TEST_F(RawAndRemoteDatagrams, RandomAndMutatedDatagramsByTheHundredThousand)
{
    // About 58 blocks of 4096, so each pairing of the modes comes round several times.
    constexpr int DATAGRAMS = 240000;
    calls.receiveRawPacket = &HeldReceive;
    calls.getRawPacket = &HeldGet;
    calls.getRawPacketSource = &HeldSource;
    calls.receiveRemoteCommand = &HeldReceive;
    calls.getRemoteCommand = &HeldGet;
    calls.getCurrentLocalAddress = &HeldLocalAddress;
    calls.getLocalMask = &HeldLocalMask;
    calls.sendPingReply = &HeldPingReply;
    // Put in before the first datagram, because the seeds include show offers and show requests.
    SetShowTransferStarters({&NoSender, &NoReceiver});

    // Builds a whole packet as bytes, with the unused fields zero. The name is copied up to the
    // field's size, so a long one cannot run over.
    const auto packet = [](uint16_t command, const char* name) {
        RawPacket p{};
        p.magic = RAW_PACKET_MAGIC;
        p.command = command;
        std::strcpy(p.destination, "127.0.0.1");
        std::strcpy(p.sender, "127.0.0.1");
        std::memcpy(p.text, name, std::min(std::strlen(name), sizeof p.text));
        return std::string(reinterpret_cast<const char*>(&p), sizeof p);
    };
    const std::vector<std::string> remoteSeeds = {
        ".5",          "/30", "@50", "M3",  "@75",        "I2",   "@40",     "g",           "P",
        "B",           "Z",   "E",   "U",   "A",          "(",    ")",       ".4294967308", "M17",
        "M4294967299", "22",  "513", "ABC", ".1/512@100", "I8@0", "M16@100", "/0",          ".-3"};
    // The two runs of G lie on either side of the trigger's length limit: 139 bytes are accepted,
    // 140 are not.
    const std::vector<std::string> rawSeeds = {"G trigger",
                                               " x",
                                               std::string(139, 'G'),
                                               std::string(140, 'G'),
                                               packet(RAWCMD_PING_REQUEST, ""),
                                               packet(RAWCMD_PING_REPLY, ""),
                                               packet(RAWCMD_SHOW_OFFER, "../x"),
                                               packet(RAWCMD_SHOW_REQUEST, "Demo"),
                                               packet(0x2085, "Demo")};

    uint64_t random = 0x9E3779B97F4A7C15ull;
    const auto next = [&] {
        random ^= random << 13;
        random ^= random >> 7;
        random ^= random << 17;
        return static_cast<uint32_t>(random >> 16);
    };
    for (int i = 0; i < DATAGRAMS; ++i) {
        // Every mode in turn, a few thousand datagrams each.
        if (i % 4096 == 0) {
            // The remote mode changes with each block and the trigger mode with every third, so
            // all six pairings pass in 24576 datagrams.
            NetSetup().remoteControlMode = static_cast<int32_t>((i / 4096) % 3);
            NetSetup().rawTriggerMode = static_cast<int32_t>((i / 4096 / 3) % 2);
        }
        // Odd turns go to the raw port and even ones to the keypad, half of the run each.
        const bool raw = (i & 1) != 0;
        std::string bytes;
        switch (next() % 4) {
        case 0:  // random bytes of any length the service hands on, and a little over
            // 0 to 289 bytes, which fits the 300 held.
            bytes.resize(next() % 290);
            for (char& c : bytes)
                c = static_cast<char>(next());
            break;
        default: {  // a valid datagram, mutated
            const std::vector<std::string>& seeds = raw ? rawSeeds : remoteSeeds;
            bytes = seeds[next() % seeds.size()];
            // Up to three bytes are replaced. The test for empty matters because a mutated seed is
            // indexed modulo its size.
            for (int k = static_cast<int>(next() % 4); k > 0 && !bytes.empty(); --k)
                bytes[next() % bytes.size()] = static_cast<char>(next());
            // One in four is cut or lengthened with a repeated digit, which makes numbers far too
            // long for an integer.
            if (next() % 4 == 0)
                bytes.resize(next() % 290, static_cast<char>('0' + next() % 10));
            break;
        }
        }
        std::memset(g_held.bytes, 0, sizeof g_held.bytes);
        std::memcpy(g_held.bytes, bytes.data(), bytes.size());
        g_held.length = static_cast<int>(bytes.size());
        g_held.waiting = true;
        if (raw)
            dialog->OnRawUdpEvent(ui::FD_READ);
        else
            dialog->OnRemoteUdpEvent(ui::FD_READ);
        // Proves that the handler took the datagram; one that returned at its first checks would
        // let the whole run pass without testing anything.
        ASSERT_FALSE(g_held.waiting) << i;
        // Lets the messages posted by the commands run from time to time instead of piling up.
        if (i % 256 == 0)
            ui::PumpEvents(0);
    }
    SetShowTransferStarters({});

    // The loop ends in block 58, which is basic mode, so full mode must be set again for the
    // keypad check.
    NetSetup().remoteControlMode = 2;
    for (const char* text : {"E", ".7", "@100"}) {
        std::strcpy(reinterpret_cast<char*>(g_held.bytes), text);
        g_held.length = static_cast<int>(std::strlen(text));
        g_held.waiting = true;
        dialog->OnRemoteUdpEvent(ui::FD_READ);
    }
    EXPECT_EQ(EditedLevel(7), 255);
}

}  // namespace
