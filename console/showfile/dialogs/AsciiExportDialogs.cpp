#include "console/showfile/dialogs/AsciiExportDialogs.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <cstring>

#include "console/core/UiWait.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/StaticListControls.h"
#include "cuetext/ascii/AsciiCueReader.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/WindowMessages.h"

extern const unsigned char SHOW_DIALOG_TEXT_685[];
extern const std::size_t SHOW_DIALOG_TEXT_685_SIZE;

using namespace facepack;

const int CASCIIExportDialog::TEMPLATE_ENTRY = IDD_EXPORT_ASCII_CUES_ENTRY;
const int CExportASCDialog::TEMPLATE_ENTRY = IDD_EXPORT_ASC_SHOW_ENTRY;

namespace {

constexpr std::size_t DIALOG_TEXT_MAX = 64000;
constexpr int EXPORT_WAIT_MS = 150;
constexpr const char* DIALECT_NAMES[] = {"Standard ASC", "Avab Presto", "Avab Congo"};

struct OptionCheck {
    int id;
    int bit;
};
constexpr OptionCheck OPTION_CHECKS[] = {{IDC_ASCII_EXPORT_CUES, ASCII_EXPORT_CUES},
                                         {IDC_ASCII_EXPORT_GROUPS, ASCII_EXPORT_GROUPS},
                                         {IDC_ASCII_EXPORT_SUBMASTERS, ASCII_EXPORT_SUBMASTERS},
                                         {IDC_ASCII_EXPORT_PATCH, ASCII_EXPORT_PATCH}};

// "Status :": bold on the button face, green or dark red (COLORREF, blue in the high byte).
constexpr int STATUS_TEXT_STYLE = TEXT_STYLE_SYS_BACK | TEXT_STYLE_BOLD | TEXT_STYLE_KEEP_FONT;
constexpr uint32_t STATUS_SUCCESS_COLOR = 0x8000;
constexpr uint32_t STATUS_ERROR_COLOR = 0xA0;

constexpr char ASCII_FILTER[] = "AsciiLightCue Files (*.ASC)\0*.ASC\0";

bool PanelkitSaveBox(wxWindow* owner, const std::string& startFolder, const std::string& initialName,
                     ChosenShowFile& chosen)
{
    const FileBoxSpec spec{"Export Show to ASCII Light Cue File ...", ASCII_FILTER, initialName.c_str(), "ASC"};
    return RunFileBox(owner, ShowFileBoxKind::Save, spec, startFolder, chosen);
}

// The dialog's text as the edit shows it: UTF-8 with plain line ends.
wxString ShownText(const char* cp1252)
{
    std::string utf8 = platform::Cp1252ToUtf8(cp1252);
    std::string plain;
    for (char c : utf8)
        if (c != '\r')
            plain += c;
    return wxString::FromUTF8(plain);
}

}  // namespace

const char* AsciiExportInfoText()
{
    static char shared[DIALOG_TEXT_MAX + 1];
    if (SHOW_DIALOG_TEXT_685_SIZE < 1 || SHOW_DIALOG_TEXT_685_SIZE > DIALOG_TEXT_MAX)
        return nullptr;
    std::memcpy(shared, SHOW_DIALOG_TEXT_685, SHOW_DIALOG_TEXT_685_SIZE);
    shared[SHOW_DIALOG_TEXT_685_SIZE] = 0;
    return shared;
}

CASCIIExportDialog::CASCIIExportDialog(const StartupScreen& screen, const ShowObject* show, const std::string& showName,
                                       ProgramSetup2035& setup)
    : CShowDialog(screen, TEMPLATE_ENTRY, true), m_show(show), m_showName(showName), m_setup(setup)
{
}

bool CASCIIExportDialog::OnInitDialog()
{
    if (m_show == nullptr || !CShowDialog::OnInitDialog())
        return false;
    m_options = ASCII_EXPORT_ALL;
    m_dialect = ASCII_DIALECT_STANDARD;
    if (auto* info = Control<wxTextCtrl>(IDC_ASCII_EXPORT_INFO))
        if (const char* text = AsciiExportInfoText())
            info->ChangeValue(ShownText(text));
    if (auto* combo = Control<wxComboBox>(IDC_ASCII_EXPORT_DIALECT)) {
        combo->Clear();
        for (const char* name : DIALECT_NAMES)
            combo->Append(wxString::FromUTF8(name));
        combo->SetSelection(m_dialect);
    } else if (auto* choice = Control<wxChoice>(IDC_ASCII_EXPORT_DIALECT)) {
        choice->Clear();
        for (const char* name : DIALECT_NAMES)
            choice->Append(wxString::FromUTF8(name));
        choice->SetSelection(m_dialect);
    }
    ShowOptions();
    return true;
}

