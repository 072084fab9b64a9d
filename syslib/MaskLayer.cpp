// The mask layer: a black, semi-transparent, borderless window laid over the owner's client area so
// that the console behind a modal box looks dimmed. At most one exists.
#include "syslib/PanelkitResources.h"
#include "syslib/PanelkitState.h"

#include "ui/TemplateDialog.h"
#include "ui/UiThread.h"

#include <wx/frame.h>

namespace panelkit {

namespace {

// Dims an owner window behind a box. CreateMaskLayer removes any earlier mask, builds the frame
// from a dialog template and records its handle, owner and alpha in the shared PanelkitState.
// MoveMaskLayer and DestroyMaskLayer find the frame again through those handles, so neither needs
// a pointer from the caller.
class MaskLayerWindow : public wxFrame {
public:
    MaskLayerWindow(wxWindow* owner, const ui::DialogTemplate& tmpl)
        : wxFrame(owner, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                  wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxFRAME_FLOAT_ON_PARENT)
    {
        ui::DialogUnits units = ui::MeasureDialogUnits(ui::TemplateFont(tmpl));
        SetClientSize(units.ToPixelsX(tmpl.cx), units.ToPixelsY(tmpl.cy));
        SetBackgroundColour(*wxBLACK);
        // Enter, Esc and the close box never close it: only its creator removes it.
        Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& event) {
            // A close that cannot be vetoed is skipped on to the default handler, which destroys
            // the frame.
            if (event.CanVeto())
                event.Veto();
            else
                event.Skip();
        });
        // The empty handler does not call Skip, so keys stop here.
        Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent&) {});
    }
};

}  // namespace

ui::WindowHandle CreateMaskLayer(ui::WindowHandle ownerHandle, int alpha)
{
    UI_ASSERT_THREAD();
    // Runs before the lookups, so a call that fails also leaves no mask behind.
    DestroyMaskLayer();
    wxWindow* owner = ui::WindowFromHandle(ownerHandle);
    const ui::DialogTemplate* tmpl = Resources().FindTemplate(IDD_MASK_LAYER);
    if (!owner || !tmpl)
        return ui::kNoWindow;
    PanelkitState& state = State();
    // Without the clamp the later cast to wxByte would wrap: 300 would become 44 instead of 255.
    alpha = std::clamp(alpha, 0, 255);
    auto* mask = new MaskLayerWindow(owner, *tmpl);
    wxPoint origin = owner->ClientToScreen(wxPoint(0, 0));
    wxSize client = owner->GetClientSize();
    mask->SetPosition(origin + wxPoint(1, 1));
    // An 800x600 client area gets a 798x598 mask, one pixel in from each edge; max stops a tiny
    // owner from giving a negative size.
    mask->SetClientSize(std::max(client.x - 2, 0), std::max(client.y - 2, 0));
    mask->SetTransparent(wxByte(alpha));
    mask->Show();
    state.maskLayer = ui::HandleOf(mask);
    state.maskOwner = ownerHandle;
    state.maskAlpha = alpha;
    return state.maskLayer;
}

void MoveMaskLayer()
{
    UI_ASSERT_THREAD();
    PanelkitState& state = State();
    wxWindow* owner = ui::WindowFromHandle(state.maskOwner);
    wxWindow* mask = ui::WindowFromHandle(state.maskLayer);
    if (!owner || !mask)
        return;
    mask->Move(owner->ClientToScreen(wxPoint(0, 0)));
}

void DestroyMaskLayer()
{
    UI_ASSERT_THREAD();
    PanelkitState& state = State();
    if (wxWindow* mask = ui::WindowFromHandle(state.maskLayer))
        mask->Destroy();
    // The handles are cleared even when the window had already gone, so no stale handle remains.
    state.maskLayer = ui::kNoWindow;
    state.maskOwner = ui::kNoWindow;
    state.maskAlpha = 0;
}

}  // namespace panelkit
