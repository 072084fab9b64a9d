#pragma once
// The device control window's module: it keeps the panels' host and the snap runs' clock for the
// whole run, makes the window over the desktop frame (hidden, minimised by the second start-up
// phase), loads the 16 panels after each show set-up and empties them at a show's close, and
// passes the display refresh to the window's views. Once the window is gone (Escape) everything
// here finds it gone and does nothing.
#include "console/views/ViewModule.h"
#include "console/views/devicecues/DeviceCuesMainDialog.h"

#include <wx/timer.h>

#include <memory>

class ContextPanelHost;
class DeviceSnapClock;
namespace ui {
class ResourceSource;
}

class DeviceCuesModule : public ViewModule {
public:
    // pack: the main dialog's screen pack, read when the window is made (null: none is made).
    DeviceCuesModule(ConsoleContext& context, const ui::ResourceSource* const& pack);
    ~DeviceCuesModule() override;

    const char* Name() const override { return "Device cues"; }
    // The window over place.parent at place.pos (the parent's client coordinates), hidden unless
    // place.shown; an earlier one is destroyed first. Never made again once destroyed.
    wxWindow* Make(const ViewPlace& place) override;
    CDeviceCuesMainDialog* Window() const;

    void OnShowSetUp() override;
    void OnShowClosed() override;
    void OnDisplayRefresh() override;
    void Minimise();
    void Restore();
    bool Minimised() const;

private:
    void FillHooks(CDeviceCuesMainDialog& window);

    const ui::ResourceSource* const& m_pack;
    std::unique_ptr<DeviceSnapClock> m_snapClock;
    std::unique_ptr<ContextPanelHost> m_host;
    bool m_minimiseAsked = false;
    // Two looks after a minimise. The first minimises again a window that the window manager
    // mapped normal; the second hides a window still not minimised: a display without a window
    // manager never minimises it, and it then stays hidden until restored rather than over the
    // main dialog.
    wxTimer m_minimiseCheck;
    int m_minimiseLooks = 0;
};
