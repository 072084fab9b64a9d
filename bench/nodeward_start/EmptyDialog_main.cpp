// The baseline of Nodeward's start: a bare toolkit program that shows one empty dialog of the
// size it is given, titled as it is told, and waits to be ended.
//   nodeward_baseline_dialog TITLE WIDTH HEIGHT
#include <wx/app.h>
#include <wx/dialog.h>

class EmptyDialogApp : public wxApp {
public:
    bool OnInit() override
    {
        if (argc < 4)
            return false;
        long width = 0, height = 0;
        wxString(argv[2]).ToLong(&width);
        wxString(argv[3]).ToLong(&height);
        auto* dialog = new wxDialog(nullptr, wxID_ANY, argv[1]);
        dialog->SetClientSize(int(width), int(height));
        dialog->Show();
        return true;
    }
};

wxIMPLEMENT_APP(EmptyDialogApp);
