// tickdriver FIXTURE: runs the playback arithmetic over a fixture and prints one frame per tick.
// Test code only; see TickFixture.h for the fixture statements.
#include <fstream>
#include <iostream>

#include "tools/tickdriver/TickFixture.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: tickdriver FIXTURE (\"-\" reads standard input)\n";
        return 2;
    }
    std::ifstream file;
    std::istream* in = &std::cin;
    if (std::string(argv[1]) != "-") {
        file.open(argv[1]);
        if (!file) {
            std::cerr << "tickdriver: cannot open fixture " << argv[1] << '\n';
            return 2;
        }
        in = &file;
    }
    TickFixture fixture;
    std::string error;
    if (!fixture.Parse(*in, error) || !fixture.Run(std::cout, error)) {
        std::cerr << "tickdriver: " << error << '\n';
        return 1;
    }
    return 0;
}
