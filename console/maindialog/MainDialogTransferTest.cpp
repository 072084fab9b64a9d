// The show transfer in the running console: the raw port's pings, offers and requests, and the
// companions' results. The network service and the two companions are the test's own: what they
// were asked is recorded, and nothing runs or is written for a datagram the console refuses.
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/MainDialogTransfer.h"
#include "console/maindialog/testsupport/OpenedConsoleFixture.h"
#include "console/maindialog/testsupport/RecordedBoxes.h"
#include "console/setup/NetworkSetup.h"
#include "ui/GuiTestMain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the show transfer by calling the main dialog's two entry points, OnRawUdpCommand and
// OnShowTransferResult, directly, with no real datagram or companion program. Plain functions
// stand in for the network service, the info box and the starters, and record their calls in
// g_net; error boxes go to RecordedBoxes instead. The fixture installs them once the console is
// open and empties both records, so a test sees only its own calls.
constexpr char LOCAL[] = "192.168.1.10";
constexpr char PEER[] = "192.168.1.20";
// PEER as a host-order number: the bytes C0 A8 01 14 are 192, 168, 1 and 20. The two must change
// together, since offers and requests are refused when sender text and source differ.
constexpr uint32_t PEER_SOURCE = 0xC0A80114;

// Keeps the destination argument apart from the packet's own destination text, so a test can check
// where the packet was really sent.
struct SentPacket {
    RawPacket packet;
    std::string destination;
};
// One companion launch; program tells which of the two fakes recorded it.
struct Started {
    std::string program;
    std::string peer;
    std::string name;
    std::string pathFormat;
    int32_t action;
};
struct FakeNetwork {
    std::vector<SentPacket> sent;
    std::vector<std::string> pingReplies;
    std::vector<std::string> warnBoxes;
    std::vector<Started> started;
    std::vector<std::string> infoBoxes;
    bool sendFails = false;
};
// Global because the service and the starters are plain function pointers, which cannot carry a
// test object with them.
FakeNetwork g_net;

int LocalAddress(char* out)
{
    std::strcpy(out, LOCAL);
    // The console takes 1 as success; another value would give it an empty local address.
    return 1;
}
int LocalMask(int, char* out)
{
    std::strcpy(out, "255.255.255.0");
    return 1;
}
// Fills in the destination and sender texts, which SendTransferPacket leaves zero, before keeping
// a copy. With sendFails set it returns 0 and records nothing.
int SendRaw(void* packet, const char* destination)
{
    if (g_net.sendFails)
        return 0;
    auto* raw = static_cast<RawPacket*>(packet);
    std::strncpy(raw->destination, destination, sizeof raw->destination - 1);
    std::strncpy(raw->sender, LOCAL, sizeof raw->sender - 1);
    g_net.sent.push_back({*raw, destination});
    return 1;
}
int PingReply(const char* destination)
{
    g_net.pingReplies.emplace_back(destination);
    return 1;
}
int StartWarn(const char* text)
{
    g_net.warnBoxes.emplace_back(text);
    return 1;
}
int StopWarn()
{
    return 1;
}
int InfoBox(const char* text)
{
    g_net.infoBoxes.emplace_back(text);
    return 1;
}
bool FakeSender(const ShowTransferLaunch& launch, const std::string& name, int32_t action)
{
    g_net.started.push_back({"Packetpost", launch.peerAddress, name, launch.pathFormat, action});
    return true;
}
bool FakeReceiver(const ShowTransferLaunch& launch, const std::string& name)
{
    // The receiver is given no action, so 0 merely fills the field.
    g_net.started.push_back({"Packetdock", launch.peerAddress, name, launch.pathFormat, 0});
    return true;
}

// Shorter texts are padded with zeros by strncpy. A text as long as its field would get no
// terminator, as no byte is held back here.
RawPacket Packet(uint16_t command, const char* destination, const char* sender, const char* name = "")
{
    RawPacket packet{};
    packet.magic = RAW_PACKET_MAGIC;
    packet.command = command;
    std::strncpy(packet.destination, destination, sizeof packet.destination);
    std::strncpy(packet.sender, sender, sizeof packet.sender);
    std::strncpy(packet.text, name, sizeof packet.text);
    return packet;
}

