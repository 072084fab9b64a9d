#pragma once
// What Streamward works out, free of windows and sockets: its adapter list and the lines it shows
// of it, the record it starts from, the settings the dialog validates into the record, whether a
// save must validate again, and the ramp of the check.
#include "netsvc/NetworkAdapters.h"
#include "toolshared/InterfaceSettings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace streamward {

inline constexpr const char* STREAMWARD_CAPTION = "Streamward";
inline constexpr const char* SYSTEM_ERROR_TEXT = "Erreur système.";
inline constexpr const char* NETWORK_ERROR_TEXT = "Erreur réseau.";
inline constexpr const char* SELECTION_ERROR_TEXT = "Erreur : sélection réseau.";
inline constexpr const char* MODE_ERROR_TEXT = "Erreur : mode sACN.";
inline constexpr const char* UNIVERSE_ERROR_TEXT = "Erreur : Univers.";
inline constexpr const char* UNICAST_ERROR_TEXT = "Erreur : Unicast Address .";

// The mode list's entries: an empty one (no mode), then the record's modes by their numbers.
inline constexpr int MODE_ENTRY_NONE = 0;
inline constexpr int MODE_ENTRY_UNICAST = SACN_MODE_UNICAST;
inline constexpr int MODE_ENTRY_BROADCAST = SACN_MODE_BROADCAST;
inline constexpr int MODE_ENTRIES = 3;

// One adapter of the scan as this program keeps it: every adapter but the loopback ones, also one
// without an IPv4 address (whose address texts stay empty).
struct SacnAdapter {
    std::string adapterName;   // the interface name, what the record keeps
    std::string friendlyName;  // its alias, else its name
    std::string description;
    uint32_t interfaceType = 0;  // IANA
    bool up = false;
    bool hasIpv4 = false;
    uint32_t address = 0;  // network order
    uint32_t mask = 0;
    uint8_t hardwareAddress[8] = {};
    uint32_t hardwareAddressLength = 0;
};

std::vector<SacnAdapter> SacnAdapters(const std::vector<netsvc::NetworkAdapter>& scanned);
// The adapter list's line: name, description, type, state and address in fixed columns, trimmed.
std::string AdapterLine(const SacnAdapter& adapter);
// The first adapter whose name is the record's adapterName; -1 when none.
int SelectedAdapterIndex(const std::vector<SacnAdapter>& adapters, const SacnInitRecord& record);

// The record the program starts from. A file the settings reader refuses (missing, a folder, of
// another length) gives a fresh record, which this program then repairs on its save; only a folder
// that cannot be resolved fails (error). A record without a source CID gets a new one, so that its
// save and the engine after it send with the same one.
enum class StartRecord { Ok, NoFolder, NoCid };
StartRecord LoadStartRecord(SacnInitRecord& record, std::string& path, std::string& error);

// What the dialog holds when it validates.
struct SacnDialogValues {
    int adapterIndex = -1;  // the list's selection, -1 for none
    int modeEntry = -1;     // the mode list's selection, -1 for none
    std::string universeText;
    bool targetEmpty = true;  // the four target fields are empty
    uint32_t target = 0;      // the target entry's value, network order
};

// A unicast target the test can reach: none of 0.x, 127.x, 224.0.0.0 and up (255.255.255.255
// among them), nor the adapter's own directed broadcast.
bool UsableUnicastTarget(uint32_t target, const SacnAdapter& adapter);

// Fills the record from the dialog (universe, mode, the adapter's texts and identity, the unicast
// target); nothing when it refuses, and then the box text. needAddress: an adapter without an IPv4
// address is refused (a check, or a save with sACN enabled: the record would name no address).
// enabled and validated are not touched.
std::optional<std::string> ValidateSacnSettings(const SacnDialogValues& values,
                                                const std::vector<SacnAdapter>& adapters, bool needAddress,
                                                SacnInitRecord& record);

// A save must validate again when the record was never validated, when what the dialog shows is
// not what the record holds, or when sACN is to be enabled on a record that names no address.
bool SaveNeedsValidation(const SacnDialogValues& values, const std::vector<SacnAdapter>& adapters, bool enabled,
                         const SacnInitRecord& record);

// The check's ramp: levels 0, 1 ... 128, 128, 127 ... 0, one a tick (258 ticks).
inline constexpr int RAMP_TOP = 128;
inline constexpr int RAMP_PACKETS = 2 * (RAMP_TOP + 1);
class SacnRamp {
public:
    uint8_t Level() const { return m_level; }
    bool Rising() const { return m_rising; }
    // After the level was sent: false when the ramp has ended.
    bool Advance();

private:
    uint8_t m_level = 0;
    bool m_rising = true;
};

}  // namespace streamward
