/*
 * Shows a message box whose picture, frame colour and text colour come from one lookup by kind.
 * ShowZorqMessage chooses between two classes that differ only in their template id, and RunBox
 * creates the box and runs it. OnInitDialog stores the look and sets m_hasLook; until that has
 * happened, OnCtlColor and PaintClient leave their work undone.
 */
#include "toolshared/dialogs/ZorqMessageBox.h"

#include "toolshared/dialogs/ToolDialogResources.h"
#include "ui/DrawingObjects.h"

#include <wx/dc.h>
#include <wx/statbmp.h>

namespace tooldialogs {

// Each question kind shares the look of its plain counterpart, so 5 looks like 2. For an unknown
// kind, look is left untouched.
bool ZorqLookOfKind(int kind, ZorqKindLook& look)
{
    switch (kind) {
    case ZORQ_INFO:
    case ZORQ_QUESTION_INFO:
        look = {IDB_ZORQ_INFO, 0xA0A0A0, 0xC0C0C0};
        return true;
    case ZORQ_WARNING:
    case ZORQ_QUESTION_WARNING:
        look = {IDB_ZORQ_WARNING, 0x00B8C8, 0x00C0D0};
        return true;
    case ZORQ_ERROR:
    case ZORQ_QUESTION_ERROR:
        look = {IDB_ZORQ_ERROR, 0x0000E0, 0x0000E8};
        return true;
    default:
        return false;
    }
}

CZorqMsgBox::CZorqMsgBox(int kind, std::string caption, std::string text)
    : m_kind(kind), m_caption(std::move(caption)), m_text(std::move(text))
{
    if (m_caption.size() > ZORQ_CAPTION_LIMIT)
        m_caption.resize(ZORQ_CAPTION_LIMIT);
    if (m_text.size() > ZORQ_TEXT_LIMIT)
        m_text.resize(ZORQ_TEXT_LIMIT);
}

bool CZorqMsgBox::Create(wxWindow* parent)
{
    return CreateFromTemplate(parent, Resources(), TemplateId());
}

bool CZorqMsgBox::OnInitDialog()
{
    m_hasLook = ZorqLookOfKind(m_kind, m_look);
    if (!m_hasLook)
        return false;
    SetLabel(wxString::FromUTF8(m_caption));
    if (wxWindow* text = Control(IDC_ZORQ_TEXT))
        text->SetLabel(wxString::FromUTF8(m_text));
    if (auto* picture = Control<wxStaticBitmap>(IDC_ZORQ_PICTURE))
        picture->SetBitmap(ui::LoadBitmapResource(Resources(), m_look.bitmapId));
    ApplyCtlColors();
    return ui::TemplateDialog::OnInitDialog();
}

bool CZorqMsgBox::OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors)
{
    if (!m_hasLook || (kind != ui::CTLCOLOR_DLG && kind != ui::CTLCOLOR_STATIC))
        return false;
    colors.back = *wxBLACK;
    colors.text = ui::FromColorRef(m_look.textColour);
    return true;
}

void CZorqMsgBox::PaintClient(wxDC& dc)
{
    if (!m_hasLook)
        return;
    const wxSize size = GetClientSize();
    // The transparent brush keeps DrawRectangle from filling the inside. Two nested one-pixel
    // outlines make the frame: in a client area of 200 by 100 the second starts at (1, 1) and
    // measures 198 by 98.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(ui::FromColorRef(m_look.frameColour), 1));
    dc.DrawRectangle(0, 0, size.x, size.y);
    dc.DrawRectangle(1, 1, size.x - 2, size.y - 2);
}

int CZorqMsgBox1B::TemplateId() const
{
    return IDD_ZORQ_MSGBOX_1B;
}

int CZorqMsgBox2B::TemplateId() const
{
    return IDD_ZORQ_MSGBOX_2B;
}

namespace {

template <class Box> int RunBox(wxWindow* parent, const std::string& text, int kind)
{
    Box box(kind, ZORQ_CAPTION, text);
    // A box that cannot be created answers like a cancelled one.
    if (!box.Create(parent))
        return ui::IDCANCEL;
    return box.RunModal();
}

}  // namespace

int ShowZorqMessage(wxWindow* parent, const std::string& text, int kind)
{
    ReportToolLine("box", std::to_string(kind).c_str(), text);
    // Kinds are not checked here: 0 goes to the one-button box and 7 to the two-button box, and
    // OnInitDialog then refuses both.
    if (kind > ZORQ_ERROR)
        return RunBox<CZorqMsgBox2B>(parent, text, kind);
    return RunBox<CZorqMsgBox1B>(parent, text, kind);
}

}  // namespace tooldialogs
