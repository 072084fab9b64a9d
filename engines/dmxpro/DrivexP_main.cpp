// DrivexP: the DMX USB Pro output engine.
#include "engines/dmxpro/ProEngine.h"
#include "engines/ftdi/FtdiEngineDriver.h"

int main()
{
    dmxpro::ProEngine family(ftdi::LoadEngineFtdiDriver("DrivexP"));
    return RunEngine(family);
}
