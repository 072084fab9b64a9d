#pragma once
// The Shortcut and Program Wing dialog: a new name and address for the wing, sent with the wing's
// own mode and settings block from its last reply, and confirmed by the wing's next reply. In
// test mode it writes "place:swing:<control>:<screen rectangle>" once shown and
// "swing:save:<name>:<the four entries>" at each save and "text:swing:<entry>:<text>"
// as its entries change.
#include <wx/dialog.h>

#include <array>
#include <cstdint>
#include <string>

#include "fleetscope/records/SelectionRecords.h"
#include "nodemanager/NodeProtocol.h"

class wxBoxSizer;
class wxButton;
class wxCloseEvent;
class wxCommandEvent;
class wxStaticText;
class wxTextCtrl;

namespace fleetscope {

class MainFrame;

inline constexpr int ID_WING_NAME = 10003;
inline constexpr int ID_WING_ADDRESS = 10004;
inline constexpr int ID_SAVE_WING_CONFIG = 10012;
inline constexpr int ID_CANCEL_WING_CONFIG = 10014;

class SWing_Config : public wxDialog {
public:
    explicit SWing_Config(wxWindow* parent);

    // The wing's own settings block and mode from its last reply, sent back unchanged.
    std::array<uint8_t, nodemanager::WING_SETTINGS_LENGTH> wingBlock{};
    uint8_t wingOptionByte = 0;
    // Set by a reply of the wing the dialog is set up for; cleared before the verification wait.
    bool replyReceived = false;
    wxBoxSizer* dialogSizer = nullptr;
    wxTextCtrl* nameEntry = nullptr;
    std::array<wxTextCtrl*, 4> addressEntries{};
    wxButton* saveButton = nullptr;
    wxButton* cancelButton = nullptr;
    WingSettings settings;
    int deviceIndex = -1;
    wxStaticText* titleLabel = nullptr;

    // Whether the selection has set the dialog up for a Shortcut or Program Wing with this MAC.
    bool IsSetUpFor(const nodemanager::MacAddress& mac) const;
    // A reply of its wing: its mode, block and name.
    void TakeWingReply(uint8_t reportedMode, const std::array<uint8_t, nodemanager::WING_SETTINGS_LENGTH>& block,
                       const std::string& name);

    void SetTitleLabel(const std::string& text);
    void FillFromSettings();
    bool Validate() override;
    void ShowConfiguration();
    void Resynchronise(int steps);

    void OnSaveConfig(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

private:
    bool WaitForBlock();
    bool WaitForReply();
    void WritePlaceLines() const;
    MainFrame& Frame() const;

    bool m_blockHeld = false;
    std::string m_replyName;
    uint8_t m_replyMode = 0;
};

}  // namespace fleetscope
