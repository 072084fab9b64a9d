/*
 * Draws and runs the console's owner-drawn buttons: plain, check, brush-filled, lamp, two-state,
 * play/pause and hover. A paint turns the button's state into a face fill, a centred label and
 * one-pixel edges through helpers they share, with colours from the common paint table or from the
 * button's own brushes. The coloured frame around a button is made of four strip windows on a
 * parent window, kept by handle. Toggle and Blink let other events run before they finish, so they
 * look their button up again by handle before touching it.
 */
#include "console/screen/OwnerDrawButtons.h"

#include "console/screen/ColorBrushTable.h"
#include "platform/PumpedWait.h"
#include "ui/UiThread.h"

#include <wx/dc.h>
#include <wx/graphics.h>

#include <algorithm>

namespace {

constexpr int kMaxButtonText = 127;
constexpr int kMaxBiStableText = 63;

// Lines and marks land on whole pixels, as the console draws them.
void SharpEdges(wxDC& dc)
{
    // A device context without a graphics context has no smoothing to switch off.
    if (wxGraphicsContext* gc = dc.GetGraphicsContext())
        gc->SetAntialiasMode(wxANTIALIAS_NONE);
}

void Fill(wxDC& dc, const wxRect& r, const wxColour& colour)
{
    // With no pen the rectangle is filled to its exact size and gets no outline of its own.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxTheBrushList->FindOrCreateBrush(colour));
    dc.DrawRectangle(r);
}

// A brush of the paint table, or nothing when it could not be made.
void FillWith(wxDC& dc, const wxRect& r, const ui::OwnedBrush& brush)
{
    if (!brush)
        return;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(brush.Get());
    dc.DrawRectangle(r);
}

// The columns a label keeps clear on each side: the two of the edges and one between.
constexpr int LABEL_SIDE_MARGIN = 3;
// The search for a smaller size stops here; a label still too wide at 5 points is drawn as it is.
constexpr double MIN_LABEL_POINTS = 5.0;

void DrawCentredText(wxDC& dc, const wxRect& r, const wxString& text, const wxColour& colour)
{
    if (text.empty())
        return;
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(colour);
    // Centred on one line. A label wider than the space inside the edges (a substitute face wider
    // than the template's) is drawn in a smaller size of the face rather than cut by the edges.
    const wxFont font = dc.GetFont();
    // A button 60 pixels wide leaves 54 for the label.
    const int room = r.width - 2 * LABEL_SIDE_MARGIN;
    wxSize extent = dc.GetTextExtent(text);
    if (extent.x > room && room > 0 && font.IsOk()) {
        wxFont smaller = font;
        // A 9 point face is tried at 8.5, 8.0 and so on down to 5.0, and the first size that fits
        // is kept.
        for (double points = font.GetFractionalPointSize() - 0.5; extent.x > room && points >= MIN_LABEL_POINTS;
             points -= 0.5) {
            smaller.SetFractionalPointSize(points);
            dc.SetFont(smaller);
            extent = dc.GetTextExtent(text);
        }
    }
    // The extent is that of the size last tried, so a shrunken label is centred by its real width
    // and height.
    dc.DrawText(text, r.x + (r.width - extent.x) / 2, r.y + (r.height - extent.y) / 2);
    if (dc.GetFont() != font)
        dc.SetFont(font);
}

wxColour PenColour(int index, uint32_t fallback)
{
    // The fallback stands in for a pen that could not be made. The index is not checked here, so
    // callers pass fixed ones.
    const ui::OwnedPen& pen = TheGridPaintTable().thinPens[index];
    return pen ? pen->GetColour() : ui::FromColorRef(fallback);
}

int ClampColourIndex(int index)
{
    // There are seven colours; -1 becomes 0 and 9 becomes 6, which keeps the lookups in the brush
    // table in range.
    return std::clamp(index, 0, 6);
}

}  // namespace

