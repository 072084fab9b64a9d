#pragma once
// The detection process: the three probes (sACN settings, an Art-Net node, FTDI USB devices), the
// family decision and the detection record. Nothing here knows of windows: the choice between
// ambiguous USB devices is asked through a callback that the program supplies.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engines/common/contract/DmxRecords.h"
#include "toolshared/InterfaceSettings.h"
#include "engines/ftdi/FtdiDriver.h"
#include "netsvc/NetworkAdapters.h"

namespace detect {

// The rows of the choice dialog; row 0 is empty and chooses nothing.
inline constexpr const char* INTERFACE_CHOICE_ROWS[] = {
    "",
    "ZENODAR OPEN DMX USB",
    "Electroconcept Open Dmx",
    "Eurolite USB-DMX512 Update/Ad",
    "Eurolite USB-DMX512 Pro Cable",
    "Eurolite USB-DMX512 Pro MK2",
};
inline constexpr int INTERFACE_CHOICE_ROW_COUNT = 6;

inline constexpr const char* MODEL_OPEN_DMX = "ZENODAR OPEN DMX USB";
inline constexpr const char* MODEL_DMX_USB_PRO = "ZENODAR DMX USB PRO";
inline constexpr const char* MODEL_DMX_USB_PRO_MK2 = "ZENODAR DMX USB PRO Mk2";
// An FT232R that calls itself this could be any of the cables in the choice list.
inline constexpr const char* AMBIGUOUS_FT232R_DESCRIPTION = "FT232R USB UART";
inline constexpr const char* PRO_MK2_DESCRIPTION = "DMX USB PRO Mk2";

struct InterfaceChoice {
    bool accepted = false;  // OK rather than Cancel (or no dialog at all)
    int row = -1;           // the selected row; -1 when none
};
// Asked with the device's own description (8-bit text).
using InterfaceChooser = std::function<InterfaceChoice(const std::string& deviceText)>;
using FtdiLoader = std::function<ftdi::FtdiLoad()>;

struct DetectSession {
    // "<UserMainFolder>/System/ApplData"; empty when the user main folder is not set.
    std::string applDataFolder;
    FtdiLoader loadFtdi = ftdi::LoadFtdiDriver;
    InterfaceChooser choose;
    // How long the Art-Net probe waits for the node: rounds of a fixed wait.
    int pollRounds = 6;
    int pollRoundMs = 500;

    DmxDevDetectRecord record{};
    std::string chosenDeviceText;
    SacnInitRecord sacnSettings{};
    ArtNetInitRecord artNetSettings{};
    bool nodeFound = false;
    std::vector<netsvc::NetworkAdapter> adapters;
    std::vector<netsvc::NeighbourEntry> neighbours;
};

// 1 usable, 0 not configured, -1 error.
int DetectSacn(DetectSession& session);
// Nodes found (0 or 1), -1 error.
int DetectArtNetNode(DetectSession& session);
// FTDI devices attached, -1 when the library is there but unusable.
int CountFtdiDevices(DetectSession& session);
// For exactly one FTDI device: 11, 12, 15, 32, or 1 when the device list cannot be read.
int ClassifyFtdiDevice(DetectSession& session);

// The family from the three probe results; runs the FTDI classification when it decides.
int DecideDetectResult(DetectSession& session, int sacn, int artNet, int ftdiCount);

// Resets the record, runs the probes, decides, writes DmxDevDetect.bin; returns the exit code.
int RunDetection(DetectSession& session);

}  // namespace detect
