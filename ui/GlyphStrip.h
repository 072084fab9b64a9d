#pragma once
// Digits and short labels rendered once and then copied, for views that draw hundreds of numbers a
// frame (the channel grid, the status clock): copying a few rows of pixels costs far less than
// asking the toolkit to lay out and draw text.
#include "ui/FrameView.h"

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/image.h>

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

class wxDC;

namespace ui {

// One font in one pair of colours: the strip of the characters numbers are made of, and a cache of
// short labels rendered on first use.
class GlyphStrip {
public:
    static constexpr std::string_view kStripCharacters = "0123456789 .-+%:#/";

    void Build(const wxFont& font, const wxColour& text, const wxColour& back);
    bool IsBuilt() const { return m_strip.IsOk(); }
    int Height() const { return m_height; }
    int Width(std::string_view text) const;

    // Copies the text into the frame at (x, y), clipped to it. Characters of the strip come from
    // the strip; any other text is rendered once as a whole label and kept.
    void Draw(PixelFrame& frame, int x, int y, std::string_view text);
    // The same drawn into a DC (views that paint through a DC).
    void Draw(wxDC& dc, int x, int y, std::string_view text);

    // Labels kept now (bounded: the cache is emptied when it grows past kMaxLabels).
    std::size_t CachedLabels() const { return m_labels.size(); }
    static constexpr std::size_t kMaxLabels = 512;

private:
    struct Glyph {
        int x = -1;  // in the strip; -1 when the character is not in it
        int width = 0;
    };
    bool InStrip(std::string_view text) const;
    const wxImage& Label(std::string_view text);
    wxImage Render(const wxString& text) const;
    static void Copy(PixelFrame& frame, int x, int y, const wxImage& from, int fromX, int width);

    wxFont m_font;
    wxColour m_text;
    wxColour m_back;
    wxImage m_strip;
    std::array<Glyph, 128> m_glyphs{};
    int m_height = 0;
    std::unordered_map<std::string, wxImage> m_labels;
    std::unordered_map<std::string, wxBitmap> m_labelBitmaps;
};

}  // namespace ui
