#pragma once
// The list pages of the device palettes sheet: one page per parameter family, each a working palette
// of up to 64 (kind, value) entries picked from the family's kinds, every value change previewed on
// the sheet's device; and the empty page shown when no family is chosen.
#include "console/records/DeviceRecords.h"
#include "console/screen/DevicePalettePageHost.h"
#include "ui/TemplateDialog.h"

#include <cstdint>
#include <string>
#include <vector>

class CXReportList;
class CNXSpinButtonCtrl;
class wxComboBox;
class wxTextCtrl;

namespace ui {
class ResourceSource;
}

// The family code of the All page.
inline constexpr int PALETTE_FAMILY_ALL = 255;

// The kinds a page of the family offers, in kind-table order (All: every kind of a family).
std::vector<uint8_t> PaletteKindsOfFamily(int family);
// True for a kind a palette may not hold: an unknown one, or one half of a 16-bit pair.
bool PaletteRefusesKind(int kind);
// The value field's reading: at most three characters, leading blanks and a sign allowed, digits
// up to the first other character; no digit gives 0.
int ParsePaletteValueText(const std::string& text);
// A column width scaled by the dialog scale factor, halves rounded upwards.
int ScaledColumnWidth(int width, double scale);

inline constexpr char PALETTE_16BIT_REFUSAL[] = "\nPalettes 16 bits non support\xC3\xA9"
                                                "es.";

class CDevPalPageList : public ui::TemplatePage {
public:
    CDevPalPageList(DevicePalettePageHost& host, int family, int templateId, const char* title, const char* heading);

    bool Create(wxWindow* parent, const ui::ResourceSource& pack, const wxPoint& pos);

    // The working palette: the sheet reads it for Add and Modify and copies selected palettes in.
    DevicePaletteRecord& PalettePageRecord() { return m_record; }
    const DevicePaletteRecord& PalettePageRecord() const { return m_record; }
    int Family() const { return m_family; }
    int TemplateId() const { return m_templateId; }
    const char* Title() const { return m_title; }
    // lParam of the page's previews: the Intensity page lights nothing first.
    int PreviewFlag() const { return m_family == 1 ? PALETTE_PREVIEW_PLAIN : PALETTE_PREVIEW_OPEN_INTENSITY; }
    int SelectedEntry() const { return m_selected; }
    int SpinPosition() const { return m_spinPosition; }

    // Rewrites the entry list from the record (no row selected afterwards).
    void Refill();

    // The page's actions as its controls give them (tests and the sheet call them directly too).
    void ChooseKind(int comboIndex);
    void SelectRow(long row, bool moveFocusToValue);
    void SpinStep(int step);
    void EnterValue();
    void DeleteEntry();
    void ClearAll();

    CXReportList* EntryList() const;
    wxComboBox* KindCombo() const;
    wxTextCtrl* ValueField() const;
    CNXSpinButtonCtrl* Spin() const;

protected:
    bool OnInitPage() override;
    void OnCommand(int id, int code) override;
    void OnMessage(ui::UiMessageEvent& event) override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;
    void PaintClient(wxDC& dc) override;

private:
    void Preview(uint8_t kind, uint8_t value);
    void WriteRow(long row);
    long RowOnList() const;

    DevicePalettePageHost& m_host;
    const int m_family;
    const int m_templateId;
    const char* m_title;
    const char* m_heading;
    DevicePaletteRecord m_record{};
    int m_selected = -1;
    int m_spinPosition = 0;
    std::vector<uint8_t> m_kinds;
};

class CDevPalPageIntensity : public CDevPalPageList {
public:
    explicit CDevPalPageIntensity(DevicePalettePageHost& host);
};
class CDevPalPageColor : public CDevPalPageList {
public:
    explicit CDevPalPageColor(DevicePalettePageHost& host);
};
class CDevPalPageGobos : public CDevPalPageList {
public:
    explicit CDevPalPageGobos(DevicePalettePageHost& host);
};
class CDevPalPageFocus : public CDevPalPageList {
public:
    explicit CDevPalPageFocus(DevicePalettePageHost& host);
};
class CDevPalPageFrame : public CDevPalPageList {
public:
    explicit CDevPalPageFrame(DevicePalettePageHost& host);
};
class CDevPalPageMove : public CDevPalPageList {
public:
    explicit CDevPalPageMove(DevicePalettePageHost& host);
};
class CDevPalPageControl : public CDevPalPageList {
public:
    explicit CDevPalPageControl(DevicePalettePageHost& host);
};
class CDevPalPageEffect : public CDevPalPageList {
public:
    explicit CDevPalPageEffect(DevicePalettePageHost& host);
};
class CDevPalPageExtra : public CDevPalPageList {
public:
    explicit CDevPalPageExtra(DevicePalettePageHost& host);
};
class CDevPalPageAll : public CDevPalPageList {
public:
    explicit CDevPalPageAll(DevicePalettePageHost& host);
};

// The empty page: a picture and nothing to do.
class CDevPalPageNull : public ui::TemplatePage {
public:
    CDevPalPageNull() = default;
    bool Create(wxWindow* parent, const ui::ResourceSource& pack, const wxPoint& pos);
    DevicePaletteRecord& PalettePageRecord() { return m_record; }

protected:
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;

private:
    DevicePaletteRecord m_record{};
};
