#include "ui/UiThread.h"

#include "platform/PumpedWait.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/thread.h>

#include <wx/apptrait.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace ui {

bool IsUiThread() { return wxIsMainThread(); }

void RunOnUiThread(std::function<void()> fn)
{
    // wxEvtHandler::CallAfter queues through QueueEvent, which is the toolkit's thread-safe path.
    if (wxAppConsole* app = wxAppConsole::GetInstance())
        app->CallAfter([fn = std::move(fn)]() { fn(); });
}

void PumpEvents(int maxMs)
{
    UI_ASSERT_THREAD();
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (!app)
        return;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    // A pumped wait before the main loop runs (start-up steps) still needs a loop to dispatch in.
    std::unique_ptr<wxEventLoopBase> own;
    std::unique_ptr<wxEventLoopActivator> activator;
    if (!active) {
        own.reset(app->GetTraits()->CreateEventLoop());
        activator = std::make_unique<wxEventLoopActivator>(own.get());
        active = own.get();
    }
    for (;;) {
        // Yielding runs everything the toolkit has queued, painting included; waiting in
        // DispatchTimeout alone leaves newly shown windows unpainted for seconds.
        active->YieldFor(wxEVT_CATEGORY_ALL);
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
        if (active->DispatchTimeout(std::clamp(left, 1, 10)) < 0)
            break;  // the loop is exiting
    }
    app->ProcessPendingEvents();
    // Idle handling is where destroyed top-level windows are finally deleted.
    app->ProcessIdle();
}

void InstallPumpedWaits()
{
    platform::InstallMessagePump([](int maxMs) { PumpEvents(maxMs); });
}

}  // namespace ui
