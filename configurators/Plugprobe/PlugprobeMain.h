#pragma once
// Plugprobe: the USB-DMX devices tool, without a main window. It asks the operator to plug the
// interface in, waits a moment, checks what the system sees (CheckFtdiDeviceNode) and opens the
// device once (ProbeFtdiDevices); when no interface is found it can install our udev rule through
// brevantor-syshelper; every end offers a support report on the desktop.
#include <string>

namespace plugprobe {

inline constexpr const char* PLUGPROBE_CAPTION = "USB-DMX Device Tools";
inline constexpr int PLUGPROBE_WAIT_MS = 5000;

// Where the program looks; the program's own run takes the machine's.
struct PlugprobeSetting {
    std::string root;        // sysfs and /dev under here ("" the machine's)
    std::string helperPath;  // brevantor-syshelper
    bool asRoot = false;     // the helper runs directly, without pkexec
};

PlugprobeSetting MachineSetting();

// The whole run: 0 when a device was found and opened, 1 after an interruption or an error.
int PlugprobeMain(const PlugprobeSetting& setting);

// The report question and, on Yes, the report written to the desktop, with its boxes.
void OfferUsbDmxReport(const PlugprobeSetting& setting);

// The text of the box that tells a found device node, before the retry question.
std::string FoundBoxText(const std::string& dateAndVersion, bool probed, const std::string& description);

}  // namespace plugprobe
