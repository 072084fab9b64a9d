// The console network end to end, in private namespaces with Panelkit's real service: the start-up
// opening and its warning, and the feedback and named messages the OSC send thread puts on the
// wire, as oscdump and tshark see them on the peer.
#include "console/setup/NetworkFeedback.h"
#include "console/setup/NetworkServiceLink.h"
#include "console/setup/NetworkSetup.h"
#include "console/setup/OscPacketBuilder.h"
#include "console/setup/testsupport/ConsoleNetworkFixture.h"

#include "console/core/HeadlessConsole.h"
#include "syslib/testsupport/NetworkTestSupport.h"
#include "ui/GuiTestMain.h"
#include "ui/UiThread.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace panelkit::testing;
using netsvc::testing::BackgroundProgram;

// Moves on by one character after each hit, so overlapping hits count too: "aa" is found twice in
// "aaa".
size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class ConsoleNetworkTest : public consolenet::testing::ConsoleNetworkFixture {
protected:
    void SetUp() override { SetUpNetwork("cnet"); }
    void TearDown() override
    {
        // The send pointer is global to the process and outlives the test. It is cleared before
        // the network goes down, so that a later send returns false instead of calling the
        // service.
        SetOscSendCalls(nullptr);
        TearDownNetwork();
    }
    bool Apply(uint64_t* status) { return ApplyInsideConsole(status); }
    // Lists the UDP sockets of the console's namespace alone, numerically and without a header, so
    // sockets of the host cannot satisfy or spoil a search for a port.
    std::string ConsoleUdpSockets()
    {
        std::string output;
        net.RunIn(net.console, {"ss", "-uanH"}, &output);
        return output;
    }
    // tshark says it captures a moment before packets really reach it: an OSC message of the test's
    // own ("/probe", 20 bytes of UDP) goes to the peer's broadcast address until tshark and oscdump
    // both show it.
    void ProbeUntilHeard(BackgroundProgram& dump, BackgroundProgram& capture)
    {
        int probe = -1;
        // A socket stays in the network namespace it was created in. Creating it inside the
        // console's namespace is enough for the sends below, made from outside, to leave through
        // the console's network.
        ASSERT_TRUE(net.console.RunInside([&] {
            probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            const int on = 1;
            // Without this option Linux refuses a send to a broadcast address.
            setsockopt(probe, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        }));
        ASSERT_GE(probe, 0);
        // "/probe" with two zeros is 8 bytes and the empty type tag string 4. With the 8-byte UDP
        // header that makes the length of 20 awaited below.
        const char message[12] = {'/', 'p', 'r', 'o', 'b', 'e', 0, 0, ',', 0, 0, 0};
        bool heard = false;
        for (int round = 0; round < 100 && !heard; ++round) {
            SendTo(probe, "10.77.5.255", 9490, message, sizeof message);
            // The newlines around 20 make it match a whole line, not part of a longer number. A
            // probe sent before both programs listen is lost, which is why each round sends a new
            // one.
            heard = capture.WaitForLog("\n20\n", 200) && dump.WaitForLog("/probe", 200);
        }
        // Closed before the assertion, since a failing ASSERT returns at once and would leak the
        // descriptor.
        close(probe);
        ASSERT_TRUE(heard) << capture.Log() << dump.Log();
    }
    // The process id keeps test processes running at the same time out of each other's logs.
    std::string LogPath(const std::string& name)
    {
        return "/tmp/bv-consolenet-" + std::to_string(getpid()) + "-" + name + ".log";
    }
};

TEST_F(ConsoleNetworkTest, OpensWithAPeerInTheNeighbourTable)
{
    SeedNeighbour("10.77.5.2");
    // Starts with two of the STATUS_NETWORK_STATE bits set, to see them cleared: (0x30000 &
    // ~0x70000) | 0x8000 leaves exactly STATUS_NETWORK_ON.
    uint64_t status = 0x30000;
    ASSERT_TRUE(Apply(&status));
    EXPECT_EQ(setup.networkOpen, 1);
    EXPECT_EQ(status, STATUS_NETWORK_ON);
    EXPECT_NE(ConsoleUdpSockets().find("10.77.5.1:9494"), std::string::npos);
    char folder[] = "/tmp/bv-netquit-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Quitting also writes the record into the folder, so the file has to be removed before rmdir,
    // which takes only an empty directory.
    EXPECT_TRUE(QuitNetwork(setup, folder, calls, &status));
    EXPECT_EQ(kit.QZNSNV_IsNetworkOpen(), 0);
    EXPECT_EQ(setup.networkOpen, 0);
    EXPECT_EQ(status, 0u);
    std::remove(NetworkSetupPath(folder).c_str());
    rmdir(folder);
}

TEST_F(ConsoleNetworkTest, WithOnlyTheRouterAsNeighbourTheWarningShowsAndNoSocketOpens)
{
    SeedNeighbour("10.77.5.254");
    uint64_t status = 0;
    ::testing::internal::CaptureStderr();
    const bool applied = Apply(&status);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(applied);
    EXPECT_EQ(setup.networkOpen, 0);
    // A failed opening returns before the status word is touched.
    EXPECT_EQ(status, 0u);
    EXPECT_NE(said.find("box:warnwindow:    NETWORK ERROR !"), std::string::npos) << said;
    EXPECT_EQ(ConsoleUdpSockets().find(":9494"), std::string::npos);
}

TEST_F(ConsoleNetworkTest, ANetworkSwitchedOffOpensNothingAndShowsNothing)
{
    SeedNeighbour("10.77.5.2");
    // A usable peer is seeded above, so the mode is the only reason left for not opening. The
    // result is still true, because a network that is not wanted is no failure.
    setup.networkMode = NETWORK_MODE_DISABLED;
    uint64_t status = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(Apply(&status));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("box:"), std::string::npos) << said;
    EXPECT_EQ(kit.QZNSNV_IsNetworkOpen(), 0);
    EXPECT_EQ(ConsoleUdpSockets().find(":9494"), std::string::npos);
}

