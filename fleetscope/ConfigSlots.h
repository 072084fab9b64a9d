#pragma once
// The configuration dialogs of the node families (the two wing dialogs have their own files), at their designed parent,
// identifier, title, size and style. Their pages come later: until then each call the main dialog and the frame make
// into one writes "slot:<Class>::<call>" on standard error and opens nothing.
#include <wx/dialog.h>

#include <array>
#include <cstdint>
#include <string>

#include "fleetscope/DatagateConfig.h"
#include "fleetscope/SWingConfig.h"
#include "fleetscope/WingConfig.h"
#include "fleetscope/records/SelectionRecords.h"
#include "nodemanager/NodeProtocol.h"

namespace fleetscope {

// Writes "slot:<what>" on standard error (always: a slot says that it was reached).
void WriteSlotLine(const std::string& what);

// The ODE's form by its firmware byte: plain below 15, with plug-ins from 15, extended from 24.
enum class OdeDialogForm { Plain, Plugins, PluginsExtended };
OdeDialogForm OdeFormOf(uint8_t firmware);

// The ODE dialog: made anew by each selection of an ODE that needs no update.
class Config_Dialog : public wxDialog {
public:
    Config_Dialog(wxWindow* parent, OdeDialogForm form,
                  const std::array<uint8_t, nodemanager::MERGE_SETTINGS_LENGTH>& merge,
                  const std::array<uint8_t, nodemanager::DETOUR_SETTINGS_LENGTH>& detour, uint8_t activePlugin);

    OdeDialogForm Form() const { return m_form; }
    OdeSettings settings;
    int deviceIndex = -1;

    void FillFromSettings();
    void ShowConfiguration();
    // The "Upto 2 Sources:" label.
    void SetSourcesLabel(const std::string& text);
    void EnableRefreshRate();

private:
    OdeDialogForm m_form;
};

}  // namespace fleetscope
