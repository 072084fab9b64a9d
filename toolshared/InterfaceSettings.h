#pragma once
// The two network interface settings files and the one place their layouts are fixed:
//   ArtNetInit.bin  one ArtNetInitRecord (1024 bytes), written by the Art-Net configurator;
//   sACNInit.bin    one SacnInitRecord (576 bytes), written by the sACN configurator.
// The detection process, the Art-Net and sACN engines and the console read them through here, and
// nothing else reads, writes or lays them out.
//
// Both files lie in System/ApplData under the user main folder (ResolveSettingsFolder). Each holds
// exactly one record, no header, no trailer. Integers are little-endian; IPv4 fields are four bytes
// in network order (first octet first); texts are 8-bit Windows-1252, NUL-terminated inside their
// field, the rest of the field zero; an adapter's "GUID name" is its interface name. Writers clear
// the whole record first, so every byte they do not set is zero.
//
// A save replaces the file atomically (temporary file, fsync, rename, fsync of the folder): a
// failed save leaves the old file byte for byte. A read takes only a regular file of exactly the
// record's length; a failed read leaves the caller's record untouched.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

inline constexpr const char* ARTNET_INIT_FILE_NAME = "ArtNetInit.bin";
inline constexpr const char* SACN_INIT_FILE_NAME = "sACNInit.bin";
inline constexpr const char* ARTNET_INIT_VERSION_TEXT = "2.0.4.3";
inline constexpr const char* SACN_INIT_VERSION_TEXT = "3.0.5.1";
inline constexpr uint16_t NETWORK_INIT_FORMAT_TAG = 0xA045;
// The key and value that name the user main folder, as one registry path.
inline constexpr const char* USER_MAIN_FOLDER_PATH = "HKEY_CURRENT_USER\\Software\\Kelmarin\\Brevantor\\CurrentVersion";
inline constexpr const char* USER_MAIN_FOLDER_VALUE = "UserMainFolder";
// The subkey part of that path, for those who write the value (installers, tests).
inline constexpr const char* USER_MAIN_FOLDER_KEY = "Software\\Kelmarin\\Brevantor\\CurrentVersion";
static_assert(std::string_view(USER_MAIN_FOLDER_PATH).substr(sizeof "HKEY_CURRENT_USER") == USER_MAIN_FOLDER_KEY);
// UserMainFolder is read into a buffer of this many bytes: a longer value counts as missing.
inline constexpr std::size_t USER_MAIN_FOLDER_CAPACITY = 4096;
inline constexpr const char* SETTINGS_SUBFOLDER = "/System/ApplData";

// ArtNetInitRecord::mode
inline constexpr int32_t ARTNET_MODE_NOT_CONFIGURED = 0;
inline constexpr int32_t ARTNET_MODE_AUTOMATIC = 1;
inline constexpr int32_t ARTNET_MODE_MANUAL = 2;
inline constexpr int32_t ARTNET_MODE_CHECKED = 0x100;  // added when the node answered the node check

// SacnInitRecord::mode
inline constexpr int32_t SACN_MODE_NONE = 0;
inline constexpr int32_t SACN_MODE_UNICAST = 1;
inline constexpr int32_t SACN_MODE_BROADCAST = 2;
inline constexpr int32_t SACN_MODE_MULTICAST = 3;  // no writer sets it; every reader refuses it

inline constexpr uint16_t SACN_UNIVERSE_FIRST = 1;
inline constexpr uint16_t SACN_UNIVERSE_LAST = 63999;

#pragma pack(push, 1)

struct ArtNetInitRecord {
    char versionText[20];  // ARTNET_INIT_VERSION_TEXT
    uint16_t formatTag;    // NETWORK_INIT_FORMAT_TAG
    uint8_t reserved22[42];
    int32_t mode;                    // ARTNET_MODE_*, plus ARTNET_MODE_CHECKED
    uint8_t nodeAddress[4];          // the node; manual mode with DHCP: the directed broadcast
    uint8_t subnetMask[4];           // class mask of the local address
    uint16_t portAddress;            // bits 0-3 universe, 4-7 sub-net, 8-14 net, bit 15 zero
    char nodeName[66];               // long name from the poll reply, at most 63 characters (automatic mode only)
    int32_t dhcpEnabled;             // 1: local address from DHCP, node reached by broadcast
    uint8_t localAddress[4];         // the computer's adapter towards the node
    uint8_t localMask[4];            // the same class mask as subnetMask
    uint8_t dhcpServerAddress[4];    // automatic mode only
    uint32_t adapterIfType;          // IANA interface type (automatic mode only)
    char connectionName[260];        // "Brevantor ArtNet" (automatic mode only)
    char adapterDescription[132];    // at most 131 characters (automatic mode only)
    char adapterName[260];           // the adapter's interface name (automatic mode only)
    uint32_t hardwareAddressLength;  // 0 to 8 (automatic mode only)
    uint8_t hardwareAddress[8];      // hardwareAddressLength bytes, the rest zero
    uint8_t reserved828[196];
};

