/*
 * Builds the frame around the panel and its dialogs, handles socket events and runs the recovery
 * commands. A readable socket posts a message to the frame; the manager then reads what is
 * waiting, and if its list changed the panel redraws the table. Long work takes a CommandHold,
 * which greys the panel and the menus and puts off a close until the last hold has ended. The
 * panel and the lasting dialogs are built before the node manager, and the manager is taken down
 * while the panel still stands.
 */
#include "fleetscope/MainFrame.h"

#include "fleetscope/FaderDialog.h"

#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include <ctime>

#include "fleetscope/ConfigSlots.h"
#include "fleetscope/DatagateConfig.h"
#include "fleetscope/FleetscopeBoxes.h"
#include "fleetscope/FleetscopeTexts.h"
#include "fleetscope/MainDialog.h"
#include "fleetscope/NodeSelection.h"
#include "platform/RegistryRoutines.h"
#include "ui/SocketWatch.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

namespace fleetscope {

namespace {

using nodemanager::BoxIcon;

// Without a resize border or a maximize box the user cannot change the frame's size.
constexpr long FRAME_STYLE = wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX;

wxString Text(const std::string& utf8)
{
    return wxString::FromUTF8(utf8);
}

std::string TitleText()
{
    return std::string(" ") + VENDOR_WORD + " " + " Fleetscope [" + PROGRAM_VERSION + "] ";
}

}  // namespace

// Gives the web site text stored in the registry, or an empty string when the read does not return
// 1.
std::string NodeVendorWebSite()
{
    char text[REGISTRY_TEXT_CAPACITY] = {};
    if (ReadRegistryString(MACHINE_KEY_PATH, VENDOR_WEB_SITE_VALUE, text, sizeof text) != 1)
        return {};
    return text;
}

// Holds nest by counting: RecoverBySerialNumber raises the count from 0 to 1 and Discover inside
// it to 2, and only the first one disables the commands.
MainFrame::CommandHold::CommandHold(MainFrame& frame) : m_frame(frame)
{
    if (m_frame.m_holds++ == 0)
        m_frame.EnableCommands(false);
}

// The last hold to end enables the commands and then repeats a close that OnClose had refused.
// CallAfter lets the method that held the commands return before the frame can be destroyed under
// it.
MainFrame::CommandHold::~CommandHold()
{
    if (--m_frame.m_holds > 0)
        return;
    m_frame.EnableCommands(true);
    if (m_frame.m_closeAsked)
        m_frame.CallAfter([frame = &m_frame] { frame->Close(false); });
}

MainFrame::MainFrame(const std::vector<std::string>& arguments)
    : wxFrame(nullptr, ID_MAIN_FRAME, wxString("Fleetscope v") + PROGRAM_VERSION, wxDefaultPosition, wxSize(545, 400),
              FRAME_STYLE, "frame"),
      m_host(*this)
{
    titleText = TitleText();
    clientStatusText = CLIENT_STATUS_TEXT;
    statusText = " ";
    BuildMenus();
    statusBar = CreateStatusBar(2, wxSTB_SIZEGRIP, ID_STATUS_BAR, "statusBar");
    mainDialog = new MainDialog(*this);
    // PrepareOde makes this dialog anew for each selected ODE; the three below are built once and
    // reused.
    configDialog = nullptr;
    datagateConfig = new Datagate_Config(mainDialog, mainDialog->datagateTitle);
    wingConfig = new Wing_Config(mainDialog);
    swingConfig = new SWing_Config(mainDialog);
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::OnClose, this);

    nodeManager = std::make_unique<nodemanager::NodeNetworkManager>(arguments, m_host);
    // A failed socket or a closed network choice ends the start here: m_ended keeps that fact, and
    // the sockets are not watched.
    if (nodeManager->socketFailed || nodeManager->ClosedWithoutChoice()) {
        m_ended = true;
        Close(false);
        return;
    }
    if (!nodeManager->clientAddressText.empty())
        clientStatusText += nodeManager->clientAddressText;
    SetTitle(Text(titleText));
    SetStatusText(Text(clientStatusText), 1);
    WriteTestLine("status:1:" + clientStatusText);
    WatchSockets();
    Centre(wxBOTH);
}

MainFrame::~MainFrame()
{
    // Unwatching reads the socket numbers from the manager, so it has to come before the reset.
    UnwatchSockets();
    // The manager first: its records and sockets go, and it clears the table of the panel that
    // still stands.
    nodeManager.reset();
}