void TakeDoubleClicksAsPresses(wxWindow& window)
{
    // The second press of a quick pair arrives as a double click, not as a press. It is sent again
    // as a left press, so fast clicking works the button every time.
    window.Bind(wxEVT_LEFT_DCLICK, [&window](wxMouseEvent& event) {
        wxMouseEvent down(event);
        down.SetEventType(wxEVT_LEFT_DOWN);
        window.ProcessWindowEvent(down);
    });
}

// ---------------------------------------------------------------------------------------------
// The frame a button draws on its parent

class ButtonFrameStrips : public ui::OwnerDrawWindow {
public:
    // ShowFrame sets this before it asks for a repaint; Draw only reads it.
    wxColour colour;
    void Draw(wxDC& dc) override { Fill(dc, wxRect(GetClientSize()), colour); }
};

// For a face of 60 by 20 the caller passes the rectangle at 1,1 sized 58 by 18, so the edges stand
// on columns 1 and 59 and on rows 1 and 19. The first colour keeps the lower left corner and the
// second the upper right one, which gives the raised or sunk look.
void DrawButtonEdges(wxDC& dc, const wxRect& inner, const wxColour& first, const wxColour& second)
{
    // The inner rectangle's right and bottom are exclusive: the edges stand on its left and top
    // columns and on the first column and row past it, as the button's lines run.
    const int left = inner.x, top = inner.y, right = inner.x + inner.width, bottom = inner.y + inner.height;
    Fill(dc, wxRect(left, top, 1, bottom - top + 1), first);
    Fill(dc, wxRect(left, top, right - left, 1), first);
    Fill(dc, wxRect(right, top, 1, bottom - top + 1), second);
    Fill(dc, wxRect(left + 1, bottom, right - left, 1), second);
}

CXOwnerDrawButton::~CXOwnerDrawButton()
{
    // The strips are children of the frame's parent, not of the button, and would stay on screen
    // after it. One that the parent has already destroyed is no longer found by its handle and is
    // skipped.
    for (ui::WindowHandle strip : m_strips)
        if (wxWindow* window = ui::WindowFromHandle(strip))
            window->Destroy();
    m_frameWindow = ui::kNoWindow;
}

bool CXOwnerDrawButton::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
{
    if (!ui::OwnerDrawButton::Create(parent, id, pos, size))
        return false;
    // Focus shows as the highlighted shade.
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        Refresh(false);
        event.Skip();
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        Refresh(false);
        event.Skip();
    });
    TakeDoubleClicksAsPresses(*this);
    return true;
}

void CXOwnerDrawButton::SetColourIndex(int index)
{
    m_colourIndex = ClampColourIndex(index);
    Refresh(false);
}

void CXOwnerDrawButton::SetShownPressed(bool pressed)
{
    // An unchanged state costs no repaint. A changed one is painted at once by Update, without
    // waiting for the event loop.
    if (m_shownPressed == pressed)
        return;
    m_shownPressed = pressed;
    Refresh(false);
    Update();
}

void CXOwnerDrawButton::SetLabel(const wxString& label)
{
    m_text = label.Left(kMaxButtonText);
    Refresh(false);
}

// Disabled excludes the other flags. Otherwise a press by the mouse and one set through
// SetShownPressed look the same, and so do hover and keyboard focus.
unsigned CXOwnerDrawButton::ItemStateNow() const
{
    const unsigned state = State();
    if (state & ui::BUTTON_DISABLED)
        return ODS_DISABLED;
    unsigned item = 0;
    if ((state & ui::BUTTON_PRESSED) || m_shownPressed)
        item |= ODS_SELECTED;
    if ((state & ui::BUTTON_HOVER) || HasFocus())
        item |= ODS_FOCUS;
    return item;
}

// The state passed in is not used, because it lacks the focus and the pressed look set by the
// program; ItemStateNow adds both.
void CXOwnerDrawButton::DrawButton(wxDC& dc, unsigned)
{
    DrawItem(dc, wxRect(GetClientSize()), ItemStateNow(), m_text);
}

