#pragma once
// "Dimmer User Curve Editor": the show's user curve (curve 4) drawn with the mouse in a 256 by
// 256 view, generated from a preset between a minimum and a maximum, and listed value by value.
// OK writes it into the show.
#include <array>
#include <cstdint>
#include <string>

#include "console/screen/DialogLook.h"
#include "console/screen/QZNXView.h"
#include "ui/ResourceModule.h"

#include <wx/bitmap.h>

struct ShowObject;
class PlaybackGuard;
class CDmxHlpLogo;
class wxListCtrl;
class wxMouseEvent;

using CurveValues = std::array<uint8_t, 256>;

// The drawing: a curve point (x, value) is the pixel (x, 255 - value), yellow on black.
class CQZNXUserCurveView : public CQZNX_CCView {
public:
    static constexpr int SIZE = 256;
    bool CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId, int value) override;
    void Draw(wxDC& dc) override;
    void SetValues(const CurveValues& values);
    // Per column the highest yellow pixel; a column without one reads 0.
    CurveValues GetValues() const;
    void SetErasing(bool erasing) { m_erasing = erasing; }
    // The pen's stroke from a to b (view points), as a mouse drag draws it.
    void Stroke(wxPoint a, wxPoint b);

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    // The pointer to the curve's start (view point 0, 255), with Shift to its end (255, 0).
    void OnRightDown(wxMouseEvent& event);
    void ShowPoint(wxPoint point);

    wxBitmap m_bitmap;
    bool m_drawing = false;
    bool m_erasing = false;
    wxPoint m_last;
};

enum UserCurveEditMode : int { USER_CURVE_SINGLE_EDIT = 0, USER_CURVE_SERIAL_EDIT = 1 };

class CUserCurveEditorDialog : public CConsoleDialog {
public:
    static constexpr int OUT_COLUMN = 1;

    // guard: the tick's, taken while curve 4 is written (null: no tick).
    CUserCurveEditorDialog(ShowObject& show, const ui::ResourceSource& pack, PlaybackGuard* guard);
    ~CUserCurveEditorDialog() override;

    CQZNXUserCurveView* View() const { return m_view; }
    const CurveValues& Values() const { return m_values; }
    wxListCtrl* List() const;
    int EditMode() const { return m_editMode; }
    const std::string& LastEntered() const { return m_lastEntered; }

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;

private:
    void RefreshOutColumn();
    void ChoosePreset(int preset);
    void DrawPreset();
    void NormalizeAndGet();
    void OnOutCellActivated(long row);
    void OnOutCellRightClick(long row);
    // The Out cell's popup, then in Serial Edit the next rows' until one is cancelled or row 255
    // is reached.
    void EditOutValues(long row);
    // One popup over the row's Out cell; false when it was cancelled.
    bool EditOutCell(long row);
    void StoreOutValue(long row, int value);

    ShowObject& m_show;
    const ui::ResourceSource& m_pack;
    PlaybackGuard* m_guard;
    CQZNXUserCurveView* m_view = nullptr;
    CDmxHlpLogo* m_logo = nullptr;
    CurveValues m_values{};
    int m_editMode = USER_CURVE_SINGLE_EDIT;
    std::string m_lastEntered;  // the text of the value typed last in the list, at most 15 characters
};
