/*
 * Lets a user mix a palette colour from a field, a strip and a white strip, and sends the mix to
 * the host as a preview. The free functions give the colour of a picture point, and clicks are
 * answered from them, so a click picks what is shown. A click goes from ClickAt through onClick to
 * ViewClicked, which changes the levels and ends in SetColour; that refreshes texts and swatch and
 * posts the preview. The page owns the levels, while the views hold copies that take effect on
 * Redraw.
 */
#include "console/screen/RgbPickerPage.h"

#include "console/screen/ControlCodes.h"
#include "console/screen/DialogLook.h"
#include "console/screen/SliderControls.h"
#include "screenpack/FacepackIds.h"
#include "ui/ListControls.h"
#include "ui/ResourceModule.h"
#include "ui/RgbBitmap.h"
#include "ui/WindowMessages.h"

#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/menu.h>

#include <algorithm>
#include <cstring>

using namespace facepack;

namespace {

constexpr uint8_t KIND_RED = 4;
constexpr uint8_t KIND_GREEN = 6;
constexpr uint8_t KIND_BLUE = 8;
constexpr uint8_t KIND_WHITE = 10;
constexpr uint8_t KIND_AMBER = 12;

// For y 128 and c 217 this is (55552 + 255) / 510 = 109, the nearest whole number to 108.93; y 255
// gives c itself.
uint8_t Scaled(int y, int c)
{
    // y x c / 255, halves upwards.
    return static_cast<uint8_t>((2 * y * c + 255) / 510);
}

// The white preset: command, strip role, texts of 1101 and 1102, preset code.
struct WhitePreset {
    int command;
    int role;
    const char* text;
    int code;
    const char* menuText;
};
// The row order is the menu order, and ShowPresetMenu counts on four rows, so a new row needs its
// limits changed as well.
constexpr WhitePreset kPresets[] = {
    {ID_RGB_PRESET_WHITE, RGBVIEW_WHITE, "W", 1, "White"},
    {ID_RGB_PRESET_WARM_WHITE, RGBVIEW_WARM_WHITE, "ww", 2, "Warm White"},
    {ID_RGB_PRESET_COLD_WHITE, RGBVIEW_COLD_WHITE, "cw", 3, "Cold White"},
    {ID_RGB_PRESET_AMBER, RGBVIEW_AMBER, "A", 4, "Amber"},
};

const WhitePreset* PresetOfCode(int code)
{
    for (const WhitePreset& preset : kPresets)
        if (preset.code == code)
            return &preset;
    return nullptr;
}

// Axis labels 1086 / 1087 / 1088 by the strip's component.
constexpr const char* kAxisLabels[3][3] = {{"R", "G", "B"}, {"G", "B", "R"}, {"B", "R", "G"}};

}  // namespace

// Modes 0 to 2 span two primaries with x and y and hold the third at n. Modes 3 to 8 ignore x and
// run down a grey ramp, with one primary kept at n or above (3 to 5) or at n or below (6 to 8).
// With y 100 and n 200, mode 3 gives (100, 100, 200); with y 200 and n 50, mode 6 gives (200, 200,
// 50).
RgbTriple RgbFieldPixel(int mode, int x, int y, int n)
{
    const auto u = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
    switch (mode) {
    case 0:
        return {u(x), u(y), u(n)};
    case 1:
        return {u(n), u(x), u(y)};
    case 2:
        return {u(y), u(n), u(x)};
    case 3:
        return {u(y), u(y), u(std::max(y, n))};
    case 4:
        return {u(std::max(y, n)), u(y), u(y)};
    case 5:
        return {u(y), u(std::max(y, n)), u(y)};
    case 6:
        return {u(y), u(y), u(std::min(y, n))};
    case 7:
        return {u(std::min(y, n)), u(y), u(y)};
    case 8:
        return {u(y), u(std::min(y, n)), u(y)};
    default:
        return {0, 0, 0};
    }
}

int RgbStripComponent(int mode)
{
    // Adding 3 before the second remainder keeps a negative mode in range, since C++ gives -1 % 3
    // as -1: mode -1 becomes 2.
    return ((mode % 3) + 3) % 3;  // 0 blue, 1 red, 2 green
}

RgbTriple RgbStripPixel(int mode, int y)
{
    const uint8_t v = static_cast<uint8_t>(std::clamp(y, 0, 255));
    switch (RgbStripComponent(mode)) {
    case 0:
        return {0, 0, v};
    case 1:
        return {v, 0, 0};
    default:
        return {0, v, 0};
    }
}

