// DrivexU: the FT232R USB-DMX cable output engine.
#include "engines/ftdi/FtdiEngineDriver.h"
#include "engines/usbdmx/UsbDmxEngine.h"

int main()
{
    usbdmx::UsbDmxEngine family(ftdi::LoadEngineFtdiDriver("DrivexU"));
    return RunEngine(family);
}
