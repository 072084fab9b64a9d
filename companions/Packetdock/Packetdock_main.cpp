// Packetdock, the show receiver: takes one show file from the peer console into the shows folder
// and reports the outcome to the console that started it.
#include "companions/showtransfer/ShowReceiver.h"

int main(int argc, char** argv)
{
    return RunShowReceiver(std::vector<std::string>(argv + 1, argv + argc));
}
