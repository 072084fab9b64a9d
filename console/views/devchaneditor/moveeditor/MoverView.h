#pragma once
// The pan/tilt pad: a 256 x 256 view over the editor's placeholder that shows the pad's raster
// (grid, home, figures and points), takes the clicks of the shape being drawn and records Free
// strokes. A stroke holds the pointer on the pad (a pointer grab, the pointer kept inside) until
// the button comes up, Escape, the pointer leaving, a lost grab or the point limit ends it.
#include "console/devices/MovePadShapes.h"
#include "console/screen/QZNXView.h"
#include "ui/WindowHandle.h"

class MoveEditorModel;
class wxStaticText;
class wxListBox;
class CXPOPUPEditTextCtrl;

enum MovePadShape { MOVE_SHAPE_FREE = 0, MOVE_SHAPE_LINE, MOVE_SHAPE_SINE, MOVE_SHAPE_CIRCLE, MOVE_SHAPE_ELLIPSE };

// The instruction of the next click of a shape (the end text at 7); empty where there is none.
const char* MovePadInstruction(int shape, int click);

struct MoverViewWindows {
    wxStaticText* pan = nullptr;
    wxStaticText* tilt = nullptr;
    wxStaticText* status = nullptr;
    wxStaticText* hover = nullptr;
    wxListBox* instructions = nullptr;
    CXPOPUPEditTextCtrl* time = nullptr;
    wxWindow* owner = nullptr;
};

class CQZNX_MoverView : public CQZNX_ViewBase {
public:
    explicit CQZNX_MoverView(MoveEditorModel& model);
    ~CQZNX_MoverView() override;

    // Made at the placeholder's top-left corner, 256 x 256 pixels.
    virtual bool CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId);
    void SetWindows(const MoverViewWindows& windows) { m_windows = windows; }

    void Draw(wxDC& dc) override;
    const MovePadRaster& Raster() const { return m_raster; }

    // The editor's Clear for a shape: points gone, clicks on, the first instruction shown.
    void ClearFor(int shape);
    // The background again, then the working move's points (a move loaded).
    void RedrawWithPoints();
    void RedrawBackground();
    int Shape() const { return m_shape; }
    bool ClicksEnabled() const { return m_clicksEnabled; }
    bool Recording() const;
    // Ends a Free stroke whole: grab released, the pad idle, "STOP".
    void EndStroke();

    // Pad clicks as the mouse gives them (tests drive these too).
    void ClickAt(int x, int y, bool ctrl);

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnKey(wxKeyEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnMessage(ui::UiMessageEvent& event);
    void ShowPosition(int x, int y);
    void ShowTimeOfPoints();
    void ShowInstruction(int click);
    void SetStatus(const char* text);
    void Confine(bool on);

    MoveEditorModel& m_model;
    MoverViewWindows m_windows;
    MovePadRaster m_raster;
    int m_shape = MOVE_SHAPE_FREE;
    int m_clicks = 0;
    int m_points[4][2]{};
    PadFigureBox m_box{};
    bool m_clicksEnabled = true;
    bool m_hover = false;
    bool m_confined = false;
};
