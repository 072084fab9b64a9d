#pragma once
// The order of an uninstall run, apart from its window: the chosen steps in order 1 to 6, each
// begun, then ended or failed, the first failure ending the run.
#include <functional>

struct UninstallRunHooks {
    std::function<bool(int step)> run;                 // the step's work (1 to 6); true on success
    std::function<void(int step, int started)> begin;  // before the work; started counts this one
    std::function<void(int step, int succeeded)> end;  // after a success; succeeded counts this one
    std::function<void(int step)> fail;                // after a failure
};

struct UninstallRunResult {
    bool ok = false;
    int started = 0;
    int succeeded = 0;
    int failedStep = 0;  // 0 when every chosen step succeeded
};

// Runs the steps whose bits (0x01 for step 1 ... 0x20 for step 6) are set in flags.
UninstallRunResult RunUninstallSteps(unsigned flags, const UninstallRunHooks& hooks);
