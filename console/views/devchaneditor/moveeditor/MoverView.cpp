/*
 * Turns mouse input on a square pad into pan/tilt moves and paints the result. Clicks and strokes
 * pass through ClickAt and OnMotion into the model's working move, while the drawing calls mark
 * m_raster, which Draw copies to the screen after a Refresh. m_shape and m_clicks decide what the
 * next click means, and ClearFor resets them. Playback reports arrive in OnMessage. The window
 * enters itself in the store's previewMoverSlot on creation and takes itself out in the
 * destructor, both under the transport guard.
 */
#include "console/views/devchaneditor/moveeditor/MoverView.h"

#include "console/core/PlaybackGuard.h"
#include "console/devices/MoverRuntime.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/ConsoleStore.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/EditTextExtend.h"
#include "console/views/devchaneditor/moveeditor/MoveEditorModel.h"

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {

// One pixel stands for one pan or tilt step, so a mouse position serves directly as the value
// pair, 0 to 255.
constexpr int kPad = 256;
constexpr uint64_t kSyncButton = 40962;

// Rows follow the order of MovePadShape, columns the number of clicks already made. A shape added
// to the enum needs a row here and wider limits in MovePadInstruction and ClearFor.
const char* const kInstructions[5][8] = {
    {"clicDown - Drag - clicUp", "", "", "", "", "", "", ""},
    {"clic Start Line", "clic End Line", "", "", "", "", "", ""},
    {"clic A dim", "clic B dim", "", "", "", "", "", "- End -"},
    {"clic Center", "clic radius", "clic Start Arc on circle (clockwise)", "clic End Arc on circle (clockwise)", "", "",
     "", "- End -"},
    {"clic A dim", "clic B dim", "clic Start Arc on ellipse (clockwise)", "clic End Arc on ellipse (clockwise)", "", "",
     "", "- End -"},
};

ConsoleWindow ConsoleWindowOf(wxWindow* window)
{
    return window != nullptr ? reinterpret_cast<ConsoleWindow>(static_cast<uintptr_t>(ui::HandleOf(window))) : nullptr;
}

}  // namespace

const char* MovePadInstruction(int shape, int click)
{
    if (shape < 0 || shape > 4 || click < 0 || click > 7) {
        return "";
    }
    return kInstructions[shape][click];
}

CQZNX_MoverView::CQZNX_MoverView(MoveEditorModel& model) : m_model(model)
{
    m_raster.DrawBackground(model.Block().panHome, model.Block().tiltHome);
}

CQZNX_MoverView::~CQZNX_MoverView()
{
    // wxWidgets requires a window to give up the mouse capture before it is destroyed.
    if (HasCapture()) {
        ReleaseMouse();
    }
    ConsoleStore& store = m_model.Host().Store();
    {
        // Both fields change under one hold of the guard, which the inner scope drops before
        // ReleaseOutputs.
        TransportAccess access(m_model.Host().Guard());
        store.previewMoverSlot.panelWindow = nullptr;
        store.previewMoverSlot.previewWindow = nullptr;
    }
    m_model.ReleaseOutputs();
}

bool CQZNX_MoverView::CreateOverPlaceholder(wxWindow* parent, unsigned placeholderId)
{
    // Looked up before Create, because the pad takes the placeholder's own id and would then share
    // it under the same parent.
    wxWindow* placeholder = parent != nullptr ? parent->FindWindow(static_cast<int>(placeholderId)) : nullptr;
    if (placeholder == nullptr) {
        return false;
    }
    const wxPoint at = placeholder->GetPosition();
    if (!Create(parent, static_cast<int>(placeholderId), at, wxSize(kPad, kPad), wxWANTS_CHARS)) {
        return false;
    }
    SetClientSize(kPad, kPad);
    SetCursor(wxCursor(wxCURSOR_CROSS));
    Bind(wxEVT_LEFT_DOWN, &CQZNX_MoverView::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CQZNX_MoverView::OnLeftUp, this);
    Bind(wxEVT_RIGHT_DOWN, &CQZNX_MoverView::OnRightDown, this);
    Bind(wxEVT_MOTION, &CQZNX_MoverView::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &CQZNX_MoverView::OnLeave, this);
    Bind(wxEVT_KEY_DOWN, &CQZNX_MoverView::OnKey, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CQZNX_MoverView::OnCaptureLost, this);
    Bind(ui::EVT_UI_MESSAGE, &CQZNX_MoverView::OnMessage, this);
    // Registration comes last, so a failed Create leaves the slot untouched. The pad fills both
    // roles, panel and preview.
    const ConsoleWindow self = ConsoleWindowOf(this);
    ConsoleStore& store = m_model.Host().Store();
    TransportAccess access(m_model.Host().Guard());
    store.previewMoverSlot.panelWindow = self;
    store.previewMoverSlot.previewWindow = self;
    return true;
}

