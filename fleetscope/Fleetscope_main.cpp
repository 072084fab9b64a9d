// Fleetscope, the node manager: finds the vendor's Ethernet-DMX nodes on the chosen network and
// configures, resets and recovers them. "-single" skips the interface choice.
#include <wx/app.h>

#include "fleetscope/FleetkitApp.h"

wxIMPLEMENT_APP_NO_MAIN(fleetscope::FleetkitApp);

int main(int argc, char** argv)
{
    ui::UiApp::PrepareEnvironment();
    return wxEntry(argc, argv);
}
