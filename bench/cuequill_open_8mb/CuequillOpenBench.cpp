// Cuequill's open of a 7.9 MB file with LF line ends, from its start to the text in its view,
// beside a bare toolkit program that reads the same file and sets its text into a wrapping text
// control (median of three each). Runs on the display it is given (Xvfb).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/common/ProgramLog.h"
#include "bench/common/WindowLaunch.h"

namespace {

using Clock = std::chrono::steady_clock;

// From the start to the first line beginning with prefix; -1 when it never came.
double TimeToLine(const std::vector<std::string>& args, const std::string& prefix, const std::string& log)
{
    netsvc::testing::BackgroundProgram program;
    const auto start = Clock::now();
    if (!program.Start(args, log))
        return -1;
    Clock::time_point seen;
    const bool shown = bench::WaitForLines(program, prefix, 1, seen);
    program.Stop();
    return shown ? bench::Ms(seen - start) : -1;
}

}  // namespace

int main()
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "cuequill_open_8mb: a display is needed\n");
        return 1;
    }
    const std::string build = BREVANTOR_BUILD_DIR;
    char folder[] = "/tmp/bench-cuequill-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string file = std::string(folder) + "/BIG.ASC", log = std::string(folder) + "/log";
    {
        std::ofstream out(file, std::ios::binary);
        const std::string line = "CHAN 1/100 2/50 3/H80 4/75 5/25 6/100 7/0 8/FF 9/10 10/20 11/30 12/40\n";
        for (std::size_t written = 0; written + line.size() <= 7900000; written += line.size())
            out << line;
    }
    setenv("BREVANTOR_TEST_MODE", "1", 1);
    setenv("TMPDIR", folder, 1);
    setenv("BREVANTOR_MACHINE_REG", (std::string(folder) + "/machine.reg").c_str(), 1);
    setenv("BREVANTOR_USER_REG", (std::string(folder) + "/user.reg").c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    std::vector<double> cuequill, bare;
    for (int i = 0; i < 3; ++i) {
        bare.push_back(TimeToLine({build + "/bench/cuequill_baseline_text", file}, "set:", log));
        cuequill.push_back(TimeToLine({build + "/bin/Cuequill", file}, "open:", log));
    }
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
    for (double t : cuequill)
        if (t < 0) {
            std::fprintf(stderr, "cuequill_open_8mb: the file never opened\n");
            return 1;
        }
    for (double t : bare)
        if (t < 0) {
            std::fprintf(stderr, "cuequill_open_8mb: the baseline never set its text\n");
            return 1;
        }
    const double c = benchlaunch::Median(cuequill), b = benchlaunch::Median(bare);
    std::printf("BENCH cuequill_open_8mb %.1f ms ratio=%.2f target=1.5\n", c, c / b);
    return 0;
}
