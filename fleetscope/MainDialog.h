#pragma once
// The panel that fills Fleetscope's frame: the table of the nodes found, the information text of
// the selected node and the Discovery, Configure and Clear List buttons; the discovery run, the
// table's refresh, the selection of a node by its family, the configure dispatch and the
// right-click reset.
#include <wx/panel.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fleetscope/FirmwareImage.h"
#include "nodemanager/NodeManagerHost.h"
#include "nodemanager/NodeProtocol.h"

class wxButton;
class wxListCtrl;
class wxListEvent;
class wxTextCtrl;
class wxTextUrlEvent;
class wxCommandEvent;
class wxColour;
class wxPoint;
class wxPaintEvent;

namespace fleetscope {

class MainFrame;
class FirmwareProgress;

class MainDialog : public wxPanel {
public:
    explicit MainDialog(MainFrame& frame);

    wxListCtrl* deviceList = nullptr;
    wxButton* configureButton = nullptr;
    wxButton* discoveryButton = nullptr;
    uint8_t selectedType = 0;
    // The settings record the selection filled inside its family's dialog; its type follows
    // selectedType (OdeSettings, DatagateNodeInfo, WingNodeFields or WingSettings).
    void* selectedSettings = nullptr;
    // selectedIndex, the firmware block and its replies, as the node manager reads and sets them.
    nodemanager::MainDialogState state;
    uint32_t ackCount = 0;
    wxTextCtrl* infoText = nullptr;
    std::string informationLine;
    std::string datagateTitle;
    std::string productLabel;
    std::string webAddress;
    std::string addressText;

    void SetUpColumns();
    // One discovery: four polls with their pauses, then the table sorted by MAC. An empty message
    // shows the default busy text.
    void Discover(std::string message, int pauseMs);
    // Ends the list and the selection with it.
    void ClearDeviceList();
    void RefreshDeviceList(const std::vector<std::unique_ptr<nodemanager::NodeDeviceRecord>>& devices);
    void ClearTable();
    // The information text in blue (or red), replacing what it showed.
    void ShowInfoText(const std::string& text, bool red = false);
    // The record of the selected row; null without one.
    const nodemanager::NodeDeviceRecord* SelectedRecord() const;

    // Handlers (public for the frame's menus and for tests that drive them).
    void OnDiscovery(wxCommandEvent& event);
    void OnConfigure(wxCommandEvent& event);
    void OnClearList(wxCommandEvent& event);
    void OnDeviceSelected(wxListEvent& event);
    void OnItemRightClick(wxListEvent& event);
    void OnResetNode(wxCommandEvent& event);
    void OnInfoLink(wxTextUrlEvent& event);
    void SelectDevice(int row);
    void Configure();

    // Test mode: "place:<control>:<x>,<y>,<width>,<height>" on the screen for the list, the
    // information text and the three buttons, once the frame is shown.
    void WritePlaceLines() const;

    // The firmware update of the selected node by its type (4: ODE, 11: Rev. B; others nothing),
    // the two updates and the emergency recovery of an ODE that answers no poll. Each chooses an
    // image file, checks it, sends it and tells the user how it ended.
    void UpdateFirmware(bool requestFirst = true);
    void UpdateFirmwareRevB();
    void UpdateFirmwareOde(bool requestFirst);
    void RecoverOdeFirmware();

private:
    void BuildLayout();
    void OnFirstPaint(wxPaintEvent& event);
    void SetConfigureLabel(const std::string& label);
    void WriteRowLines() const;
    void PrepareOde(const nodemanager::NodeDeviceRecord& record, int row);
    void PrepareDatagate(const nodemanager::NodeDeviceRecord& record, int row);
    void PrepareDarudezaZudi(const nodemanager::NodeDeviceRecord& record, int row);
    void PrepareWing(const nodemanager::NodeDeviceRecord& record, int row);
    void PopUpResetMenu(const std::string& title, const char* entry, const wxPoint& at);
    void ResetSelectedNode();
    void ConfigureDatagate();
    void ConfigureByWebPage();
    bool NetworkAvailable() const;

    enum class UploadEnd { Whole, FullBlockUnanswered, ShortBlockUnanswered, Cancelled };
    UploadEnd UploadBlocks(const std::vector<uint8_t>& image, FirmwareProcedure procedure, FirmwareProgress& progress,
                           const std::string& waiting);
    std::optional<std::vector<uint8_t>> ChooseFirmwareImage(FirmwareProcedure procedure, const char* title);
    void SendImageBlock(const std::vector<uint8_t>& image, const FirmwareBlock& block, bool recovery);
    bool WaitForAcknowledgement(FirmwareWait wait);
    void AwaitRevBReadiness(const std::vector<uint8_t>& image, const FirmwareBlock& block);
    void ResendIfRejected(const std::vector<uint8_t>& image, const FirmwareBlock& block);
    bool SendRevBBlock(const std::vector<uint8_t>& image, const FirmwareBlock& block);
    void AwaitOdeReadiness();
    bool AwaitPowerOn(const std::vector<uint8_t>& image, const FirmwareBlock& block, FirmwareProgress& progress,
                      const std::string& waiting);
    void WaitForRestart(FirmwareWait wait, int maximum);
    void ShowNotResponding(const std::string& reasonStart);
    void EmptyListAfterUpdate();

    MainFrame& m_frame;
};

}  // namespace fleetscope
