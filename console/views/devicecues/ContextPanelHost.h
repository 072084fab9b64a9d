#pragma once
// The device panels' host over the console context: the store, the show and the transport's guard
// of the console core, the main dialog's queue and the console's boxes, and the core's snap clock.
// The device control window makes one and hands it to its 16 frames.
#include "console/views/devicecues/DevicePanelHost.h"

class ConsoleContext;

class ContextPanelHost : public DevicePanelHost {
public:
    // context: with its core set (store, transport); snapClock: the core's.
    ContextPanelHost(ConsoleContext& context, DeviceSnapClock& snapClock) : m_context(context), m_snapClock(snapClock)
    {
    }
    ConsoleStore& Store() override;
    ShowObject* Show() override;
    void BetweenTicks(const std::function<void()>& work) override;
    void PostToMainDialog(uint32_t subCode, int64_t lParam) override;
    void ErrorBox(const char* text) override;
    void WarnBox(const char* text) override;
    PlaybackGuard& Guard() override;
    DeviceSnapClock& SnapClock() override { return m_snapClock; }

private:
    ConsoleContext& m_context;
    DeviceSnapClock& m_snapClock;
};