TEST_F(ConsoleNetworkTest, FeedbackAndACuesMessageLeaveThroughTheOscSendThread)
{
    SeedNeighbour("10.77.5.2");
    uint64_t status = 0;
    ASSERT_TRUE(Apply(&status));

    BackgroundProgram dump, capture;
    std::vector<std::string> dumpCommand = net.peer.ExecPrefix();
    dumpCommand.insert(dumpCommand.end(), {"oscdump", "-L", "9490"});
    std::vector<std::string> captureCommand = net.peer.ExecPrefix();
    // With -l tshark flushes after each packet, so the log can be watched while it runs. The
    // output is one UDP length per line, header included. The -L of oscdump does the same for its
    // lines.
    captureCommand.insert(captureCommand.end(), {"tshark", "-l", "-n", "-i", "peer0", "-f", "udp dst port 9490", "-T",
                                                 "fields", "-e", "udp.length"});
    ASSERT_TRUE(dump.Start(dumpCommand, LogPath("dump")));
    ASSERT_TRUE(capture.Start(captureCommand, LogPath("capture")));
    ASSERT_TRUE(capture.WaitForLog("Capture started", 20000)) << capture.Log();
    ASSERT_TRUE(net.WaitForUdpPort(net.peer, 9490, 20000)) << dump.Log();
    ProbeUntilHeard(dump, capture);

    WorkerServices services;
    services.sendOscPacket = &SendOscPacketToNetwork;
    // Set before the threads start, because SendOscPacketToNetwork returns false and sends nothing
    // as long as no calls are set.
    SetOscSendCalls(&calls);
    auto console = std::make_unique<HeadlessConsole>(services);
    ASSERT_TRUE(console->Ready());
    console->AddCue(1.0f, 10);
    CueRecord* fired = console->AddCue(2.0f, 10);
    console->Restart();
    CueTransport& transport = console->Transport();
    ConnectNetworkFeedback(transport, setup);
    ASSERT_EQ(transport.networkFeedbackOn.load(), 1);
    ASSERT_TRUE(console->StartThreads());

    transport.OnGo();
    EXPECT_TRUE(dump.WaitForLog("/Brevantor/Playback/Go", 5000)) << dump.Log();
    EXPECT_TRUE(capture.WaitForLog("\n36\n", 5000)) << "8 bytes of UDP header and 28 of packet\n" << capture.Log();

    console->Show().setup.gotoTime = 30;
    transport.OnGoto(12.5f, 10);
    EXPECT_TRUE(dump.WaitForLog("/Brevantor/Playback/GoTo/12.5/Time/30", 5000)) << dump.Log();

    OscMessageRecord messages[1] = {};
    std::strcpy(messages[0].name, "Fire");
    // The argument text gives an integer 3 and a float 0.5, which oscdump prints as the type tags
    // "if" followed by the values.
    ASSERT_TRUE(BuildOscPacket("/cue/fire", "/i3/f0.5", 2, messages[0].packet));
    // The show now points at an array on this test's stack, so the pointer has to be taken back
    // before the test ends.
    console->Show().oscMessages = messages;
    console->Show().oscMessageCount = 1;
    fired->netMessageCount = 1;
    fired->netMessages[0] = {512, 0};
    transport.RunCueActions(fired);
    EXPECT_TRUE(dump.WaitForLog("/cue/fire if 3 0.5", 5000)) << dump.Log();

    transport.networkFeedbackOn.store(0);
    transport.OnGo();
    // A message queued after the GO leaves after whatever the GO queued: once it is heard, a GO's
    // feedback would have been too.
    uint8_t marker[OSC_PACKET_BYTES] = {};
    ASSERT_TRUE(BuildOscPacket("/test/marker", "", 0, marker));
    ASSERT_TRUE(QueueOscPacket(transport, marker));
    EXPECT_TRUE(dump.WaitForLog("/test/marker", 5000)) << dump.Log();
    // The newline or space after "Go" keeps the GoTo address from being counted. The one hit
    // expected is the GO sent while feedback was on.
    EXPECT_EQ(Occurrences(dump.Log(), "/Brevantor/Playback/Go\n") + Occurrences(dump.Log(), "/Brevantor/Playback/Go "),
              1u)
        << "feedback off: nothing more\n"
        << dump.Log();

    // The threads stop before the message table is taken away, so none of them can be using it.
    // The console is then destroyed while the array still exists.
    console->StopThreads();
    console->Show().oscMessages = nullptr;
    console->Show().oscMessageCount = 0;
    console.reset();
    dump.Stop();
    capture.Stop();
    std::remove(LogPath("dump").c_str());
    std::remove(LogPath("capture").c_str());
}

}  // namespace
