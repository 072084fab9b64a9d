// The network service's adapters, neighbour table, names, ping and ARP probe: the exports of the
// adapter family. The console calls them on its user-interface thread.
#include "syslib/NetworkServiceState.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace panelkit {

// Keeps one process-wide network state, created on first use, which the exported functions read
// and change. QZNSNV_DetectNetwork fills the adapter list and the neighbour table, and the getters
// then read single entries by index, so a scan must come before them. QZNSNV_Initialize and
// QZNSNV_CleanUp reset the state and close open sockets first. Failed socket calls leave a
// Winsock-style number in lastError, which QZNSNV_GetError and QZNSNV_GetErrorText report.
NetworkServiceState& Network()
{
    static NetworkServiceState state;
    return state;
}

// Translates Linux errno values to the Winsock numbers that callers compare against: ECONNREFUSED
// becomes 10061. A value without a case becomes 10022, which QZNSNV_GetErrorText words as an
// invalid argument.
int32_t SocketErrorOf(int error)
{
    switch (error) {
    case 0:
        return 0;
    case EINTR:
        return 10004;
    case EBADF:
        return 10009;
    case EACCES:
    case EPERM:
        return 10013;
    case EFAULT:
        return 10014;
    case EMFILE:
    case ENFILE:
        return 10024;
    // EWOULDBLOCK has the same value as EAGAIN on Linux, so a case of its own would not compile.
    case EAGAIN:
        return 10035;
    case EINPROGRESS:
        return 10036;
    case EALREADY:
        return 10037;
    case ENOTSOCK:
        return 10038;
    case EDESTADDRREQ:
        return 10039;
    case EMSGSIZE:
        return 10040;
    case EPROTOTYPE:
        return 10041;
    case ENOPROTOOPT:
        return 10042;
    case EPROTONOSUPPORT:
        return 10043;
    case EOPNOTSUPP:
        return 10045;
    case EAFNOSUPPORT:
        return 10047;
    case EADDRINUSE:
        return 10048;
    case EADDRNOTAVAIL:
        return 10049;
    case ENETDOWN:
        return 10050;
    case ENETUNREACH:
        return 10051;
    case ENETRESET:
        return 10052;
    case ECONNABORTED:
        return 10053;
    case ECONNRESET:
        return 10054;
    case ENOBUFS:
    case ENOMEM:
        return 10055;
    case EISCONN:
        return 10056;
    case ENOTCONN:
        return 10057;
    case ESHUTDOWN:
        return 10058;
    case ETIMEDOUT:
        return 10060;
    case ECONNREFUSED:
        return 10061;
    case EHOSTDOWN:
        return 10064;
    case EHOSTUNREACH:
        return 10065;
    default:
        return 10022;
    }
}

// Callers pass errno straight after the failing call, before another call can change it.
void KeepSocketError(int error)
{
    Network().lastError = SocketErrorOf(error);
}

// Zeroes the whole field and copies at most size - 1 characters, so the result is terminated and
// no old bytes remain. A 16-byte field holds 15 characters; longer text is cut. A null text gives
// an empty field, and size must be at least 1.
void CopyText(char* field, size_t size, const char* text)
{
    std::memset(field, 0, size);
    if (text)
        std::strncpy(field, text, size - 1);
}

namespace {

constexpr int32_t kNotStarted = 10093;

// The 32 bytes of a ping's payload: 30 characters and two zero bytes.
constexpr char kPingPayload[32] = "KELMNET_2029_SPING_DATA_BUFFER";
constexpr int kPingTimeoutMs = 1000;
constexpr int kArpTimeoutMs = 1000;

// Needs room for 16 bytes, the longest dotted IPv4 text with its NUL. The output is emptied first,
// so it is an empty string when the lookup fails.
bool ResolveLoopback(char* out)
{
    out[0] = '\0';
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (getaddrinfo("localhost", nullptr, &hints, &list) != 0)
        return false;
    for (addrinfo* item = list; item; item = item->ai_next) {
        if (item->ai_family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(item->ai_addr)->sin_addr, out, 16);
            break;
        }
    }
    freeaddrinfo(list);
    return true;
}

