/*
 * Walks the step bits from lowest to highest and reports through the hooks; run must be set, the
 * other three may be empty.
 */
#include "maintenance/Tidyaway/UninstallRun.h"

#include "maintenance/Tidyaway/UninstallSteps.h"

UninstallRunResult RunUninstallSteps(unsigned flags, const UninstallRunHooks& hooks)
{
    UninstallRunResult result;
    for (int step = 1; step <= UNINSTALL_STEP_COUNT; ++step) {
        // Skipped steps do not raise started: with flags 0x2F, step 6 begins as number 5.
        if ((flags & (1u << (step - 1))) == 0)
            continue;
        ++result.started;
        if (hooks.begin)
            hooks.begin(step, result.started);
        if (!hooks.run(step)) {
            if (hooks.fail)
                hooks.fail(step);
            result.failedStep = step;
            return result;
        }
        ++result.succeeded;
        if (hooks.end)
            hooks.end(step, result.succeeded);
    }
    result.ok = true;
    return result;
}
