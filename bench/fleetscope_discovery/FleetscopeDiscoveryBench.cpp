// A Fleetscope discovery answered by 64 scripted nodes, from the busy window to the table's last
// row, beside a plain loop of the discovery's own pauses (four passes of 125 + 555 ms). The
// program runs in the node test network's manager namespace on the bench's display.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/common/Figures.h"
#include "bench/common/ProgramLog.h"
#include "nodemanager/testkit/NodeTestNetwork.h"

namespace {

using bench::LineOf;
using bench::Ms;
using bench::WaitForLines;
using Clock = std::chrono::steady_clock;
using nodemanager::testing::NodeTestNetwork;
using nodemanager::testing::ScriptedNode;
constexpr int NODES = 64;

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY") || std::system("command -v xdotool >/dev/null 2>&1") != 0) {
        std::printf("# bench_fleetscope_discovery: no display or no xdotool (run under Xvfb)\n");
        return 0;
    }
    const int runs = bench::IntOption(argc, argv, "--runs", 3, 1);
    char folder[] = "/tmp/bv-fleetscope-discovery-XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    const std::string scratch = folder;
    std::filesystem::create_directory(scratch + "/run");
    ::setenv("BREVANTOR_RUNTIME_DIR", (scratch + "/run").c_str(), 1);
    ::setenv("BREVANTOR_TEST_MODE", "1", 1);
    int status = 0;
    {
        NodeTestNetwork network;
        std::string error;
        if (!network.Create("fsb", 1, &error)) {
            std::printf("# bench_fleetscope_discovery: no private network here: %s\n", error.c_str());
            std::filesystem::remove_all(scratch);
            return 0;
        }
        std::string script = "{\"nodes\": [";
        for (int i = 0; i < NODES; ++i) {
            char mac[18];
            std::snprintf(mac, sizeof mac, "00:50:C2:00:01:%02X", i);
            script += std::string(i ? ", " : "") + "{\"mac\": \"" + mac + "\", \"type\": 4, \"firmware\": 43}";
        }
        script += "]}";
        ScriptedNode node;
        netsvc::testing::BackgroundProgram program;
        std::vector<std::string> args = network.Manager().ExecPrefix();
        args.push_back(FLEETSCOPE_PROGRAM);
        Clock::time_point seen;
        if (!node.Start(network, scratch, script, &error) || !program.Start(args, scratch + "/fleetscope.log") ||
            !WaitForLines(program, "place:discovery:", 1, seen)) {
            std::printf("# bench_fleetscope_discovery: could not start: %s\n", error.c_str());
            status = 1;
        }
        int x = 0, y = 0, w = 0, h = 0;
        std::sscanf(LineOf(program.Log(), "place:discovery:").c_str(), "place:discovery:%d,%d,%d,%d", &x, &y, &w, &h);
        std::vector<double> discovery, baseline;
        for (int run = 0; run < runs && status == 0; ++run) {
            const std::string click =
                "xdotool mousemove " + std::to_string(x + w / 2) + " " + std::to_string(y + h / 2) + " click 1";
            Clock::time_point start, last;
            if (std::system(click.c_str()) != 0 || !WaitForLines(program, "busy:", run + 1, start) ||
                !WaitForLines(program, "row:" + std::to_string(NODES - 1) + ":", run + 1, last)) {
                std::printf("# bench_fleetscope_discovery: the discovery did not list %d nodes\n", NODES);
                status = 1;
                break;
            }
            discovery.push_back(Ms(last - start));
            const auto plain = Clock::now();
            for (int pass = 0; pass < 4; ++pass) {
                std::this_thread::sleep_for(std::chrono::milliseconds(125));
                std::this_thread::sleep_for(std::chrono::milliseconds(555));
            }
            baseline.push_back(Ms(Clock::now() - plain));
        }
        if (status == 0) {
            const double figure = bench::Percentile(discovery, 0.5), base = bench::Percentile(baseline, 0.5);
            std::printf("BENCH fleetscope_discovery %.0f ms ratio=%.3f target=1.1\n", figure, figure / base);
        }
        program.Stop();
    }
    std::filesystem::remove_all(scratch);
    return status;
}
