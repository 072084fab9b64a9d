#pragma once
// What a selection in the main dialog copies out of a node's device record for the dialog of its
// family, and what that dialog then edits. Texts are kept as the node sent them (Windows-1252).
#include <cstdint>
#include <string>

#include "nodemanager/NodeProtocol.h"

namespace fleetscope {

// The ODE dialog's settings (node types 4 and 11).
struct OdeSettings {
    std::string addressText;  // dotted, as the device list shows it
    std::string name;
    // Art-Net: subnet in the high nibble, universe in the low nibble; ESP: the universe 0 to 255.
    uint8_t universe = 0;
    nodemanager::MacAddress mac{};  // the key by which the node is found again
    uint8_t protocol = 0;           // 0 ESP, 1 Art-Net
    uint8_t portDirection = 0;      // 0 disable DMX, 1 output DMX, 2 input DMX
    uint8_t firmware = 0;           // major times ten plus minor
    uint8_t activePlugin = nodemanager::PLUGIN_NONE;
    uint8_t refreshIndex = 0;      // position in the refresh-rate choice, 0 to 41 (41 "Max.")
    uint8_t refreshCode = 0;       // the node's own refresh code, sent again while the choice is untouched
    uint8_t noInputBehaviour = 0;  // 0 repeats the last value, 1 outputs nothing (firmware above 23)
    uint8_t htpMerge = 0;          // 0 merge enabled, 1 merge disabled (firmware above 23)
};

inline constexpr uint8_t ODE_PROTOCOL_ESP = 0;
inline constexpr uint8_t ODE_PROTOCOL_ARTNET = 1;
inline constexpr uint8_t ODE_REFRESH_INDEX_MAX = 41;

// A single blank: the node reports no backup Art-Net server.
inline constexpr const char* DATAGATE_NO_BACKUP_SERVER = " ";
inline constexpr uint8_t DATAGATE_LAST_PROFILE = 10;

// The Datagate editor's node (type 5), or the dummy node of its offline use.
struct DatagateNodeInfo {
    std::string ipText;
    std::string nameText;
    nodemanager::MacAddress mac{};  // profile replies are matched by it
    uint8_t activeProfile = 0;      // 0 to 10; a larger value means none
    uint8_t firmwareMajor = 0;
    uint8_t firmwareMinor = 0;
    std::string backupServerText = DATAGATE_NO_BACKUP_SERVER;
    uint8_t nodeIndex = 0;  // in the node manager's device list
};

// The Shortcut and Program Wing dialog's wing (types 8 and 9).
struct WingSettings {
    std::string addressText;  // dotted
    std::string name;
    uint8_t universe = 0;
    nodemanager::MacAddress mac{};
    uint8_t mode = 0;  // the record's port direction: 0 ZENODAR mode, 1 Art-Net mode
    uint8_t firmware = 0;
};

inline constexpr uint8_t WING_MODE_ZENODAR = 0;
inline constexpr uint8_t WING_MODE_ARTNET = 1;

// The Darudeza Zudi dialog's wing (type 7): what the selection copies in; the dialog's map, reply
// mark, shown mode and address-changed flag are the dialog's own.
struct WingNodeFields {
    std::string addressText;  // dotted
    std::string name;
    nodemanager::MacAddress mac{};  // the target of the targeted polls; replies are matched by it
    uint8_t reportedMode = 0;       // reply byte 27: 0 ZENODAR, 1 Art-Net
    uint8_t firmware = 0;
    uint8_t deviceIndex = 0;  // in the node manager's device list
};

}  // namespace fleetscope