// Paints from the given flags rather than the live state. Only the font, the colour index and the
// shared table are read from outside the arguments.
void CXOwnerDrawButton::DrawItem(wxDC& dc, const wxRect& rect, unsigned itemState, const wxString& text) const
{
    const GridPaintTable& table = TheGridPaintTable();
    SharpEdges(dc);
    if (dc.GetFont() != GetFont())
        dc.SetFont(GetFont());
    const bool pressed = (itemState & ODS_SELECTED) != 0;
    const wxRect inner = wxRect(rect).Deflate(1);
    if (itemState & ODS_DISABLED) {
        FillWith(dc, rect, table.disabledBrush);
        DrawCentredText(dc, rect, text, ui::FromColorRef(table.disabledText));
        // Both edges get the same colour, so a disabled button looks flat.
        const wxColour edge = PenColour(2, 0x909090);
        DrawButtonEdges(dc, inner, edge, edge);
        return;
    }
    // Pressed wins over highlighted: a focused button that is held down shows the pressed shade.
    const int shade = pressed                                        ? SHADE_PRESSED
                      : (itemState & (ODS_FOCUS | ODS_DEFAULT)) != 0 ? SHADE_HIGHLIGHTED
                                                                     : SHADE_NORMAL;
    const int index = ClampColourIndex(m_colourIndex);
    FillWith(dc, rect, table.fillBrush[shade][index]);
    // The label moves one pixel right and down with the sunk edges.
    DrawCentredText(dc, pressed ? wxRect(rect.x + 1, rect.y + 1, rect.width, rect.height) : rect, text,
                    ui::FromColorRef(table.shadeText[shade]));
    const wxColour light = PenColour(0, 0xA0A0A0), dark = PenColour(1, 0x606060);
    // Raised, or sunk while pressed.
    DrawButtonEdges(dc, inner, pressed ? dark : light, pressed ? light : dark);
}

// Sets up the frame or replaces an earlier one, and returns 1 on success. Without a parent or with
// a brush that could not be made it returns 0 and leaves the button unframed.
int CXOwnerDrawButton::SetFrame(wxWindow* parent, uint32_t normalColour, uint32_t highlightColour)
{
    UI_ASSERT_THREAD();
    m_frameWindow = ui::kNoWindow;
    // Cleared before anything can fail: with no current brush, ShowFrame hides the strips left
    // from an earlier frame.
    m_currentFrame = m_savedFrame = nullptr;
    m_normalFrame.Reset();
    m_highlightFrame.Reset();
    m_normalFrame.Reset(wxBrush(ui::FromColorRef(normalColour)));
    m_highlightFrame.Reset(wxBrush(ui::FromColorRef(highlightColour)));
    if (!parent || !m_normalFrame || !m_highlightFrame) {
        ShowFrame();
        return 0;
    }
    m_currentFrame = m_savedFrame = &m_normalFrame;
    m_frameWindow = ui::HandleOf(parent);
    // The frame may stand on a window further up than the direct parent; the position is then
    // converted through screen coordinates.
    const wxPoint at = parent == GetParent() ? GetPosition() : parent->ScreenToClient(GetScreenPosition());
    const wxSize size = GetSize();
    // A button at 10,10 sized 60 by 20 gets the frame at 9,9 sized 63 by 23. The left strip
    // touches the button, while the right one stands on column 71 and leaves column 70 free; top
    // and bottom work the same way.
    m_frameRect = wxRect(at.x - 1, at.y - 1, size.x + 3, size.y + 3);
    // The four sides of the frame rectangle, one pixel each, beside the button.
    const wxRect sides[4] = {
        wxRect(m_frameRect.x, m_frameRect.y, m_frameRect.width, 1),
        wxRect(m_frameRect.x, m_frameRect.GetBottom(), m_frameRect.width, 1),
        wxRect(m_frameRect.x, m_frameRect.y + 1, 1, m_frameRect.height - 2),
        wxRect(m_frameRect.GetRight(), m_frameRect.y + 1, 1, m_frameRect.height - 2),
    };
    for (int i = 0; i < 4; ++i) {
        auto* strip = dynamic_cast<ButtonFrameStrips*>(ui::WindowFromHandle(m_strips[i]));
        // A strip already on this parent is only moved. One on another parent is destroyed and
        // made anew, as is one whose window is gone.
        if (!strip || strip->GetParent() != parent) {
            if (strip)
                strip->Destroy();
            strip = new ButtonFrameStrips();
            // A strip whose window was not created is deleted directly, and the loop goes on with
            // the remaining sides.
            if (!strip->Create(parent, wxID_ANY, sides[i].GetPosition(), sides[i].GetSize())) {
                delete strip;
                m_strips[i] = ui::kNoWindow;
                continue;
            }
            m_strips[i] = ui::HandleOf(strip);
        }
        strip->SetSize(sides[i]);
    }
    ShowFrame();
    return 1;
}

