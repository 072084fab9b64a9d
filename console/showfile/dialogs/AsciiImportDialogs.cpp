/*
 * Lets the operator choose a light-cue file and what to take from it, then reads it into a show.
 * The options dialog stores the dialect and the checked kinds, and ends only when the open box
 * returns a file. The progress dialog does the whole import inside OnInitDialog: it prepares the
 * import, runs it, tells the owner the result and then fills the labels and lists from the
 * AsciiImport it owns. Both lists draw from that object's line stores. The failure boxes come
 * later, through a command the dialog posts to itself.
 */
#include "console/showfile/dialogs/AsciiImportDialogs.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <cstring>

#include "console/core/UiWait.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/StaticListControls.h"
#include "cuetext/ascii/AsciiCueReader.h"
#include "platform/MessageNumbers.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/WindowHandle.h"
#include "ui/WindowMessages.h"

extern const unsigned char SHOW_DIALOG_TEXT_683[];
extern const std::size_t SHOW_DIALOG_TEXT_683_SIZE;

using namespace facepack;

const int CASCIIImportDialog::TEMPLATE_ENTRY = IDD_IMPORT_ASCII_CUES_ENTRY;
const int CImportASCDialog::TEMPLATE_ENTRY = IDD_IMPORT_ASC_SHOW_ENTRY;

namespace {

constexpr int REPORT_WAIT_MS = 400;
// Each check box is paired with the option bit it stands for; the base dialog gets the table.
constexpr std::array<AsciiOptionCheck, 4> OPTION_CHECKS = {{{IDC_ASCII_IMPORT_CUES, ASCII_IMPORT_CUES},
                                                            {IDC_ASCII_IMPORT_GROUPS, ASCII_IMPORT_GROUPS},
                                                            {IDC_ASCII_IMPORT_SUBMASTERS, ASCII_IMPORT_SUBMASTERS},
                                                            {IDC_ASCII_IMPORT_PATCH, ASCII_IMPORT_PATCH}}};

// The lists: the console's list font on the system window colours.
constexpr int LIST_TEXT_STYLE = TEXT_STYLE_GIVEN_FONT | TEXT_STYLE_SYS_BACK | TEXT_STYLE_SYS_TEXT;

// Description and pattern each end with a NUL, and the literal's own NUL after them closes the
// list.
constexpr char ASCII_FILTER[] = "AsciiLightCue Files (*.ASC)\0*.ASC\0";

bool PanelkitOpenBox(wxWindow* owner, const std::string& startFolder, ChosenShowFile& chosen)
{
    const FileBoxSpec spec{"Import Show from ASCII Light Cue file ...", ASCII_FILTER, "", nullptr};
    return RunFileBox(owner, ShowFileBoxKind::Open, spec, startFolder, chosen);
}

// The list's rows drawn from a line store as they are shown.
void ShowStore(CListBoxExtend* list, const AsciiLineStore& store)
{
    if (list == nullptr)
        return;
    // The store is captured by reference and its rows are read when drawn, so it must outlive the
    // list's use of it. The count is taken now, so this comes after the import has filled the
    // store.
    list->SetItemSource([&store](size_t item) { return AsciiDialogText(store.Line(item)); }, store.Count());
}

}  // namespace

const char* AsciiImportInfoText()
{
    // One static buffer serves every call, so the returned pointer stays valid but its text is
    // written anew by the next call.
    static AsciiDialogTextBuffer shared;
    return CopyAsciiDialogText(SHOW_DIALOG_TEXT_683, SHOW_DIALOG_TEXT_683_SIZE, shared);
}

CASCIIImportDialog::CASCIIImportDialog(const StartupScreen& screen, ProgramSetup2035& setup)
    : CAsciiOptionsDialog(screen, TEMPLATE_ENTRY, setup, SETUP_FOLDER_ASCII_IMPORT, IDC_ASCII_IMPORT_DIALECT,
                          OPTION_CHECKS, ASCII_IMPORT_ALL)
{
}

