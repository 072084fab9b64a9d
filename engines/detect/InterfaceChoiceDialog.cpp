/*
 * Shows a modal wxWidgets dialog with the fixed interface rows and returns the row picked and
 * whether OK ended it. RunInterfaceChoiceDialog brings the toolkit up and takes it down around
 * that one dialog, because the process has no wxWidgets main loop of its own here. When no display
 * is named or the toolkit cannot start, it returns a default choice, which reads as cancelled.
 */
#include "engines/detect/InterfaceChoiceDialog.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/listbox.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "engines/common/OwnerWindow.h"
#include "engines/common/Relaybase.h"
#include "platform/TextCodec.h"

namespace detect {
namespace {

constexpr int ID_CHOICE_LIST = 1000;
constexpr int ID_CHOICE_TEXT = 1001;
constexpr const char* DIALOG_TITLE = "DMX Interface Detection";
constexpr const char* CHOICE_TEXT_FORMAT =
    "Détection automatique ambigüe de cette interface DMX :\n[ %s ]\n"
    "Sélectionnez l'interface dans la liste, puis  [OK].\n\n[Cancel] pour annuler.";

// Dialog font sizes of the screen-size classes 0 to 3 (templates 133 to 136).
constexpr int DIALOG_POINT_SIZE[] = {8, 9, 10, 10};

// The lowest byte is red, then green, then blue: 0x00FF8000 gives red 0, green 128, blue 255.
wxColour FromColorRef(uint32_t bgr)
{
    return wxColour(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

void Paint(wxWindow* window, EngineCtlKind kind)
{
    window->SetBackgroundColour(FromColorRef(EngineInfoColors[kind].background));
    window->SetForegroundColour(FromColorRef(EngineInfoColors[kind].text));
}

class InterfaceChoiceDialog : public wxDialog {
public:
    InterfaceChoiceDialog(int screenSizeClass, const std::string& deviceText)
    {
        // A class outside 0 to 3 falls back to 8 points, so the table is not read out of bounds;
        // class 2 gives 10.
        int pointSize = screenSizeClass >= 0 && screenSizeClass < 4 ? DIALOG_POINT_SIZE[screenSizeClass] : 8;
        // The font sets the size of a dialog unit, so it comes before any control is placed.
        Create(nullptr, wxID_ANY, wxString::FromUTF8(DIALOG_TITLE), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU);
        SetFont(wxFont(pointSize, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
        SetClientSize(ConvertDialogToPixels(wxSize(272, 149)));
        Paint(this, CTL_DIALOG);

        auto* frame = new wxStaticBox(this, wxID_ANY, "", At(4, 4), Size(264, 58));
        Paint(frame, CTL_STATIC);
        char text[512];
        // The description is converted first because the format text around it is UTF-8 and the
        // whole is decoded as UTF-8 below.
        std::snprintf(text, sizeof text, CHOICE_TEXT_FORMAT, platform::Cp1252ToUtf8(deviceText).c_str());
        auto* message = new wxStaticText(this, ID_CHOICE_TEXT, wxString::FromUTF8(text), At(10, 14), Size(252, 44),
                                         wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
        Paint(message, CTL_STATIC);

        m_list = new wxListBox(this, ID_CHOICE_LIST, At(8, 68), Size(256, 56), 0, nullptr, wxLB_SINGLE);
        for (const char* row : INTERFACE_CHOICE_ROWS)
            m_list->Append(wxString::FromUTF8(row));
        // Starting on the empty row means that OK without a deliberate pick returns row 0, which
        // chooses nothing.
        m_list->SetSelection(0);
        Paint(m_list, CTL_LISTBOX);

        auto* ok = new wxButton(this, wxID_OK, "OK", At(148, 130), Size(50, 14));
        new wxButton(this, wxID_CANCEL, "Cancel", At(208, 130), Size(50, 14));
        ok->SetDefault();
        Bind(wxEVT_BUTTON, &InterfaceChoiceDialog::OnEnd, this, wxID_OK);
        Bind(wxEVT_BUTTON, &InterfaceChoiceDialog::OnEnd, this, wxID_CANCEL);
        // With the focus on the list from the start, arrow keys move the selection at once, and
        // one Tab leads on to OK.
        Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { m_list->SetFocus(); });
        Centre();
    }

    int SelectedRow() const { return m_selectedRow; }

private:
    wxPoint At(int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); }
    wxSize Size(int cx, int cy) { return ConvertDialogToPixels(wxSize(cx, cy)); }

    // OK and Cancel both keep the list's selection; the caller looks at it only after OK.
    void OnEnd(wxCommandEvent& event)
    {
        int selection = m_list->GetSelection();
        m_selectedRow = selection == wxNOT_FOUND ? -1 : selection;
        EndModal(event.GetId());
    }

    wxListBox* m_list = nullptr;
    int m_selectedRow = -1;
};

bool HaveDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

}  // namespace

InterfaceChoice RunInterfaceChoiceDialog(uint64_t ownerWindow, int screenSizeClass, const std::string& deviceText)
{
    if (!HaveDisplay()) {
        std::fprintf(stderr, "Linkscout: no display for the interface choice dialog; counted as cancelled\n");
        return {};
    }
    // Window ids pass between processes only on X11.
    setenv("GDK_BACKEND", "x11", 0);
    int argc = 1;
    char programName[] = "Linkscout";
    char* argv[] = {programName, nullptr};
    // wxEntryStart works with an application object that is already installed, so a plain wxApp is
    // set before it.
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "Linkscout: the display cannot be used; interface choice counted as cancelled\n");
        wxEntryCleanup();
        return {};
    }
    // The inner block destroys the dialog before OnExit and wxEntryCleanup shut the toolkit down;
    // a window must not outlive it.
    InterfaceChoice choice;
    {
        InterfaceChoiceDialog dialog(screenSizeClass, deviceText);
        enginedialogs::SetOwnerWindow(dialog, ownerWindow, "Linkscout");
        int end = dialog.ShowModal();
        choice.accepted = end == wxID_OK;
        // The row is filled in after Cancel as well, so a caller has to look at accepted first.
        choice.row = dialog.SelectedRow();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return choice;
}

}  // namespace detect
