#pragma once
// The two network interface settings records, each stored alone in its file in the
// System/ApplData folder under the user main folder:
//   ArtNetInit.bin  one ArtNetInitRecord (1024 bytes), written by the Art-Net configurator;
//   sACNInit.bin    one SacnInitRecord (576 bytes), written by the sACN configurator.
// The detection process, the Art-Net and sACN engines and the console read them. Integers are
// little-endian; IPv4 fields are four bytes in network order (first octet first); texts are
// 8-bit Windows-1252, NUL-terminated inside their field, the rest of the field zero. Writers
// clear the whole record first, so every byte they do not set is zero.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "platform/AtomicFile.h"
#include "platform/LastError.h"
#include "platform/RegistryStore.h"

inline constexpr const char* ARTNET_INIT_FILE_NAME = "ArtNetInit.bin";
inline constexpr const char* SACN_INIT_FILE_NAME = "sACNInit.bin";
inline constexpr uint16_t NETWORK_INIT_FORMAT_TAG = 0xA045;
inline constexpr const char* USER_MAIN_FOLDER_KEY = "Software\\Kelmarin\\Brevantor\\CurrentVersion";
inline constexpr const char* USER_MAIN_FOLDER_VALUE = "UserMainFolder";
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
    char versionText[20];  // "2.0.4.3"
    uint16_t formatTag;    // NETWORK_INIT_FORMAT_TAG
    uint8_t reserved22[42];
    int32_t mode;             // ARTNET_MODE_*, plus ARTNET_MODE_CHECKED
    uint8_t nodeAddress[4];   // the node; manual mode with DHCP: the directed broadcast
    uint8_t subnetMask[4];    // class mask of the local address
    uint16_t portAddress;     // bits 0-3 universe, 4-7 sub-net, 8-14 net, bit 15 zero
    char nodeName[66];        // long name from the poll reply (automatic mode only)
    int32_t dhcpEnabled;      // 1: local address from DHCP, node reached by broadcast
    uint8_t localAddress[4];  // the computer's adapter towards the node
    uint8_t localMask[4];
    uint8_t dhcpServerAddress[4];    // automatic mode only
    uint32_t adapterIfType;          // IANA interface type (automatic mode only)
    char connectionName[260];        // "Brevantor ArtNet" (automatic mode only)
    char adapterDescription[132];    // automatic mode only
    char adapterName[260];           // the adapter's system name (automatic mode only)
    uint32_t hardwareAddressLength;  // 0 to 8 (automatic mode only)
    uint8_t hardwareAddress[8];
    uint8_t reserved828[196];
};

static_assert(sizeof(ArtNetInitRecord) == 1024);
static_assert(offsetof(ArtNetInitRecord, formatTag) == 20);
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

struct SacnInitRecord {
    char versionText[20];  // "3.0.5.1"
    uint16_t formatTag;    // NETWORK_INIT_FORMAT_TAG
    uint8_t reserved22[42];
    uint16_t universe;  // SACN_UNIVERSE_FIRST to SACN_UNIVERSE_LAST
    uint8_t reserved66[2];
    int32_t enabled;            // the "Enable sACN" box
    int32_t validated;          // 1 once a save has validated the settings
    int32_t mode;               // SACN_MODE_*
    char localAddressText[32];  // dotted IPv4 of the chosen adapter, empty when none
    char subnetMaskText[32];
    char broadcastAddressText[64];  // directed broadcast of the adapter (address OR NOT mask)
    char unicastTargetText[32];     // all zero unless the mode is unicast
    uint32_t adapterIfType;         // IANA interface type of the chosen adapter
    char adapterName[272];          // the adapter's system name
    uint32_t hardwareAddressLength;
    uint8_t hardwareAddress[8];
    // The installation's own E1.31 source identifier (CID). Receivers tell sources apart by it,
    // so each installation draws a random one once and keeps it here, in what older writers
    // left as zero reserve; all zero means none is stored and the sources fall back to the
    // shared built-in CID.
    uint8_t sourceCid[16];
    uint8_t reserved544[32];
};

static_assert(sizeof(SacnInitRecord) == 576);
static_assert(offsetof(SacnInitRecord, formatTag) == 20);
static_assert(offsetof(SacnInitRecord, universe) == 64);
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

#pragma pack(pop)

// The folder of both settings files: the user main folder named in the user part of the store,
// followed by System/ApplData. A missing key or value, or a value that is not a plain string,
// counts as no folder: nothing is read then.
inline std::optional<std::string> ResolveSettingsFolder(std::string& error)
{
    platform::RegValue value;
    const platform::RegResult read = platform::RegistryStore::ReadValue(
        platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY, USER_MAIN_FOLDER_VALUE, value);
    if (read != platform::RegResult::Ok || value.type != platform::RegType::String) {
        error = std::string("no ") + USER_MAIN_FOLDER_VALUE + " text in the user store";
        return std::nullopt;
    }
    const std::string folder = value.AsString();
    if (folder.empty() || folder.size() >= 4096 || folder.find('\0') != std::string::npos) {
        error = std::string(USER_MAIN_FOLDER_VALUE) + " is empty or not a usable path";
        return std::nullopt;
    }
    return folder + SETTINGS_SUBFOLDER;
}

// Reads one settings record, whole, from its file. A missing file, something that is not a
// regular file, a file that is not exactly one record long, or a failed read gives false with
// the reason in error; out is then untouched, so no half-read record is ever used.
template <class Record> bool ReadSettingsRecord(const std::string& path, Record& out, std::string& error)
{
    // A FIFO or device put in the record's place is refused at once, never waited on.
    const int fd = platform::OpenRegularFileForReading(path);
    if (fd < 0) {
        const platform::PlatformError& why = platform::LastError();
        error = "cannot open " + path + ": " + (why.reason.empty() ? std::strerror(why.code) : why.reason);
        return false;
    }
    Record record;
    struct stat st {};
    bool ok = false;
    if (::fstat(fd, &st) != 0)
        error = "cannot read " + path + ": " + std::strerror(errno);
    else if (st.st_size != static_cast<off_t>(sizeof record))
        error = path + " holds " + std::to_string(st.st_size) + " bytes, expected " + std::to_string(sizeof record);
    else if (::read(fd, &record, sizeof record) != static_cast<ssize_t>(sizeof record))
        error = "cannot read " + path + " whole";
    else
        ok = true;
    ::close(fd);
    if (ok)
        out = record;
    return ok;
}
