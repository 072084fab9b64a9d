/*
 * Runs the popup that edits one parameter of a device template: its kind, modes, limits and
 * sub-functions. Choosing a kind asks for a proposal, which fills the mode lists and value fields;
 * the chosen size then decides which columns show. Modes and values stay in the controls until OK
 * hands them to StoreParameter, whereas each sub-function edit goes into the parameter's record at
 * once. Initialisation must find the controls and fill the lists and field rows before the first
 * kind change, because the later methods use them without testing.
 */
#include "console/views/devicetemplates/TemplateParameterPopup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/utils.h>

#include "console/screen/CellPopups.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/StockEditFields.h"
#include "console/setup/DeviceAddressing.h"
#include "console/views/devicetemplates/TemplateLibraryEditing.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/OwnerDraw.h"
#include "ui/UiApp.h"

using namespace facepack;

const int CPopupDevTemplParam::TEMPLATE_ID = IDD_DEVICE_TEMPLATE_PARAMS;

namespace {

// The three arrays run in parallel: position 0 is the minimum, 1 the maximum, 2 the home.
// ConfigureFields joins equal positions into one row, and OnOK flashes positions 0 and 2, so the
// order must be the same in all of them.
constexpr std::array<int, 3> FIRST_FIELDS = {IDC_PARAM_MIN, IDC_PARAM_MAX, IDC_PARAM_HOME};
constexpr std::array<int, 3> FINE_FIELDS = {IDC_PARAM_FINE_MIN, IDC_PARAM_FINE_MAX, IDC_PARAM_FINE_HOME};
constexpr std::array<int, 3> WORD_FIELDS = {IDC_PARAM_WORD_MIN, IDC_PARAM_WORD_MAX, IDC_PARAM_WORD_HOME};
// One title for each entry of COLUMN_WIDTHS, in the order of the column numbers SUB_NAME,
// SUB_VALUE and SUB_HOME.
constexpr const char* SUB_COLUMN_TITLES[] = {"", "Name", "Value", "Home"};
constexpr const char* PRECEDENCE_ENTRIES[] = {"", "HTP", "LTP"};
constexpr const char* FADE_ENTRIES[] = {"", "Fade", "Snap"};
// The list position is used directly as the size number and compared with the SIZE_ constants, so
// moving an entry would change what a selection means.
constexpr const char* SIZE_ENTRIES[] = {"", " 8 bits", "16 bits Coarse", "16 bits Fine"};

// Record texts are Windows-1252, so they are converted to UTF-8 for wxWidgets: the single byte E9
// becomes the two bytes C3 A9. Taken as UTF-8 directly, such a byte would be invalid.
wxString Shown(const std::string& cp1252)
{
    return wxString::FromUTF8(platform::Cp1252ToUtf8(cp1252));
}

// Stops at the end of the array when the field has no terminator, where a plain string constructor
// would read on.
template <std::size_t N> std::string FieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// Takes a list position; an empty choice and wxNOT_FOUND both count as not 16 bits.
bool IsWordSize(int size)
{
    return size == SIZE_16BIT_COARSE || size == SIZE_16BIT_FINE;
}

// A column heading that restores defaults when clicked: a static of the toolkit takes no clicks, so
// the heading draws its centred text itself and tells its dialog as a button would.
class CParameterHeading : public ui::OwnerDrawWindow {
public:
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    {
        if (!ui::OwnerDrawWindow::Create(parent, id, pos, size, wxBORDER_NONE))
            return false;
        // Turns the mouse press into a button event with this window's id. Command events climb to
        // the parent, which is how the dialog comes to handle the click.
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
            wxCommandEvent click(wxEVT_BUTTON, GetId());
            click.SetEventObject(this);
            ProcessWindowEvent(click);
        });
        return true;
    }
    // Keeps the text here and repaints, since Draw and GetLabel both read m_text; the base class
    // is not told.
    void SetLabel(const wxString& text) override
    {
        m_text = text;
        Refresh();
    }
    wxString GetLabel() const override { return m_text; }
    // Paints the whole area first, so that a shorter label leaves nothing of the longer one. The
    // text is centred by halving the spare room: 24 pixels of text in 40 start at 8.
    void Draw(wxDC& dc) override
    {
        const wxSize size = GetClientSize();
        dc.SetBrush(wxBrush(GetBackgroundColour()));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(0, 0, size.x, size.y);
        dc.SetFont(GetParent()->GetFont());
        dc.SetTextForeground(GetForegroundColour());
        const wxSize text = dc.GetTextExtent(m_text);
        dc.DrawText(m_text, (size.x - text.x) / 2, (size.y - text.y) / 2);
    }

