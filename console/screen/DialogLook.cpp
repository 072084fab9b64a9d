/*
 * Gives console dialogs a nested-line frame, scheme colours for their controls and a red flash for
 * a text field. InitDialogFrame fills a DialogFrame from the window's client size, and
 * PaintDialogFrame later draws from that record, so setup has to come first; a thickness of 0
 * marks a frame that must not be drawn. The colour functions differ in scheme, flags and
 * exclusions but all end in AnswerFromScheme. CKeysOffDialog pairs turning the console keys off
 * with one release, reached from the destroy event or the destructor.
 */
#include "console/screen/DialogLook.h"

#include "ui/UiApp.h"

#include "console/screen/ColorBrushTable.h"

#include "platform/PumpedWait.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/dc.h>
#include <wx/textctrl.h>

namespace {

// Moves all four edges inward without clamping, so a small rectangle can turn inside out: a width
// of 4 inset by 3 gives left 3 and right 1. PaintDialogFrame skips such rectangles.
FrameRect Inset(FrameRect r, int by)
{
    return {r.left + by, r.top + by, r.right - by, r.bottom - by};
}

}  // namespace

int InitDialogFrame(DialogFrame* frame, wxWindow* window, int thickness, int paletteIndex)
{
    if (!frame)
        return 0;
    // Cleared before the arguments are checked, so a failed call on a used frame leaves thickness
    // 0, which PaintDialogFrame refuses.
    frame->window = nullptr;
    frame->client = frame->inset1 = frame->inset2 = frame->inset3 = FrameRect{};
    frame->brush.Reset();
    frame->thickness = 0;
    if (!window || thickness < 1 || thickness > 4 || paletteIndex < 0 || paletteIndex >= int(FramePalette.size()))
        return 0;
    frame->colour = FramePalette[paletteIndex];
    if (!frame->brush.Reset(wxBrush(ui::FromColorRef(frame->colour))))
        return 0;
    frame->window = window;
    frame->thickness = thickness;
    // The rectangles are a snapshot of the client size; they do not follow a later resize unless
    // this function runs again.
    wxSize size = window->GetClientSize();
    frame->client = {0, 0, size.x, size.y};
    frame->inset1 = Inset(frame->client, 1);
    frame->inset2 = Inset(frame->client, 2);
    frame->inset3 = Inset(frame->client, 3);
    return 1;
}

