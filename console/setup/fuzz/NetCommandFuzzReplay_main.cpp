// Replays the network command fuzz target over commands of every kind and damaged copies of them
// (bytes flipped, slashes and digits put in, the command cut or made longer). Runs in every build;
// with --write-seeds DIR it writes the undamaged commands as the seed corpus of a libFuzzer run.
#include "platform/testsupport/FuzzReplay.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> seeds = {
        "/brevantor/playback/go",
        "/brevantor/playback/goto/12.5/time/30",
        "/brevantor/playback/next/1/time/.5",
        "/brevantor/submaster/3/volume/75",
        "/brevantor/independent/8/clic",
        "/brevantor/channel/12/level/%50",
        "/brevantor/channel/512/level/@255",
        "/brevantor/channel/7/level+",
        "/brevantor/wait/5959",
        "/brevantor/runmacro/64",
        "/brevantor/grandmaster/blackout",
    };
    platform::testing::FuzzReplay replay(0x9E3779B9);
    return platform::testing::FuzzReplay::Replay(argc, argv, seeds, "net command", 2000,
                                                 replay.Flips(std::string("/%@.0123456789 \0", 16), 5, 7));
}