private:
    wxString m_text;
};

}  // namespace

// The index is clamped to a valid parameter, so -1 edits the first one. The control classes are
// registered here because they must be known before the dialog template creates its controls;
// Field and SubFunctions ask for those very types.
CPopupDevTemplParam::CPopupDevTemplParam(DeviceTemplateRecord& t, int index, int screenSizeClass,
                                         const ui::ResourceSource* pack, const DeviceTemplateBoxes& boxes)
    : CConsoleDialog(2, 12), m_template(t), m_index(std::clamp(index, 0, DEVICE_MAX_PARAMETERS - 1)),
      m_sizeClass(screenSizeClass), m_pack(pack), m_boxes(boxes)
{
    for (const auto& column : {FIRST_FIELDS, FINE_FIELDS, WORD_FIELDS})
        for (int id : column)
            SetControlClass(id, ui::CreatedAs<CXPOPUPEditTextCtrl>());
    SetControlClass(IDC_PARAM_SUBFUNCTIONS, ui::CreatedAs<CXReportList>());
    SetControlClass(IDC_PARAM_FIRST_HEADING, ui::CreatedAs<CParameterHeading>());
    SetControlClass(IDC_PARAM_FINE_HEADING, ui::CreatedAs<CParameterHeading>());
}

CPopupDevTemplParam::~CPopupDevTemplParam() = default;

wxComboBox* CPopupDevTemplParam::List(int id) const
{
    return Control<wxComboBox>(id);
}

CXPOPUPEditTextCtrl* CPopupDevTemplParam::Field(int id) const
{
    return Control<CXPOPUPEditTextCtrl>(id);
}

CXReportList* CPopupDevTemplParam::SubFunctions() const
{
    return Control<CXReportList>(IDC_PARAM_SUBFUNCTIONS);
}

// Gives wxNOT_FOUND, which is -1, both for a list without a selection and for a missing list, so
// callers need only test for a negative number.
int CPopupDevTemplParam::Selection(int id) const
{
    wxComboBox* list = List(id);
    return list ? list->GetSelection() : wxNOT_FOUND;
}

bool CPopupDevTemplParam::OnInitDialog()
{
    CXReportList* subFunctions = SubFunctions();
    // The required controls are tested once here, and a missing one makes the initialisation fail.
    // The fine and word headings are optional, so their uses test for null.
    for (int id : {IDC_PARAM_KIND, IDC_PARAM_PRECEDENCE, IDC_PARAM_FADE, IDC_PARAM_SIZE})
        if (!List(id))
            return false;
    for (const auto& column : {FIRST_FIELDS, FINE_FIELDS, WORD_FIELDS})
        for (int id : column)
            if (!Field(id))
                return false;
    if (!subFunctions || !Control(IDC_PARAM_LABEL) || !Control(IDC_PARAM_FIRST_HEADING))
        return false;
    wxWindow* label = Control(IDC_PARAM_LABEL);
    label->SetFont(label->GetFont().Bold());
    subFunctions->SetWindowStyleFlag(subFunctions->GetWindowStyleFlag() | wxLC_HRULES | wxLC_VRULES);
    subFunctions->ApplyListLook(0, 0);
    for (std::size_t c = 0; c < COLUMN_WIDTHS.size(); ++c)
        subFunctions->AppendColumn(SUB_COLUMN_TITLES[c], c < 2 ? wxLIST_FORMAT_LEFT : wxLIST_FORMAT_CENTRE,
                                   ScaleDialogWidth(COLUMN_WIDTHS[c], m_sizeClass));
    // The row comes from the event, the column from where the mouse is, since the cell decides
    // which edit starts.
    subFunctions->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
        EditSubFunctionCell(event.GetIndex(), ReportColumnAt(*SubFunctions(), event.GetIndex(), wxGetMousePosition()));
    });
    Control(IDC_PARAM_FIRST_HEADING)->SetLabel("8 bits");
    if (wxWindow* fine = Control(IDC_PARAM_FINE_HEADING))
        fine->SetLabel("Fine");
    // Lists and rows come first: the selection below needs the entries, and KindChanged writes
    // through m_rows.
    FillLists();
    ConfigureFields();
    // A kind number beyond the table is shown as 0, the empty kind, so the selection stays within
    // the list.
    const int kind = Parameter().kind < PARAMETER_KINDS ? Parameter().kind : 0;
    List(IDC_PARAM_KIND)->SetSelection(kind);
    // A slot without a kind counts as a new parameter, which ProposeParameter is told along with
    // the kind.
    m_newParameter = kind == 0;
    // Setting a selection from code sends no event in wxWidgets, so the change has to be carried
    // out by hand.
    KindChanged();
    BindQuickHelpKey(this, HELP_PAGE);
    return true;
}

