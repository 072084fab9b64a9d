#include "engines/common/RelaybaseUi.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <future>
#include <memory>
#include <pthread.h>
#include <thread>
#include <wx/app.h>
#include <wx/init.h>

#include "engines/common/RelaybaseDialogs.h"

namespace {

// Started and stopped by the thread that owns the library (the engine's main thread); the
// toolkit thread only reads its own id. Never destroyed, so that a process ending without
// RLYB_Release is not aborted by a thread object still running.
std::thread& g_uiThread = *new std::thread;
std::atomic<bool> g_uiRunning{false};
std::atomic<std::thread::id> g_uiThreadId{};

// A toolkit assertion must not put a window up that nobody expects and the engine waits behind.
void LogToolkitAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                         const wxString& message)
{
    std::fprintf(stderr, "Relaybase: toolkit assertion %s failed in %s (%s:%d): %s\n", condition.utf8_string().c_str(),
                 function.utf8_string().c_str(), file.utf8_string().c_str(), line, message.utf8_string().c_str());
}

// GTK on a Wayland session would give the engine no tray: the toolkit uses X11. Asked of GDK
// itself rather than through GDK_BACKEND, so that no other thread's reading of the environment
// meets a change to it.
void AskForX11Backend()
{
    void* gdk = dlopen("libgdk-3.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!gdk)
        return;
    using SetAllowedBackendsFn = void (*)(const char*);
    if (auto set = reinterpret_cast<SetAllowedBackendsFn>(dlsym(gdk, "gdk_set_allowed_backends")))
        set("x11");
    dlclose(gdk);
}

// The toolkit thread: brings the toolkit up, says whether it could, runs the event loop until
// StopEngineUi, then tears the toolkit down again.
void RunEngineUiThread(std::promise<bool> ready)
{
    // Stop signals belong to the engine's command loop, never to this thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    g_uiThreadId = std::this_thread::get_id();

    wxSetAssertHandler(LogToolkitAssertion);
    AskForX11Backend();
    static int argc = 1;
    static char name[] = "Relaybase";
    static char* argv[] = {name, nullptr};
    if (!wxTheApp)
        wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        ready.set_value(false);
        return;
    }
    if (!wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        ready.set_value(false);
        return;
    }
    // Dialogs come and go; the loop ends only when the library stops it.
    wxTheApp->SetExitOnFrameDelete(false);
    ready.set_value(true);
    wxTheApp->OnRun();
    wxTheApp->OnExit();
    wxEntryCleanup();
}

}  // namespace

bool StartEngineUi()
{
    if (g_uiRunning)
        return true;
    if (!EngineDialogsOnScreen())
        return false;
    std::promise<bool> ready;
    std::future<bool> started = ready.get_future();
    g_uiThread = std::thread(RunEngineUiThread, std::move(ready));
    if (!started.get()) {
        g_uiThread.join();
        g_uiThreadId = std::thread::id();
        return false;
    }
    g_uiRunning = true;
    return true;
}

void StopEngineUi()
{
    if (!g_uiRunning)
        return;
    wxTheApp->CallAfter([] { wxTheApp->ExitMainLoop(); });
    g_uiThread.join();
    g_uiThreadId = std::thread::id();
    g_uiRunning = false;
}

int RunOnEngineUi(const std::function<int()>& work)
{
    if (std::this_thread::get_id() == g_uiThreadId.load())
        return work();
    if (!g_uiRunning)
        return 0;
    // The promise lives in the queued call: should the loop end before running it, the call is
    // destroyed with it and the wait below ends with a broken promise instead of never.
    auto answer = std::make_shared<std::promise<int>>();
    std::future<int> result = answer->get_future();
    wxTheApp->CallAfter([work, answer = std::move(answer)] {
        try {
            answer->set_value(work());
        } catch (...) {
            answer->set_exception(std::current_exception());
        }
    });
    try {
        return result.get();
    } catch (...) {
        return 0;
    }
}
