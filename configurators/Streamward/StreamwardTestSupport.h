#pragma once
// What Streamward's window tests share (test-only): real pointer and key input on the dialog's
// controls, each retried until the control shows that it landed, the innermost modal dialog, and
// the user folder the settings file goes to.
#include "configurators/Streamward/StreamwardDlg.h"
#include "configurators/Streamward/StreamwardIds.h"

#include "platform/PlatformTestSupport.h"
#include "platform/PumpedWait.h"
#include "platform/RegistryStore.h"
#include "toolshared/dialogs/IPAddr4Ctrl.h"
#include "ui/OwnerDraw.h"
#include "ui/UiThread.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace streamward::testing {

inline void ClickAt(wxWindow* control, const wxPoint& offset)
{
    // The window must be on the screen before the pointer can reach it.
    platform::WaitPumping(3000, [control] { return control->IsShownOnScreen(); });
    ui::PumpEvents(50);
    wxUIActionSimulator input;
    input.MouseMove(control->GetScreenPosition() + offset);
    ui::PumpEvents(20);
    input.MouseClick();
}

inline void Click(wxWindow* control)
{
    ClickAt(control, wxPoint(control->GetSize().x / 2, control->GetSize().y / 2));
}

// Clicks until done() holds (a click may reach the window before the control under it listens).
inline bool ClickUntil(wxWindow* control, const std::function<bool()>& done, const wxPoint* offset = nullptr)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (offset)
            ClickAt(control, *offset);
        else
            Click(control);
        if (platform::WaitPumping(2000, done))
            return true;
    }
    return false;
}

// Puts text into an edit with the keyboard: a click for the focus, select all, the text; again
// until the edit holds it.
inline bool TypeInto(wxTextCtrl* edit, const std::string& text)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        Click(edit);
        if (!platform::WaitPumping(2000, [edit] { return edit->HasFocus(); }))
            continue;
        wxUIActionSimulator input;
        input.Char('a', wxMOD_CONTROL);
        ui::PumpEvents(20);
        if (text.empty())
            input.Char(WXK_BACK);
        else
            input.Text(text.c_str());
        if (platform::WaitPumping(2000, [&] { return edit->GetValue().ToStdString() == text; }))
            return true;
    }
    return false;
}

// Each of the target entry's fields typed from a dotted text ("" empties a field).
inline bool TypeTarget(tooldialogs::CIPAddr4Ctrl* entry, const std::vector<std::string>& fields)
{
    for (std::size_t i = 0; i < fields.size() && i < tooldialogs::IPADDR4_FIELDS; ++i)
        if (!TypeInto(entry->Field(static_cast<int>(i)), fields[i]))
            return false;
    return true;
}

// The first line of the adapter list, clicked until it is selected.
inline bool ClickAdapterLine(CStreamwardDlg& dialog, int line)
{
    auto* list = dialog.Control<wxListBox>(IDC_STREAMWARD_NETWORKS);
    const wxPoint offset(30, 8 + line * 18);
    return list && ClickUntil(
                       list, [list, line] { return list->GetSelection() == line; }, &offset);
}

// The mode list's entry chosen as its drop-down gives it: the selection and its notification.
inline void ChooseMode(CStreamwardDlg& dialog, int entry)
{
    auto* modes = dialog.Control<wxComboBox>(IDC_STREAMWARD_MODE);
    modes->SetSelection(entry);
    wxCommandEvent chosen(wxEVT_COMBOBOX, IDC_STREAMWARD_MODE);
    chosen.SetEventObject(modes);
    chosen.SetInt(entry);
    modes->GetEventHandler()->ProcessEvent(chosen);
}

inline wxDialog* TopModal()
{
    wxDialog* top = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal() && !d->IsBeingDeleted())
            top = d;
    return top;
}

// Runs script from the dialog's own modal loop, then ends the dialog if the script did not.
inline void RunWithScript(CStreamwardDlg& dialog, const std::function<void()>& script)
{
    ui::CallbackTimer once([&] {
        script();
        if (!dialog.HasEnded())
            dialog.EndDialog(ui::IDCANCEL);
    });
    once.StartOnce(50);
    dialog.RunModal();
}

inline std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A user main folder of the test's own, named in the settings store; removed when it goes.
class UserFolder {
public:
    explicit UserFolder(const std::string& tag)
        : m_main(platform::test::ScratchFolder() + "/" + platform::test::UniqueName(tag))
    {
        std::filesystem::create_directories(m_main + "/System/ApplData");
        platform::RegistryStore::CreateKey(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY);
        platform::RegistryStore::WriteValue(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY,
                                            USER_MAIN_FOLDER_VALUE, platform::RegValue::FromString(m_main));
    }
    ~UserFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_main, ignored);
    }
    const std::string& Main() const { return m_main; }
    std::string SettingsFile() const { return m_main + "/System/ApplData/" + SACN_INIT_FILE_NAME; }

private:
    std::string m_main;
};

}  // namespace streamward::testing
