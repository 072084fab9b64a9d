#pragma once
// The DMX calculator: a percent level to a DMX value (0..255) and back, opened modally where a
// logo was clicked; and the logo (CDmxHlpLogo), a bitmap laid over a placeholder of a dialog.
#include "console/screen/EditTextExtend.h"
#include "ui/TemplateDialog.h"

#include <wx/bitmap.h>
#include <wx/window.h>

#include <cstdint>

namespace ui {
class ResourceSource;
}

// Calculator modes: what the field holds.
inline constexpr int32_t DMXCALC_PERCENT = 0;
inline constexpr int32_t DMXCALC_DMX = 1;

// One conversion: from a percent, value x 255 / 100 rounded; from a DMX value, value x 100 / 255
// rounded (both kept in 8 bits).
int DmxCalcConvert(int32_t mode, int32_t value);

class CDmxCalcDialog : public ui::TemplateDialog {
public:
    static const int TEMPLATE_ENTRY;  // the pack's dialog table entry

    // at: where the dialog opens (screen coordinates), pulled back inside the screen.
    explicit CDmxCalcDialog(const wxPoint& at);

    int32_t Mode() const { return m_mode; }
    CXPOPUPEditTextCtrl* Field() const;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;

private:
    void Convert();
    void SetRangeOfMode(int32_t mode);

    wxPoint m_at;
    int32_t m_mode = DMXCALC_PERCENT;
};

// The logo: its bitmap at its origin; a left click opens the calculator at the cursor.
class CDmxHlpLogo : public wxWindow {
public:
    CDmxHlpLogo() = default;
    ~CDmxHlpLogo() override;

    // Lays the logo over the placeholder of parent (its rectangle in the parent's client area and
    // its id), with the bitmap of the pack; 0 (and no window) when the bitmap or the placeholder is
    // missing, else non-zero.
    int CreateOverPlaceholder(ui::TemplateDialog* parent, int placeholderId, int bitmapId,
                              const ui::ResourceSource& pack);

    const wxBitmap& Bitmap() const { return m_bitmap; }
    // The calculator's pack: the one the logo's bitmap came from.
    const ui::ResourceSource* Pack() const { return m_pack; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);

    wxBitmap m_bitmap;
    int m_width = 0;
    int m_height = 0;
    const ui::ResourceSource* m_pack = nullptr;
};

// Opens the calculator modally at (screen) at from the pack; its result.
int RunDmxCalc(const ui::ResourceSource& pack, const wxPoint& at);
