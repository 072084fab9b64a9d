/*
 * Exercises the datagram port from both ends: a bound port receives, while messages reach it
 * through Post, PostWaiting or a raw socket aimed at the same socket file. Names come from
 * UniqueName, so one test never reads datagrams meant for another. Where a datagram must be
 * dropped, the test also posts a good message, which shows that the receiver goes on working after
 * the bad one.
 */
#include "platform/MessagePort.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/PlatformTestSupport.h"
#include "platform/RuntimeFolder.h"

namespace platform {
namespace {

using test::UniqueName;

TEST(MessagePort, APostedMessageArrivesWithAllItsFields)
{
    const std::string name = UniqueName("port");
    MessagePort port;
    ASSERT_TRUE(port.Bind(name));
    // The bytes of wParam all differ and lParam has every bit set, so a swapped byte order or a
    // cut to 32 bits would show.
    const PortMessage sent{0x8045, 0x1122334455667788ull, 0xFFFFFFFFFFFFFFFFull};
    ASSERT_TRUE(MessagePort::Post(name, sent));
    std::optional<PortMessage> got = port.Receive(10000);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->msg, sent.msg);
    EXPECT_EQ(got->wParam, sent.wParam);
    EXPECT_EQ(got->lParam, sent.lParam);
}

TEST(MessagePort, AStrayDatagramIsDroppedAndTheNextMessageStillArrives)
{
    const std::string name = UniqueName("stray");
    MessagePort port;
    ASSERT_TRUE(port.Bind(name));
    // A raw socket is needed here because Post takes a PortMessage and so cannot send a datagram
    // of the wrong size.
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = ObjectPath(name, ".port");
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // Six characters and the NUL make 7 bytes, not the 20 of a message.
    const char junk[7] = "junk!!";
    ASSERT_EQ(sendto(fd, junk, sizeof junk, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 7);
    close(fd);
    ASSERT_TRUE(MessagePort::Post(name, {2, 3, 4}));
    std::optional<PortMessage> got = port.Receive(10000);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->msg, 2u);
    // A zero timeout only polls: the junk must not turn up later as a second message.
    EXPECT_FALSE(port.Receive(0));
}

// A well-formed message from a process of another user is dropped: only our own uid may command
// a receiver. The sender connects while it is still ours, then drops to another user before it
// sends, so only the receiver's own check can turn it away.
TEST(MessagePort, AMessageFromAnotherUserIsDropped)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to send as another user";
    const std::string name = UniqueName("otheruid");
    MessagePort port;
    ASSERT_TRUE(port.Bind(name));
    const std::string path = ObjectPath(name, ".port");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit alone, so it skips the destructors and the gtest reporting
    // that belong to the parent. Codes 3, 4 and 5 tell which step failed.
    if (child == 0) {
        int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            _exit(3);
        // The group goes first: once the root uid is given up, the process may no longer change
        // its gid.
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
            _exit(4);
        unsigned char wire[20] = {};
        wire[0] = 0x10;  // msg 16, wParam 0, lParam 0: well formed
        _exit(send(fd, wire, sizeof wire, 0) == static_cast<ssize_t>(sizeof wire) ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Without this check the test would also pass when nothing had been sent. Since the child has
    // ended, its datagram was sent before Receive starts.
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user's datagram was not sent";
    EXPECT_FALSE(port.Receive(200)) << "a message from another uid must be dropped";
    ASSERT_TRUE(MessagePort::Post(name, {7, 0, 0}));
    std::optional<PortMessage> got = port.Receive(10000);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->msg, 7u);
}

TEST(MessagePort, AWaitingPostTakesTheRoomAReaderMakesInAFullQueue)
{
    const std::string name = UniqueName("port");
    MessagePort port;
    ASSERT_TRUE(port.Bind(name));
    // The system keeps only a few datagrams per receiver: a plain post fails once they are there.
    uint64_t queued = 0;
    // Counts the accepted messages, whose wParam values run from 0 to queued - 1. The limit ends
    // the loop should Post never fail.
    while (queued < 100000 && MessagePort::Post(name, {1, queued, 0}))
        ++queued;
    ASSERT_LT(queued, 100000u);
    std::vector<uint64_t> received;
    // The delay lets PostWaiting meet the full queue before room appears. Only this thread touches
    // received until the join, so no lock is needed.
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        while (received.size() < queued + 1) {
            std::optional<PortMessage> got = port.Receive(10000);
            if (!got)
                break;
            received.push_back(got->wParam);
        }
    });
    // Carries the next number: with 11 messages queued, numbered 0 to 10, this one is 11 and the
    // reader expects 12 in all.
    EXPECT_TRUE(MessagePort::PostWaiting(name, {1, queued, 0}, 10000));
    reader.join();
    ASSERT_EQ(received.size(), queued + 1);
    // Also proves the order: the message that waited comes last.
    for (uint64_t i = 0; i <= queued; ++i)
        EXPECT_EQ(received[i], i);
}

TEST(MessagePort, PostingToAPortNobodyListensOnFails)
{
    EXPECT_FALSE(MessagePort::Post(UniqueName("nobody"), {1, 0, 0}));
}

TEST(MessagePort, ABindReplacesASocketLeftByAKilledReceiver)
{
    const std::string name = UniqueName("rebind");
    MessagePort first;
    ASSERT_TRUE(first.Bind(name));
    const int leftFd = dup(first.Fd());  // the socket file stays as a killed process leaves it
    MessagePort second;
    // A Unix socket cannot be bound to a path that exists, so this succeeds only if Bind removes
    // the old file first.
    EXPECT_TRUE(second.Bind(name));
    close(leftFd);
}

TEST(MessagePort, ReceiveTimesOutWhenNothingCame)
{
    MessagePort port;
    ASSERT_TRUE(port.Bind(UniqueName("quiet")));
    EXPECT_FALSE(port.Receive(0));
}

}  // namespace
}  // namespace platform
