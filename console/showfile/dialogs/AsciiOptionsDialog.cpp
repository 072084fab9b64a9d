/*
 * Keeps a word of option bits and a dialect number in step with a dialog's check boxes and dialect
 * list, then hands back the file chosen. ShowOptions resets both values and fills the controls,
 * OnCommand follows each click, and TakeShownOptions reads the controls once more. EndWithFile
 * stores the result and closes the dialog. The settings record belongs to the caller and is
 * changed in place, so it must outlive the dialog.
 */
#include "console/showfile/dialogs/AsciiOptionsDialog.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include <cstring>

#include "console/screen/ControlCodes.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/StaticListControls.h"
#include "cuetext/ascii/AsciiCueReader.h"
#include "platform/TextCodec.h"

namespace {

// The position in this list is the dialect number, since the selected index is used directly as
// m_dialect; the order must match the ASCII_DIALECT_ constants.
constexpr const char* DIALECT_NAMES[] = {"Standard ASC", "Avab Presto", "Avab Congo"};
constexpr int STATUS_TEXT_STYLE = TEXT_STYLE_SYS_BACK | TEXT_STYLE_BOLD | TEXT_STYLE_KEEP_FONT;
// COLORREF, blue in the high byte.
constexpr uint32_t STATUS_SUCCESS_COLOR = 0x8000;
constexpr uint32_t STATUS_ERROR_COLOR = 0xA0;

}  // namespace

wxString AsciiDialogText(std::string_view cp1252)
{
    const std::string utf8 = platform::Cp1252ToUtf8(std::string(cp1252));
    std::string plain;
    plain.reserve(utf8.size());
    // Bytes of a multi-byte UTF-8 character are all 0x80 or above, so dropping '\r' after the
    // conversion can't split one. "A\r\nB" becomes "A\nB".
    for (char c : utf8)
        if (c != '\r')
            plain += c;
    return wxString::FromUTF8(plain);
}

const char* CopyAsciiDialogText(const unsigned char* text, std::size_t size, AsciiDialogTextBuffer& buffer)
{
    // A size of exactly 64000 still fits: its terminator goes to index 64000, the last of the
    // buffer. A refusal leaves the buffer untouched.
    if (size < 1 || size > ASCII_DIALOG_TEXT_MAX)
        return nullptr;
    std::memcpy(buffer.data(), text, size);
    buffer[size] = 0;
    return buffer.data();
}

void ShowAsciiOutcome(CStaticTextExtend* status, bool succeeded)
{
    if (status == nullptr)
        return;
    status->SetTextStyle(STATUS_TEXT_STYLE, 0, succeeded ? STATUS_SUCCESS_COLOR : STATUS_ERROR_COLOR);
    status->SetLabel(succeeded ? "SUCCESS" : "ERROR");
}

CAsciiOptionsDialog::CAsciiOptionsDialog(const StartupScreen& screen, int entry, ProgramSetup2035& setup, int folder,
                                         int dialectId, const std::array<AsciiOptionCheck, 4>& checks, int allOptions)
    : CShowDialog(screen, entry, true), m_setup(setup), m_folder(folder), m_dialectId(dialectId), m_checks(checks),
      m_allOptions(allOptions), m_options(allOptions)
{
}

void CAsciiOptionsDialog::ShowOptions(int infoId, const char* infoText)
{
    m_options = m_allOptions;
    m_dialect = ASCII_DIALECT_STANDARD;
    if (auto* info = Control<wxTextCtrl>(infoId))
        if (infoText != nullptr)
            info->ChangeValue(AsciiDialogText(infoText));
    if (auto* combo = Control<wxComboBox>(m_dialectId)) {
        combo->Clear();
        for (const char* name : DIALECT_NAMES)
            combo->Append(wxString::FromUTF8(name));
        combo->SetSelection(m_dialect);
    } else if (auto* choice = Control<wxChoice>(m_dialectId)) {
        choice->Clear();
        for (const char* name : DIALECT_NAMES)
            choice->Append(wxString::FromUTF8(name));
        choice->SetSelection(m_dialect);
    }
    ShowChecks();
}

void CAsciiOptionsDialog::ShowChecks()
{
    // A box is checked when its bit is set: with options 5, bit 4 shows checked and bit 2
    // unchecked.
    for (const AsciiOptionCheck& check : m_checks)
        if (auto* box = Control<wxCheckBox>(check.id))
            box->SetValue((m_options & check.bit) != 0);
}

int CAsciiOptionsDialog::ShownDialect() const
{
    // -1 stands for no control as well as no selection; it fails the range test below, so the
    // dialect held so far is kept.
    int selection = -1;
    if (auto* combo = Control<wxComboBox>(m_dialectId))
        selection = combo->GetSelection();
    else if (auto* choice = Control<wxChoice>(m_dialectId))
        selection = choice->GetSelection();
    return selection >= ASCII_DIALECT_STANDARD && selection <= ASCII_DIALECT_AVAB_CONGO ? selection : m_dialect;
}

void CAsciiOptionsDialog::OnCommand(int id, int code)
{
    for (const AsciiOptionCheck& check : m_checks)
        if (id == check.id && code == ui::BN_CLICKED) {
            // The state is read from the box, not toggled, so a repeated click event can't put the
            // bit out of step.
            auto* box = Control<wxCheckBox>(check.id);
            if (box && box->GetValue())
                m_options |= check.bit;
            else
                m_options &= ~check.bit;
            return;
        }
    if (id == m_dialectId && code == ui::CBN_SELCHANGE) {
        m_dialect = ShownDialect();
        return;
    }
    CShowDialog::OnCommand(id, code);
}

void CAsciiOptionsDialog::TakeShownOptions()
{
    // Unlike in OnCommand, a check whose control is missing keeps its bit here.
    for (const AsciiOptionCheck& check : m_checks)
        if (auto* box = Control<wxCheckBox>(check.id))
            m_options = box->GetValue() ? (m_options | check.bit) : (m_options & ~check.bit);
    m_dialect = ShownDialect();
}

std::string CAsciiOptionsDialog::StartFolder() const
{
    // The length is bounded by the field, so a folder filling it without a terminator isn't read
    // past its end.
    const char* folder = m_setup.folders[m_folder];
    return platform::Cp1252ToUtf8(std::string(folder, strnlen(folder, PROGRAM_SETUP_PATH_SIZE)));
}

void CAsciiOptionsDialog::EndWithFile(const ChosenShowFile& chosen)
{
    char* kept = m_setup.folders[m_folder];
    // Clearing the field and copying at most one byte less than its size keeps it terminated; a
    // longer folder is cut.
    std::memset(kept, 0, PROGRAM_SETUP_PATH_SIZE);
    std::strncpy(kept, chosen.folder.c_str(), PROGRAM_SETUP_PATH_SIZE - 1);
    m_filePath = platform::Cp1252ToUtf8(chosen.path);
    m_fileName = chosen.title;
    EndDialog(ui::IDOK);
}
