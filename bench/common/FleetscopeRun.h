#pragma once
// Fleetscope run for a benchmark as the user runs it: the program in the node test network's
// manager namespace on the bench's display, scripted nodes in the other namespace, a scratch
// folder of its own; all of it ended when the run ends.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/Figures.h"
#include "bench/common/ProgramLog.h"
#include "nodemanager/testkit/NodeTestNetwork.h"

namespace bench {

class FleetscopeRun {
public:
    enum class Start { Running, NotHere, Failed };

    // Starts the nodes of script and the program (FLEETSCOPE_PROGRAM) and waits for its windows.
    // NotHere (no display, no xdotool or no private network) and Failed are told as "# name: ..."
    // lines.
    Start Begin(const char* name, const char* networkName, const std::string& script)
    {
        if (!std::getenv("DISPLAY") || std::system("command -v xdotool >/dev/null 2>&1") != 0) {
            std::printf("# %s: no display or no xdotool (run under Xvfb)\n", name);
            return Start::NotHere;
        }
        char folder[] = "/tmp/bv-fleetscope-bench-XXXXXX";
        if (!::mkdtemp(folder))
            return Start::Failed;
        scratch = m_folder.path = folder;
        std::filesystem::create_directory(scratch + "/run");
        ::setenv("BREVANTOR_RUNTIME_DIR", (scratch + "/run").c_str(), 1);
        ::setenv("BREVANTOR_TEST_MODE", "1", 1);
        // The toolkit's settings in memory, not in a settings database of the machine.
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        std::string error;
        if (!network.Create(networkName, 1, &error)) {
            std::printf("# %s: no private network here: %s\n", name, error.c_str());
            return Start::NotHere;
        }
        std::vector<std::string> args = network.Manager().ExecPrefix();
        args.push_back(FLEETSCOPE_PROGRAM);
        std::chrono::steady_clock::time_point seen;
        if (!node.Start(network, scratch, script, &error) || !program.Start(args, scratch + "/fleetscope.log") ||
            !WaitForLines(program, "place:clear:", 1, seen)) {
            std::printf("# %s: could not start: %s\n", name, error.c_str());
            return Start::Failed;
        }
        return Start::Running;
    }

    // Begin, then one discovery run to its end from a click on "Discovery".
    Start BeginDiscovered(const char* name, const char* networkName, const std::string& script);

private:
    // First, so that it goes last: after the program and the nodes that write into it.
    struct Folder {
        std::string path;
        ~Folder()
        {
            if (!path.empty())
                std::filesystem::remove_all(path);
        }
    } m_folder;

public:
    nodemanager::testing::NodeTestNetwork network;
    nodemanager::testing::ScriptedNode node;
    netsvc::testing::BackgroundProgram program;
    std::string scratch;
};

// A click at the centre of the screen rectangle of the first (or last) line beginning with prefix:
// the rectangle ("x,y,width,height") follows the prefix, or a row's last colon.
inline bool ClickLine(const netsvc::testing::BackgroundProgram& program, const std::string& prefix,
                      bool lastLine = false)
{
    const std::string log = program.Log();
    const std::size_t at = lastLine ? log.rfind("\n" + prefix) : std::string::npos;
    const std::string line =
        at == std::string::npos ? LineOf(log, prefix) : log.substr(at + 1, log.find('\n', at + 1) - at - 1);
    int x = 0, y = 0, w = 0, h = 0;
    if (line.empty() ||
        std::sscanf(line.c_str() + (prefix.compare(0, 4, "row:") == 0 ? line.rfind(':') + 1 : prefix.size()),
                    "%d,%d,%d,%d", &x, &y, &w, &h) != 4)
        return false;
    const std::string click =
        "xdotool mousemove " + std::to_string(x + w / 2) + " " + std::to_string(y + h / 2) + " click 1";
    return std::system(click.c_str()) == 0;
}

inline FleetscopeRun::Start FleetscopeRun::BeginDiscovered(const char* name, const char* networkName,
                                                           const std::string& script)
{
    const Start begun = Begin(name, networkName, script);
    if (begun != Start::Running)
        return begun;
    std::chrono::steady_clock::time_point seen;
    if (!ClickLine(program, "place:discovery:") || !WaitForLines(program, "discovered:", 1, seen)) {
        std::printf("# %s: the nodes were not discovered\n", name);
        return Start::Failed;
    }
    return Start::Running;
}

// Return to the box of this caption once it shows.
inline bool AnswerBox(const std::string& caption)
{
    const std::string command = "id=$(timeout 10 xdotool search --sync --onlyvisible --name '^" + caption +
                                "$' | tail -1) && sleep 0.3 && xdotool windowfocus --sync $id key Return";
    return std::system(command.c_str()) == 0;
}

// The save benchmarks of the family dialogs: runs saves, each timed by timeOneSave (false when it
// did not reach its verdict), each followed by the dialog's designed waits slept plainly, and the
// figure the medians give. Returns the program's exit status.
inline int SaveBesideDesignedWaits(int runs, const char* bench, const char* figure, double target,
                                   const std::vector<int>& waitsMs,
                                   const std::function<bool(std::size_t run, double& ms)>& timeOneSave)
{
    std::vector<double> saves, baseline;
    for (int run = 0; run < runs; ++run) {
        double ms = 0;
        if (!timeOneSave(static_cast<std::size_t>(run), ms)) {
            std::printf("# %s: run %d did not reach the success box\n", bench, run + 1);
            return 1;
        }
        saves.push_back(ms);
        const auto plain = std::chrono::steady_clock::now();
        for (int wait : waitsMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        baseline.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - plain).count());
    }
    const double ours = Percentile(saves, 0.5), base = Percentile(baseline, 0.5);
    std::printf("BENCH %s %.0f ms ratio=%.3f target=%g\n", figure, ours, ours / base, target);
    std::printf("# the designed waits alone %.0f ms; %d saves\n", base, runs);
    return 0;
}

}  // namespace bench
