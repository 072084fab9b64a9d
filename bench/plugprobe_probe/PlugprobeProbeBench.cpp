// Plugprobe's check and probe (CheckFtdiDeviceNode, then ProbeFtdiDevices with the FTDI layer
// loaded anew, as each round of the tool does) on the simulated layer and a umockdev test bed of one
// converter, beside a plain loop of what they cannot do without: one walk of the bed's USB device
// folder and the five driver calls on a driver loaded once. Median of the rounds' times. The bed
// needs umockdev's preload from the start: the program starts itself again under umockdev-wrapper.
#include "bench/common/Figures.h"
#include "configurators/Plugprobe/FtdiDeviceNode.h"
#include "configurators/Plugprobe/FtdiProbe.h"
#include "configurators/Plugprobe/PlugprobeTestSupport.h"
#include "engines/ftdi/FtdiSimulation.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One walk of the USB device folder and the five calls of the probe, without anything around them.
bool PlainRound(ftdi::FtdiDriver& driver)
{
    std::size_t entries = 0;
    if (DIR* dir = opendir("/sys/bus/usb/devices")) {
        while (readdir(dir))
            ++entries;
        closedir(dir);
    }
    uint32_t count = 0;
    ftdi::FtdiDeviceNode node{};
    ftdi::FtdiHandle handle = nullptr;
    driver.CreateDeviceList(count);
    driver.GetDeviceList(&node, count);
    driver.Open(0, handle);
    driver.Purge(handle, ftdi::FTDI_PURGE_RX | ftdi::FTDI_PURGE_TX);
    return driver.Close(handle) == ftdi::FtdiStatus::Ok && entries > 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* preload = std::getenv("LD_PRELOAD");
    if (!preload || !std::strstr(preload, "umockdev")) {
        std::vector<char*> args = {const_cast<char*>("umockdev-wrapper")};
        args.insert(args.end(), argv, argv + argc);
        args.push_back(nullptr);
        execvp("umockdev-wrapper", args.data());
        std::fprintf(stderr, "plugprobe_probe: umockdev-wrapper is needed\n");
        return 1;
    }
    const int rounds = bench::IntOption(argc, argv, "--rounds", 2000, 10);
    plugprobe::testing::FtdiTestBed bed;
    if (!bed.Usable())
        return 1;
    bed.AddDevice("1-1", "0403", "6001", 1, 5, "ftdi_sio");
    const std::string script = bed.Root() + "/ftdi.script";
    const std::string text = "library present\ndevice type=5 description=\"FT232R USB UART\" serial=A1\n";
    std::ofstream(script) << text;
    setenv(ftdi::FTDI_SIMULATION_ENV, script.c_str(), 1);

    ftdi::FtdiSimulationScript parsed;
    std::string error;
    ftdi::ParseFtdiSimulationScript(text, parsed, error);
    auto driver = ftdi::MakeSimulatedFtdiDriver(parsed);

    std::vector<double> probe, plain;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        std::string dateAndVersion, description;
        const bool found = plugprobe::CheckFtdiDeviceNode("", dateAndVersion);
        const bool opened = plugprobe::ProbeFtdiDevices(description);
        probe.push_back(Ms(start));
        start = Clock::now();
        const bool plainOk = PlainRound(*driver);
        plain.push_back(Ms(start));
        if (!found || !opened || !plainOk) {
            std::fprintf(stderr, "plugprobe_probe: the device was not found and opened (round %d)\n", i);
            return 1;
        }
    }
    const double p = bench::Percentile(probe, 0.5), b = bench::Percentile(plain, 0.5);
    std::printf("BENCH plugprobe_probe %.3f ms ratio=%.2f target=2\n", p, p / b);
    return 0;
}
