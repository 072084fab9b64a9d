#pragma once
// brevantor-syshelper ftdi-rule: installs our udev rule for the USB-DMX interfaces (the FTDI USB
// serial converter 0403:6001, tagged uaccess so that the user at the seat may open it) into the
// system's rules folder, then has udev reload its rules and apply them to those devices.
#include <string>
#include <vector>

namespace syshelper {

struct FtdiRulePlaces {
    std::string rulesFolder = "/etc/udev/rules.d";
    std::string udevadm;  // the program; empty when none
};

// The first of the fixed places of udevadm that holds it; empty when none.
std::string UdevadmProgramPath();

// The udevadm commands, in order, after the rule is in place.
std::vector<std::vector<std::string>> UdevadmCommands(const std::string& udevadm);

// Writes the rule (whole or not at all, mode 0644), then runs the udevadm commands with a plain
// environment. 0 when all went well; the failing step's exit code, or 1, otherwise (nothing runs
// after a failed step).
int InstallFtdiRule(const FtdiRulePlaces& places);

}  // namespace syshelper