// Entries are appended in table order, and a list position is later used as the kind or mode
// number, so the lists must not be sorted.
void CPopupDevTemplParam::FillLists()
{
    wxComboBox* kinds = List(IDC_PARAM_KIND);
    for (const ParameterKindEntry& row : ParameterKindTable)
        kinds->Append(Shown(row.name));
    for (const char* entry : PRECEDENCE_ENTRIES)
        List(IDC_PARAM_PRECEDENCE)->Append(entry);
    for (const char* entry : FADE_ENTRIES)
        List(IDC_PARAM_FADE)->Append(entry);
    for (const char* entry : SIZE_ENTRIES)
        List(IDC_PARAM_SIZE)->Append(entry);
}

void CPopupDevTemplParam::ConfigureFields()
{
    // Each row ties together the first, fine and word field of one value. The first two take the
    // byte-level specification and the third the word one, set before the row is bound.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        m_rows[i] = {Field(FIRST_FIELDS[i]), Field(FINE_FIELDS[i]), Field(WORD_FIELDS[i])};
        ApplyEditFieldSpec(*m_rows[i].high, StockEditFieldSpecs[EDITSPEC_LEVEL255]);
        ApplyEditFieldSpec(*m_rows[i].low, StockEditFieldSpecs[EDITSPEC_LEVEL255]);
        ApplyEditFieldSpec(*m_rows[i].word, StockEditFieldSpecs[EDITSPEC_WORD]);
        BindBytePairRow(m_rows[i]);
    }
}

// Only a changed selection counts for the kind and size lists; their other notifications end here.
// Ids not named below, OK and Cancel among them, go on to the base dialog.
void CPopupDevTemplParam::OnCommand(int id, int code)
{
    switch (id) {
    case IDC_PARAM_KIND:
        if (code == ui::CBN_SELCHANGE)
            KindChanged();
        return;
    case IDC_PARAM_SIZE:
        if (code == ui::CBN_SELCHANGE)
            SizeChanged();
        return;
    case IDC_PARAM_PRECEDENCE:
    case IDC_PARAM_FADE:
        return;  // the modes count when OK is pressed
    case IDC_PARAM_FIRST_HEADING:
        return RestoreFirstHeading();
    case IDC_PARAM_FINE_HEADING:
        return RestoreFineHeading();
    case IDC_PARAM_SUB_ADD:
        return AddSubFunctionRow();
    case IDC_PARAM_SUB_DELETE:
        return DeleteSubFunctionRow();
    default:
        CConsoleDialog::OnCommand(id, code);
    }
}

void CPopupDevTemplParam::KindChanged()
{
    const int kind = Selection(IDC_PARAM_KIND);
    if (kind < 0)
        return;
    // The order matters: SizeChanged reads the size that ShowModes has just selected, and
    // RebuildSubFunctions comes after ShowValues because it overwrites the Home field with the
    // value of the home sub-function.
    const ParameterProposal proposal = ProposeParameter(m_template, m_index, kind, m_newParameter);
    ShowModes(proposal);
    ShowValues(proposal);
    SizeChanged();
    RebuildSubFunctions();
    Trace("kind");
}

// Selecting from code raises no change event, so whoever calls this must also call SizeChanged to
// bring the columns in line.
void CPopupDevTemplParam::ShowModes(const ParameterProposal& proposal)
{
    List(IDC_PARAM_PRECEDENCE)->SetSelection(proposal.precedence);
    List(IDC_PARAM_FADE)->SetSelection(proposal.fade);
    List(IDC_PARAM_SIZE)->SetSelection(proposal.size);
}

