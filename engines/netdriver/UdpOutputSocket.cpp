#include "engines/netdriver/UdpOutputSocket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace netdriver {
namespace {

// Shuts a datagram socket down both ways. Linux answers ENOTCONN for a socket that never
// connected, which for an unconnected sender only means there was no peer to tell: done.
bool ShutdownBothWays(int fd)
{
    return ::shutdown(fd, SHUT_RDWR) == 0 || errno == ENOTCONN;
}

bool SetFlag(int fd, int option, std::string& error, const char* name)
{
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, option, &on, sizeof on) == 0)
        return true;
    error = std::string("cannot set ") + name + ": " + std::strerror(errno);
    return false;
}

}  // namespace

std::string EndpointText(const sockaddr_in& endpoint)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &endpoint.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(endpoint.sin_port));
}

bool IsBroadcastFrom(in_addr local, in_addr destination)
{
    if (destination.s_addr == htonl(INADDR_BROADCAST))
        return true;
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return false;
    bool broadcast = false;
    for (const ifaddrs* i = interfaces; i && !broadcast; i = i->ifa_next) {
        if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET)
            continue;
        const uint32_t address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        const uint32_t mask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
        if (address != local.s_addr)
            continue;
        // A /31 or /32 has no broadcast address: every address in it is a host.
        if (ntohl(~mask) < 3)
            continue;
        broadcast = destination.s_addr == (address | ~mask);
    }
    ::freeifaddrs(interfaces);
    return broadcast;
}

UdpOutputSocket::~UdpOutputSocket()
{
    Discard();
}

int UdpOutputSocket::OpenBound(const UdpSocketOptions& options, std::string& error)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot create a UDP socket: ") + std::strerror(errno);
        return -1;
    }
    // Shares the port with a receiver or a second sender on this machine, as the engines always
    // could: a bind to one address beside another program's bind to all addresses.
    bool ok = SetFlag(fd, SO_REUSEADDR, error, "SO_REUSEADDR");
    if (ok && options.broadcast)
        ok = SetFlag(fd, SO_BROADCAST, error, "SO_BROADCAST");
    if (ok && ::bind(fd, reinterpret_cast<const sockaddr*>(&options.local), sizeof options.local) != 0) {
        error = "cannot bind " + EndpointText(options.local) + ": " + std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool UdpOutputSocket::Open(const UdpSocketOptions& options, std::string& error)
{
    std::lock_guard lock(m_guard);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_fd = OpenBound(options, error);
    return m_fd >= 0;
}

UdpOutputSocket::CloseResult UdpOutputSocket::ShutdownAndClose()
{
    std::lock_guard lock(m_guard);
    CloseResult result;
    if (m_fd < 0)
        return result;
    result.shutdownOk = ShutdownBothWays(m_fd);
    result.closeOk = ::close(m_fd) == 0;
    // close() releases the descriptor even when it reports an error: it is gone either way.
    m_fd = -1;
    return result;
}

void UdpOutputSocket::Discard()
{
    std::lock_guard lock(m_guard);
    if (m_fd < 0)
        return;
    ShutdownBothWays(m_fd);
    ::close(m_fd);
    m_fd = -1;
}

bool UdpOutputSocket::IsOpen() const
{
    std::lock_guard lock(m_guard);
    return m_fd >= 0;
}

bool UdpOutputSocket::SendTo(const uint8_t* bytes, std::size_t size, const sockaddr_in& destination)
{
    std::lock_guard lock(m_guard);
    return SendWhileGuarded(bytes, size, destination);
}

bool UdpOutputSocket::SendWhileGuarded(const uint8_t* bytes, std::size_t size, const sockaddr_in& destination)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    const ssize_t sent =
        ::sendto(m_fd, bytes, size, 0, reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
    return sent == static_cast<ssize_t>(size);
}

}  // namespace netdriver
