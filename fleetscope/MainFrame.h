#pragma once
// Fleetscope's one top-level window: the menus, the status bar, the device-list panel, the family
// dialogs, the node network manager and its two sockets, the recovery wizard and the tips.
#include <wx/frame.h>

#include <memory>
#include <string>
#include <vector>

#include "fleetscope/FleetscopeHost.h"
#include "nodemanager/NodeNetworkManager.h"

class wxMenu;
class wxStatusBar;
class wxCloseEvent;
class wxCommandEvent;

namespace ui {
class UiMessageEvent;
}

namespace fleetscope {

class MainDialog;
class Config_Dialog;
class Datagate_Config;
class Wing_Config;
class SWing_Config;

class MainFrame : public wxFrame {
public:
    // arguments: the command line without the program.
    explicit MainFrame(const std::vector<std::string>& arguments);
    ~MainFrame() override;

    MainDialog* mainDialog = nullptr;
    Config_Dialog* configDialog = nullptr;
    Datagate_Config* datagateConfig = nullptr;
    Wing_Config* wingConfig = nullptr;
    SWing_Config* swingConfig = nullptr;
    wxStatusBar* statusBar = nullptr;
    wxMenu* fileMenu = nullptr;
    wxMenu* artnetMenu = nullptr;
    wxMenu* helpMenu = nullptr;
    std::unique_ptr<nodemanager::NodeNetworkManager> nodeManager;
    std::string titleText;
    std::string clientStatusText;
    std::string statusText;
    wxWindow* faderDialog = nullptr;

    // The construction closed the frame (no socket, or the interface choice closed): the program ends.
    bool Ended() const { return m_ended; }
    void DeleteConfigDialog();
    FleetscopeHost& Host() { return m_host; }

    // While a discovery, the wizard's sends or a selection's polls run, the events they dispatch
    // must not run the user's commands: a "Discovery" inside a discovery would empty the list the
    // outer pass sorts, a "Clear List" delete the records it reads. So the frame takes no command
    // for as long as one of these lives (its windows are disabled; sockets and painting go on),
    // and a close asked meanwhile acts once the last one ends.
    class CommandHold {
    public:
        explicit CommandHold(MainFrame& frame);
        ~CommandHold();
        CommandHold(const CommandHold&) = delete;
        CommandHold& operator=(const CommandHold&) = delete;

    private:
        MainFrame& m_frame;
    };
    bool CommandsHeld() const { return m_holds > 0; }

    void OnQuit(wxCommandEvent& event);
    void OnRecovery(wxCommandEvent& event);
    void OnTroubleshootingTips(wxCommandEvent& event);
    void OnArtnetTest(wxCommandEvent& event);
    void OnOdeFirmwareRecovery(wxCommandEvent& event);
    void OnEditDatagateConfig(wxCommandEvent& event);
    void OnSocketEvent(ui::UiMessageEvent& event);

private:
    void BuildMenus();
    void EnableCommands(bool enable);
    void WatchSockets();
    void UnwatchSockets();
    void OnClose(wxCloseEvent& event);
    void RecoverSelected();
    void RecoverBySerialNumber();

    FleetscopeHost m_host;
    bool m_ended = false;
    int m_holds = 0;
    bool m_closeAsked = false;
};

// The vendor's web site from the machine settings; empty when unset.
std::string NodeVendorWebSite();

}  // namespace fleetscope