// A column whose flag is not set keeps what the user typed; this lets the heading clicks restore
// some columns and leave the others alone.
void CPopupDevTemplParam::ShowValues(const ParameterProposal& proposal)
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (proposal.firstSet)
            m_rows[i].high->SetValue(proposal.first[i]);
        if (proposal.fineSet)
            m_rows[i].low->SetValue(proposal.fine[i]);
        if (proposal.wordSet)
            m_rows[i].word->SetValue(proposal.word[i]);
    }
}

void CPopupDevTemplParam::SizeChanged()
{
    const int size = Selection(IDC_PARAM_SIZE);
    // Only 16-bit sizes are tested against the neighbouring parameters, as they need a partner
    // beside them.
    if (IsWordSize(size) && !SizeAllowedAt(m_template, m_index, Selection(IDC_PARAM_KIND), size)) {
        List(IDC_PARAM_KIND)->SetSelection(0);
        m_newParameter = true;
        // Leads back into SizeChanged, so the recursion ends only as long as the proposal for kind
        // 0 passes the test above. The box comes last, when the popup already shows the cleared
        // state.
        KindChanged();
        Trace("refused");
        if (m_boxes.error)
            m_boxes.error(DEVICE_PARAMETER_ERROR);
        return;
    }
    const bool word = IsWordSize(size);
    Control(IDC_PARAM_FIRST_HEADING)->SetLabel(word ? "Crse" : "8 bits");
    for (int id : {IDC_PARAM_FINE_HEADING, IDC_PARAM_WORD_HEADING})
        if (wxWindow* heading = Control(id))
            heading->Show(word);
    // An 8-bit parameter uses the first column alone. Hidden fields keep their contents.
    for (const auto& column : {FINE_FIELDS, WORD_FIELDS})
        for (int id : column)
            Field(id)->Show(word);
    // Numbers are shown from 1, and the partner is named in brackets. At index 4 a coarse
    // parameter reads " c 5 (f 6)" and a fine one " f 5 (c 4)".
    const int number = m_index + 1;
    wxString label = wxString::Format(" %d", number);
    if (size == SIZE_16BIT_COARSE)
        label = wxString::Format(" c %d (f %d)", number, number + 1);
    else if (size == SIZE_16BIT_FINE)
        label = wxString::Format(" f %d (c %d)", number, number - 1);
    Control(IDC_PARAM_LABEL)->SetLabel(label);
}

void CPopupDevTemplParam::RestoreFirstHeading()
{
    ParameterProposal columns;
    // When the kind has no defaults the fields stay as they are, but the trace is written either
    // way, so a waiting test is not left hanging.
    if (FirstHeadingDefaults(Selection(IDC_PARAM_KIND), columns))
        ShowValues(columns);
    Trace("first-heading");
}

void CPopupDevTemplParam::RestoreFineHeading()
{
    ParameterProposal columns;
    if (FineHeadingDefaults(Selection(IDC_PARAM_KIND), columns))
        ShowValues(columns);
    Trace("fine-heading");
}

// Stops at the first invalid field and flashes it, so one field is pointed out at a time. On false
// the array may be partly filled and must not be used.
bool CPopupDevTemplParam::ReadColumn(const std::array<int, 3>& ids, std::array<int32_t, 3>& values)
{
    for (std::size_t i = 0; i < ids.size(); ++i) {
        CXPOPUPEditTextCtrl* field = Field(ids[i]);
        values[i] = field->GetIntValue();  // the parser refuses what lies outside the field's range
        if (values[i] < 0) {
            FlashInvalidField(field);
            return false;
        }
    }
    return true;
}