void CXOwnerDrawButton::MarkFrame(bool highlight)
{
    if (!HasFrame())
        return;
    const ui::OwnedBrush* mark = highlight ? &m_highlightFrame : &m_normalFrame;
    // On a disabled button only the saved colour changes; the mark becomes visible when Enable
    // brings that colour back.
    if (IsEnabled())
        m_currentFrame = mark;
    m_savedFrame = mark;
    ShowFrame();
}

int64_t CXOwnerDrawButton::FrameColour() const
{
    // The result is wider than a colour value so that -1 can mean that there is no frame colour.
    if (!HasFrame() || !m_currentFrame || !*m_currentFrame)
        return -1;
    return ui::ToColorRef((*m_currentFrame)->GetColour());
}

void CXOwnerDrawButton::ShowFrame()
{
    // Called after each change of the frame's brush; it brings the strips in line with the current
    // one or hides them all.
    const bool shown = HasFrame() && m_normalFrame && m_highlightFrame && m_currentFrame;
    for (ui::WindowHandle handle : m_strips) {
        auto* strip = dynamic_cast<ButtonFrameStrips*>(ui::WindowFromHandle(handle));
        if (!strip)
            continue;
        strip->Show(shown);
        if (shown) {
            strip->colour = (*m_currentFrame)->GetColour();
            strip->Refresh(false);
        }
    }
}

bool CXOwnerDrawButton::Enable(bool enable)
{
    const bool changed = ui::OwnerDrawButton::Enable(enable);
    // Only a real change may swap the colours. A second Enable(false) would otherwise save the
    // normal colour over the marked one, and the mark would be lost.
    if (changed && HasFrame()) {
        // Disabled, the frame shows the normal colour; enabled, the colour it had comes back.
        if (!enable) {
            m_savedFrame = m_currentFrame;
            m_currentFrame = &m_normalFrame;
        } else {
            m_currentFrame = m_savedFrame ? m_savedFrame : &m_normalFrame;
        }
        ShowFrame();
    }
    Refresh(false);
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Check

void DrawCheckMark(wxDC& dc, const wxRect& mark, const wxColour& colour)
{
    // The mark is a cross of two diagonals, drawn two pixels wide.
    dc.SetPen(wxPen(colour, 2));
    const int left = mark.x, top = mark.y, right = mark.x + mark.width, bottom = mark.y + mark.height;
    dc.DrawLine(left, top, right, bottom);
    dc.DrawLine(right, top, left, bottom);
}

// Unlike the button edges this is one closed line in a single colour, with all four corners
// covered. The right and bottom lines stand on the first column and row past the rectangle.
void DrawCheckFrame(wxDC& dc, const wxRect& frame, const wxColour& colour)
{
    const int left = frame.x, top = frame.y, right = frame.x + frame.width, bottom = frame.y + frame.height;
    Fill(dc, wxRect(left, top, 1, bottom - top + 1), colour);
    Fill(dc, wxRect(left, top, right - left + 1, 1), colour);
    Fill(dc, wxRect(right, top, 1, bottom - top + 1), colour);
    Fill(dc, wxRect(left, bottom, right - left + 1, 1), colour);
}

bool CXOwnerDrawCheck::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
{
    if (!ui::OwnerDrawButton::Create(parent, id, pos, size))
        return false;
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        Refresh(false);
        event.Skip();
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        Refresh(false);
        event.Skip();
    });
    // Only a release that follows a press on the check flips it; the click (BN_CLICKED) comes after,
    // so the owner reads the new state.
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        // A disabled check does not note the press, so the release that follows leaves it
        // unchanged.
        if (IsEnabled())
            m_buttonDown = 1;
        event.Skip();
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        if (m_buttonDown) {
            m_checked = 1 - m_checked;
            Refresh(false);
        }
        // Cleared on every release, so that a later release without its own press flips nothing.
        m_buttonDown = 0;
        event.Skip();
    });
    // Without this the second press of a quick pair would not be noted and its release would not
    // flip the check.
    TakeDoubleClicksAsPresses(*this);
    return true;
}

