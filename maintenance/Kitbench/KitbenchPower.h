#pragma once
// The power settings a show needs: the desktop never suspends the machine on mains, blanks or
// locks the screen, the X server's screen saver and display power saving are off, and the power
// profile is "performance" where the machine offers it. Window-free: the power page shows the result.
namespace kitbench {

enum class PowerResult {
    Configured,
    SystemError,         // neither the desktop's power settings nor an X server to set
    ConfigurationError,  // a setting refused, or xset failed
    ProfileError,        // the power profile daemon refused "performance"
};

struct PowerOptions {
    int timeoutMs = 30000;  // each tool run and each D-Bus call
};

// Sets, in order: the desktop's settings (GSettings, where their schemas are installed), the X
// server's (xset, where there is a display and xset: the screen saver off, then display power
// saving off when the server has DPMS), then the power profile (power-profiles-daemon
// on the system bus, when it runs and offers "performance"; otherwise it is left as it is).
PowerResult ApplyShowPowerSettings(const PowerOptions& options = {});

}  // namespace kitbench
