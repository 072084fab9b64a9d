// startchain: the console's start chain until the console program exists. It reads the start-up
// values from the settings store, loads the screen pack, makes the desktop frame, runs the splash
// (the interface detection and the engine start), the system initialisation and the main dialog's
// inert page, and waits. A quit (SIGINT or SIGTERM, or the frame's close box) runs the frame's
// shutdown; once the frame has gone the engine is stopped. Each step is one line on standard output.
//
//   startchain [--size LO|ML|MH|HI] [--library-folder DIR]
//   startchain --program-version     the version text an installation writes as the machine value Version
#include "Showlift/ShowliftFrame.h"
#include "tools/startchain/StartChain.h"
#include "ui/OwnerDraw.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/init.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<bool> g_quitSignal{false};

extern "C" void OnQuitSignal(int)
{
    g_quitSignal.store(true);
}

int Usage(const char* why)
{
    std::fprintf(stderr,
                 "startchain: %s\n"
                 "usage: startchain [--size LO|ML|MH|HI] [--library-folder DIR]\n"
                 "       startchain --program-version\n",
                 why);
    return 64;
}

void Say(const std::string& line)
{
    std::printf("startchain: %s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    StartChainOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--program-version") {
            const std::string_view version = ShowVersionTable[SHOW_VERSION_COUNT - 1];
            std::printf("%.*s\n", static_cast<int>(version.size()), version.data());
            return 0;
        }
        if (arg == "--size" && i + 1 < argc) {
            const std::string size = argv[++i];
            const char* names[] = {"LO", "ML", "MH", "HI"};
            options.sizeClass = -1;
            for (int c = 0; c < 4; ++c)
                if (size == names[c])
                    options.sizeClass = c;
            if (options.sizeClass < 0)
                return Usage("the size is one of LO, ML, MH, HI");
        } else if (arg == "--library-folder" && i + 1 < argc) {
            options.libraryFolder = argv[++i];
        } else {
            return Usage(("unknown argument " + arg).c_str());
        }
    }
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
        std::fprintf(stderr, "startchain: no display (DISPLAY is not set)\n");
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "startchain: the toolkit cannot start\n");
        return 2;
    }
    int status = 0;
    {
        StartChain chain(&Say);
        std::string error;
        if (!chain.ReadEnvironment(options, error) || !chain.LoadScreen(error)) {
            std::fprintf(stderr, "startchain: %s\n", error.c_str());
            status = 2;
        } else {
            // Signals only set a flag; the toolkit's thread turns it into the close box's quit.
            ui::CallbackTimer quitPoll([&chain] {
                if (g_quitSignal.exchange(false))
                    chain.RequestQuit();
            });
            quitPoll.StartEvery(100);
            chain.Start();
            chain.RunUntilFrameGone();
            quitPoll.Stop();
            int code = chain.Finish();
            Say("exit " + std::to_string(code));
            status = code == 0 ? 0 : 1;
        }
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return status;
}
