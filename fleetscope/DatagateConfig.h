#pragma once
// The Datagate editor: the node's name, address, active profile and backup Art-Net server on the
// "General Settings" page, one profile's ports, streams and routing rules on the "Profile Settings"
// page, the profile file, and the three node operations (store, activate, backup server). The
// frame makes it once, hidden; the main dialog opens it online for a listed Datagate, the frame's
// "Datagate" menu offline. The records and their rules are fleetscope_records'; this is the window.
//
// Test mode adds, besides the boxes' lines: "datagate:open:<online|offline>:<pages>" when it is
// shown, "datagate:lists:<entry>|<entry>..." when the profile lists are refilled,
// "datagate:label:<text>" for the active profile's label, "progress:<title>:<message>:<maximum>"
// for each progress window, "file:<message>:<proposed name>" for each file chooser,
// "fileerror:<path>" when a profile file cannot be written, "datagate:firmware:<firmware
// label>:<enabled|disabled>:<note>" when a node is shown, and once shown
// "place:dg-<control>:<x>,<y>,<width>,<height>" for the controls the tests click, each batch
// (after a page change or a scroll) ended by "datagate:scroll:<x>,<y>", the panel's offset.
#include <wx/dialog.h>
#include <wx/gdicmn.h>
#include <wx/timer.h>

#include <array>
#include <cstdint>
#include <string>

#include "fleetscope/records/AddressFields.h"
#include "fleetscope/records/DatagateProfile.h"
#include "fleetscope/records/SelectionRecords.h"
#include "nodemanager/NodeProtocol.h"

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxCommandEvent;
class wxCloseEvent;
class wxNotebook;
class wxPanel;
class wxRadioBox;
class wxScrolledWindow;
class wxSpinCtrl;
class wxStaticBoxSizer;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

namespace fleetscope {

class MainFrame;

inline constexpr int ID_MENU_EDIT_DATAGATE_CONFIG = 10023;
inline constexpr const char* MENU_DATAGATE = "Datagate";
inline constexpr const char* MENU_EDIT_DATAGATE_CONFIG = "Edit Datagate Config ...";
inline constexpr const char* DATAGATE_OFFLINE_TITLE = "Datagate Configuration: OFFLINE MODE ";

// The dialog's height for a screen height: h + 5, h the screen height less 35, at most 700.
int DatagateScrolledHeight(int screenHeight);

class Datagate_Config : public wxDialog {
public:
    Datagate_Config(wxWindow* parent, const std::string& title);

    std::array<DatagateProfile, DATAGATE_PROFILE_SLOTS> profiles{};
    uint8_t profileCount = 0;
    bool replyReceived = false;
    bool backupPresent = false;
    bool activationPending = false;
    bool activationSupported = false;
    bool offline = false;
    bool generalPageRemoved = false;
    DatagateNodeInfo node;
    // The name the main dialog fills the node by.
    DatagateNodeInfo& nodeInfo = node;

    int ProfilesTaken() const { return profileCount; }

    void TakeProfileReply(const nodemanager::NodeDeviceRecord& reply, const uint8_t* datagram, std::size_t length);
    void ShowProfile(int profile);
    void ReadProfile(int profile);
    void SetOfflineDefaults();
    void PreparePages();
    // Shown modally.
    void ShowConfiguration();
    // The offline opening, as the frame's menu entry does it.
    void OpenOffline();
    void Resynchronise(int steps);
    bool CheckAddress(AddressGroup group) const;

    void OnSaveToDisk(wxCommandEvent& event);
    void OnLoadFromDisk(wxCommandEvent& event);
    void OnStoreProfile(wxCommandEvent& event);
    void OnActivateProfile(wxCommandEvent& event);
    void OnChangeBackupServer(wxCommandEvent& event);

private:
    struct PortRow {
        wxChoice* type = nullptr;
        wxSpinCtrl* channels = nullptr;
        wxSpinCtrl* breakLength = nullptr;
        wxSpinCtrl* refresh = nullptr;
    };
    struct StreamRow {
        wxSpinCtrl* universe = nullptr;
        wxChoice* protocol = nullptr;
    };
    struct RouteRow {
        wxChoice* inputA = nullptr;
        wxChoice* inputB = nullptr;
        wxSpinCtrl* inputStart = nullptr;
        wxChoice* op = nullptr;
        wxSpinCtrl* length = nullptr;
        wxChoice* output = nullptr;
        wxSpinCtrl* outputStart = nullptr;
    };

    void BuildPages();
    wxPanel* BuildGeneralPage();
    wxPanel* BuildProfilePage();
    wxStaticBoxSizer* BuildPortsGroup(wxWindow* page);
    wxStaticBoxSizer* BuildStreamsGroup(wxWindow* page);
    wxStaticBoxSizer* BuildRoutesGroup(wxWindow* page);
    void FillProfileLists();
    void ShowNode(int& profile);
    void ShowSlot(int profile);
    ProfilePageValues PageValues() const;
    void ApplyPortRule(std::size_t row);
    void ApplyStreamRule(std::size_t row);
    void ApplyRouteRule(std::size_t row);
    void ApplyBackupRule();
    AddressFields Fields(const std::array<wxTextCtrl*, 4>& fields) const;
    void SetFields(const std::array<wxTextCtrl*, 4>& fields, const std::string& dotted);
    nodemanager::NodeDeviceRecord* NodeRecord() const;
    MainFrame* Frame() const;
    void WaitForStoreReply();
    bool WaitForActivation(uint8_t profile);
    void OnClose(wxCloseEvent& event);
    void OnCloseButton(wxCommandEvent& event);
    void WritePlaceLines();

    wxScrolledWindow* m_scrolled = nullptr;
    wxNotebook* m_notebook = nullptr;
    wxPanel* m_generalPage = nullptr;
    wxPanel* m_profilePage = nullptr;
    // General page.
    wxTextCtrl* m_deviceName = nullptr;
    std::array<wxTextCtrl*, 4> m_address{};
    wxStaticText* m_activeLabel = nullptr;
    wxStaticText* m_firmwareLabel = nullptr;
    wxChoice* m_generalList = nullptr;
    wxButton* m_activate = nullptr;
    wxStaticText* m_note = nullptr;
    wxStaticBoxSizer* m_backupGroup = nullptr;
    wxRadioBox* m_backupChoice = nullptr;
    std::array<wxTextCtrl*, 4> m_backup{};
    wxButton* m_change = nullptr;
    // Profile page.
    wxStaticBoxSizer* m_profilesGroup = nullptr;
    wxChoice* m_profileList = nullptr;
    wxTextCtrl* m_editName = nullptr;
    wxCheckBox* m_forceUpdate = nullptr;
    std::array<PortRow, DATAGATE_PORTS> m_ports{};
    std::array<StreamRow, DATAGATE_STREAMS> m_streams{};
    std::array<RouteRow, DATAGATE_ROUTES> m_routes{};
    wxButton* m_store = nullptr;
    wxButton* m_load = nullptr;
    wxButton* m_save = nullptr;
    wxButton* m_close = nullptr;
    wxBoxSizer* m_profileColumn = nullptr;
    wxPoint m_placedViewStart;
    wxTimer m_placeWatch;
    uint8_t m_activationProfile = 0;  // the profile an activation waits for
};

}  // namespace fleetscope
