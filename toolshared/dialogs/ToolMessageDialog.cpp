/*
 * Shows a request as a modal box and returns the id it was closed with. RunToolMessageDialog picks
 * a template by button set, creates the dialog from it and runs it; OnInitDialog fills in caption,
 * text and picture, OnCtlColor supplies the colours, and OnCommand ends the run. The dialog keeps
 * a reference to the request, not a copy, so the request has to outlive the run.
 */
#include "toolshared/dialogs/ToolMessageDialog.h"

#include "toolshared/dialogs/ToolDialogResources.h"
#include "ui/DrawingObjects.h"
#include "ui/TemplateDialog.h"

#include <wx/dcclient.h>
#include <wx/statbmp.h>

#include <algorithm>

namespace tooldialogs {

uint32_t ToolMessageTextColour(int kind)
{
    switch (kind) {
    case TOOLMSG_WARNING:
        return 0x00C0D0;  // RGB(208, 192, 0)
    case TOOLMSG_ERROR:
        return 0x0000E8;  // RGB(232, 0, 0)
    default:
        return 0xC0C0C0;  // RGB(192, 192, 192)
    }
}

namespace {

constexpr int kOwnPictures[3] = {IDB_TOOLMSG_INFO, IDB_TOOLMSG_WARNING, IDB_TOOLMSG_ERROR};

class ToolMessageDialog : public ui::TemplateDialog {
public:
    explicit ToolMessageDialog(const ToolMessageRequest& request) : m_request(request) {}

protected:
    bool OnInitDialog() override
    {
        SetLabel(wxString::FromUTF8(m_request.caption));
        if (wxWindow* text = Control(IDC_TOOLMSG_TEXT)) {
            // The label has to be set before GrowToText, which measures the text the control
            // holds.
            text->SetLabel(wxString::FromUTF8(m_request.text));
            GrowToText(*text);
        }
        // Kinds count from 1 and the picture arrays from 0, so a warning (2) takes slot 1. A kind
        // out of range, say 7, takes slot 0, the information picture, which agrees with the
        // default text colour.
        const int slot = m_request.kind >= TOOLMSG_INFO && m_request.kind <= TOOLMSG_ERROR ? m_request.kind - 1 : 0;
        // Source and picture id have to switch together, because an id is looked up in the source
        // it came with.
        const ui::ResourceSource& source = m_request.pictures ? *m_request.pictures : Resources();
        const int pictureId = m_request.pictures ? m_request.pictureIds[slot] : kOwnPictures[slot];
        if (auto* picture = Control<wxStaticBitmap>(IDC_TOOLMSG_PICTURE)) {
            wxBitmap bitmap = ui::LoadBitmapResource(source, pictureId);
            if (bitmap.IsOk())
                picture->SetBitmap(bitmap);
        }
        ApplyCtlColors();
        return ui::TemplateDialog::OnInitDialog();
    }
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors) override
    {
        if (kind != ui::CTLCOLOR_DLG && kind != ui::CTLCOLOR_STATIC)
            return false;
        colors.back = *wxBLACK;
        colors.text = ui::FromColorRef(ToolMessageTextColour(m_request.kind));
        return true;
    }
    void OnCommand(int id, int code) override
    {
        if (id == ui::IDOK || id == ui::IDYES || id == ui::IDNO)
            EndDialog(id);
        else if (id == ui::IDCANCEL)
            EndDialog(m_request.buttons == TOOLMSG_YES_NO ? ui::IDNO : ui::IDCANCEL);
    }

    // A text longer than its area widens and heightens the area; the buttons keep their place on
    // the right and the dialog grows by as much.
    void GrowToText(wxWindow& text)
    {
        wxClientDC dc(&text);
        dc.SetFont(text.GetFont());
        wxCoord width = 0, height = 0;
        dc.GetMultiLineTextExtent(text.GetLabel(), &width, &height);
        const wxSize area = text.GetSize();
        // Clamping at 0 means the area can grow but not shrink. A text of 250 by 30 in an area of
        // 200 by 40 gives wider = 54 and taller = 0.
        const int wider = std::max(0, width + 4 - area.GetWidth());
        const int taller = std::max(0, height + 2 - area.GetHeight());
        if (wider == 0 && taller == 0)
            return;
        text.SetSize(area.GetWidth() + wider, area.GetHeight() + taller);
        // One loop serves the three templates: an id the template lacks yields null and is
        // skipped.
        for (int id : {ui::IDOK, ui::IDCANCEL, ui::IDYES, ui::IDNO})
            if (wxWindow* button = Control(id))
                button->Move(button->GetPosition() + wxPoint(wider, 0));
        SetClientSize(GetClientSize() + wxSize(wider, taller));
        CentreOnScreen();
    }

private:
    const ToolMessageRequest& m_request;
};

}  // namespace

int RunToolMessageDialog(wxWindow* owner, const ToolMessageRequest& request)
{
    ReportToolLine("box", std::to_string(request.kind).c_str(), request.text);
    const int templateId = request.buttons == TOOLMSG_YES_NO      ? IDD_TOOL_MESSAGE_YES_NO
                           : request.buttons == TOOLMSG_OK_CANCEL ? IDD_TOOL_MESSAGE_OK_CANCEL
                                                                  : IDD_TOOL_MESSAGE;
    // A buttons value other than the two tested above ends up with the plain one-button template.
    ToolMessageDialog dialog(request);
    if (!dialog.CreateFromTemplate(owner, Resources(), templateId))
        return request.buttons == TOOLMSG_YES_NO ? ui::IDNO : ui::IDCANCEL;
    return dialog.RunModal();
}

}  // namespace tooldialogs