class ShowTransferInConsole : public maindialog::test::OpenedConsoleFixture {
protected:
    void SetUp() override
    {
        boxes.errorBox = &maindialog::test::RecordErrorBox;
        OpenedConsoleFixture::SetUp();
        // A fatal failure or a skip in the base SetUp returns only from that function, so it has
        // to be tested here before the console is used.
        if (IsSkipped() || HasFatalFailure() || dialog == nullptr)
            return;
        g_net = {};
        maindialog::test::RecordedBoxes().clear();
        calls.getCurrentLocalAddress = &LocalAddress;
        calls.getLocalMask = &LocalMask;
        calls.sendRawPacketToAddr = &SendRaw;
        calls.sendPingReply = &PingReply;
        calls.startWarnBox = &StartWarn;
        calls.stopWarnBox = &StopWarn;
        savedCalls = MainConsoleContext().networkCalls;
        MainConsoleContext().networkCalls = &calls;
        MainConsoleContext().boxes.infoBox = &InfoBox;
        // Clears any pending offer, name or peer address from the state, so that a test starts
        // with no transfer under way.
        MainConsoleContext().ShowTransferState.Clear();
        SetShowTransferStarters({&FakeSender, &FakeReceiver});
    }
    void TearDown() override
    {
        // Runs even when SetUp stopped early; null members bring back the real launches for
        // whatever follows.
        SetShowTransferStarters({});
        if (dialog != nullptr)
            MainConsoleContext().networkCalls = savedCalls;
        MainDialogFixture::TearDown();
    }
    // This console offers "Demo" to the peer, as the dialog's ping reply leads it to.
    void OfferDemoToPeer()
    {
        ShowTransferState& state = MainConsoleContext().ShowTransferState;
        std::strcpy(state.transferShowName, "Demo");
        std::strcpy(state.transferPeerAddress, PEER);
        state.transferAction = SHOW_ACTION_OPEN_AND_GO;
        // Sends the offer through the real path, which also sets offerPending; setting the fields
        // alone would leave the peer's request refused.
        dialog->OnShowTransferResult(SHOWXFER_OFFER, 0);
    }

    NetworkServiceCalls calls;
    const NetworkServiceCalls* savedCalls = nullptr;
};

TEST_F(ShowTransferInConsole, APingAddressedHereIsAnsweredToItsSource)
{
    dialog->OnRawUdpCommand(Packet(RAWCMD_PING_REQUEST, LOCAL, "10.0.0.1"), PEER_SOURCE);
    dialog->OnRawUdpCommand(Packet(RAWCMD_PING_REQUEST, "192.168.1.11", PEER), PEER_SOURCE);
    ASSERT_EQ(g_net.pingReplies.size(), 1u);
    EXPECT_EQ(g_net.pingReplies[0], PEER);
}

TEST_F(ShowTransferInConsole, CraftedOffersAndAStrayRequestStartNothing)
{
    RawPacket unterminated = Packet(RAWCMD_SHOW_OFFER, LOCAL, PEER);
    // Fills the field to its last byte, leaving no terminator for the name to end at.
    std::memset(unterminated.text, 'D', sizeof unterminated.text);
    // Each offer differs from an acceptable one in one respect. The off-subnet case has a sender
    // text matching its source, so only the subnet can refuse it; the last case is a request with
    // no offer pending.
    const struct {
        const char* what;
        RawPacket packet;
        uint32_t source;
    } crafted[] = {
        {"other destination", Packet(RAWCMD_SHOW_OFFER, "192.168.1.11", PEER, "Demo"), PEER_SOURCE},
        {"sender text not the source", Packet(RAWCMD_SHOW_OFFER, LOCAL, "192.168.1.21", "Demo"), PEER_SOURCE},
        {"source off the subnet", Packet(RAWCMD_SHOW_OFFER, LOCAL, "192.168.2.20", "Demo"), 0xC0A80214},
        {"parent path", Packet(RAWCMD_SHOW_OFFER, LOCAL, PEER, "../x"), PEER_SOURCE},
        {"folder in the name", Packet(RAWCMD_SHOW_OFFER, LOCAL, PEER, "a/b"), PEER_SOURCE},
        {"80 bytes unterminated", unterminated, PEER_SOURCE},
        {"stray request", Packet(RAWCMD_SHOW_REQUEST, LOCAL, PEER, "Demo"), PEER_SOURCE},
    };
    for (const auto& c : crafted) {
        dialog->OnRawUdpCommand(c.packet, c.source);
        // Checked after every packet, so a failure names the case that caused it.
        EXPECT_TRUE(g_net.started.empty()) << c.what;
    }
    // Refusals are silent and leave the stored peer address empty, so a bad datagram can neither
    // raise a box nor redirect a later request.
    EXPECT_TRUE(maindialog::test::RecordedBoxes().empty());
    EXPECT_EQ(MainConsoleContext().ShowTransferState.offeringPeerAddress[0], '\0');
}

