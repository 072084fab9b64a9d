// Replays the remote command fuzz target over keypad texts of every kind and damaged copies of
// them (bytes flipped, operators and digits put in, the text cut or made longer). Runs in every
// build; with --write-seeds DIR it writes the undamaged texts as the seed corpus of a libFuzzer run.
#include "platform/testsupport/FuzzReplay.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> seeds = {
        ".12\n/20\n@50",
        "12.\n-12",
        "M3\n@75\n@20",
        "I2\n@40",
        ".4294967308\nM4294967299",
        "@-3\n@150",
        "/5\n.5\n/1",
        "192.168.1.20 192.168.1.10 255.255.255.0",
        "192.168.1.255 192.168.1.10 255.255.255.0",
    };
    platform::testing::FuzzReplay replay(0x2545F491);
    return platform::testing::FuzzReplay::Replay(argc, argv, seeds, "remote command", 2000,
                                                 replay.Flips(std::string("./-@MmIi\n 0123456789\0", 21), 5, 7));
}
