// The console's launch to its start dialog, beside a minimal toolkit program's first window: both
// started as processes and timed until their window is on screen (median of five each). Runs on
// the display it is given (Xvfb), on a scratch install made by scripts/install.
#include "bench/common/WindowLaunch.h"
#include "console/app/ConsoleStartTestSupport.h"

#include <algorithm>
#include <cstdio>

using benchlaunch::Median;
using benchlaunch::TimeToWindow;

int main()
{
    if (!consoletest::ToolsPresent()) {
        std::fprintf(stderr, "console_launch: xdotool and a display are needed\n");
        return 1;
    }
    setenv("BREVANTOR_BIN", BREVANTOR_BUILD_DIR "/bin", 0);
    setenv("BREVANTOR_SOURCE", BREVANTOR_SOURCE_DIR, 0);
    setenv("BREVANTOR_OBJECT_NAMESPACE", ("bench" + std::to_string(getpid())).c_str(), 1);
    consoletest::ScratchInstall site("bench launch");
    if (!site.Ready()) {
        std::fprintf(stderr, "console_launch: %s\n", site.Why().c_str());
        return 1;
    }
    const std::string minimal = consoletest::fs::path(std::getenv("BREVANTOR_BUILD")) / "bench" / "minimal_wx_window";
    std::vector<double> console, bare;
    for (int i = 0; i < 5; ++i) {
        bare.push_back(TimeToWindow({minimal, "Minimal first window"}, "Minimal first window"));
        console.push_back(TimeToWindow({site.Prefix() + "/Brevantor"}, consoletest::START_DIALOG_TITLE));
    }
    if (*std::min_element(console.begin(), console.end()) < 0 || *std::min_element(bare.begin(), bare.end()) < 0) {
        std::fprintf(stderr, "console_launch: a window never showed\n");
        return 1;
    }
    const double c = Median(console), b = Median(bare);
    std::printf("BENCH console_launch %.1f ms ratio=%.2f target=3\n", c, c / b);
    return 0;
}
