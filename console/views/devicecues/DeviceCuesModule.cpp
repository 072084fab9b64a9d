#include "console/views/devicecues/DeviceCuesModule.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/core/DeviceSnapClock.h"
#include "console/views/devicecues/ContextPanelHost.h"
#include "console/views/devicecues/DeviceMasterFrame.h"
#include "console/views/devicecues/DeviceMover.h"
#include "console/views/devicecues/DeviceSubMaster.h"
#include "console/masters/MasterXButton.h"
#include "console/screen/OwnerDrawButtons.h"
#include "ui/OwnedWindows.h"
#include "ui/ResourceModule.h"

namespace {

// The panels' host and the snap clock its panels run on, held by the module and by the window
// until the later of the two ends.
struct PanelParts {
    PanelParts(ConsoleContext& context) : clock(*context.store, context.transport->Guard()), host(context, clock) {}
    DeviceSnapClock clock;
    ContextPanelHost host;
};

}  // namespace

DeviceCuesModule::DeviceCuesModule(ConsoleContext& context, const ui::ResourceSource* const& pack)
    : ViewModule(context), m_pack(pack)
{
    m_minimiseCheck.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        CDeviceCuesMainDialog* window = Window();
        if (window == nullptr || !m_minimiseAsked)
            return;
        // With no window manager nothing can hold it minimised (the toolkit's own flag may say it
        // is): it is hidden.
        if (!ui::WindowManagerRuns()) {
            window->Hide();
            return;
        }
        if (window->IsIconized())
            return;
        if (++m_minimiseLooks == 1) {
            window->Iconize(true);
            m_minimiseCheck.StartOnce(300);
        } else {
            window->Hide();
        }
    });
}

DeviceCuesModule::~DeviceCuesModule()
{
    m_minimiseCheck.Stop();
    DestroyWindow();
}

CDeviceCuesMainDialog* DeviceCuesModule::Window() const
{
    return dynamic_cast<CDeviceCuesMainDialog*>(ViewModule::Window());
}

wxWindow* DeviceCuesModule::Make(const ViewPlace& place)
{
    DestroyWindow();
    ConsoleContext& context = Context();
    if (m_pack == nullptr || place.parent == nullptr || context.store == nullptr || context.transport == nullptr)
        return nullptr;
    auto parts = std::make_shared<PanelParts>(context);
    auto* window = new CDeviceCuesMainDialog(context, parts->host, parts);
    if (!window->Create(place.parent, *m_pack, place.parent->ClientToScreen(place.pos))) {
        window->Destroy();
        return nullptr;
    }
    parts->clock.Start();
    window->Show(place.shown);
    SetWindow(window);
    context.DeviceCuesWindow.store(ui::HandleOf(window));
    context.DeviceCuesWindowReady.store(1);
    FillHooks(*window);
    m_minimiseAsked = false;
    return window;
}

// The MIDI device controls reach the panels and the direct mover through the window's handle:
// once the window is gone they find nothing.
void DeviceCuesModule::FillHooks(CDeviceCuesMainDialog& window)
{
    ConsoleContext& context = Context();
    const ui::WindowHandle handle = ui::HandleOf(&window);
    const auto windowOf = [handle]() -> CDeviceCuesMainDialog* {
        return dynamic_cast<CDeviceCuesMainDialog*>(ui::WindowFromHandle(handle));
    };
    context.DeviceControls.masterButton = [windowOf](int panel, bool pressed) {
        CDeviceCuesMainDialog* window = windowOf();
        if (window == nullptr || panel < 0 || panel >= DEVICE_WINDOW_PANELS || window->Panel(panel) == nullptr)
            return;
        CXDeviceSubMaster* sub = window->Panel(panel)->SubMaster();
        CMasterXButton* button = sub != nullptr ? sub->Button() : nullptr;
        if (button == nullptr)
            return;
        if (pressed)
            button->Press(0);
        else
            button->Release(0);
    };
    context.DeviceControls.moverStartPause = [windowOf](int panel) {
        CDeviceCuesMainDialog* window = windowOf();
        if (window == nullptr || panel < 0 || panel >= DEVICE_WINDOW_PANELS || window->Panel(panel) == nullptr)
            return;
        CXDeviceMover* mover = window->Panel(panel)->Mover();
        if (mover != nullptr && mover->MoveLoaded() && mover->StartPause() != nullptr)
            mover->StartPause()->Toggle();
    };
    context.DeviceControls.directMoverStep = [windowOf](bool tilt, int32_t delta) {
        CDeviceCuesMainDialog* window = windowOf();
        return window != nullptr && window->StepDirectMover(tilt, delta);
    };
}

void DeviceCuesModule::OnShowSetUp()
{
    if (CDeviceCuesMainDialog* window = Window())
        window->LoadPanelsFromShow();
}

void DeviceCuesModule::OnShowClosed()
{
    if (CDeviceCuesMainDialog* window = Window())
        window->ClearPanelsAtShowClose();
}

void DeviceCuesModule::OnDisplayRefresh()
{
    if (CDeviceCuesMainDialog* window = Window())
        window->RefreshViews();
}

void DeviceCuesModule::Minimise()
{
    if (CDeviceCuesMainDialog* window = Window()) {
        // Minimised before it is shown: the window manager then maps a window made hidden (the
        // start-up's) minimised at once. A window minimised while its map is still on the way is
        // mapped normal, and only the look below minimises it again.
        ui::MinimiseOwnedWindow(window);
        window->Show();
        m_minimiseAsked = true;
        m_minimiseLooks = 0;
        m_minimiseCheck.StartOnce(300);
    }
}

void DeviceCuesModule::Restore()
{
    m_minimiseAsked = false;
    m_minimiseCheck.Stop();
    if (CDeviceCuesMainDialog* window = Window()) {
        window->Iconize(false);
        ui::RestoreOwnedWindow(window);
        window->Show();
        window->Raise();
    }
}

bool DeviceCuesModule::Minimised() const
{
    CDeviceCuesMainDialog* window = Window();
    return window != nullptr && (window->IsIconized() || m_minimiseAsked);
}
