// Nodeward's launch to its mapped main dialog, beside a bare toolkit program's empty dialog of the
// same size: both started as processes and timed until xdotool finds their window on screen
// (median of five each). Runs on the display it is given (Xvfb).
#include "bench/common/WindowLaunch.h"
#include "console/app/ConsoleStartTestSupport.h"

#include <algorithm>
#include <cstdio>

using benchlaunch::Median;
using benchlaunch::TimeToWindow;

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
        nodeward.push_back(TimeToWindow({build + "/bin/Nodeward"}, "Art-Net Configurator", 30));
    }
    if (*std::min_element(nodeward.begin(), nodeward.end()) < 0 || *std::min_element(bare.begin(), bare.end()) < 0) {
        std::fprintf(stderr, "nodeward_start: a window never showed\n");
        return 1;
    }
    const double n = Median(nodeward), b = Median(bare);
    std::printf("BENCH nodeward_start %.1f ms ratio=%.2f target=3\n", n, n / b);
    return 0;
}
