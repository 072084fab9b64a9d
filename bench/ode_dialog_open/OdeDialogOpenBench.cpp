// The ODE dialog's opening: from the click on "Configure ..." to the dialog shown with its merge
// page (its place lines written once it is up), beside a bare toolkit dialog with a notebook of the
// same controls, opened by a click on a button of its own program. Both are timed from the click.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/Figures.h"
#include "bench/common/FleetscopeRun.h"

namespace {

using bench::ClickLine;
using bench::CountLines;
using bench::Ms;
using bench::WaitForLines;
using Clock = std::chrono::steady_clock;
using netsvc::testing::BackgroundProgram;

constexpr const char* SCRIPT =
    "{\"nodes\": [{\"mac\": \"00:50:C2:00:00:0A\", \"type\": 4, \"name\": \"Stage\", \"firmware\": 24, "
    "\"aux\": 2, \"protocol\": 1, \"universe\": 18, \"port_direction\": 1, \"refresh\": 100}]}";

// Configure to the mapped dialog; Escape then closes it and the rediscovery runs to its end.
bool TimeOneOpen(const BackgroundProgram& program, double& ms)
{
    Clock::time_point seen, start, shown;
    const std::size_t selected = CountLines(program.Log(), "selected:");
    const std::size_t opened = CountLines(program.Log(), "place:ode-dialog:");
    const std::size_t discovered = CountLines(program.Log(), "discovered:");
    if (!ClickLine(program, "row:0:", true) || !WaitForLines(program, "selected:", selected + 1, seen) ||
        !(start = Clock::now(), ClickLine(program, "place:configure:")) ||
        !WaitForLines(program, "place:ode-dialog:", opened + 1, shown))
        return false;
    ms = Ms(shown - start);
    const std::string close = "id=$(timeout 10 xdotool search --sync --onlyvisible --name '^ ODE Configuration $' | "
                              "tail -1) && xdotool windowfocus --sync $id key Escape";
    return std::system(close.c_str()) == 0 && WaitForLines(program, "discovered:", discovered + 1, seen);
}

bool TimeOneBaseline(const BackgroundProgram& baseline, int run, double& ms)
{
    Clock::time_point start, shown;
    // The last dialog's destruction is done with the events after its "closed:" line.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    start = Clock::now();
    if (!ClickLine(baseline, "place:open:"))
        return false;
    if (!WaitForLines(baseline, "mapped:", static_cast<std::size_t>(run + 1), shown))
        return false;
    ms = Ms(shown - start);
    return WaitForLines(baseline, "closed:", static_cast<std::size_t>(run + 1), shown);
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = bench::IntOption(argc, argv, "--runs", 5, 1);
    bench::FleetscopeRun fleetscope;
    const auto begun = fleetscope.BeginDiscovered("bench_ode_dialog_open", "odb", SCRIPT);
    if (begun != bench::FleetscopeRun::Start::Running)
        return begun == bench::FleetscopeRun::Start::NotHere ? 0 : 1;
    const BackgroundProgram& program = fleetscope.program;
    std::vector<double> opens, bare;
    for (int run = 0; run < runs; ++run) {
        double ms = 0;
        if (!TimeOneOpen(program, ms)) {
            std::printf("# bench_ode_dialog_open: run %d did not open the dialog\n", run + 1);
            return 1;
        }
        opens.push_back(ms);
    }
    fleetscope.program.Stop();
    BackgroundProgram baseline;
    Clock::time_point seen;
    if (!baseline.Start({BASELINE_PROGRAM}, fleetscope.scratch + "/baseline.log") ||
        !WaitForLines(baseline, "place:open:", 1, seen)) {
        std::printf("# bench_ode_dialog_open: the baseline did not start\n");
        return 1;
    }
    for (int run = 0; run < runs; ++run) {
        double ms = 0;
        if (!TimeOneBaseline(baseline, run, ms)) {
            std::printf("# bench_ode_dialog_open: baseline run %d did not open\n", run + 1);
            return 1;
        }
        bare.push_back(ms);
    }
    baseline.Stop();
    const double figure = bench::Percentile(opens, 0.5), base = bench::Percentile(bare, 0.5);
    std::printf("BENCH ode_dialog_open %.0f ms ratio=%.3f target=1.5\n", figure, figure / base);
    std::printf("# the bare notebook dialog %.0f ms; %d openings each\n", base, runs);
    return 0;
}
