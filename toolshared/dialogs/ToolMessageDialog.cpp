#include "toolshared/dialogs/ToolMessageDialog.h"

#include "toolshared/dialogs/ToolDialogResources.h"
#include "ui/DrawingObjects.h"
#include "ui/TemplateDialog.h"

#include <wx/statbmp.h>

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
        if (wxWindow* text = Control(IDC_TOOLMSG_TEXT))
            text->SetLabel(wxString::FromUTF8(m_request.text));
        const int slot = m_request.kind >= TOOLMSG_INFO && m_request.kind <= TOOLMSG_ERROR ? m_request.kind - 1 : 0;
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
        if (id == ui::IDOK || id == ui::IDCANCEL)
            EndDialog(id);
    }

private:
    const ToolMessageRequest& m_request;
};

}  // namespace

int RunToolMessageDialog(wxWindow* owner, const ToolMessageRequest& request)
{
    ReportToolLine("box", std::to_string(request.kind).c_str(), request.text);
    ToolMessageDialog dialog(request);
    if (!dialog.CreateFromTemplate(owner, Resources(), IDD_TOOL_MESSAGE))
        return ui::IDCANCEL;
    return dialog.RunModal();
}

}  // namespace tooldialogs
