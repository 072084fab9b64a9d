/*
 * Runs UdpOutputSocket against real kernel sockets on the loopback interface, so no network or
 * second machine is needed. Receiver plays the far end: it binds first, and the tests then send to
 * the address it reports. Free ports come from the kernel by binding port 0, which keeps the tests
 * independent of what else runs on the machine. The other tests cover closing twice, a bind that
 * must fail, a shared port, and telling broadcast addresses from hosts.
 */
#include "engines/netdriver/UdpOutputSocket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace netdriver {
namespace {

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A receiver on an ephemeral loopback port.
class Receiver {
public:
    Receiver()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = Loopback(0);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // Port 0 let the kernel choose, so the real port is known only after the bind and has to
        // be read back.
        socklen_t len = sizeof m_address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&m_address), &len);
    }
    ~Receiver() { ::close(m_fd); }
    const sockaddr_in& Address() const { return m_address; }
    ssize_t Receive(uint8_t* buffer, std::size_t size, sockaddr_in* from)
    {
        // A datagram that does not arrive gives -1 after 5 seconds instead of blocking the test in
        // recvfrom.
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1)
            return -1;
        socklen_t len = sizeof *from;
        return ::recvfrom(m_fd, buffer, size, 0, reinterpret_cast<sockaddr*>(from), &len);
    }

private:
    int m_fd = -1;
    sockaddr_in m_address{};
};

TEST(UdpOutputSocket, SendsWholeDatagramsFromItsBoundAddress)
{
    Receiver receiver;
    UdpOutputSocket socket;
    std::string error;
    ASSERT_TRUE(socket.Open({Loopback(0), false}, error)) << error;
    const uint8_t frame[] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(socket.SendTo(frame, sizeof frame, receiver.Address()));
    uint8_t got[16];
    sockaddr_in from{};
    ASSERT_EQ(receiver.Receive(got, sizeof got, &from), 5);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 5), std::vector<uint8_t>(frame, frame + 5));
    // Only the address is compared, since the sender's port was the kernel's choice.
    EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
}

TEST(UdpOutputSocket, ClosingTwiceFailsTheSecondTimeAndSendsThenFail)
{
    Receiver receiver;
    UdpOutputSocket socket;
    std::string error;
    ASSERT_TRUE(socket.Open({Loopback(0), false}, error)) << error;
    const UdpOutputSocket::CloseResult first = socket.ShutdownAndClose();
    EXPECT_TRUE(first.shutdownOk);
    EXPECT_TRUE(first.closeOk);
    // The first close forgot the descriptor, so neither step has anything left to succeed on.
    const UdpOutputSocket::CloseResult second = socket.ShutdownAndClose();
    EXPECT_FALSE(second.shutdownOk);
    EXPECT_FALSE(second.closeOk);
    const uint8_t frame[] = {9};
    EXPECT_FALSE(socket.SendTo(frame, 1, receiver.Address()));
}

TEST(UdpOutputSocket, AnAddressThatIsNotOursCannotBeBound)
{
    sockaddr_in foreign{};
    foreign.sin_family = AF_INET;
    foreign.sin_addr.s_addr = inet_addr("192.0.2.1");  // documentation range, never local
    UdpOutputSocket socket;
    std::string error;
    EXPECT_FALSE(socket.Open({foreign, false}, error));
    // The reason has to name the address, so that a wrong setting can be recognised from it.
    EXPECT_NE(error.find("192.0.2.1"), std::string::npos);
    EXPECT_FALSE(socket.IsOpen());
}

TEST(UdpOutputSocket, SharesItsPortWithAReceiverBoundToEveryAddress)
{
    const int listener = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Set before the bind: on Linux two UDP sockets can share a port this way only when both carry
    // the option.
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Left at zero, the address means every interface and the port is the kernel's choice.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    socklen_t len = sizeof any;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&any), &len);

    UdpOutputSocket socket;
    std::string error;
    EXPECT_TRUE(socket.Open({Loopback(ntohs(any.sin_port)), false}, error)) << error;
    ::close(listener);
}

// The loopback interface carries 127.0.0.1/8, whose directed broadcast is 127.255.255.255.
TEST(UdpOutputSocket, TellsTheBroadcastAddressesOfTheLocalSideFromHosts)
{
    struct Row {
        const char* local;
        const char* destination;
        bool broadcast;
    };
    const Row rows[] = {
        {"127.0.0.1", "255.255.255.255", true}, {"127.0.0.1", "127.255.255.255", true},
        {"127.0.0.1", "127.0.0.2", false},      {"127.0.0.1", "127.255.255.254", false},
        {"192.0.2.1", "192.0.2.255", false},  // not an address of this machine: no subnet known
        {"192.0.2.1", "255.255.255.255", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.local) + " to " + row.destination);
        in_addr local{}, destination{};
        ASSERT_EQ(inet_pton(AF_INET, row.local, &local), 1);
        ASSERT_EQ(inet_pton(AF_INET, row.destination, &destination), 1);
        EXPECT_EQ(IsBroadcastFrom(local, destination), row.broadcast);
    }
}

}  // namespace
}  // namespace netdriver
