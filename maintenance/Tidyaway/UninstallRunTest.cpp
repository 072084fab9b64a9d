/*
 * Checks the run by letting the hooks write a text trace, which is compared with the row's trace
 * along with the result's counts. The flags come from UninstallStepFlags, so a wrong flag shows up
 * here too.
 */
#include "maintenance/Tidyaway/UninstallRun.h"

#include <gtest/gtest.h>
#include <string>

#include "maintenance/Tidyaway/UninstallSteps.h"

namespace {

struct RunCase {
    const char* name;
    bool drivers;
    bool userData;
    int failing;  // the step that fails, 0 for none
    // "b6/5e6/5 " reads: step 6 begun as the fifth, then ended as the fifth success. Only a
    // success adds the closing blank.
    std::string trace;
    int started;
    int succeeded;
};

class UninstallRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(UninstallRuns, RunTheChosenStepsInOrderUpToTheFirstFailure)
{
    const RunCase& c = GetParam();
    std::string trace;
    UninstallRunHooks hooks;
    hooks.begin = [&](int step, int started) { trace += "b" + std::to_string(step) + "/" + std::to_string(started); };
    // No step has number 0, so failing 0 lets them all succeed.
    hooks.run = [&](int step) { return step != c.failing; };
    hooks.end = [&](int step, int succeeded) {
        trace += "e" + std::to_string(step) + "/" + std::to_string(succeeded) + " ";
    };
    hooks.fail = [&](int step) { trace += "f" + std::to_string(step); };
    const UninstallRunResult result = RunUninstallSteps(UninstallStepFlags(c.drivers, c.userData), hooks);
    EXPECT_EQ(trace, c.trace);
    EXPECT_EQ(result.ok, c.failing == 0);
    EXPECT_EQ(result.failedStep, c.failing);
    EXPECT_EQ(result.started, c.started);
    EXPECT_EQ(result.succeeded, c.succeeded);
}

// SettingsFail has all six steps chosen but stops in step 2: two started, one succeeded, and no
// trace of steps 3 to 6.
INSTANTIATE_TEST_SUITE_P(
    Choices, UninstallRuns,
    ::testing::Values(RunCase{"BothOff", false, false, 0, "b1/1e1/1 b2/2e2/2 b3/3e3/3 b4/4e4/4 ", 4, 4},
                      RunCase{"UserDataOnly", false, true, 0, "b1/1e1/1 b2/2e2/2 b3/3e3/3 b4/4e4/4 b6/5e6/5 ", 5, 5},
                      RunCase{"Both", true, true, 0, "b1/1e1/1 b2/2e2/2 b3/3e3/3 b4/4e4/4 b5/5e5/5 b6/6e6/6 ", 6, 6},
                      RunCase{"SettingsFail", true, true, 2, "b1/1e1/1 b2/2f2", 2, 1},
                      RunCase{"UserDataFails", false, true, 6, "b1/1e1/1 b2/2e2/2 b3/3e3/3 b4/4e4/4 b6/5f6", 5, 4}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
