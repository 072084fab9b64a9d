#include "ui/UiThread.h"

#include "platform/PumpedWait.h"
#include "ui/PostQueue.h"
#include "ui/PumpWait.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/thread.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <wx/apptrait.h>

#include <gdk/gdk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace ui {

namespace {

// Both touched on the UI thread only.
int g_pumpDepth = 0;
std::vector<wxWeakRef<wxWindow>> g_deferred;

void RunDeferredDestruction()
{
    // A window destroyed now may defer nothing more (the depth is 0), so one pass empties the list.
    std::vector<wxWeakRef<wxWindow>> due;
    due.swap(g_deferred);
    for (auto& window : due)
        if (window)
            window->Destroy();
}

struct PumpDepthScope {
    PumpDepthScope() { ++g_pumpDepth; }
    ~PumpDepthScope()
    {
        if (--g_pumpDepth == 0)
            RunDeferredDestruction();
    }
};

}  // namespace

bool IsUiThread()
{
    return wxIsMainThread();
}

void FailOffUiThread(const char* call)
{
    std::fprintf(stderr, "window call off the user-interface thread: %s\n", call ? call : "?");
    std::fflush(stderr);
    std::abort();
}

void RunOnUiThread(std::function<void()> fn)
{
    // Through the same queue as posted messages, so that one thread's calls and messages keep
    // their order.
    if (!wxAppConsole::GetInstance() || !fn)
        return;
    auto* call = new std::function<void()>(std::move(fn));
    if (!detail::EnqueuePost(detail::Post{kNoWindow, 0, 0, 0, call}))
        delete call;
}

int PumpDepth()
{
    UI_ASSERT_THREAD();
    return g_pumpDepth;
}

void DestroyWindow(wxWindow* window)
{
    UI_ASSERT_THREAD();
    if (!window || window->IsBeingDeleted() || IsDestructionPending(window))
        return;
    if (g_pumpDepth == 0) {
        window->Destroy();
        return;
    }
    window->Hide();
    g_deferred.emplace_back(window);
}

bool IsDestructionPending(const wxWindow* window)
{
    UI_ASSERT_THREAD();
    for (const wxWindow* w = window; w; w = w->GetParent()) {
        for (const auto& deferred : g_deferred)
            if (deferred.get() == w)
                return true;
        if (w->IsTopLevel())
            break;
    }
    return false;
}

bool DisplayInputPending()
{
    UI_ASSERT_THREAD();
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr)
        return false;
    gdk_display_sync(display);
    return gdk_events_pending();
}

void PumpEvents(int maxMs)
{
    UI_ASSERT_THREAD();
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (!app)
        return;
    PumpDepthScope depth;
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
        // Waits for the next event, at most one slice. Its result is no reason to stop: -1 only
        // says that the slice passed with nothing to dispatch (a held mouse button sends nothing,
        // and a pump that stopped there returned long before the timers of a drag were due), and
        // outside a running loop the toolkit reports "exit" after every event it dispatched.
        active->DispatchTimeout(std::clamp(left, 1, 10));
    }
    detail::DispatchPosts();
    app->ProcessPendingEvents();
    // Idle handling is where destroyed top-level windows are finally deleted.
    app->ProcessIdle();
}

void InstallPumpedWaits()
{
    platform::InstallMessagePump([](int maxMs) { PumpEvents(maxMs); });
    // A wait pumps in many short runs; the windows destroyed during it wait for the whole wait.
    platform::InstallWaitBoundary([](bool entering) {
        if (!IsUiThread())
            return;
        if (entering)
            ++g_pumpDepth;
        else if (--g_pumpDepth == 0)
            RunDeferredDestruction();
    });
}

}  // namespace ui