RgbTriple RgbWhitePresetColour(int role)
{
    switch (role) {
    case RGBVIEW_AMBER:
        return {255, 217, 192};
    case RGBVIEW_WARM_WHITE:
        return {252, 234, 214};
    case RGBVIEW_COLD_WHITE:
        return {235, 252, 255};
    case RGBVIEW_WHITE:
        return {255, 255, 255};
    default:
        return {0, 0, 0};
    }
}

RgbTriple RgbWhitePixel(int role, int y)
{
    const int v = std::clamp(y, 0, 255);
    const RgbTriple p = RgbWhitePresetColour(role);
    return {Scaled(v, p.r), Scaled(v, p.g), Scaled(v, p.b)};
}

// The added 127 rounds to the nearest value and leaves both ends exact: white 0 returns c and 255
// returns p. A channel going from 0 to 217 at white 128 gives (27776 + 127) / 255 = 109.
RgbTriple RgbSwatchBlend(RgbTriple c, RgbTriple p, int white)
{
    const int w = std::clamp(white, 0, 255);
    const auto mix = [w](int a, int b) { return static_cast<uint8_t>((a * (255 - w) + b * w + 127) / 255); };
    return {mix(c.r, p.r), mix(c.g, p.g), mix(c.b, p.b)};
}

int RgbPresetCodeOfRole(int role)
{
    for (const WhitePreset& preset : kPresets)
        if (preset.role == role)
            return preset.code;
    return 0;
}

int RgbRoleOfPresetCode(int code)
{
    const WhitePreset* preset = PresetOfCode(code);
    return preset ? preset->role : 0;
}

// ---------------------------------------------------------------------------------------------
// The views

bool CQZNXRGBView::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId, int role)
{
    if (!CQZNX_CCView::CreateOverPlaceholder(parent, placeholderId, role))
        return false;
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        ClickAt(event.GetX(), event.GetY());
        event.Skip();
    });
    // The picture is composed at once, so that a back buffer exists before the first paint.
    Redraw();
    return true;
}

// Stores the role without repainting, as the other setters do. Draw compares sizes alone, so a
// change needs a Redraw to show.
void CQZNXRGBView::SetRole(int role)
{
    m_value = role;
}

void CQZNXRGBView::SetSwatch(RgbTriple colour, bool blendWhite, RgbTriple preset, int white)
{
    m_swatch = colour;
    m_blend = blendWhite;
    m_preset = preset;
    m_white = white;
}

RgbTriple CQZNXRGBView::PixelAt(int x, int y) const
{
    // Past the 256 rows (and columns) of the picture a view of more pixels answers the last one.
    const int cx = std::clamp(x, 0, 255);
    const int cy = std::clamp(y, 0, 255);
    switch (Role()) {
    case RGBVIEW_FIELD:
        return RgbFieldPixel(m_mode, cx, cy, m_fixed);
    case RGBVIEW_STRIP:
        return RgbStripPixel(m_mode, cy);
    case RGBVIEW_SWATCH:
        return m_blend ? RgbSwatchBlend(m_swatch, m_preset, m_white) : m_swatch;
    default:
        return RgbWhitePixel(Role(), cy);
    }
}