void CXOwnerDrawCheck::SetColourIndex(int index)
{
    m_colourIndex = ClampColourIndex(index);
    Refresh(false);
}

void CXOwnerDrawCheck::SetChecked(int checked)
{
    // Any value other than 0 becomes 1, because the click handler flips with 1 - m_checked.
    m_checked = checked ? 1 : 0;
    Refresh(false);
}

// Hover is left out here; DrawButton hands it to DrawItem separately.
unsigned CXOwnerDrawCheck::ItemStateNow() const
{
    const unsigned state = State();
    if (state & ui::BUTTON_DISABLED)
        return ODS_DISABLED;
    unsigned item = (state & ui::BUTTON_PRESSED) ? unsigned(ODS_SELECTED) : 0u;
    if (HasFocus())
        item |= ODS_FOCUS;
    return item;
}

void CXOwnerDrawCheck::DrawButton(wxDC& dc, unsigned state)
{
    DrawItem(dc, wxRect(GetClientSize()), ItemStateNow(), (state & ui::BUTTON_HOVER) != 0);
}

void CXOwnerDrawCheck::DrawItem(wxDC& dc, const wxRect& rect, unsigned itemState, bool mouseOver) const
{
    const GridPaintTable& table = TheGridPaintTable();
    SharpEdges(dc);
    const int index = ClampColourIndex(m_colourIndex);
    const wxRect frame = wxRect(rect).Deflate(1);
    // A check of 20 by 20 has its frame at 1,1 sized 18 by 18 and its mark at 6,6 sized 8 by 8.
    const wxRect mark = wxRect(frame).Deflate(5);
    const bool disabled = itemState & ODS_DISABLED;
    const bool pressed = !disabled && (itemState & ODS_SELECTED);
    // The looks exclude each other in the order disabled, pressed, lit, normal, so the choices
    // below need no further tests.
    const bool lit = !disabled && !pressed && ((itemState & (ODS_FOCUS | ODS_DEFAULT)) || mouseOver);
    if (disabled)
        FillWith(dc, rect, table.disabledBrush);
    else
        FillWith(dc, rect, table.fillBrush[pressed ? SHADE_PRESSED : lit ? SHADE_HIGHLIGHTED : SHADE_NORMAL][index]);
    if (m_checked) {
        // The mark grows lighter from normal through lit to pressed, and is darkest when disabled.
        const uint32_t markColour = disabled ? 0x909090 : pressed ? 0xF0F0F0 : lit ? 0xE0E0E0 : 0xC0C0C0;
        DrawCheckMark(dc, mark, ui::FromColorRef(markColour));
    }
    // A lit check keeps the normal frame colour; only its fill and mark change.
    const wxColour frameColour = disabled  ? PenColour(2, 0x909090)
                                 : pressed ? PenColour(3, 0xE0E0E0)
                                           : PenColour(0, 0xA0A0A0);
    DrawCheckFrame(dc, frame, frameColour);
}

// ---------------------------------------------------------------------------------------------
// Framed and light buttons

