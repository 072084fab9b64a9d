#include "configurators/Streamward/StreamwardApp.h"

#include "configurators/Streamward/StreamwardConfig.h"
#include "configurators/Streamward/StreamwardDlg.h"
#include "console/screen/ColorBrushTable.h"
#include "toolshared/dialogs/ToolDialogResources.h"

#include <wx/msgdlg.h>

namespace streamward {

int CStreamwardApp::InitInstance()
{
    // Only 64-bit builds exist here, so of the start checks the colour table is the one left.
    if (!CreateColorBrushes()) {
        tooldialogs::ReportToolLine("box", "error", STREAMWARD_START_ERROR_TEXT);
        wxMessageBox(wxString::FromUTF8(STREAMWARD_START_ERROR_TEXT), STREAMWARD_CAPTION, wxOK | wxICON_ERROR);
        TheColorBrushTable().Release();
        return 1;
    }
    {
        CStreamwardDlg dialog;
        if (dialog.Create(nullptr))
            dialog.RunModal();
    }
    TheColorBrushTable().Release();
    return 0;
}

}  // namespace streamward
