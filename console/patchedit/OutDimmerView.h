#pragma once
// The Outputs / Dimmers window's grid: 128 of the 512 outputs a page, each cell its number, its
// override level and its channel. The window's refresh thread fills the page and posts a frame;
// the grid paints it here on the user-interface thread. A left press selects a cell, a right
// press asks the window for its Def/Prev toggle.
#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <utility>

#include "console/screen/QZNXView.h"
#include "console/setup/OutDimmerRefresh.h"
#include "ui/FrameView.h"
#include "ui/GlyphStrip.h"

class wxMouseEvent;

class CQZNXOutDimmerView : public ui::PixelFrameView {
public:
    // Over the dialog's placeholder, with its place and id; the layouts from its client size.
    bool CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId);
    // Where the frames come from (the window's refresh); null shows an empty grid.
    void SetSource(OutDimmerRefresh* source) { m_source = source; }
    bool Ready() const { return m_ready; }
    // The window's answers to a left press (the cell place, -1 in a gap) and a right press.
    std::function<void(int place)> onSelect;
    std::function<void()> onToggle;

    // The cell place (0..127) under a client point, -1 in a gap.
    int PlaceAt(wxPoint point) const;
    wxRect CellFrame(int place) const;
    wxRect LevelRect(int place) const;
    wxRect ChannelRect(int place) const;
    wxRect NumberRect(int place) const;
    // The last frame painted (the page and cells the screen shows).
    const OutDimmerPageFrame& Shown() const { return m_shown; }
    uint64_t FramesPainted() const { return m_painted; }

    // Shows a page frame now, as a delivered frame shows it (the benchmark's snapshots).
    void Present(const OutDimmerPageFrame& frame);

protected:
    void OnFrameReady() override;
    // Fills and texts as rows of pixels, the texts copied from glyph strips made once a colour pair.
    void ComposeFrame(ui::PixelFrame& frame) override;

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void CentredText(ui::PixelFrame& frame, std::string_view text, const wxRect& rect, uint32_t colour, uint32_t back);
    ui::GlyphStrip& Strip(uint32_t text, uint32_t back);

    OutDimmerRefresh* m_source = nullptr;
    CellLayouts m_layouts{};
    OutDimmerPageFrame m_shown;
    bool m_haveFrame = false;
    bool m_ready = false;
    uint64_t m_painted = 0;
    std::map<std::pair<uint32_t, uint32_t>, ui::GlyphStrip> m_strips;
};
