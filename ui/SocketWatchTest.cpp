// The socket watch: one FD_WRITE when a socket is watched, one FD_READ per readable state until the
// receiver re-arms, nothing after the watch ends.
#include "ui/SocketWatch.h"

#include "platform/PumpedWait.h"
#include "ui/GuiTestMain.h"
#include "ui/UiThread.h"

#include <wx/frame.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr ui::MessageId kNotice = 0x8048;

class SocketWatchTest : public ui::testing::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skipped test leaves frame null and both sockets at -1, the values TearDown checks
        // before it cleans up.
        if (IsSkipped())
            return;
        frame = new wxFrame(nullptr, wxID_ANY, "watch");
        frame->Bind(ui::EVT_UI_MESSAGE, [this](ui::UiMessageEvent& e) {
            events.push_back({e.Id(), e.WParam(), e.LParam()});
        });
        receiver = Bound();
        sender = Bound();
        ASSERT_GE(receiver, 0);
        ASSERT_GE(sender, 0);
    }
    void TearDown() override
    {
        if (receiver >= 0) {
            // The watch ends before the close, so the table never keeps a descriptor number the
            // system may hand out again.
            ui::UnwatchSocket(receiver);
            close(receiver);
        }
        if (sender >= 0)
            close(sender);
        if (frame)
            frame->Destroy();
        // Destroying a top-level frame is deferred to the event loop, so events are pumped once
        // more for it to go.
        ui::PumpEvents(10);
    }
    static int Bound()
    {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is left at 0, so the system picks a free one and the two sockets never clash.
        if (bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0)
            return -1;
        return fd;
    }
    void Send(int count)
    {
        sockaddr_in to{};
        socklen_t length = sizeof to;
        // Asks for the port the system picked in Bound, as nothing else records it.
        getsockname(receiver, reinterpret_cast<sockaddr*>(&to), &length);
        for (int i = 0; i < count; ++i)
            sendto(sender, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    int Count(int64_t event)
    {
        int n = 0;
        // Compares the low word alone, so a notice with an error still counts: 0x10001 & 0xFFFF is
        // 1, FD_READ.
        for (const auto& e : events)
            n += e.message == kNotice && e.socket == static_cast<uint64_t>(receiver) && (e.lParam & 0xFFFF) == event;
        return n;
    }

    struct Event {
        ui::MessageId message;
        uint64_t socket;
        int64_t lParam;
    };
    wxFrame* frame = nullptr;
    int receiver = -1;
    int sender = -1;
    std::vector<Event> events;
};

TEST_F(SocketWatchTest, OneWriteAtOnceThenOneReadPerReadableStateUntilRearmed)
{
    ASSERT_TRUE(ui::WatchSocket(receiver, ui::HandleOf(frame), kNotice, ui::FD_READ | ui::FD_WRITE));
    EXPECT_FALSE(ui::WatchSocket(receiver, ui::HandleOf(frame), kNotice, ui::FD_READ)) << "watched twice";
    platform::WaitPumping(200);
    EXPECT_EQ(Count(ui::FD_WRITE), 1);
    EXPECT_EQ(Count(ui::FD_READ), 0);

    Send(3);
    platform::WaitPumping(2000, [&] { return Count(ui::FD_READ) == 1; });
    // The wait before ends as soon as one notice is in; this one gives a wrong second notice time
    // to show up.
    platform::WaitPumping(200);
    EXPECT_EQ(Count(ui::FD_READ), 1) << "three datagrams, one notice until the receiver re-arms";

    char byte;
    ASSERT_EQ(recv(receiver, &byte, 1, 0), 1);
    ui::RearmSocket(receiver);
    platform::WaitPumping(2000, [&] { return Count(ui::FD_READ) == 2; });
    EXPECT_EQ(Count(ui::FD_READ), 2) << "data still waiting: the re-arm announces it at once";

    ASSERT_EQ(recv(receiver, &byte, 1, 0), 1);
    // One of the three datagrams was taken earlier, so these two reads empty the socket and the
    // re-arm has nothing to announce.
    ASSERT_EQ(recv(receiver, &byte, 1, 0), 1);
    ui::RearmSocket(receiver);
    platform::WaitPumping(200);
    EXPECT_EQ(Count(ui::FD_READ), 2) << "nothing left to read";

    ASSERT_TRUE(ui::UnwatchSocket(receiver));
    EXPECT_FALSE(ui::UnwatchSocket(receiver));
    Send(1);
    // Re-arming a socket that is no longer in the table does nothing, so a receiver working on a
    // late message may still call it.
    ui::RearmSocket(receiver);
    platform::WaitPumping(200);
    EXPECT_EQ(Count(ui::FD_READ), 2) << "no notice after the watch ended";
}

TEST_F(SocketWatchTest, InvalidSocketsAreRefused)
{
    // A refusal here comes from the sign of the descriptor alone, before the watcher thread is
    // needed.
    EXPECT_FALSE(ui::WatchSocket(-1, ui::HandleOf(frame), kNotice, ui::FD_READ));
}

}  // namespace
