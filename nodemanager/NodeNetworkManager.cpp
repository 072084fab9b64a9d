/*
 * Finds nodes by UDP broadcast, lists them by MAC and sends them settings and firmware.
 * Construction takes the instance lock, picks an interface and then opens the two sockets, in that
 * order, because the sockets are tied to the interface picked. Outgoing calls build a packet and
 * pass it to Run, which walks a table of sockets, destinations and pauses. Incoming datagrams
 * reach HandleDatagram, which sorts them by kind: poll and recovery replies fill devices, firmware
 * replies set flags in the host's dialog state. An empty device list switches the firmware replies
 * to the recovery rules.
 */
#include "nodemanager/NodeNetworkManager.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "netsvc/NetworkAdapters.h"

namespace nodemanager {

namespace {

using enum NodeSocket;
using enum NodeDestination;

// The 125 ms pause separates the two broadcasts, so the caller is blocked at least that long.
constexpr SendStep POLL[] = {{Socket3333, Broadcast3333, 125}, {Socket3330, Broadcast3330, 0}};
constexpr SendStep TO_3333[] = {{Socket3333, Broadcast3333, 0}};
constexpr SendStep BOTH_PORTS[] = {{Socket3333, Broadcast3333, 0}, {Socket3330, Broadcast3330, 0}};
constexpr SendStep HOST_POLL[] = {{Socket3333, Host3333, 0}};
// Both steps leave from socket 3333 and differ in the destination port. One round takes 200 + 700
// = 900 ms, and the plan repeats it 10 times, so the caller is blocked for about 9 seconds.
constexpr SendStep RECOVERY[] = {{Socket3333, Broadcast3333, 200}, {Socket3333, Broadcast3330, 700}};
constexpr SendStep FROM_EACH_TO_ITS_OWN[] = {{Socket3330, Broadcast3330, 0}, {Socket3333, Broadcast3333, 0}};
constexpr SendStep ART_DMX[] = {{Socket3330, Host6454, 0}};
constexpr SendStep NODE_SETTINGS[] = {
    {Socket3330, Broadcast3330, 0}, {Socket3330, Broadcast3333, 0}, {Socket3333, Broadcast3333, 0}};
constexpr SendStep TO_3330_ONLY[] = {{Socket3330, Broadcast3330, 0}};
constexpr SendStep BOTH_TO_3330[] = {{Socket3330, Broadcast3330, 0}, {Socket3333, Broadcast3330, 0}};

// PlanOf indexes this table with the enumerator's value, so the rows must stand in the order of
// SendOperation. The spans point at the arrays above, which have static storage and so outlive
// every use.
constexpr SendPlan PLANS[] = {
    {"SendPoll", POLL, 1},
    {"SendProfilePoll", TO_3333, 1},
    {"SendNodePoll", BOTH_PORTS, 1},
    {"SendHostPoll", HOST_POLL, 1},
    {"SendRecoveryRequest", RECOVERY, 10},
    {"SendFactoryDefaults", FROM_EACH_TO_ITS_OWN, 1},
    {"SendArtDmx", ART_DMX, 1},
    {"SendNodeSettings", NODE_SETTINGS, 1},
    {"SendRefreshRate", FROM_EACH_TO_ITS_OWN, 1},
    {"SendMergeSettings", TO_3330_ONLY, 1},
    {"SelectPlugin", BOTH_TO_3330, 1},
    {"SendDetourSettings", BOTH_TO_3330, 1},
    {"SendDatagateProfile", TO_3333, 1},
    {"SendWingSettings", FROM_EACH_TO_ITS_OWN, 1},
    {"SendReset", FROM_EACH_TO_ITS_OWN, 1},
    {"SendFirmwareStart", FROM_EACH_TO_ITS_OWN, 1},
    {"SendFirmwareBlock", BOTH_PORTS, 1},
};
// Catches a missing or extra row, here 16 + 1 = 17, but not two rows in the wrong order, which
// would send a packet by another operation's plan.
static_assert(std::size(PLANS) == static_cast<std::size_t>(SendOperation::FirmwareBlock) + 1);

// The address is taken in network byte order and stored as it is; the port is taken in host order
// and converted here.
sockaddr_in SocketAddress(uint32_t networkOrderAddress, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = networkOrderAddress;
    a.sin_port = htons(port);
    return a;
}

// The host an operation names by text: a dotted address; anything else sends nothing.
bool HostAddress(const std::string& text, uint16_t port, sockaddr_in& to)
{
    // The output address is written only after the text has parsed, so on false the caller's value
    // is unchanged.
    uint32_t address = 0;
    if (!netsvc::ParseIpv4(text, address))
        return false;
    to = SocketAddress(address, port);
    return true;
}

}  // namespace

const SendPlan& PlanOf(SendOperation operation)
{
    return PLANS[static_cast<std::size_t>(operation)];
}

std::span<const SendPlan> SendPlans()
{
    return PLANS;
}

// Replaces the two characters of the %d mark by the count: 3 gives "Found: 3 Network Interfaces".
// The text before and after the mark is kept as it stands.
std::string InterfaceChoiceMessage(int count)
{
    const std::string format = std::string("Welcome to ") + "ZENODAR " +
                               "Fleetscope. \n\nMultiple Active Networks detected. \nFound: %d Network Interfaces on "
                               "this system \n\nPlease select the one you would like to use for FSU Lookup ";
    const std::size_t at = format.find("%d");
    return format.substr(0, at) + std::to_string(count) + format.substr(at + 2);
}

NodeNetworkManager::NodeNetworkManager(const std::vector<std::string>& arguments, NodeManagerHost& host,
                                       const NodeManagerOptions& options)
    : m_host(host)
{
    // The broadcast address is all ones, the same in either byte order, so it needs no conversion.
    // Both destinations are set before the early returns, so they are valid even when the network
    // stays closed.
    broadcast3330 = SocketAddress(INADDR_BROADCAST, NODE_PORT_3330);
    broadcast3333 = SocketAddress(INADDR_BROADCAST, NODE_PORT_3333);
    if (!options.openNetwork)
        return;
    // With address reuse a second program's binds would succeed: the lock tells it instead.
    if (!m_instance.Acquire(options.instanceName) && platform::InstanceLock::IsHeld(options.instanceName)) {
        // Reached when the lock could not be taken and is also reported as held. If Acquire fails
        // but nobody holds the lock, startup goes on without it.
        m_host.ShowMessageBox(SOCKET_CONFLICT_TEXT, SOCKET_CONFLICT_CAPTION, BoxIcon::Error);
        socketFailed = 1;
        return;
    }
    // Must run before OpenSockets, which reads the interface name stored here. If the user closed
    // the choice, the sockets stay at -1.
    ChooseInterface(arguments);
    if (m_closedWithoutChoice)
        return;
    OpenSockets();
}

// A descriptor of -1 was never opened and is skipped. The host is called here, so it must outlive
// the manager, and its list view is cleared even when the network was never opened.
NodeNetworkManager::~NodeNetworkManager()
{
    if (socket3330 >= 0)
        ::close(socket3330);
    if (socket3333 >= 0)
        ::close(socket3333);
    devices.clear();
    m_host.ClearDeviceListView();
}

// Sets the address text, the interface name and the two local addresses. Without a chosen
// interface the name stays empty and the addresses hold the wildcard, which OpenSocket takes as a
// request not to tie the socket.
void NodeNetworkManager::ChooseInterface(const std::vector<std::string>& arguments)
{
    // The option counts only as the sole argument; with a second argument beside it the normal
    // scan runs.
    const bool safeMode = arguments.size() == 1 && arguments[0] == "-single";
    uint32_t chosen = INADDR_ANY;
    if (safeMode) {
        // A single space, which differs from the empty text left when the scan finds no usable
        // interface.
        clientAddressText = " ";
    } else {
        std::vector<netsvc::NetworkAdapter> adapters;
        netsvc::ScanNetworkAdapters(adapters);
        // Holds pointers into adapters, so that vector must not change while they are in use.
        // Entry i here and entry i of texts describe the same interface, which lets one index
        // serve both.
        std::vector<const netsvc::NetworkAdapter*> usable;
        std::vector<std::string> texts;
        for (const netsvc::NetworkAdapter& adapter : adapters) {
            const std::string text = netsvc::Ipv4Text(adapter.address);
            // Skips adapters that are down, have no IPv4 address or are the loopback, and
            // everything after the first 20 accepted ones.
            if (!adapter.up || !adapter.hasIpv4 || text == "127.0.0.1" || usable.size() == MAX_LISTED_INTERFACES)
                continue;
            usable.push_back(&adapter);
            texts.push_back(text);
        }
        // No usable interface gives -1, exactly one is taken without asking, and from two on the
        // host asks the user and returns the index.
        int index = usable.empty() ? -1 : 0;
        if (usable.size() >= 2)
            index = m_host.ChooseInterface(INTERFACE_CHOICE_CAPTION,
                                           InterfaceChoiceMessage(static_cast<int>(usable.size())), texts, 500, 500);
        if (index < 0 || index >= static_cast<int>(usable.size())) {
            // No interface: the wildcard address, unless the user closed the choice.
            m_closedWithoutChoice = usable.size() >= 2;
        } else {
            clientAddressText = texts[index];
            chosen = usable[index]->address;
            m_interfaceName = usable[index]->name;
        }
    }
    // These record the address chosen; the sockets themselves are bound to the wildcard address in
    // OpenSocket.
    localAddress3330 = SocketAddress(chosen, NODE_PORT_3330);
    localAddress3333 = SocketAddress(chosen, NODE_PORT_3333);
}

// The two ports are opened independently: if one fails, the other is still tried and stays usable.
// Each failure shows its own box, so two failures show two.
void NodeNetworkManager::OpenSockets()
{
    socket3330 = OpenSocket(NODE_PORT_3330);
    if (socket3330 < 0) {
        m_host.ShowMessageBox(SOCKET_CONFLICT_TEXT, SOCKET_CONFLICT_CAPTION, BoxIcon::Error);
        socketFailed = 1;
    }
    socket3333 = OpenSocket(NODE_PORT_3333);
    if (socket3333 < 0) {
        m_host.ShowMessageBox(SOCKET_CONFLICT_TEXT, SOCKET_CONFLICT_CAPTION, BoxIcon::Error);
        socketFailed = 1;
    }
}

// A socket bound to a unicast address hears no broadcast on Linux, and a limited broadcast leaves
// by the routed interface unless the socket is tied to one: so the wildcard address, tied to the
// chosen interface.
int NodeNetworkManager::OpenSocket(uint16_t port)
{
    // Non-blocking mode is what ends the loop in ReceivePending: once the queue is empty, recvfrom
    // returns an error instead of waiting.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    const sockaddr_in local = SocketAddress(INADDR_ANY, port);
    // An empty name counts as tied without a system call, which covers the wildcard case.
    const bool tied = m_interfaceName.empty() || ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, m_interfaceName.c_str(),
                                                              static_cast<socklen_t>(m_interfaceName.size())) == 0;
    // The chain stops at the first failure and closes the socket. Address reuse has to be set
    // before bind to have an effect on it, and without SO_BROADCAST the system refuses sends to
    // 255.255.255.255.
    if (!tied || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Drains the first socket completely before the second, so datagrams are handled in arrival order
// per socket, not across both. The result counts datagrams handed on, whatever HandleDatagram made
// of them.
int NodeNetworkManager::ReceivePending()
{
    int handled = 0;
    uint8_t buffer[2048];
    for (const int fd : {socket3330, socket3333}) {
        if (fd < 0)
            continue;
        for (;;) {
            sockaddr_in from{};
            // recvfrom overwrites this with the length it stored, so it is set anew for each call.
            socklen_t fromLength = sizeof from;
            // MSG_TRUNC makes the call return the datagram's real length even when the buffer held
            // less. A 3000-byte datagram returns 3000, exceeds 2048 and is dropped uncounted, so
            // no handler sees a cut-off packet.
            const ssize_t n =
                ::recvfrom(fd, buffer, sizeof buffer, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 0)
                break;  // nothing more (or an error the next event will show again)
            if (static_cast<std::size_t>(n) > sizeof buffer)
                continue;  // no node datagram is this long
            // The address goes on in network byte order, the port in host order.
            HandleDatagram(MakeNodeAddress(from.sin_addr.s_addr, ntohs(from.sin_port)), buffer,
                           static_cast<std::size_t>(n));
            ++handled;
        }
    }
    return handled;
}

// poll ignores entries with a negative descriptor, so a socket that failed to open does no harm;
// with both closed the call just waits out the timeout. A timeout and an error both return 0, and
// a negative timeout waits without limit.
int NodeNetworkManager::WaitAndReceive(int timeoutMs)
{
    pollfd fds[2] = {{socket3330, POLLIN, 0}, {socket3333, POLLIN, 0}};
    if (::poll(fds, 2, timeoutMs) <= 0)
        return 0;
    return ReceivePending();
}

// The search is linear over at most 256 records. The index holds only until devices changes.
int NodeNetworkManager::FindDeviceByMac(const MacAddress& mac) const
{
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i]->mac == mac)
            return static_cast<int>(i);
    return -1;
}