void SetIpText(IP_ADDR_STRING& entry, uint32_t address, uint32_t mask)
{
    CopyText(entry.IpAddress, sizeof entry.IpAddress, netsvc::Ipv4Text(address).c_str());
    CopyText(entry.IpMask, sizeof entry.IpMask, netsvc::Ipv4Text(mask).c_str());
}

// Converts a scanned adapter to the fixed-size record handed out by the exports. The zeroed start
// matters: whatever is not set below reads as empty text or 0.
NetworkAdapterRecord RecordOf(const netsvc::NetworkAdapter& adapter)
{
    NetworkAdapterRecord record{};
    record.interfaceIndex = adapter.interfaceIndex;
    CopyText(record.adapterName, sizeof record.adapterName, adapter.name.c_str());
    CopyText(record.description, sizeof record.description, adapter.name.c_str());
    // An interface without an alias shows its plain name, so the friendly name is not left blank
    // for want of one.
    CopyText(record.friendlyName, sizeof record.friendlyName,
             adapter.alias.empty() ? adapter.name.c_str() : adapter.alias.c_str());
    std::memcpy(record.hardwareAddress, adapter.hardwareAddress, sizeof record.hardwareAddress);
    record.hardwareAddressLength = adapter.hardwareAddressLength;
    record.interfaceType = adapter.interfaceType;
    record.flags = adapter.dynamicAddress ? ADAPTER_FLAG_DHCP : 0;
    record.operationalStatus = adapter.up ? ADAPTER_STATUS_UP : 2;
    // An address of all zeros or all ones counts as none. Its text then stays empty, and so does
    // the gateway's, since that is only set inside this branch.
    if (adapter.hasIpv4 && adapter.address != 0 && adapter.address != 0xFFFFFFFFu) {
        SetIpText(record.address, adapter.address, adapter.mask);
        if (adapter.gateway != 0)
            SetIpText(record.gateway, adapter.gateway, 0);
    }
    return record;
}

bool ScanAdapterList()
{
    NetworkServiceState& net = Network();
    // Cleared before the scan, so a failure leaves no old adapters. This also ends the life of the
    // records behind pointers given out earlier.
    net.adapters.clear();
    net.haveList = false;
    std::vector<netsvc::NetworkAdapter> found;
    if (!netsvc::ScanNetworkAdapters(found))
        return false;
    for (const netsvc::NetworkAdapter& adapter : found)
        net.adapters.push_back(RecordOf(adapter));
    // A scan that works but finds nothing counts as a failure, so haveList implies at least one
    // record.
    net.haveList = !net.adapters.empty();
    return net.haveList;
}

bool ReadIpNetTable()
{
    NetworkServiceState& net = Network();
    // Emptied first, so rows of an earlier read never mix with the new ones.
    net.neighbours.clear();
    net.haveTable = netsvc::ReadNeighbourTable(net.neighbours);
    return net.haveTable;
}

// Null for an index out of range. The pointer leads into the vector and holds only until the list
// is next changed.
const NetworkAdapterRecord* AdapterAt(int index)
{
    const NetworkServiceState& net = Network();
    if (index < 0 || static_cast<size_t>(index) >= net.adapters.size())
        return nullptr;
    return &net.adapters[static_cast<size_t>(index)];
}

int AdapterText(int index, char* out, const char* (*field)(const NetworkAdapterRecord&))
{
    if (!out)
        return 0;
    CopyText(out, 16, "0.0.0.0");
    const NetworkAdapterRecord* adapter = AdapterAt(index);
    if (!adapter)
        return 0;
    CopyText(out, 16, field(*adapter));
    return 1;
}

bool ParseAddress(const char* text, in_addr& address)
{
    return text && inet_pton(AF_INET, text, &address) == 1;
}

