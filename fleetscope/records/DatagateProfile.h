#pragma once
// One complete set-up of a Datagate (a name, eight routing rules, eight DMX ports, eight Ethernet
// streams), as it travels in the node's replies and the profile packet and as a profile file holds
// it: 289 bytes, words little-endian, no padding. The structs below are that layout byte for byte.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fleetscope/records/RecordBytes.h"
#include "fleetscope/records/SelectionRecords.h"
#include "nodemanager/NodeProtocol.h"

namespace fleetscope {

inline constexpr std::size_t DATAGATE_ROUTES = 8;
inline constexpr std::size_t DATAGATE_PORTS = 8;
inline constexpr std::size_t DATAGATE_STREAMS = 8;
inline constexpr std::size_t DATAGATE_PROFILE_NAME_LENGTH = 16;
inline constexpr std::size_t DATAGATE_LABEL_LENGTH = 8;

// Route source codes: none, DMX port n (1 to 8) as n - 1, Ethernet stream n as (n - 1) | 0x80.
inline constexpr uint8_t ROUTE_SOURCE_NONE = 0xFF;
inline constexpr uint8_t ROUTE_SOURCE_STREAM = 0x80;
// Route operations.
inline constexpr uint8_t ROUTE_OP_NONE = 0;
inline constexpr uint8_t ROUTE_OP_COPY = 1;
inline constexpr uint8_t ROUTE_OP_MERGE_HTP = 2;
inline constexpr uint8_t ROUTE_OP_MERGE_LTP = 3;
// Port types.
inline constexpr uint8_t PORT_TYPE_DISABLED = 0;
inline constexpr uint8_t PORT_TYPE_DMX_OUTPUT = 1;
inline constexpr uint8_t PORT_TYPE_DMX_INPUT = 2;
// Stream protocols.
inline constexpr uint8_t STREAM_PROTOCOL_NONE = 0;
inline constexpr uint8_t STREAM_PROTOCOL_ESP = 1;
inline constexpr uint8_t STREAM_PROTOCOL_ARTNET = 2;

// Bit of `flags`; the editor never changes the other bits.
inline constexpr uint8_t PROFILE_FLAG_FORCE_UPDATE = 0x01;

struct DatagateRoute {
    uint8_t inputA = 0;  // route source codes
    uint8_t inputB = 0;
    uint8_t output = 0;
    uint8_t opType = ROUTE_OP_NONE;
    LittleEndianWord inputStart;   // first channel taken from the sources, 0 to 512
    LittleEndianWord outputStart;  // first channel written to the target, 0 to 512
    LittleEndianWord length;       // channels, 0 to 512
};

struct DatagatePort {
    std::array<char, DATAGATE_LABEL_LENGTH> label{};  // blanks in new records; never edited
    uint8_t portType = PORT_TYPE_DISABLED;
    uint8_t breakCode = 0;      // break length: code x 4 + 36 microseconds
    uint8_t refreshCode = 0;    // frame period: (code + 10) x 2048 microseconds
    LittleEndianWord channels;  // DMX channels sent, 0 to 512
};

struct DatagateStream {
    std::array<char, DATAGATE_LABEL_LENGTH> label{};  // blanks in new records; never edited
    uint8_t protocol = STREAM_PROTOCOL_NONE;
    uint8_t universe = 0;
    uint8_t reserved = 0;  // never edited
};

// A value-initialised profile is all zero bytes, as the editor's slots start.
struct DatagateProfile {
    // Windows-1252; NUL-terminated when shorter than 16 characters, unterminated at 16.
    std::array<char, DATAGATE_PROFILE_NAME_LENGTH> name{};
    std::array<DatagateRoute, DATAGATE_ROUTES> routes{};
    std::array<DatagatePort, DATAGATE_PORTS> ports{};
    std::array<DatagateStream, DATAGATE_STREAMS> streams{};
    uint8_t flags = 0;
};

static_assert(sizeof(DatagateRoute) == 10 && alignof(DatagateRoute) == 1);
static_assert(offsetof(DatagateRoute, inputA) == 0 && offsetof(DatagateRoute, inputB) == 1);
static_assert(offsetof(DatagateRoute, output) == 2 && offsetof(DatagateRoute, opType) == 3);
static_assert(offsetof(DatagateRoute, inputStart) == 4 && offsetof(DatagateRoute, outputStart) == 6);
static_assert(offsetof(DatagateRoute, length) == 8);
static_assert(sizeof(DatagatePort) == 13 && alignof(DatagatePort) == 1);
static_assert(offsetof(DatagatePort, label) == 0 && offsetof(DatagatePort, portType) == 8);
static_assert(offsetof(DatagatePort, breakCode) == 9 && offsetof(DatagatePort, refreshCode) == 10);
static_assert(offsetof(DatagatePort, channels) == 11);
static_assert(sizeof(DatagateStream) == 11 && alignof(DatagateStream) == 1);
static_assert(offsetof(DatagateStream, label) == 0 && offsetof(DatagateStream, protocol) == 8);
static_assert(offsetof(DatagateStream, universe) == 9 && offsetof(DatagateStream, reserved) == 10);
static_assert(sizeof(DatagateProfile) == nodemanager::DATAGATE_PROFILE_LENGTH && alignof(DatagateProfile) == 1);
static_assert(offsetof(DatagateProfile, name) == 0 && offsetof(DatagateProfile, routes) == 16);
static_assert(offsetof(DatagateProfile, ports) == 96 && offsetof(DatagateProfile, streams) == 200);
static_assert(offsetof(DatagateProfile, flags) == 288);

using DatagateProfileBytes = std::array<uint8_t, nodemanager::DATAGATE_PROFILE_LENGTH>;

DatagateProfile DatagateProfileFromBytes(const uint8_t* bytes289);
DatagateProfile DatagateProfileFromBytes(const DatagateProfileBytes& bytes);
DatagateProfileBytes BytesOfDatagateProfile(const DatagateProfile& profile);
bool SameBytes(const DatagateProfile& a, const DatagateProfile& b);

// The name within its 16 bytes, up to its NUL, control bytes shown as '?'.
std::string ProfileName(const DatagateProfile& profile);
// The name cut to 16 characters, with its NUL when shorter; the bytes behind the NUL stay.
void SetProfileName(DatagateProfile& profile, std::string_view name);
// A profile list's entry: "%d: %s" with the number counted from 1 and the name.
std::string ProfileListEntry(unsigned profileNumber, const DatagateProfile& profile);
// The editor's active-profile label: "Current Active Profile: [%d] %s" with a + 1 and the name of
// slot a, or "[0]  None" when a names no slot (above 10).
inline constexpr std::size_t DATAGATE_PROFILE_SLOTS = 11;
std::string ActiveProfileLabel(uint8_t activeProfile, const std::array<DatagateProfile, DATAGATE_PROFILE_SLOTS>& slots);
// The file name proposed for the profile: its name without ' \ " / ? < >, then ".bin".
std::string ProposedProfileFileName(const DatagateProfile& profile);

// The editor's offline use: a dummy node (10.10.10.2, "Offline DG", no MAC, profile 0 active,
// firmware 0.0, no backup server) and slots 0 to 9 as "Offline" profiles (no routes, ports and
// streams zero with blank labels); slot 10 is left alone.
DatagateNodeInfo OfflineDatagateNode();
DatagateProfile OfflineDatagateProfile();
void SetOfflineDefaults(DatagateNodeInfo& node, std::array<DatagateProfile, DATAGATE_PROFILE_SLOTS>& slots);

// ---- Coded bytes and the values shown -----------------------------------------------------------
// Unsigned arithmetic, every division truncating. An encoder given a value outside its range gives
// nothing: the caller leaves the stored byte as it was.

// Route lists: "None" 0, "DMX Port: 1..8" 1 to 8, "Stream: 1..8" 9 to 16.
inline constexpr int ROUTE_SOURCE_POSITIONS = 17;
std::optional<uint8_t> EncodeRouteSource(int position);
// -1 (no entry selected) for a code no list entry names (neither 0xFF, 0x00-0x07 nor 0x80-0x87).
int DecodeRouteSource(uint8_t code);

inline constexpr unsigned BREAK_LENGTH_MIN = 36;  // microseconds
inline constexpr unsigned BREAK_LENGTH_MAX = 1000;
std::optional<uint8_t> EncodeBreakLength(unsigned microseconds);
unsigned DecodeBreakLength(uint8_t breakCode);

inline constexpr unsigned REFRESH_RATE_MIN = 2;  // frames per second
inline constexpr unsigned REFRESH_RATE_MAX = 44;
std::optional<uint8_t> EncodeRefreshRate(unsigned framesPerSecond);
unsigned DecodeRefreshRate(uint8_t refreshCode);

// ---- The profile page's values ------------------------------------------------------------------
// What the editor's controls show of one profile, and how they are read back into it. A control
// still at the value showing its byte gave writes the byte back unchanged, so bytes the controls
// cannot show (unlisted route sources, refresh codes that do not encode back, break codes outside
// the spin's range, counts above 512) survive a load and a save without a change.

// The editor's spin ranges.
inline constexpr int CHANNELS_CONTROL_MAX = 512;
inline constexpr int BREAK_CONTROL_MIN = 88;
inline constexpr int BREAK_CONTROL_MAX = 999;
inline constexpr int REFRESH_CONTROL_MIN = 0;
inline constexpr int REFRESH_CONTROL_MAX = 44;

struct RouteRowValues {
    int inputA = 0;  // list positions; -1 for no entry selected
    int inputB = 0;  // "None" and disabled for a copy
    int output = 0;
    int opType = 0;  // -1 for an operation the list does not hold
    int inputStart = 0;
    int outputStart = 0;
    int length = 0;
    bool operator==(const RouteRowValues&) const = default;
};

struct PortRowValues {
    int portType = 0;  // -1 for a type the list does not hold
    int channels = 0;
    int breakLength = BREAK_CONTROL_MIN;
    int refreshRate = 0;
    bool operator==(const PortRowValues&) const = default;
};

struct StreamRowValues {
    int protocol = 0;  // -1 for a protocol the list does not hold
    int universe = 0;
    bool operator==(const StreamRowValues&) const = default;
};

struct ProfilePageValues {
    std::string name;  // trailing white space removed
    bool forceUpdate = false;
    std::array<RouteRowValues, DATAGATE_ROUTES> routes{};
    std::array<PortRowValues, DATAGATE_PORTS> ports{};
    std::array<StreamRowValues, DATAGATE_STREAMS> streams{};
    bool operator==(const ProfilePageValues&) const = default;
};

ProfilePageValues ShowProfileValues(const DatagateProfile& profile);
// Writes the values into the slot; each byte whose control is still where showing the slot put it
// keeps its byte.
void ReadProfileValues(const ProfilePageValues& values, DatagateProfile& slot);

// ---- Files and replies --------------------------------------------------------------------------

// The first record of a profile file (its length a whole, non-zero multiple of 289) into out; out
// is left as it was otherwise.
RecordFileRead ReadDatagateProfileFile(const std::string& path, DatagateProfile& out);
bool WriteDatagateProfileFile(const std::string& path, const DatagateProfile& profile);

// A Datagate's poll reply, by its length: 317 bytes carry the profile number at byte 27 and the
// record at 28-316; 316 and 320 bytes (the layouts that also answer an activation) the number at
// 26 and the record at 27-315. Nothing for any other length.
struct DatagateProfileReply {
    nodemanager::MacAddress mac{};  // bytes 4 to 9
    uint8_t profileNumber = 0;
    bool activationLayout = false;  // the 316- or 320-byte layout
    DatagateProfile record;
};
std::optional<DatagateProfileReply> ParseDatagateProfileReply(const uint8_t* data, std::size_t length);
// Whether the reply confirms an activation of profile k: only a layout that answers activations,
// carrying k (a node that kept its old profile must not read as changed).
bool ConfirmsActivation(const DatagateProfileReply& reply, uint8_t profileNumber);

}  // namespace fleetscope