// Gives null for -1, the value used for no match, and for indexes past the list, so the send
// methods can check their index through this one call.
const NodeDeviceRecord* NodeNetworkManager::DeviceAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(devices.size()) || index >= static_cast<int>(MAX_LISTED_NODES))
        return nullptr;
    return devices[static_cast<std::size_t>(index)].get();
}

const NodeDeviceRecord* NodeNetworkManager::SelectedDevice() const
{
    return DeviceAt(m_host.MainDialog().selectedIndex);
}

// The address comes from where the node's reply was sent, not from the separate nodeAddress field.
NodeTarget NodeNetworkManager::TargetOf(const NodeDeviceRecord& device) const
{
    NodeTarget target;
    target.typeCode = device.typeCode;
    target.address = AddressBytesFromText(device.peerAddress.text);
    target.mac = device.mac;
    return target;
}

// When the list is full the record is destroyed and false returned. Duplicates are not checked
// here: callers must first look the MAC up with FindDeviceByMac.
bool NodeNetworkManager::AddDevice(std::unique_ptr<NodeDeviceRecord> record)
{
    if (devices.size() >= MAX_LISTED_NODES)
        return false;
    devices.push_back(std::move(record));
    return true;
}

// Sends are one datagram each; a failed one is lost, as the protocol's own retries expect.
void NodeNetworkManager::Run(SendOperation operation, const Datagram& packet, const std::string& hostText)
{
    const SendPlan& plan = PlanOf(operation);
    // A round is the whole step list, so a plan of steps A and B repeated twice sends A, B, A, B.
    for (int round = 0; round < plan.repeat; ++round) {
        for (const SendStep& step : plan.steps) {
            sockaddr_in to{};
            // Turns false when the host text is not a dotted address; that step then sends
            // nothing.
            bool known = true;
            switch (step.to) {
            case Broadcast3330:
                to = broadcast3330;
                break;
            case Broadcast3333:
                to = broadcast3333;
                break;
            case Host3333:
                known = HostAddress(hostText, NODE_PORT_3333, to);
                break;
            case Host6454:
                known = HostAddress(hostText, ARTNET_PORT, to);
                break;
            }
            const int fd = step.from == Socket3330 ? socket3330 : socket3333;
            if (known && fd >= 0)
                ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            // Applies after a skipped or failed send and after the last step too, so a plan takes
            // the same time whether or not its datagrams went out.
            if (step.pauseAfterMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(step.pauseAfterMs));
        }
    }
}

