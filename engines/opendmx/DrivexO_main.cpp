// DrivexO: the Open DMX output engine.
#include "engines/ftdi/FtdiEngineDriver.h"
#include "engines/opendmx/OpenDmxEngine.h"

int main()
{
    opendmx::OpenDmxEngine family(ftdi::LoadEngineFtdiDriver("DrivexO"));
    return RunEngine(family);
}
