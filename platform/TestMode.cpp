/*
 * Gates the test lines on an environment variable that is read again at each call, and flushes
 * each line at once so that a waiting test sees it without delay.
 */
#include "platform/TestMode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

bool TestMode()
{
    const char* mode = std::getenv("BREVANTOR_TEST_MODE");
    // Only the exact text 1 counts: unset, empty or "true" leaves test mode off.
    return mode && std::strcmp(mode, "1") == 0;
}

std::string EscapedLineBreaks(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

void WriteTestLine(const std::string& line)
{
    if (!TestMode())
        return;
    std::fprintf(stderr, "%s\n", EscapedLineBreaks(line).c_str());
    std::fflush(stderr);
}

}  // namespace platform
