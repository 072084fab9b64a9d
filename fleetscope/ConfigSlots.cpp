#include "fleetscope/ConfigSlots.h"

#include <cstdio>

#include "fleetscope/FleetscopeTexts.h"

namespace fleetscope {

namespace {

constexpr long RESIZABLE_DIALOG = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER;
constexpr long FIXED_DIALOG = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;

}  // namespace

void WriteSlotLine(const std::string& what)
{
    std::fprintf(stderr, "slot:%s\n", what.c_str());
    std::fflush(stderr);
}

OdeDialogForm OdeFormOf(uint8_t firmware)
{
    if (firmware < nodemanager::FIRMWARE_PLUGIN_SETTINGS_FROM)
        return OdeDialogForm::Plain;
    return firmware > nodemanager::FIRMWARE_EXTENDED_ABOVE ? OdeDialogForm::PluginsExtended : OdeDialogForm::Plugins;
}

Config_Dialog::Config_Dialog(wxWindow* parent, OdeDialogForm form,
                             const std::array<uint8_t, nodemanager::MERGE_SETTINGS_LENGTH>&,
                             const std::array<uint8_t, nodemanager::DETOUR_SETTINGS_LENGTH>&, uint8_t)
    : wxDialog(parent, ID_CONFIG_DIALOG, wxString::FromUTF8(ODE_DIALOG_TITLE), wxDefaultPosition, wxSize(605, 555),
               RESIZABLE_DIALOG),
      m_form(form)
{
}

void Config_Dialog::FillFromSettings()
{
    WriteSlotLine("Config_Dialog::FillFromSettings");
}

void Config_Dialog::ShowConfiguration()
{
    WriteSlotLine("Config_Dialog::ShowModal");
}

void Config_Dialog::SetSourcesLabel(const std::string& text)
{
    WriteSlotLine("Config_Dialog::SetSourcesLabel:" + text);
}

void Config_Dialog::EnableRefreshRate()
{
    WriteSlotLine("Config_Dialog::EnableRefreshRate");
}

}  // namespace fleetscope
