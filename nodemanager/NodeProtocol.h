#pragma once
// The node vendor's protocol on UDP 3333 and 3330, and the Art-Net DMX packet of the test output:
// every datagram Fleetscope builds or reads, byte by byte.
//
// Conventions of the wire: a 4-byte ASCII magic opens every packet (no terminator); type codes and
// payload lengths are big-endian, firmware block numbers little-endian; a MAC is 6 bytes in wire
// order, an IPv4 address 4 bytes first number first. Every byte no field fills is 0. Every
// configuration, reset and firmware packet is broadcast; the node picks itself out by the MAC.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nodemanager {

inline constexpr uint16_t NODE_PORT_3330 = 3330;
inline constexpr uint16_t NODE_PORT_3333 = 3333;
inline constexpr uint16_t ARTNET_PORT = 6454;

using MacAddress = std::array<uint8_t, 6>;
using Datagram = std::vector<uint8_t>;

// ---- Sent packets ------------------------------------------------------------------------------

inline constexpr std::size_t NODE_POLL_BROADCAST_LENGTH = 5;
inline constexpr std::size_t NODE_POLL_NODE_LENGTH = 13;
inline constexpr std::size_t NODE_POLL_HOST_LENGTH = 5;
inline constexpr uint8_t POLL_KIND_BROADCAST = 1;
inline constexpr uint8_t POLL_KIND_NODE = 2;
inline constexpr uint8_t POLL_KIND_HOST = 4;

inline constexpr std::size_t NODE_CONFIG_HEADER_LENGTH = 18;
inline constexpr std::size_t NODE_RESET_LENGTH = 10;
inline constexpr std::size_t NODE_FIRMWARE_REQUEST_LENGTH = 12;
inline constexpr std::size_t NODE_FIRMWARE_BLOCK_LENGTH = 271;
inline constexpr std::size_t NODE_FIRMWARE_BLOCK_DATA = 256;
inline constexpr std::size_t ARTDMX_LENGTH = 530;

inline constexpr std::size_t NODE_SETTINGS_NAME_LENGTH = 20;
inline constexpr std::size_t MERGE_SETTINGS_LENGTH = 24;
inline constexpr std::size_t DETOUR_SETTINGS_LENGTH = 8;
inline constexpr std::size_t EXTENDED_SETTINGS_LENGTH = 3;
inline constexpr std::size_t DATAGATE_PROFILE_LENGTH = 289;
inline constexpr std::size_t WING_SETTINGS_LENGTH = 101;
inline constexpr std::size_t WING_NAME_LENGTH = 10;

// Firmware above this byte takes the 45-byte node settings and the extended settings.
inline constexpr uint8_t FIRMWARE_EXTENDED_ABOVE = 23;
// From this firmware byte on an ODE reports its Crossover Merge or DMX Detour settings.
inline constexpr uint8_t FIRMWARE_PLUGIN_SETTINGS_FROM = 15;

inline constexpr uint8_t PLUGIN_CROSSOVER_MERGE = 2;
inline constexpr uint8_t PLUGIN_DMX_DETOUR = 3;
inline constexpr uint8_t PLUGIN_NONE = 0xFF;

inline constexpr uint8_t BLOCK_KIND_FIRST = 0;
inline constexpr uint8_t BLOCK_KIND_NEXT = 1;
inline constexpr uint8_t BLOCK_KIND_LAST = 2;

// `Section` values of the configuration packet.
inline constexpr uint8_t CONFIG_SECTION_NODE = 1;
inline constexpr uint8_t CONFIG_SECTION_MERGE = 2;
inline constexpr uint8_t CONFIG_SECTION_DETOUR = 3;
inline constexpr uint8_t CONFIG_SECTION_REFRESH = 4;
inline constexpr uint8_t CONFIG_SECTION_NODE_EXTENDED = 5;

// What a Datagate does with a profile it is sent: the `Section` byte of the profile packet.
enum DatagateProfileMode : uint8_t {
    PROFILE_MODE_ACTIVATE = 0,       // make the profile number the active one
    PROFILE_MODE_STORE = 1,          // store the record under the number, with the name and address
    PROFILE_MODE_BACKUP_SERVER = 2,  // set the backup Art-Net server to the address text in the name
};

// The type code the factory-defaults packet carries.
inline constexpr uint8_t FACTORY_DEFAULTS_TYPE_CODE = 11;

// Who a configuration packet is for: the record's type code, address and MAC.
struct NodeTarget {
    uint8_t typeCode = 0;
    std::array<uint8_t, 4> address{};
    MacAddress mac{};
};

// Dotted text to the four address bytes: split at '.', each piece a decimal number stored as one
// byte; exactly four pieces are used, and a missing piece or one that is not a number gives 0.
std::array<uint8_t, 4> AddressBytesFromText(std::string_view text);

Datagram BuildBroadcastPoll();
Datagram BuildNodePoll(uint8_t profileIndex, const MacAddress& mac);
Datagram BuildHostPoll();