void CQZNX_MoverView::Draw(wxDC& dc)
{
    // The raster's pad part, pixel for pixel.
    wxImage image(kPad, kPad);
    // wxImage keeps three bytes per pixel, row by row, so y must be the outer loop. The raster
    // packs a colour as 0xRRGGBB: 0xFF8040 becomes 255, 128, 64.
    unsigned char* rgb = image.GetData();
    for (int y = 0; y < kPad; ++y) {
        for (int x = 0; x < kPad; ++x) {
            const uint32_t c = m_raster.Get(x, y);
            rgb[0] = static_cast<unsigned char>(c >> 16);
            rgb[1] = static_cast<unsigned char>(c >> 8);
            rgb[2] = static_cast<unsigned char>(c);
            rgb += 3;
        }
    }
    dc.DrawBitmap(wxBitmap(image), 0, 0);
}

bool CQZNX_MoverView::Recording() const
{
    return m_model.Recording();
}

void CQZNX_MoverView::RedrawBackground()
{
    m_raster.DrawBackground(m_model.Block().panHome, m_model.Block().tiltHome);
    Refresh(false);
}

void CQZNX_MoverView::RedrawWithPoints()
{
    // The background has to go first; drawn after the points, it would wipe them from the raster.
    m_raster.DrawBackground(m_model.Block().panHome, m_model.Block().tiltHome);
    DrawMovePoints(m_model.Working(), m_raster);
    Refresh(false);
}

void CQZNX_MoverView::ShowInstruction(int click)
{
    if (m_windows.instructions == nullptr) {
        return;
    }
    m_windows.instructions->Clear();
    m_windows.instructions->Append(wxString::FromUTF8(MovePadInstruction(m_shape, click)));
    m_windows.instructions->SetSelection(0);
}

// Puts the pad back to the first click of a shape. After a circle or ellipse click that missed the
// figure, this is what sets m_clicksEnabled to true again. An index such as 9 becomes 4, which
// keeps m_shape inside the instruction table.
void CQZNX_MoverView::ClearFor(int shape)
{
    m_shape = std::clamp(shape, 0, 4);
    m_clicks = 0;
    m_hover = false;
    m_clicksEnabled = true;
    RedrawBackground();
    if (m_windows.pan) {
        m_windows.pan->SetLabel("Pan");
        m_windows.tilt->SetLabel("Tilt");
    }
    if (m_windows.hover) {
        m_windows.hover->SetLabel("");
    }
    ShowInstruction(0);
}

void CQZNX_MoverView::SetStatus(const char* text)
{
    if (m_windows.status) {
        m_windows.status->SetLabel(text);
    }
}

void CQZNX_MoverView::ShowTimeOfPoints()
{
    // The value counts intervals, not points: 41 points give 40. An empty move leaves the field
    // alone.
    if (m_windows.time && m_model.Working().pointCount > 0) {
        m_windows.time->SetValue(int32_t{m_model.Working().pointCount - 1});
    }
}

void CQZNX_MoverView::ShowPosition(int x, int y)
{
    if (!m_windows.pan) {
        return;
    }
    if (x >= 0 && x <= 255 && y >= 0 && y <= 255) {
        m_windows.pan->SetLabel(wxString::Format("Pan\n%d", x));
        m_windows.tilt->SetLabel(wxString::Format("Tilt\n%d", y));
    } else {
        m_windows.pan->SetLabel("Pan");
        m_windows.tilt->SetLabel("Tilt");
    }
}

// May be called again in the same state: the HasCapture tests keep CaptureMouse and ReleaseMouse
// paired. m_confined is what makes OnMotion push the pointer back.
void CQZNX_MoverView::Confine(bool on)
{
    // The toolkit has no confining grab: the pad holds the mouse and puts the pointer back on its
    // edge whenever it leaves.
    if (on && !HasCapture()) {
        CaptureMouse();
    } else if (!on && HasCapture()) {
        ReleaseMouse();
    }
    m_confined = on;
}

