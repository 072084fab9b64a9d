#pragma once
// One netlink dump of the routing tables (the links, the addresses) on a NETLINK_ROUTE socket: the
// adapter scan asks on a socket of its own, the interface watch on its link-events socket before it
// listens for changes. One reader of the kernel's multi-part answer for both.
#include <cstdint>
#include <functional>

struct nlmsghdr;

namespace netsvc {

// What the dump hands on: each answer message, its type RTM_NEWLINK, RTM_NEWADDR...
using NetlinkMessageFn = std::function<void(const nlmsghdr& message)>;

// Sends a dump request of type (RTM_GETLINK for every family, RTM_GETADDR for IPv4) on socket and
// hands each answer message to each until the dump's end. Messages of another sequence number (the
// events a subscribed socket hears meanwhile) are read and skipped, not handed on. False when the
// request cannot be sent, the kernel answers with an error, or no answer comes for timeoutMs; the
// messages handed on before stay handed on.
bool NetlinkDump(int socket, uint16_t type, const NetlinkMessageFn& each, int timeoutMs = 2000);

// NetlinkDump on a socket of its own, in the calling thread's network namespace.
bool NetlinkDump(uint16_t type, const NetlinkMessageFn& each);

}  // namespace netsvc