// One echo request with the console's payload on an ICMP datagram socket (no privilege needed
// where net.ipv4.ping_group_range admits the user); true with the replying address.
bool EchoOnce(const in_addr& target, char* replier)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        KeepSocketError(errno);
        return false;
    }
    // 8 header bytes and 32 of payload make 40. Identifier and checksum stay zero because Linux
    // fills them in itself on an ICMP datagram socket.
    uint8_t request[sizeof(icmphdr) + sizeof kPingPayload] = {};
    auto* header = reinterpret_cast<icmphdr*>(request);
    header->type = ICMP_ECHO;
    header->un.echo.sequence = htons(1);
    std::memcpy(request + sizeof(icmphdr), kPingPayload, sizeof kPingPayload);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = target;
    bool answered = false;
    if (sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
        KeepSocketError(errno);
    } else {
        // One deadline for the whole wait, so unrelated packets cannot prolong it: if one arrives
        // after 300 ms, the next poll waits at most 700.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPingTimeoutMs);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd wait{fd, POLLIN, 0};
            // Ends the wait on a timeout and on a failed poll alike. Neither changes lastError, so
            // a silent host leaves the earlier value there.
            if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0)
                break;
            // A longer packet is cut to this size, which does no harm as only the ICMP header is
            // read.
            uint8_t reply[88];
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t got = recvfrom(fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            // The length is tested before the header is read. Packets of another type or from
            // another sender are dropped and the loop waits on.
            if (got >= static_cast<ssize_t>(sizeof(icmphdr)) &&
                reinterpret_cast<icmphdr*>(reply)->type == ICMP_ECHOREPLY && from.sin_addr.s_addr == target.s_addr) {
                inet_ntop(AF_INET, &from.sin_addr, replier, 16);
                answered = true;
                break;
            }
        }
    }
    close(fd);
    return answered;
}

bool NeighbourResolved(const in_addr& target)
{
    // Reads into a local list so that the shared table, whose rows callers address by number,
    // stays as it was.
    std::vector<netsvc::NeighbourEntry> entries;
    if (!netsvc::ReadNeighbourTable(entries))
        return false;
    // An entry that is present but not complete means the kernel is still waiting for the hardware
    // address, so it does not count.
    for (const netsvc::NeighbourEntry& entry : entries)
        if (entry.address == target.s_addr && entry.complete)
            return true;
    return false;
}

}  // namespace

}  // namespace panelkit

using namespace panelkit;

