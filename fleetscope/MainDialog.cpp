/*
 * Runs the main panel: it polls for nodes, lists them sorted by MAC, and turns a chosen row into a
 * filled settings dialog, a web page or a reset. Row i of the table stands for entry i of the node
 * manager's devices, so the records are sorted before they are drawn. Choosing a row stores its
 * index, type code and addresses, and Configure and the right-click menu later act on that stored
 * state. Type 0 means that nothing is selected. Discovery and selection hold the frame's commands,
 * so that a second command cannot start in the middle.
 */
#include "fleetscope/MainDialog.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "fleetscope/ConfigSlots.h"
#include "fleetscope/FleetscopeBoxes.h"
#include "fleetscope/FleetscopeTexts.h"
#include "fleetscope/MainFrame.h"
#include "fleetscope/NodeSelection.h"
#include "fleetscope/WaitStep.h"
#include "netsvc/NetworkAdapters.h"
#include "ui/ListControls.h"
#include "ui/UiThread.h"

namespace fleetscope {

namespace {

using nodemanager::BoxIcon;
using nodemanager::NodeDeviceRecord;

const wxColour BLUE(0, 0, 255);

// Four passes of 555 ms each make a discovery wait about 2.2 seconds for answers, besides the
// pause its caller asks for.
constexpr int DISCOVERY_PASSES = 4;
constexpr int DISCOVERY_PASS_PAUSE_MS = 555;
constexpr int PROFILE_POLL_PAUSE_MS = 10;
constexpr int DATAGATE_PROFILES = 10;

wxString Text(const std::string& utf8)
{
    return wxString::FromUTF8(utf8);
}

std::string RectText(const wxRect& rect)
{
    return std::to_string(rect.x) + "," + std::to_string(rect.y) + "," + std::to_string(rect.width) + "," +
           std::to_string(rect.height);
}

std::string ColourText(const wxColour& colour)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", colour.Red(), colour.Green(), colour.Blue());
    return text;
}

struct Column {
    const char* heading;
    wxListColumnFormat alignment;
    int width;
};
// The order is fixed by position: RefreshDeviceList writes cells 1 to 3 by number and
// WriteRowLines reads cells 0 to 3, so a column added or moved here must be followed in both.
constexpr Column COLUMNS[] = {
    {"Device Type", wxLIST_FORMAT_LEFT, 125},
    {"IP Address", wxLIST_FORMAT_CENTRE, 125},
    {"Device Name", wxLIST_FORMAT_CENTRE, 150},
    {"Mac Address", wxLIST_FORMAT_CENTRE, 125},
};

}  // namespace

MainDialog::MainDialog(MainFrame& frame) : m_frame(frame)
{
    // The extra style is set before Create builds the window. It stops command events of the child
    // controls from travelling on to the frame, so the buttons are bound on this panel.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    Create(&frame, ID_MAIN_DIALOG, wxDefaultPosition, wxSize(540, 400), 0);
    BuildLayout();
    SetUpColumns();
    datagateTitle = DATAGATE_TITLE;
    // Index 0 is no selection by itself: SelectedRecord returns null as long as selectedType is 0.
    state.selectedIndex = 0;
    productLabel = PRODUCT_LABEL;
    selectedType = 0;
    // The panel is the frame's only child and fills its client area: centred by being sized to it.

    Bind(wxEVT_BUTTON, &MainDialog::OnDiscovery, this, ID_DISCOVERY);
    Bind(wxEVT_BUTTON, &MainDialog::OnConfigure, this, ID_CONFIGURE);
    Bind(wxEVT_BUTTON, &MainDialog::OnClearList, this, ID_CLEAR_LIST);
    deviceList->Bind(wxEVT_LIST_ITEM_SELECTED, &MainDialog::OnDeviceSelected, this);
    deviceList->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &MainDialog::OnItemRightClick, this);
    infoText->Bind(wxEVT_TEXT_URL, &MainDialog::OnInfoLink, this);
    if (TestMode())
        Bind(wxEVT_PAINT, &MainDialog::OnFirstPaint, this);
}

// The places on the screen are known once the frame is mapped, which its first paint tells.
void MainDialog::OnFirstPaint(wxPaintEvent& event)
{
    // Skip lets the normal painting go on. The handler unbinds itself so the places are written
    // once, and CallAfter puts the writing off until this paint event has been handled.
    event.Skip();
    Unbind(wxEVT_PAINT, &MainDialog::OnFirstPaint, this);
    CallAfter([this] { WritePlaceLines(); });
}