bool CASCIIImportDialog::OnInitDialog()
{
    if (!CShowDialog::OnInitDialog())
        return false;
    ShowOptions(IDC_ASCII_IMPORT_INFO, AsciiImportInfoText());
    return true;
}

void CASCIIImportDialog::OnOK()
{
    // The controls are read before the box opens, so the choices are kept even when the box is
    // cancelled.
    TakeShownOptions();
    ChosenShowFile chosen;
    if (!PanelkitOpenBox(this, StartFolder(), chosen))
        return;  // no file: the dialog stays open
    EndWithFile(chosen);
}

CImportASCDialog::CImportASCDialog(const StartupScreen& screen, ShowObject* show, const std::string& name,
                                   const std::string& path, int dialect, int options, FinishHook finish)
    : CShowDialog(screen, TEMPLATE_ENTRY, true), m_show(show), m_name(name), m_path(path), m_dialect(dialect),
      m_options(options), m_finish(std::move(finish)), m_import(std::make_unique<AsciiImport>())
{
}

CImportASCDialog::~CImportASCDialog()
{
    // Covers a dialog that was never opened. After OnInitDialog this is the second call on the
    // same reader, so freeing has to allow that.
    FreeAsciiCueBuffer(m_import->reader);
}

void CImportASCDialog::SetControlClasses()
{
    // OnInitDialog and the scrolling ask for these controls by these types, so the classes have to
    // be set before the controls are made.
    SetControlClass(IDC_IMPORT_ASC_STATUS, ConsoleControlClass<CStaticTextExtend>());
    SetControlClass(IDC_IMPORT_ASC_MESSAGES, CListBoxExtend::Class());
    SetControlClass(IDC_IMPORT_ASC_RAW_LINES, CListBoxExtend::Class());
}

bool CImportASCDialog::OnInitDialog()
{
    if (!CShowDialog::OnInitDialog())
        return false;
    AsciiImport& import = *m_import;
    auto* messages = Control<CListBoxExtend>(IDC_IMPORT_ASC_MESSAGES);
    auto* rawLines = Control<CListBoxExtend>(IDC_IMPORT_ASC_RAW_LINES);
    const wxFont font = MakeListFont();
    for (CListBoxExtend* list : {messages, rawLines})
        if (list) {
            list->SetTextStyle(LIST_TEXT_STYLE, 0, 0, &font);
            list->Clear();
        }
    if (rawLines)
        rawLines->Disable();  // it only scrolls to the selected message's line
    if (wxWindow* show = Control(IDC_IMPORT_ASC_SHOW))
        show->SetLabel(AsciiDialogText(m_name));
    if (wxWindow* status = Control(IDC_IMPORT_ASC_STATUS))
        status->SetLabel("");
    // The busy cursor is ended here only if it was begun here; a caller's own busy state is left
    // alone.
    const bool cursorMine = !wxIsBusy();
    if (cursorMine)
        wxBeginBusyCursor();
    BeginAsciiImport(import, m_show, m_name.c_str(), m_path.c_str(), m_dialect, m_options);
    // Without a show nothing is run, but the result is set to a failure, so the hook and the
    // status still report one.
    if (m_show != nullptr) {
        SetAsciiImportCallbacks(import);
        RunAsciiImport(import);
    } else {
        import.result = ASCII_IMPORT_LOAD_FAILED;
    }
    // The owner finishes or abandons the show here, before the outcome is displayed. Nothing below
    // uses m_show, so the owner is free to let go of it.
    if (m_finish)
        m_finish(Succeeded());
    ShowAsciiOutcome(Control<CStaticTextExtend>(IDC_IMPORT_ASC_STATUS), Succeeded());
    // strnlen bounds the text by the array, which may be full and have no NUL.
    if (wxWindow* source = Control(IDC_IMPORT_ASC_SOURCE))
        source->SetLabel(
            AsciiDialogText(std::string_view(import.sourceText, strnlen(import.sourceText, sizeof import.sourceText))));
    if (wxWindow* lines = Control(IDC_IMPORT_ASC_LINES))
        lines->SetLabel(wxString::Format("%d", import.lines));
    ShowStore(messages, import.messages);
    ShowStore(rawLines, import.rawLines);
    if (messages && import.selectedMessage >= 0 && size_t(import.selectedMessage) < messages->Count()) {
        messages->SetSelection(int(import.selectedMessage));
        messages->ScrollToRow(size_t(import.selectedMessage));
    }
    // The lists go on drawing from the two stores after this, so the stores must not depend on the
    // reader's buffer.
    FreeAsciiCueBuffer(import.reader);
    ScrollRawLinesToMessage();
    if (cursorMine)
        wxEndBusyCursor();
    RestoreSavedCursor();
    // Posted and not called, so that OnInitDialog can return and the dialog can show before any
    // failure box stands in front of it.
    ui::PostUiMessage(Handle(), WM_CONSOLE_COMMAND, ASCII_IMPORT_REPORT_COMMAND, 0);
    return true;
}