// Fills a tightly packed buffer of width x height x 3 bytes and copies it to the bitmap. The field
// ends at 256 x 256 and the strips at 256 rows, so the rest of a larger window turns black; the
// swatch fills its whole height.
void CQZNXRGBView::Compose()
{
    const wxSize size = GetClientSize();
    // At least one pixel each way, because a bitmap of no size is not valid and the row pointers
    // below need a buffer that is not empty.
    const int width = std::max(size.x, 1);
    const int height = std::max(size.y, 1);
    // The back buffer and the rows it is composed in are kept between redraws and written in
    // place, row by row.
    if (!m_back.IsOk() || m_back.GetWidth() != width || m_back.GetHeight() != height)
        m_back = wxBitmap(width, height, 24);
    m_pixels.resize(std::size_t(width) * height * 3);
    const int rows = Role() == RGBVIEW_SWATCH ? height : std::min(height, 256);
    const int columns = Role() == RGBVIEW_FIELD ? std::min(width, 256) : width;
    const uint8_t n = static_cast<uint8_t>(std::clamp(m_fixed, 0, 255));
    for (int y = 0; y < height; ++y) {
        uint8_t* p = &m_pixels[std::size_t(y) * width * 3];
        int x = 0;
        // Below the picture x stays 0 and p stays at the row's start, so the fill blackens the
        // whole row; in a field 300 pixels wide it clears the last 44 of a picture row.
        if (y < rows) {
            // This shortcut must give the same bytes as RgbFieldPixel, because ClickAt picks
            // through that function.
            if (Role() == RGBVIEW_FIELD && m_mode >= 0 && m_mode <= 2) {
                // The two axes run with x and y, the third component is n: the pixels of
                // RgbFieldPixel a row at a time.
                const uint8_t row = static_cast<uint8_t>(y);
                for (; x < columns; ++x, p += 3) {
                    const uint8_t v = static_cast<uint8_t>(x);
                    p[0] = m_mode == 0 ? v : m_mode == 1 ? n : row;
                    p[1] = m_mode == 0 ? row : m_mode == 1 ? v : n;
                    p[2] = m_mode == 0 ? n : m_mode == 1 ? row : v;
                }
            } else {
                // Every other picture is one colour per row.
                const RgbTriple c = Role() == RGBVIEW_FIELD ? RgbFieldPixel(m_mode, 0, y, m_fixed) : PixelAt(0, y);
                for (; x < columns; ++x, p += 3) {
                    p[0] = c.r;
                    p[1] = c.g;
                    p[2] = c.b;
                }
            }
        }
        // Black where the picture ends.
        std::fill(p, p + std::size_t(width - x) * 3, uint8_t(0));
    }
    ui::CopyRgbRowsToBitmap(m_back, m_pixels.data(), width, height);
}

void CQZNXRGBView::Redraw()
{
    Compose();
    Refresh(false);
}

void CQZNXRGBView::Draw(wxDC& dc)
{
    if (!m_back.IsOk() || m_back.GetWidth() != GetClientSize().x || m_back.GetHeight() != GetClientSize().y)
        Compose();
    dc.DrawBitmap(m_back, 0, 0, false);
}

// Remembers the colour before looking for a listener, so a right click can go back to it even when
// none is set.
void CQZNXRGBView::ClickAt(int x, int y)
{
    const RgbTriple c = PixelAt(x, y);
    m_lastClick = ColorRefOf(c);
    if (!onClick)
        return;
    switch (Role()) {
    case RGBVIEW_FIELD:
        onClick(RGBVIEW_FIELD, m_lastClick);
        break;
    case RGBVIEW_STRIP: {
        const int component = RgbStripComponent(m_mode);
        onClick(RGBVIEW_STRIP, component == 0 ? c.b : component == 1 ? c.r : c.g);
        break;
    }
    case RGBVIEW_SWATCH:
        break;
    default:
        // A white strip reports its row as the level, under the amber code whatever its role;
        // ViewClicked treats the white and amber codes alike.
        onClick(RGBVIEW_AMBER, std::clamp(y, 0, 255));
        break;
    }
}