void NodeNetworkManager::SendPoll()
{
    Run(SendOperation::Poll, BuildBroadcastPoll());
}

void NodeNetworkManager::SendProfilePoll(uint8_t profileIndex, const MacAddress& mac)
{
    Run(SendOperation::ProfilePoll, BuildNodePoll(profileIndex, mac));
}

// Uses profile index 0 and goes out on both ports, where SendProfilePoll uses port 3333 alone.
void NodeNetworkManager::SendNodePoll(const MacAddress& mac)
{
    Run(SendOperation::NodePoll, BuildNodePoll(0, mac));
}

void NodeNetworkManager::SendHostPoll(const std::string& hostText)
{
    Run(SendOperation::HostPoll, BuildHostPoll(), hostText);
}

// Blocks the calling thread for about 9 seconds through the pauses in its plan.
void NodeNetworkManager::SendRecoveryRequest(const MacAddress& mac, uint8_t typeCode)
{
    Run(SendOperation::RecoveryRequest, BuildFirmwareRequest(mac, typeCode));
}

void NodeNetworkManager::SendFactoryDefaults(const MacAddress& mac)
{
    Run(SendOperation::FactoryDefaults, BuildFactoryDefaults(mac));
}

void NodeNetworkManager::SendArtDmx(const Datagram& packet, const std::string& hostText)
{
    Run(SendOperation::ArtDmx, packet, hostText);
}