void MainFrame::BuildMenus()
{
    fileMenu = new wxMenu;
    fileMenu->Append(ID_MENU_ODE_FIRMWARE_RECOVERY, MENU_ODE_FIRMWARE_RECOVERY);
    fileMenu->Append(ID_MENU_RECOVERY, MENU_RECOVERY);
    fileMenu->Append(ID_MENU_EXIT, MENU_EXIT);
    artnetMenu = new wxMenu;
    artnetMenu->Append(ID_MENU_ARTNET_TEST, MENU_ARTNET_TEST);
    auto* datagateMenu = new wxMenu;
    datagateMenu->Append(ID_MENU_EDIT_DATAGATE_CONFIG, MENU_EDIT_DATAGATE_CONFIG);
    helpMenu = new wxMenu;
    helpMenu->Append(ID_MENU_TROUBLESHOOTING, MENU_TROUBLESHOOTING);
    auto* bar = new wxMenuBar;
    bar->Append(fileMenu, MENU_FILE);
    bar->Append(artnetMenu, MENU_ARTNET);
    bar->Append(datagateMenu, MENU_DATAGATE);
    bar->Append(helpMenu, MENU_HELP);
    SetMenuBar(bar);
    fileMenu->Enable(ID_MENU_ODE_FIRMWARE_RECOVERY, true);

    Bind(wxEVT_MENU, &MainFrame::OnOdeFirmwareRecovery, this, ID_MENU_ODE_FIRMWARE_RECOVERY);
    Bind(wxEVT_MENU, &MainFrame::OnRecovery, this, ID_MENU_RECOVERY);
    Bind(wxEVT_MENU, &MainFrame::OnQuit, this, ID_MENU_EXIT);
    Bind(wxEVT_MENU, &MainFrame::OnArtnetTest, this, ID_MENU_ARTNET_TEST);
    Bind(wxEVT_MENU, &MainFrame::OnTroubleshootingTips, this, ID_MENU_TROUBLESHOOTING);
    Bind(wxEVT_MENU, &MainFrame::OnEditDatagateConfig, this, ID_MENU_EDIT_DATAGATE_CONFIG);
}

// The panel and the menus, not the frame: the toolkit drops a close asked of a disabled frame,
// and a close asked now must act once the hold ends.
void MainFrame::EnableCommands(bool enable)
{
    mainDialog->Enable(enable);
    for (std::size_t i = 0; i < GetMenuBar()->GetMenuCount(); ++i)
        GetMenuBar()->EnableTop(i, enable);
}

// Asks for a message to this window when a socket can be read. The two sockets have separate
// message ids, and a negative descriptor is skipped.
void MainFrame::WatchSockets()
{
    Bind(ui::EVT_UI_MESSAGE, &MainFrame::OnSocketEvent, this);
    const ui::WindowHandle self = ui::HandleOf(this);
    if (nodeManager->socket3330 >= 0)
        ui::WatchSocket(nodeManager->socket3330, self, SOCKET_EVENT_3330, ui::FD_READ);
    if (nodeManager->socket3333 >= 0)
        ui::WatchSocket(nodeManager->socket3333, self, SOCKET_EVENT_3333, ui::FD_READ);
}

void MainFrame::UnwatchSockets()
{
    if (!nodeManager)
        return;
    for (const int fd : {nodeManager->socket3330, nodeManager->socket3333})
        if (fd >= 0)
            ui::UnwatchSocket(fd);
}

// Does nothing without a dialog. The pointer is set to null because Configure and SelectDevice
// test it to learn whether an ODE dialog exists.
void MainFrame::DeleteConfigDialog()
{
    if (!configDialog)
        return;
    configDialog->Destroy();
    configDialog = nullptr;
}

// A close that comes during a hold is refused and remembered, and the last CommandHold asks for it
// again. One that cannot be vetoed goes through even then.
void MainFrame::OnClose(wxCloseEvent& event)
{
    if (CommandsHeld() && event.CanVeto()) {
        m_closeAsked = true;
        event.Veto();
        return;
    }
    // The test senders have no parent: they go with the program, their threads stopped before
    // the sockets they send on.
    for (FaderDialog* dialog : FaderDialog::OpenDialogs())
        dialog->Close(true);
    faderDialog = nullptr;
    // Destroy puts the deletion of a frame off until pending events are handled, so this handler
    // can still finish.
    Destroy();
}

void MainFrame::OnQuit(wxCommandEvent&)
{
    Close(false);
}

void MainFrame::OnSocketEvent(ui::UiMessageEvent& event)
{
    if (event.Id() != SOCKET_EVENT_3330 && event.Id() != SOCKET_EVENT_3333) {
        event.Skip();
        return;
    }
    const int fd = static_cast<int>(event.WParam());
    // The low 16 bits of LParam carry the event code; other codes, or a message that comes when
    // the manager is gone, are dropped.
    if ((event.LParam() & 0xFFFF) != ui::FD_READ || !nodeManager)
        return;
    nodeManager->ReceivePending();
    // The watch is armed again only after the waiting data has been read, so data already taken
    // does not raise a second message.
    ui::RearmSocket(fd);
    if (!nodeManager->listChanged)
        return;
    mainDialog->RefreshDeviceList(nodeManager->devices);
    nodeManager->listChanged = 0;
    statusText = UpdatedStatusText(std::time(nullptr));
    SetStatusText(Text(statusText), 0);
    WriteTestLine("status:0:" + statusText);
    ui::PumpEvents(0);
}