// Reads the point back from the colour, reversing RgbFieldPixel for the current mode. In mode 1
// the colour is (n, x, y), so x is the green and y the blue. In the grey modes both channels read
// here equal y, which gives the right row, on the field's diagonal.
bool CQZNXRGBView::CursorPointOfLastClick(wxPoint& point) const
{
    const RgbTriple c = TripleOf(m_lastClick);
    const int component = RgbStripComponent(m_mode);
    if (Role() == RGBVIEW_FIELD) {
        point = component == 0 ? wxPoint(c.r, c.g) : component == 1 ? wxPoint(c.g, c.b) : wxPoint(c.b, c.r);
        return true;
    }
    if (Role() == RGBVIEW_STRIP) {
        point = wxPoint(GetClientSize().x / 2, component == 0 ? c.b : component == 1 ? c.r : c.g);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The page

CDevPalPageColorRGB::CDevPalPageColorRGB(DevicePalettePageHost& host) : m_host(host)
{
    // The spin class is set before the template is built, because OnInitPage casts these controls
    // to it to attach their step handlers.
    for (int id : {IDC_RGB_RED_SPIN, IDC_RGB_GREEN_SPIN, IDC_RGB_BLUE_SPIN, IDC_RGB_WHITE_SPIN, IDC_RGB_H_SPIN})
        SetControlClass(id, ConsoleControlClass<CNXSpinButtonCtrl>());
}

bool CDevPalPageColorRGB::Create(wxWindow* parent, const ui::ResourceSource& pack, const wxPoint& pos)
{
    return CreateFromTemplate(parent, pack, IDD_DEVPAL_PAGE4, pos);
}

wxComboBox* CDevPalPageColorRGB::ModeCombo() const
{
    return dynamic_cast<wxComboBox*>(Control(IDC_RGB_MODE));
}

// Sets the page's member through the reference; on failure the view is destroyed and the member is
// null again, which makes OnInitPage fail.
bool CDevPalPageColorRGB::MakeView(CQZNXRGBView*& view, unsigned placeholderId, int role)
{
    view = new CQZNXRGBView();
    if (!view->CreateOverPlaceholder(this, placeholderId, role)) {
        view->Destroy();
        view = nullptr;
        return false;
    }
    view->onClick = [this](int code, int64_t lParam) { ViewClicked(code, lParam); };
    view->Bind(wxEVT_RIGHT_DOWN, [this, view](wxMouseEvent&) { RightClickOn(*view); });
    return true;
}

// The views come first because ChangeMode at the end needs the field and the strip. Preset code 1
// matches the white role that the white strip is made with.
bool CDevPalPageColorRGB::OnInitPage()
{
    if (!MakeView(m_field, IDC_RGB_FIELD, RGBVIEW_FIELD) || !MakeView(m_strip, IDC_RGB_STRIP, RGBVIEW_STRIP) ||
        !MakeView(m_whiteStrip, IDC_RGB_WHITE, RGBVIEW_WHITE) ||
        !MakeView(m_swatchView, IDC_RGB_SWATCH, RGBVIEW_SWATCH))
        return false;
    wxComboBox* combo = ModeCombo();
    if (!combo)
        return false;
    if (wxWindow* preset = Control(IDC_RGB_PRESET))
        preset->SetLabel("W");
    if (wxWindow* label = Control(IDC_RGB_WHITE_LABEL))
        label->SetLabel("W");
    m_presetCode = 1;
    for (int id : {IDC_RGB_RED_SPIN, IDC_RGB_GREEN_SPIN, IDC_RGB_BLUE_SPIN, IDC_RGB_WHITE_SPIN, IDC_RGB_H_SPIN})
        if (auto* spin = dynamic_cast<CNXSpinButtonCtrl*>(Control(id)))
            spin->SetStepHandler([this, id](int step) { SpinStep(id, step); });
    m_red = m_green = m_blue = m_white = m_h = 0;
    ShowLevels();
    ShowLevel(IDC_RGB_H_TEXT, 0);
    for (const char* text : RgbPickerModeText)
        combo->Append(text);
    combo->SetSelection(0);
    // Selecting in code sends no event in the toolkit, so the mode is applied by hand; through
    // SetColour this also posts a first preview with the levels at 0.
    ChangeMode(0);
    return true;
}

bool CDevPalPageColorRGB::OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors)
{
    return DefaultDialogCtlColor(colors, kind);
}

void CDevPalPageColorRGB::OnCommand(int id, int code)
{
    switch (id) {
    case IDC_RGB_MODE:
        if (code == ui::CBN_SELCHANGE)
            if (wxComboBox* combo = ModeCombo())
                ChangeMode(combo->GetSelection());
        break;
    case IDC_RGB_PRESET:
        ShowPresetMenu();
        break;
    case IDC_RGB_TO_LIST:
        m_host.PostPaletteCommand(CONSOLE_CMD_PAL_COLOR_LIST, 0);
        break;
    default:
        break;
    }
}

void CDevPalPageColorRGB::ShowLevel(int textId, int value)
{
    if (wxWindow* text = Control(textId))
        text->SetLabel(wxString::Format("%d", value));
}

void CDevPalPageColorRGB::ShowLevels()
{
    ShowLevel(IDC_RGB_RED_TEXT, m_red);
    ShowLevel(IDC_RGB_GREEN_TEXT, m_green);
    ShowLevel(IDC_RGB_BLUE_TEXT, m_blue);
    ShowLevel(IDC_RGB_WHITE_TEXT, m_white);
}

// The refresh runs even when the mode stays the same; LoadRecord relies on that to show new
// levels.
void CDevPalPageColorRGB::ChangeMode(int mode)
{
    if (mode >= 0 && mode < RGB_PICKER_MODES) {
        m_mode = mode;
        if (wxComboBox* combo = ModeCombo(); combo && combo->GetSelection() != mode)
            combo->SetSelection(mode);
    }
    if (!m_field || !m_strip)
        return;
    m_field->SetMode(m_mode);
    m_strip->SetMode(m_mode);
    // The field holds constant the primary that the strip carries, so it takes that level here.
    // The grey modes leave the fixed level as it was.
    if (m_mode == 0)
        m_field->SetFixedLevel(m_blue);
    else if (m_mode == 1)
        m_field->SetFixedLevel(m_red);
    else if (m_mode == 2)
        m_field->SetFixedLevel(m_green);
    m_field->Redraw();
    m_strip->Redraw();
    SetColour(ColorRefOf({uint8_t(m_red), uint8_t(m_green), uint8_t(m_blue)}));
    const int component = RgbStripComponent(m_mode);
    const int labels[3] = {IDC_RGB_AXIS_X, IDC_RGB_AXIS_Y, IDC_RGB_AXIS_STRIP};
    // In mode 1 the labels are G, B and R: green along x, blue along y, red on the strip.
    for (int i = 0; i < 3; ++i)
        if (wxWindow* label = Control(labels[i]))
            label->SetLabel(kAxisLabels[component][i]);
}

// The common end of field, strip and white clicks. The white level is not part of colorRef but
// read from m_white, so a caller that changes it does so first.
void CDevPalPageColorRGB::SetColour(uint32_t colorRef)
{
    const RgbTriple c = TripleOf(colorRef);
    m_red = c.r;
    m_green = c.g;
    m_blue = c.b;
    ShowLevels();
    if (m_swatchView && m_whiteStrip) {
        m_swatchView->SetSwatch(c, true, RgbWhitePresetColour(m_whiteStrip->Role()), m_white);
        m_swatchView->Redraw();
    }
    PostPreviewSet();
}

// The block belongs to the host and is overwritten by each call, so it is filled before the
// command that announces it is posted.
void CDevPalPageColorRGB::PostPreviewSet()
{
    PalettePreviewBlock& block = m_host.PalettePreviewBuffer();
    std::memset(&block, 0, sizeof block);
    const uint8_t kinds[5] = {KIND_RED, KIND_GREEN, KIND_BLUE, KIND_WHITE, KIND_AMBER};
    // White goes out under both the white and the amber kind here, whichever preset is chosen;
    // BuildRecord picks one of the two.
    const int values[5] = {m_red, m_green, m_blue, m_white, m_white};
    for (int i = 0; i < 5; ++i) {
        block.kind[i] = kinds[i];
        block.value[i] = static_cast<uint8_t>(values[i]);
    }
    m_host.PostPaletteCommand(CONSOLE_CMD_PAL_PREVIEW_SET, PALETTE_PREVIEW_OPEN_INTENSITY);
}

// lParam is a packed colour from the field but a level from the strips. The field branch therefore
// uses lParam itself, as the clamp would cut a colour down to 255.
void CDevPalPageColorRGB::ViewClicked(int code, int64_t lParam)
{
    const int level = static_cast<int>(std::clamp<int64_t>(lParam, 0, 255));
    switch (code) {
    case RGBVIEW_FIELD:
        SetColour(static_cast<uint32_t>(lParam) & 0xFFFFFF);
        break;
    case RGBVIEW_STRIP: {
        if (m_field) {
            m_field->SetFixedLevel(level);
            m_field->Redraw();
        }
        const int component = RgbStripComponent(m_mode);
        (component == 0 ? m_blue : component == 1 ? m_red : m_green) = level;
        SetColour(ColorRefOf({uint8_t(m_red), uint8_t(m_green), uint8_t(m_blue)}));
        break;
    }
    // The primaries stay as they are; passing them again makes SetColour blend the swatch with the
    // new white.
    case RGBVIEW_WHITE:
    case RGBVIEW_AMBER:
        m_white = level;
        SetColour(ColorRefOf({uint8_t(m_red), uint8_t(m_green), uint8_t(m_blue)}));
        break;
    default:
        break;
    }
}

void CDevPalPageColorRGB::SpinStep(int spinId, int step)
{
    const auto moved = [step](int level) { return std::clamp(level + step, 0, 255); };
    // H has its text alone: it enters neither the swatch nor the preview, and reaches the record
    // through entryAux.
    if (spinId == IDC_RGB_H_SPIN) {
        m_h = moved(m_h);
        ShowLevel(IDC_RGB_H_TEXT, m_h);
        return;
    }
    if (spinId == IDC_RGB_WHITE_SPIN) {
        m_white = moved(m_white);
        ShowLevel(IDC_RGB_WHITE_TEXT, m_white);
        PostPreviewSet();
        return;
    }
    int* level = spinId == IDC_RGB_RED_SPIN ? &m_red : spinId == IDC_RGB_GREEN_SPIN ? &m_green : &m_blue;
    *level = moved(*level);
    ShowLevels();
    // The swatch takes the primaries alone here, without the white.
    if (m_swatchView) {
        m_swatchView->SetSwatch({uint8_t(m_red), uint8_t(m_green), uint8_t(m_blue)}, false, {0, 0, 0}, 0);
        m_swatchView->Redraw();
    }
    PostPreviewSet();
}

void CDevPalPageColorRGB::ChoosePreset(int command)
{
    for (const WhitePreset& preset : kPresets) {
        if (preset.command != command)
            continue;
        m_presetCode = preset.code;
        if (m_whiteStrip) {
            m_whiteStrip->SetRole(preset.role);
            m_whiteStrip->Redraw();
        }
        if (wxWindow* button = Control(IDC_RGB_PRESET))
            button->SetLabel(preset.text);
        if (wxWindow* label = Control(IDC_RGB_WHITE_LABEL))
            label->SetLabel(preset.text);
        return;
    }
}

void CDevPalPageColorRGB::ShowPresetMenu()
{
    // The toolkit takes menu ids below 0x7FFF: the items carry their place in the menu.
    constexpr int kFirstItem = wxID_HIGHEST + 1;
    wxMenu menu;
    for (int i = 0; i < 4; ++i) {
        menu.AppendCheckItem(kFirstItem + i, kPresets[i].menuText);
        menu.Check(kFirstItem + i, kPresets[i].code == m_presetCode);
    }
    // Subtracting the first id turns the answer into a table index: the third item gives 2, Cold
    // White. A result outside 0..3 leaves the preset alone.
    const int chosen = ui::PopupMenuCommand(this, menu, ScreenToClient(wxGetMousePosition())) - kFirstItem;
    if (chosen >= 0 && chosen < 4)
        ChoosePreset(kPresets[chosen].command);
}

void CDevPalPageColorRGB::RightClickOn(CQZNXRGBView& view)
{
    wxPoint point;
    if (view.CursorPointOfLastClick(point))
        view.WarpPointer(point.x, point.y);
}

// Writes four entries in the fixed order red, green, blue, white, which LoadRecord reads by place.
// The record is emptied first, so a caller has to add the name afterwards.
void CDevPalPageColorRGB::BuildRecord(DevicePaletteRecord& out) const
{
    out = DevicePaletteRecord{};
    out.family = 2;
    out.entryCount = 4;
    const uint8_t kinds[4] = {KIND_RED, KIND_GREEN, KIND_BLUE, m_presetCode == 4 ? KIND_AMBER : KIND_WHITE};
    const int values[4] = {m_red, m_green, m_blue, m_white};
    for (int i = 0; i < 4; ++i) {
        out.entryKind[i] = kinds[i];
        out.entryValue[i] = static_cast<uint8_t>(values[i]);
        out.entryAux[i] = static_cast<uint8_t>(m_h);
    }
    // Bits 8 to 15 hold the preset code and bits 16 to 23 the mode: preset 2 in mode 4 gives
    // 0x40281, and LoadRecord shifts the same 2 and 4 out again.
    out.colorOptions = 0x81 | (m_presetCode << 8) | (m_mode << 16);
}

// The order matters. The levels come first because ChangeMode reads them for the field, texts and
// preview; the preset comes before ChangeMode because the swatch takes its tint from the white
// strip's role.
void CDevPalPageColorRGB::LoadRecord(const DevicePaletteRecord& record)
{
    m_red = record.entryValue[0];
    m_green = record.entryValue[1];
    m_blue = record.entryValue[2];
    if (record.entryKind[3] == KIND_WHITE || record.entryKind[3] == KIND_AMBER)
        m_white = record.entryValue[3];
    const int code = (record.colorOptions >> 8) & 0xFF;
    if (const WhitePreset* preset = PresetOfCode(code))
        ChoosePreset(preset->command);
    // A mode out of range keeps the current one; the mode change runs either way.
    const int mode = (record.colorOptions >> 16) & 0xFF;
    ChangeMode(mode < RGB_PICKER_MODES ? mode : m_mode);
}