void CImportASCDialog::ScrollRawLinesToMessage()
{
    auto* messages = Control<CListBoxExtend>(IDC_IMPORT_ASC_MESSAGES);
    auto* rawLines = Control<CListBoxExtend>(IDC_IMPORT_ASC_RAW_LINES);
    if (messages == nullptr || rawLines == nullptr)
        return;
    const int selected = messages->GetSelection();
    if (selected < 0 || size_t(selected) >= m_import->messages.Count())
        return;
    // The raw row is worked out from the message's text. For example "(000008)  0221 - W -
    // Invalid level" leads to row 6 in the import test. A negative or too large row leaves the
    // list where it is.
    const int64_t entry = AsciiRawLineOfMessage(m_import->messages.Line(size_t(selected)));
    if (entry >= 0 && size_t(entry) < rawLines->Count())
        rawLines->ScrollToRow(size_t(entry));
}

void CImportASCDialog::OnCommand(int id, int code)
{
    if (id == IDC_IMPORT_ASC_MESSAGES && code == ui::LBN_SELCHANGE) {
        ScrollRawLinesToMessage();
        return;
    }
    CShowDialog::OnCommand(id, code);
}

void CImportASCDialog::OnMessage(ui::UiMessageEvent& event)
{
    // Console commands end here whether or not they are the report; other messages go to the base
    // class.
    if (event.Id() == WM_CONSOLE_COMMAND) {
        if (event.WParam() == ASCII_IMPORT_REPORT_COMMAND)
            ReportFailures();
        return;
    }
    CShowDialog::OnMessage(event);
}

void CImportASCDialog::ReportFailures()
{
    const bool cursorMine = !wxIsBusy();
    if (cursorMine)
        wxBeginBusyCursor();
    // Messages are handled during the wait, so the dialog can paint its outcome before the first
    // box.
    WaitPumpingMessages(REPORT_WAIT_MS);
    if (cursorMine)
        wxEndBusyCursor();
    RestoreSavedCursor();
    const struct {
        int32_t failed;
        const char* text;
    } failures[] = {{m_import->cueFailed, ASCII_IMPORT_CUE_FAILED_TEXT},
                    {m_import->groupFailed, ASCII_IMPORT_GROUP_FAILED_TEXT},
                    {m_import->submasterFailed, ASCII_IMPORT_SUBMASTER_FAILED_TEXT}};
    // A nonzero field gives one box, whatever its value, in the order cue, group, submaster.
    for (const auto& failure : failures)
        if (failure.failed != 0)
            if (auto box = TheShowDialogBoxes().errorBox)
                box(platform::Utf8ToCp1252(failure.text).c_str());
    // Set last, and also when nothing failed: whoever waits for Reported() finds all boxes already
    // dealt with.
    m_reported = true;
}