TEST_F(ShowTransferInConsole, AnOfferStartsTheReceiverAndItsListeningSendsTheRequest)
{
    dialog->OnRawUdpCommand(Packet(RAWCMD_SHOW_OFFER, LOCAL, PEER, "Gala Night"), PEER_SOURCE);
    ASSERT_EQ(g_net.started.size(), 1u);
    EXPECT_EQ(g_net.started[0].program, "Packetdock");
    EXPECT_EQ(g_net.started[0].peer, PEER);
    EXPECT_EQ(g_net.started[0].name, "Gala Night");
    // Only the last 7 characters are compared, the length of "/%s.bvw", as the folder before them
    // depends on the fixture.
    EXPECT_EQ(g_net.started[0].pathFormat.substr(g_net.started[0].pathFormat.size() - 7), "/%s.bvw");

    // Stands for the receiver's own message. Name and destination of the request can only come
    // from what the offer stored.
    dialog->OnShowTransferResult(SHOWXFER_LISTENING, 0);
    ASSERT_EQ(g_net.sent.size(), 1u);
    const RawPacket& request = g_net.sent[0].packet;
    uint32_t word0 = 0;
    std::memcpy(&word0, &request, 4);
    // Checks the first four bytes as sent: on a little-endian machine the magic is the low half
    // and the command the high half. The literal makes a changed magic constant fail here.
    EXPECT_EQ(word0, 0x515Au | (uint32_t{RAWCMD_SHOW_REQUEST} << 16));
    EXPECT_EQ(g_net.sent[0].destination, PEER);
    EXPECT_STREQ(request.text, "Gala Night");
}

TEST_F(ShowTransferInConsole, TheOfferCarriesTheNameAndOneRequestFromThePeerStartsTheSenderOnce)
{
    OfferDemoToPeer();
    ASSERT_EQ(g_net.sent.size(), 1u);
    const RawPacket& offer = g_net.sent[0].packet;
    uint32_t word0 = 0;
    std::memcpy(&word0, &offer, 4);
    EXPECT_EQ(word0, 0x515Au | (uint32_t{RAWCMD_SHOW_OFFER} << 16));
    EXPECT_EQ(std::vector<uint8_t>(offer.zero, offer.zero + 8), std::vector<uint8_t>(8, 0));
    EXPECT_STREQ(offer.text, "Demo");
    // "Demo" fills bytes 0 to 3 and its terminator byte 4, so the zero padding starts at 5.
    for (std::size_t i = 5; i < sizeof offer.text; ++i)
        EXPECT_EQ(offer.text[i], '\0');

    // Another machine's request is not the peer's.
    dialog->OnRawUdpCommand(Packet(RAWCMD_SHOW_REQUEST, LOCAL, "192.168.1.30"), 0xC0A8011E);
    EXPECT_TRUE(g_net.started.empty());
    dialog->OnRawUdpCommand(Packet(RAWCMD_SHOW_REQUEST, LOCAL, PEER), PEER_SOURCE);
    // A duplicate of the request just accepted. The first one cleared offerPending, so the count
    // stays at one.
    dialog->OnRawUdpCommand(Packet(RAWCMD_SHOW_REQUEST, LOCAL, PEER), PEER_SOURCE);
    ASSERT_EQ(g_net.started.size(), 1u);
    EXPECT_EQ(g_net.started[0].program, "Packetpost");
    EXPECT_EQ(g_net.started[0].name, "Demo");
    EXPECT_EQ(g_net.started[0].action, SHOW_ACTION_OPEN_AND_GO);
}

