// The console's four UDP sockets on the chosen adapter: the raw pair on port 9494 for the console's
// own 140-byte packets (ping request and reply, show transfer), the OSC pair on the ports of the
// network setup. Arrivals reach the notification window through the window layer's socket watch
// as WM_RAW_UDP_EVENT and WM_OSC_UDP_EVENT.
//
// On Linux a datagram sent to the local address at 9494 lands on the raw send socket (bound to that
// address), a broadcast on the raw receive socket (bound to 0.0.0.0): both feed the raw receive.
// The two binds of one port need address reuse, which only the console's own pairs get; the port
// checks bind without it, so a port held by another program shows as busy.
#include "syslib/NetworkServiceState.h"

#include "platform/MessageNumbers.h"
#include "ui/SocketWatch.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace panelkit {
namespace {

// Ports QZNSNV_OSC_IsValidPort refuses besides the console's own and port 0: well-known services
// an OSC stream must not be pointed at.
constexpr uint16_t ReservedPortList[] = {
    1,    5,    7,    9,    11,    13,    17,    18,    19,    20,    21,    22,    23,    25,    37,    39,    42,
    43,   49,   50,   53,   67,    68,    69,    70,    71,    79,    80,    81,    82,    88,    101,   102,   105,
    107,  109,  110,  111,  115,   117,   119,   123,   137,   138,   139,   143,   161,   162,   177,   179,   194,
    199,  201,  209,  210,  213,   220,   369,   370,   389,   427,   443,   444,   445,   464,   500,   512,   513,
    514,  515,  517,  518,  520,   521,   525,   530,   531,   532,   533,   540,   543,   544,   546,   547,   548,
    554,  556,  563,  587,  631,   636,   674,   694,   749,   750,   873,   992,   993,   995,   1080,  1433,  1434,
    1494, 1512, 1524, 1701, 1719,  1720,  1812,  1813,  1985,  2008,  2010,  2049,  2102,  2103,  2104,  2401,  2809,
    3306, 4321, 5999, 6000, 11371, 13720, 13721, 13724, 13782, 13783, 22273, 23399, 25565, 26000, 27017, 33434,
};
static_assert(std::size(ReservedPortList) == 135);
constexpr uint16_t kConsolePorts[] = {0, ARTNET_PORT, 9493, RAW_PACKET_PORT, REMOTE_CONTROL_PORT};

sockaddr_in SocketAddress(in_addr address, uint16_t port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_addr = address;
    result.sin_port = htons(port);
    return result;
}

in_addr AnyAddress()
{
    in_addr any{};
    any.s_addr = htonl(INADDR_ANY);
    return any;
}

in_addr LoopbackAddress()
{
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    return loopback;
}

// A UDP socket of the console; -1 with the error kept.
int OpenUdp(bool broadcast, bool reuse)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        KeepSocketError(errno);
        return -1;
    }
    const int on = 1;
    if ((broadcast && setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) ||
        (reuse && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)) {
        KeepSocketError(errno);
        close(fd);
        return -1;
    }
    return fd;
}

bool Bind(int fd, in_addr address, uint16_t port)
{
    const sockaddr_in where = SocketAddress(address, port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
        KeepSocketError(errno);
        return false;
    }
    return true;
}

bool Watch(int fd, uint32_t message)
{
    if (!ui::WatchSocket(fd, Network().window, message, ui::FD_READ | ui::FD_WRITE)) {
        Network().lastError = 10022;
        return false;
    }
    return true;
}

void CloseSocket(int& fd)
{
    if (fd < 0)
        return;
    ui::UnwatchSocket(fd);
    shutdown(fd, SHUT_RDWR);
    close(fd);
    fd = -1;
}

void FormatText(char* out, in_addr address)
{
    inet_ntop(AF_INET, &address, out, 16);
}

