#include "netsvc/testkit/TestNetworkNamespace.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace netsvc::testing {
namespace {

// Whether the process is gone: no entry, or a zombie its new parent has not reaped yet.
bool Gone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return true;
    const std::size_t end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'Z';
}

bool GoneWithin(pid_t pid, int ms)
{
    for (int waited = 0; waited < ms; waited += 20) {
        if (Gone(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Gone(pid);
}

// A test that crashes runs no destructor: the programs it started must still not outlive it.
// The crashing test is a child (a death test); it writes its program's pid for the check.
TEST(BackgroundProgramTest, ACrashOrTerminationOfTheTestStopsItsPrograms)
{
    char folder[] = "/tmp/background-program-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string pidFile = std::string(folder) + "/pid";
    const struct {
        const char* name;
        int signal;
    } cases[] = {{"segmentation fault", SIGSEGV}, {"abort", SIGABRT}, {"termination", SIGTERM}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(pidFile.c_str());
        EXPECT_EXIT(
            {
                BackgroundProgram program;
                if (!program.Start({"sleep", "300"}, std::string(folder) + "/log"))
                    std::_Exit(3);
                std::ofstream(pidFile) << program.Pid();
                std::raise(c.signal);
            },
            ::testing::KilledBySignal(c.signal), "");
        pid_t pid = 0;
        std::ifstream(pidFile) >> pid;
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(GoneWithin(pid, 10000)) << "sleep " << pid << " still runs";
        if (!Gone(pid))
            ::kill(pid, SIGKILL);
    }
    std::system(("rm -rf " + std::string(folder)).c_str());
}

}  // namespace
}  // namespace netsvc::testing
