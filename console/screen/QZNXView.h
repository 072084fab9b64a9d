#pragma once
// The bases of the console's custom-drawn views (channel grids, headers, the status line, the colour
// picker, the curve editor, the mover pad) and the 128-cell layouts the grids share. A view is laid over
// a placeholder control of its dialog, so the screen pack's template decides where it lies and how
// large it is.
#include "console/records/ShowRecords.h"

#include "ui/OwnerDraw.h"
#include "ui/TemplateDialog.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// The layouts keep their rectangles as the show's layer cells do (CellRect): right and bottom
// exclusive.
using CellRectArray = std::array<CellRect, 128>;

// A layout rectangle as the toolkit's rectangle, and whether it holds a client point.
inline wxRect CellRectToRect(const CellRect& r)
{
    return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}
inline bool CellRectHolds(const CellRect& r, wxPoint point)
{
    return point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
}

// The ten layouts: cell i sits at row i / 16, column i % 16.
struct CellLayouts {
    CellRectArray ChanCellText;
    CellRectArray ChanCellBottomText;
    CellRectArray ChanCellRect;
    CellRectArray PatchCellText;
    CellRectArray PatchCellRect;
    CellRectArray OutCellLine1;
    CellRectArray OutCellLine2;
    CellRectArray OutCellLine3;
    CellRectArray OutCellInner;
    CellRectArray OutCellRect;
};

CellLayouts& TheCellLayouts();

enum class CellTemplateKind { Channel, Patch, Output };

// Computes one template's layouts from its client rectangle and the size of a "0" in the list font.
void ApplyCellRectTemplate(CellTemplateKind kind, CellRect client, int charWidth, int charHeight, CellLayouts& out);

// Window-class names of the views (registered by RegisterViewWindowClasses).
constexpr const char* kViewClassHelp = "QZ_NXHELPCURSORWNDCLASS";
constexpr const char* kViewClassUpArrow = "QZ_NXUPARWCURSORWNDCLASS";
constexpr const char* kViewClassArrow = "QZ_NXVIEWWNDCLASS";
constexpr const char* kViewClassCross = "QZ_NXCROSSCURSORWNDCLASS";
constexpr const char* kViewClassNull = "QZ_NXNULLCURSORWNDCLASS";

// The desktop frame's class and the five view classes; 1 when every registration succeeds.
int RegisterViewWindowClasses();
void UnregisterViewWindowClasses();

// Lays view over the placeholder of parent: create makes the window at the placeholder's place, and the
// window class gives its cursor and background. False when the placeholder or the class is missing,
// or create fails.
bool PlaceViewOverPlaceholder(wxWindow* parent, unsigned placeholderId, const char* windowClass, wxWindow& view,
                              const std::function<bool(const wxRect&)>& create);

// A view laid over a placeholder. The view takes the placeholder's rectangle and id; the placeholder
// stays under it. Derived views override Draw.
class CQZNX_ViewBase : public ui::OwnerDrawWindow {
public:
    void Draw(wxDC& dc) override;

protected:
    bool CreateOver(wxWindow* parent, unsigned placeholderId, const char* windowClass);
};

class CQZNX_View : public CQZNX_ViewBase {
public:
    virtual bool CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId);
};

class CQZNX_NCView : public CQZNX_ViewBase {
public:
    virtual bool CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId);
};

class CQZNX_CCView : public CQZNX_ViewBase {
public:
    virtual bool CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId, int value);
    int Value() const { return m_value; }

protected:
    int m_value = 0;
};

// A cell template view: computes the layouts of its kind from its client size when it is created.
class CCellTemplateView : public CQZNX_View {
public:
    bool CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId) override;
    CellTemplateKind Kind() const { return m_kind; }

protected:
    explicit CCellTemplateView(CellTemplateKind kind) : m_kind(kind) {}

private:
    CellTemplateKind m_kind;
};

// The three template views: channel grid (number, level and frame rectangles), patch grid (text
// and frame rectangles) and output grid (three text lines, inner and frame rectangles).
class CCRTemplateChan : public CCellTemplateView {
public:
    CCRTemplateChan() : CCellTemplateView(CellTemplateKind::Channel) {}
};

class CCRTemplateChanPatch : public CCellTemplateView {
public:
    CCRTemplateChanPatch() : CCellTemplateView(CellTemplateKind::Patch) {}
};

class CCRTemplateOutDimm : public CCellTemplateView {
public:
    CCRTemplateOutDimm() : CCellTemplateView(CellTemplateKind::Output) {}
};

// The hidden dialog of the screen pack's cell-layout template (dialog table entry 4): run once before
// the main window's views are made; IDOK when the three layouts were computed.
class CCellRectTemplate : public ui::TemplateDialog {
public:
    CCellRectTemplate();
    ~CCellRectTemplate() override;

protected:
    bool OnInitDialog() override;

private:
    void DestroyViews();

    CCRTemplateChan* m_chan = nullptr;
    CCRTemplateChanPatch* m_patch = nullptr;
    CCRTemplateOutDimm* m_out = nullptr;
};
