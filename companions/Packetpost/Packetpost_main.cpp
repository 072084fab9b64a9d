// Packetpost, the show sender: sends one show file to the peer console and reports the outcome to
// the console that started it.
#include "companions/showtransfer/ShowSender.h"

int main(int argc, char** argv)
{
    return RunShowSender(std::vector<std::string>(argv + 1, argv + argc));
}
