/*
 * Defines a levels dialog as constant template data plus two classes: the dialog, which binds its
 * controls to a settings struct, and a grid that paints 512 channel levels into an RGB frame.
 * LevelsDialog registers the grid's maker and the bindings first, then builds the controls from
 * the template. A frame then goes one way: OnFrameReady copies the shared atomics and notes the
 * channels that changed, ComposeFrame paints those cells and empties the list.
 */
#include "ui/DialogExample.h"

#include <wx/listbox.h>
#include <wx/slider.h>

namespace ui::example {

namespace {

// Positions are in dialog units and must stay inside the 520 by 270 client area: the grid ends at
// 6 + 508 = 514 across and 70 + 176 = 246 down, just above the buttons at 250.
const ControlTemplate kControls[] = {
    {ControlKind::DefPushButton, IDOK, 420, 250, 44, 14, STYLE_VISIBLE, "OK", 0},
    {ControlKind::PushButton, IDCANCEL, 470, 250, 44, 14, STYLE_VISIBLE, "Cancel", 0},
    {ControlKind::Text, -1, 6, 8, 30, 10, STYLE_VISIBLE, "Label", 0},
    {ControlKind::Edit, IDC_LABEL_EDIT, 40, 6, 80, 12, STYLE_VISIBLE | STYLE_BORDER, "", 0},
    {ControlKind::ListBox, IDC_UNIVERSE_LIST, 6, 24, 60, 40, STYLE_VISIBLE | STYLE_BORDER, nullptr, 0},
    {ControlKind::RadioButton, IDC_CURVE_LINEAR, 76, 24, 50, 10, STYLE_VISIBLE | STYLE_GROUP, "Linear", 0},
    {ControlKind::RadioButton, IDC_CURVE_SQUARE, 76, 36, 50, 10, STYLE_VISIBLE, "Square", 0},
    {ControlKind::RadioButton, IDC_CURVE_FAST, 76, 48, 50, 10, STYLE_VISIBLE, "Fast", 0},
    {ControlKind::Slider, IDC_MASTER_SLIDER, 136, 24, 120, 16, STYLE_VISIBLE, nullptr, 0},
    // The grid's place; the dialog's table makes a ChannelGridView there.
    {ControlKind::Placeholder, IDC_GRID, 6, 70, 508, 176, STYLE_VISIBLE, nullptr, 0},
};

}  // namespace

const DialogTemplate kLevelsTemplate = {IDD_LEVELS,
                                        "Levels",
                                        "Microsoft Sans Serif",
                                        8,
                                        520,
                                        270,
                                        STYLE_POPUP | STYLE_CAPTION | STYLE_SYSMENU | STYLE_VISIBLE,
                                        nullptr,
                                        kControls,
                                        uint16_t(std::size(kControls))};

const wxColour ChannelGridView::kBar(0xE0, 0xA0, 0x20);

bool ChannelGridView::Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size,
                             std::shared_ptr<ChannelLevels> levels)
{
    if (!PixelFrameView::Create(parent, id, pos, size))
        return false;
    m_levels = std::move(levels);
    m_glyphs.Build(wxFont(wxFontInfo(7).Family(wxFONTFAMILY_SWISS)), wxColour(0xA0, 0xA0, 0xA0), *wxBLACK);
    for (int channel = 0; channel < ChannelLevels::kChannels; ++channel)
        m_numbers[channel] = std::to_string(channel + 1);
    m_dirty.reserve(ChannelLevels::kChannels);
    return true;
}

wxRect ChannelGridView::CellRect(int channel) const
{
    // Whole-pixel division: a view 660 pixels wide gets cells of 20 and leaves its last 20 pixels
    // unused. Channel 33 lands in column 1, row 1.
    wxSize size = GetClientSize();
    int w = size.x / kColumns, h = size.y / kRows;
    return wxRect((channel % kColumns) * w, (channel / kColumns) * h, w, h);
}

