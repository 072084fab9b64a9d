/*
 * Holds constants alone: numeric identifiers for windows, menu entries and socket events, and the
 * wording for the frame, dialogs, prompts and recovery steps. Nothing here runs or keeps state.
 * Because the constants are inline, every source file that includes the header shares one object
 * per constant instead of getting its own copy, which needs C++17 or later. Some texts are
 * complete, some are printf-style formats that need an argument, and some are prefixes or suffixes
 * that expect a value beside them, so the shape of a string matters as much as its wording.
 */
#pragma once
// Fleetscope's own texts, exactly as the user sees them (leading and trailing blanks included),
// and the identifiers of its windows, menus and socket events.
namespace fleetscope {

// The node vendor's word wherever a text names the vendor.
inline constexpr const char* VENDOR_WORD = "ZENODAR";
// The version is text, not a number. An ordinary string comparison would put "1.100" before
// "1.93", since '1' sorts below '9', so ordering versions needs the parts compared as numbers.
inline constexpr const char* PROGRAM_VERSION = "1.93";

// ---- Identifiers --------------------------------------------------------------------------------
inline constexpr int ID_MAIN_DIALOG = 10000;
// The identifiers are plain ints, so the compiler won't notice two that share a value; check a new
// one against the whole block, including 5006 and 20012, which lie outside the 10000 range.
inline constexpr int ID_DEVICE_LIST = 10001;
inline constexpr int ID_MAIN_FRAME = 10005;
inline constexpr int ID_STATUS_BAR = 10006;
inline constexpr int ID_CONFIG_DIALOG = 10008;
inline constexpr int ID_DISCOVERY = 10009;
inline constexpr int ID_CONFIGURE = 10010;
inline constexpr int ID_CLEAR_LIST = 10011;
inline constexpr int ID_INFO_TEXT = 10020;
inline constexpr int ID_MENU_ODE_FIRMWARE_RECOVERY = 10022;
inline constexpr int ID_MENU_TROUBLESHOOTING = 10026;
inline constexpr int ID_MENU_RECOVERY = 10027;
inline constexpr int ID_MENU_ARTNET_TEST = 10028;
inline constexpr int ID_MENU_EXIT = 5006;
inline constexpr int ID_RESET_NODE = 20012;
// The socket events: the 3330 socket and the 3333 socket.
inline constexpr unsigned SOCKET_EVENT_3330 = 70001;
// Both event numbers are above 65535 and need more than 16 bits. Cut to 16 bits, 70001 would
// become 4465 and 70007 would become 4471, so keep them in a full unsigned.
inline constexpr unsigned SOCKET_EVENT_3333 = 70007;

// ---- The frame --------------------------------------------------------------------------------
inline constexpr const char* CLIENT_STATUS_TEXT = " FSU Client IP: ";
// Ends in a blank so that a value appended to it stands apart from the colon.
inline constexpr const char* UPDATED_STATUS_TEXT = "Updated: ";
inline constexpr const char* MENU_FILE = "File";
inline constexpr const char* MENU_ARTNET = "Artnet";
inline constexpr const char* MENU_HELP = "Help";
inline constexpr const char* MENU_ODE_FIRMWARE_RECOVERY = "ODE Emergency Firmware Recovery ... ";
inline constexpr const char* MENU_RECOVERY = "Recovery ... ";
inline constexpr const char* MENU_EXIT = "Exit";
inline constexpr const char* MENU_ARTNET_TEST = "Artnet Test ... ";
inline constexpr const char* MENU_TROUBLESHOOTING = "Troubleshooting Tips ...";

// ---- The main dialog --------------------------------------------------------------------------
inline constexpr const char* DISCOVERY_LABEL = "Discovery";
inline constexpr const char* CONFIGURE_LABEL = "Configure ...";
inline constexpr const char* CLEAR_LIST_LABEL = "Clear List";
inline constexpr const char* DEVICE_LIST_TIP = "Device List";
inline constexpr const char* DATAGATE_TITLE = " Datagate Configuration : ";
// Spells the vendor's word out instead of building on VENDOR_WORD, as do the troubleshooting, mode
// and recovery choice texts. Changing VENDOR_WORD alone leaves these as they are.
inline constexpr const char* PRODUCT_LABEL = "ZENODAR ODE";
inline constexpr const char* WEB_SCHEME = "http://";
// Opens with a blank and a line break, so it can be joined directly to a message: "Searching"
// becomes "Searching", a blank, then "... Please wait ..." on the next line.
inline constexpr const char* DISCOVERY_WAIT_SUFFIX = " \n... Please wait ...";
// Takes exactly one string argument for %s. With "ABC" the first line reads "Looking for connected
// ABC Devices".
inline constexpr const char* DISCOVERY_MESSAGE_FORMAT = "Looking for connected %s Devices  \nPlease wait ... ";
inline constexpr const char* NO_NETWORK_CAPTION = "Warning: No Valid Ethernet Connection detected ";
inline constexpr const char* NO_NETWORK_TEXT =
    " FSU could not detect a Valid Ethernet Connection. \n Please ensure a network cable is connected & your "
    "connection is active \n Try again ";
inline constexpr const char* NO_DEVICE_CAPTION = "No Device Found";
// A format with a single %s, placed after "check on"; an empty argument leaves "(check on )" in
// the text. Any literal percent sign added here must be written as %%. The pieces are joined with
// nothing between them, so the blank before each closing quote keeps words apart.
inline constexpr const char* TROUBLESHOOTING_FORMAT =
    "\n \t\t TROUBLESHOOTING TIPS:-\n \n - Ensure your PC is on the same subnet as your ZENODAR device \n \n - If "
    "connected directly to this PC, put PC on a static IP address of 10.0.0.7 or similar \n \n - If possible isolate "
    "your network from Artnet/other Traffic \n - Ensure the accessory is powered on and is connected to your network "
    "\n - The Link LED is Active \n - The firmware on the device is the latest (check on %s) and supports FSU \n - Try "
    "resetting the device (power off/on) and try again ";

// ---- Selection and actions --------------------------------------------------------------------
inline constexpr const char* SELECTED_CONFIGURE_LABEL = " Configure ...";
inline constexpr const char* UPDATE_FIRMWARE_LABEL = " Update Firmware ...";
inline constexpr const char* UPDATE_LABEL = "Update ...";
inline constexpr const char* CONFIGURATION_WARNING_CAPTION = " Configuration Warning ";
inline constexpr const char* NO_PROFILES_TEXT = " Sorry can't Configure Device \n  No Profiles to dsiplay ";
inline constexpr const char* UNABLE_TO_CONFIGURE_TEXT = " Unable to configure selected Device from FSU ";
inline constexpr const char* WING_RESET_CAPTION = "Wing Reset Information";
// The two procedures aren't interchangeable: the first ends at C1 and is saved with Back and GO,
// the second ends at C2 and is saved with buttons 56 and 57.
inline constexpr const char* WING_RESET_TEXT =
    "Wing detected in Factory mode \nPlease follow the following procedure to reset it: \n\n---DARUDEZA ZUDI---- "
    "\nPower off.  Wait 3-4 seconds. Press and hold down Page Up, Page Dn, Back and GO, all at once. Power back up "
    "with them pressed still.  Hold a few seconds. It should go thru 8.8's for a moment and then get to a mode where "
    "it says C0, C1 or C2.  A Darudeza Zudi needs to be told it's C1.   Use Page Dn to cycle through the choices, then "
    "when you get the right one, Back and GO together to save.  Then recycle power. \n\n----SHORTCUT WING----- "
    "\nPower off. Wait 3-4 seconds. Press and hold down buttons 56-60 all at once. Power back up with them pressed "
    "still.  Hold a few seconds. It should go thru 8.8's for a moment and then get to a mode where it says C0, C1 or "
    "C2.  A Shortcut  Wing needs to be told it's C2.  Use Buttons 59 to cycle through the choices, then when you get "
    "the right one, press 56 and 57 together to save.  Then recycle power. ";
inline constexpr const char* RESET_OUTPUT_ENTRY = "Reset Output";
inline constexpr const char* FACTORY_RESET_ENTRY = "FACTORY RESET";
inline constexpr const char* ODE_DIALOG_TITLE = " ODE Configuration ";
inline constexpr const char* DARUDEZA_ZUDI_TITLE = "Darudeza Zudi Configuration";
inline constexpr const char* WING_DIALOG_TITLE = " Wing Configuration ";
inline constexpr const char* SHORTCUT_WING_TITLE = "Shortcut Wing Configuration";
inline constexpr const char* PROGRAM_WING_TITLE = "Program Wing Configuration";
inline constexpr const char* ZENODAR_MODE = "ZENODAR Mode";

// ---- The recovery wizard ----------------------------------------------------------------------
inline constexpr const char* RECOVERY_BUSY_TEXT = "Recovery in progress... \n... Please wait ...";
inline constexpr const char* RECOVERY_CAPTION = "Recovery";
// The trailing blank is the only difference from RECOVERY_CAPTION; the ODE pair below differs in
// the same way.
inline constexpr const char* RECOVERY_RESULT_CAPTION = "Recovery ";
inline constexpr const char* RECOVERY_CONFIRM_TEXT =
    "Please confirm if you wish to proceed with Recovery on selected Device?  \n\n Warning: This will Reset IP "
    "address on the device ";
inline constexpr const char* RECOVERY_CHOICE_TEXT = " Please select the ZENODAR Device you wish to Recover: \n\n ";
inline constexpr const char* ODE_SERIAL_TEXT =
    "Please Enter your ODE Serial No  here: \nEnter exactly as shown under ODE (Serial No) \n\nWarning: This will "
    "change IP to default & reset config ";
inline constexpr const char* ODE_RECOVERY_CAPTION = "ODE Recovery";
inline constexpr const char* ODE_RECOVERY_RESULT_CAPTION = "ODE Recovery ";
inline constexpr const char* ODE_SERIAL_INVALID_TEXT =
    "Serial No. entered is not valid. \n\n Good Example: 0050C2071234 \n\n Please Try Again  ";
inline constexpr const char* ODE_RECOVERY_SENT_TEXT =
    "Recovery Configuration Sent to ODE. \nPlease Click OK to Discover ...  ";
// Warns only about the IP address, whereas ODE_SERIAL_TEXT also announces a configuration reset,
// so one prompt can't stand in for the other.
inline constexpr const char* DEVICE_SERIAL_TEXT =
    "Please Enter your Device's serial no  here: \nEnter exactly as shown on label or Home-page \n\nWarning: This "
    "will change IP address to default ";
// Same words as ODE_SERIAL_INVALID_TEXT with different blanks; a change of wording or of the
// example has to be made in both.
inline constexpr const char* DEVICE_SERIAL_INVALID_TEXT =
    "Serial No. entered is not valid.  \n\n Good Example: 0050C2071234 \n\n  Please Try Again ";
inline constexpr const char* DEVICE_SERIAL_INVALID_CAPTION = "Factory Reset ";
inline constexpr const char* DEVICE_RECOVERY_SENT_TEXT =
    "Recovery Configuration Sent to Device with entered serial no. \nPlease Click OK to Discover ...  ";
// Matches the first four characters of the twelve-character example 0050C2071234, leaving eight to
// type.
inline constexpr const char* SERIAL_INITIAL_TEXT = "0050";
// The recovery form's discovery: a blank message and a pause for the node to come back.
inline constexpr const char* RECOVERY_DISCOVERY_MESSAGE = " ";
// In milliseconds, so 5000 is five seconds.
inline constexpr int RECOVERY_DISCOVERY_PAUSE_MS = 5000;

// The settings store's machine key and the vendor's addresses kept there (unset: empty).
inline constexpr const char* MACHINE_KEY_PATH = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion";
// The name under which an address is looked up, not the address itself.
inline constexpr const char* VENDOR_WEB_SITE_VALUE = "NodeVendorWebSite";

}  // namespace fleetscope
