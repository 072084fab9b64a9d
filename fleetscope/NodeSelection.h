#pragma once
// What a selected node shows and offers, by its family, free of windows: the information text and
// its colour, the label of the configure button, the File menu entries it enables and the dialog
// it prepares. Also the texts and conversions the discovery, the list and the recovery wizard
// compute, so that they are tested without a display.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nodemanager/NodeProtocol.h"

namespace fleetscope {

// The dialog a selection prepares; None for the families configured through their web page.
enum class FamilyDialog { None, Ode, Datagate, DarudezaZudi, Wing };

struct SelectionView {
    std::string text;                      // the information text; empty: none
    bool red = false;                      // otherwise blue
    std::string configureLabel;            // the configure button's label
    bool odeFirmwareRecoveryMenu = false;  // File entry 10022
    bool recoveryMenu = false;             // File entry 10027
    FamilyDialog dialog = FamilyDialog::None;
};

// The family table: what the record shows once selected. For the dialog families the text is
// what the family's own step writes (the ODE line, the Datagate profile line, the wing line).
SelectionView DescribeSelection(const nodemanager::NodeDeviceRecord& record, const std::string& productLabel,
                                const std::string& webAddress);

// "http://" and the sender's dotted address.
std::string WebAddressOf(const nodemanager::NodeDeviceRecord& record);

// The ODE line: version from the firmware byte, " (Rev. B) " for type 11, the active plug-in.
std::string OdeInfoText(const nodemanager::NodeDeviceRecord& record, const std::string& productLabel);
// A Datagate's profile text: " None" above profile 10, else "[n] name" of its current profile.
std::string DatagateProfileText(const nodemanager::NodeDeviceRecord& record);
// A wing's version and mode; empty for a mode other than 0 and 1.
std::string WingInfoText(uint8_t activePlugin, uint8_t firmware, uint8_t mode);

// The ODE's refresh code as the index of its refresh-rate choice (41 is "Max.").
uint8_t RefreshCodeToIndex(uint8_t code);

// The busy window's text of a discovery run with this message.
std::string DiscoveryMessage(const std::string& message);
std::string TroubleshootingText(const std::string& vendorWebSite);
// The list's "Mac Address" column: twelve upper-case hex digits.
std::string MacColumnText(const nodemanager::MacAddress& mac);
// Records in ascending MAC order, byte by byte.
bool CompareByMac(const nodemanager::NodeDeviceRecord& a, const nodemanager::NodeDeviceRecord& b);
// "Updated: " and the 24-character C-locale local time ("Wed Dec 16 13:26:06 2026").
std::string UpdatedStatusText(std::time_t when);

// ---- The recovery wizard ----------------------------------------------------------------------

// A serial number as the wizard takes it: exactly 12 hexadecimal digits, six pairs, first pair
// first. Anything else is refused, so that no pair silently becomes 00 and aims at another node.
std::optional<nodemanager::MacAddress> SerialNumberMac(std::string_view text);

enum class RecoverySend { None, FactoryDefaults, RecoveryRequest };
struct SelectedRecovery {
    RecoverySend send = RecoverySend::None;
    uint8_t typeCode = 0;              // what the recovery request carries
    const char* resultText = nullptr;  // null: no box
};
// The selected-node form of the wizard, by the selected type.
SelectedRecovery SelectedRecoveryOf(uint8_t selectedType);

struct RecoveryChoice {
    const char* name;
    uint8_t typeCode;  // 0 for the ODE's factory defaults
};
// The no-selection form's choices, in the order offered.
const std::vector<RecoveryChoice>& RecoveryChoices();

}  // namespace fleetscope
