// DrivexE: the Art-Net output engine.
#include "engines/artnet/ArtNetEngine.h"

int main()
{
    artnet::ArtNetEngine family;
    return RunEngine(family);
}
