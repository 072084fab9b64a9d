// The console's quit: from sub-code 2 to the desktop frame (the quit signal asks for it) to the
// process's end, beside the sum of the waits the quit is designed to make on that path (the frame's
// shutdown with the system release and its window's pauses, then the 1,700 ms of the exit dialog)
// and the engine's own stop, measured apart. Median of three runs of a scratch install started to
// the end of its start-up with DrivexV running.
#include "bench/common/ChainPauses.h"
#include "console/app/ConsoleStartTestSupport.h"
#include "engines/testsupport/EngineTestSite.h"

#include <algorithm>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
// The start-up has ended once the main dialog's second phase printed its buttons' places (test
// mode) after the given length of the console's standard error.
bool StartupEnded(const std::string& errFile, std::size_t from)
{
    const std::string err = consoletest::ReadAll(errFile);
    return err.size() > from && err.find("button:", from) != std::string::npos;
}

// DrivexV started and stopped alone, as the console's release leaves it: its QUIT to its end.
double EngineStopMs()
{
    enginetest::EngineTestSite site;
    std::string error;
    if (!site.Prepare("benchquit", &error) || !site.CreateLink(&error) || !site.StartEngine("DrivexV", {}, &error) ||
        !site.Initialise())
        return 0;
    const auto asked = Clock::now();
    if (site.Quit() != 0)
        return 0;
    return std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
}

// The engine's stop in a child process of its own (the engine site points the platform layer at
// its folders, which the console's scratch install must not share); 0 when it failed.
double EngineStopApartMs()
{
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const double ms = EngineStopMs();
        _exit(write(fds[1], &ms, sizeof ms) == sizeof ms ? 0 : 1);
    }
    close(fds[1]);
    double ms = 0;
    if (child < 0 || read(fds[0], &ms, sizeof ms) != sizeof ms)
        ms = 0;
    close(fds[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return ms;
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
    // The quit is asked once the start-up has ended: the main dialog's second phase done, the
    // console in its message loop.
    const std::size_t from = consoletest::ReadAll(site.ErrFile()).size();
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    bool ready = false;
    while (!ready && Clock::now() < deadline) {
        ready = consoletest::ChildNamed(console, "DrivexV") > 0 && StartupEnded(site.ErrFile(), from);
        if (!ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    running.store(false);
    answering.join();
    if (!ready) {
        kill(console, SIGKILL);
        consoletest::WaitStatus(console, 5000);
        return -1;
    }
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
    // The engine's stops first, before this process starts any thread or sets up its scratch install.
    std::vector<double> stops;
    for (int i = 0; i < 3; ++i)
        stops.push_back(EngineStopApartMs());
    std::sort(stops.begin(), stops.end());
    if (stops[1] <= 0) {
        std::fprintf(stderr, "console_quit: DrivexV does not start and stop on its own\n");
        return 1;
    }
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
    // Test mode: the console prints where its start-up ends and answers its boxes on standard error.
    setenv("BREVANTOR_TEST_MODE", "1", 1);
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
    const double base = bench::QUIT_PAUSES_MS + stops[1];
    std::printf("BENCH console_quit %.1f ms ratio=%.2f target=1.3\n", median, median / base);
    std::printf("# designed waits %.0f ms, the engine's own stop %.1f ms\n", bench::QUIT_PAUSES_MS, stops[1]);
    return 0;
}