bool OpenOscSockets(const uint8_t* setup)
{
    NetworkServiceState& net = Network();
    int32_t sendPort = 0, receivePort = 0;
    std::memcpy(&sendPort, setup + NETSETUP_OSC_SEND_PORT, 4);
    std::memcpy(&receivePort, setup + NETSETUP_OSC_RECEIVE_PORT, 4);
    std::memcpy(&net.oscFlags, setup + NETSETUP_OSC_FLAGS, 4);
    CopyText(net.oscTarget, sizeof net.oscTarget, reinterpret_cast<const char*>(setup + NETSETUP_OSC_TARGET));
    net.oscSendPort = static_cast<uint16_t>(sendPort);
    const bool broadcast = net.oscFlags & NETOPEN_OSC_BROADCAST;
    const bool unicast = net.oscFlags & NETOPEN_OSC_UNICAST;
    const bool loopback = net.oscFlags & NETOPEN_OSC_LOOPBACK;

    // The destination: the last row of the flags that is set wins.
    in_addr destination = AnyAddress();
    if (broadcast)
        destination = net.broadcastAddress;
    if (unicast) {
        net.oscTargetAddress = AnyAddress();
        if (inet_pton(AF_INET, net.oscTarget, &net.oscTargetAddress) != 1) {
            net.lastError = 10022;
            return false;
        }
        destination = net.oscTargetAddress;
    }
    if (loopback)
        destination = LoopbackAddress();

    net.oscSend = OpenUdp(broadcast, true);
    if (net.oscSend < 0)
        return false;
    if (!loopback && !Bind(net.oscSend, (broadcast || unicast) ? net.localAddress : AnyAddress(), net.oscSendPort))
        return false;
    net.oscReceive = OpenUdp(false, true);
    if (net.oscReceive < 0 ||
        !Bind(net.oscReceive, loopback ? LoopbackAddress() : AnyAddress(), static_cast<uint16_t>(receivePort)) ||
        !Watch(net.oscReceive, WM_OSC_UDP_EVENT))
        return false;
    net.oscTargetStore.socket = net.oscSend;
    net.oscTargetStore.destination = SocketAddress(destination, net.oscSendPort);
    return true;
}

bool OpenRawSockets()
{
    NetworkServiceState& net = Network();
    net.rawSend = OpenUdp(true, true);
    if (net.rawSend < 0 || !Bind(net.rawSend, net.localAddress, RAW_PACKET_PORT))
        return false;
    net.rawReceive = OpenUdp(false, true);
    if (net.rawReceive < 0 || !Bind(net.rawReceive, AnyAddress(), RAW_PACKET_PORT))
        return false;
    // Datagrams to the local address land on the send socket: its arrivals are the raw ones too.
    return Watch(net.rawReceive, WM_RAW_UDP_EVENT) && Watch(net.rawSend, WM_RAW_UDP_EVENT);
}

// Reads one datagram from fd into the shared buffer; 1 when one from another computer came.
int ReceiveInto(int fd, bool fromTargetOnly)
{
    NetworkServiceState& net = Network();
    std::memset(net.receiveBuffer, 0, sizeof net.receiveBuffer);
    net.receiveLength = 0;
    net.receiveSource = 0;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // MSG_TRUNC gives the datagram's real length: one longer than the buffer is refused whole,
    // never handed on cut.
    const ssize_t got = recvfrom(fd, net.receiveBuffer, sizeof net.receiveBuffer, MSG_DONTWAIT | MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got < 0) {
        KeepSocketError(errno);
        return 0;
    }
    if (got > NETWORK_RECEIVE_BYTES) {
        std::memset(net.receiveBuffer, 0, sizeof net.receiveBuffer);
        net.lastError = 10040;
        return 0;
    }
    if (got == 0) {
        net.lastError = 10022;
        return 0;
    }
    net.receiveLength = static_cast<int32_t>(got);
    net.receiveSource = ntohl(from.sin_addr.s_addr);
    if (from.sin_addr.s_addr == net.localAddress.s_addr)
        return 0;  // this console's own
    if (fromTargetOnly && from.sin_addr.s_addr != net.oscTargetAddress.s_addr)
        return 0;  // unicast: the target alone is heard
    return 1;
}

int SendRaw(const RawPacket& packet, int fd)
{
    NetworkServiceState& net = Network();
    const sockaddr_in to = SocketAddress(net.broadcastAddress, RAW_PACKET_PORT);
    if (sendto(fd, &packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) !=
        static_cast<ssize_t>(sizeof packet)) {
        KeepSocketError(errno);
        return 0;
    }
    return 1;
}

int SendPing(const char* destination, uint16_t command)
{
    NetworkServiceState& net = Network();
    if (!net.open.load())
        return 0;
    RawPacket packet{};
    packet.magic = RAW_PACKET_MAGIC;
    packet.command = command;
    CopyText(packet.destination, sizeof packet.destination, destination);
    CopyText(packet.sender, sizeof packet.sender, net.localText);
    return SendRaw(packet, net.rawSend);
}