namespace {

// Text on a lamp or a brush-filled face: black on a light fill, light grey on a dark one.
wxColour TextOn(const wxColour& fill)
{
    // The weights add up to 1000, so the result stays within 0 to 255. Pure green gives 149 and
    // takes black text; pure red gives 76 and takes light grey.
    const int luminance = (fill.Red() * 299 + fill.Green() * 587 + fill.Blue() * 114) / 1000;
    return luminance > 110 ? *wxBLACK : ui::FromColorRef(0xE0E0E0);
}

void DrawBrushFace(wxDC& dc, wxWindow& button, const ui::OwnedBrush* brush, const wxString& text, unsigned state)
{
    SharpEdges(dc);
    const wxRect r(button.GetClientSize());
    // Without a usable brush the face takes the parent's background, so only the label and the
    // edges stand out.
    const wxColour face = brush && *brush ? (*brush)->GetColour() : button.GetParent()->GetBackgroundColour();
    Fill(dc, r, face);
    const bool pressed = state & ui::BUTTON_PRESSED;
    if (dc.GetFont() != button.GetFont())
        dc.SetFont(button.GetFont());
    DrawCentredText(dc, pressed ? wxRect(r.x + 1, r.y + 1, r.width, r.height) : r, text,
                    (state & ui::BUTTON_DISABLED) ? ui::FromColorRef(0x909090) : TextOn(face));
    const wxColour light = ui::FromColorRef(0xA0A0A0), dark = ui::FromColorRef(0x606060);
    DrawButtonEdges(dc, wxRect(r).Deflate(1), pressed ? dark : light, pressed ? light : dark);
}

}  // namespace

// No focus handling is added, because the face drawn for this button shows neither focus nor
// hover.
bool CXFramedButton::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
{
    return ui::OwnerDrawButton::Create(parent, id, pos, size);
}

void CXFramedButton::SetLabel(const wxString& label)
{
    m_text = label.Left(kMaxButtonText);
    Refresh(false);
}

bool CXFramedButton::MakeBrushes(uint32_t first, uint32_t second, uint32_t third)
{
    UI_ASSERT_THREAD();
    // The result so far is tested after each Reset, not before it; the other way round, one
    // failure would keep the later brushes from being made.
    bool made = m_brushes[0].Reset(wxBrush(ui::FromColorRef(first)));
    made = m_brushes[1].Reset(wxBrush(ui::FromColorRef(second))) && made;
    made = m_brushes[2].Reset(wxBrush(ui::FromColorRef(third))) && made;
    Refresh(false);
    return made;
}

void CXFramedButton::SelectBrush(int which)
{
    // A number outside 0 to 2 selects no brush, and the face falls back to the parent's
    // background.
    m_current = (which >= 0 && which < 3) ? which : -1;
    Refresh(false);
}

void CXFramedButton::FreeBrushes()
{
    // The selection goes first, so no paint refers to a brush that has been emptied.
    m_current = -1;
    for (int i = 2; i >= 0; --i)
        m_brushes[i].Reset();
}

void CXFramedButton::DrawButton(wxDC& dc, unsigned state)
{
    DrawBrushFace(dc, *this, m_current >= 0 ? &m_brushes[m_current] : nullptr, m_text, state);
}

CXLightButton::~CXLightButton()
{
    FreeLamp();
}

bool CXLightButton::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
{
    if (!ui::OwnerDrawButton::Create(parent, id, pos, size))
        return false;
    // The lamp is released with the window and again in the destructor; the second call finds the
    // brushes and the timer already empty. The test keeps out the destroy events of child windows.
    Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == this)
            FreeLamp();
        event.Skip();
    });
    return true;
}

void CXLightButton::SetLabel(const wxString& label)
{
    m_text = label.Left(kMaxButtonText);
    Refresh(false);
}

// Makes the five lamp brushes and the timer that Blink waits on, and starts with the black lamp. A
// result of 0 means that at least one of them failed; those that were made stay in use.
int CXLightButton::InitLamp()
{
    UI_ASSERT_THREAD();
    bool made = true;
    for (int i = 0; i < 5; ++i)
        made = m_lamps[i].Reset(wxBrush(ui::FromColorRef(LAMP_COLOURS[i]))) && made;
    m_timer = std::make_unique<platform::MonotonicTimer>();
    // A timer without a descriptor cannot be waited on, so it is dropped. Blink then changes the
    // lamp and back without a pause.
    if (m_timer->Fd() < 0) {
        m_timer.reset();
        made = false;
    }
    m_current = LAMP_BLACK;
    Refresh(false);
    return made ? 1 : 0;
}

