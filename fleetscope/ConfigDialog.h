#pragma once
// The ODE dialog: the node's general settings, its plug-in pages by firmware, the Art-Net test
// sender and the firmware update. Every way out ends the dialog and rediscovers the nodes, so the
// list shows what the node reports after the change; the dialog itself lives until the next
// configure, since the merge verification of a rediscovery still asks it.
#include <wx/dialog.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "fleetscope/records/OdeConfig.h"
#include "fleetscope/records/SelectionRecords.h"
#include "nodemanager/NodeProtocol.h"

class wxBoxSizer;
class wxButton;
class wxChoice;
class wxCloseEvent;
class wxCommandEvent;
class wxImageList;
class wxNotebook;
class wxPanel;
class wxRadioBox;
class wxSizer;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

namespace fleetscope {

class MainFrame;

// The ODE's form by its firmware byte: plain below 15, with plug-ins from 15, extended from 24.
enum class OdeDialogForm { Plain, Plugins, PluginsExtended };
OdeDialogForm OdeFormOf(uint8_t firmware);

inline constexpr const char* ODE_INVALID_ADDRESS_TEXT = " INVALID IP Value. Please Reset ";
inline constexpr const char* ODE_SAVING_TEXT = "Saving Parameters and refreshing Device List";
inline constexpr const char* ODE_RESTART_TITLE = "Restarting ODE";
inline constexpr const char* ODE_RESTART_TEXT = "IP Change Detected \nRestarting ODE ...";
inline constexpr const char* ODE_SUCCESS_TEXT = " SUCCESS \n Device Configuration Set Succesfully";
inline constexpr const char* ODE_SUCCESS_CAPTION = " Parameters Set ";
inline constexpr const char* ODE_VERIFY_FAILED_TEXT = " ERROR \n Could not verify Set Configuration \n\n\n  Reason: ";
inline constexpr const char* ODE_VERIFY_FAILED_CAPTION = "Config Error";
inline constexpr const char* ODE_ENABLING_TEXT = "Enabling Plugin and refreshing Device List";
inline constexpr const char* ODE_DISABLING_TEXT = "Disabling Plugin and refreshing Device List";
inline constexpr const char* ODE_SAVING_MERGE_TEXT = "Saving Merge Values and refreshing Device List";
inline constexpr const char* ODE_UPDATING_DETOUR_TEXT = "Updating Values and refreshing Device List";
inline constexpr const char* MERGE_INPUT_ERROR_CAPTION = "Input Error";
inline constexpr const char* MERGE_SOURCE_A_INVALID_TEXT =
    "[Source A] \nInvalid IP Address entered \n\nPlease Reset ... ";
inline constexpr const char* MERGE_SOURCE_B_INVALID_TEXT =
    "[Source B] \nInvalid IP Address entered \n\nPlease Reset ...";

class Config_Dialog : public wxDialog {
public:
    Config_Dialog(wxWindow* parent, OdeDialogForm form,
                  const std::array<uint8_t, nodemanager::MERGE_SETTINGS_LENGTH>& merge,
                  const std::array<uint8_t, nodemanager::DETOUR_SETTINGS_LENGTH>& detour, uint8_t activePlugin);
    ~Config_Dialog() override;

    OdeDialogForm Form() const { return m_form; }
    OdeSettings settings;
    int deviceIndex = -1;

    void FillFromSettings();
    // Shown modal, centred, its place lines written in test mode once it is up.
    void ShowConfiguration();
    // The "Upto 2 Sources:" label.
    void SetSourcesLabel(const std::string& text);
    void EnableRefreshRate();
    void CloseAndRediscover(const std::string& text, int waitMs);

    // The merge verification the node manager asks for each ODE it lists: pending for the
    // configured node only, so another ODE's reply neither shows the box nor clears the mark.
    bool MergeCheckPending(const nodemanager::MacAddress& mac,
                           std::array<uint8_t, nodemanager::MERGE_SETTINGS_LENGTH>& sent) const;
    void ClearMergeCheck() { m_mergeCheckPending = false; }

    void OnSaveConfig(wxCommandEvent& event);
    void OnChangeRefreshRate(wxCommandEvent& event);
    void OnProtocolChanged(wxCommandEvent& event);
    void OnSendArtNet(wxCommandEvent& event);
    void OnUpdateFirmware(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnEnablePlugin(wxCommandEvent& event);
    void OnDisablePlugins(wxCommandEvent& event);
    void ApplyMergeMode();
    void OnSaveMerge(wxCommandEvent& event);
    void OnSaveDetour(wxCommandEvent& event);

private:
    MainFrame& Frame() const;
    bool Extended() const { return m_form == OdeDialogForm::PluginsExtended; }
    bool HasPlugins() const { return m_form != OdeDialogForm::Plain; }
    void BuildImageList();
    wxPanel* BuildGeneralPage();
    wxSizer* BuildAddressRow(wxWindow* parent, std::array<wxTextCtrl*, 4>& entries, const char* prefix);
    wxPanel* BuildPluginsPage();
    wxPanel* BuildMergePage();
    wxPanel* BuildDetourPage();
    wxSizer* SaveCancelRow(wxWindow& box, const std::string& prefix, void (Config_Dialog::*save)(wxCommandEvent&));
    void FillUniverseChoice(int count, const char* format);
    void FillPluginPages();
    void ShowProtocolChoices();
    AddressFields EntryTexts(const std::array<wxTextCtrl*, 4>& entries) const;
    void ReadControls();
    void RestartNode();
    bool VerifyNodeSettings();
    void SelectPluginAndRediscover(uint8_t number, const char* text);
    void WriteStateLine() const;
    void WritePlaceLines() const;

    OdeDialogForm m_form;
    CrossoverMergeRecord m_merge;
    DmxDetourRecord m_detour;
    uint8_t m_activePlugin;
    uint8_t m_protocolShown = ODE_PROTOCOL_ESP;
    int m_filledRefreshIndex = -1;
    bool m_mergeCheckPending = false;
    std::string m_reason;

    std::unique_ptr<wxImageList> m_images;
    wxNotebook* m_notebook = nullptr;
    wxTextCtrl* m_name = nullptr;
    std::array<wxTextCtrl*, 4> m_address{};
    wxChoice* m_protocol = nullptr;
    wxChoice* m_subnet = nullptr;
    wxChoice* m_universe = nullptr;
    wxChoice* m_port = nullptr;
    wxChoice* m_refresh = nullptr;
    wxButton* m_refreshButton = nullptr;
    wxStaticText* m_noInputLabel = nullptr;
    wxRadioBox* m_output = nullptr;
    wxStaticText* m_sourcesLabel = nullptr;
    wxRadioBox* m_htp = nullptr;
    wxStaticText* m_activeLabel = nullptr;
    wxRadioBox* m_plugins = nullptr;
    wxRadioBox* m_mergeMode = nullptr;
    std::array<wxTextCtrl*, 4> m_sourceA{};
    std::array<wxTextCtrl*, 4> m_sourceB{};
    wxChoice* m_universeA = nullptr;
    wxChoice* m_universeB = nullptr;
    wxChoice* m_threshold = nullptr;
    wxSpinCtrl* m_listen = nullptr;
    wxSpinCtrl* m_send = nullptr;
};

}  // namespace fleetscope
