#pragma once
// What the two wing dialogs share: their texts, the conversion of the wing's Windows-1252 texts,
// the wing's family check and the close that rebuilds the device list.
#include <wx/string.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "nodemanager/NodeNetworkManager.h"

class wxDialog;
class wxRect;

namespace fleetscope {

class MainDialog;

inline constexpr const char* ERROR_CAPTION = "ERROR";
inline constexpr const char* DARUDEZA_ZUDI_NAME = "DARUDEZA ZUDI";
inline constexpr const char* WING_ADDRESS_INVALID_TEXT = " IP address entered is not valid. \nPlease reset IP  ";
inline constexpr const char* WING_CHANNELS_INVALID_TEXT =
    "Invalid Values detected in Channels. \nPlease Adjust channels so that they are within valid range [1 - 512] ";
inline constexpr const char* WING_DUPLICATES_TEXT =
    "Please Adjust channels so that no duplicates exist \nThe Following channels occur more than once \n ";
inline constexpr const char* REBOOT_CAPTION = "Please reboot ";
inline constexpr const char* WING_REBOOT_TEXT =
    " IP Change Detected \n Please reboot Darudeza Zudi (power down/power up) \n For changes to take effect \n\n\n "
    "Please Click OK, after rebooting ";
inline constexpr const char* SWING_REBOOT_TEXT =
    " IP Change Detected \n Please reboot Wing (power down/power up) \n For changes to take effect \n\n\n "
    "Please Click OK, after rebooting ";
inline constexpr const char* VERIFYING_CAPTION = "Verifying Configurations";
inline constexpr const char* VERIFYING_TEXT = "Please wait a moment \n Verifying Configurations with Wing";
inline constexpr const char* CONFIG_SET_CAPTION = " Config Set ";
inline constexpr const char* CONFIG_SET_TEXT = " SUCCESS \n Values Set successfuly";
inline constexpr const char* WING_WARNING_CAPTION = "Configuration Warning";
inline constexpr const char* SET_CONFIGURATION_FAILED_TEXT =
    " Set configuration Failed  \n Could not verify Set Configuration .. \n Keys not saved on Wing";
inline constexpr const char* UPDATING_DEVICE_LIST_CAPTION = "Updating Device List";
inline constexpr const char* WING_RESYNC_TEXT =
    " Resynchronizing to adjust for new IP address on the Wing. \n This will only take a few seconds, please stand by.";
inline constexpr const char* SWING_RESYNC_TEXT =
    " Resynchronizing to adjust for new IP address on that Wing. \n This will only take a few seconds, please stand "
    "by.";
inline constexpr const char* SWING_INVALID_ADDRESS_TEXT = " INVALID IP Value. Please Reset ";
inline constexpr const char* PLAYBACK_FILE_FILTER = "Binary files (*.bin)|*.bin";
inline constexpr const char* DATA_SAVED_CAPTION = " Data Saved ";
inline constexpr const char* DATA_SAVED_TEXT = " SUCCESS \n Data has been saved Succesfully";
inline constexpr const char* DATA_LOADED_CAPTION = " Data Loaded ";
inline constexpr const char* DATA_LOADED_TEXT = " SUCCESS \n Data has been Loaded Succesfully";
inline constexpr const char* CORRUPT_FILE_CAPTION = "Error Loading Data ";
inline constexpr const char* CORRUPT_FILE_TEXT = "Corrupt Data / Incorrect File Loaded.\n Try Again";
inline constexpr const char* FILE_ERROR_CAPTION = "Error";

// The wing's texts (Windows-1252) in an entry and back.
wxString WingText(const std::string& recordText);
std::string RecordText(const wxString& text);

// The dialogs' designed waits block the window thread (events run only where they pump).
void Sleep(int ms);
// "x,y,width,height" for the test-mode place lines.
std::string PlaceText(const wxRect& rect);

// Lets pending window events run once (socket replies among them).
void PumpWindowEvents();

// Whether a listed device of one of these types has this (non-zero) MAC.
bool IsDeviceOfType(const nodemanager::NodeNetworkManager& manager, const nodemanager::MacAddress& mac,
                    std::initializer_list<uint8_t> types);

// The file error as the toolkit words it, with the system's reason.
std::string FileErrorText(const char* format, const std::string& path);

// Every way out of a wing dialog: its modal loop ended (or the dialog hidden), the device list
// cleared, steps of 1 ms under "Updating Device List" when above 0, then a discovery.
void ResynchroniseDeviceList(wxDialog& dialog, MainDialog& mainDialog, int steps, const char* text);

}  // namespace fleetscope