void CXLightButton::FreeLamp()
{
    m_current = -1;
    m_timer.reset();
    for (ui::OwnedBrush& lamp : m_lamps)
        lamp.Reset();
}

void CXLightButton::SetLamp(int lamp)
{
    // A number outside 0 to 4 means no lamp. Blink relies on this when it restores a button that
    // had none.
    m_current = (lamp >= 0 && lamp < 5) ? lamp : -1;
    Refresh(false);
    // Painted at once, so that the lamp shows before Blink starts its wait.
    Update();
}

// Shows a lamp for the given time and then brings back the one before. The caller is held up
// meanwhile, but events go on being handled, so other code can run before this returns.
void CXLightButton::Blink(int lamp, int ms)
{
    UI_ASSERT_THREAD();
    const int saved = m_current;
    const ui::WindowHandle self = ui::HandleOf(this);
    SetLamp(lamp);
    WaitPumpingMessages(self, ms);
    // The dialog may have been closed while the lamp was lit.
    if (auto* button = dynamic_cast<CXLightButton*>(ui::WindowFromHandle(self)))
        button->SetLamp(saved);
}

// Works from a handle because the button may disappear during the wait. Without a timer, or when
// the timer does not start, it returns at once.
void CXLightButton::WaitPumpingMessages(ui::WindowHandle button, int ms)
{
    auto* self = dynamic_cast<CXLightButton*>(ui::WindowFromHandle(button));
    // The timer takes milliseconds times 1000, so 250 becomes 250000; a negative time counts as 0.
    if (!self || !self->m_timer || !self->m_timer->StartOneShot(static_cast<uint32_t>(std::max(ms, 0)) * 1000u))
        return;
    // The descriptor stays open during the wait: a button destroyed meanwhile goes only when the
    // outermost wait has returned.
    platform::WaitFdPumping(self->m_timer->Fd(), std::max(ms, 0) + 1000);
    // FreeLamp may have run during the wait, so the timer is tested again as well as the button.
    if (auto* live = dynamic_cast<CXLightButton*>(ui::WindowFromHandle(button)); live && live->m_timer)
        live->m_timer->Stop();
}

void CXLightButton::DrawButton(wxDC& dc, unsigned state)
{
    DrawBrushFace(dc, *this, m_current >= 0 ? &m_lamps[m_current] : nullptr, m_text, state);
}

// ---------------------------------------------------------------------------------------------
// Two-state, play/pause and hover buttons

bool CBiStableButton::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
{
    if (!CXOwnerDrawButton::Create(parent, id, pos, size))
        return false;
    // The click is the button's own: its owner hears of it through the bound window only.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        if (event.GetEventObject() == this)
            Toggle();
        else
            event.Skip();
    });
    return true;
}

void CBiStableButton::SetTexts(const std::string& setText, const std::string& clearText)
{
    m_setText = setText.substr(0, kMaxBiStableText);
    m_clearText = clearText.substr(0, kMaxBiStableText);
    // The label shows the text of the present state, so new texts have to be applied at once.
    SetLabel(wxString::FromUTF8(m_state ? m_setText : m_clearText));
}

void CBiStableButton::SetStateValue(int state)
{
    // Kept to 0 or 1, because Toggle flips with 1 - m_state.
    m_state = state ? 1 : 0;
    SetLabel(wxString::FromUTF8(m_state ? m_setText : m_clearText));
}