extern "C" {

int QZNSNV_GetError()
{
    return Network().lastError;
}

const char* QZNSNV_GetErrorText()
{
    switch (Network().lastError) {
    case 0:
        return "Network operation succeeded";
    case 10022:
        return "Invalid argument";
    case 10049:
        return "Cannot assign requested address";
    case 10050:
        return "Network is down";
    case 10051:
        return "Network is unreachable";
    case 10091:
        return "Network subsystem is unavailable";
    case 10093:
        return "Successful WSAStartup not yet performed";
    default:
        return "Unknown Network Error";
    }
}

int QZNSNV_Initialize()
{
    NetworkServiceState& net = Network();
    // An initialise over an open network would lose its sockets: they are closed first.
    if (net.open.load())
        CloseAllSockets();
    net.adapters.clear();
    net.haveList = false;
    net.neighbours.clear();
    net.haveTable = false;
    // -1 means that no adapter has been chosen yet.
    net.chosenAdapter = -1;
    net.localText[0] = net.maskText[0] = net.gatewayText[0] = net.broadcastText[0] = '\0';
    std::memset(net.localBytes, 0, sizeof net.localBytes);
    net.open.store(false);
    net.window = ui::kNoWindow;
    net.started = true;
    net.lastError = 0;
    // The result is ignored: if localhost cannot be resolved, the text is empty and initialising
    // still succeeds.
    ResolveLoopback(net.loopbackText);
    return 1;
}

// Releases everything even if the service was never started, and only then reports that case with
// 0 and 10093. A second call in a row therefore returns 0.
int QZNSNV_CleanUp()
{
    NetworkServiceState& net = Network();
    if (net.open.load())
        CloseAllSockets();
    net.open.store(false);
    net.adapters.clear();
    net.haveList = false;
    net.neighbours.clear();
    net.haveTable = false;
    net.window = ui::kNoWindow;
    if (!net.started) {
        net.lastError = kNotStarted;
        return 0;
    }
    net.started = false;
    net.lastError = 0;
    return 1;
}

int QZNSNV_SetMainParams(PanelkitWindow window)
{
    // A dead or missing window is refused, and the one stored before stays in use.
    if (window == ui::kNoWindow || !ui::IsWindowAlive(window))
        return 0;
    Network().window = window;
    return 1;
}

int QZNSNV_IsOSWinXP()
{
    return 0;
}

int QZNSNV_GetLocalName(char* out)
{
    if (!out)
        return 0;
    char host[256] = {};
    // One byte less than the buffer is offered, so the zeroed last byte ends the name even if
    // gethostname cuts it without a NUL.
    if (gethostname(host, sizeof host - 1) != 0)
        return 0;
    std::string name = host;
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) == 0) {
        // The canonical name replaces the plain host name when the resolver has one; a failed
        // lookup is no error and keeps the plain name.
        if (list && list->ai_canonname)
            name = list->ai_canonname;
        freeaddrinfo(list);
    }
    // Cut to 15 characters: "workstation-accounting" comes out as "workstation-acc".
    CopyText(out, 16, name.c_str());
    return 1;
}

// The buffer must hold 1025 bytes, the size passed to getnameinfo, and not 16 as in the other
// getters. Text that is no IPv4 address gives an empty string. With flags 0, a host that has no
// name comes back as its numeric address.
char* QZNSNV_GetRemoteName(const char* address, char* out)
{
    if (!out)
        return out;
    out[0] = '\0';
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    if (!ParseAddress(address, peer.sin_addr))
        return out;
    if (getnameinfo(reinterpret_cast<sockaddr*>(&peer), sizeof peer, out, 1025, nullptr, 0, 0) != 0)
        out[0] = '\0';
    return out;
}

int QZNSNV_GetCurrentLocalIPAddressSTR(char* out)
{
    if (!out)
        return 0;
    CopyText(out, 16, Network().localText);
    return 1;
}

int QZNSNV_GetLocalIPAddressSTR(int adapter, char* out)
{
    return AdapterText(adapter, out, [](const NetworkAdapterRecord& r) -> const char* { return r.address.IpAddress; });
}

int QZNSNV_GetLocalIPMaskSTR(int adapter, char* out)
{
    return AdapterText(adapter, out, [](const NetworkAdapterRecord& r) -> const char* { return r.address.IpMask; });
}

int QZNSNV_GetRouterIPAddressSTR(int adapter, char* out)
{
    return AdapterText(adapter, out, [](const NetworkAdapterRecord& r) -> const char* { return r.gateway.IpAddress; });
}

int QZNSNV_GetLocalIPAddressBYTE(int adapter, uint8_t* out)
{
    if (!out)
        return 0;
    std::memset(out, 0, 4);
    const NetworkAdapterRecord* record = AdapterAt(adapter);
    in_addr address{};
    if (!record || !ParseAddress(record->address.IpAddress, address))
        return 0;
    std::memcpy(out, &address.s_addr, 4);
    return 1;
}

int QZNSNV_GetLoopBackIPAddressSTR(char* out)
{
    if (!out)
        return 0;
    return ResolveLoopback(out) ? 1 : 0;
}

int QZNSNV_DetectNetwork()
{
    // When only the neighbour table fails, the call returns 0 but the new adapter list stays in
    // place.
    if (!ScanAdapterList())
        return 0;
    return ReadIpNetTable() ? 1 : 0;
}

