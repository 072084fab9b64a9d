#pragma once
// What the system initialisation keeps for the console's whole run, from its checks and its
// application environment to its release: the program settings and the timer period it began.
// The application hands the settings to the main dialog through its core.
//
// User-interface thread only.
#include "console/records/ProgramSetupRecords.h"

#include <cstdint>

struct SystemInitValues {
    // The one program settings record; every window reads and changes it here.
    ProgramSetup2035 ProgramSetup{};
    // The multimedia timer resolution in milliseconds the checks began and the release ends.
    int32_t TimerResolution = 0;
};

// The system initialisation's values of this run.
SystemInitValues& SystemInit();
