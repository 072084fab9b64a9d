/*
 * Carries small fixed-size messages between processes of one user over Unix datagram sockets, each
 * port being a socket file in the runtime folder found by its design name. Bind creates the file
 * and remembers its inode, Receive takes messages from it, and Close removes it. Sending needs no
 * bound port: Post and PostWaiting open a socket for the one message, pack it and close the socket
 * again. MakeAddress gives both sides the same path for a name.
 */
#include "platform/MessagePort.h"

// Wire form of one message, 20 bytes, little-endian, no padding:
//   offset 0  uint32 msg
//   offset 4  uint64 wParam
//   offset 12 uint64 lParam
// A datagram of any other size, or from another user, is dropped unread.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/FdWait.h"
#include "platform/LastError.h"
#include "platform/RuntimeFolder.h"
#include "platform/Timer.h"

namespace platform {
namespace {

constexpr std::size_t WIRE_SIZE = 20;

// Writes the lowest bytes of v, least significant first, whatever the machine's byte order: 0x8045
// in 4 bytes becomes 45 80 00 00. GetLE is the inverse.
void PutLE(uint8_t* p, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t GetLE(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

bool MakeAddress(const std::string& designName, sockaddr_un& addr, std::string& path)
{
    path = ObjectPath(designName, ".port");
    addr = {};
    addr.sun_family = AF_UNIX;
    if (path.empty())
        return false;
    // Equality is refused too, because the copy below needs one more byte for the terminating
    // null.
    if (path.size() >= sizeof addr.sun_path)
        return FailBecause("bind", path, "the path is too long for a socket address");
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

MessagePort::~MessagePort()
{
    Close();
}

bool MessagePort::Bind(const std::string& designName)
{
    Close();
    sockaddr_un addr;
    std::string path;
    if (!MakeAddress(designName, addr, path))
        return false;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return FailErrno("socket", path);
    int on = 1;
    // Makes the kernel attach the sender's credentials to each datagram; without them Receive
    // would drop every message. Set before bind, so that it is on before a sender can reach the
    // socket.
    setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    struct stat st {};
    // bind fails on a path that exists, so a leftover socket must go first. lstat does not follow
    // a symbolic link, and anything but a socket of this user is left in place for bind to refuse.
    if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid())
        unlink(path.c_str());  // left by a killed process of ours
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || chmod(path.c_str(), 0600) != 0 ||
        lstat(path.c_str(), &st) != 0) {
        // Recorded before close, which could change errno.
        FailErrno("bind", path);
        close(fd);
        return false;
    }
    m_inode = st.st_ino;
    m_fd = fd;
    m_path = std::move(path);
    return true;
}

void MessagePort::Close()
{
    if (m_fd >= 0) {
        close(m_fd);
        struct stat st {};
        // Another port may have been bound to the name since and have replaced the file; a
        // different inode means that the file is not ours to remove.
        if (lstat(m_path.c_str(), &st) == 0 && st.st_ino == m_inode)
            unlink(m_path.c_str());
    }
    m_fd = -1;
    m_path.clear();
    m_inode = 0;
}

// Reads before it waits, so a queued message is returned even with a timeout of 0. Empty when the
// port is not bound, the time runs out or the socket fails.
std::optional<PortMessage> MessagePort::Receive(int timeoutMs)
{
    if (m_fd < 0)
        return std::nullopt;
    const unsigned long long start = MonotonicMicros();
    for (;;) {
        // One byte more than a message, so that a longer datagram reads as 21 bytes and fails the
        // size check instead of passing as a cut-off 20.
        uint8_t wire[WIRE_SIZE + 1];
        iovec iov{wire, sizeof wire};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        ssize_t n = recvmsg(m_fd, &msg, MSG_CMSG_CLOEXEC);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                return std::nullopt;
            // Counted from the start of the call, so that a dropped datagram or a signal does not
            // begin the full timeout again.
            int left = RemainingMs(timeoutMs, start);
            if (left == 0 || !WaitReadable(m_fd, left))
                return std::nullopt;
            continue;
        }
        const ucred* cred = nullptr;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
                c->cmsg_len == CMSG_LEN(sizeof(ucred)))
                cred = reinterpret_cast<const ucred*>(CMSG_DATA(c));
        if (n != static_cast<ssize_t>(WIRE_SIZE) || (msg.msg_flags & MSG_TRUNC) || !cred || cred->uid != getuid())
            continue;
        return PortMessage{static_cast<uint32_t>(GetLE(wire, 4)), GetLE(wire + 4, 8), GetLE(wire + 12, 8)};
    }
}

bool MessagePort::Post(const std::string& designName, const PortMessage& m)
{
    return PostWaiting(designName, m, 0);
}

// True means that the message is in the receiver's queue, not that it has been read.
bool MessagePort::PostWaiting(const std::string& designName, const PortMessage& m, int waitMs)
{
    sockaddr_un addr;
    std::string path;
    if (!MakeAddress(designName, addr, path))
        return false;
    uint8_t wire[WIRE_SIZE];
    PutLE(wire, m.msg, 4);
    PutLE(wire + 4, m.wParam, 8);
    PutLE(wire + 12, m.lParam, 8);
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return FailErrno("socket", path);
    int flags = MSG_DONTWAIT;
    // A send timeout of zero would mean waiting without limit, so 0 keeps MSG_DONTWAIT and a full
    // queue fails at once. For 1500 ms the limit is 1 s and 500000 microseconds.
    if (waitMs > 0) {
        // A blocking send waits for room in the receiver's queue, up to the send timeout.
        const timeval limit{waitMs / 1000, (waitMs % 1000) * 1000};
        // If the limit cannot be set, the send stays non-blocking rather than wait without end.
        if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0)
            flags = 0;
    }
    ssize_t n;
    do {
        n = sendto(fd, wire, sizeof wire, flags, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        FailErrno("sendto", path);
    close(fd);
    return n == static_cast<ssize_t>(sizeof wire);
}

}  // namespace platform
