#pragma once
// What a command run by the shell prints (test side only: xdotool, ImageMagick, ip and the like).
#include <cstdio>
#include <string>

namespace platform::testing {

// The command's whole standard output; its wait status in *status when asked.
inline std::string ShellOutput(const std::string& command, int* status = nullptr)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        const int rc = ::pclose(pipe);
        if (status)
            *status = rc;
    }
    return out;
}

}  // namespace platform::testing