void CPopupDevTemplParam::OnOK()
{
    ParameterEntry entry;
    entry.kind = Selection(IDC_PARAM_KIND);
    // Covers both no selection (-1) and the empty kind (0); the popup stays open.
    if (entry.kind <= 0)
        return;
    entry.precedence = Selection(IDC_PARAM_PRECEDENCE);
    entry.fade = Selection(IDC_PARAM_FADE);
    entry.size = Selection(IDC_PARAM_SIZE);
    // A 16-bit parameter is read from its word fields, not from the coarse and fine ones. The same
    // column is flashed later, so the mark lands on a field the user can see.
    const std::array<int, 3>& column = IsWordSize(entry.size) ? WORD_FIELDS : FIRST_FIELDS;
    // Without a chosen size the values are not read, and StoreParameter gets to judge the entry.
    if (entry.size > SIZE_NONE && !ReadColumn(column, entry.values))
        return;
    switch (StoreParameter(m_template, m_index, entry)) {
    case STORE_DONE:
        Trace("stored");
        EndDialog(ui::IDOK);
        return;
    case STORE_MIN:
        FlashInvalidField(Field(column[0]));
        return;
    case STORE_HOME:
        FlashInvalidField(Field(column[2]));
        return;
    default:
        return;  // no kind, a mode list without a selection, or no partner: the popup stays
    }
}

// Fills the list from the record and selects the first row, which also moves the focus to the
// list. The count is limited to the array size, so a larger number in the record cannot lead past
// its end.
void CPopupDevTemplParam::RebuildSubFunctions()
{
    CXReportList* list = SubFunctions();
    list->DeleteAllItems();
    DeviceParameterRecord& p = Parameter();
    const int count = std::min<int>(p.subFunctionCount, DEVICE_MAX_SUBFUNCTIONS);
    const int home = HomeSubFunctionOf(p);
    for (int row = 0; row < count; ++row) {
        list->InsertItem(row, wxString::Format("%d", row + 1));
        list->SetItem(row, SUB_NAME, Shown(FieldText(p.subFunctionNames[row])));
        list->SetItem(row, SUB_VALUE, wxString::Format("%d", p.subFunctionValues[row]));
        if (row == home)
            list->SetItem(row, SUB_HOME, "x");
    }
    // The home sub-function decides the parameter's home: with values 0 and 20 and home 1, the
    // Home field shows 20. A home outside the list leaves the field alone.
    if (count > 0 && home < count)
        Field(IDC_PARAM_HOME)->SetValue(int32_t{p.subFunctionValues[home]});
    if (count > 0)
        SelectSubFunction(0);
}

void CPopupDevTemplParam::SelectSubFunction(long row)
{
    CXReportList* list = SubFunctions();
    list->SelectRow(row);
    list->EnsureVisible(row);
    list->SetFocus();
}

void CPopupDevTemplParam::AddSubFunctionRow()
{
    DeviceParameterRecord& p = Parameter();
    // A full list refuses, and the popup then does nothing.
    if (!AddSubFunction(p))
        return;
    CXReportList* list = SubFunctions();
    const int row = p.subFunctionCount - 1;
    list->InsertItem(row, wxString::Format("%d", row + 1));
    list->SetItem(row, SUB_VALUE, "0");
    // A record without sub-functions normally has home 0, so the first one added is marked as home
    // straight away.
    if (row == HomeSubFunctionOf(p))
        list->SetItem(row, SUB_HOME, "x");
    SelectSubFunction(row);
    Trace("sub-added");
}

void CPopupDevTemplParam::DeleteSubFunctionRow()
{
    const long row = SubFunctions()->SelectedRow();
    // Without a selected row the number is negative and nothing is deleted.
    if (row < 0 || row >= Parameter().subFunctionCount)
        return;
    DeleteSubFunction(Parameter(), int(row));
    // Rebuilt whole, because the row numbers after the deleted one shift and the home mark may
    // have moved to the first row.
    RebuildSubFunctions();
    Trace("sub-deleted");
}

// The number column has no edit. The row is checked here on behalf of the three methods below,
// which index the record's arrays without a test.
void CPopupDevTemplParam::EditSubFunctionCell(long row, int column)
{
    if (row < 0 || row >= Parameter().subFunctionCount)
        return;
    if (column == SUB_NAME)
        EditName(row);
    else if (column == SUB_VALUE)
        EditValue(row);
    else if (column == SUB_HOME)
        MarkHome(row);
}