struct NodeSettings {
    std::string name;  // cut to 19 characters
    uint8_t portDirection = 0;
    uint8_t protocol = 0;
    uint8_t universe = 0;
    uint8_t firmware = 0;  // above 23: the 45-byte form with the extended settings
    std::array<uint8_t, EXTENDED_SETTINGS_LENGTH> extendedSettings{};
};
Datagram BuildNodeSettings(const NodeTarget& target, const NodeSettings& settings);
// Bytes 7 to 9 of the address are the MAC's fourth to sixth bytes.
Datagram BuildFactoryDefaults(const MacAddress& mac);
Datagram BuildRefreshRate(const NodeTarget& target, uint8_t refreshCode);
Datagram BuildMergeSettings(const NodeTarget& target, const std::array<uint8_t, MERGE_SETTINGS_LENGTH>& settings);
Datagram BuildDetourSettings(const NodeTarget& target, const std::array<uint8_t, DETOUR_SETTINGS_LENGTH>& settings);
Datagram BuildPluginSelection(const NodeTarget& target, uint8_t pluginCode);
// name: the record's name (modes 0 and 1), or in mode 2 the backup server's address text.
Datagram BuildDatagateProfile(const NodeTarget& target, DatagateProfileMode mode, std::string_view name,
                              uint8_t profileNumber, const std::array<uint8_t, DATAGATE_PROFILE_LENGTH>& profile);
// The target's address is the address text the Wing dialog gives.
Datagram BuildWingSettings(const NodeTarget& target, uint8_t modeByte, std::string_view name,
                           const std::array<uint8_t, WING_SETTINGS_LENGTH>& settings);
Datagram BuildReset(const MacAddress& mac);
Datagram BuildFirmwareRequest(const MacAddress& mac, uint8_t typeCode);
// The recovery form carries type code 4 and a zero MAC.
Datagram BuildFirmwareBlock(uint8_t typeCode, const MacAddress& mac, uint8_t blockKind, uint16_t blockNumber,
                            const uint8_t* data256, bool recovery);
// 0 for block 0, 2 for the last block of an image of blockCount blocks, else 1.
uint8_t FirmwareBlockKind(uint16_t blockNumber, uint32_t blockCount);
Datagram BuildArtDmx(uint8_t subUniverse, const uint8_t* levels512);

// ---- Received packets --------------------------------------------------------------------------

inline constexpr std::size_t NODE_FIRMWARE_REPLY_LENGTH = 12;  // ESFA and ESFN
inline constexpr std::size_t NODE_RECOVERY_REPLY_LENGTH = 14;  // ESFR
inline constexpr uint8_t RECOVERY_STATE_UPDATE_NEEDED = 2;
// No poll reply reaches past this byte: the view of a reply is this long, zeros past its end.
inline constexpr std::size_t POLL_REPLY_VIEW = 320;

enum class NodePacketKind { PollReply, FirmwareAck, FirmwareNack, RecoveryReply, Other };
NodePacketKind KindOf(const uint8_t* data, std::size_t length);

// A poll reply's type code: byte 10 times 256 plus byte 11 (zero past the end).
uint16_t PollReplyTypeCode(const uint8_t* data, std::size_t length);
// Families that the list takes: 3 to 25 except 16.
bool IsSupportedTypeCode(uint16_t typeCode);
// The family's name ("Zedu RUV Arurovuz", "Datagate V2", ...); empty for an unsupported code.
const char* FamilyName(uint16_t typeCode);
// Whether a reply of this type (supported), format byte (byte 12) and length is accepted.
bool PollReplyLengthAccepted(uint16_t typeCode, uint8_t byte12, std::size_t length);

struct NodeAddress {
    uint32_t address = 0;  // network order
    uint16_t port = 0;
    std::string text;  // "%d.%d.%d.%d"
    bool set = false;
};
NodeAddress MakeNodeAddress(uint32_t networkOrderAddress, uint16_t port);

// One discovered node: every field the family of its reply sets.
struct NodeDeviceRecord {
    std::string name;
    NodeAddress peerAddress;
    NodeAddress nodeAddress;
    MacAddress mac{};
    std::string familyName;
    uint8_t typeCode = 0;
    uint8_t protocol = 0;
    uint8_t portDirection = 0;
    uint8_t universe = 0;
    uint8_t firmware = 0;
    uint8_t firmwareMajor = 0;
    uint8_t firmwareMinor = 0;
    uint8_t activePlugin = 0;
    std::array<uint8_t, DATAGATE_PROFILE_LENGTH> datagateProfile{};
    std::array<uint8_t, MERGE_SETTINGS_LENGTH> mergeSettings{};
    std::array<uint8_t, DETOUR_SETTINGS_LENGTH> detourSettings{};
    uint8_t refreshRate = 0;
    std::array<uint8_t, EXTENDED_SETTINGS_LENGTH> extendedSettings{};
};

// A poll reply of a supported, accepted family read into a new record, its addresses from the
// sender; false when the type is unsupported or the length not accepted.
bool DecodePollReply(const uint8_t* data, std::size_t length, const NodeAddress& sender, NodeDeviceRecord& record);

// A name from a received field: bytes from `first` to `last` (inclusive, within length) up to the
// first NUL, control bytes shown as '?'. Nothing outside the field is ever read.
std::string FieldText(const uint8_t* data, std::size_t length, std::size_t first, std::size_t last);

struct FirmwareReply {
    MacAddress mac{};
    uint16_t blockNumber = 0;
};
bool DecodeFirmwareReply(const uint8_t* data, std::size_t length, FirmwareReply& reply);

struct RecoveryReply {
    MacAddress mac{};
    uint16_t typeCode = 0;
    uint8_t state = 0;
};
bool DecodeRecoveryReply(const uint8_t* data, std::size_t length, RecoveryReply& reply);

std::string MacText(const MacAddress& mac);  // "00:11:22:33:44:55"
bool ParseMac(std::string_view text, MacAddress& mac);

}  // namespace nodemanager
