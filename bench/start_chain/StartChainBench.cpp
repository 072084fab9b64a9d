// The console's start chain and its release, timed whole, beside what they cannot go below.
//
// start_chain: from the frame's creation to the main dialog's page, through the splash (the
// interface detection, the load, the engine start) and the system initialisation. Its baseline is
// the sum of the pauses that path makes on purpose plus one bare run of the detection program with
// its start block: the figure adds the windows, the settings reads and the engine start.
// release_chain: from a quit at the close box to the engine's end, through the frame's shutdown.
// Its baseline is the shutdown's own pauses plus a bare stop of a freshly started engine.
//
// The build is laid out as run-startchain lays it out, in a scratch run folder, on the virtual
// interface (no FTDI device, no network settings).
//
//   bench_start_chain [--rounds N]   (default 5; needs a display: run under Xvfb)
#include "bench/common/Figures.h"
#include "console/core/EngineLink.h"
#include "console/startup/DmxDetectLaunch.h"
#include "console/startup/SplashDialog.h"
#include "bench/common/ChainPauses.h"
#include "console/sysinit/SysInitDialog.h"
#include "engines/common/contract/DetectProcInitBlock.h"
#include "platform/Process.h"
#include "platform/PumpedWait.h"
#include "platform/SharedMemory.h"
#include "tools/startchain/StartChain.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"

#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr double TARGET_RATIO = 1.15;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

using bench::Median;

// One run of the detection program as the launcher starts it, without the splash around it.
double BareDetectionMs(const std::string& install)
{
    platform::SharedMemory block;
    if (!block.Create(DETECT_PROC_INIT_BLOCK_NAME, DETECT_PROC_INIT_BLOCK_SIZE))
        return -1;
    DetectProcInitBlock start{};
    std::memcpy(block.Data(), &start, DETECT_PROC_INIT_READ_SIZE);
    int exitCode = 0;
    const auto t0 = Clock::now();
    if (!platform::RunHiddenProcess({install + "/" + DETECT_PROGRAM_NAME}, DETECT_TIME_LIMIT_MS, exitCode))
        return -1;
    return Ms(Clock::now() - t0);
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[++i]));
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_start_chain: no display (run under Xvfb)\n");
        return 0;
    }
    char pattern[] = "/tmp/bv-bench-chain-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::string scratch = pattern;
    struct Cleanup {
        std::string folder;
        ~Cleanup()
        {
            std::error_code error;
            fs::remove_all(folder, error);
        }
    } cleanup{scratch};
    const std::string run = scratch + "/run";
    fs::create_directories(scratch + "/runtime");
    std::ofstream(scratch + "/ftdi.script") << "";
    const std::string build = fs::read_symlink("/proc/self/exe").parent_path().parent_path().string();
    setenv("BREVANTOR_BUILD", build.c_str(), 1);
    setenv("BREVANTOR_RUN_DIR", run.c_str(), 1);
    setenv("BREVANTOR_MACHINE_REG", (run + "/machine.reg").c_str(), 1);
    setenv("BREVANTOR_USER_REG", (run + "/user.reg").c_str(), 1);
    setenv("BREVANTOR_RUNTIME_DIR", (scratch + "/runtime").c_str(), 1);
    setenv("BREVANTOR_OBJECT_NAMESPACE", ("benchchain" + std::to_string(getpid())).c_str(), 1);
    setenv("BREVANTOR_FTDI_SIMULATION", (scratch + "/ftdi.script").c_str(), 1);
    setenv("BREVANTOR_RUN_PREPARE_ONLY", "1", 1);
    const int prepared = platform::RunAndWait({std::string(BREVANTOR_SOURCE_DIR) + "/scripts/run-startchain"});
    unsetenv("BREVANTOR_RUN_PREPARE_ONLY");
    if (prepared != 0) {
        std::fprintf(stderr, "bench_start_chain: the run folder cannot be laid out\n");
        return 1;
    }

    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv) || !wxTheApp->CallOnInit())
        return 1;
    int status = 0;
    {
        StartChain chain([](const std::string&) {});
        std::string error;
        if (!chain.ReadEnvironment({}, error) || !chain.LoadScreen(error)) {
            std::fprintf(stderr, "bench_start_chain: %s\n", error.c_str());
            status = 1;
        }
        std::vector<double> starts, releases, detections, stops;
        for (int round = 0; status == 0 && round < rounds; ++round) {
            const auto t0 = Clock::now();
            if (chain.Start() != 0) {
                std::fprintf(stderr, "bench_start_chain: the chain did not reach the main dialog\n");
                status = 1;
                break;
            }
            const auto t1 = Clock::now();
            chain.RequestQuit();
            chain.RunUntilFrameGone();
            chain.Finish();
            const auto t2 = Clock::now();
            starts.push_back(Ms(t1 - t0));
            releases.push_back(Ms(t2 - t1));

            detections.push_back(BareDetectionMs(chain.InstallFolder()));
            if (StartEngine(chain.SizeClass()) != 1) {
                std::fprintf(stderr, "bench_start_chain: the engine does not start on its own\n");
                status = 1;
                break;
            }
            const auto s1 = Clock::now();
            StopEngine();
            stops.push_back(Ms(Clock::now() - s1));
        }
        if (status == 0) {
            const double start = Median(starts), release = Median(releases);
            const double startBase = bench::START_PAUSES_MS + Median(detections);
            const double releaseBase = bench::RELEASE_PAUSES_MS + Median(stops);
            std::printf("BENCH start_chain %.0f ms ratio=%.3f target=%.2f\n", start, start / startBase, TARGET_RATIO);
            std::printf("BENCH release_chain %.0f ms ratio=%.3f target=%.2f\n", release, release / releaseBase,
                        TARGET_RATIO);
            std::printf("# medians of %d rounds: pauses %.0f + bare detection %.1f ms; pauses %.0f + bare engine "
                        "stop %.1f ms\n",
                        rounds, bench::START_PAUSES_MS, Median(detections), bench::RELEASE_PAUSES_MS, Median(stops));
        }
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return status;
}
