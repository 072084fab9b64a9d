#pragma once
// Fleetscope's one network object: it picks the local interface, owns the two node-protocol
// sockets (3330 and 3333), sends every packet of the protocol and keeps the list of the nodes
// that answered, one record per MAC, in the order they first answered.
//
// Everything runs on the user-interface thread but SendArtDmx, which the Art-Net test thread
// calls too: it writes nothing shared, its destination travels with the send.
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nodemanager/NodeManagerHost.h"
#include "nodemanager/NodeProtocol.h"
#include "platform/InstanceLock.h"

namespace nodemanager {

// ---- The send operations as tables: sockets, destinations, order and pauses ---------------------

enum class NodeSocket : uint8_t { Socket3330, Socket3333 };
enum class NodeDestination : uint8_t {
    Broadcast3330,  // 255.255.255.255:3330
    Broadcast3333,  // 255.255.255.255:3333
    Host3333,       // the host named by the operation's text, port 3333
    Host6454,       // the same, Art-Net's port
};
struct SendStep {
    NodeSocket from;
    NodeDestination to;
    int pauseAfterMs;  // blocks the calling thread after this datagram
};
enum class SendOperation {
    Poll,
    ProfilePoll,
    NodePoll,
    HostPoll,
    RecoveryRequest,
    FactoryDefaults,
    ArtDmx,
    NodeSettings,
    RefreshRate,
    MergeSettings,
    SelectPlugin,
    DetourSettings,
    DatagateProfile,
    WingSettings,
    Reset,
    FirmwareStart,
    FirmwareBlock,
};
struct SendPlan {
    std::string_view name;  // "SendPoll"
    std::span<const SendStep> steps;
    int repeat;  // the steps run this many times in a row
};
const SendPlan& PlanOf(SendOperation operation);
// Every operation's plan, in the order of SendOperation.
std::span<const SendPlan> SendPlans();

// How the manager starts. The program passes its command line; tests that only parse datagrams
// (and the fuzz target) leave the network closed.
struct NodeManagerOptions {
    bool openNetwork = true;
    std::string instanceName = "Fleetscope";  // the single-instance lock
};

inline constexpr int MAX_LISTED_INTERFACES = 20;
// Device indexes are one byte wide: nodes past this many are not listed.
inline constexpr std::size_t MAX_LISTED_NODES = 256;

inline constexpr const char* INTERFACE_CHOICE_CAPTION = "FSU: Active Network Selection";
inline constexpr const char* SOCKET_CONFLICT_TEXT =
    " FSU Can't Connect : There seems to be a conflict with another App or FSU window currently open. \n"
    " Please close such windows and try again  ";
inline constexpr const char* SOCKET_CONFLICT_CAPTION = "ERROR";
inline constexpr const char* UNSUPPORTED_DEVICE_FORMAT =
    " FSU received a POLL reply from an unsupported (non-ZENODAR) Device \n"
    " IP: %s, Device Type - %d , Device Name: %s";
inline constexpr const char* MERGE_SUCCESS_TEXT = " SUCCESS \n Merge Configuration Set Succesfully";
inline constexpr const char* MERGE_SUCCESS_CAPTION = " Parameters Set ";

// The interface choice's message for count addresses.
std::string InterfaceChoiceMessage(int count);

class NodeNetworkManager {
public:
    // arguments: the command line without the program ("-single" alone: the wildcard address,
    // no interface choice).
    NodeNetworkManager(const std::vector<std::string>& arguments, NodeManagerHost& host,
                       const NodeManagerOptions& options = {});
    ~NodeNetworkManager();
    NodeNetworkManager(const NodeNetworkManager&) = delete;
    NodeNetworkManager& operator=(const NodeNetworkManager&) = delete;

    sockaddr_in localAddress3330{};
    sockaddr_in localAddress3333{};
    sockaddr_in broadcast3330{};
    sockaddr_in broadcast3333{};
    std::vector<std::unique_ptr<NodeDeviceRecord>> devices;
    uint8_t listChanged = 0;
    uint8_t socketFailed = 0;
    int socket3330 = -1;
    int socket3333 = -1;
    std::string clientAddressText;

    // The interface choice was closed without a choice: the program ends, no socket was opened.
    bool ClosedWithoutChoice() const { return m_closedWithoutChoice; }
    // The system interface the sockets are tied to; empty for the wildcard address.
    const std::string& InterfaceName() const { return m_interfaceName; }

    void HandleDatagram(const NodeAddress& peer, const uint8_t* data, std::size_t length);
    // Reads every datagram waiting on both sockets and hands each to HandleDatagram; the count.
    int ReceivePending();
    // Waits up to timeoutMs for a datagram, then receives what is there; the count.
    int WaitAndReceive(int timeoutMs);

    // The index of the record with this MAC, -1 when none.
    int FindDeviceByMac(const MacAddress& mac) const;

    void SendPoll();
    void SendProfilePoll(uint8_t profileIndex, const MacAddress& mac);
    void SendNodePoll(const MacAddress& mac);
    void SendHostPoll(const std::string& hostText);
    void SendRecoveryRequest(const MacAddress& mac, uint8_t typeCode);
    void SendFactoryDefaults(const MacAddress& mac);
    void SendArtDmx(const Datagram& packet, const std::string& hostText);
    void SendNodeSettings(int deviceIndex);
    void SendRefreshRate(uint8_t rate, int deviceIndex);
    void SendMergeSettings(const std::array<uint8_t, MERGE_SETTINGS_LENGTH>& settings, int deviceIndex);
    void SelectPlugin(uint8_t pluginCode, int deviceIndex);
    void SendDetourSettings(const std::array<uint8_t, DETOUR_SETTINGS_LENGTH>& settings, int deviceIndex);
    void SendDatagateProfile(int deviceIndex, uint8_t profileNumber,
                             const std::array<uint8_t, DATAGATE_PROFILE_LENGTH>& profile, DatagateProfileMode mode);
    void SendWingSettings(int deviceIndex, uint8_t modeByte, const std::array<uint8_t, WING_SETTINGS_LENGTH>& settings,
                          const std::string& name, const std::string& ipText);
    void SendReset();
    void SendFirmwareStart();
    void SendFirmwareBlock(uint16_t blockNumber, const uint8_t* data256, uint8_t blockKind, bool recovery);

private:
    void ChooseInterface(const std::vector<std::string>& arguments);
    void OpenSockets();
    int OpenSocket(uint16_t port);
    // The record at index, or null when the index names no entry.
    const NodeDeviceRecord* DeviceAt(int index) const;
    const NodeDeviceRecord* SelectedDevice() const;
    NodeTarget TargetOf(const NodeDeviceRecord& device) const;
    void Run(SendOperation operation, const Datagram& packet, const std::string& hostText = {});
    bool AddDevice(std::unique_ptr<NodeDeviceRecord> record);

    void HandlePollReply(const NodeAddress& peer, const uint8_t* data, std::size_t length);
    void HandleFirmwareAck(const uint8_t* data, std::size_t length);
    void HandleFirmwareNack(const uint8_t* data, std::size_t length);
    void HandleRecoveryReply(const NodeAddress& peer, const uint8_t* data, std::size_t length);
    bool MatchesUpload(const FirmwareReply& reply) const;

    NodeManagerHost& m_host;
    platform::InstanceLock m_instance;
    std::string m_interfaceName;
    bool m_closedWithoutChoice = false;
    // During a recovery (no node listed) the node whose acknowledgement of block 0 came first;
    // only its replies count until the next block 0 goes out.
    std::optional<MacAddress> m_recoveringNode;
};

}  // namespace nodemanager
