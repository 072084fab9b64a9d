// Cuequill, the editor of USITT ASCII light-cue files: opens a file whatever its line ends, saves
// it back with the ones it had, and opens it in the viewer.
#include <wx/app.h>

#include "Cuequill/CuequillApp.h"

wxIMPLEMENT_APP_NO_MAIN(cuequill::CCuequillApp);

int main(int argc, char** argv)
{
    ui::UiApp::PrepareEnvironment();
    return wxEntry(argc, argv);
}
