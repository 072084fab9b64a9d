#pragma once
// The example of ui/README.md, built and run as a test: a dialog with an edit field, a list, a radio
// group, a slider and a channel grid that a worker thread feeds. Copy its shape for a new window.
#include "ui/FrameView.h"
#include "ui/GlyphStrip.h"
#include "ui/TemplateDialog.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace ui::example {

enum : int {
    IDD_LEVELS = 9501,
    IDC_LABEL_EDIT = 1501,
    IDC_UNIVERSE_LIST,
    IDC_CURVE_LINEAR,
    IDC_CURVE_SQUARE,
    IDC_CURVE_FAST,
    IDC_MASTER_SLIDER,
    IDC_GRID,
};

extern const DialogTemplate kLevelsTemplate;

// The levels a worker writes and the grid reads: atomics, so neither waits for the other.
struct ChannelLevels {
    static constexpr int kChannels = 512;
    std::array<std::atomic<uint8_t>, kChannels> level{};
};

// 512 cells of a frame, the channel number and its level, and a bar as long as the level. Only
// the cells whose level changed are painted again; digits come from a glyph strip.
class ChannelGridView : public PixelFrameView {
public:
    static constexpr int kColumns = 32;
    static constexpr int kRows = ChannelLevels::kChannels / kColumns;

    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size,
                std::shared_ptr<ChannelLevels> levels);
    // The level of a channel as the grid shows it now (UI thread).
    int ShownLevel(int channel) const { return m_shown[channel]; }
    wxRect CellRect(int channel) const;
    static const wxColour kBar;

protected:
    void OnFrameReady() override;
    void ComposeFrame(PixelFrame& frame) override;

private:
    void PaintCell(PixelFrame& frame, int channel);

    std::shared_ptr<ChannelLevels> m_levels;
    std::array<int, ChannelLevels::kChannels> m_shown{};
    std::vector<int> m_dirty;
    bool m_allDirty = true;
    GlyphStrip m_glyphs;
    std::array<std::string, ChannelLevels::kChannels> m_numbers;
};

class LevelsDialog : public TemplateDialog {
public:
    struct Settings {
        std::string label = "Front";
        int universe = 0;  // row of the list
        int curve = 0;     // 0 linear, 1 square, 2 fast
        int master = 100;
    };

    explicit LevelsDialog(std::shared_ptr<ChannelLevels> levels);
    bool Create(wxWindow* parent);

    Settings settings;
    std::vector<std::pair<int, int>> commands;  // every (id, code) OnCommand received
    ChannelGridView* Grid() const { return Control<ChannelGridView>(IDC_GRID); }

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;

private:
    std::shared_ptr<ChannelLevels> m_levels;
};

}  // namespace ui::example