void PaintDialogFrame(const DialogFrame* frame, wxDC& dc)
{
    // The upper bound also keeps the loop index inside the four-element array below.
    if (!frame || frame->thickness < 1 || frame->thickness > 4)
        return;
    const FrameRect* rects[4] = {&frame->client, &frame->inset1, &frame->inset2, &frame->inset3};
    // With a transparent brush each rectangle is only an outline, so what is already painted
    // inside it stays.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(ui::FromColorRef(frame->colour), 1));
    for (int i = 0; i < frame->thickness; ++i) {
        const FrameRect& r = *rects[i];
        if (r.right > r.left && r.bottom > r.top)
            dc.DrawRectangle(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
}

int SchemeEntryOfKind(int kind)
{
    switch (kind) {
    case ui::CTLCOLOR_MSGBOX:
        return SCHEME_MSGBOX;
    case ui::CTLCOLOR_EDIT:
        return SCHEME_EDIT;
    case ui::CTLCOLOR_LISTBOX:
        return SCHEME_LISTBOX;
    case ui::CTLCOLOR_BTN:
        return SCHEME_BUTTON;
    case ui::CTLCOLOR_DLG:
        return SCHEME_DIALOG;
    case ui::CTLCOLOR_SCROLLBAR:
        return SCHEME_SCROLLBAR;
    case ui::CTLCOLOR_STATIC:
        return SCHEME_STATIC;
    default:
        return -1;
    }
}

namespace {

bool AnswerFromScheme(ui::CtlColors& colors, int scheme, int kind, int flags)
{
    int entry = SchemeEntryOfKind(kind);
    // The negative test must come first, since shifting by -1 is undefined. An edit control maps
    // to entry 2, so its bit is 1 << 2 = 0x04, which is CTLFLAG_EDIT. On false, colors is left
    // untouched.
    if (entry < 0 || !(flags & (1 << entry)))
        return false;
    const ColorBrush& e = TheColorBrushTable().At(scheme, entry);
    colors.back = ui::FromColorRef(e.back);
    colors.text = ui::FromColorRef(e.text);
    return true;
}

}  // namespace

bool HandleDialogCtlColor(ui::CtlColors& colors, wxWindow* control, int kind, int flags, const int32_t* exclusions)
{
    if (exclusions && control) {
        // The first element is the count: {2, 1001, 1005} compares the id with elements 1 and 2. A
        // null list or null control skips the search.
        int id = control->GetId();
        for (int32_t i = 0; i < exclusions[0]; ++i)
            if (exclusions[1 + i] == id)
                return false;
    }
    return AnswerFromScheme(colors, 0, kind, flags);
}

bool SelectCtlColorBrush(ui::CtlColors& colors, int kind, int flags)
{
    return AnswerFromScheme(colors, 1, kind, flags);
}

bool DefaultDialogCtlColor(ui::CtlColors& colors, int kind)
{
    return AnswerFromScheme(colors, 0, kind, CTLFLAG_ALL);
}

void FlashInvalidField(wxTextCtrl* field)
{
    UI_ASSERT_THREAD();
    if (!field)
        return;
    // The flash pumps messages: Esc or a posted close may end the dialog meanwhile. The field is
    // then only hidden until the wait returns, and gone for its handle: every step after a wait
    // looks it up again and stops when it is.
    const ui::WindowHandle handle = ui::HandleOf(field);
    // Read before the first red step, because the same value is needed to restore the field at the
    // end.
    const wxColour normal = field->GetBackgroundColour();
    const wxColour red = ui::FromColorRef(0x0000E0);
    auto show = [handle](const wxColour& c) {
        wxWindow* live = ui::WindowFromHandle(handle);
        if (!live)
            return false;
        live->SetBackgroundColour(c);
        // Refresh only marks the field for repainting; Update paints it at once, so the colour
        // shows from the start of the wait.
        live->Refresh();
        live->Update();
        return true;
    };
    static constexpr struct {
        bool red;
        int ms;
    } kSteps[] = {{true, 150}, {false, 100}, {true, 150}};
    for (const auto& step : kSteps) {
        if (!show(step.red ? red : normal))
            return;
        platform::WaitPumping(step.ms);
    }
    // Restores the colour and also proves that the field survived the last wait; only after that
    // may the raw pointer be used again.
    if (!show(normal))
        return;
    field->SelectAll();
    field->ShowPosition(field->GetLastPosition());
    field->SetFocus();
}

bool CConsoleDialog::OnInitDialog()
{
    // If the frame cannot be set up, the base initialisation is not run and the dialog reports
    // failure.
    if (!InitDialogFrame(&m_frame, this, m_frameThickness, m_framePalette))
        return false;
    return ui::TemplateDialog::OnInitDialog();
}

CKeysOffDialog::~CKeysOffDialog()
{
    // Unbound while this part of the object still exists; a destroy event sent from a base
    // destructor would otherwise reach a method of a destroyed class.
    Unbind(wxEVT_DESTROY, &CKeysOffDialog::OnDestroyEvent, this);
    ReleaseConsoleKeys();
}

void CKeysOffDialog::HoldConsoleKeys()
{
    ui::ExchangeConsoleKeysEnabled(false);
    // Records that the keys are owed back; without it ReleaseConsoleKeys does nothing.
    m_open = true;
    Bind(wxEVT_DESTROY, &CKeysOffDialog::OnDestroyEvent, this);
}

void CKeysOffDialog::OnDestroyEvent(wxWindowDestroyEvent& event)
{
    event.Skip();
    // Destroy events of child windows travel up to the dialog too, and must not release the keys
    // while it is still open.
    if (event.GetEventObject() == this)
        ReleaseConsoleKeys();
}

void CKeysOffDialog::ReleaseConsoleKeys()
{
    if (!m_open)
        return;
    // Cleared first so that the destructor, running after the destroy event, does not release a
    // second time.
    m_open = false;
    m_frame.brush.Reset();
    m_frame.thickness = 0;
    ui::ExchangeConsoleKeysEnabled(true);
}

bool CConsoleDialog::OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors)
{
    return DefaultDialogCtlColor(colors, kind);
}

void CConsoleDialog::PaintClient(wxDC& dc)
{
    PaintDialogFrame(&m_frame, dc);
}
