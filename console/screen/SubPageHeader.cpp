/*
 * Paints a caption over a fill that shows a state, and turns mouse presses into posted commands.
 * The state and the caption are borrowed through pointers set in CreateOverPlaceholder: the
 * setters write through them and ask for a repaint, and Draw reads them afresh. While the flash
 * flag is up, Draw ignores the state; the timer callback lowers the flag and repaints, so the
 * earlier look needs no saving.
 */
#include "console/screen/SubPageHeader.h"

#include "console/records/ConsoleMessages.h"
#include "console/screen/ColorBrushTable.h"
#include "platform/TextCodec.h"
#include "ui/WindowMessages.h"

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kStoredFill = 0x404040;
constexpr uint32_t kCueHatchLine = 0x505050;
constexpr uint32_t kFlashFill = 0x006000;
constexpr uint32_t kEditedText = 0xA0A0A0;
constexpr uint32_t kStoredText = 0xC0C0C0;
constexpr uint32_t kFlashText = 0xFFFFFF;

// Both diagonals in the line colour on black, every pixel of a line in its own colour.
wxBrush MakeCrossHatch(uint32_t line)
{
    wxImage image(8, 8);
    const wxColour ink = ui::FromColorRef(line);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Row 0 lights pixels 0 and 7, row 3 lights 3 and 4; the lines meet again at the
            // tile's edges, so the repeated brush shows unbroken diagonals.
            const bool on = x == y || x == 7 - y;
            image.SetRGB(x, y, on ? ink.Red() : 0, on ? ink.Green() : 0, on ? ink.Blue() : 0);
        }
    return wxBrush(wxBitmap(image, 24));
}

}  // namespace

CQZNXSubPageHeader::CQZNXSubPageHeader()
    : m_flashTimer([this] {
          m_flashing = false;
          Refresh(false);
      })
{
}

CQZNXSubPageHeader::~CQZNXSubPageHeader()
{
    // The timer callback captures this, so it must not fire once the members start to go.
    m_flashTimer.Stop();
}

bool CQZNXSubPageHeader::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId, std::atomic<int32_t>& state,
                                               char (&caption)[20], ui::WindowHandle notify)
{
    // Stored before the base creates the window, so a paint from then on finds them; they stay set
    // even when creation fails.
    m_state = &state;
    m_caption = caption;
    m_notify = notify;
    if (!CQZNX_View::CreateOverPlaceholder(parent, placeholderId))
        return false;
    SetWindowStyleFlag(GetWindowStyleFlag() & ~wxSTATIC_BORDER);
    if (TheLookTables().ListFont)
        m_font.Reset(MakeListFont());
    // A memory DC needs a bitmap selected before it can measure text; its size does not matter.
    wxBitmap scratch(8, 8);
    wxMemoryDC measure(scratch);
    if (m_font)
        measure.SetFont(m_font.Get());
    const wxSize zero = measure.GetTextExtent("0");
    // Whole-number division: a "0" of 7 by 15 pixels gives an inset of 1 by 3.
    m_inset = wxSize(std::max(zero.x / 4, 0), std::max(zero.y / 4, 0));
    LayOutText();
    m_storedFill = wxBrush(ui::FromColorRef(kStoredFill));
    m_cueHatch = MakeCrossHatch(kCueHatchLine);
    m_flashFill = wxBrush(ui::FromColorRef(kFlashFill));
    Bind(wxEVT_LEFT_DOWN, &CQZNXSubPageHeader::OnLeftDown, this);
    Bind(wxEVT_RIGHT_DOWN, &CQZNXSubPageHeader::OnRightDown, this);
    // Every press counts: two quick ones are two stores or two menus, not a double click.
    Bind(wxEVT_LEFT_DCLICK, &CQZNXSubPageHeader::OnLeftDown, this);
    Bind(wxEVT_RIGHT_DCLICK, &CQZNXSubPageHeader::OnRightDown, this);
    return true;
}

void CQZNXSubPageHeader::LayOutText()
{
    const wxSize client = GetClientSize();
    // A client area of 240 by 22 with an inset of 1 by 3 gives 238 by 16 at (1, 3). A window
    // smaller than its insets gets an empty rectangle, not a negative one.
    m_textRect =
        wxRect(m_inset.x, m_inset.y, std::max(client.x - 2 * m_inset.x, 0), std::max(client.y - 2 * m_inset.y, 0));
}

void CQZNXSubPageHeader::Draw(wxDC& dc)
{
    // Worked out at each paint, so a resized header needs no size handler.
    LayOutText();
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    uint32_t text = kStoredText;
    if (m_flashing) {
        dc.SetBrush(m_flashFill);
        dc.DrawRectangle(m_textRect);
        text = kFlashText;
    } else {
        // Before a state is attached the header draws as edited.
        switch (m_state != nullptr ? m_state->load() : SUBPAGE_EDITED) {
        case SUBPAGE_STORED:
            dc.SetBrush(m_storedFill);
            dc.DrawRectangle(m_textRect);
            break;
        case SUBPAGE_EDITED:
            dc.SetBrush(*wxBLACK_BRUSH);
            dc.DrawRectangle(m_textRect);
            text = kEditedText;
            break;
        case SUBPAGE_CUE_CHANGED:
            dc.SetBrush(m_cueHatch);
            dc.DrawRectangle(m_textRect);
            break;
        // An unknown state keeps the black of Clear and the stored text colour.
        default:
            break;
        }
    }
    if (m_font)
        dc.SetFont(m_font.Get());
    // Without this the text could paint its own background over the hatch.
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(ui::FromColorRef(text));
    const std::string name = m_caption != nullptr ? platform::FieldText(m_caption, 20) : std::string();
    // Ellipsize measures with the DC's font, so the font must be selected before this.
    const wxString shown =
        wxControl::Ellipsize(wxString::FromUTF8(platform::Cp1252ToUtf8(name)), dc, wxELLIPSIZE_END, m_textRect.width);
    m_shownText = shown.utf8_string();
    dc.DrawLabel(shown, m_textRect, wxALIGN_CENTER);
}

void CQZNXSubPageHeader::ClearPageName()
{
    if (m_caption != nullptr)
        std::memset(m_caption, 0, 20);
    Refresh(false);
}

void CQZNXSubPageHeader::SetPageState(uint8_t state)
{
    if (m_state != nullptr)
        m_state->store(state);
    Refresh(false);
}

void CQZNXSubPageHeader::SetPage(const std::string& name, uint8_t state)
{
    if (m_caption != nullptr) {
        // Zeroed first so that a shorter name leaves no tail of the old one; copying at most 19
        // bytes keeps the last one zero.
        std::memset(m_caption, 0, 20);
        std::memcpy(m_caption, name.data(), std::min<std::size_t>(name.size(), 19));
    }
    // Comes last because it also asks for the repaint that shows the new name.
    SetPageState(state);
}

// The design waits half a second pumping messages here; a timer gives the same green without a
// nested event loop under the page command that asked for it.
void CQZNXSubPageHeader::FlashStored()
{
    m_flashing = true;
    Refresh(false);
    m_flashTimer.StartOnce(FLASH_MS);
}

void CQZNXSubPageHeader::OnLeftDown(wxMouseEvent&)
{
    ui::PostUiMessage(m_notify, WM_CONSOLE_COMMAND, CONSOLE_CMD_STORE_SUBPAGE, 0);
}

void CQZNXSubPageHeader::OnRightDown(wxMouseEvent&)
{
    ui::PostUiMessage(m_notify, WM_CONSOLE_COMMAND, CONSOLE_CMD_SUBPAGE_MENU, 0);
}