static_assert(sizeof(ArtNetInitRecord) == 1024);
static_assert(offsetof(ArtNetInitRecord, versionText) == 0);
static_assert(offsetof(ArtNetInitRecord, formatTag) == 20);
static_assert(offsetof(ArtNetInitRecord, reserved22) == 22);
static_assert(offsetof(ArtNetInitRecord, mode) == 64);
static_assert(offsetof(ArtNetInitRecord, nodeAddress) == 68);
static_assert(offsetof(ArtNetInitRecord, subnetMask) == 72);
static_assert(offsetof(ArtNetInitRecord, portAddress) == 76);
static_assert(offsetof(ArtNetInitRecord, nodeName) == 78);
static_assert(offsetof(ArtNetInitRecord, dhcpEnabled) == 144);
static_assert(offsetof(ArtNetInitRecord, localAddress) == 148);
static_assert(offsetof(ArtNetInitRecord, localMask) == 152);
static_assert(offsetof(ArtNetInitRecord, dhcpServerAddress) == 156);
static_assert(offsetof(ArtNetInitRecord, adapterIfType) == 160);
static_assert(offsetof(ArtNetInitRecord, connectionName) == 164);
static_assert(offsetof(ArtNetInitRecord, adapterDescription) == 424);
static_assert(offsetof(ArtNetInitRecord, adapterName) == 556);
static_assert(offsetof(ArtNetInitRecord, hardwareAddressLength) == 816);
static_assert(offsetof(ArtNetInitRecord, hardwareAddress) == 820);
static_assert(offsetof(ArtNetInitRecord, reserved828) == 828);

struct SacnInitRecord {
    char versionText[20];  // SACN_INIT_VERSION_TEXT
    uint16_t formatTag;    // NETWORK_INIT_FORMAT_TAG
    uint8_t reserved22[42];
    uint16_t universe;  // SACN_UNIVERSE_FIRST to SACN_UNIVERSE_LAST
    uint8_t reserved66[2];
    int32_t enabled;                // the "Enable sACN" box
    int32_t validated;              // 1 once a save has validated the settings
    int32_t mode;                   // SACN_MODE_*
    char localAddressText[32];      // dotted IPv4 of the chosen adapter, empty when none
    char subnetMaskText[32];        // dotted mask of the adapter, empty when none
    char broadcastAddressText[64];  // directed broadcast of the adapter (address OR NOT mask)
    char unicastTargetText[32];     // all zero unless the mode is unicast
    uint32_t adapterIfType;         // IANA interface type of the chosen adapter
    char adapterName[272];          // the adapter's interface name
    uint32_t hardwareAddressLength;
    uint8_t hardwareAddress[8];
    // The installation's own E1.31 source identifier (CID), in what older writers left as zero
    // reserve. Receivers tell sources apart by it, so each installation draws one once and keeps
    // it: a save of a record whose CID is all zero keeps the one stored (WriteSacnInitFile), and
    // the shared built-in CID serves only while none is stored.
    uint8_t sourceCid[16];
    uint8_t reserved544[32];
};

