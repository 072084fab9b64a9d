#pragma once
// The UDP socket a network engine sends its frames through: bound to the local address the
// settings name, on the protocol's own port, sending to one destination.
//
// The engine's main thread opens, closes and tests the socket while its output thread sends; the
// socket serialises the two, so that a frame never goes out through a descriptor that was closed
// and perhaps already reused by the next open.
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace netdriver {

struct UdpSocketOptions {
    sockaddr_in local{};     // address and port to bind
    bool broadcast = false;  // SO_BROADCAST: the destination is a broadcast address
};

class UdpOutputSocket {
public:
    UdpOutputSocket() = default;
    ~UdpOutputSocket();
    UdpOutputSocket(const UdpOutputSocket&) = delete;
    UdpOutputSocket& operator=(const UdpOutputSocket&) = delete;

    // Closes any previous socket, then creates and binds a new one. A receiver on the same
    // machine may already listen on the protocol port: the bind shares the port with it.
    // False with the reason in error; no socket is left open then.
    bool Open(const UdpSocketOptions& options, std::string& error);

    // Shuts the socket down both ways and closes it. shutdownOk and closeOk tell the two steps
    // apart; with no socket both are false. The descriptor is forgotten in every case, since
    // close() releases it even when it reports an error.
    struct CloseResult {
        bool shutdownOk = false;
        bool closeOk = false;
    };
    CloseResult ShutdownAndClose();

    // Closes the socket whatever happens; errors are ignored.
    void Discard();

    bool IsOpen() const;

    // Sends one datagram; false (errno kept in lastErrno) when there is no socket or it fails.
    bool SendTo(const uint8_t* bytes, std::size_t size, const sockaddr_in& destination);
    // The guard: the output thread holds it while it fills and sends a frame, the main thread
    // while it rebuilds that frame. While holding it, call no member but SendWhileGuarded.
    std::mutex& Guard() { return m_guard; }
    bool SendWhileGuarded(const uint8_t* bytes, std::size_t size, const sockaddr_in& destination);

private:
    static int OpenBound(const UdpSocketOptions& options, std::string& error);

    mutable std::mutex m_guard;
    int m_fd = -1;
};

// "a.b.c.d:port"
std::string EndpointText(const sockaddr_in& endpoint);

// Whether destination is a broadcast address as seen from local: the limited broadcast
// 255.255.255.255, or the directed broadcast of a subnet local sits on (its interface's address
// with every host bit set, for prefixes up to /30). Such an address takes datagrams only from a
// socket with SO_BROADCAST; a unicast output to it would send nothing.
bool IsBroadcastFrom(in_addr local, in_addr destination);

}  // namespace netdriver
