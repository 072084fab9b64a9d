#pragma once
// The Darudeza Zudi dialog: the wing's name and address, its ZENODAR or Art-Net mode, its subnet
// and universe, and the map of its 40 buttons and 10 faders to DMX channels, sent to the wing,
// verified by its next reply, exported to a file and imported from one. In test mode it writes
// "place:wing:<control>:<screen rectangle>:<client rectangle>" once shown, "wing:fill:<mode>:<the
// 50 entries>:<F or T per toggle>" at each fill, "wing:save:<collection result>" at each save,
// "wing:mode:<mode>:<entries shown>" and "wing:toggle:<toggle>:<label>" at each click on a mode
// box or a toggle, and "text:wing:<entry>:<text>" as its entries change.
#include <wx/dialog.h>

#include <array>
#include <cstdint>
#include <string>

#include "fleetscope/records/AddressFields.h"
#include "fleetscope/records/SelectionRecords.h"
#include "fleetscope/records/WingPlaybackData.h"
#include "nodemanager/NodeProtocol.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxCloseEvent;
class wxCommandEvent;
class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;
class wxToggleButton;

namespace fleetscope {

class MainFrame;

// How a collection of the dialog's values ended.
enum class WingCollection { Collected, AddressFailure, ChannelFailure };

// What a collection read from the controls: the map and the name and address that go with it.
// The dialog stores the name and address only once they are sent, so a refused save or an export
// leaves the stored address to compare the next save against.
struct CollectedWingSettings {
    WingPlaybackData map;
    std::string name;
    std::string addressText;  // composed from the numbers read
    bool addressChanged = false;
};

class Wing_Config : public wxDialog {
public:
    explicit Wing_Config(wxWindow* parent);

    WingNodeFields node;
    WingPlaybackData map;
    bool replyMark = false;
    uint8_t mode = WING_MODE_ZENODAR;
    bool addressChanged = false;
    // 1 once the controls are built, 2 once the default map was written (once per run).
    int defaultMapState = 0;

    // Whether the selection has set the dialog up for a wing with this MAC.
    bool IsSetUpFor(const nodemanager::MacAddress& mac) const;

    void ApplyMode(uint8_t shownMode);
    void FillFromMap(uint8_t shownMode);
    // A reply of the wing the dialog is set up for (the host passes no other; a reply of another
    // wing changes nothing here either).
    void TakeWingReply(const nodemanager::MacAddress& mac, uint8_t reportedMode,
                       const std::array<uint8_t, nodemanager::WING_SETTINGS_LENGTH>& settings);
    void AutoFill();
    WingCollection CollectSettings(CollectedWingSettings& out);
    void ShowConfiguration();
    void CloseAndRediscover(int steps);
    void ExportPlaybackData(const std::string& path);
    void ImportPlaybackData(const std::string& path);

    // Handlers (public for tests that drive them).
    void OnZenodarMode(wxCommandEvent& event);
    void OnArtNetMode(wxCommandEvent& event);
    void OnToggleButton(wxCommandEvent& event);
    void OnAutoFill(wxCommandEvent& event);
    void OnImport(wxCommandEvent& event);
    void OnExport(wxCommandEvent& event);
    void OnSaveToWing(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    std::array<wxTextCtrl*, WING_CHANNEL_ENTRIES> channelEntries{};
    std::array<wxToggleButton*, WING_BUTTONS> toggleButtons{};
    wxTextCtrl* nameEntry = nullptr;
    std::array<wxTextCtrl*, 4> addressEntries{};
    wxCheckBox* zenodarMode = nullptr;
    wxCheckBox* artnetMode = nullptr;
    wxStaticText* subnetLabel = nullptr;
    wxStaticText* universeLabel = nullptr;
    wxChoice* subnetChoice = nullptr;
    wxChoice* universeChoice = nullptr;
    wxStaticBitmap* picture = nullptr;
    wxButton* exportButton = nullptr;
    wxButton* saveButton = nullptr;
    wxButton* cancelButton = nullptr;

private:
    void BuildOptions();
    void BuildAssignments();
    void BuildControl();
    void PlaceOnScreen();
    void WritePlaceLines() const;
    void WriteFillLine() const;
    void WriteModeLine() const;
    void ApplyDefaultMapRule();
    void SendToWing(const WingPlaybackData& data, uint8_t modeByte, const std::string& name,
                    const std::string& addressText);
    bool WaitForReply();
    MainFrame& Frame() const;
};

}  // namespace fleetscope