void CQZNX_MoverView::EndStroke()
{
    // Read before the model ends the stroke, because this also runs when none is active and STOP
    // belongs only to a real one. The grab is dropped either way, even one taken with the right
    // button.
    const bool was = m_model.Recording();
    m_model.EndStroke();
    Confine(false);
    if (was) {
        SetStatus("STOP");
        if (m_windows.hover) {
            m_windows.hover->SetLabel("");
        }
    }
}

void CQZNX_MoverView::ClickAt(int x, int y, bool ctrl)
{
    const MoveDeviceBlock& block = m_model.Block();
    // With Ctrl held, the click only sends the pointer to the home position; it adds no point and
    // is not counted.
    if (ctrl) {
        WarpPointer(block.panHome, block.tiltHome);
        if (m_windows.pan) {
            m_windows.pan->SetLabel(wxString::Format("Pan\n%d", int{block.panHome}));
            m_windows.tilt->SetLabel(wxString::Format("Tilt\n%d", int{block.tiltHome}));
        }
        return;
    }
    if (!m_clicksEnabled || m_model.Busy()) {
        return;
    }
    MoveTableRecord& move = m_model.Working();
    switch (m_shape) {
    // Button down takes the grab, opens the stroke and offers its first point; later ones come
    // from OnMotion. A refused point ends the stroke at once.
    case MOVE_SHAPE_FREE:
        m_clicks = 0;
        Confine(true);
        m_model.BeginStroke();
        if (!m_model.StrokePoint(x, y, m_raster)) {
            EndStroke();
        }
        ShowTimeOfPoints();
        Refresh(false);
        return;
    case MOVE_SHAPE_LINE:
    case MOVE_SHAPE_SINE:
        m_points[m_clicks][0] = x;
        m_points[m_clicks][1] = y;
        // The first click only stores its point, the second generates the move: clicks at (10, 20)
        // and (200, 90) pass 10, 20, 200, 90.
        if (++m_clicks == 2) {
            const bool ok = m_shape == MOVE_SHAPE_LINE
                                ? GenerateLine(move, m_raster, m_points[0][0], m_points[0][1], x, y)
                                : GenerateSine(move, m_raster, m_points[0][0], m_points[0][1], x, y);
            if (!ok) {
                SetStatus("STOP");
            }
            ShowTimeOfPoints();
            m_clicks = 0;
            ShowInstruction(m_shape == MOVE_SHAPE_LINE ? 0 : 7);
        } else {
            ShowInstruction(m_clicks);
        }
        break;
    case MOVE_SHAPE_CIRCLE:
    case MOVE_SHAPE_ELLIPSE:
        if (m_clicks < 2) {
            m_points[m_clicks][0] = x;
            m_points[m_clicks][1] = y;
            if (m_clicks == 1) {
                PadFigureBox box;
                if (m_shape == MOVE_SHAPE_CIRCLE) {
                    box = CircleBox(m_points[0][0], m_points[0][1], x, y);
                } else {
                    // The second corner must lie to the right of and below the first. With A at
                    // (100, 80), a click at (90, 120) fails because 90 <= 100. m_clicks stays 1,
                    // so the next click is taken as B again.
                    if (x <= m_points[0][0] || y <= m_points[0][1]) {
                        return;  // the click is lost
                    }
                    box = {m_points[0][0], m_points[0][1], x, y};
                }
                if (!DrawFigure(m_raster, box)) {
                    return;
                }
                m_box = box;
                m_hover = true;
            }
            ++m_clicks;
            ShowInstruction(m_clicks);
        } else {
            // Both ends of the arc are tested against the raster, so the figure must still be
            // drawn there.
            if (!OnFigure(m_raster, x, y)) {
                m_clicksEnabled = false;
                break;
            }
            m_points[m_clicks][0] = x;
            m_points[m_clicks][1] = y;
            if (++m_clicks == 4) {
                const bool ok = m_shape == MOVE_SHAPE_CIRCLE
                                    ? GenerateCircleArc(move, m_raster, m_box, m_points[2][0], m_points[2][1], x, y)
                                    : GenerateEllipseArc(move, m_raster, m_box, m_points[2][0], m_points[2][1], x, y);
                if (m_windows.hover) {
                    m_windows.hover->SetLabel("");
                }
                if (ok) {
                    m_clicks = 0;
                    m_hover = false;
                    ShowInstruction(7);
                } else {
                    SetStatus("STOP");
                }
                ShowTimeOfPoints();
            } else {
                ShowInstruction(m_clicks);
            }
        }
        break;
    default:
        break;
    }
    Refresh(false);
}

