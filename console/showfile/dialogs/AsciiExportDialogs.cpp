/*
 * Puts up the two dialogs of an export to a light-cue text file: the first takes the options and a
 * file, the second runs the export and shows how it went. OK in the first reads the options, then
 * asks for the file, and ends the dialog only when one was chosen. The second gets show, path,
 * dialect, options and library calls in its constructor and does all its work while it is being
 * initialised, so these must be ready before it opens.
 */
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
// The size comes separately because sizeof cannot be used on an array declared without a length.
extern const std::size_t SHOW_DIALOG_TEXT_685_SIZE;

using namespace facepack;

const int CASCIIExportDialog::TEMPLATE_ENTRY = IDD_EXPORT_ASCII_CUES_ENTRY;
const int CExportASCDialog::TEMPLATE_ENTRY = IDD_EXPORT_ASC_SHOW_ENTRY;

namespace {

constexpr int EXPORT_WAIT_MS = 150;
// Ties each check box to its option bit.
constexpr std::array<AsciiOptionCheck, 4> OPTION_CHECKS = {{{IDC_ASCII_EXPORT_CUES, ASCII_EXPORT_CUES},
                                                            {IDC_ASCII_EXPORT_GROUPS, ASCII_EXPORT_GROUPS},
                                                            {IDC_ASCII_EXPORT_SUBMASTERS, ASCII_EXPORT_SUBMASTERS},
                                                            {IDC_ASCII_EXPORT_PATCH, ASCII_EXPORT_PATCH}}};

// The list of name and pattern pairs ends with two NULs: the one written last and the literal's
// own. It must be passed on as an array, since a string made from it would stop at the first NUL.
constexpr char ASCII_FILTER[] = "AsciiLightCue Files (*.ASC)\0*.ASC\0";

bool PanelkitSaveBox(wxWindow* owner, const std::string& startFolder, const std::string& initialName,
                     ChosenShowFile& chosen)
{
    const FileBoxSpec spec{"Export Show to ASCII Light Cue File ...", ASCII_FILTER, initialName.c_str(), "ASC"};
    return RunFileBox(owner, ShowFileBoxKind::Save, spec, startFolder, chosen);
}

}  // namespace

// Returns a pointer into a static buffer, which stays valid after the call and is shared by all
// callers.
const char* AsciiExportInfoText()
{
    static AsciiDialogTextBuffer shared;
    return CopyAsciiDialogText(SHOW_DIALOG_TEXT_685, SHOW_DIALOG_TEXT_685_SIZE, shared);
}

CASCIIExportDialog::CASCIIExportDialog(const StartupScreen& screen, const ShowObject* show, const std::string& showName,
                                       ProgramSetup2035& setup)
    : CAsciiOptionsDialog(screen, TEMPLATE_ENTRY, setup, SETUP_FOLDER_ASCII_EXPORT, IDC_ASCII_EXPORT_DIALECT,
                          OPTION_CHECKS, ASCII_EXPORT_ALL),
      m_show(show), m_showName(showName)
{
}

bool CASCIIExportDialog::OnInitDialog()
{
    if (m_show == nullptr || !CShowDialog::OnInitDialog())
        return false;
    ShowOptions(IDC_ASCII_EXPORT_INFO, AsciiExportInfoText());
    return true;
}

void CASCIIExportDialog::OnOK()
{
    TakeShownOptions();
    ChosenShowFile chosen;
    if (!PanelkitSaveBox(this, StartFolder(), m_showName, chosen))
        return;  // no file: the dialog stays open
    EndWithFile(chosen);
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

// Runs the whole export before returning. A failed export still returns true, so that the dialog
// can show the outcome.
bool CExportASCDialog::OnInitDialog()
{
    if (!CShowDialog::OnInitDialog())
        return false;
    // Only a busy cursor started here is ended here; one set by the caller stays.
    const bool cursorMine = !wxIsBusy();
    if (cursorMine)
        wxBeginBusyCursor();
    // Handles waiting messages first, so the dialog can be drawn before the export holds up the
    // thread.
    WaitPumpingMessages(EXPORT_WAIT_MS);
    // Without library calls the test stops at the null check, so the pointer is not followed and
    // the result is a failure.
    m_succeeded = m_calls != nullptr && RunAsciiExport(m_exporter, m_show, m_path.c_str(), m_name.c_str(), m_dialect,
                                                       m_options, *m_calls) == 1;
    // No export ran to set the count, and the label below shows it in either case.
    if (!m_calls)
        m_exporter.lineCount = 0;
    if (wxWindow* show = Control(IDC_EXPORT_ASC_SHOW))
        show->SetLabel(wxString::FromUTF8(platform::Cp1252ToUtf8(m_name)));
    if (wxWindow* lines = Control(IDC_EXPORT_ASC_LINES))
        lines->SetLabel(wxString::Format("%d", m_exporter.lineCount));
    ShowAsciiOutcome(Control<CStaticTextExtend>(IDC_EXPORT_ASC_STATUS), m_succeeded);
    WaitPumpingMessages(EXPORT_WAIT_MS);
    if (cursorMine)
        wxEndBusyCursor();
    RestoreSavedCursor();
    return true;
}