bool PortFree(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        KeepSocketError(errno);
        return false;
    }
    const bool free = Bind(fd, AnyAddress(), port);
    close(fd);
    return free;
}

int CopyReceived(uint8_t* buffer, unsigned size, int* length, uint8_t* source, int32_t sourceLength, bool open)
{
    if (size > NETWORK_RECEIVE_BYTES || !buffer || !length)
        return 0;
    std::memset(buffer, 0, size);
    *length = 0;
    if (!open)
        return 0;
    const int copied = std::min<int>(sourceLength, static_cast<int>(size));
    std::memcpy(buffer, source, static_cast<size_t>(copied));
    *length = copied;
    return 1;
}

}  // namespace

void CloseAllSockets()
{
    NetworkServiceState& net = Network();
    // The OSC send thread may be inside a send: withdraw the target, then wait until it left.
    net.oscSendTarget.store(nullptr, std::memory_order_seq_cst);
    while (net.oscSenders.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
    CloseSocket(net.rawReceive);
    CloseSocket(net.rawSend);
    CloseSocket(net.oscReceive);
    CloseSocket(net.oscSend);
    net.oscTargetStore = OscSendTarget{};
}

}  // namespace panelkit

using namespace panelkit;

extern "C" {

int QZNSNV_OpenNetwork(int adapter, const void* networkSetup)
{
    NetworkServiceState& net = Network();
    if (net.open.load())
        return 1;
    if (!net.started) {
        net.lastError = 10093;
        return 0;
    }
    if (net.window == ui::kNoWindow || !networkSetup)
        return 0;
    std::memset(net.localBytes, 0, sizeof net.localBytes);
    if (adapter < 0 || static_cast<size_t>(adapter) >= net.adapters.size())
        return 0;
    const NetworkAdapterRecord& record = net.adapters[static_cast<size_t>(adapter)];
    in_addr mask{};
    net.localAddress = in_addr{};
    CopyText(net.localText, sizeof net.localText, record.address.IpAddress);
    CopyText(net.maskText, sizeof net.maskText, "0.0.0.0");
    CopyText(net.gatewayText, sizeof net.gatewayText, "0.0.0.0");
    if (record.address.IpMask[0])
        CopyText(net.maskText, sizeof net.maskText, record.address.IpMask);
    if (record.gateway.IpAddress[0])
        CopyText(net.gatewayText, sizeof net.gatewayText, record.gateway.IpAddress);
    // An adapter without IPv4 address has nothing to bind the raw send socket to.
    if (inet_pton(AF_INET, net.localText, &net.localAddress) != 1) {
        net.lastError = 10049;
        return 0;
    }
    inet_pton(AF_INET, net.maskText, &mask);
    std::memcpy(net.localBytes, &net.localAddress.s_addr, 4);
    net.broadcastAddress.s_addr = net.localAddress.s_addr | ~mask.s_addr;
    FormatText(net.broadcastText, net.broadcastAddress);

    if (!OpenOscSockets(static_cast<const uint8_t*>(networkSetup)) || !OpenRawSockets()) {
        CloseAllSockets();
        net.oscFlags = 0;
        net.oscTarget[0] = '\0';
        net.oscSendPort = 0;
        return 0;
    }
    std::memset(net.receiveBuffer, 0, sizeof net.receiveBuffer);
    net.receiveLength = 0;
    net.oscSendTarget.store(&net.oscTargetStore, std::memory_order_seq_cst);
    net.open.store(true);
    return 1;
}

int QZNSNV_CloseNetwork()
{
    NetworkServiceState& net = Network();
    if (!net.open.load())
        return 1;
    CloseAllSockets();
    net.oscFlags = 0;
    net.oscTarget[0] = '\0';
    net.oscSendPort = 0;
    net.open.store(false);
    return 1;
}

int QZNSNV_IsNetworkOpen()
{
    return Network().open.load() ? 1 : 0;
}

int QZNSNV_RAW_ReceivePacket()
{
    NetworkServiceState& net = Network();
    if (!net.open.load())
        return 0;
    // Whichever raw socket has the datagram: the receive socket (broadcasts) first.
    int result = ReceiveInto(net.rawReceive, false);
    if (result == 0 && net.receiveLength == 0 && net.lastError == 10035)
        result = ReceiveInto(net.rawSend, false);
    ui::RearmSocket(net.rawReceive);
    ui::RearmSocket(net.rawSend);
    return result;
}

int QZNSNV_OSC_ReceivePacket()
{
    NetworkServiceState& net = Network();
    if (!net.open.load())
        return 0;
    const int result = ReceiveInto(net.oscReceive,
                                   (net.oscFlags & NETOPEN_OSC_UNICAST) != 0 && !(net.oscFlags & NETOPEN_OSC_LOOPBACK));
    ui::RearmSocket(net.oscReceive);
    return result;
}

int QZNSNV_RAW_GetPacket(uint8_t* buffer, unsigned size, int* length)
{
    NetworkServiceState& net = Network();
    return CopyReceived(buffer, size, length, net.receiveBuffer, net.receiveLength, net.open.load());
}

int QZNSNV_RAW_GetPacketSource(uint32_t* address)
{
    NetworkServiceState& net = Network();
    if (address == nullptr || !net.open.load() || net.receiveLength <= 0)
        return 0;
    *address = net.receiveSource;
    return 1;
}

// Ordinal 59 is ordinal 48 under its other name.
int QZNSNV_OSC_GetPacket(uint8_t* buffer, unsigned size, int* length) __attribute__((alias("QZNSNV_RAW_GetPacket")));

int QZNSNV_RAW_SendPacketToAddr(RawPacket* packet, const char* destination)
{
    NetworkServiceState& net = Network();
    if (!packet)
        return 0;
    CopyText(packet->destination, sizeof packet->destination, destination);
    CopyText(packet->sender, sizeof packet->sender, net.localText);
    if (!net.open.load())
        return 0;
    // From the raw send socket, which may always broadcast: a show offer leaves in every OSC mode.
    return SendRaw(*packet, net.rawSend);
}

int QZNSNV_OSC_GetReceiverSocketID()
{
    return Network().oscReceive;
}

int QZNSNV_RAW_GetReceiverSocketID()
{
    return Network().rawReceive;
}

int QZNSNV_SendPingReqst(const char* destination)
{
    return SendPing(destination, RAWCMD_PING_REQUEST);
}

int QZNSNV_SendPingReply(const char* destination)
{
    return SendPing(destination, RAWCMD_PING_REPLY);
}

int QZNSNV_CheckNetworkPorts()
{
    if (Network().open.load())
        return 0;
    const bool artNet = PortFree(ARTNET_PORT);
    const bool console = PortFree(RAW_PACKET_PORT);
    return artNet && console ? 1 : 0;
}

int QZNSNV_CheckQZNetworkPort()
{
    if (Network().open.load())
        return 0;
    return PortFree(RAW_PACKET_PORT) ? 1 : 0;
}

int QZNSNV_OSC_IsValidPort(int port)
{
    const auto value = static_cast<uint16_t>(port);
    if (std::find(std::begin(kConsolePorts), std::end(kConsolePorts), value) != std::end(kConsolePorts))
        return 0;
    return std::find(std::begin(ReservedPortList), std::end(ReservedPortList), value) != std::end(ReservedPortList) ? 0
                                                                                                                    : 1;
}

// Called by the OSC send thread: no lock, and never a socket the close is about to release.
int QZNSNV_OSC_SendPacket(const uint8_t* bytes, int length)
{
    NetworkServiceState& net = Network();
    if (!bytes || length <= 0 || length > NETWORK_RECEIVE_BYTES)
        return 0;
    net.oscSenders.fetch_add(1, std::memory_order_seq_cst);
    const OscSendTarget* target = net.oscSendTarget.load(std::memory_order_seq_cst);
    int result = 0;
    if (target) {
        const ssize_t sent =
            sendto(target->socket, bytes, static_cast<size_t>(length), MSG_DONTWAIT,
                   reinterpret_cast<const sockaddr*>(&target->destination), sizeof target->destination);
        result = sent == length ? 1 : 0;
        if (!result)
            KeepSocketError(sent < 0 ? errno : EMSGSIZE);
    }
    net.oscSenders.fetch_sub(1, std::memory_order_seq_cst);
    return result;
}

}  // extern "C"