void CBiStableButton::Toggle()
{
    UI_ASSERT_THREAD();
    // A locked button ignores the click entirely: no change of state and no message.
    if (m_locked)
        return;
    // The state and label change before the message goes out, so the bound window finds the new
    // state. With no bound window the button still toggles, silently.
    SetStateValue(1 - m_state);
    if (m_bound == ui::kNoWindow || !ui::WindowFromHandle(m_bound))
        return;
    // Copied before the send, since the button's members may be gone when it returns.
    const bool disable = m_disableWhileNotifying, hide = m_hideWhileNotifying;
    const ui::WindowHandle self = ui::HandleOf(this);
    if (disable)
        Enable(false);
    if (hide)
        Hide();
    ui::SendUiMessage(m_bound, WM_CONSOLE_COMMAND, m_state ? CONSOLE_CMD_BISTABLE_SET : CONSOLE_CMD_BISTABLE_CLEAR, 0);
    // The bound window's answer may have closed this button's dialog (a box it showed pumped the
    // messages): nothing of the button is touched once it is gone.
    wxWindow* live = ui::WindowFromHandle(self);
    if (!live)
        return;
    // Only what was done before the send is undone, so a button hidden or disabled for another
    // reason is left alone.
    if (disable)
        live->Enable(true);
    if (hide)
        live->Show();
}

bool CPlayPauseButton::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
{
    if (!CXOwnerDrawButton::Create(parent, id, pos, size))
        return false;
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        if (event.GetEventObject() == this)
            Click();
        else
            event.Skip();
    });
    Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& event) {
        // A right press changes the state without telling the parent: 1 becomes 2, and any other
        // value, 0 included, becomes 1.
        m_state = m_state == 1 ? 2 : 1;
        Refresh(false);
        event.Skip();
    });
    return true;
}

void CPlayPauseButton::SetTexts(const wxString& none, const wxString& play, const wxString& pause)
{
    m_texts = {none, play, pause};
    Refresh(false);
}

void CPlayPauseButton::SetStateValue(int state)
{
    // Stored unchecked; DrawButton shows the first text for a value outside 0 to 2.
    m_state = state;
    Refresh(false);
}

// State 1 sends play and moves to 2; state 2 sends pause and moves back to 1; other states ignore
// the click. The state is set before the send, and nothing of the button is touched after it, so
// the parent may close the button in its answer.
void CPlayPauseButton::Click()
{
    wxWindow* parent = GetParent();
    if (m_state == 1) {
        m_state = 2;
        Refresh(false);
        ui::SendUiMessage(ui::HandleOf(parent), WM_PLAYPAUSE, PLAYPAUSE_PLAY, 0);
    } else if (m_state == 2) {
        m_state = 1;
        Refresh(false);
        ui::SendUiMessage(ui::HandleOf(parent), WM_PLAYPAUSE, PLAYPAUSE_PAUSE, 0);
    }
}

void CPlayPauseButton::DrawButton(wxDC& dc, unsigned state)
{
    // The text always follows the state, whoever changed it.
    const wxString& text = (m_state >= 0 && m_state <= 2) ? m_texts[m_state] : m_texts[0];
    // SetLabel asks for a repaint, so it is called only when the text differs; otherwise each
    // paint would request the next.
    if (GetLabel() != text)
        CXOwnerDrawButton::SetLabel(text);
    CXOwnerDrawButton::DrawButton(dc, state);
}

bool CHoverButton::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
{
    if (!CXOwnerDrawButton::Create(parent, id, pos, size))
        return false;
    Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        // The flag makes a stay over the button count as one entry, however many motion events
        // arrive. The message is posted, so the mouse handler does not wait for the receiver.
        if (!m_over && GetClientRect().Contains(event.GetPosition())) {
            m_over = 1;
            if (m_notify != ui::kNoWindow)
                ui::PostUiMessage(m_notify, WM_CONSOLE_COMMAND, CONSOLE_CMD_HOVER_ENTER, m_value);
        }
        event.Skip();
    });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
        // A leave is told only after an entry was noted, which keeps the two messages in turn.
        if (m_over) {
            m_over = 0;
            if (m_notify != ui::kNoWindow)
                ui::PostUiMessage(m_notify, WM_CONSOLE_COMMAND, CONSOLE_CMD_HOVER_LEAVE, m_value);
        }
        event.Skip();
    });
    return true;
}
