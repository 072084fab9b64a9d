#pragma once
// What the tests of Fleetscope as the user runs it share: the places its test-mode lines give, the
// test side's shell, and the node log read by magic.
#include <cstdio>
#include <string>
#include <vector>

#include "nodemanager/testkit/NodeTestNetwork.h"
#include "platform/testsupport/ShellOutput.h"

namespace fleetscope::testing {

// A screen rectangle as a "place:" line gives it ("x,y,width,height").
struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    int CentreX() const { return x + width / 2; }
    int CentreY() const { return y + height / 2; }
};

inline Rect ParseRect(const std::string& text)
{
    Rect r;
    std::sscanf(text.c_str(), "%d,%d,%d,%d", &r.x, &r.y, &r.width, &r.height);
    return r;
}

// The output of a shell command.
inline std::string Shell(const std::string& command)
{
    return platform::testing::ShellOutput(command);
}

// The text as one shell word.
inline std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// What the node took from the manager, by the 4-byte magic of each datagram.
inline std::vector<nodemanager::testing::LoggedDatagram>
TakenWith(const std::vector<nodemanager::testing::LoggedDatagram>& log, const std::string& magic)
{
    std::vector<nodemanager::testing::LoggedDatagram> taken;
    for (const auto& d : log)
        if (d.taken && d.bytes.size() >= 4 && std::string(d.bytes.begin(), d.bytes.begin() + 4) == magic)
            taken.push_back(d);
    return taken;
}

}  // namespace fleetscope::testing