void MainFrame::OnTroubleshootingTips(wxCommandEvent&)
{
    ShowBox(TroubleshootingText(NodeVendorWebSite()), NO_DEVICE_CAPTION, BoxIcon::Exclamation);
}

void MainFrame::OnArtnetTest(wxCommandEvent&)
{
    if (!CommandsHeld())
        faderDialog = FaderDialog::Open(*nodeManager, "");
}

void MainFrame::OnEditDatagateConfig(wxCommandEvent&)
{
    if (CommandsHeld())
        return;
    // This title lasts until the next selection, when SelectDevice puts DATAGATE_TITLE back.
    mainDialog->datagateTitle = DATAGATE_OFFLINE_TITLE;
    datagateConfig->OpenOffline();
}

void MainFrame::OnOdeFirmwareRecovery(wxCommandEvent&)
{
    if (!CommandsHeld())
        mainDialog->RecoverOdeFirmware();
}

void MainFrame::OnRecovery(wxCommandEvent&)
{
    if (CommandsHeld())
        return;
    // With a node selected its type and MAC decide the recovery; otherwise the user picks the
    // device and types its serial number.
    if (mainDialog->SelectedRecord())
        RecoverSelected();
    else
        RecoverBySerialNumber();
}

void MainFrame::RecoverSelected()
{
    if (!AskYesNo(RECOVERY_CONFIRM_TEXT, RECOVERY_CAPTION, BoxIcon::Information))
        return;
    CommandHold hold(*this);
    BusyNotice busy(RECOVERY_BUSY_TEXT);
    // The record is read before the sends: nothing they dispatch may change the list meanwhile.
    const nodemanager::MacAddress mac = mainDialog->SelectedRecord()->mac;
    const SelectedRecovery recovery = SelectedRecoveryOf(mainDialog->selectedType);
    if (recovery.send == RecoverySend::FactoryDefaults)
        nodeManager->SendFactoryDefaults(mac);
    else if (recovery.send == RecoverySend::RecoveryRequest)
        nodeManager->SendRecoveryRequest(mac, recovery.typeCode);
    if (recovery.resultText)
        ShowBox(recovery.resultText, RECOVERY_RESULT_CAPTION, BoxIcon::Information);
}

void MainFrame::RecoverBySerialNumber()
{
    std::vector<std::string> names;
    // The names keep the order of RecoveryChoices, so the chosen position is also the index into
    // it.
    for (const RecoveryChoice& choice : RecoveryChoices())
        names.push_back(choice.name);
    const int chosen = ChooseOne(this, RECOVERY_CHOICE_TEXT, RECOVERY_CAPTION, names, wxDefaultSize);
    if (chosen < 0)
        return;
    const RecoveryChoice& choice = RecoveryChoices()[static_cast<std::size_t>(chosen)];
    // Type code 0 marks the ODE entry, which gets its own texts and the factory defaults instead
    // of a recovery request.
    const bool ode = choice.typeCode == 0;
    const std::optional<std::string> serial = EnterText(
        ode ? ODE_SERIAL_TEXT : DEVICE_SERIAL_TEXT, ode ? ODE_RECOVERY_CAPTION : RECOVERY_CAPTION, SERIAL_INITIAL_TEXT);
    if (!serial)
        return;
    // Refused unless it is twelve hexadecimal digits: a pair read as 00 would aim the defaults or
    // the recovery at another node's MAC.
    const std::optional<nodemanager::MacAddress> mac = SerialNumberMac(*serial);
    if (!mac) {
        ShowBox(ode ? ODE_SERIAL_INVALID_TEXT : DEVICE_SERIAL_INVALID_TEXT,
                ode ? ODE_RECOVERY_RESULT_CAPTION : DEVICE_SERIAL_INVALID_CAPTION, BoxIcon::Error);
        return;
    }
    CommandHold hold(*this);
    if (ode) {
        nodeManager->SendFactoryDefaults(*mac);
        ShowBox(ODE_RECOVERY_SENT_TEXT, ODE_RECOVERY_RESULT_CAPTION, BoxIcon::Information);
        // Discover shows a busy notice of its own and takes a nested hold, so this branch returns
        // before the notice below is made.
        mainDialog->Discover(RECOVERY_DISCOVERY_MESSAGE, RECOVERY_DISCOVERY_PAUSE_MS);
        return;
    }
    BusyNotice busy(RECOVERY_BUSY_TEXT);
    nodeManager->SendRecoveryRequest(*mac, choice.typeCode);
    ShowBox(DEVICE_RECOVERY_SENT_TEXT, RECOVERY_RESULT_CAPTION, BoxIcon::Information);
}

}  // namespace fleetscope
