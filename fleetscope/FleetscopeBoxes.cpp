/*
 * Turns UTF-8 strings into modal boxes and dialogs and hands the answers back as plain C++ values.
 * Each call writes its line before its window opens, since a modal call returns only after the
 * user has answered and a test that waits for the line could not answer in time. Icons and texts
 * pass through the small converters first. The busy notice is the exception to the modal pattern:
 * it shows for as long as its object lives.
 */
#include "fleetscope/FleetscopeBoxes.h"

#include <wx/busyinfo.h>
#include <wx/choicdlg.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fleetscope {

namespace {

using nodemanager::BoxIcon;

const char* IconWord(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Exclamation:
        return "exclamation";
    case BoxIcon::Error:
        return "error";
    case BoxIcon::Information:
        break;
    }
    return "information";
}

long IconStyle(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Exclamation:
        return wxICON_EXCLAMATION;
    case BoxIcon::Error:
        return wxICON_ERROR;
    case BoxIcon::Information:
        break;
    }
    return wxICON_INFORMATION;
}

wxString Text(const std::string& utf8)
{
    return wxString::FromUTF8(utf8);
}

}  // namespace

void TellEntryTexts(wxWindow& window, const std::string& prefix)
{
    // Outside test mode no handler is bound, so typing costs nothing extra.
    if (!TestMode())
        return;
    window.Bind(wxEVT_TEXT, [prefix](wxCommandEvent& e) {
        // Skip lets the event go on to the window's other text handlers; without it this handler
        // would swallow it.
        e.Skip();
        const auto* entry = dynamic_cast<const wxTextCtrl*>(e.GetEventObject());
        if (entry && !entry->GetName().empty())
            WriteTestLine("text:" + prefix + entry->GetName().utf8_string() + ":" + entry->GetValue().utf8_string());
    });
}

void ShowBox(const std::string& text, const std::string& caption, BoxIcon icon)
{
    WriteTestLine(std::string("box:") + IconWord(icon) + ":" + caption + ":" + text);
    wxMessageBox(Text(text), Text(caption), wxOK | IconStyle(icon));
}

bool AskYesNo(const std::string& text, const std::string& caption, BoxIcon icon)
{
    WriteTestLine(std::string("ask:") + IconWord(icon) + ":" + caption + ":" + text);
    return wxMessageBox(Text(text), Text(caption), wxYES_NO | wxCENTRE | IconStyle(icon)) == wxYES;
}

int ChooseOne(wxWindow* parent, const std::string& message, const std::string& caption,
              const std::vector<std::string>& choices, const wxSize& size)
{
    std::string line = "choice:" + caption + ":" + message + ":";
    wxArrayString items;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // The bar goes before each choice but the first: a, b and c give "a|b|c".
        line += (i ? "|" : "") + choices[i];
        items.Add(Text(choices[i]));
    }
    WriteTestLine(line);
    wxSingleChoiceDialog dialog(parent, Text(message), Text(caption), items, nullptr,
                                wxDEFAULT_DIALOG_STYLE | wxOK | wxCANCEL | wxCENTRE);
    // wxDefaultSize keeps the size the dialog has computed for itself. Centring comes afterwards,
    // because a later change of size would move the middle.
    if (size != wxDefaultSize)
        dialog.SetSize(size);
    dialog.Centre();
    if (dialog.ShowModal() != wxID_OK)
        return -1;
    return dialog.GetSelection();
}

std::optional<std::string> EnterText(const std::string& message, const std::string& caption, const std::string& initial)
{
    WriteTestLine("entry:" + caption + ":" + message + ":" + initial);
    wxTextEntryDialog dialog(nullptr, Text(message), Text(caption), Text(initial));
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return std::string(dialog.GetValue().utf8_str());
}

BusyNotice::BusyNotice(const std::string& text)
{
    WriteTestLine("busy:" + text);
    m_cursor = std::make_unique<wxBusyCursor>();
    m_info = std::make_unique<wxBusyInfo>(Text(text));
}

// Defined here, where the two wx classes are complete, as unique_ptr needs for deleting them. The
// window goes first, then the cursor.
BusyNotice::~BusyNotice() = default;

}  // namespace fleetscope
