/*
 * Shows the start options in a dialog, loading them from the shared DesktopValues and the current
 * user's settings and storing them again on OK. Create picks the control classes and builds the
 * window, OnInitDialog fills the controls, and OnOK reads them back. The two check boxes are bits
 * of one StartOptions number, while the screen size is a separate stored value whose number is
 * also the row in the list. After OK, the caller learns through RestartNeeded whether the size
 * changed.
 */
#include "console/startdialog/StartOptionsDialog.h"

#include <wx/choice.h>

#include <optional>
#include <utility>

#include "platform/RegistryRoutines.h"
#include "console/desktop/DesktopFrame.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/prompts/PanelkitLink.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/keys/ConsoleKeys.h"
#include "platform/RegistryStore.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"

using namespace facepack;

// An index into the dialogIds table of the StartupScreen, not a dialog id itself.
const int CStartOptionsDialog::TEMPLATE_ENTRY = IDD_START_OPTIONS_ENTRY;

namespace {

void ErrorBox(const char* utf8)
{
    // The texts are UTF-8 with accented letters, so they are converted first. The temporary string
    // lives until the call returns, which keeps the c_str pointer valid.
    PanelkitErrorBox(platform::Utf8ToCp1252(utf8).c_str());
}

// GlobalScreenSize as the user's settings hold it: a 4-byte number, or nothing.
std::optional<uint32_t> ReadStoredScreenSize()
{
    platform::RegValue value;
    // A missing value, another type and a wrong length all end as nullopt, so AsDword only runs on
    // four bytes of the right type.
    if (platform::RegistryStore::ReadValue(platform::RegHive::CurrentUser, BREVANTOR_USER_SETTINGS_KEY,
                                           "GlobalScreenSize", value) != platform::RegResult::Ok ||
        value.type != platform::RegType::Dword || value.data.size() != 4)
        return std::nullopt;
    return value.AsDword();
}

}  // namespace

bool CStartOptionsDialog::Create(wxWindow* parent)
{
    // Both pointers are dereferenced below, so nothing is built without them.
    if (!m_screen.pack || !m_screen.dialogIds)
        return false;
    // The classes are set before CreateFromTemplate builds the controls; OnInitDialog and OnOK
    // later look these ids up by the same types.
    SetControlClass(IDC_START_OPTIONS_TOPMOST, ConsoleControlClass<CXOwnerDrawCheck>());
    SetControlClass(IDC_START_OPTIONS_WINDOWS_PATHS, ConsoleControlClass<CXOwnerDrawCheck>());
    // A list to choose from, without a text field: no caret, and the toolkit opens it as a menu over
    // the field rather than a list dropped over the start dialog's buttons.
    SetControlClass(IDC_START_OPTIONS_SCREEN_SIZE, [](const ui::ControlPlace& place) -> wxWindow* {
        return new wxChoice(place.host, place.tmpl.id, place.pos, place.size);
    });
    if (!CreateFromTemplate(parent, *m_screen.pack, m_screen.dialogIds[TEMPLATE_ENTRY]))
        return false;
    SetQuickHelpPage(this, START_HELP_PAGE, &m_desktop);
    return true;
}

bool CStartOptionsDialog::OnInitDialog()
{
    if (!CConsoleDialog::OnInitDialog())
        return false;
    DisableConsoleKeys();
    m_topmost = (m_desktop.StartOptions & START_OPTION_FULL_SCREEN) ? 1 : 0;
    m_windowsPaths = (m_desktop.StartOptions & START_OPTION_WINDOWS_PATHS) ? 1 : 0;
    const std::pair<int, int> checks[] = {{IDC_START_OPTIONS_TOPMOST, m_topmost},
                                          {IDC_START_OPTIONS_WINDOWS_PATHS, m_windowsPaths}};
    for (const auto& [id, state] : checks)
        if (auto* check = Control<CXOwnerDrawCheck>(id)) {
            check->SetColourIndex(1);
            check->SetChecked(state);
        }

    auto* combo = Control<wxChoice>(IDC_START_OPTIONS_SCREEN_SIZE);
    if (combo)
        for (const char* text : SCREEN_SIZE_TEXTS)
            combo->Append(wxString::FromUTF8(text));
    // Zero is set before the read, so a failed read leaves the shared value at "Auto" instead of
    // an older size.
    m_desktop.GlobalScreenSize = 0;
    const std::optional<uint32_t> stored = ReadStoredScreenSize();
    if (!stored) {
        ErrorBox(START_OPTIONS_TEXT_READ_ERROR);
        return false;
    }
    // A stored 3 selects "1280x1024 (SXGA)". A stored 7 selects nothing, yet GlobalScreenSize
    // still becomes 7.
    m_desktop.GlobalScreenSize = static_cast<int32_t>(*stored);
    // A stored value outside the five leaves the combo without a selection.
    if (combo)
        combo->SetSelection(*stored < SCREEN_SIZE_TEXTS.size() ? static_cast<int>(*stored) : wxNOT_FOUND);
    m_restart = 0;
    return true;
}

void CStartOptionsDialog::OnOK()
{
    // If a check box does not exist, its member keeps the state loaded by OnInitDialog, and that
    // bit is written back unchanged.
    if (auto* check = Control<CXOwnerDrawCheck>(IDC_START_OPTIONS_TOPMOST))
        m_topmost = check->Checked();
    if (auto* check = Control<CXOwnerDrawCheck>(IDC_START_OPTIONS_WINDOWS_PATHS))
        m_windowsPaths = check->Checked();
    // Both bits are cleared first and the other bits are kept. With 0x1 and 0x100 as the two bits,
    // 0x105 becomes 0x4, and ticking only the file paths box gives 0x104.
    uint32_t options = m_desktop.StartOptions & ~(START_OPTION_FULL_SCREEN | START_OPTION_WINDOWS_PATHS);
    if (m_topmost)
        options |= START_OPTION_FULL_SCREEN;
    if (m_windowsPaths)
        options |= START_OPTION_WINDOWS_PATHS;
    m_desktop.StartOptions = options;
    if (WriteUserSettingDword("StartOptions", options) != 1)
        ErrorBox(START_OPTIONS_TEXT_WRITE_ERROR);

    auto* combo = Control<wxChoice>(IDC_START_OPTIONS_SCREEN_SIZE);
    int32_t chosen = combo ? combo->GetSelection() : wxNOT_FOUND;
    if (chosen == wxNOT_FOUND) {
        ErrorBox(START_OPTIONS_TEXT_WRITE_ERROR);
        chosen = -1;
    }
    // No choice is not a new size: -1 would be written and read back as "Auto" at the next start.
    if (chosen >= 0 && chosen != m_desktop.GlobalScreenSize) {
        // Going from 0 to row 4 stores 4 and sets the flag; confirming the same row writes nothing
        // here and leaves the flag at 0.
        m_desktop.GlobalScreenSize = chosen;
        if (WriteUserSettingDword("GlobalScreenSize", static_cast<uint32_t>(chosen)) != 1)
            ErrorBox(START_OPTIONS_TEXT_WRITE_ERROR);
        m_restart = 1;
    }
    EndDialog(ui::IDOK);
}