// Sends what the record holds at this moment, so a changed setting has to be in the record before
// the call. An index that names no entry sends nothing.
void NodeNetworkManager::SendNodeSettings(int deviceIndex)
{
    const NodeDeviceRecord* device = DeviceAt(deviceIndex);
    if (!device)
        return;
    NodeSettings settings;
    settings.name = device->name;
    settings.portDirection = device->portDirection;
    settings.protocol = device->protocol;
    settings.universe = device->universe;
    settings.firmware = device->firmware;
    settings.extendedSettings = device->extendedSettings;
    Run(SendOperation::NodeSettings, BuildNodeSettings(TargetOf(*device), settings));
}

void NodeNetworkManager::SendRefreshRate(uint8_t rate, int deviceIndex)
{
    if (const NodeDeviceRecord* device = DeviceAt(deviceIndex))
        Run(SendOperation::RefreshRate, BuildRefreshRate(TargetOf(*device), rate));
}

void NodeNetworkManager::SendMergeSettings(const std::array<uint8_t, MERGE_SETTINGS_LENGTH>& settings, int deviceIndex)
{
    if (const NodeDeviceRecord* device = DeviceAt(deviceIndex))
        Run(SendOperation::MergeSettings, BuildMergeSettings(TargetOf(*device), settings));
}

