/*
 * Turns a discovered node's record into what the window shows for it, and holds the small
 * conversions the list, the discovery and the recovery wizard need. DescribeSelection is the hub:
 * it sets the usual button label, looks the type code up in two constant tables, and falls back to
 * a switch for the families with code of their own. The helpers it calls fill the same
 * SelectionView, so a field they leave alone keeps its default or that usual label. The functions
 * change no shared state; their results depend on the arguments and, for the updated line, on the
 * local time zone.
 */
#include "fleetscope/NodeSelection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fleetscope/FleetscopeTexts.h"
#include "platform/TextCodec.h"

namespace fleetscope {

namespace {

using nodemanager::MacAddress;
using nodemanager::NodeDeviceRecord;

// printf into a string; every format here is one of the program's own.
template <typename... Args> std::string Format(const char* format, Args... args)
{
    // The result is cut at 1023 characters, since snprintf keeps the last byte of the buffer for
    // the terminator. Arguments go through C varargs, so a std::string has to be passed as
    // c_str().
    char text[1024];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// The families whose only configuration is their web page.
struct WebPageFamily {
    uint8_t typeCode;
    const char* format;  // %s: the web address
};
// Each format takes exactly one string. A type code belongs in one place only: this table is
// searched first, so a code repeated in VERSIONED_FAMILIES or in DescribeSelection's switch would
// not be reached there.
constexpr WebPageFamily WEB_PAGE_FAMILIES[] = {
    {3, "Please point your web browser to %s to configure Ethergate  "},
    {10, "Please point your web browser to %s to configure Datagate MK2  "},
    {12, "Please point your web browser to %s to configure V-Adavirod OR2  "},
    {14, "Please point your web browser to %s to configure Storm24  "},
    {15, "Please point your web browser to %s to configure Vevadezir  "},
    {21, "Please point your web browser to %s to configure Rezovudi  "},
    {22, "Please point your web browser to %s to configure Splay  "},
};

// The families that report their major version in the plug-in byte (0: the node needs a
// firmware update) and restore themselves from their web page.
struct VersionedFamily {
    uint8_t typeCode;
    const char* configureFormat;  // "Firmware Version %d.%d ..." with major, firmware and the address
    const char* restoreFormat;    // red; %s: the address
};
// The formats are filled blindly by DescribeVersioned, so each row must keep the argument order:
// two integers and then the address in the first text, the address alone in the second.
constexpr VersionedFamily VERSIONED_FAMILIES[] = {
    {13, "Firmware Version %d.%d \nPlease point your web browser to %s to configure E3  ",
     "E3 requires Firmware Update \nPlease point your web browser to %s to restore E3"},
    {17, "Firmware Version %d.%d \nPlease point your web browser to %s to configure ODE  ",
     "ODE requires Firmware Update \nPlease point your web browser to %s to restore ODE"},
    {18, "Firmware Version %d.%d \nPlease point your web browser to %s to configure Vevadezir Mini  ",
     "Vevadezir Mini requires Firmware Update \nPlease point your web browser to %s to restore"},
    {19, "Firmware Version %d.%d \nPlease point your web browser to %s to configure Duzur 8  ",
     "Duzur 8 requires Firmware Update \nPlease point your web browser to %s to restore"},
    {20, "Firmware Version %d.%d \nPlease point your web browser to %s to configure Pixel Port  ",
     "Pixel Port requires Firmware Update \nPlease point your web browser to %s to restore"},
    {23, "Firmware Version %d.%d \nPlease point your web browser to %s to configure Zizad Uvizez",
     "Zizad Uvizez requires Firmware Update \nPlease point your web browser to %s to restore"},
    {24, "Firmware Version %d.%d \nPlease point your web browser to %s to configure Didaz Urir",
     "Didaz Urir requires Firmware Update \nPlease point your web browser to %s to restore"},
    {25, "Firmware Version %d.%d \nPlease point your web browser to %s to configure Zeverer8",
     "Zeverer8 requires Firmware Update \nPlease point your web browser to %s to restore"},
};

// The detour record's starts: two 32-bit little-endian numbers, listening then sending.
uint32_t DetourStart(const std::array<uint8_t, nodemanager::DETOUR_SETTINGS_LENGTH>& detour, std::size_t at)
{
    // The top byte is widened to unsigned before its shift, because a value of 0x80 or more moved
    // up 24 bits would not fit a signed int. Bytes FF 01 00 00 give 0xFF + 0x100 = 511.
    return detour[at] | detour[at + 1] << 8 | detour[at + 2] << 16 | static_cast<uint32_t>(detour[at + 3]) << 24;
}

void DescribeVersioned(const VersionedFamily& family, const NodeDeviceRecord& record, const std::string& web,
                       SelectionView& view)
{
    // Set ahead of the test, so the recovery entry is offered whether or not the node needs an
    // update.
    view.recoveryMenu = true;
    // The ODE Mk2 tells its need by the protocol byte, the others by a zero major version.
    const bool needsUpdate = family.typeCode == 17 ? record.protocol == 4 : record.activePlugin == 0;
    if (needsUpdate) {
        // Only this branch replaces the label and the colour; the other one keeps the label
        // DescribeSelection stored and the default blue. The dialog stays None in both, as these
        // nodes are handled in the browser.
        view.text = Format(family.restoreFormat, web.c_str());
        view.red = true;
        view.configureLabel = UPDATE_LABEL;
    } else {
        // The firmware byte is the whole minor number here: major 1 with firmware 12 reads "1.12".
        // OdeInfoText splits the same byte into tens and units instead.
        view.text = Format(family.configureFormat, record.activePlugin, record.firmware, web.c_str());
    }
}

void DescribeOde(const NodeDeviceRecord& record, const std::string& productLabel, SelectionView& view)
{
    // Both recovery entries are enabled before the early return below, so a node that waits for
    // its firmware still offers them.
    view.odeFirmwareRecoveryMenu = true;
    view.recoveryMenu = true;
    if (record.protocol == 4) {
        view.text = productLabel + " requires Firmware Update \nClick on [Update Firmware] to upload firmware to " +
                    productLabel;
        // The dialog is left at None on this path, so the view prepares no Ode dialog while the
        // update is due.
        view.red = true;
        view.configureLabel = UPDATE_FIRMWARE_LABEL;
        return;
    }
    view.text = OdeInfoText(record, productLabel);
    view.dialog = FamilyDialog::Ode;
}

}  // namespace

std::string WebAddressOf(const NodeDeviceRecord& record)
{
    return WEB_SCHEME + record.peerAddress.text;
}

std::string OdeInfoText(const NodeDeviceRecord& record, const std::string& productLabel)
{
    // The byte holds the version times ten: 43 gives 43 / 10 = 4 and 43 % 10 = 3, shown as "4.3".
    // The label is joined on rather than formatted, so a percent sign in it does no harm.
    std::string text = productLabel + Format(" Firmware Version: %d.%d   ", record.firmware / 10, record.firmware % 10);
    if (record.typeCode == 11)
        text += " (Rev. B) ";
    // A plug-in number outside 2 to 5 adds no line, and the text ends after the version.
    switch (record.activePlugin) {
    case 2:
        text += "\n-- Active Plugin: Crossover Merge";
        break;
    case 3:
        // The starts are stored from 0 and shown from 1, so a stored 511 reads 512. The listening
        // start is at byte 0 of the record and the sending start at byte 4.
        text += Format("\n-- Active Plugin: DMX Detour \"Listening to %u and Sending to %u\" ",
                       DetourStart(record.detourSettings, 0) + 1, DetourStart(record.detourSettings, 4) + 1);
        break;
    case 4:
        text += "\n-- Active Plugin: RDM Plugin";
        break;
    case 5:
        text += "\n-- Active Plugin: HTP Merge Extend";
        break;
    default:
        break;
    }
    return text;
}

std::string DatagateProfileText(const NodeDeviceRecord& record)
{
    // For a Datagate this field carries the current profile, counted from 0: 0 to 10 are shown as
    // 1 to 11, and anything higher reads " None".
    const uint8_t activeProfile = record.portDirection;
    if (activeProfile > 10)
        return " None";
    // The profile's name: its first 16 bytes, unterminated when it fills them.
    const auto* name = reinterpret_cast<const char*>(record.datagateProfile.data());
    // The length is bounded before the copy, because Format's %s needs a terminator that a full
    // 16-byte name does not have.
    const std::string shown(name, strnlen(name, 16));
    return Format("[%d] %s", activeProfile + 1, shown.c_str());
}

std::string WingInfoText(uint8_t activePlugin, uint8_t firmware, uint8_t mode)
{
    // An unknown mode gives an empty text, but DescribeSelection still enables the recovery entry
    // and picks the dialog.
    if (mode > 1)
        return {};
    // A non-zero plug-in byte marks the revB board and is its major version, printed in decimal: 3
    // and 4 read "3.4".
    if (activePlugin != 0)
        return mode == 0
                   ? Format("Wing (revB) Firmware Version: %d.%d    \nWing Mode: %s", activePlugin, firmware,
                            ZENODAR_MODE)
                   : Format("Wing (revB) Firmware Version: %d.%d    \nWing Mode: ARTNET Mode", activePlugin, firmware);
    // The older board packs both parts of its version into one byte, a hexadecimal digit each:
    // 0x2A splits into 2 and 10 and reads "2.A".
    const int high = firmware >> 4, low = firmware & 0x0F;
    return mode == 0 ? Format("Wing Firmware Version: %x.%X    \nWing Mode: %s", high, low, ZENODAR_MODE)
                     : Format("Wing Firmware Version: %X.%X    \nWing Mode: ARTNET Mode", high, low);
}

SelectionView DescribeSelection(const NodeDeviceRecord& record, const std::string& productLabel,
                                const std::string& webAddress)
{
    SelectionView view;
    // Stored first because most branches keep it; only the firmware update cases overwrite it.
    view.configureLabel = SELECTED_CONFIGURE_LABEL;
    const uint8_t type = record.typeCode;
    for (const WebPageFamily& family : WEB_PAGE_FAMILIES)
        if (family.typeCode == type) {
            view.text = Format(family.format, webAddress.c_str());
            return view;
        }
    for (const VersionedFamily& family : VERSIONED_FAMILIES)
        if (family.typeCode == type) {
            DescribeVersioned(family, record, webAddress, view);
            return view;
        }
    // Reached only by types found in neither table. An unknown type leaves with an empty text, the
    // usual label, no recovery entry and no dialog.
    switch (type) {
    case 4:
    case 11:
        DescribeOde(record, productLabel, view);
        break;
    case 5:
        view.text = Format("Firmware Version: %d.%d     \nActive Profile: %s", record.firmwareMajor,
                           record.firmwareMinor, DatagateProfileText(record).c_str());
        view.dialog = FamilyDialog::Datagate;
        break;
    // A wing in factory mode shows its address and can be recovered, but gets no dialog.
    case 6:
        view.text = Format("Wing detected in Factory mode: %s", webAddress.c_str());
        view.recoveryMenu = true;
        break;
    case 7:
    case 8:
    case 9:
        // In a wing's record the port direction field is read as the mode, where a Datagate's is
        // read as the profile.
        view.text = WingInfoText(record.activePlugin, record.firmware, record.portDirection);
        view.recoveryMenu = true;
        view.dialog = type == 7 ? FamilyDialog::DarudezaZudi : FamilyDialog::Wing;
        break;
    default:
        break;
    }
    return view;
}

uint8_t RefreshCodeToIndex(uint8_t code)
{
    // The code is turned into a period and then into a rate, rounded to the nearest whole number.
    // Code 8 gives 2.05 * 8 + 23 = 39.4, then 1000 / 39.4 = 25.38, so index 25.
    const float v = 2.05f * static_cast<float>(code) + 23.0f;
    const float r = 1000.0f / v;
    // The largest rate comes from code 0, 1000 / 23 = 43.48, so the narrowing to a byte cannot
    // overflow. That 43 is above 40 and becomes 41, the last choice.
    const auto index = static_cast<uint8_t>(static_cast<int>(std::floor(r + 0.5f)));
    return index > 40 ? 41 : index;
}

std::string DiscoveryMessage(const std::string& message)
{
    // A message of a single blank counts as given: it gets the suffix, not the default text.
    if (!message.empty())
        return message + DISCOVERY_WAIT_SUFFIX;
    return Format(DISCOVERY_MESSAGE_FORMAT, VENDOR_WORD);
}

std::string TroubleshootingText(const std::string& vendorWebSite)
{
    const std::string format = TROUBLESHOOTING_FORMAT;
    // The address is spliced in at the marker instead of being printed, so neither its length nor
    // a percent sign matters. TROUBLESHOOTING_FORMAT must contain "%s", because both cuts are made
    // from its position.
    const std::size_t at = format.find("%s");
    return format.substr(0, at) + vendorWebSite + format.substr(at + 2);
}

std::string MacColumnText(const MacAddress& mac)
{
    // Zero padding keeps two digits per byte, so the text is always 12 long and is a form
    // SerialNumberMac accepts back.
    return Format("%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
}

bool CompareByMac(const NodeDeviceRecord& a, const NodeDeviceRecord& b)
{
    // memcmp compares bytes as unsigned, so 0xC2 sorts after 0x50. Equal addresses give false both
    // ways, as a sort's ordering requires.
    return std::memcmp(a.mac.data(), b.mac.data(), a.mac.size()) < 0;
}

std::string UpdatedStatusText(std::time_t when)
{
    std::tm local{};
    // The reentrant form writes into our own struct rather than the C library's shared one.
    localtime_r(&when, &local);
    char text[32];
    // asctime's layout, which is the C locale's whatever the user's locale says.
    static const char* const DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The day's width of 3 supplies the blank after the month: 16 gives "Dec 16" and 9 gives "Dec
    // 9", which keeps the text at 24 characters for four-digit years. tm_year counts from 1900, so
    // 126 is 2026.
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", DAYS[local.tm_wday % 7],
                  MONTHS[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  1900 + local.tm_year);
    return std::string(UPDATED_STATUS_TEXT) + text;
}

std::optional<MacAddress> SerialNumberMac(std::string_view text)
{
    // Checked before any digit is read: the loop below reaches index 11 and relies on it.
    if (text.size() != 12)
        return std::nullopt;
    MacAddress mac{};
    for (std::size_t i = 0; i < mac.size(); ++i) {
        const int high = platform::HexDigitValue(text[2 * i]), low = platform::HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Two digits make one byte, the high one first: "C2" is 12 * 16 + 2 = 194, or 0xC2.
        mac[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return mac;
}

SelectedRecovery SelectedRecoveryOf(uint8_t selectedType)
{
    using enum RecoverySend;
    // The texts are string literals, so the returned pointer stays valid after the call. A type
    // without a case returns the defaults: nothing to send and no box.
    switch (selectedType) {
    case 4:
    case 11:
        // The ODE is reset by another kind of send, which is why its type code stays 0.
        return {FactoryDefaults, 0, "Recovery request sent to selected ODE. \nPlease Click OK to Discover ...  "};
    case 6:
    case 7:
    case 8:
    case 9:
        // Types 6 to 9 all send code 6, not their own type.
        return {RecoveryRequest, 6,
                "Recovery request sent to selected Wing. \nPlease wait a few seconds and Click OK to Discover ...  "};
    case 13:
        return {RecoveryRequest, 13,
                "Recovery request sent to selected Dazaziviv Ir3. \nPlease wait a few seconds and Click OK to "
                "Discover ...  "};
    case 17:
        return {
            RecoveryRequest, 17,
            "Recovery request sent to selected ODE Mk2. \nPlease wait a few seconds and Click OK to Discover ...  "};
    case 18:
        return {RecoveryRequest, 18,
                "Recovery request sent to selected Vevadezir Mini. \nPlease wait a few seconds and Click OK to "
                "Discover ...  "};
    case 19:
        return {
            RecoveryRequest, 19,
            "Recovery request sent to selected Duzur 8. \nPlease wait a few seconds and Click OK to Discover ...  "};
    case 23:
        return {RecoveryRequest, 23,
                "Recovery request sent to selected Zizad Uvizez. \nPlease wait a few seconds and Click OK to "
                "Discover ...  "};
    case 24:
        return {RecoveryRequest, 24,
                "Recovery request sent to selected Didaz Urir. \nPlease wait a few seconds and Click OK to "
                "Discover ...  "};
    case 25:
        return {
            RecoveryRequest, 25,
            "Recovery request sent to selected Zeverer8. \nPlease wait a few seconds and Click OK to Discover ...  "};
    default:
        return {};
    }
}

const std::vector<RecoveryChoice>& RecoveryChoices()
{
    // Built once at the first call and kept until the program ends, so callers may hold the
    // reference. Apart from the ODE's 0, the codes are the same ones SelectedRecoveryOf puts in
    // its requests.
    static const std::vector<RecoveryChoice> choices = {
        {"ODE", 0},      {"Dazaziviv Ir3", 13}, {"Wing revB", 6},   {"ODE Mk2", 17},  {"Vevadezir Mini", 18},
        {"Duzur 8", 19}, {"Zizad Uvizez", 23},  {"Didaz Urir", 24}, {"Zeverer8", 25},
    };
    return choices;
}

}  // namespace fleetscope
