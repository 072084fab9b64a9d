// Nodeward's launch to its mapped main dialog, beside a bare toolkit program's empty dialog of the
// same size: both started as processes and timed until xdotool finds their window on screen
// (median of five each). Runs on the display it is given (Xvfb).
#include "console/app/ConsoleStartTestSupport.h"

#include <algorithm>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

bool WindowShown(const std::string& title)
{
    const std::string command = "xdotool search --onlyvisible --name '^" + title + "$' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

double TimeToWindow(const std::vector<std::string>& args, const std::string& title)
{
    const auto start = Clock::now();
    const pid_t pid = consoletest::SpawnWithOutput(args, "/dev/null");
    if (pid <= 0)
        return -1;
    double ms = -1;
    while (Clock::now() - start < std::chrono::seconds(30)) {
        if (WindowShown(title)) {
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGTERM);
    if (consoletest::WaitStatus(pid, 5000) == -1)
        kill(pid, SIGKILL);
    return ms;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main()
{
    if (!consoletest::ToolsPresent()) {
        std::fprintf(stderr, "nodeward_start: xdotool and a display are needed\n");
        return 1;
    }
    const std::string build = BREVANTOR_BUILD_DIR;
    std::vector<double> nodeward, bare;
    for (int i = 0; i < 5; ++i) {
        // The main dialog's client area in the tools' font: 340 x 178 dialog units.
        bare.push_back(TimeToWindow({build + "/bench/nodeward_baseline_dialog", "Nodeward baseline", "510", "290"},
                                    "Nodeward baseline"));
        nodeward.push_back(TimeToWindow({build + "/bin/Nodeward"}, "Art-Net Configurator"));
    }
    if (*std::min_element(nodeward.begin(), nodeward.end()) < 0 || *std::min_element(bare.begin(), bare.end()) < 0) {
        std::fprintf(stderr, "nodeward_start: a window never showed\n");
        return 1;
    }
    const double n = Median(nodeward), b = Median(bare);
    std::printf("BENCH nodeward_start %.1f ms ratio=%.2f target=3\n", n, n / b);
    return 0;
}