void NodeNetworkManager::SelectPlugin(uint8_t pluginCode, int deviceIndex)
{
    if (const NodeDeviceRecord* device = DeviceAt(deviceIndex))
        Run(SendOperation::SelectPlugin, BuildPluginSelection(TargetOf(*device), pluginCode));
}

void NodeNetworkManager::SendDetourSettings(const std::array<uint8_t, DETOUR_SETTINGS_LENGTH>& settings,
                                            int deviceIndex)
{
    if (const NodeDeviceRecord* device = DeviceAt(deviceIndex))
        Run(SendOperation::DetourSettings, BuildDetourSettings(TargetOf(*device), settings));
}

// The name in the packet is the one in the listed record, while the profile number and data come
// from the caller.
void NodeNetworkManager::SendDatagateProfile(int deviceIndex, uint8_t profileNumber,
                                             const std::array<uint8_t, DATAGATE_PROFILE_LENGTH>& profile,
                                             DatagateProfileMode mode)
{
    if (const NodeDeviceRecord* device = DeviceAt(deviceIndex))
        Run(SendOperation::DatagateProfile,
            BuildDatagateProfile(TargetOf(*device), mode, device->name, profileNumber, profile));
}

void NodeNetworkManager::SendWingSettings(int deviceIndex, uint8_t modeByte,
                                          const std::array<uint8_t, WING_SETTINGS_LENGTH>& settings,
                                          const std::string& name, const std::string& ipText)
{
    const NodeDeviceRecord* device = DeviceAt(deviceIndex);
    if (!device)
        return;
    // The address from the record is replaced by the one in ipText and travels inside the packet.
    // The datagram is still broadcast, since this plan has no host step.
    NodeTarget target = TargetOf(*device);
    target.address = AddressBytesFromText(ipText);
    Run(SendOperation::WingSettings, BuildWingSettings(target, modeByte, name, settings));
}

void NodeNetworkManager::SendReset()
{
    if (const NodeDeviceRecord* device = SelectedDevice())
        Run(SendOperation::Reset, BuildReset(device->mac));
}

// Builds the same packet as SendRecoveryRequest, but for the selected node, and sends it in a
// single round without pauses.
void NodeNetworkManager::SendFirmwareStart()
{
    if (const NodeDeviceRecord* device = SelectedDevice())
        Run(SendOperation::FirmwareStart, BuildFirmwareRequest(device->mac, device->typeCode));
}