void CASCIIExportDialog::ShowOptions()
{
    for (const OptionCheck& check : OPTION_CHECKS)
        if (auto* box = Control<wxCheckBox>(check.id))
            box->SetValue((m_options & check.bit) != 0);
}

void CASCIIExportDialog::OnCommand(int id, int code)
{
    for (const OptionCheck& check : OPTION_CHECKS)
        if (id == check.id && code == ui::BN_CLICKED) {
            auto* box = Control<wxCheckBox>(check.id);
            if (box && box->GetValue())
                m_options |= check.bit;
            else
                m_options &= ~check.bit;
            return;
        }
    if (id == IDC_ASCII_EXPORT_DIALECT && code == ui::CBN_SELCHANGE) {
        int selection = -1;
        if (auto* combo = Control<wxComboBox>(id))
            selection = combo->GetSelection();
        else if (auto* choice = Control<wxChoice>(id))
            selection = choice->GetSelection();
        if (selection >= ASCII_DIALECT_STANDARD && selection <= ASCII_DIALECT_AVAB_CONGO)
            m_dialect = selection;
        return;
    }
    CShowDialog::OnCommand(id, code);
}

void CASCIIExportDialog::OnOK()
{
    // The options as the checks show them when the export is asked for.
    for (const OptionCheck& check : OPTION_CHECKS)
        if (auto* box = Control<wxCheckBox>(check.id))
            m_options = box->GetValue() ? (m_options | check.bit) : (m_options & ~check.bit);
    const char* folder = m_setup.folders[SETUP_FOLDER_ASCII_EXPORT];
    const std::string start = platform::Cp1252ToUtf8(std::string(folder, strnlen(folder, PROGRAM_SETUP_PATH_SIZE)));
    ChosenShowFile chosen;
    if (!PanelkitSaveBox(this, start, m_showName, chosen))
        return;  // no file: the dialog stays open
    char* kept = m_setup.folders[SETUP_FOLDER_ASCII_EXPORT];
    std::memset(kept, 0, PROGRAM_SETUP_PATH_SIZE);
    std::strncpy(kept, chosen.folder.c_str(), PROGRAM_SETUP_PATH_SIZE - 1);
    m_filePath = platform::Cp1252ToUtf8(chosen.path);
    m_fileName = chosen.title;
    EndDialog(ui::IDOK);
}

CExportASCDialog::CExportASCDialog(const StartupScreen& screen, const ShowObject* show, const std::string& name,
                                   const std::string& path, int dialect, int options, const CueforgeCalls* calls)
    : CShowDialog(screen, TEMPLATE_ENTRY, true), m_show(show), m_name(name), m_path(path), m_dialect(dialect),
      m_options(options), m_calls(calls)
{
}

void CExportASCDialog::SetControlClasses()
{
    SetControlClass(IDC_EXPORT_ASC_STATUS, ConsoleControlClass<CStaticTextExtend>());
}

bool CExportASCDialog::OnInitDialog()
{
    if (!CShowDialog::OnInitDialog())
        return false;
    const bool cursorMine = !wxIsBusy();
    if (cursorMine)
        wxBeginBusyCursor();
    WaitPumpingMessages(EXPORT_WAIT_MS);
    m_succeeded = m_calls != nullptr && RunAsciiExport(m_exporter, m_show, m_path.c_str(), m_name.c_str(), m_dialect,
                                                       m_options, *m_calls) == 1;
    if (!m_calls)
        m_exporter.lineCount = 0;
    if (wxWindow* show = Control(IDC_EXPORT_ASC_SHOW))
        show->SetLabel(wxString::FromUTF8(platform::Cp1252ToUtf8(m_name)));
    if (wxWindow* lines = Control(IDC_EXPORT_ASC_LINES))
        lines->SetLabel(wxString::Format("%d", m_exporter.lineCount));
    if (auto* status = Control<CStaticTextExtend>(IDC_EXPORT_ASC_STATUS)) {
        status->SetTextStyle(STATUS_TEXT_STYLE, 0, m_succeeded ? STATUS_SUCCESS_COLOR : STATUS_ERROR_COLOR);
        status->SetLabel(m_succeeded ? "SUCCESS" : "ERROR");
    }
    WaitPumpingMessages(EXPORT_WAIT_MS);
    if (cursorMine)
        wxEndBusyCursor();
    RestoreSavedCursor();
    return true;
}
