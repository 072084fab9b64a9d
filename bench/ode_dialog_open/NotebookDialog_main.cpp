// The baseline of the ODE dialog's opening: a bare toolkit program whose one button builds a dialog
// with a notebook of three pages holding the ODE dialog's controls with their entries (the general
// settings, the plug-in list, the merge settings), fits, centres and shows it. Its lines on standard
// error: "place:open:x,y,w,h" for the button, "mapped:<n>" once the n-th dialog is up, "closed:<n>" once it has gone
// again.
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdio>

namespace {

wxArrayString Numbered(int count)
{
    wxArrayString items;
    for (int i = 0; i < count; ++i)
        items.Add(wxString::Format("%d", i));
    return items;
}

wxPanel* Page(wxNotebook* book, int entries, const std::initializer_list<int>& choices, int radios)
{
    auto* page = new wxPanel(book);
    auto* grid = new wxFlexGridSizer(2, 4, 4);
    for (int i = 0; i < entries; ++i) {
        grid->Add(new wxStaticText(page, wxID_ANY, "Entry:"));
        grid->Add(new wxTextCtrl(page, wxID_ANY, "10", wxDefaultPosition, wxSize(48, -1)));
    }
    for (int count : choices) {
        grid->Add(new wxStaticText(page, wxID_ANY, "Choice:"));
        auto* choice = new wxChoice(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, Numbered(count));
        choice->SetSelection(0);
        grid->Add(choice);
    }
    for (int i = 0; i < radios; ++i) {
        grid->Add(new wxStaticText(page, wxID_ANY, "Radio:"));
        grid->Add(new wxRadioBox(page, wxID_ANY, "Radio", wxDefaultPosition, wxDefaultSize, Numbered(3), 3));
    }
    grid->Add(new wxButton(page, wxID_ANY, "Save"));
    grid->Add(new wxButton(page, wxID_ANY, "Cancel"));
    page->SetSizer(grid);
    return page;
}

class BaselineApp : public wxApp {
public:
    bool OnInit() override
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "ODE baseline", wxDefaultPosition, wxSize(300, 200));
        auto* button = new wxButton(frame, wxID_ANY, "Open");
        button->Bind(wxEVT_BUTTON, [this, frame](wxCommandEvent&) { Open(frame); });
        frame->Show();
        CallAfter([button] {
            const wxRect r = button->GetScreenRect();
            std::fprintf(stderr, "place:open:%d,%d,%d,%d\n", r.x, r.y, r.width, r.height);
        });
        return true;
    }

private:
    void Open(wxFrame* frame)
    {
        m_dialog = new wxDialog(frame, wxID_ANY, "ODE baseline dialog", wxDefaultPosition, wxSize(605, 555),
                                wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
        auto* book = new wxNotebook(m_dialog, wxID_ANY);
        book->AddPage(Page(book, 5, {2, 16, 256, 3, 42}, 2), "General Settings");
        book->AddPage(Page(book, 0, {}, 1), "Plugins Setup");
        book->AddPage(Page(book, 8, {256, 256, 513}, 1), "Crossover Merge");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(book, 1, wxEXPAND);
        m_dialog->SetSizerAndFit(sizer);
        m_dialog->Centre();
        m_dialog->Show();
        const int n = ++m_opened;
        // Told once up, then gone, so that the next click finds the button uncovered.
        CallAfter([this, n] {
            std::fprintf(stderr, "mapped:%d\n", n);
            m_dialog->Destroy();
            m_dialog = nullptr;
            std::fprintf(stderr, "closed:%d\n", n);
        });
    }

    wxDialog* m_dialog = nullptr;
    int m_opened = 0;
};

}  // namespace

wxIMPLEMENT_APP(BaselineApp);
