/*
 * Draws short texts in one font and colour pair by copying pixels rendered earlier. Build lays the
 * strip characters side by side in one image and records where each lies; it has to run first,
 * since both Draw functions return at once while there is no strip. A text made wholly of strip
 * characters is copied glyph by glyph, and any other is rendered whole and kept in m_labels.
 * Drawing into a DC composes a bitmap from those same sources and keeps it under the text.
 */
#include "ui/GlyphStrip.h"

#include "ui/UiThread.h"

#include <wx/dcmemory.h>

#include <algorithm>
#include <cstring>

namespace ui {

wxImage GlyphStrip::Render(const wxString& text) const
{
    // A memory DC needs a bitmap selected to measure text, so a one-pixel scratch stands in until
    // the real size is known.
    wxBitmap scratch(1, 1, 24);
    wxMemoryDC measure(scratch);
    measure.SetFont(m_font);
    wxSize size = measure.GetTextExtent(text);
    measure.SelectObject(wxNullBitmap);
    wxBitmap bitmap(std::max(size.x, 1), std::max(m_height, 1), 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(m_back));
    dc.Clear();
    dc.SetFont(m_font);
    dc.SetTextForeground(m_text);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.DrawText(text, 0, 0);
    // Deselecting ends the DC's hold on the bitmap, so the conversion reads the finished drawing.
    dc.SelectObject(wxNullBitmap);
    return bitmap.ConvertToImage();
}

void GlyphStrip::Build(const wxFont& font, const wxColour& text, const wxColour& back)
{
    UI_ASSERT_THREAD();
    m_font = font;
    m_text = text;
    m_back = back;
    m_labels.clear();
    // A default Glyph has x = -1, so each character not placed below stays marked as absent, which
    // InStrip relies on.
    m_glyphs = {};
    wxBitmap scratch(1, 1, 24);
    wxMemoryDC measure(scratch);
    measure.SetFont(font);
    // Digits share one width, as on a lighting desk's display: columns of levels line up.
    int digitWidth = 0;
    for (char c = '0'; c <= '9'; ++c)
        digitWidth = std::max(digitWidth, measure.GetTextExtent(wxString(c)).x);
    m_height = measure.GetCharHeight();
    wxString strip;
    int x = 0;
    for (char c : kStripCharacters) {
        // With digitWidth 8, '0' starts at 0, '1' at 8 and the space after '9' at 80.
        int width = (c >= '0' && c <= '9') ? digitWidth : measure.GetTextExtent(wxString(c)).x;
        m_glyphs[size_t(c)] = {x, width};
        x += width;
    }
    measure.SelectObject(wxNullBitmap);
    wxBitmap bitmap(std::max(x, 1), std::max(m_height, 1), 24);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(back));
    dc.Clear();
    dc.SetFont(font);
    dc.SetTextForeground(text);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    for (char c : kStripCharacters) {
        const Glyph& g = m_glyphs[size_t(c)];
        // A digit narrower than its cell is centred in it: a '1' of 5 pixels in a cell of 8 is
        // drawn 1 pixel in.
        int own = dc.GetTextExtent(wxString(c)).x;
        dc.DrawText(wxString(c), g.x + (g.width - own) / 2, 0);
    }
    dc.SelectObject(wxNullBitmap);
    m_strip = bitmap.ConvertToImage();
}

// Bytes of 128 and above, as in UTF-8 sequences, are rejected before they can index m_glyphs. An
// empty text passes.
bool GlyphStrip::InStrip(std::string_view text) const
{
    return std::all_of(text.begin(), text.end(),
                       [this](char c) { return uint8_t(c) < 128 && m_glyphs[uint8_t(c)].x >= 0; });
}

int GlyphStrip::Width(std::string_view text) const
{
    if (!InStrip(text)) {
        auto it = m_labels.find(std::string(text));
        return it == m_labels.end() ? 0 : it->second.GetWidth();
    }
    int width = 0;
    for (char c : text)
        width += m_glyphs[uint8_t(c)].width;
    return width;
}

// The reference lasts until m_labels is emptied, by Build or by a new label arriving when
// kMaxLabels are held, so use it before asking for another.
const wxImage& GlyphStrip::Label(std::string_view text)
{
    std::string key(text);
    auto it = m_labels.find(key);
    if (it != m_labels.end())
        return it->second;
    if (m_labels.size() >= kMaxLabels)
        m_labels.clear();
    return m_labels.emplace(std::move(key), Render(wxString::FromUTF8(text.data(), text.size()))).first->second;
}

void GlyphStrip::Copy(PixelFrame& frame, int x, int y, const wxImage& from, int fromX, int width)
{
    int left = std::max(x, 0);
    int right = std::min(x + width, frame.Width());
    if (left >= right)
        return;
    const unsigned char* source = from.GetData();
    int sourceWidth = from.GetWidth();
    for (int row = 0; row < from.GetHeight(); ++row) {
        int fy = y + row;
        if (fy < 0 || fy >= frame.Height())
            continue;
        // Pixels cut off at the left are skipped in the source too: x = -3 and width 10 in a wide
        // frame give left 0 and right 7, so 7 pixels (21 bytes) are read from fromX + 3.
        std::memcpy(frame.Row(fy) + left * 3, source + (std::size_t(row) * sourceWidth + fromX + (left - x)) * 3,
                    std::size_t(right - left) * 3);
    }
}

void GlyphStrip::Draw(PixelFrame& frame, int x, int y, std::string_view text)
{
    if (!IsBuilt())
        return;
    if (!InStrip(text)) {
        const wxImage& label = Label(text);
        Copy(frame, x, y, label, 0, label.GetWidth());
        return;
    }
    for (char c : text) {
        const Glyph& g = m_glyphs[uint8_t(c)];
        Copy(frame, x, y, m_strip, g.x, g.width);
        x += g.width;
    }
}

void GlyphStrip::Draw(wxDC& dc, int x, int y, std::string_view text)
{
    if (!IsBuilt())
        return;
    // Through a DC each distinct text becomes one bitmap, made once and kept.
    std::string key(text);
    auto it = m_labelBitmaps.find(key);
    if (it == m_labelBitmaps.end()) {
        if (m_labelBitmaps.size() >= kMaxLabels)
            m_labelBitmaps.clear();
        wxBitmap bitmap;
        if (InStrip(text)) {
            PixelFrame frame;
            frame.Resize(std::max(Width(text), 1), std::max(m_height, 1));
            Draw(frame, 0, 0, text);
            bitmap = wxBitmap(frame.Image(), 24);
        } else {
            bitmap = wxBitmap(Label(text), 24);
        }
        it = m_labelBitmaps.emplace(std::move(key), bitmap).first;
    }
    dc.DrawBitmap(it->second, x, y);
}

}  // namespace ui