// Reads the neighbour table alone, so adapter indices and list pointers held by callers remain
// valid.
int QZNSNV_RefreshNetwork()
{
    return ReadIpNetTable() ? 1 : 0;
}

// Points at the library's own records, which the caller must not free. The next scan, initialise
// or clean-up invalidates it; without a list the result is null.
const NetworkAdapterRecord* QZNSNV_GetNetworkAdapterList()
{
    const NetworkServiceState& net = Network();
    return net.haveList ? net.adapters.data() : nullptr;
}

int QZNSNV_GetNetworkAdapterCount()
{
    return static_cast<int>(Network().adapters.size());
}

// Returns the adapter count whether or not the index was taken, so the result does not tell
// success. An index outside the list leaves the choice unchanged.
int QZNSNV_SetNetworkAdapterIndex(int index)
{
    NetworkServiceState& net = Network();
    const int count = static_cast<int>(net.adapters.size());
    if (index >= 0 && index < count)
        net.chosenAdapter = index;
    return count;
}

int QZNSNV_GetIPNetTableCount()
{
    const NetworkServiceState& net = Network();
    return net.haveTable ? static_cast<int>(net.neighbours.size()) : 0;
}

// Rows are numbered across all interfaces, not per adapter. A caller walks from 0 to the table
// count and skips the empty results, which are rows of other interfaces or out of range.
char* QZNSNV_GetIPNetTableAddress(int adapter, int row, char* out)
{
    if (!out)
        return out;
    out[0] = '\0';
    const NetworkServiceState& net = Network();
    const NetworkAdapterRecord* record = AdapterAt(adapter);
    if (!net.haveTable || !record || row < 0 || static_cast<size_t>(row) >= net.neighbours.size())
        return out;
    const netsvc::NeighbourEntry& entry = net.neighbours[static_cast<size_t>(row)];
    if (entry.interfaceIndex == record->interfaceIndex)
        CopyText(out, 16, netsvc::Ipv4Text(entry.address).c_str());
    return out;
}

int QZNSNV_PingIPAddress(const char* address, char* out)
{
    if (out)
        out[0] = '\0';
    in_addr target{};
    // Refused while the network is open. That, a bad address and a missing reply all return 0
    // alike.
    if (Network().open.load() || !ParseAddress(address, target))
        return 0;
    // A local buffer lets the ping work when the caller passes no output and wants only the yes or
    // no.
    char replier[16] = {};
    if (!EchoOnce(target, replier))
        return 0;
    if (out)
        CopyText(out, 16, replier);
    return 1;
}

int QZNSNV_ArpIPAddress(const char* destination, const char* source)
{
    in_addr target{}, from{};
    if (!ParseAddress(destination, target) || !ParseAddress(source, from))
        return 0;
    // The kernel resolves a neighbour when something is to be sent to it: one datagram to the
    // discard port from the source address starts the ARP request, then the table tells.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        KeepSocketError(errno);
        return 0;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = from;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = target;
    to.sin_port = htons(9);
    const char probe = 0;
    // Binding comes first so the datagram leaves from the given source address. An address this
    // machine does not own fails here with EADDRNOTAVAIL, kept as 10049, and sendto is then not
    // tried, so errno still belongs to the bind.
    bool sent = bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                sendto(fd, &probe, 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to), sizeof to) >= 0;
    // The error must be stored before close, which may overwrite errno.
    if (!sent)
        KeepSocketError(errno);
    close(fd);
    if (!sent)
        return 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kArpTimeoutMs);
    // Looks every 10 ms for up to a second and blocks the calling thread meanwhile. A neighbour
    // already resolved is found on the first pass.
    while (std::chrono::steady_clock::now() < deadline) {
        if (NeighbourResolved(target))
            return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look, for an answer that came in during the final sleep.
    return NeighbourResolved(target) ? 1 : 0;
}

}  // extern "C"
