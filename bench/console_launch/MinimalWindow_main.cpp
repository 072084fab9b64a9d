// The baseline of the console's launch: a minimal toolkit program that shows one window titled
// as its argument says and waits to be ended.
#include <wx/app.h>
#include <wx/frame.h>

class MinimalApp : public wxApp {
public:
    bool OnInit() override
    {
        const wxString title = argc > 1 ? argv[1] : wxString("minimal");
        auto* frame = new wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(480, 320));
        frame->Show();
        return true;
    }
};

wxIMPLEMENT_APP(MinimalApp);
