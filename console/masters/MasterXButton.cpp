/*
 * A master button that turns mouse events and direct calls into codes posted to its owner. Mouse
 * handlers, Press and Release all end in PressNow or ReleaseNow on the user-interface thread,
 * which post a code, change the latched bit in m_flags and choose the brush that Draw fills with.
 * Create must come first, as it stores the handle that calls from other threads find the button
 * by; SetupLook then supplies the owner, the brushes and the font. SetLatched changes the same
 * state without posting.
 */
#include "console/masters/MasterXButton.h"

#include "console/screen/OwnerDrawButtons.h"
#include "ui/UiThread.h"
#include "ui/WindowMessages.h"

#include <wx/dc.h>
#include <wx/graphics.h>

#include <map>

uint64_t MasterCode(uint64_t plainCode, int modifiers)
{
    // The offsets rely on each group of codes being consecutive, plain, Shift, Ctrl:
    // MASTER_CMD_RELEASED 0x10044 with Ctrl gives 0x10046.
    const bool shift = modifiers & MASTER_MK_SHIFT, control = modifiers & MASTER_MK_CONTROL;
    if (shift && !control)
        return plainCode + 1;
    if (control && !shift)
        return plainCode + 2;
    return plainCode;
}

bool CMasterXButton::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
{
    if (!ui::OwnerDrawWindow::Create(parent, id, pos, size, wxBORDER_NONE))
        return false;
    m_self = ui::HandleOf(this);
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        PressNow(ModifiersOf(event));
        // With the mouse captured, the button gets the release even when the pointer has left it,
        // so a flash can end. The test keeps captures from stacking.
        if (!HasCapture())
            CaptureMouse();
        event.Skip();
    });
    TakeDoubleClicksAsPresses(*this);
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        if (HasCapture())
            ReleaseMouse();
        ReleaseNow(ModifiersOf(event));
        event.Skip();
    });
    // wxWidgets expects a window that captures the mouse to handle the loss of the capture.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
    auto rightDown = [this](wxMouseEvent& event) {
        PostCode(MASTER_CMD_RIGHT_DOWN, ModifiersOf(event));
        event.Skip();
    };
    Bind(wxEVT_RIGHT_DOWN, rightDown);
    // A quick second right click is a second right press too.
    Bind(wxEVT_RIGHT_DCLICK, rightDown);
    Bind(wxEVT_RIGHT_UP, [this](wxMouseEvent& event) {
        PostCode(MASTER_CMD_RIGHT_UP, ModifiersOf(event));
        event.Skip();
    });
    return true;
}

int CMasterXButton::ModifiersOf(const wxMouseEvent& event)
{
    return (event.ShiftDown() ? MASTER_MK_SHIFT : 0) | (event.ControlDown() ? MASTER_MK_CONTROL : 0);
}

void CMasterXButton::SetLabel(const wxString& label)
{
    m_text = label;
    Refresh(false);
}

namespace {

// The bold face of a font, one per face and size for all the master buttons, so that a strip of
// them repaints without choosing a new font for each.
wxFont BoldOf(const wxFont& font)
{
    // Found by the font's native description. The map has no lock; its one caller, SetupLook, is
    // bound to the user-interface thread.
    static std::map<wxString, wxFont> faces;
    const wxString key = font.GetNativeFontInfoDesc();
    auto known = faces.find(key);
    if (known != faces.end())
        return known->second;
    wxFont bold = font;
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    faces.emplace(key, bold);
    return bold;
}

}  // namespace

int CMasterXButton::SetupLook(wxWindow* owner, int ownerIndex)
{
    UI_ASSERT_THREAD();
    m_owner = owner ? ui::HandleOf(owner) : ui::kNoWindow;
    m_ownerIndex = ownerIndex;
    bool made = owner != nullptr;
    // Reset stands left of && so that it runs for each brush even after one has failed.
    for (int i = 0; i < 5; ++i)
        made = m_brushes[i].Reset(wxBrush(ui::FromColorRef(MASTER_COLOURS[i]))) && made;
    if (GetFont().IsOk()) {
        made = m_bold.Reset(BoldOf(GetFont())) && made;
        if (m_bold)
            SetFont(m_bold.Get());
    } else {
        made = false;
    }
    if (ownerIndex >= 0)
        SetLabel(wxString::Format("%d", ownerIndex + 1));
    m_flags = 0;
    ShowBrush(MASTER_GREY);
    return made ? 1 : 0;
}

void CMasterXButton::SetModeFlags(int32_t flags)
{
    UI_ASSERT_THREAD();
    // The latched bit is kept from the old flags and ignored in the new ones, so an owner can
    // change the mode without changing the state.
    m_flags = (m_flags & MASTER_LATCHED) | (flags & ~MASTER_LATCHED);
}

