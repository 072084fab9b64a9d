/*
 * Gives configurator dialogs their common frame, control colours and status line. The frame is set
 * up ahead of the base initialisation and painted with the client area, while colour requests go
 * through one free function, so windows outside this class, such as the address entry, get the
 * same answer.
 */
#include "toolshared/dialogs/ConfiguratorDialog.h"

#include "toolshared/dialogs/ToolDialogResources.h"

#include <wx/statbmp.h>

namespace tooldialogs {

bool ConfiguratorCtlColor(ui::CtlColors& colors, wxWindow* control, ui::CtlColorKind kind)
{
    return HandleDialogCtlColor(colors, control, kind, CONFIGURATOR_COLOURED_KINDS, nullptr);
}

bool CConfiguratorDialog::OnInitDialog()
{
    // A failed setup returns before the base class initialises, so a derived dialog must test this
    // result before it adds its own controls.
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

namespace {

const char* StatusName(Status status)
{
    switch (status) {
    case Status::Warning:
        return "warn";
    case Status::Error:
        return "error";
    default:
        return "info";
    }
}

int StatusBitmap(const StatusPictures& pictures, Status status)
{
    switch (status) {
    case Status::Warning:
        return pictures.warning;
    case Status::Error:
        return pictures.error;
    default:
        return pictures.info;
    }
}

}  // namespace

void ShowStatusMessage(wxWindow* area, wxStaticBitmap* picture, const ui::ResourceSource& resources,
                       const StatusPictures& pictures, const std::string& text, Status status)
{
    // Reported before either pointer is tested, so the message is told even when both controls are
    // null.
    ReportToolLine("area", StatusName(status), text);
    if (area)
        area->SetLabel(wxString::FromUTF8(text));
    if (picture)
        picture->SetBitmap(ui::LoadBitmapResource(resources, StatusBitmap(pictures, status)));
}

}  // namespace tooldialogs
