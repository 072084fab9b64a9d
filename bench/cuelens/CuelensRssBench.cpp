// Cuelens's resident memory once it has started and listed a 10-cue file, beside a bare toolkit
// program's empty dialog: both started as processes, read from /proc once their window shows
// (Cuelens's title names the file only after the load). Median of three each. Runs on the display it
// is given (Xvfb).
#include "bench/common/Figures.h"
#include "console/app/ConsoleStartTestSupport.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool WindowShown(const std::string& title)
{
    return std::system(("xdotool search --onlyvisible --name '^" + title + "$' >/dev/null 2>&1").c_str()) == 0;
}

double ResidentMb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

// The resident megabytes of args once a window titled title shows (and has had a moment to settle);
// -1 when it never shows.
double ResidentAtWindow(const std::vector<std::string>& args, const std::string& title)
{
    const pid_t pid = consoletest::SpawnWithOutput(args, "/dev/null");
    if (pid <= 0)
        return -1;
    double mb = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        if (WindowShown(title)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            mb = ResidentMb(pid);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGTERM);
    if (consoletest::WaitStatus(pid, 5000) == -1)
        kill(pid, SIGKILL);
    return mb;
}

}  // namespace

int main()
{
    if (!consoletest::ToolsPresent()) {
        std::fprintf(stderr, "cuelens_rss: xdotool and a display are needed\n");
        return 1;
    }
    char folder[] = "/tmp/bench-cuelens-rss-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    const std::string path = std::string(folder) + "/ten.asc";
    {
        std::ofstream out(path, std::ios::binary);
        out << "IDENT 3:0\r\n";
        for (int cue = 1; cue <= 10; ++cue)
            out << "CUE " << cue << "\r\nUP 3\r\nCHAN 1/50 2/100 3/H80\r\n";
        out << "ENDDATA\r\n";
    }
    const std::string build = BREVANTOR_BUILD_DIR;
    std::vector<double> cuelens, bare;
    for (int i = 0; i < 3; ++i) {
        // The viewer's dialog in the tools' font: 520 x 330 dialog units.
        bare.push_back(ResidentAtWindow({build + "/bench/nodeward_baseline_dialog", "Cuelens baseline", "780", "536"},
                                        "Cuelens baseline"));
        cuelens.push_back(ResidentAtWindow({build + "/bin/Cuelens", path}, "ten.asc  -  Cuelens"));
    }
    unlink(path.c_str());
    rmdir(folder);
    for (double v : cuelens)
        if (v < 0)
            return std::fprintf(stderr, "cuelens_rss: a window never showed\n"), 1;
    for (double v : bare)
        if (v < 0)
            return std::fprintf(stderr, "cuelens_rss: a window never showed\n"), 1;
    const double c = bench::Median(cuelens), b = bench::Median(bare);
    std::printf("BENCH cuelens_rss %.1f MB ratio=%.2f target=1.5\n", c, c / b);
    return 0;
}
