#pragma once
// The programs' test mode (BREVANTOR_TEST_MODE=1): the lines they write for their window tests on
// standard error, one per event, so that a test waits on a state rather than a time.
#include <string>

namespace platform {

bool TestMode();
// Line breaks as "\n", carriage returns as "\r": one event stays on one line.
std::string EscapedLineBreaks(const std::string& text);
// Writes line, its breaks escaped, on standard error in test mode; nothing otherwise.
void WriteTestLine(const std::string& line);

}  // namespace platform
