// The console's quit: from sub-code 2 to the desktop frame (the quit signal asks for it) to the
// process's end, beside the sum of the waits the quit is designed to make on that path (the frame's
// shutdown: 200 ms, 500 ms after the main dialog, 250 ms before the system release, 500 ms after
// it; then 1,700 ms of the exit dialog). Median of three runs of a scratch install started to its
// frame with DrivexV running.
#include "console/app/ConsoleStartTestSupport.h"

#include <algorithm>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kDesignedWaitsMs = 200 + 500 + 250 + 500 + 1700;

bool FrameShown()
{
    // The frame is the only window titled "Brevantor" once the start dialog has gone, and it is
    // the larger one.
    return std::system("for id in $(xdotool search --onlyvisible --name '^Brevantor$' 2>/dev/null); do "
                       "xdotool getwindowgeometry --shell $id | grep -q '^WIDTH=[0-9][0-9][0-9][0-9]*$' && "
                       "exit 0; done; exit 1") == 0;
}

// One run: -1 when the console did not reach its frame or did not end.
double QuitOnce(consoletest::ScratchInstall& site)
{
    const pid_t console = site.Start();
    if (console <= 0)
        return -1;
    std::atomic<bool> running{true};
    std::thread answering([&] {
        consoletest::AnswerWindows({{consoletest::START_DIALOG_TITLE, consoletest::RUN_CLICK}}, running);
    });
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    bool ready = false;
    while (!ready && Clock::now() < deadline) {
        ready = consoletest::ChildNamed(console, "DrivexV") > 0 && FrameShown();
        if (!ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    running.store(false);
    answering.join();
    if (!ready) {
        kill(console, SIGKILL);
        consoletest::WaitStatus(console, 5000);
        return -1;
    }
    // The frame shows before the start-up ends (system initialisation, the main dialog after its
    // own 500 ms): the quit is asked once the console runs its message loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    const auto asked = Clock::now();
    kill(console, SIGTERM);
    const int status = consoletest::WaitStatus(console, 30000);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
    return status == 0 ? ms : -1;
}

}  // namespace

int main()
{
    setenv("BREVANTOR_BIN", BREVANTOR_BUILD_DIR "/bin", 0);
    setenv("BREVANTOR_SOURCE", BREVANTOR_SOURCE_DIR, 0);
    if (!consoletest::ToolsPresent()) {
        std::fprintf(stderr, "console_quit: xdotool and a display are needed\n");
        return 1;
    }
    setenv("BREVANTOR_OBJECT_NAMESPACE", ("bench" + std::to_string(getpid())).c_str(), 1);
    consoletest::ScratchInstall site("bench quit");
    if (!site.Ready()) {
        std::fprintf(stderr, "console_quit: %s\n", site.Why().c_str());
        return 1;
    }
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        const double ms = QuitOnce(site);
        if (ms < 0) {
            std::fprintf(stderr, "console_quit: run %d did not reach its frame or did not end:\n%s\n", i,
                         consoletest::ReadAll(site.ErrFile()).c_str());
            return 1;
        }
        runs.push_back(ms);
    }
    std::sort(runs.begin(), runs.end());
    const double median = runs[1];
    std::printf("BENCH console_quit %.1f ms ratio=%.2f target=1.3\n", median, median / kDesignedWaitsMs);
    return 0;
}
