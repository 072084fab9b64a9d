/*
 * Lays out and paints the device-cue list: a caption header drawn with toolkit text, and six rows
 * composed pixel by pixel in memory. Both measure the list font's "0" on creation and derive their
 * column edges from it, which keeps captions and texts aligned. The rows' view then builds a glyph
 * atlas and sizes its pixel buffer before it allows drawing. On a refresh, DrawRows snapshots the
 * transport into the row model, and PaintBackBuffer turns that model into fills, then glyphs, and
 * copies the result to the bitmap. Row indexes are set separately, through UpdateRowIndexes.
 */
#include "console/views/devicecues/DeviceCueViews.h"

#include "console/core/CueTransport.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/StockEditCallbacks.h"
#include "platform/TextCodec.h"
#include "ui/RgbBitmap.h"

#include <wx/dc.h>
#include <wx/dcmemory.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr int FIRST_GLYPH = 0x20;
// 224 characters, 0x20 to 0xFF; a byte's place in the atlas is its value less 0x20.
constexpr int GLYPHS = 256 - FIRST_GLYPH;

// Measuring text needs a device context, so a small scratch bitmap supplies one. Both sizes are at
// least 1, because they become bitmap and buffer dimensions.
wxSize ZeroExtent(const wxFont& font)
{
    wxBitmap scratch(8, 8, 24);
    wxMemoryDC dc(scratch);
    dc.SetFont(font);
    wxCoord w = 0, h = 0;
    dc.GetTextExtent("0", &w, &h);
    return wxSize(std::max(1, int(w)), std::max(1, int(h)));
}

}  // namespace

// With a "0" 8 pixels wide, x starts at 4, so the first column spans 4 to 60. The name's gap of
// two characters puts it at 76 to 284, and the next column starts at 284, sharing that edge.
DeviceCueColumnEdges ComputeDeviceCueColumns(int charWidth)
{
    DeviceCueColumnEdges edges{};
    int x = charWidth / 2;
    for (int c = 0; c < DEVICE_CUE_COLUMNS; ++c) {
        x += kDeviceCueColumns[c].gapBefore * charWidth;
        edges.left[c] = x;
        x += kDeviceCueColumns[c].width * charWidth;
        edges.right[c] = x;
    }
    return edges;
}

// The width is length times charWidth, so placement is exact only for a fixed-pitch font. At 8
// pixels, "1.0" right-aligned in the first column starts at 60 - 24 = 36, and one "x" centred in
// 284 to 308 starts at 292.
int AlignedTextLeft(const DeviceCueColumnEdges& edges, int column, int length, int charWidth)
{
    const int width = length * charWidth;
    const int room = edges.right[column] - edges.left[column];
    switch (kDeviceCueColumns[column].align) {
    case ColumnAlign::Left:
        return edges.left[column];
    case ColumnAlign::Centre:
        return edges.left[column] + (room - width) / 2;
    case ColumnAlign::Right:
        break;
    }
    return edges.right[column] - width;
}

DeviceCueRowEdges ComputeDeviceCueRows(int clientHeight, int charHeight)
{
    DeviceCueRowEdges rows{};
    const int margin = charHeight / 2;
    // A client 172 high with 16-pixel characters has margins of 8 and rows of 156 / 6 = 26, with
    // tops at 8, 34 and so on. The division drops any remainder, leaving up to five spare pixels
    // below the last row. A client smaller than its margins gives height 0, not a negative one.
    rows.height = std::max(0, clientHeight - 2 * margin) / DEVICE_CUE_ROWS;
    for (int r = 0; r < DEVICE_CUE_ROWS; ++r)
        rows.top[r] = margin + r * rows.height;
    return rows;
}

uint32_t DeviceCueFillColour(DeviceCueRowFill fill)
{
    switch (fill) {
    case DeviceCueRowFill::ActiveIdle:
        return 0x304050;
    case DeviceCueRowFill::NextIdle:
        return 0x182028;
    case DeviceCueRowFill::Go:
    // Running and paused GO share one colour; DeviceCueHatchAt is what tells them apart on screen.
    case DeviceCueRowFill::GoPaused:
        return 0x803018;
    case DeviceCueRowFill::Back:
        return 0x303080;
    case DeviceCueRowFill::BackPaused:
        return 0x404090;
    case DeviceCueRowFill::None:
        break;
    }
    return 0x000000;
}