void NodeNetworkManager::SendFirmwareBlock(uint16_t blockNumber, const uint8_t* data256, uint8_t blockKind,
                                           bool recovery)
{
    const NodeDeviceRecord* device = SelectedDevice();
    // A normal upload needs a selected node, a recovery does not. Returning before the reset below
    // means a refused send does not forget the recovering node.
    if (!recovery && !device)
        return;
    if (blockNumber == 0)
        m_recoveringNode.reset();  // a new upload: the next acknowledgement of block 0 names its node
    // Without a selected node the packet carries a zeroed MAC and type code 0.
    const MacAddress mac = device ? device->mac : MacAddress{};
    Run(SendOperation::FirmwareBlock,
        BuildFirmwareBlock(device ? device->typeCode : 0, mac, blockKind, blockNumber, data256, recovery));
}

void NodeNetworkManager::HandleDatagram(const NodeAddress& peer, const uint8_t* data, std::size_t length)
{
    switch (KindOf(data, length)) {
    case NodePacketKind::PollReply:
        HandlePollReply(peer, data, length);
        break;
    case NodePacketKind::FirmwareAck:
        HandleFirmwareAck(data, length);
        break;
    case NodePacketKind::FirmwareNack:
        HandleFirmwareNack(data, length);
        break;
    case NodePacketKind::RecoveryReply:
        HandleRecoveryReply(peer, data, length);
        break;
    case NodePacketKind::Other:
        break;
    }
}

void NodeNetworkManager::HandlePollReply(const NodeAddress& peer, const uint8_t* data, std::size_t length)
{
    // The type is checked before the length, so an unsupported device is reported to the user
    // whatever size its reply has.
    const uint16_t type = PollReplyTypeCode(data, length);
    if (!IsSupportedTypeCode(type)) {
        const std::string name = FieldText(data, length, 14, 77);
        char text[512];
        // snprintf cuts the text at the buffer's size and ends it with a null, so a long name
        // cannot overrun it.
        std::snprintf(text, sizeof text, UNSUPPORTED_DEVICE_FORMAT, peer.text.c_str(), type, name.c_str());
        m_host.ShowInfoText(text);
        return;
    }
    // Decoded in full before the duplicate check, because the MAC comes from the decoding and the
    // wing branch needs the new reply's name.
    auto record = std::make_unique<NodeDeviceRecord>();
    if (!DecodePollReply(data, length, peer, *record))
        return;  // a length the family does not have
    if (FindDeviceByMac(record->mac) >= 0) {
        if (type == 5) {
            m_host.TakeProfileReply(*record, data, length);
        } else if (type >= 6 && type <= 9) {
            // Starts zeroed and takes at most its own size, so a short reply can be read at fixed
            // offsets. In a 60-byte reply, bytes 28 to 59 give the first 32 settings and the rest
            // read as 0.
            std::array<uint8_t, POLL_REPLY_VIEW> view{};
            std::memcpy(view.data(), data, std::min(length, view.size()));
            std::array<uint8_t, WING_SETTINGS_LENGTH> settings{};
            std::copy(view.begin() + 28, view.begin() + 28 + WING_SETTINGS_LENGTH, settings.begin());
            m_host.TakeWingReply(record->mac, view[27], settings, record->name);
        }
        return;  // the first reply of a node is the one kept
    }
    const bool ode = type == 4 || type == 11;
    // The MAC and merge settings are copied out now, because the record is moved into the list
    // below and is null afterwards.
    const MacAddress mac = record->mac;
    const std::array<uint8_t, MERGE_SETTINGS_LENGTH> merge = record->mergeSettings;
    if (!AddDevice(std::move(record)))
        return;
    std::array<uint8_t, MERGE_SETTINGS_LENGTH> sent{};
    // Reached only for a node that has just been added, so a listed node has to leave the list
    // before its reply can confirm a merge. A match shows the success box; a mismatch shows none,
    // and both end the check.
    if (ode && m_host.MergeCheckPending(mac, sent)) {
        if (sent == merge)
            m_host.ShowMessageBox(MERGE_SUCCESS_TEXT, MERGE_SUCCESS_CAPTION, BoxIcon::Information);
        m_host.ClearMergeCheck();
    }
}