void ChannelGridView::OnFrameReady()
{
    for (int channel = 0; channel < ChannelLevels::kChannels; ++channel) {
        int level = m_levels->level[channel].load(std::memory_order_relaxed);
        if (level != m_shown[channel]) {
            // PaintCell draws from this copy, so the number and the bar of a cell agree even if
            // the worker stores a new level meanwhile.
            m_shown[channel] = level;
            m_dirty.push_back(channel);
        }
    }
}

void ChannelGridView::ComposeFrame(PixelFrame& frame)
{
    if (m_allDirty || frame.Width() != GetClientSize().x) {
        // The first frame paints every cell: m_shown starts at 0, so a channel still at level 0 is
        // not noted as changed.
        m_allDirty = false;
        m_dirty.clear();
        for (int channel = 0; channel < ChannelLevels::kChannels; ++channel)
            PaintCell(frame, channel);
        return;
    }
    for (int channel : m_dirty)
        PaintCell(frame, channel);
    m_dirty.clear();
}

void ChannelGridView::PaintCell(PixelFrame& frame, int channel)
{
    static const wxColour kFrame(0x40, 0x40, 0x60);
    wxRect cell = CellRect(channel);
    frame.FillRect(cell, *wxBLACK);
    frame.FrameRect(cell, kFrame);
    m_glyphs.Draw(frame, cell.x + 2, cell.y + 1, m_numbers[channel]);
    // Three digits and the terminator: enough for 0 to 255.
    char level[4];
    int n = std::snprintf(level, sizeof level, "%d", m_shown[channel]);
    m_glyphs.Draw(frame, cell.x + 2, cell.y + 1 + m_glyphs.Height(), std::string_view(level, size_t(n)));
    // The bar stays inside the border: in a 20-pixel cell level 255 gives 18 pixels, level 100
    // gives 18 * 100 / 255 = 7.
    int bar = (cell.width - 2) * m_shown[channel] / 255;
    frame.FillRect(wxRect(cell.x + 1, cell.GetBottom() - 2, bar, 2), kBar);
}

LevelsDialog::LevelsDialog(std::shared_ptr<ChannelLevels> levels) : m_levels(std::move(levels))
{
}

bool LevelsDialog::Create(wxWindow* parent)
{
    // The template holds a placeholder; the table says which class stands there.
    SetControlClass(IDC_GRID, [levels = m_levels](const ControlPlace& place) -> wxWindow* {
        auto* grid = new ChannelGridView();
        if (!grid->Create(place.host, place.tmpl.id, place.pos, place.size, levels)) {
            delete grid;
            return nullptr;
        }
        return grid;
    });
    SetToolTip(IDC_MASTER_SLIDER, "Master");
    // The bindings hold the addresses of members of settings, so values assigned to settings later
    // are seen by the next transfer.
    BindText(IDC_LABEL_EDIT, &settings.label);
    BindListIndex(IDC_UNIVERSE_LIST, &settings.universe);
    BindRadioGroup(IDC_CURVE_LINEAR, IDC_CURVE_FAST, &settings.curve);
    BindSlider(IDC_MASTER_SLIDER, &settings.master);
    return CreateFromTemplate(parent, kLevelsTemplate);
}

bool LevelsDialog::OnInitDialog()
{
    // The rows and the range come before the base call, because a bound row index needs its row
    // and the master level needs its range.
    Control<wxListBox>(IDC_UNIVERSE_LIST)->Append(std::vector<wxString>{"Universe 1", "Universe 2", "Universe 3"});
    Control<wxSlider>(IDC_MASTER_SLIDER)->SetRange(0, 255);
    return TemplateDialog::OnInitDialog();  // moves the bound values in
}

void LevelsDialog::OnCommand(int id, int code)
{
    commands.emplace_back(id, code);
    TemplateDialog::OnCommand(id, code);  // OK and Cancel
}

}  // namespace ui::example