uint32_t DeviceCueInkColour(DeviceCueRowInk ink)
{
    switch (ink) {
    case DeviceCueRowInk::ActiveIdle:
        return 0xC8C8E8;
    case DeviceCueRowInk::NextIdle:
        return 0xB0B0D0;
    case DeviceCueRowInk::Running:
        return 0xE0E0E0;
    case DeviceCueRowInk::MoveInBlack:
        return 0xFFC000;
    case DeviceCueRowInk::Ordinary:
        break;
    }
    return 0x8888A8;
}

// Hatch lines one pixel wide every eight, as a hatched brush lays them from the view's origin:
// back diagonal rising to the right, forward diagonal falling to the right.
bool DeviceCueHatchAt(DeviceCueRowFill fill, int x, int y)
{
    if (fill == DeviceCueRowFill::GoPaused)
        return (x + y) % 8 == 7;
    // x - y can be negative and C++ keeps the sign in a remainder, hence the added 8 and the
    // second remainder. At x 0, y 3 this gives 5, no line; at x 0, y 8 it gives 8, which the
    // second remainder turns into 0, a line.
    if (fill == DeviceCueRowFill::BackPaused)
        return ((x - y) % 8 + 8) % 8 == 0;
    return true;
}

// ---- The header -----------------------------------------------------------------------------

bool CQZNXDEVCueHeader::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId)
{
    if (!CQZNX_View::CreateOverPlaceholder(parent, placeholderId))
        return false;
    m_font.Reset(MakeListFont());
    m_black.Reset(wxBrush(*wxBLACK));
    const wxSize zero = ZeroExtent(m_font ? m_font.Get() : *wxNORMAL_FONT);
    m_charWidth = zero.x;
    m_charHeight = zero.y;
    m_columns = ComputeDeviceCueColumns(m_charWidth);
    // No background erase is requested, since Draw clears the whole area itself.
    Refresh(false);
    return true;
}

void CQZNXDEVCueHeader::Draw(wxDC& dc)
{
    dc.SetBackground(m_black ? m_black.Get() : *wxBLACK_BRUSH);
    dc.Clear();
    if (m_font)
        dc.SetFont(m_font.Get());
    // Captions are drawn without a box behind them, so the cleared background stays visible around
    // the letters.
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(m_text);
    const int top = (GetClientSize().y - m_charHeight) / 2;
    for (int c = 0; c < DEVICE_CUE_COLUMNS; ++c) {
        const char* caption = kDeviceCueColumns[c].caption;
        const int x = AlignedTextLeft(m_columns, c, int(std::strlen(caption)), m_charWidth);
        dc.DrawText(caption, x, top);
    }
}

// ---- The rows -------------------------------------------------------------------------------

bool CQZNXDEVCueView::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId, CueTransport& transport)
{
    m_transport = &transport;
    const bool made = PlaceViewOverPlaceholder(parent, placeholderId, kViewClassArrow, *this, [&](const wxRect& rect) {
        return ui::CoalescingView::Create(parent, int(placeholderId), rect.GetPosition(), rect.GetSize(),
                                          wxBORDER_STATIC);
    });
    if (!made)
        return false;
    m_font.Reset(MakeListFont());
    const wxSize zero = ZeroExtent(m_font ? m_font.Get() : *wxNORMAL_FONT);
    m_charWidth = zero.x;
    m_charHeight = zero.y;
    m_columns = ComputeDeviceCueColumns(m_charWidth);
    // The atlas needs the font and character size set above, and Resize below needs the character
    // height to place the rows.
    MakeGlyphAtlas();
    const wxSize client = GetClientSize();
    Resize(client.x, client.y);
    // A double click on the list does nothing; it must not reach the window behind.
    Bind(wxEVT_LEFT_DCLICK, [](wxMouseEvent&) {});
    // Set last: a paint that arrives earlier leaves the frame black instead of reading an atlas
    // that is not built yet.
    m_drawing = true;
    return true;
}