static_assert(sizeof(SacnInitRecord) == 576);
static_assert(offsetof(SacnInitRecord, versionText) == 0);
static_assert(offsetof(SacnInitRecord, formatTag) == 20);
static_assert(offsetof(SacnInitRecord, reserved22) == 22);
static_assert(offsetof(SacnInitRecord, universe) == 64);
static_assert(offsetof(SacnInitRecord, reserved66) == 66);
static_assert(offsetof(SacnInitRecord, enabled) == 68);
static_assert(offsetof(SacnInitRecord, validated) == 72);
static_assert(offsetof(SacnInitRecord, mode) == 76);
static_assert(offsetof(SacnInitRecord, localAddressText) == 80);
static_assert(offsetof(SacnInitRecord, subnetMaskText) == 112);
static_assert(offsetof(SacnInitRecord, broadcastAddressText) == 144);
static_assert(offsetof(SacnInitRecord, unicastTargetText) == 208);
static_assert(offsetof(SacnInitRecord, adapterIfType) == 240);
static_assert(offsetof(SacnInitRecord, adapterName) == 244);
static_assert(offsetof(SacnInitRecord, hardwareAddressLength) == 516);
static_assert(offsetof(SacnInitRecord, hardwareAddress) == 520);
static_assert(offsetof(SacnInitRecord, sourceCid) == 528);
static_assert(offsetof(SacnInitRecord, reserved544) == 544);

#pragma pack(pop)

// A record as a writer starts it: all zero but the version text and the format tag.
ArtNetInitRecord NewArtNetInitRecord();
SacnInitRecord NewSacnInitRecord();

// The Art-Net port address: bits 0-3 universe, bits 4-7 sub-net, bits 8-14 net. Packing keeps
// only those bits of each part (net 0 to 127, sub-net and universe 0 to 15).
struct ArtNetPortAddress {
    uint8_t net = 0;
    uint8_t subNet = 0;
    uint8_t universe = 0;
};
constexpr uint16_t PackPortAddress(uint8_t net, uint8_t subNet, uint8_t universe)
{
    return static_cast<uint16_t>((net & 0x7F) << 8 | (subNet & 0x0F) << 4 | (universe & 0x0F));
}
constexpr ArtNetPortAddress UnpackPortAddress(uint16_t portAddress)
{
    return {static_cast<uint8_t>(portAddress >> 8 & 0x7F), static_cast<uint8_t>(portAddress >> 4 & 0x0F),
            static_cast<uint8_t>(portAddress & 0x0F)};
}
static_assert(PackPortAddress(1, 2, 3) == 0x0123);

// The folder of both settings files: UserMainFolder under USER_MAIN_FOLDER_PATH (split by
// platform::SplitRegistryPath), a string value of fewer than USER_MAIN_FOLDER_CAPACITY bytes, not
// empty, followed by SETTINGS_SUBFOLDER. A missing key or value, a value of another type, an
// empty or longer one is no folder (error says why); a caller then reads and writes nothing.
std::optional<std::string> ResolveSettingsFolder(std::string& error);
// The path of one settings file in that folder, or none.
std::optional<std::string> ResolveSettingsFile(const char* fileName, std::string& error);

// Reads the record whole from path: only a regular file of exactly the record's length. False with
// the reason in error otherwise; out is then untouched. No field is checked here: each reader
// checks what it uses.
bool ReadArtNetInitFile(const std::string& path, ArtNetInitRecord& out, std::string& error);
bool ReadSacnInitFile(const std::string& path, SacnInitRecord& out, std::string& error);

// Saves the record whole at path, atomically; a failure leaves the old file as it was and says
// why in error. Temporary files that a killed save left beside path are removed first (saves of
// one folder take turns, so none of another save is touched).
bool WriteArtNetInitFile(const std::string& path, const ArtNetInitRecord& record, std::string& error);
// As above; a record whose sourceCid is all zero is saved with the CID of the record already
// stored at path (when that one reads whole), so that a configurator that cleared its record
// never drops the installation's CID.
bool WriteSacnInitFile(const std::string& path, const SacnInitRecord& record, std::string& error);

// A record's text: the bytes before its NUL when the NUL lies inside the field; none when the field
// has no NUL (such a text counts as damaged, never read into the next field).
std::optional<std::string> SettingsText(const char* field, std::size_t fieldSize);
template <std::size_t N> std::optional<std::string> SettingsText(const char (&field)[N])
{
    return SettingsText(field, N);
}
// Copies text into a record's field, bounded: cut to leave room for the NUL, the rest zero.
void SetSettingsText(char* field, std::size_t fieldSize, std::string_view text);
template <std::size_t N> void SetSettingsText(char (&field)[N], std::string_view text)
{
    SetSettingsText(field, N, text);
}
