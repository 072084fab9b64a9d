/*
 * Moves whole protocol messages over TCP with a bound on each wait. Callers give a limit in
 * milliseconds, which is turned once into a steady-clock deadline shared by all the polls and
 * partial transfers of that call. Reading and sending try the socket without blocking and go back
 * to poll when it is not ready, so they work the same on blocking and non-blocking descriptors. A
 * message is read in two steps, the header first, because its command decides how many bytes
 * follow.
 */
#include "companions/showtransfer/ShowTransferSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Never negative, because poll takes a negative timeout as no limit at all. A rest under one
    // millisecond is cut to 0, which makes poll check once and return.
    return left <= 0 ? 0 : static_cast<int>(left);
}

// Waits until fd is ready for events or the deadline passes; false on the deadline or an error.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        // The time left is worked out anew on each turn, so a signal that interrupts poll does not
        // lengthen the wait.
        const int n = poll(&p, 1, MillisecondsLeft(deadline));
        // An error or hang-up also counts as ready; the send, recv or getsockopt that follows is
        // what finds the failure.
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

// Reads exactly size bytes; got tells how many came before a close or failure.
bool ReadExactly(int fd, uint8_t* out, std::size_t size, Clock::time_point deadline, std::size_t& got)
{
    got = 0;
    while (got < size) {
        if (!WaitFor(fd, POLLIN, deadline))
            return false;
        // MSG_DONTWAIT keeps a false report of readiness from blocking past the deadline; EAGAIN
        // then leads back to the wait.
        const ssize_t n = recv(fd, out + got, size - got, MSG_DONTWAIT);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        return false;
    }
    return true;
}

}  // namespace

int ShowTransferTimeLimitMs()
{
    if (const char* text = std::getenv("BREVANTOR_SHOW_TRANSFER_LIMIT_MS")) {
        const long ms = std::strtol(text, nullptr, 10);
        // Text without digits reads as 0 and so falls back to the full limit, as 0, negative
        // values and 30001 do. The variable can shorten the limit but not raise it.
        if (ms >= 1 && ms <= SHOW_TRANSFER_TIME_LIMIT_MS)
            return static_cast<int>(ms);
    }
    return SHOW_TRANSFER_TIME_LIMIT_MS;
}

bool ParseDottedAddress(const std::string& text, in_addr& out)
{
    // inet_pton takes exactly four dotted decimal numbers, unlike inet_aton's shorter forms.
    return inet_pton(AF_INET, text.c_str(), &out) == 1;
}

TransferSocket& TransferSocket::operator=(TransferSocket&& other) noexcept
{
    if (this != &other) {
        // The descriptor held so far is closed before the other's is taken over, or it would leak.
        // The check for self-assignment keeps this from closing the descriptor that is to be kept.
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void TransferSocket::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

bool SetNoDelay(int fd)
{
    const int on = 1;
    return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

TransferSocket ConnectWithLimit(const in_addr& address, uint16_t port, int limitMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    // Non-blocking from the start, so connect returns at once with EINPROGRESS and the deadline,
    // not the kernel's own connect timeout, bounds the wait.
    TransferSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.IsOpen() || !SetNoDelay(socket.Fd()))
        return {};
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr = address;
    if (connect(socket.Fd(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        if (errno != EINPROGRESS || !WaitFor(socket.Fd(), POLLOUT, deadline))
            return {};
        // A socket also turns writable when its connection attempt fails, so SO_ERROR must be read
        // to tell success from refusal.
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(socket.Fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return {};
    }
    return socket;
}

bool SendWhole(int fd, const void* data, std::size_t size, int limitMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::size_t sent = 0;
    while (sent < size) {
        // MSG_NOSIGNAL turns a send to a closed connection into an EPIPE error; without it SIGPIPE
        // would end the program.
        const ssize_t n = send(fd, bytes + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

std::size_t ReadUpTo(int fd, void* out, std::size_t size, int limitMs)
{
    std::size_t got = 0;
    ReadExactly(fd, static_cast<uint8_t*>(out), size, Clock::now() + std::chrono::milliseconds(limitMs), got);
    return got;
}

ShowTransferHeader MessageBuffer::Header() const
{
    ShowTransferHeader header;
    std::memcpy(&header, bytes, sizeof header);
    return header;
}

ReadResult ReadMessage(int fd, MessageBuffer& buffer, int limitMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    // Clearing the buffer keeps bytes of an earlier, longer message from showing behind a shorter
    // one.
    std::memset(buffer.bytes, 0, sizeof buffer.bytes);
    std::size_t got = 0;
    if (!ReadExactly(fd, buffer.bytes, sizeof(ShowTransferHeader), deadline, got)) {
        // A close before the first byte of a message ends the conversation; anything else is a
        // failure. A reset or a timeout leaves errno set and got at 0 too, so tell them apart.
        if (got == 0) {
            uint8_t probe;
            const ssize_t n = recv(fd, &probe, 1, MSG_DONTWAIT | MSG_PEEK);
            if (n == 0)
                return ReadResult::PeerClosed;
        }
        return ReadResult::Failed;
    }
    const ShowTransferHeader header = buffer.Header();
    if (header.magic != SHOWXFER_MAGIC)
        return ReadResult::NotProtocol;
    // The size includes the header already read: a BEGIN has 88 - 4 = 84 bytes to come, a bare
    // reply 0, for which ReadExactly succeeds at once. An unknown command also counts as a bare
    // header and is returned as a Message, so the caller must check the command.
    const std::size_t size = ShowTransferMessageSize(header.command);
    if (!ReadExactly(fd, buffer.bytes + sizeof header, size - sizeof header, deadline, got))
        return ReadResult::Failed;
    return ReadResult::Message;
}
