// The Darudeza Zudi dialog's click on "Save to Wing " to its success box, with a scripted wing that takes
// the settings and answers the verifying poll at once, beside a plain loop of the save's designed
// waits (100 ms, 500 ms, then one 10 ms step to the reply). The program runs in the node test
// network's manager namespace on the bench's display; each run selects the wing, opens the
// dialog, saves, answers the box and waits for the discovery that follows.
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

// A wing in Art-Net mode holding Auto Fill's map (buttons on channels 11-50, faders on 1-10): no
// channel twice, so that the save passes its duplicate test, and no button empty, so that the
// default map stays out of it.
std::string WingScript()
{
    std::string hex = "00";
    char word[5];
    for (int i = 0; i < 50; ++i) {
        std::snprintf(word, sizeof word, "%02x00", i < 40 ? i + 10 : i - 40);
        hex += word;
    }
    return "{\"nodes\": [{\"mac\": \"00:50:C2:00:00:07\", \"type\": 7, \"name\": \"Wing A\", "
           "\"port_direction\": 1, \"wing\": \"" +
           hex + "\"}]}";
}

bool TimeOneSave(const BackgroundProgram& program, std::size_t run, double& ms)
{
    Clock::time_point seen, start, verdict;
    const std::size_t configure = CountLines(program.Log(), "configure:");
    const std::size_t discovered = CountLines(program.Log(), "discovered:");
    if (!ClickLine(program, "row:0:") || !WaitForLines(program, "configure:", configure + 1, seen) ||
        !ClickLine(program, "place:configure:") || !WaitForLines(program, "place:wing:dialog:", run + 1, seen) ||
        !(start = Clock::now(), ClickLine(program, "place:wing:saveToWing:")) ||
        !WaitForLines(program, "box:information: Config Set ", run + 1, verdict) || !AnswerBox(" Config Set ") ||
        !WaitForLines(program, "discovered:", discovered + 1, seen))
        return false;
    ms = Ms(verdict - start);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = bench::IntOption(argc, argv, "--runs", 3, 1);
    bench::FleetscopeRun fleetscope;
    const auto begun = fleetscope.BeginDiscovered("bench_wing_save", "wsb", WingScript());
    if (begun != bench::FleetscopeRun::Start::Running)
        return begun == bench::FleetscopeRun::Start::NotHere ? 0 : 1;
    const BackgroundProgram& program = fleetscope.program;
    return bench::SaveBesideDesignedWaits(runs, "bench_wing_save", "wing_save_to_verdict", 1.1, {100, 500, 10},
                                          [&](std::size_t run, double& ms) { return TimeOneSave(program, run, ms); });
}
