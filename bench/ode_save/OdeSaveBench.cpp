// The ODE dialog's click on "Save Config" (address unchanged) to its success box, with a scripted
// ODE that takes the settings and answers the polls at once, beside a plain loop of the designed
// waits (200 ms of the close, the 7,000 ms rediscovery pause and four 680 ms discovery passes). The
// program runs in the node test network's manager namespace on the bench's display; each run
// selects the node, opens the dialog, saves and answers the box.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/Figures.h"
#include "bench/common/FleetscopeRun.h"

namespace {

using bench::AnswerBox;
using bench::ClickLine;
using bench::CountLines;
using bench::Ms;
using bench::WaitForLines;
using Clock = std::chrono::steady_clock;
using netsvc::testing::BackgroundProgram;

constexpr const char* SCRIPT =
    "{\"nodes\": [{\"mac\": \"00:50:C2:00:00:0A\", \"type\": 4, \"name\": \"Stage\", \"firmware\": 24, "
    "\"aux\": 255, \"protocol\": 1, \"universe\": 18, \"port_direction\": 1, \"refresh\": 100}]}";

bool TimeOneSave(const BackgroundProgram& program, std::size_t run, double& ms)
{
    Clock::time_point seen, start, verdict;
    const std::size_t selected = CountLines(program.Log(), "selected:");
    const std::size_t opened = CountLines(program.Log(), "place:ode-dialog:");
    if (!ClickLine(program, "row:0:", true) || !WaitForLines(program, "selected:", selected + 1, seen) ||
        !ClickLine(program, "place:configure:") || !WaitForLines(program, "place:ode-dialog:", opened + 1, seen) ||
        !(start = Clock::now(), ClickLine(program, "place:ode-save:", true)) ||
        !WaitForLines(program, "box:information: Parameters Set : SUCCESS", run + 1, verdict) ||
        !AnswerBox(" Parameters Set "))
        return false;
    ms = Ms(verdict - start);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = bench::IntOption(argc, argv, "--runs", 3, 1);
    bench::FleetscopeRun fleetscope;
    const auto begun = fleetscope.BeginDiscovered("bench_ode_save", "osb", SCRIPT);
    if (begun != bench::FleetscopeRun::Start::Running)
        return begun == bench::FleetscopeRun::Start::NotHere ? 0 : 1;
    const BackgroundProgram& program = fleetscope.program;
    return bench::SaveBesideDesignedWaits(runs, "bench_ode_save", "ode_save_to_verdict", 1.05,
                                          {200, 7000, 680, 680, 680, 680},
                                          [&](std::size_t run, double& ms) { return TimeOneSave(program, run, ms); });
}
