#pragma once
// What the ODE dialog decides without a window: the address check of its octet entries, the
// refresh code it sends, the two plug-in records as the node takes them, the plug-in list, the
// controls each merge mode uses, the settings written into the node's record before the send and
// the reason a verification gives.
#include <array>
#include <cstdint>
#include <string>

#include "fleetscope/records/AddressFields.h"
#include "fleetscope/records/SelectionRecords.h"
#include "nodemanager/NodeProtocol.h"

namespace fleetscope {

// The first octet 1 to 223, the others 0 to 254, each read as strtol reads it; a loopback address
// (first 127) needs its second and third octets non-zero and its fourth neither 0 nor 1.
bool CheckIpOctets(const AddressFields& fields);

// The node's refresh code of a position in the refresh choice (below 2 counts as 2; "Max." is 41).
uint8_t RefreshRateToCode(int index);
// The code a save or a refresh change sends: the node's own code while the choice stays at the
// position the fill gave it (the two conversions are not inverses: code 100 opens as position 4,
// which would leave as 111), else the chosen position's code.
uint8_t RefreshCodeToSend(int chosenIndex, int filledIndex, uint8_t nodeCode);

// The universe byte from the subnet and universe choices, read by the protocol they show: Art-Net
// subnet in the high nibble; ESP the universe position, with no selection (-1) reading 255.
uint8_t UniverseFromChoices(uint8_t protocolShown, int subnetPosition, int universePosition);

// An address as the merge record carries it: the first octet in the lowest byte.
uint32_t MergeAddressValue(const AddressFields& fields);
AddressFields MergeAddressEntries(uint32_t value);

// The Crossover Merge settings: six 32-bit little-endian integers on the wire and in the reply.
struct CrossoverMergeRecord {
    int32_t mode = 0;  // 0 disabled, 1 by IP address, 2 by universe
    int32_t sourceA = 0;
    int32_t sourceB = 0;
    int32_t universeA = 0;
    int32_t universeB = 0;
    int32_t threshold = 0;  // the last channel taken from source A

    std::array<uint8_t, nodemanager::MERGE_SETTINGS_LENGTH> Bytes() const;
    static CrossoverMergeRecord FromBytes(const std::array<uint8_t, nodemanager::MERGE_SETTINGS_LENGTH>& bytes);
};
static_assert(sizeof(CrossoverMergeRecord) == nodemanager::MERGE_SETTINGS_LENGTH);

// The DMX Detour settings, both counted from 0 (channel 1 is 0).
struct DmxDetourRecord {
    int32_t listenStart = 0;
    int32_t sendStart = 0;

    std::array<uint8_t, nodemanager::DETOUR_SETTINGS_LENGTH> Bytes() const;
    static DmxDetourRecord FromBytes(const std::array<uint8_t, nodemanager::DETOUR_SETTINGS_LENGTH>& bytes);
};
static_assert(sizeof(DmxDetourRecord) == nodemanager::DETOUR_SETTINGS_LENGTH);

// The "Available ODE Plugins: " list: a position is the plug-in number it sends, but position 0
// sends 255 (none) and position 1 is a disabled blank.
struct PluginEntry {
    const char* label;
    bool enabled;
};
inline constexpr std::array<PluginEntry, 5> PLUGIN_ENTRIES{
    {{" None ", true}, {" ", false}, {" Crossover Merge ", true}, {" DMX Detour ", true}, {" RDM Plugin ", true}}};
// The position the list selects for a node's active plug-in: 255 and numbers without an entry
// select 0.
int PluginPosition(uint8_t activePlugin);
uint8_t PluginNumberAt(int position);
// What follows "Active Plugin: HTP Extend, ": the entry of the active plug-in, nothing without one.
std::string ActivePluginLabel(uint8_t activePlugin);

// The controls a merge mode enables (an unknown mode enables none).
struct MergeControls {
    bool addresses = false;
    bool universes = false;
    bool threshold = false;
};
MergeControls MergeControlsOf(int mode);

// Writes the dialog's settings into the node's record, which the settings packet is built from:
// name, address (text and number), protocol, port direction, universe; the refresh code into the
// refresh byte and the first extended byte, the no-input and HTP merge bytes into the others.
void StoreSettingsInRecord(const OdeSettings& settings, uint8_t refreshCode, nodemanager::NodeDeviceRecord& record);

inline constexpr const char* REASON_NO_REPLY = " Node did not Reply. ";
inline constexpr const char* REASON_NAME = " Node Name Incorrect. ";
inline constexpr const char* REASON_ADDRESS = " Node IP Address Incorrect. ";
inline constexpr const char* REASON_PROTOCOL = " Node Protocol Incorrect. ";
inline constexpr const char* REASON_PORT_DIRECTION = " Node Port Direction Incorrect. ";
inline constexpr const char* REASON_UNIVERSE = " Node Universe Incorrect. ";

// The first field in which the node's fresh record differs from what was sent, as the reason the
// dialog shows; null when all agree. found is null when the node did not answer.
const char* VerificationReason(const OdeSettings& sent, const nodemanager::NodeDeviceRecord* found);

}  // namespace fleetscope
