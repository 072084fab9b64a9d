// A Fleetscope discovery answered by 64 scripted nodes, from the busy window to the table's last
// row, beside a plain loop of the discovery's own pauses (four passes of 125 + 555 ms). The
// program runs in the node test network's manager namespace on the bench's display.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/common/Figures.h"
#include "bench/common/FleetscopeRun.h"

namespace {

using bench::LineOf;
using bench::Ms;
using bench::WaitForLines;
using Clock = std::chrono::steady_clock;
constexpr int NODES = 64;

}  // namespace

int main(int argc, char** argv)
{
    std::string script = "{\"nodes\": [";
    for (int i = 0; i < NODES; ++i) {
        char mac[18];
        // The loop index becomes the last octet, so the 64 nodes get the addresses
        // 00:50:C2:00:01:00 to 00:50:C2:00:01:3F, all different. The 18 bytes hold the 17
        // characters and the terminating null.
        std::snprintf(mac, sizeof mac, "00:50:C2:00:01:%02X", i);
        script += std::string(i ? ", " : "") + "{\"mac\": \"" + mac + "\", \"type\": 4, \"firmware\": 43}";
    }
    script += "]}";
    const int runs = bench::IntOption(argc, argv, "--runs", 3, 1);
    bench::FleetscopeRun fleetscope;
    const auto begun = fleetscope.Begin("bench_fleetscope_discovery", "fsb", script);
    if (begun != bench::FleetscopeRun::Start::Running)
        return begun == bench::FleetscopeRun::Start::NotHere ? 0 : 1;
    const auto& program = fleetscope.program;
    int x = 0, y = 0, w = 0, h = 0;
    // The line carries the button's left, top, width and height; the click below goes to its
    // centre, so 100,40,80,20 would give 140,50.
    std::sscanf(LineOf(program.Log(), "place:discovery:").c_str(), "place:discovery:%d,%d,%d,%d", &x, &y, &w, &h);
    std::vector<double> discovery, baseline;
    for (int run = 0; run < runs; ++run) {
        const std::string click =
            "xdotool mousemove " + std::to_string(x + w / 2) + " " + std::to_string(y + h / 2) + " click 1";
        Clock::time_point start, last;
        // The count asked for rises with the run, 1 then 2 then 3, so lines logged by earlier
        // discoveries cannot satisfy a later wait. Row numbers start at 0, which makes row 63 the
        // last of 64.
        if (std::system(click.c_str()) != 0 || !WaitForLines(program, "busy:", run + 1, start) ||
            !WaitForLines(program, "row:" + std::to_string(NODES - 1) + ":", run + 1, last)) {
            std::printf("# bench_fleetscope_discovery: the discovery did not list %d nodes\n", NODES);
            return 1;
        }
        discovery.push_back(Ms(last - start));
        const auto plain = Clock::now();
        for (int pass = 0; pass < 4; ++pass) {
            std::this_thread::sleep_for(std::chrono::milliseconds(125));
            std::this_thread::sleep_for(std::chrono::milliseconds(555));
        }
        // The pauses add up to 4 x 680 = 2720 ms, but a sleep may overrun, so the time that really
        // passed is taken instead of the sum.
        baseline.push_back(Ms(Clock::now() - plain));
    }
    const double figure = bench::Percentile(discovery, 0.5), base = bench::Percentile(baseline, 0.5);
    std::printf("BENCH fleetscope_discovery %.0f ms ratio=%.3f target=1.1\n", figure, figure / base);
    return 0;
}
