// How late a macro's "#WAIT 50" hands over to its next line on the running macro runner: 200 WAIT
// lines, each one's lateness the time from its start to the next line's start less 50 ms. Beside
// it, in the same run, how late a plain 50 ms sleep of a thread wakes.
#include "console/core/CueTransport.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackClock.h"
#include "console/masters/MacroLanguage.h"
#include "console/masters/MacroStart.h"
#include "console/masters/MacroWait.h"
#include "console/records/ShowObject.h"
#include "platform/Timer.h"

#include "bench/common/Figures.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct WaitSite {
    MacroWait wait;
    std::vector<uint64_t> lineStarts;  // runner thread only while a run goes
};

void RunLine(void* context, const char* line, CueTransport&)
{
    auto* site = static_cast<WaitSite*>(context);
    site->lineStarts.push_back(platform::MonotonicNanos());
    static const SetupShow setup{};
    MacroParser parser;
    MacroCommand command;
    ParseMacroLine(parser, line, command, setup);
    if (command.keyword == MACRO_WAIT)
        site->wait.Sleep(command.waitMs);
}

void Stopping(void* context, bool stopping)
{
    auto* site = static_cast<WaitSite*>(context);
    if (stopping)
        site->wait.Stop();
    else
        site->wait.Rearm();
}

}  // namespace

int main(int argc, char** argv)
{
    const int waits = bench::IntOption(argc, argv, "--waits", 200, 10);
    HeadlessConsole console;
    if (!console.Ready()) {
        std::fprintf(stderr, "bench_macro_wait: no console core\n");
        return 1;
    }
    WaitSite site;
    site.lineStarts.reserve(static_cast<size_t>(waits) * 2);
    ConsoleWorkerThreads::MacroRunnerCalls calls;
    calls.context = &site;
    calls.runLine = &RunLine;
    calls.stopping = &Stopping;
    console.Workers().SetMacroRunner(calls);
    if (!console.StartThreads()) {
        std::fprintf(stderr, "bench_macro_wait: the worker threads did not start\n");
        return 1;
    }
    CueTransport& transport = console.Transport();
    MacroRecord& macro = console.Show().macros[0];
    std::vector<double> lateMs;
    int left = waits;
    while (left > 0) {
        // As many "#WAIT 50" lines as the run limit takes, and a last line to time the final wait.
        std::string text;
        int lines = 0;
        while (lines < left && text.size() + 20 < MACRO_RUN_LIMIT) {
            text += "#WAIT 50\r\n";
            ++lines;
        }
        text += "#GOAOCUE";
        std::memset(macro.text, 0, sizeof macro.text);
        std::memcpy(macro.text, text.data(), text.size());
        StoreMacroState(macro, MACRO_READY);
        site.lineStarts.clear();
        if (!StartMacro(transport, &macro)) {
            std::fprintf(stderr, "bench_macro_wait: the macro did not start\n");
            return 1;
        }
        while (transport.pendingMacro.load() != nullptr)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (size_t i = 0; i + 1 < site.lineStarts.size(); ++i)
            lateMs.push_back(static_cast<double>(site.lineStarts[i + 1] - site.lineStarts[i]) / 1e6 - 50.0);
        left -= lines;
    }
    console.StopThreads();
    std::vector<double> plainMs;
    for (int i = 0; i < waits; ++i) {
        const uint64_t t0 = platform::MonotonicNanos();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        plainMs.push_back(static_cast<double>(platform::MonotonicNanos() - t0) / 1e6 - 50.0);
    }
    const double late = bench::Percentile(lateMs, 0.99);
    const double plain = bench::Percentile(plainMs, 0.99);
    std::printf("BENCH macro_wait_late_p99 %.3f ms ratio=%.2f target=2\n", late, plain > 0 ? late / plain : 0.0);
    return 0;
}