// Every character is drawn once, white on black, and its pixels kept: a refresh copies and
// tints those pixels instead of laying text out.
void CQZNXDEVCueView::MakeGlyphAtlas()
{
    const int cw = m_charWidth, ch = m_charHeight;
    wxBitmap strip(cw * GLYPHS, ch, 24);
    {
        // The inner scope ends the device context, releasing the bitmap before its pixels are read
        // back.
        wxMemoryDC dc(strip);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        if (m_font)
            dc.SetFont(m_font.Get());
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetTextForeground(*wxWHITE);
        for (int i = 0; i < GLYPHS; ++i) {
            const char byte = char(FIRST_GLYPH + i);
            // The byte is Windows-1252, so it is converted before drawing; 0xE9, for instance,
            // becomes the two UTF-8 bytes of é.
            const std::string utf8 = platform::Cp1252ToUtf8(std::string_view(&byte, 1));
            // Clipping keeps a glyph's overhang out of its neighbour's cell. The region must be
            // destroyed after each character, because a new region is intersected with the old one
            // and the next cell would come out empty.
            dc.SetClippingRegion(i * cw, 0, cw, ch);
            dc.DrawText(wxString::FromUTF8(utf8), i * cw, 0);
            dc.DestroyClippingRegion();
        }
    }
    const wxImage image = strip.ConvertToImage();
    // The strip holds all glyphs side by side, but this buffer stores them one after another. At 8
    // by 16, "A" (0x41) is glyph 33 and starts at 33 * 128 = 4224.
    m_glyphs.assign(std::size_t(GLYPHS) * cw * ch, 0);
    for (int i = 0; i < GLYPHS; ++i)
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                const int px = i * cw + x;
                // Smoothing can tint edge pixels, so the brightest channel decides how strongly a
                // pixel is inked.
                const int level = std::max({image.GetRed(px, y), image.GetGreen(px, y), image.GetBlue(px, y)});
                // Whole pixels only: small list fonts keep their exact ink, as on the console's
                // screens, instead of a smoothed edge with no pixel of the row's colour.
                m_glyphs[(std::size_t(i) * ch + y) * cw + x] = level >= 96 ? 255 : 0;
            }
}

void CQZNXDEVCueView::Resize(int width, int height)
{
    // Sizes of at least 1 keep the pixel buffer from being empty.
    m_width = std::max(width, 1);
    m_height = std::max(height, 1);
    m_pixels.assign(std::size_t(m_width) * m_height * 3, 0);
    m_rows = ComputeDeviceCueRows(height, m_charHeight);
}

void CQZNXDEVCueView::UpdateRowIndexes()
{
    if (m_transport == nullptr)
        return;
    if (const ShowObject* show = m_transport->Show())
        SetDeviceCueRows(m_transport->Views().deviceCueRows, *show);
}

void CQZNXDEVCueView::DrawRows()
{
    if (m_transport == nullptr)
        return;
    {
        // The countdowns and the state are the tick's: read between two ticks.
        TransportAccess betweenTicks(m_transport->Guard());
        BuildDeviceCueRowModel(m_transport->Store(), m_transport->Show(), m_transport->Views().deviceCueRows,
                               FormatCueLinkText, m_model);
    }
    // Counted before the frame is rendered, so a higher count does not yet mean the new pixels are
    // on the screen.
    ++m_refreshes;
    RenderFrame();
}

