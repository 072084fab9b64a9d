/*
 * Asks the kernel for one routing table and passes the answer on message by message. The request
 * carries a fixed sequence number; the loop then waits for a datagram, reads it and lets HandOn
 * walk its messages until one of them ends the dump. The overload without a socket wraps this in a
 * socket it opens and closes itself.
 */
#include "netsvc/NetlinkDump.h"

#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace netsvc {
namespace {

constexpr uint32_t DUMP_SEQUENCE = 1;

bool SendDumpRequest(int socket, uint16_t type)
{
    struct {
        nlmsghdr header;
        rtgenmsg body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = DUMP_SEQUENCE;
    request.body.rtgen_family = type == RTM_GETADDR ? AF_INET : AF_UNSPEC;
    return send(socket, &request, sizeof request, 0) == static_cast<ssize_t>(sizeof request);
}

enum class Part { More, Done, Refused };

// Hands on the messages of one received datagram; whether the dump goes on.
Part HandOn(char* buffer, int length, const NetlinkMessageFn& each)
{
    for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, length);
         message = NLMSG_NEXT(message, length)) {
        // Checked before the type, so that a message of another sequence can neither end nor fail
        // this dump.
        if (message->nlmsg_seq != DUMP_SEQUENCE)
            continue;
        if (message->nlmsg_type == NLMSG_DONE)
            return Part::Done;
        if (message->nlmsg_type == NLMSG_ERROR)
            return Part::Refused;
        each(*message);
    }
    return Part::More;
}

}  // namespace

bool NetlinkDump(int socket, uint16_t type, const NetlinkMessageFn& each, int timeoutMs)
{
    if (!SendDumpRequest(socket, type))
        return false;
    // One buffer per thread, kept off the stack. The messages handed on point into it, so the
    // callback must copy what it keeps and must not start another dump on the same thread.
    alignas(nlmsghdr) static thread_local char buffer[32768];
    for (;;) {
        pollfd wait{socket, POLLIN, 0};
        // The timeout runs anew for each wait, so a long dump may take longer in all.
        const int ready = poll(&wait, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t got = recv(socket, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        switch (HandOn(buffer, static_cast<int>(got), each)) {
        case Part::More:
            break;
        case Part::Done:
            return true;
        case Part::Refused:
            return false;
        }
    }
}

bool NetlinkDump(uint16_t type, const NetlinkMessageFn& each)
{
    const int socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (socket < 0)
        return false;
    const bool ok = NetlinkDump(socket, type, each);
    close(socket);
    return ok;
}

}  // namespace netsvc
