/*
 * Runs the start dialog and the chart window it leads to. The chart fills its controls first and
 * then opens the start dialog from its own initialisation; the button pressed there decides
 * between listening to a MIDI device and only listing notes. A received note, a choice in the
 * convention list and a click on the function header all end in ShowRows, which draws the rows of
 * one entry under the current function set. Texts are kept in code page 1252 and converted where
 * they enter or leave a control.
 */
#include "maintenance/Tonepeg/TonepegDlg.h"

#include "maintenance/Tonepeg/TonepegResources.h"
#include "platform/TextCodec.h"
#include "toolshared/dialogs/ToolDialogResources.h"
#include "toolshared/dialogs/ToolMessageDialog.h"

#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/window.h>

#include <utility>
#include <vector>

namespace tonepeg {

// \xe9 is the e with acute accent in code page 1252. A hex escape swallows each hex digit after
// it, so a text where a letter from a to f follows needs the literal split there.
const char* const START_DIALOG_TEXT = "S\xe9lectionnez le mode de fonctionnement :";
const char* const RECEIVER_PROMPT_TEXT =
    "D\xe9termine le protocole utilis\xe9 par votre dispositif Midi.\n\nJouez la note  C4  (Do 4e octave) sur votre "
    "dispositif Midi.\n(clavier, bouton, ...)";
const char* const LIST_ONLY_PROMPT_TEXT = "\nS\xe9lectionnez un protocole pour afficher la liste des notes.";

namespace {

// The detour through UTF-8 is needed because FromUTF8 gives an empty string for invalid input,
// which a raw 1252 accent would be.
wxString TextOf(const std::string& cp1252)
{
    return wxString::FromUTF8(platform::Cp1252ToUtf8(cp1252));
}

// The way back, so that texts read from a control compare equal to the 1252 constants.
std::string Cp1252Of(const wxString& text)
{
    return platform::Utf8ToCp1252(text.ToStdString(wxConvUTF8));
}

// Red is the lowest byte: 0x0000FF becomes (255, 0, 0).
wxColour ColourOf(uint32_t colorRef)
{
    return wxColour(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

// Both dialogs: black behind light grey text, the text's own background transparent.
void AnswerDialogColours(ui::CtlColors& colors)
{
    colors.back = ColourOf(DIALOG_BACK_COLOUR);
    colors.text = ColourOf(DIALOG_TEXT_COLOUR);
}

using NamedControls = std::vector<std::pair<const char*, wxWindow*>>;

// In test mode, after the window's first paint: "place:<name>:x,y,w,h" of each control named, then
// of the window itself, so that a test reads the controls' places once the last line is there.
void ReportPlacesOnce(bool& written, wxWindow* window, NamedControls controls)
{
    if (written || !tooldialogs::ToolTestMode())
        return;
    // Set before the report is queued, so a second paint arriving in between does not queue
    // another.
    written = true;
    controls.emplace_back("dialog", window);
    // Runs from the event loop after this function has returned, so the list is captured by value.
    window->CallAfter([controls] {
        for (const auto& [name, control] : controls) {
            if (control == nullptr)
                continue;
            const wxRect r = control->GetScreenRect();
            tooldialogs::ReportToolLine("place", name,
                                        std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                                            std::to_string(r.width) + "," + std::to_string(r.height));
        }
    });
}

// Column 0 stays a narrow strip without title or text; name, code and function are columns 1 to 3.
constexpr int NOTE_COLUMN_WIDTHS[] = {4, 80, 64, 288};
constexpr int FUNCTION_COLUMN = 3;

}  // namespace

bool CStartDialog::Create(wxWindow* parent)
{
    return CreateFromTemplate(parent, Resources(), IDD_TONEPEG_START);
}

bool CStartDialog::OnInitDialog()
{
    if (auto* text = Control(IDC_TONEPEG_START_TEXT))
        text->SetLabel(TextOf(START_DIALOG_TEXT));
    return ui::TemplateDialog::OnInitDialog();
}

void CStartDialog::OnCommand(int id, int code)
{
    // The button's id becomes the dialog's result, which RunStartDialog compares with the same two
    // ids.
    if ((id == IDC_TONEPEG_RECEIVER || id == IDC_TONEPEG_LIST_ONLY) && code == ui::BN_CLICKED) {
        EndDialog(id);
        return;
    }
    ui::TemplateDialog::OnCommand(id, code);
}

void CStartDialog::PaintClient(wxDC& dc)
{
    ui::TemplateDialog::PaintClient(dc);
    ReportPlacesOnce(m_placesWritten, this,
                     {{"receiver", Control(IDC_TONEPEG_RECEIVER)}, {"listonly", Control(IDC_TONEPEG_LIST_ONLY)}});
}

bool CStartDialog::OnCtlColor(ui::CtlColorKind, wxWindow*, ui::CtlColors& colors)
{
    AnswerDialogColours(colors);
    return true;
}

CTonepegDlg::CTonepegDlg() = default;

CTonepegDlg::~CTonepegDlg()
{
    // The MIDI callback holds the address of m_target, so the input is stopped while that member
    // still exists. This also runs in list-only mode, where the input was not started.
    StopReceiver();
}

bool CTonepegDlg::Create(wxWindow* parent)
{
    return CreateFromTemplate(parent, Resources(), IDD_TONEPEG);
}

wxListCtrl* CTonepegDlg::NoteList() const
{
    return Control<wxListCtrl>(IDC_TONEPEG_NOTES);
}

wxComboBox* CTonepegDlg::ConventionList() const
{
    return Control<wxComboBox>(IDC_TONEPEG_CONVENTION);
}

bool CTonepegDlg::OnInitDialog()
{
    if (wxIcon icon = ui::LoadIconResource(Resources(), IDI_TONEPEG); icon.IsOk())
        SetIcon(icon);
    wxComboBox* conventions = ConventionList();
    // Later methods use both controls without a null check, so the chart does not open without
    // them.
    if (conventions == nullptr || NoteList() == nullptr)
        return false;
    // Appended in index order: the position in the box is used directly as the ConventionEntry
    // value.
    for (const char* entry : CONVENTION_ENTRY_TEXTS)
        conventions->Append(TextOf(entry));
    conventions->SetSelection(ENTRY_NONE);
    SetUpNoteList();
    if (!ui::TemplateDialog::OnInitDialog())
        return false;
    // Comes last because the choice sets the selection and the prompt of controls that must be
    // ready by then.
    return RunStartDialog();
}

void CTonepegDlg::SetUpNoteList()
{
    wxListCtrl* list = NoteList();
    // Added to the existing flags, so the styles from the template stay.
    list->SetWindowStyleFlag(list->GetWindowStyleFlag() | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
    list->SetBackgroundColour(ColourOf(LIST_BACK_COLOUR));
    list->SetTextColour(ColourOf(DIALOG_TEXT_COLOUR));
    const char* titles[] = {"", "Note", "Code", FunctionSetOf(m_functionSet).title};
    for (int c = 0; c < 4; ++c)
        list->InsertColumn(c, titles[c], wxLIST_FORMAT_LEFT, NOTE_COLUMN_WIDTHS[c]);
    list->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& event) { OnFunctionColumnClick(event.GetColumn()); });
}

// The start dialog's choice fixes the mode; any other end of it closes the chart.
bool CTonepegDlg::RunStartDialog()
{
    // Stays at cancel if the start dialog cannot be created, which then closes the chart as well.
    int choice = ui::IDCANCEL;
    {
        // The inner scope destroys the start dialog before StartReceiver can open its error box.
        CStartDialog start;
        if (start.Create(this))
            choice = start.RunModal();
    }
    if (choice == IDC_TONEPEG_RECEIVER) {
        // Set before the input opens, because OnNotePlayed drops notes while this is 0.
        m_receiver = 1;
        return StartReceiver();
    }
    if (choice != IDC_TONEPEG_LIST_ONLY)
        return false;
    m_receiver = 0;
    // SetSelection sends no change event, so the list stays empty until the user picks an entry or
    // clicks the function header.
    ConventionList()->SetSelection(ENTRY_MIDDLE_C3);
    SetPrompt(LIST_ONLY_PROMPT_TEXT);
    return true;
}

bool CTonepegDlg::StartReceiver()
{
    // The target is filled in before Start, since the callback may use it from another thread as
    // soon as the port is open.
    m_target.window = Handle();
    m_target.receiver = true;
    const ReceiverStart start = m_input.Start(&TonepegMidiInProc, &m_target);
    if (start != ReceiverStart::Opened) {
        m_target.receiver = false;
        const char* text = ReceiverStartMessage(start);
        tooldialogs::ToolMessageRequest box;
        box.text = platform::Cp1252ToUtf8(text);
        box.caption = TONEPEG_CAPTION;
        box.kind = tooldialogs::TOOLMSG_ERROR;
        tooldialogs::RunToolMessageDialog(this, box);
        return false;
    }
    SetPrompt(RECEIVER_PROMPT_TEXT);
    return true;
}

void CTonepegDlg::StopReceiver()
{
    m_target.receiver = false;
    m_input.Stop();
}

void CTonepegDlg::SetPrompt(const char* cp1252)
{
    if (auto* prompt = Control(IDC_TONEPEG_PROMPT))
        prompt->SetLabel(TextOf(cp1252));
}

std::string CTonepegDlg::PromptText() const
{
    auto* prompt = Control(IDC_TONEPEG_PROMPT);
    return prompt ? Cp1252Of(prompt->GetLabel()) : std::string();
}

void CTonepegDlg::OnCommand(int id, int code)
{
    if (id == IDC_TONEPEG_CONVENTION && code == ui::CBN_SELCHANGE) {
        OnConventionChange();
        return;
    }
    ui::TemplateDialog::OnCommand(id, code);
}

void CTonepegDlg::OnMessage(ui::UiMessageEvent& event)
{
    // The callback's note arrives here as a window message, so the controls are touched on the
    // window's own thread.
    if (event.Id() == WM_TONEPEG_NOTE) {
        OnNotePlayed(static_cast<int>(event.WParam()));
        return;
    }
    ui::TemplateDialog::OnMessage(event);
}

void CTonepegDlg::OnNotePlayed(int note)
{
    if (!m_receiver)
        return;
    // Counts undefined notes too, not only the four references.
    ++m_notesReceived;
    SelectEntry(EntryOfPlayedNote(note));
}

void CTonepegDlg::SelectEntry(int entry)
{
    // Raises no event, hence the explicit ShowRows. Note 72 selects entry 1 and reports "1 rows
    // 128"; note 61 reports "5 rows 0".
    ConventionList()->SetSelection(entry);
    ShowRows(entry);
    tooldialogs::ReportToolLine("list", "entry", std::to_string(entry) + " rows " + std::to_string(RowCount()));
}

int CTonepegDlg::ConventionEntry() const
{
    return ConventionList()->GetSelection();
}

void CTonepegDlg::OnConventionChange()
{
    ShowRows(ConventionEntry());
}

void CTonepegDlg::FillNoteList(int referenceNote)
{
    // Leaves the convention box and the note counter as they are.
    ShowRows(EntryOfPlayedNote(referenceNote));
}

// Empties the list, adds the entry's rows, then selects the first row to play (60 for the notes, 0
// for the controllers), scrolls to it and gives the list the keyboard focus.
void CTonepegDlg::ShowRows(int entry)
{
    wxListCtrl* list = NoteList();
    const std::vector<ChartRow> rows = RowsOfEntry(entry, m_functionSet);
    list->Freeze();
    // A list that keeps its 128 rows only has its changed texts set again: a device playing one
    // note after another refills the list on every note.
    if (list->GetItemCount() != static_cast<int>(rows.size())) {
        // Going from 0 to 128 rows or back rebuilds the items; SetItem below needs them to exist.
        list->DeleteAllItems();
        for (std::size_t i = 0; i < rows.size(); ++i)
            list->InsertItem(static_cast<long>(i), wxString());
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const long item = static_cast<long>(i);
        const std::string* texts[] = {&rows[i].note, &rows[i].code, &rows[i].function};
        // Column 1 is texts[0]. From C3 to C4 only the names differ, so row 60 has "C   3"
        // replaced by "C   4" and keeps its code and function.
        for (int column = 1; column <= 3; ++column)
            if (RowText(static_cast<int>(i), column) != *texts[column - 1])
                list->SetItem(item, column, TextOf(*texts[column - 1]));
    }
    list->Thaw();
    // Kept rows also keep their selection: without this, row 60 would stay selected beside row 0
    // when the notes give way to the controllers.
    for (long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        list->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    const int selected = SelectedRowOfEntry(entry);
    // An empty list ends here and does not take the focus.
    if (selected < 0 || rows.empty())
        return;
    list->SetItemState(selected, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    list->EnsureVisible(selected);
    list->SetFocus();
}

void CTonepegDlg::OnFunctionColumnClick(int column)
{
    if (column != FUNCTION_COLUMN)
        return;
    m_functionSet = m_functionSet == 0 ? 1 : 0;
    wxListItem title;
    // Only the text is marked as valid, so the column keeps its width and alignment.
    title.SetMask(wxLIST_MASK_TEXT);
    title.SetText(FunctionSetOf(m_functionSet).title);
    NoteList()->SetColumn(FUNCTION_COLUMN, title);
    // Refills from the entry in the convention box, not from the rows on show. In list-only mode a
    // click before any choice therefore brings up the C3 rows.
    OnConventionChange();
}

int CTonepegDlg::RowCount() const
{
    return NoteList()->GetItemCount();
}

std::string CTonepegDlg::RowText(int row, int column) const
{
    return Cp1252Of(NoteList()->GetItemText(row, column));
}

std::string CTonepegDlg::ColumnTitle(int column) const
{
    wxListItem item;
    // The mask tells GetColumn which field to fetch, so it has to be set first.
    item.SetMask(wxLIST_MASK_TEXT);
    NoteList()->GetColumn(column, item);
    return Cp1252Of(item.GetText());
}

int CTonepegDlg::SelectedRow() const
{
    // Gives -1 when no row is selected.
    return static_cast<int>(NoteList()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

void CTonepegDlg::PaintClient(wxDC& dc)
{
    ui::TemplateDialog::PaintClient(dc);
    ReportPlacesOnce(m_placesWritten, this, {{"notes", NoteList()}});
}

bool CTonepegDlg::OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors)
{
    AnswerDialogColours(colors);
    // Overrides the shared background after it is set; the list keeps the same text colour as the
    // dialog.
    if (kind == ui::CTLCOLOR_LISTBOX && control != nullptr && control->GetId() == IDC_TONEPEG_NOTES)
        colors.back = ColourOf(LIST_BACK_COLOUR);
    return true;
}

}  // namespace tonepeg
