// The baseline of Cuequill's open: a bare toolkit program that reads a file and sets its text into
// a wrapping text control in a frame, then writes "set:" on standard error.
//   cuequill_baseline_text FILE
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

class BareTextApp : public wxApp {
public:
    bool OnInit() override
    {
        if (argc < 2)
            return false;
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Cuequill baseline", wxDefaultPosition, wxSize(800, 600));
        auto* text = new wxTextCtrl(frame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxTE_MULTILINE | wxTE_NOHIDESEL | wxTE_WORDWRAP);
        frame->Show();
        std::ifstream in(argv[1].utf8_string(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        text->ChangeValue(wxString::FromUTF8(bytes));
        std::fprintf(stderr, "set:\n");
        std::fflush(stderr);
        return true;
    }
};

wxIMPLEMENT_APP(BareTextApp);
