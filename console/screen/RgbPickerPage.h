#pragma once
// The colour picker face of the Color palette page: a 256 x 256 field spanning two primaries (or a
// grey ramp), a strip for the third primary, a white strip of four presets and a swatch of the
// result. A palette made here always holds Red, Green, Blue and one white kind.
#include "console/records/DeviceRecords.h"
#include "console/screen/DevicePalettePageHost.h"
#include "console/screen/QZNXView.h"
#include "ui/TemplateDialog.h"

#include <wx/bitmap.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class CNXSpinButtonCtrl;
class wxComboBox;

namespace ui {
class ResourceSource;
}

// View roles; the role is also the code a view reports its click with.
enum RgbViewRole : int {
    RGBVIEW_FIELD = 720,
    RGBVIEW_STRIP = 721,
    RGBVIEW_SWATCH = 722,
    RGBVIEW_WHITE = 724,
    RGBVIEW_AMBER = 725,
    RGBVIEW_WARM_WHITE = 726,
    RGBVIEW_COLD_WHITE = 727,
};

inline constexpr int RGB_PICKER_MODES = 9;
inline constexpr const char* RgbPickerModeText[RGB_PICKER_MODES] = {
    "Red/Green + Blue", "Green/Blue + Red", "Blue/Red + Green", "Gray + Blue",  "Gray + Red",
    "Gray + Green",     "Yellow + Gray",    "Cyan + Gray",      "Violet + Gray"};

// The white preset commands of the 1101 menu, in menu order.
enum RgbWhitePresetCommand : int {
    ID_RGB_PRESET_WHITE = 32911,
    ID_RGB_PRESET_WARM_WHITE = 32915,
    ID_RGB_PRESET_COLD_WHITE = 32913,
    ID_RGB_PRESET_AMBER = 32914,
};

struct RgbTriple {
    uint8_t r, g, b;
    bool operator==(const RgbTriple&) const = default;
};

inline uint32_t ColorRefOf(RgbTriple c)
{
    return uint32_t(c.r) | (uint32_t(c.g) << 8) | (uint32_t(c.b) << 16);
}
inline RgbTriple TripleOf(uint32_t colorRef)
{
    return {uint8_t(colorRef & 0xFF), uint8_t((colorRef >> 8) & 0xFF), uint8_t((colorRef >> 16) & 0xFF)};
}

// The picture of each view, pixel by pixel (window-free).
RgbTriple RgbFieldPixel(int mode, int x, int y, int n);
// The strip of the mode: row y is pure blue (modes 0, 3, 6), red (1, 4, 7) or green (2, 5, 8).
RgbTriple RgbStripPixel(int mode, int y);
// 0 blue, 1 red, 2 green: the component the strip of the mode carries.
int RgbStripComponent(int mode);
// A white strip's row for its role (724 to 727).
RgbTriple RgbWhitePixel(int role, int y);
// The preset's full colour (the brush of the role).
RgbTriple RgbWhitePresetColour(int role);
// The swatch: the colour blended towards the preset's colour by white / 255.
RgbTriple RgbSwatchBlend(RgbTriple colour, RgbTriple preset, int white);

// Preset code (1 White, 2 Warm White, 3 Cold White, 4 Amber) of a strip role, and the reverse.
int RgbPresetCodeOfRole(int role);
int RgbRoleOfPresetCode(int code);

class CQZNXRGBView : public CQZNX_CCView {
public:
    // The role is the view's value.
    bool CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId, int role) override;

    int Role() const { return m_value; }
    void SetRole(int role);
    void SetMode(int mode) { m_mode = mode; }
    int Mode() const { return m_mode; }
    void SetFixedLevel(int n) { m_fixed = n; }
    int FixedLevel() const { return m_fixed; }
    uint32_t LastClick() const { return m_lastClick; }
    void SetSwatch(RgbTriple colour, bool blendWhite, RgbTriple preset, int white);

    // Paints the whole picture into the back buffer in one pass, then onto the window.
    void Redraw();
    const wxBitmap& BackBuffer() const { return m_back; }
    // The colour at a point of the picture (what a click there picks).
    RgbTriple PixelAt(int x, int y) const;
    // A left click at a client point, as the mouse gives it.
    void ClickAt(int x, int y);
    // The point a right click moves the cursor to (client coordinates); false for views that do not.
    bool CursorPointOfLastClick(wxPoint& point) const;

    void Draw(wxDC& dc) override;

    // Told of a left click: (code, lParam) as the view reports it.
    std::function<void(int, int64_t)> onClick;

private:
    void Compose();

    int m_mode = 0;
    int m_fixed = 0;
    uint32_t m_lastClick = 0;
    RgbTriple m_swatch{0, 0, 0};
    bool m_blend = false;
    RgbTriple m_preset{255, 255, 255};
    int m_white = 0;
    wxBitmap m_back;
    std::vector<uint8_t> m_pixels;  // the picture as RGB rows, copied into m_back
};

class CDevPalPageColorRGB : public ui::TemplatePage {
public:
    explicit CDevPalPageColorRGB(DevicePalettePageHost& host);
    bool Create(wxWindow* parent, const ui::ResourceSource& pack, const wxPoint& pos);

    // Add and Modify in the RGB form: the whole record but the name.
    void BuildRecord(DevicePaletteRecord& out) const;
    // A palette of the RGB form selected in the sheet; kinds and modes out of range are skipped.
    void LoadRecord(const DevicePaletteRecord& record);

    int Red() const { return m_red; }
    int Green() const { return m_green; }
    int Blue() const { return m_blue; }
    int White() const { return m_white; }
    int H() const { return m_h; }
    int Mode() const { return m_mode; }
    int PresetCode() const { return m_presetCode; }

    // The page's actions as its controls give them.
    void ChangeMode(int mode);
    void SetColour(uint32_t colorRef);
    void ViewClicked(int code, int64_t lParam);
    void SpinStep(int spinId, int step);
    void ChoosePreset(int command);
    void RightClickOn(CQZNXRGBView& view);

    CQZNXRGBView* Field() const { return m_field; }
    CQZNXRGBView* Strip() const { return m_strip; }
    CQZNXRGBView* WhiteStrip() const { return m_whiteStrip; }
    CQZNXRGBView* Swatch() const { return m_swatchView; }
    wxComboBox* ModeCombo() const;

protected:
    bool OnInitPage() override;
    void OnCommand(int id, int code) override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;

private:
    bool MakeView(CQZNXRGBView*& view, unsigned placeholderId, int role);
    void ShowLevel(int textId, int value);
    void ShowLevels();
    void PostPreviewSet();
    void ShowPresetMenu();

    DevicePalettePageHost& m_host;
    int m_red = 0, m_green = 0, m_blue = 0, m_white = 0, m_h = 0;
    int m_mode = 0;
    int m_presetCode = 1;
    CQZNXRGBView* m_field = nullptr;
    CQZNXRGBView* m_strip = nullptr;
    CQZNXRGBView* m_whiteStrip = nullptr;
    CQZNXRGBView* m_swatchView = nullptr;
};
