#pragma once
// The start of the interface detection: Linkscout from the install folder, run hidden with its
// start block, and the rescan question on an error or several interfaces.
#include <cstdint>
#include <optional>
#include <string>

#include "console/startup/StartupContext.h"

class wxWindow;

// What DetectDmxInterface gives when the detection could not run.
inline constexpr int DETECT_NOT_RUN = 0xFFFF;
// The longest the detection (its choice dialog included) may take before it is stopped (exit 1).
inline constexpr int DETECT_TIME_LIMIT_MS = 120000;
// The name of the detection program in the install folder.
inline constexpr const char* DETECT_PROGRAM_NAME = "Linkscout";

// The install folder (the machine value InstallDirectory, UTF-8), or none when it is missing or
// longer than a path may be.
std::optional<std::string> InstallFolder();

// Runs the detection, again for as long as the operator asks for a rescan; returns its exit code,
// or DETECT_NOT_RUN when the program, its path or its start block could not be had. The owner
// window is handed to the detection's choice dialog; screen gives the rescan dialog's template.
int DetectDmxInterface(wxWindow* owner, const StartupScreen& screen);

// How the splash goes on from a detection result: kind 0 with a type loads that family, kind 0
// without one is a system error; kind 1 with a type loads it, without one the interface is not
// supported; kind 2: several interfaces.
inline constexpr int32_t SPLASH_NO_TYPE = 0xFFFF;
struct SplashOutcome {
    int32_t kind = 0;
    int32_t interfaceType = SPLASH_NO_TYPE;
    bool operator==(const SplashOutcome&) const = default;
};
SplashOutcome SplashOutcomeOf(int detectResult);