void MainDialog::BuildLayout()
{
    auto* column = new wxBoxSizer(wxVERTICAL);
    deviceList = new wxListCtrl(this, ID_DEVICE_LIST, wxDefaultPosition, wxSize(520, 200),
                                wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES | wxRAISED_BORDER);
    deviceList->SetToolTip(wxGetTranslation(DEVICE_LIST_TIP));
    deviceList->SetHelpText(wxGetTranslation(DEVICE_LIST_TIP));
    deviceList->SetTextColour(BLUE);
    column->Add(deviceList, 1, wxEXPAND | wxALL, 5);

    infoText =
        new wxTextCtrl(this, ID_INFO_TEXT, " ", wxDefaultPosition, wxSize(525, 40),
                       wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxTE_AUTO_URL | wxVSCROLL | wxSUNKEN_BORDER);
    infoText->SetForegroundColour(BLUE);
    infoText->SetDefaultStyle(wxTextAttr(BLUE));
    column->Add(infoText, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    column->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxSize(525, -1), wxLI_HORIZONTAL), 0, wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    discoveryButton = new wxButton(this, ID_DISCOVERY, wxGetTranslation(DISCOVERY_LABEL));
    buttons->Add(discoveryButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    buttons->Add(75, 5, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    configureButton =
        new wxButton(this, ID_CONFIGURE, wxGetTranslation(CONFIGURE_LABEL), wxDefaultPosition, wxSize(125, -1));
    buttons->Add(configureButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    buttons->Add(75, 5, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* clear =
        new wxButton(this, ID_CLEAR_LIST, wxGetTranslation(CLEAR_LIST_LABEL), wxDefaultPosition, wxSize(100, -1));
    buttons->Add(clear, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    column->Add(buttons, 0, wxALL, 5);
    SetSizer(column);
}

// Rebuilds the columns ClearTable removed and greys Configure, since a fresh table has no selected
// row. A refresh caused by a socket event passes here too, so the button then stays grey until a
// row is chosen again.
void MainDialog::SetUpColumns()
{
    deviceList->SetTextColour(BLUE);
    for (std::size_t i = 0; i < std::size(COLUMNS); ++i)
        deviceList->InsertColumn(static_cast<long>(i), COLUMNS[i].heading, COLUMNS[i].alignment, COLUMNS[i].width);
    configureButton->Disable();
}

// Replaces the text and its colour together. AppendText draws with the default style, so that has
// to be set first. An empty text clears the field and writes no test line; a blue "Ready" would
// write info:0000FF:Ready.
void MainDialog::ShowInfoText(const std::string& text, bool red)
{
    state.infoText = text;
    const wxColour colour = red ? *wxRED : BLUE;
    infoText->Clear();
    infoText->SetForegroundColour(colour);
    infoText->SetDefaultStyle(wxTextAttr(colour));
    infoText->AppendText(Text(text));
    if (!text.empty())
        WriteTestLine("info:" + ColourText(colour) + ":" + text);
}

void MainDialog::SetConfigureLabel(const std::string& label)
{
    configureButton->SetLabel(Text(label));
    WriteTestLine("configure:" + label);
}

// Checks the stored index against the present length on every call, because the list can change
// after the selection was made. The pointer is borrowed from the manager's unique_ptr and must not
// be kept across ClearDeviceList, which destroys the records.
const NodeDeviceRecord* MainDialog::SelectedRecord() const
{
    const auto& devices = m_frame.nodeManager->devices;
    const int index = state.selectedIndex;
    if (selectedType == 0 || index < 0 || index >= static_cast<int>(devices.size()))
        return nullptr;
    return devices[static_cast<std::size_t>(index)].get();
}

bool MainDialog::NetworkAvailable() const
{
    std::vector<netsvc::NetworkAdapter> adapters;
    netsvc::ScanNetworkAdapters(adapters);
    return std::any_of(adapters.begin(), adapters.end(), [](const netsvc::NetworkAdapter& a) {
        return a.up && a.hasIpv4 && a.interfaceType != netsvc::IF_TYPE_LOOPBACK && (ntohl(a.address) >> 24) != 127;
    });
}

// Empties the list first, then polls and lets pending events run between the pauses. Without a
// usable network it leaves early, with the list already empty and no discovered line written.
// RecoverBySerialNumber calls it under a hold of its own, which the count in CommandHold allows.
void MainDialog::Discover(std::string message, int pauseMs)
{
    MainFrame::CommandHold hold(m_frame);
    message = DiscoveryMessage(message);
    ClearDeviceList();
    {
        // The inner block bounds the notice: it is gone before the discovered line is written, and
        // also on the early return.
        BusyNotice busy(message);
        if (pauseMs > 0)
            Sleep(pauseMs);
        if (!NetworkAvailable()) {
            ShowBox(NO_NETWORK_TEXT, NO_NETWORK_CAPTION, BoxIcon::Exclamation);
            return;
        }
        nodemanager::NodeNetworkManager& manager = *m_frame.nodeManager;
        for (int pass = 0; pass < DISCOVERY_PASSES; ++pass) {
            manager.SendPoll();
            DispatchPendingOnce();
            Sleep(DISCOVERY_PASS_PAUSE_MS);
        }
        auto& devices = manager.devices;
        if (!devices.empty()) {
            // Rows are matched to records by index, so the sort must come before the table is
            // drawn. Being stable, it leaves records that compare equal in the order they had.
            std::stable_sort(devices.begin(), devices.end(),
                             [](const auto& a, const auto& b) { return CompareByMac(*a, *b); });
            RefreshDeviceList(devices);
        } else {
            ShowBox(TroubleshootingText(NodeVendorWebSite()), NO_DEVICE_CAPTION, BoxIcon::Exclamation);
        }
        selectedType = 0;
    }
    // Test mode: the discovery is over (its sorted list shown, the frame taking commands again).
    WriteTestLine("discovered:" + std::to_string(m_frame.nodeManager->devices.size()));
}

void MainDialog::ClearDeviceList()
{
    WriteTestLine("cleared:");
    ShowInfoText("");
    ClearTable();
    SetUpColumns();
    m_frame.nodeManager->devices.clear();
    // The rows are gone: a selection kept past them would name a record of the old list (a reset
    // or a recovery aimed at a node nobody chose).
    selectedType = 0;
    state.selectedIndex = -1;
    selectedSettings = nullptr;
    webAddress.clear();
    addressText.clear();
    // With no node selected both recovery entries are open again; OnRecovery then asks for a
    // serial number instead of using a record.
    m_frame.fileMenu->Enable(ID_MENU_ODE_FIRMWARE_RECOVERY, true);
    m_frame.fileMenu->Enable(ID_MENU_RECOVERY, true);
}

// ClearAll removes the columns as well as the rows, so SetUpColumns has to follow before rows are
// inserted.
void MainDialog::ClearTable()
{
    deviceList->ClearAll();
}

void MainDialog::RefreshDeviceList(const std::vector<std::unique_ptr<NodeDeviceRecord>>& devices)
{
    if (m_frame.datagateConfig)
        selectedSettings = &m_frame.datagateConfig->nodeInfo;
    ClearTable();
    SetUpColumns();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const NodeDeviceRecord& record = *devices[i];
        const long row = deviceList->InsertItem(static_cast<long>(i), Text(record.familyName));
        deviceList->SetItemData(row, static_cast<long>(i));
        // Red marks protocol 4, the value that makes Configure start a firmware update for types 4
        // and 11.
        deviceList->SetItemTextColour(row, record.protocol == 4 ? *wxRED : BLUE);
        deviceList->SetItem(row, 1, Text(record.peerAddress.text));
        deviceList->SetItem(row, 2, Text(record.name));
        deviceList->SetItem(row, 3, MacColumnText(record.mac));
    }
    WriteRowLines();
}

// row:<i>:<type>|<ip>|<name>|<mac>|<colour>:<x>,<y>,<width>,<height> on the screen.
void MainDialog::WriteRowLines() const
{
    if (!TestMode())
        return;
    deviceList->Update();
    for (long row = 0; row < deviceList->GetItemCount(); ++row) {
        wxRect rect;
        deviceList->GetItemRect(row, rect);
        // GetItemRect answers in the list's own coordinates. With the client area starting at
        // (100, 200), a row at (0, 25) is written as 100,225.
        const wxPoint onScreen = deviceList->ClientToScreen(rect.GetPosition());
        std::string line = "row:" + std::to_string(row) + ":";
        for (int c = 0; c < 4; ++c)
            line += std::string(deviceList->GetItemText(row, c).utf8_str()) + "|";
        line += ColourText(deviceList->GetItemTextColour(row)) + ":" + RectText(wxRect(onScreen, rect.GetSize()));
        WriteTestLine(line);
    }
}

void MainDialog::WritePlaceLines() const
{
    if (!TestMode())
        return;
    const std::pair<const char*, wxWindow*> places[] = {
        {"frame", GetParent()},         {"list", deviceList},           {"info", infoText},
        {"discovery", discoveryButton}, {"configure", configureButton}, {"clear", FindWindow(ID_CLEAR_LIST)}};
    for (const auto& [name, window] : places)
        WriteTestLine(std::string("place:") + name + ":" + RectText(window->GetScreenRect()));
}

void MainDialog::OnDiscovery(wxCommandEvent&)
{
    if (!m_frame.CommandsHeld())
        Discover("", 0);
}

void MainDialog::OnClearList(wxCommandEvent&)
{
    if (!m_frame.CommandsHeld())
        ClearDeviceList();
}

void MainDialog::OnConfigure(wxCommandEvent&)
{
    if (!m_frame.CommandsHeld())
        Configure();
}

void MainDialog::OnInfoLink(wxTextUrlEvent& event)
{
    // The control reports moves and presses over a link too; acting on the release of the left
    // button alone opens the page once per click.
    if (event.GetMouseEvent().GetEventType() != wxEVT_LEFT_UP)
        return;
    const wxString link = infoText->GetRange(event.GetURLStart(), event.GetURLEnd());
    // Names from the network can look like links: only the selected node's own page opens.
    if (webAddress.empty() || std::string(link.utf8_str()) != webAddress)
        return;
    wxLaunchDefaultBrowser(link);
}

void MainDialog::OnDeviceSelected(wxListEvent& event)
{
    if (m_frame.CommandsHeld())
        return;
    SelectDevice(static_cast<int>(event.GetIndex()));
}

// Makes a row the current node: stores its index, type and addresses, sets label, text and menus
// from DescribeSelection, then fills the dialog of its family. A row out of range leaves the
// earlier selection as it was. Configure is enabled last, after the settings have been filled.
void MainDialog::SelectDevice(int row)
{
    const auto& devices = m_frame.nodeManager->devices;
    if (row < 0 || row >= static_cast<int>(devices.size()))
        return;
    // PrepareDatagate dispatches events before it returns, so commands are held for the whole
    // selection.
    MainFrame::CommandHold hold(m_frame);
    wxBusyCursor busy;
    state.selectedIndex = row;
    SetConfigureLabel(SELECTED_CONFIGURE_LABEL);
    ShowInfoText("");
    datagateTitle = DATAGATE_TITLE;
    // Both entries start disabled and DescribeSelection decides which to open, so nothing carries
    // over from the node chosen before.
    m_frame.fileMenu->Enable(ID_MENU_ODE_FIRMWARE_RECOVERY, false);
    m_frame.fileMenu->Enable(ID_MENU_RECOVERY, false);

    // The record stays the manager's; the polls below dispatch no command, so it stays in place.
    const NodeDeviceRecord& record = *devices[static_cast<std::size_t>(row)];
    selectedType = record.typeCode;
    webAddress = WebAddressOf(record);
    addressText = record.peerAddress.text;

    const SelectionView view = DescribeSelection(record, productLabel, webAddress);
    m_frame.fileMenu->Enable(ID_MENU_ODE_FIRMWARE_RECOVERY, view.odeFirmwareRecoveryMenu);
    m_frame.fileMenu->Enable(ID_MENU_RECOVERY, view.recoveryMenu);
    if (view.configureLabel != SELECTED_CONFIGURE_LABEL)
        SetConfigureLabel(view.configureLabel);
    if (!view.text.empty())
        ShowInfoText(view.text, view.red);
    switch (view.dialog) {
    case FamilyDialog::Ode:
        PrepareOde(record, row);
        break;
    case FamilyDialog::Datagate:
        PrepareDatagate(record, row);
        break;
    case FamilyDialog::DarudezaZudi:
        PrepareDarudezaZudi(record, row);
        break;
    case FamilyDialog::Wing:
        PrepareWing(record, row);
        break;
    case FamilyDialog::None:
        if (record.typeCode < 3 || record.typeCode > 25)
            selectedSettings = m_frame.configDialog ? &m_frame.configDialog->settings : nullptr;
        break;
    }
    configureButton->Enable();
    WriteTestLine("selected:" + std::to_string(row));
}

// Builds a new dialog for each selected ODE, because its form depends on the firmware and its
// constructor takes the node's merge and detour settings. The old one is destroyed first, and
// selectedSettings is then moved to the new dialog's settings, so it does not point into the
// destroyed one.
void MainDialog::PrepareOde(const NodeDeviceRecord& record, int row)
{
    m_frame.DeleteConfigDialog();
    auto* dialog = new Config_Dialog(&m_frame, OdeFormOf(record.firmware), record.mergeSettings, record.detourSettings,
                                     record.activePlugin);
    m_frame.configDialog = dialog;
    OdeSettings& settings = dialog->settings;
    settings.addressText = record.peerAddress.text;
    settings.name = record.name;
    settings.universe = record.universe;
    settings.mac = record.mac;
    settings.protocol = record.protocol;
    settings.portDirection = record.portDirection;
    settings.firmware = record.firmware;
    settings.activePlugin = record.activePlugin;
    settings.refreshIndex = RefreshCodeToIndex(record.refreshRate);
    settings.refreshCode = record.refreshRate;
    // The extended settings are read only above this firmware; at or below it the two fields keep
    // what the new dialog gave them.
    if (record.firmware > nodemanager::FIRMWARE_EXTENDED_ABOVE) {
        settings.noInputBehaviour = record.extendedSettings[1];
        settings.htpMerge = record.extendedSettings[2];
    }
    selectedSettings = &settings;
    dialog->deviceIndex = row;
    informationLine = OdeInfoText(record, productLabel);
    if (record.activePlugin == 5)
        dialog->SetSourcesLabel("Upto 6 Artnet Sources");
    if (record.firmware == 23)
        dialog->EnableRefreshRate();
    if (settings.protocol == ODE_PROTOCOL_ESP)
        dialog->SetSourcesLabel("Upto 2 ESP Sources:");
    else if (settings.protocol == ODE_PROTOCOL_ARTNET)
        dialog->SetSourcesLabel("Upto 2 Artnet Sources:");
}

// Fills the one editor the frame created at its start, then asks the node for profiles 0 to 9,
// pausing 10 ms before each request. ConfigureDatagate later opens the editor only if
// ProfilesTaken is not 0.
void MainDialog::PrepareDatagate(const NodeDeviceRecord& record, int row)
{
    Datagate_Config& editor = *m_frame.datagateConfig;
    DatagateNodeInfo& info = editor.nodeInfo;
    selectedSettings = &info;
    info.nodeIndex = static_cast<uint8_t>(row);
    info.backupServerText = DATAGATE_NO_BACKUP_SERVER;
    info.nameText = record.name;
    editor.SetTitle(Text(datagateTitle + record.name));
    info.ipText = record.peerAddress.text;
    info.mac = record.mac;
    info.activeProfile = record.portDirection;
    info.firmwareMajor = record.firmwareMajor;
    info.firmwareMinor = record.firmwareMinor;
    editor.activationSupported = info.firmwareMajor >= 2 && info.firmwareMinor >= 2;
    // Major version 2 with a minor above 2 gives its backup server in nodeAddress: 2.3 shows it,
    // while 2.2 keeps the text for no server.
    if (info.firmwareMajor == 2 && info.firmwareMinor > 2)
        info.backupServerText = record.nodeAddress.text;
    const nodemanager::MacAddress mac = record.mac;
    for (int profile = 0; profile < DATAGATE_PROFILES; ++profile) {
        Sleep(PROFILE_POLL_PAUSE_MS);
        m_frame.nodeManager->SendProfilePoll(static_cast<uint8_t>(profile), mac);
    }
    DispatchPendingOnce();
}

// Fills the fields of wingConfig that Configure reads for type 7, where reportedMode picks the map
// to show, and then polls the node by its MAC.
void MainDialog::PrepareDarudezaZudi(const NodeDeviceRecord& record, int row)
{
    WingNodeFields& node = m_frame.wingConfig->node;
    selectedSettings = &node;
    node.deviceIndex = static_cast<uint8_t>(row);
    node.name = record.name;
    node.addressText = record.peerAddress.text;
    node.mac = record.mac;
    node.firmware = record.firmware;
    node.reportedMode = record.portDirection;
    m_frame.nodeManager->SendNodePoll(record.mac);
}

// The settings belong to swingConfig, but the row index also goes into wingConfig, so both dialogs
// name the same row.
void MainDialog::PrepareWing(const NodeDeviceRecord& record, int row)
{
    WingSettings& settings = m_frame.swingConfig->settings;
    selectedSettings = &settings;
    settings.name = record.name;
    settings.addressText = record.peerAddress.text;
    settings.mac = record.mac;
    settings.firmware = record.firmware;
    settings.mode = record.portDirection;
    settings.universe = record.universe;
    m_frame.swingConfig->deviceIndex = row;
    m_frame.wingConfig->node.deviceIndex = static_cast<uint8_t>(row);
}

// Chooses by the type stored at selection. Types 4 and 11 go to the firmware update when the
// record reports protocol 4, otherwise to their dialog if there is one. A type without a case, 0
// included, goes to the web page branch, which shows a warning when no address is stored.
void MainDialog::Configure()
{
    ShowInfoText("");
    const NodeDeviceRecord* record = SelectedRecord();
    switch (selectedType) {
    case 4:
    case 11:
        if (record && record->protocol == 4) {
            UpdateFirmware(true);
        } else if (m_frame.configDialog) {
            m_frame.configDialog->FillFromSettings();
            m_frame.configDialog->ShowConfiguration();
        }
        break;
    case 5:
        ConfigureDatagate();
        break;
    case 6:
        ShowBox(WING_RESET_TEXT, WING_RESET_CAPTION, BoxIcon::Exclamation);
        break;
    case 7:
        m_frame.wingConfig->FillFromMap(m_frame.wingConfig->node.reportedMode);
        m_frame.wingConfig->ShowConfiguration();
        break;
    case 8:
    case 9:
        m_frame.swingConfig->SetTitleLabel(selectedType == 8 ? SHORTCUT_WING_TITLE : PROGRAM_WING_TITLE);
        m_frame.swingConfig->FillFromSettings();
        m_frame.swingConfig->ShowConfiguration();
        break;
    default:
        ConfigureByWebPage();
        break;
    }
}

void MainDialog::ConfigureDatagate()
{
    Datagate_Config& editor = *m_frame.datagateConfig;
    if (editor.ProfilesTaken() == 0) {
        ShowBox(NO_PROFILES_TEXT, CONFIGURATION_WARNING_CAPTION, BoxIcon::Exclamation);
        return;
    }
    // The menu opens this same editor for offline work, so the flag is cleared here. The pages are
    // prepared before the active profile is shown on them.
    editor.offline = false;
    editor.PreparePages();
    editor.ShowProfile(editor.nodeInfo.activeProfile);
    editor.ShowConfiguration();
}

void MainDialog::ConfigureByWebPage()
{
    if (webAddress.empty()) {
        ShowBox(UNABLE_TO_CONFIGURE_TEXT, CONFIGURATION_WARNING_CAPTION, BoxIcon::Exclamation);
        return;
    }
    wxLaunchDefaultBrowser(Text(webAddress));
}

void MainDialog::OnItemRightClick(wxListEvent& event)
{
    if (m_frame.CommandsHeld())
        return;
    // The menu always concerns the selected node; without one there is no menu.
    const NodeDeviceRecord* record = SelectedRecord();
    if (!record)
        return;
    selectedType = record->typeCode;
    char version[32];
    // The last digit of the firmware number is the minor part: 23 gives v2.3 and 104 gives v10.4.
    std::snprintf(version, sizeof version, " v%d.%d   ", record->firmware / 10, record->firmware % 10);
    if (selectedType == 4 || selectedType == 11)
        PopUpResetMenu(productLabel + version, RESET_OUTPUT_ENTRY, event.GetPoint());
    else if (selectedType == 13)
        PopUpResetMenu(record->name + version, FACTORY_RESET_ENTRY, event.GetPoint());
}

// The menu is a local object, which works because the call below returns the chosen command while
// the menu still exists. Both captions share ID_RESET_NODE and lead to the same reset; a different
// result does nothing.
void MainDialog::PopUpResetMenu(const std::string& title, const char* entry, const wxPoint& at)
{
    wxMenu menu(Text(title));
    menu.Append(ID_RESET_NODE, entry);
    WriteTestLine("menu:" + title + ":" + entry);
    if (ui::PopupMenuCommand(deviceList, menu, at) == ID_RESET_NODE)
        ResetSelectedNode();
}

void MainDialog::OnResetNode(wxCommandEvent&)
{
    ResetSelectedNode();
}

// Looks up the selection again, as the menu may have been open for a while. SendReset takes no
// address, so the host poll just before it is the one call that names the node; the two must stay
// in this order.
void MainDialog::ResetSelectedNode()
{
    if (!SelectedRecord())
        return;
    m_frame.nodeManager->SendHostPoll(addressText);
    m_frame.nodeManager->SendReset();
}

}  // namespace fleetscope
