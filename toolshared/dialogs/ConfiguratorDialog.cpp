#include "toolshared/dialogs/ConfiguratorDialog.h"

namespace tooldialogs {

bool ConfiguratorCtlColor(ui::CtlColors& colors, wxWindow* control, ui::CtlColorKind kind)
{
    return HandleDialogCtlColor(colors, control, kind, CONFIGURATOR_COLOURED_KINDS, nullptr);
}

bool CConfiguratorDialog::OnInitDialog()
{
    if (!InitDialogFrame(&m_frame, this, CONFIGURATOR_FRAME_THICKNESS, CONFIGURATOR_FRAME_PALETTE))
        return false;
    return ui::TemplateDialog::OnInitDialog();
}

bool CConfiguratorDialog::OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors)
{
    return ConfiguratorCtlColor(colors, control, kind);
}

void CConfiguratorDialog::PaintClient(wxDC& dc)
{
    PaintDialogFrame(&m_frame, dc);
}

}  // namespace tooldialogs