// With nodes listed, a reply counts when it names the block being sent and comes from the
// selected node. With none (a recovery), the node that acknowledged block 0 first is the one.
bool NodeNetworkManager::MatchesUpload(const FirmwareReply& reply) const
{
    // The block number is compared first in both modes, so a late reply to an earlier block
    // matches nothing.
    const MainDialogState& main = m_host.MainDialog();
    if (reply.blockNumber != main.currentBlock)
        return false;
    if (devices.empty())
        return m_recoveringNode && *m_recoveringNode == reply.mac;
    const NodeDeviceRecord* selected = DeviceAt(main.selectedIndex);
    return selected && selected->mac == reply.mac;
}

void NodeNetworkManager::HandleFirmwareAck(const uint8_t* data, std::size_t length)
{
    FirmwareReply reply;
    if (!DecodeFirmwareReply(data, length, reply))
        return;
    MainDialogState& main = m_host.MainDialog();
    if (devices.empty()) {
        // The first acknowledgement of block 0 names the node even if the dialog has moved on, but
        // it counts as acknowledged only while block 0 is still current.
        if (!m_recoveringNode && reply.blockNumber == 0) {
            m_recoveringNode = reply.mac;
            main.blockAcked = main.currentBlock == 0;
        } else if (MatchesUpload(reply)) {
            main.blockAcked = true;
        }
        return;  // a reply of any other node is not ours
    }
    // This assigns rather than sets: while block 8 is current, an acknowledgement of block 7 or
    // from another node turns an earlier true back to false.
    main.blockAcked = MatchesUpload(reply);
}

void NodeNetworkManager::HandleFirmwareNack(const uint8_t* data, std::size_t length)
{
    FirmwareReply reply;
    if (!DecodeFirmwareReply(data, length, reply))
        return;
    MainDialogState& main = m_host.MainDialog();
    // Before a node has been named, a rejection clears the flag. Later a matching rejection sets
    // it, and one that does not match leaves it as it was.
    if (devices.empty() && !m_recoveringNode)
        main.blockRejected = false;
    else if (MatchesUpload(reply))
        main.blockRejected = true;
}

void NodeNetworkManager::HandleRecoveryReply(const NodeAddress& peer, const uint8_t* data, std::size_t length)
{
    RecoveryReply reply;
    if (!DecodeRecoveryReply(data, length, reply))
        return;
    // Looked up once for all branches below, so a node that repeats its reply is not added twice.
    const bool listed = FindDeviceByMac(reply.mac) >= 0;
    auto record = std::make_unique<NodeDeviceRecord>();
    record->mac = reply.mac;
    record->peerAddress = peer;
    record->nodeAddress = peer;
    // Types 13 and 6 return early whether or not they are listed, so they set neither
    // recoveryReplied nor listChanged.
    if (reply.typeCode == 13) {
        if (!listed) {
            record->familyName = "Dazaziviv Ir3";
            record->name = "ZENODAR E3";
            record->protocol = 4;
            AddDevice(std::move(record));
        }
        return;
    }
    if (reply.typeCode == 6) {
        if (!listed) {
            record->familyName = "Wing";
            record->name = "Wing(b) Mode";
            record->typeCode = 6;
            record->protocol = 4;
            AddDevice(std::move(record));
        }
        return;
    }
    // Set before the listed check, so a reply from a node already in the list still counts as an
    // answer.
    m_host.MainDialog().recoveryReplied = true;
    if (listed)
        return;
    if (reply.state == RECOVERY_STATE_UPDATE_NEEDED) {
        // Types 17 to 20 and 23 to 25 take their name from FamilyName; another type, such as 21 or
        // 30, gets the fixed text.
        const bool known = reply.typeCode == 17 || reply.typeCode == 18 || reply.typeCode == 19 ||
                           reply.typeCode == 20 || (reply.typeCode >= 23 && reply.typeCode <= 25);
        record->familyName = known ? FamilyName(reply.typeCode) : "Zedu RUV Arurovuz";
        record->name = "Firmware Update Reqd.";
        record->portDirection = RECOVERY_STATE_UPDATE_NEEDED;
        record->protocol = 4;
        AddDevice(std::move(record));
    }
    // Set for an unlisted node in whatever state it reports, even when no record was added.
    listChanged = 1;
}

}  // namespace nodemanager
