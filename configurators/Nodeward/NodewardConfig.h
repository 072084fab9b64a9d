#pragma once
// What Nodeward works out, free of windows and sockets: the adapter and reply tables, the address
// rules (class masks, the address check, the local address chosen for a node), the record it
// prepares, and the texts it shows of a configuration.
#include "engines/detect/ArtPollReply.h"
#include "netsvc/NetworkAdapters.h"
#include "toolshared/InterfaceSettings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nodeward {

inline constexpr const char* NODEWARD_CONNECTION_NAME = "Brevantor ArtNet";
inline constexpr std::size_t ADDRESS_TEXT_LIMIT = 15;

// ConfigState
inline constexpr int CONFIG_NONE = 0;
inline constexpr int CONFIG_PREPARED = 1;
inline constexpr int CONFIG_SAVED = 2;

// ReceiveState
inline constexpr int RECEIVE_IDLE = 0;
inline constexpr int RECEIVE_POLL_REPLIES = 111;
inline constexpr int RECEIVE_NODE_CHECK = 222;

inline constexpr std::size_t REPLY_TABLE_ENTRIES = 256;
inline constexpr std::size_t REPLY_DATAGRAM_SIZE = 422;

struct ArtNetAdapterRecord {
    char adapterName[260];   // the interface name
    char friendlyName[260];  // its NetworkManager connection's name, else its alias
    char description[260];
    uint32_t interfaceType;  // IANA
    uint32_t dhcpEnabled;    // 1: the address is leased
    uint8_t hardwareAddress[8];
    uint32_t hardwareAddressLength;
    char addressText[24];
    char maskText[24];
    char dhcpServerText[24];
};
static_assert(sizeof(ArtNetAdapterRecord) == 872);
static_assert(offsetof(ArtNetAdapterRecord, interfaceType) == 780);
static_assert(offsetof(ArtNetAdapterRecord, dhcpEnabled) == 784);
static_assert(offsetof(ArtNetAdapterRecord, hardwareAddress) == 788);
static_assert(offsetof(ArtNetAdapterRecord, hardwareAddressLength) == 796);
static_assert(offsetof(ArtNetAdapterRecord, addressText) == 800);
static_assert(offsetof(ArtNetAdapterRecord, maskText) == 824);
static_assert(offsetof(ArtNetAdapterRecord, dhcpServerText) == 848);

struct ArtPollReplyEntry {
    uint8_t datagram[REPLY_DATAGRAM_SIZE];  // as it came, zero behind it
    char adapterAddressText[26];            // the adapter that sent the poll
    int32_t adapterIndex;                   // that adapter in the adapter table
};
static_assert(sizeof(ArtPollReplyEntry) == 452);
static_assert(offsetof(ArtPollReplyEntry, adapterAddressText) == 422);
static_assert(offsetof(ArtPollReplyEntry, adapterIndex) == 448);

// What NetworkManager (or, without it, the interface itself) tells of an adapter.
struct AdapterNaming {
    std::string friendlyName;
    std::string dhcpServerText;  // empty: none
};
using AdapterNamer = std::function<AdapterNaming(const netsvc::NetworkAdapter&)>;

// The adapters that are up with an address other than 0.0.0.0 and 255.255.255.255, in the scan's
// order, and the own-address list of those addresses. False when none is left.
bool BuildAdapterTable(const std::vector<netsvc::NetworkAdapter>& scanned, const AdapterNamer& namer,
                       std::vector<ArtNetAdapterRecord>& table, std::vector<uint32_t>& ownAddresses);

// The class mask of an address text as a dotted text (255.255.255.255 for a text that is no
// address or no host of a class).
std::string ClassfulMask(const std::string& addressText);
// Address OR NOT mask, as a dotted text; empty when either text is no address.
std::string DirectedBroadcastText(const std::string& addressText, const std::string& maskText);
// True when the address has a class mask other than 255.255.255.255: a host of class A, B or C.
bool HasClassMask(uint32_t address);
// Both texts strict dotted quads (each octet 0 to 255) and neither 0.0.0.0.
bool CheckConfiguredAddresses(const std::string& localText, const std::string& nodeText);

// rand() as the program draws it; tests hand a seeded one.
using RandomDraw = std::function<int()>;
// The local address for a node of class A, B or C, from the adapter's hardware address, or none
// (another node address, or fewer than 3 hardware bytes). A drawn last octet is 2 to 9.
std::optional<std::string> ChooseLocalAddress(const std::string& nodeText, const uint8_t* hardwareAddress,
                                              uint32_t hardwareAddressLength, const RandomDraw& draw);

// The node's port address from its reply: net, sub-net and the first port's universe.
uint16_t PortAddressOfReply(const detect::ArtPollReplyFields& reply);

// The working texts and values a configuration is made of.
struct WorkingConfig {
    std::string localText;
    std::string nodeText;
    std::string maskText;
    std::string broadcastText;
    uint16_t portAddress = 0;
    int dhcp = 0;
    int mode = ARTNET_MODE_NOT_CONFIGURED;
};

// The record of an automatic configuration: mode 1, the node's long name and adapter A's fields.
ArtNetInitRecord FillArtNetInitFromNode(const WorkingConfig& config, const std::string& longName,
                                        const ArtNetAdapterRecord& adapter);
// The record of a manual configuration: mode 2, no names, no adapter.
ArtNetInitRecord FillArtNetInitManual(const WorkingConfig& config);

// The message area's summary of a prepared configuration.
std::string ConfigSummaryText(const WorkingConfig& config, const std::string& connectionName,
                              const std::string& nodeName);
// The current-configuration dialog's text of a saved record.
std::string CurrentConfigText(const ArtNetInitRecord& record);

// What the manual dialog hands back, and its check.
struct ManualEntry {
    bool dhcp = false;
    bool localEmpty = true;
    bool nodeEmpty = true;
    uint32_t local = 0;  // network order; 0 when a field is above 255
    uint32_t node = 0;
    std::string subNetText;
    std::string universeText;
};
struct ManualResult {
    int dhcp = 0;
    uint32_t local = 0;
    uint32_t node = 0;
    uint8_t subNet = 0;
    uint8_t universe = 0;
};
// The entry's values when they make a configuration: addresses present, each a host of a class,
// node and local different (without DHCP), sub-net and universe 0 to 15. None otherwise.
std::optional<ManualResult> CheckManualEntry(const ManualEntry& entry);
// The working configuration of a checked manual entry (mode 2).
WorkingConfig ManualWorkingConfig(const ManualResult& result);

// The levels of DMX test packet i (0 to 80): channels 1 to 48 rise by 3 to 120 in 40 steps, fall
// back to 0 in 40, then one last frame of zeros.
inline constexpr int DMX_TEST_PACKETS = 81;
inline constexpr int DMX_TEST_CHANNELS = 48;
uint8_t DmxTestLevel(int packet);

}  // namespace nodeward
