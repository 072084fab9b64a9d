#include "console/views/devicecues/DeviceCuesEditor.h"

bool RunDeviceCuesEditor(wxWindow*, ConsoleContext&, const ui::ResourceSource*)
{
    return false;
}
