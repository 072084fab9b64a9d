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

Wing_Config::Wing_Config(wxWindow* parent)
    : wxDialog(parent, ID_CONFIG_DIALOG, wxString::FromUTF8(DARUDEZA_ZUDI_TITLE), wxDefaultPosition, wxSize(790, 800),
               FIXED_DIALOG)
{
    CentreOnScreen();
}

void Wing_Config::FillFromMap(uint8_t mode)
{
    WriteSlotLine("Wing_Config::FillFromMap:" + std::to_string(mode));
}

void Wing_Config::TakeWingReply(const nodemanager::MacAddress& mac, uint8_t reportedMode,
                                const std::array<uint8_t, nodemanager::WING_SETTINGS_LENGTH>&)
{
    WriteSlotLine("Wing_Config::TakeWingReply:" + nodemanager::MacText(mac) + ":" + std::to_string(reportedMode));
}

void Wing_Config::ShowConfiguration()
{
    WriteSlotLine("Wing_Config::ShowModal");
}

SWing_Config::SWing_Config(wxWindow* parent)
    : wxDialog(parent, ID_CONFIG_DIALOG, wxString::FromUTF8(WING_DIALOG_TITLE), wxDefaultPosition, wxDefaultSize,
               RESIZABLE_DIALOG)
{
    CentreOnScreen();
}

void SWing_Config::SetTitleLabel(const std::string& text)
{
    WriteSlotLine("SWing_Config::SetTitleLabel:" + text);
}

void SWing_Config::FillFromSettings()
{
    WriteSlotLine("SWing_Config::FillFromSettings");
}

void SWing_Config::ShowConfiguration()
{
    WriteSlotLine("SWing_Config::ShowModal");
}

}  // namespace fleetscope
