#pragma once
// The patch editor's two grids of 128 cells a page: the console channels above, the DMX outputs
// ("dimmers") below. Each draws the marks the editor keeps for it and tells the editor of clicks
// through console command sub-codes posted to its parent.
#include <cstdint>

#include "console/records/ShowRecords.h"
#include "console/screen/QZNXView.h"

class wxMouseEvent;

// COLORREF (0x00BBGGRR) colours of one cell: fill, text, frame.
struct PatchCellColours {
    uint32_t fill;
    uint32_t text;
    uint32_t frame;
};

// A cell's percent text: "%02d", empty at 0, "FF" at 100.
std::string DimmerLevelText(uint8_t maxLevel);

class CQZNXPatchGridBase : public CQZNX_View {
public:
    bool CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId) override;
    void SetMarks(uint8_t* marks) { m_marks = marks; }
    void SetPatch(const PatchEntry* patch) { m_patch = patch; }
    int pageOrigin = 0;
    // The cell (0..511) of the shown page under a client point, -1 in a gap.
    int CellAt(wxPoint point) const;
    // The frame rectangle of cell (its page's place), client coordinates.
    wxRect CellFrame(int cell) const;
    void Draw(wxDC& dc) override;

protected:
    explicit CQZNXPatchGridBase(CellTemplateKind kind) : m_kind(kind) {}
    virtual void DrawCell(wxDC& dc, int cell) = 0;
    void PostToParent(uint32_t subCode, int64_t lParam);

    CellTemplateKind m_kind;
    CellLayouts m_layouts{};
    uint8_t* m_marks = nullptr;
    const PatchEntry* m_patch = nullptr;
};

class CQZNXPatchChannelView : public CQZNXPatchGridBase {
public:
    CQZNXPatchChannelView();
    bool CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId) override;
    int owner = -1;  // channel index drawn in the owner colours
    static PatchCellColours ColoursOf(uint8_t mark);
    static constexpr PatchCellColours OWNER_COLOURS = {0x000000, 0x00E0E0, 0x00E0E0};

protected:
    void DrawCell(wxDC& dc, int cell) override;

private:
    void OnPress(wxMouseEvent& event, bool right);
};

class CQZNXPatchDimmerView : public CQZNXPatchGridBase {
public:
    CQZNXPatchDimmerView();
    bool CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId) override;
    int* anchor = nullptr;  // the editor's anchor
    static PatchCellColours ColoursOf(uint8_t mark);

protected:
    void DrawCell(wxDC& dc, int cell) override;

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
};