TEST_F(ShowTransferInConsole, ResultsShowTheirBoxes)
{
    ShowTransferState& state = MainConsoleContext().ShowTransferState;
    std::strcpy(state.transferShowName, "Demo");
    std::strcpy(state.receivedShowName, "Rehearsal");
    dialog->OnShowTransferResult(SHOWXFER_SEND_FAILED, 0);
    dialog->OnShowTransferResult(SHOWXFER_SENT, 0);
    dialog->OnShowTransferResult(SHOWXFER_RECV_FAILED, 0);
    // A code that OnShowTransferResult does not handle; it must add nothing to either list.
    dialog->OnShowTransferResult(0x2084, 0);
    g_net.sendFails = true;
    // With sending made to fail, the offer yields the third expected error, which carries no show
    // name.
    dialog->OnShowTransferResult(SHOWXFER_OFFER, 0);
    const std::vector<std::string> expected = {"error:Demo\n\nSpectacle envoy\xe9 : Erreur.",
                                               "error:Rehearsal\n\nSpectacle re\xe7u : Erreur.",
                                               "error:\nSpectacle envoy\xe9 : Erreur."};
    EXPECT_EQ(maindialog::test::RecordedBoxes(), expected);
    ASSERT_EQ(g_net.infoBoxes.size(), 1u);
    EXPECT_EQ(g_net.infoBoxes[0], "Demo\n\nSpectacle envoy\xe9 : Succ\xe8s.");
    // No request follows a failed offer.
    g_net.sendFails = false;
    dialog->OnRawUdpCommand(Packet(RAWCMD_SHOW_REQUEST, LOCAL, PEER), PEER_SOURCE);
    EXPECT_TRUE(g_net.started.empty());
}

TEST_F(ShowTransferInConsole, AReceivedShowIsOnlyStoredUnderAModalWindowAQuitAShowChangeOrAnEditor)
{
    ShowTransferState& state = MainConsoleContext().ShowTransferState;
    std::strcpy(state.receivedShowName, "Demo");
    ShowObject* before = MainConsoleContext().Show();
    // Storing is the one success expected. The cases after it each set a single obstacle and lift
    // it before the next, so every failure has one cause. Each call also waits the outcome's 1200
    // ms, about 7 seconds for the six.
    dialog->OnShowTransferResult(SHOWXFER_RECEIVED, SHOW_ACTION_STORE);
    MainConsoleContext().ConsoleKeysEnabled.store(false);
    dialog->OnShowTransferResult(SHOWXFER_RECEIVED, SHOW_ACTION_OPEN);
    MainConsoleContext().ConsoleKeysEnabled.store(true);
    // With the keys enabled again, only the unknown action can make this one fail.
    dialog->OnShowTransferResult(SHOWXFER_RECEIVED, 9999);
    MainConsoleContext().QuitPosted.store(1);
    dialog->OnShowTransferResult(SHOWXFER_RECEIVED, SHOW_ACTION_OPEN_AND_GO);
    MainConsoleContext().QuitPosted.store(0);
    MainConsoleContext().BeginShowChange();
    dialog->OnShowTransferResult(SHOWXFER_RECEIVED, SHOW_ACTION_OPEN);
    MainConsoleContext().EndShowChange();
    // Comes last because the popup stays open, and would block the openings of any case placed
    // after it.
    ASSERT_NE(dialog->OpenPopup(POPUP_CHRONO), nullptr);
    dialog->OnShowTransferResult(SHOWXFER_RECEIVED, SHOW_ACTION_OPEN_AND_GO);
    const std::string failed = "Spectacle re\xe7u : Erreur.";
    const std::vector<std::string> expected = {
        "Spectacle re\xe7u : Succ\xe8s.", failed, failed, failed, failed, failed};
    EXPECT_EQ(g_net.warnBoxes, expected);
    // The same show object as before proves that no refused opening replaced it.
    EXPECT_EQ(MainConsoleContext().Show(), before);
}

}  // namespace
