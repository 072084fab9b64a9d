#pragma once
// The one-line name of the running system that the tools show (the tools program's About page, the
// USB-DMX report): the distribution's PRETTY_NAME from os-release, " (kernel <release>)", then
// ", 64-bit" or ", 32-bit" by the machine's word size. No toolkit code.
#include <cstddef>
#include <string>

namespace toolshared {

// Where the os-release text is read: the first file that holds a PRETTY_NAME wins.
struct OsReleaseSources {
    std::string primary = "/etc/os-release";
    std::string fallback = "/usr/lib/os-release";
};

inline constexpr std::size_t OS_VERSION_TEXT_MIN_BUFFER = 256;

// Writes the text, NUL-terminated, into buffer (at least OS_VERSION_TEXT_MIN_BUFFER bytes) and
// returns 1; returns 0 and leaves the buffer untouched when no os-release is readable, the kernel
// cannot be asked, or the text does not fit.
int BuildWindowsVersionText(char* buffer, std::size_t size);
int BuildWindowsVersionText(char* buffer, std::size_t size, const OsReleaseSources& sources);

// The PRETTY_NAME value of an os-release text, its quotes and escapes undone; empty when none.
std::string PrettyNameOf(const std::string& osRelease);

}  // namespace toolshared