void CQZNX_MoverView::OnLeftDown(wxMouseEvent& event)
{
    SetFocus();
    ClickAt(event.GetX(), event.GetY(), event.ControlDown());
}

void CQZNX_MoverView::OnLeftUp(wxMouseEvent&)
{
    // The other shapes act on button down, so a release matters only to Free.
    if (m_shape == MOVE_SHAPE_FREE) {
        EndStroke();
    }
}

void CQZNX_MoverView::OnRightDown(wxMouseEvent& event)
{
    // A plain right click would release the grab a running stroke depends on. Outside a stroke,
    // Ctrl with the right button confines the pointer and a plain click frees it.
    if (m_model.Recording()) {
        return;
    }
    Confine(event.ControlDown());
}

void CQZNX_MoverView::OnMotion(wxMouseEvent& event)
{
    int x = event.GetX(), y = event.GetY();
    // The clamped values are also what a stroke records: (300, -4) becomes (255, 0), so a drag
    // past the edge continues along it.
    if (m_confined && (x < 0 || y < 0 || x > 255 || y > 255)) {
        x = std::clamp(x, 0, 255);
        y = std::clamp(y, 0, 255);
        WarpPointer(x, y);
    }
    if (m_shape == MOVE_SHAPE_FREE && m_model.Recording()) {
        if (!m_model.StrokePoint(x, y, m_raster)) {
            EndStroke();
        }
        ShowTimeOfPoints();
        Refresh(false);
    } else if (m_hover && m_windows.hover) {
        m_windows.hover->SetLabel(OnFigure(m_raster, x, y) ? "IIIII" : "");
    }
    ShowPosition(x, y);
}

void CQZNX_MoverView::OnLeave(wxMouseEvent&)
{
    // A held pointer never leaves; one that got away ends the stroke.
    if (m_model.Recording() && HasCapture()) {
        return;
    }
    EndStroke();
    ShowPosition(-1, -1);
}

void CQZNX_MoverView::OnKey(wxKeyEvent& event)
{
    if (event.GetKeyCode() != WXK_ESCAPE) {
        event.Skip();
        return;
    }
    // Escape on the pad (a stroke holds the keyboard's focus here) ends the stroke and closes the
    // editor, as it does from any other control.
    EndStroke();
    if (auto* owner = dynamic_cast<ui::TemplateDialog*>(m_windows.owner)) {
        owner->PostCommand(ui::IDCANCEL);
    }
}

// wxWidgets expects a window that captures the mouse to handle its loss. The capture is already
// gone here, so the stroke cannot go on.
void CQZNX_MoverView::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    m_confined = false;
    EndStroke();
}

void CQZNX_MoverView::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() != WM_CONSOLE_COMMAND) {
        event.Skip();
        return;
    }
    const int64_t l = event.LParam();
    switch (event.WParam()) {
    case MOVER_NOTIFY_STARTED:
        if (m_windows.hover) {
            m_windows.hover->SetLabel("");
        }
        SetStatus("PLAY");
        break;
    case MOVER_NOTIFY_STOPPED:
        if (m_windows.owner) {
            ui::SendUiMessage(ui::HandleOf(m_windows.owner), WM_CONSOLE_COMMAND, kSyncButton, 0);
        }
        break;
    case MOVER_NOTIFY_TIME:
        if (m_windows.time) {
            m_windows.time->SetValue(static_cast<int32_t>(l));
        }
        break;
    case MOVER_NOTIFY_POSITION:
        // LParam packs the position, x in the low 16 bits and y in the next 16: 0x00500064 marks
        // pixel (100, 80).
        m_raster.Set(static_cast<int>(l & 0xFFFF), static_cast<int>((l >> 16) & 0xFFFF), MovePadRaster::kPoint);
        Refresh(false);
        break;
    case MOVER_NOTIFY_PREVIEW_RESTART:
        // Wipes the points the previous pass left, so the new one is traced on a bare background.
        RedrawBackground();
        if (m_windows.time) {
            m_windows.time->SetValue(static_cast<int32_t>(l));
        }
        break;
    default:
        break;
    }
    event.SetResult(0);
}