void CQZNXDEVCueView::PaintBackBuffer(wxBitmap& back)
{
    // The bitmap decides the size; the buffer is reallocated only when that changes.
    if (back.GetWidth() != m_width || back.GetHeight() != m_height)
        Resize(back.GetWidth(), back.GetHeight());
    // The clear is needed each time: rows without a fill and the gaps between hatch lines write
    // nothing and would keep the previous frame.
    std::fill(m_pixels.begin(), m_pixels.end(), uint8_t(0));
    if (m_model.showOpen && m_drawing) {
        for (int r = 0; r < DEVICE_CUE_ROWS; ++r) {
            // The fill comes before the text, which is blended over it, and is painted even for a
            // row with no text, such as an active row at device cue 0.
            FillRow(r, m_model.rows[r].style.fill);
            if (m_model.rows[r].shown)
                DrawRow(m_model.rows[r], r);
        }
    }
    ui::CopyRgbRowsToBitmap(back, m_pixels.data(), m_width, m_height);
}

void CQZNXDEVCueView::FillRow(int rowNumber, DeviceCueRowFill fill)
{
    if (fill == DeviceCueRowFill::None)
        return;
    const uint32_t rgb = DeviceCueFillColour(fill);
    const uint8_t colour[3] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
    const int top = std::max(0, m_rows.top[rowNumber]);
    const int bottom = std::min(m_height, m_rows.top[rowNumber] + m_rows.height);
    for (int y = top; y < bottom; ++y) {
        uint8_t* p = &m_pixels[std::size_t(y) * m_width * 3];
        for (int x = 0; x < m_width; ++x, p += 3) {
            if (!DeviceCueHatchAt(fill, x, y))
                continue;
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
        }
    }
}

void CQZNXDEVCueView::DrawRow(const DeviceCueRowText& row, int rowNumber)
{
    // Checked here as well as in PaintBackBuffer, because this method is public and rowNumber
    // indexes the row tops.
    if (!row.shown || rowNumber < 0 || rowNumber >= DEVICE_CUE_ROWS)
        return;
    // Plain bytes: a toolkit colour is a shared object, made on the heap.
    const uint32_t rgb = DeviceCueInkColour(row.style.ink);
    const uint8_t ink[3] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
    const int top = TextTop(rowNumber);
    DrawText(0, top, row.number, ink);
    DrawText(1, top, row.name, ink);
    DrawText(2, top, row.moveInBlack, ink);
    DrawText(3, top, row.link, ink);
    // Column 4 is "Twait", so times[0] lands there and the other times follow to its right.
    for (int c = 0; c < DEVICE_CUE_TIME_COLUMNS; ++c)
        DrawText(4 + c, top, row.times[c], ink);
}

void CQZNXDEVCueView::DrawText(int column, int top, const char* text, const uint8_t ink[3])
{
    const int length = int(std::strlen(text));
    // Text stops at the column's right edge or the view's, whichever comes first: 30 letters in
    // the 26-wide name column show 26.
    const int right = std::min(m_columns.right[column], m_width);
    int x = AlignedTextLeft(m_columns, column, length, m_charWidth);
    for (int i = 0; i < length && x < right; ++i, x += m_charWidth)
        DrawGlyph(x, top, right, static_cast<unsigned char>(text[i]), ink);
}

void CQZNXDEVCueView::DrawGlyph(int x, int top, int right, unsigned char c, const uint8_t ink[3])
{
    // This also keeps the subtraction below from going negative.
    if (c <= FIRST_GLYPH)
        return;  // blanks and control bytes leave the fill
    const uint8_t* glyph = &m_glyphs[std::size_t(c - FIRST_GLYPH) * m_charWidth * m_charHeight];
    for (int gy = 0; gy < m_charHeight; ++gy) {
        const int y = top + gy;
        if (y < 0 || y >= m_height)
            continue;
        for (int gx = 0; gx < m_charWidth; ++gx) {
            const int px = x + gx;
            const int a = glyph[gy * m_charWidth + gx];
            if (a == 0 || px < 0 || px >= right)
                continue;
            uint8_t* p = &m_pixels[(std::size_t(y) * m_width + px) * 3];
            // Blends ink over the fill, with 127 added for rounding. At level 255 the result is
            // exactly the ink: (176 * 255 + 127) / 255 is 176.
            for (int k = 0; k < 3; ++k)
                p[k] = uint8_t((p[k] * (255 - a) + ink[k] * a + 127) / 255);
        }
    }
}