void CPopupDevTemplParam::EditName(long row)
{
    if (!m_pack)
        return;
    char* name = Parameter().subFunctionNames[row];
    const std::string old = FieldText(Parameter().subFunctionNames[row]);
    CPopupDmxText popup(old.c_str(), SUB_NAME_LENGTH, ReportCellOnScreen(*SubFunctions(), row, SUB_NAME));
    if (!popup.CreateFromTemplate(this, *m_pack, CPopupDmxText::TEMPLATE_ID) || popup.RunModal() != ui::IDOK)
        return;
    // Clearing first removes the tail of a longer old name: "Yellow" changed to "Red" would
    // otherwise read "Redlow". The zeros after the copied text also end it, which requires
    // SUB_NAME_LENGTH to be smaller than the field.
    std::memset(name, 0, sizeof Parameter().subFunctionNames[row]);
    std::memcpy(name, popup.Text(), strnlen(popup.Text(), SUB_NAME_LENGTH));
    SubFunctions()->SetItem(row, SUB_NAME, Shown(FieldText(Parameter().subFunctionNames[row])));
    Trace("sub-name");
}

void CPopupDevTemplParam::EditValue(long row)
{
    if (!m_pack)
        return;
    // The limits come from the fields as they stand now, not from the stored parameter, so limits
    // not yet confirmed already apply. An invalid field reads as negative, and equal limits are
    // refused too.
    CXPOPUPEditTextCtrl* minField = Field(IDC_PARAM_MIN);
    const int32_t minimum = minField->GetIntValue();
    const int32_t maximum = Field(IDC_PARAM_MAX)->GetIntValue();
    if (minimum < 0 || maximum < 0 || minimum >= maximum) {
        FlashInvalidField(minField);
        return;
    }
    // A reference into the record: it is written only after OK, so cancelling the value popup
    // leaves the old value.
    uint8_t& value = Parameter().subFunctionValues[row];
    CPopupDmxVal popup(value, minimum, maximum, ReportCellOnScreen(*SubFunctions(), row, SUB_VALUE));
    if (!popup.CreateFromTemplate(this, *m_pack, CPopupDmxVal::TEMPLATE_ID) || popup.RunModal() != ui::IDOK)
        return;
    value = static_cast<uint8_t>(popup.Value());
    SubFunctions()->SetItem(row, SUB_VALUE, wxString::Format("%d", value));
    Trace("sub-value");
}

void CPopupDevTemplParam::MarkHome(long row)
{
    DeviceParameterRecord& p = Parameter();
    CXReportList* list = SubFunctions();
    const int old = HomeSubFunctionOf(p);
    // A home past the end of the list has no mark to remove. Clearing comes before marking, so
    // choosing the present home again leaves its mark in place.
    if (old < list->GetItemCount())
        list->SetItem(old, SUB_HOME, "");
    SetHomeSubFunction(p, int(row));
    list->SetItem(row, SUB_HOME, "x");
    if (p.subFunctionCount > 0)
        Field(IDC_PARAM_HOME)->SetValue(int32_t{p.subFunctionValues[row]});
    SelectSubFunction(row);
    Trace("sub-home");
}

// In test mode each step tells what the popup shows, so that a test reading the process from outside
// waits for a state rather than a time.
void CPopupDevTemplParam::Trace(const char* what) const
{
    // Outside test mode nothing is written and no control is read.
    if (!std::getenv("BREVANTOR_TEST_MODE"))
        return;
    // Calls the wxTextCtrl version by name to get the text as displayed, including text that
    // GetIntValue would refuse.
    auto text = [this](int id) { return Field(id)->wxTextCtrl::GetValue().utf8_string(); };
    std::fprintf(stderr, "tparam:%s:kind=%d:modes=%d,%d,%d:first=%s,%s,%s:fine=%s,%s,%s:word=%s,%s,%s:subs=%d\n", what,
                 Selection(IDC_PARAM_KIND), Selection(IDC_PARAM_PRECEDENCE), Selection(IDC_PARAM_FADE),
                 Selection(IDC_PARAM_SIZE), text(IDC_PARAM_MIN).c_str(), text(IDC_PARAM_MAX).c_str(),
                 text(IDC_PARAM_HOME).c_str(), text(IDC_PARAM_FINE_MIN).c_str(), text(IDC_PARAM_FINE_MAX).c_str(),
                 text(IDC_PARAM_FINE_HOME).c_str(), text(IDC_PARAM_WORD_MIN).c_str(), text(IDC_PARAM_WORD_MAX).c_str(),
                 text(IDC_PARAM_WORD_HOME).c_str(), int(Parameter().subFunctionCount));
}