void CMasterXButton::Press(int modifiers)
{
    if (ui::IsUiThread())
        return PressNow(modifiers);
    // A macro or another worker: the press is the user interface's to make, in the order asked.
    ui::RunOnUiThread([self = m_self, modifiers] {
        // The queued call carries the handle, not this: the button may be destroyed before it
        // runs, and then the lookup gives null and the press is dropped.
        if (auto* button = dynamic_cast<CMasterXButton*>(ui::WindowFromHandle(self)))
            button->PressNow(modifiers);
    });
}

void CMasterXButton::Release(int modifiers)
{
    if (ui::IsUiThread())
        return ReleaseNow(modifiers);
    ui::RunOnUiThread([self = m_self, modifiers] {
        if (auto* button = dynamic_cast<CMasterXButton*>(ui::WindowFromHandle(self)))
            button->ReleaseNow(modifiers);
    });
}

void CMasterXButton::PressNow(int modifiers)
{
    UI_ASSERT_THREAD();
    const bool alternate = m_flags & MASTER_ALTERNATE_SET;
    // In latching mode the second press is the release: the first posts the latched code and sets
    // the bit, ReleaseNow does nothing, and the next press posts the released code and clears it.
    // In flash mode a repeated press posts the latched code again.
    if ((m_flags & MASTER_LATCHING) && (m_flags & MASTER_LATCHED)) {
        PostCode(MASTER_CMD_RELEASED, modifiers);
        m_flags &= ~MASTER_LATCHED;
        ShowBrush(alternate ? MASTER_RED : MASTER_GREY);
        return;
    }
    PostCode(MASTER_CMD_LATCHED, modifiers);
    m_flags |= MASTER_LATCHED;
    ShowBrush(alternate ? MASTER_GREEN : (m_flags & MASTER_PINK_LATCHED) ? MASTER_PINK : MASTER_YELLOW);
}

void CMasterXButton::ReleaseNow(int modifiers)
{
    UI_ASSERT_THREAD();
    // A latched button must outlast the mouse-up; only another press or SetLatched ends it.
    if (m_flags & MASTER_LATCHING)
        return;
    PostCode(MASTER_CMD_RELEASED, modifiers);
    m_flags &= ~MASTER_LATCHED;
    ShowBrush((m_flags & MASTER_ALTERNATE_SET) ? MASTER_RED : MASTER_GREY);
}

void CMasterXButton::SetLatched(bool latched)
{
    UI_ASSERT_THREAD();
    const bool alternate = m_flags & MASTER_ALTERNATE_SET;
    if (latched) {
        m_flags |= MASTER_LATCHED;
        ShowBrush(alternate ? MASTER_GREEN : (m_flags & MASTER_PINK_LATCHED) ? MASTER_PINK : MASTER_YELLOW);
    } else {
        m_flags &= ~MASTER_LATCHED;
        ShowBrush(alternate ? MASTER_RED : MASTER_GREY);
    }
}

void CMasterXButton::PostCode(uint64_t plainCode, int modifiers)
{
    // Nothing when the owner is gone.
    ui::PostUiMessage(m_owner, WM_CONSOLE_COMMAND, MasterCode(plainCode, modifiers), m_ownerIndex);
}

void CMasterXButton::ShowBrush(int brush)
{
    m_current = brush;
    Refresh(false);
    // Paints at once instead of waiting for the next paint event.
    Update();
}

void CMasterXButton::Draw(wxDC& dc)
{
    if (wxGraphicsContext* gc = dc.GetGraphicsContext())
        gc->SetAntialiasMode(wxANTIALIAS_NONE);
    const wxRect r(GetClientSize());
    // m_current is -1 until SetupLook, and a brush may be missing; the window's background colour
    // stands in for both.
    const wxColour face =
        (m_current >= 0 && m_brushes[m_current]) ? m_brushes[m_current]->GetColour() : GetBackgroundColour();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(face));
    dc.DrawRectangle(r);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(ui::FromColorRef(0x909090)));
    dc.DrawRectangle(r);
    if (m_text.empty())
        return;
    if (dc.GetFont() != GetFont())
        dc.SetFont(GetFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // The weights add up to 1000, so luminance runs from 0 to 255. Yellow (225), green (149) and
    // pink (218) get black text, grey (96) and red (76) light text.
    const int luminance = (face.Red() * 299 + face.Green() * 587 + face.Blue() * 114) / 1000;
    dc.SetTextForeground(luminance > 110 ? *wxBLACK : ui::FromColorRef(0xF0F0F0));
    const wxSize extent = dc.GetTextExtent(m_text);
    dc.DrawText(m_text, (r.width - extent.x) / 2, (r.height - extent.y) / 2);
}
