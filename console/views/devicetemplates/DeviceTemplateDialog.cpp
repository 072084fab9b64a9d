/*
 * Runs the modal editor of the device template library: a list of templates, two name fields, a
 * count and a table of parameters. Commands arrive in OnCommand and act on one working record, a
 * copy of the selected library entry, which Add, Modify and Rename hand back to the library. List
 * line i stands for library entry i, so a change that moves entries goes through Resort, which
 * sorts, rebuilds the list and loads the working record again. Steps that pump messages or open a
 * menu keep the window's handle beforehand and look it up again before they touch a control.
 */
#include "console/views/devicetemplates/DeviceTemplateDialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include "console/core/UiWait.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/RenameObjectDialog.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/StockEditFields.h"
#include "console/setup/DeviceAddressing.h"
#include "console/views/devicetemplates/TemplateLibraryEditing.h"
#include "console/views/devicetemplates/TemplateParameterPopup.h"
#include "platform/TestMode.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/ListControls.h"
#include "ui/UiApp.h"
#include "ui/WindowHandle.h"

using namespace facepack;

const int CDeviceTemplateDialog::TEMPLATE_ID = IDD_DEVICE_PERSONALITY;

namespace {

// The boxes' filters: pairs of texts, each ended by its NUL.
constexpr char TEMPLATE_FILE_FILTER[] = "Device Template File (*.dvt)\0*.dvt\0";
// The language adds one more NUL after the written one, so the pairs end with an empty text. A
// reader has to go past the first NUL: a copy made as an ordinary C string would keep the
// description and lose the pattern.
constexpr char PACKED_FILE_FILTER[] = "Packed Device Templates File (*.pac)\0*.pac\0";
constexpr char PACKED_IMPORT_ERROR[] = "Erreur\nImportation de Device Template(s).";

// Runs in step with COLUMN_WIDTHS, as OnInitDialog reads both with one index. The untitled first
// column holds the parameter's number, counted from 1.
constexpr const char* COLUMN_TITLES[] = {"", "Type", "Mode", "Min", "Max", "Home"};

// The records hold Windows-1252 bytes while the toolkit wants Unicode, so the text goes by way of
// UTF-8: the byte E9 becomes C3 A9 and shows as é.
wxString Shown(const std::string& cp1252)
{
    return wxString::FromUTF8(platform::Cp1252ToUtf8(cp1252));
}

// Stops at the first NUL or at the field's end, whichever comes first, so a field filled to its
// last byte is still read within its bounds. N comes from the array's type, so a plain pointer
// does not compile here.
template <std::size_t N> std::string FieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

}  // namespace

// The library is held by reference and the pack by pointer, so both must outlive the dialog. The
// clipboard starts with empty records, whose kind is 0, and Paste refuses it until Copy has filled
// it.
CDeviceTemplateDialog::CDeviceTemplateDialog(DeviceTemplateLibrary& library, int screenSizeClass,
                                             const ui::ResourceSource* pack)
    : CConsoleDialog(2, 12), m_library(library), m_sizeClass(screenSizeClass), m_pack(pack),
      m_working(std::make_unique<DeviceTemplateRecord>()),
      m_clipboard(std::make_unique<std::array<DeviceParameterRecord, DEVICE_MAX_PARAMETERS>>())
{
    // The classes are named before the template builds its controls, so that Field and Parameters
    // find controls of the type they ask for.
    for (int id : {IDC_TEMPLATE_MANUFACTURER, IDC_TEMPLATE_MODEL, IDC_TEMPLATE_COUNT})
        SetControlClass(id, ui::CreatedAs<CXPOPUPEditTextCtrl>());
    SetControlClass(IDC_TEMPLATE_PARAMETERS, ui::CreatedAs<CXReportList>());
}

// Turns the console's keys on only if OnInitDialog had turned them off. A dialog that was
// constructed but never created leaves them as they are.
CDeviceTemplateDialog::~CDeviceTemplateDialog()
{
    if (m_keysTaken)
        ui::ExchangeConsoleKeysEnabled(true);
}

wxListBox* CDeviceTemplateDialog::Library() const
{
    return Control<wxListBox>(IDC_TEMPLATE_LIBRARY);
}

CXReportList* CDeviceTemplateDialog::Parameters() const
{
    return Control<CXReportList>(IDC_TEMPLATE_PARAMETERS);
}

CXPOPUPEditTextCtrl* CDeviceTemplateDialog::Field(int id) const
{
    return Control<CXPOPUPEditTextCtrl>(id);
}

// The toolkit's own "nothing selected" value is -1 too, so callers test one value for no list and
// no selection alike.
int CDeviceTemplateDialog::SelectedLine() const
{
    wxListBox* list = Library();
    return list ? list->GetSelection() : -1;
}

bool CDeviceTemplateDialog::OnInitDialog()
{
    // The keys go off and the flag is set before the first step that can fail, so the destructor
    // gives them back after a failed start as well.
    ui::ExchangeConsoleKeysEnabled(false);
    m_keysTaken = true;
    if (!InitDialogFrame(&m_frame, this, 2, 12))
        return false;
    // Checked once here, because the other methods use the list, the table and the three fields
    // without a test. The buttons and the status line may be absent and are tested where they are
    // used.
    CXReportList* parameters = Parameters();
    if (!Library() || !parameters || !Field(IDC_TEMPLATE_MANUFACTURER) || !Field(IDC_TEMPLATE_MODEL) ||
        !Field(IDC_TEMPLATE_COUNT))
        return false;
    for (int id : {IDC_TEMPLATE_UP, IDC_TEMPLATE_DOWN})
        if (wxWindow* button = Control(id))
            button->Hide();
    ApplyEditFieldSpec(*Field(IDC_TEMPLATE_MANUFACTURER), StockEditFieldSpecs[EDITSPEC_NAME30]);
    ApplyEditFieldSpec(*Field(IDC_TEMPLATE_MODEL), StockEditFieldSpecs[EDITSPEC_NAME30]);
    ApplyEditFieldSpec(*Field(IDC_TEMPLATE_COUNT), StockEditFieldSpecs[EDITSPEC_RANGE64]);
    // The rules are added to the style the table already has; setting them alone would drop its
    // report mode.
    parameters->SetWindowStyleFlag(parameters->GetWindowStyleFlag() | wxLC_HRULES | wxLC_VRULES);
    parameters->ApplyListLook(0, 0);
    // The number and the type stand left, the mode and the three values centred.
    for (std::size_t c = 0; c < COLUMN_WIDTHS.size(); ++c)
        parameters->AppendColumn(COLUMN_TITLES[c], c < 2 ? wxLIST_FORMAT_LEFT : wxLIST_FORMAT_CENTRE,
                                 ScaleDialogWidth(COLUMN_WIDTHS[c], m_sizeClass));
    // Has to come before LoadSelected below, which enables Rename again when there is a template
    // to show. Paste stays off until the first Copy.
    for (int id : {IDC_TEMPLATE_PASTE, IDC_TEMPLATE_RENAME})
        if (wxWindow* button = Control(id))
            button->Disable();
    parameters->Bind(wxEVT_LIST_ITEM_ACTIVATED,
                     [this](wxListEvent& event) { OnParameterDoubleClick(event.GetIndex()); });
    // The order matters: the lines must exist before one is selected, and LoadSelected reads the
    // selection. Selecting from code sends no event, so the load is called by hand. With an empty
    // library nothing gets selected and the fields stay blank.
    FillLibraryList();
    SelectLine(0);
    LoadSelected();
    WriteStatus();
    BindQuickHelpKey(this, HELP_PAGE);
    if (platform::TestMode())
        BindTestLines();
    return true;
}

// In test mode, for the tests that drive the installed console from outside: the places of the
// controls they click or type into once the dialog is on screen (then the library's count), each
// field's text as it changes, the library's count and the selected line after each command, and the
// dialog's end.
void CDeviceTemplateDialog::BindTestLines()
{
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        // Put off until the show event has been handled, so the places are not read in the middle
        // of it.
        if (event.IsShown())
            CallAfter([this] { WriteTestPlaces(); });
    });
    for (int id : {IDC_TEMPLATE_MANUFACTURER, IDC_TEMPLATE_MODEL, IDC_TEMPLATE_COUNT})
        Field(id)->Bind(wxEVT_TEXT, [this, id](wxCommandEvent& event) {
            event.Skip();
            // Calls the toolkit's own GetValue by name, so the line carries the field's plain
            // text. ShowWorking empties the fields with ChangeValue, which sends no text event, so
            // that writes no line here.
            platform::WriteTestLine("template:field:" + std::to_string(id) + ":" +
                                    Field(id)->wxTextCtrl::GetValue().utf8_string());
        });
}

// Writes id, x, y, width and height in screen pixels, which a program outside the window can click
// without knowing where the dialog stands. A control that is absent gets no line.
void CDeviceTemplateDialog::WriteTestPlaces() const
{
    for (int id : {IDC_TEMPLATE_NEW, IDC_TEMPLATE_MANUFACTURER, IDC_TEMPLATE_MODEL, IDC_TEMPLATE_COUNT,
                   IDC_TEMPLATE_SET, IDC_TEMPLATE_COPY, IDC_TEMPLATE_PASTE, IDC_TEMPLATE_ADD, IDC_TEMPLATE_RENAME,
                   IDC_TEMPLATE_SAVE, IDC_TEMPLATE_MENU})
        if (wxWindow* control = Control(id)) {
            const wxRect place = control->GetScreenRect();
            platform::WriteTestLine("template:control:" + std::to_string(id) + ":" + std::to_string(place.x) + ":" +
                                    std::to_string(place.y) + ":" + std::to_string(place.width) + ":" +
                                    std::to_string(place.height));
        }
    // Comes after the places, so a reader that sees this line has already been given them.
    platform::WriteTestLine("template:shown:" + std::to_string(m_library.templateCount));
}

// Runs the command first, so the test line tells its result. The library list's own notifications
// write no line.
void CDeviceTemplateDialog::OnCommand(int id, int code)
{
    RunTemplateCommand(id, code);
    if (!platform::TestMode() || id == IDC_TEMPLATE_LIBRARY)
        return;
    // Asked before the list is read, since an ended dialog is reported by its end alone.
    if (HasEnded()) {
        platform::WriteTestLine("template:closed");
        return;
    }
    // The line ends in nothing after its last colon when no template is selected.
    const int line = SelectedLine();
    platform::WriteTestLine("template:command:" + std::to_string(id) + ":" + std::to_string(m_library.templateCount) +
                            ":" + (line >= 0 ? Library()->GetString(line).utf8_string() : std::string()));
}

void CDeviceTemplateDialog::RunTemplateCommand(int id, int code)
{
    switch (id) {
    case IDC_TEMPLATE_LIBRARY:
        // Other notifications of the list are dropped. A new selection overwrites the working
        // copy, so edits not yet handed to the library are lost.
        if (code == ui::LBN_SELCHANGE)
            LoadSelected();
        return;
    case IDC_TEMPLATE_SET:
        return Set();
    case IDC_TEMPLATE_ADD:
        return Add();
    case IDC_TEMPLATE_MODIFY:
        return Modify();
    case IDC_TEMPLATE_DELETE:
        return Delete();
    case IDC_TEMPLATE_RENAME:
        return Rename();
    case IDC_TEMPLATE_NEW:
        return NewDevice();
    case IDC_TEMPLATE_COPY:
        return Copy();
    case IDC_TEMPLATE_PASTE:
        return Paste();
    case IDC_TEMPLATE_SAVE:
        return SaveNow();
    case IDC_TEMPLATE_MENU:
        return FileMenu();
    default:
        CConsoleDialog::OnCommand(id, code);
    }
}

// Enter runs Set: the template has no OK button.
void CDeviceTemplateDialog::OnOK()
{
    Set();
}

// Line i is made from entry i, and the commands pass the selected line straight on as a library
// index. Clearing also drops the selection, so callers select a line afterwards.
void CDeviceTemplateDialog::FillLibraryList()
{
    wxListBox* list = Library();
    list->Clear();
    for (int i = 0; i < m_library.templateCount; ++i)
        list->Append(Shown(TemplateListText(m_library.templates[i])));
}

void CDeviceTemplateDialog::SelectLine(int line)
{
    wxListBox* list = Library();
    if (line >= 0 && line < static_cast<int>(list->GetCount())) {
        list->SetSelection(line);
        list->SetFirstItem(line);
    } else {
        list->SetSelection(wxNOT_FOUND);
    }
}

// Takes a copy, so edits in the dialog leave the library alone until a command hands them back.
// Without a valid line the working copy becomes an empty record.
void CDeviceTemplateDialog::LoadSelected()
{
    const int line = SelectedLine();
    if (line >= 0 && line < m_library.templateCount)
        *m_working = m_library.templates[line];
    else
        *m_working = DeviceTemplateRecord{};
    ShowWorking();
}

void CDeviceTemplateDialog::ShowWorking()
{
    CXReportList* parameters = Parameters();
    parameters->DeleteAllItems();
    const DeviceTemplateRecord& t = *m_working;
    // A record lacking either name or its count is shown as no template: no rows and three empty
    // fields. NewDevice relies on this to blank the dialog.
    const bool shown = t.manufacturer[0] != 0 && t.model[0] != 0 && t.parameterCount != 0;
    if (!shown) {
        // Emptied directly: the names' rules refuse an empty text.
        for (int id : {IDC_TEMPLATE_MANUFACTURER, IDC_TEMPLATE_MODEL, IDC_TEMPLATE_COUNT})
            Field(id)->ChangeValue("");
        return;
    }
    Field(IDC_TEMPLATE_MANUFACTURER)->SetValidatedText(FieldText(t.manufacturer));
    Field(IDC_TEMPLATE_MODEL)->SetValidatedText(FieldText(t.model));
    Field(IDC_TEMPLATE_COUNT)->SetValue(int32_t{t.parameterCount});
    // The count is a byte of the record and could exceed the parameter array, so it is capped
    // before it is used as an index.
    const int count = std::min<int>(t.parameterCount, DEVICE_MAX_PARAMETERS);
    // The numbered rows go in first, because FillRow passes over a row that does not exist.
    for (int a = 0; a < count; ++a)
        parameters->InsertItem(a, wxString::Format("%d", a + 1));
    for (int a = 0; a < count; ++a)
        FillRow(a);
    parameters->Enable();
    if (wxWindow* rename = Control(IDC_TEMPLATE_RENAME))
        rename->Enable();
}

// Writes columns 1 to 5 from the working copy and leaves the number in column 0. An index outside
// the table is ignored, which FillRowWithPartner depends on.
void CDeviceTemplateDialog::FillRow(int a)
{
    CXReportList* parameters = Parameters();
    if (a < 0 || a >= parameters->GetItemCount())
        return;
    const DeviceParameterRecord& p = m_working->parameters[a];
    if ((p.flags & (DEVPARAM_8BIT | DEVPARAM_16BIT_COARSE | DEVPARAM_16BIT_FINE)) == 0)
        return;  // a parameter without a size leaves its row as it stands
    parameters->SetItem(a, 1, Shown(FieldText(p.name)));
    parameters->SetItem(a, 2, wxString::FromUTF8(FormatParameterModeText(p.flags)));
    parameters->SetItem(a, 3, wxString::Format("%d", p.minValue));
    parameters->SetItem(a, 4, wxString::Format("%d", p.maxValue));
    parameters->SetItem(a, 5, wxString::Format("%d", p.homeValue));
}

// The event's row only tells that a real row was hit; the commands act on the selected row.
void CDeviceTemplateDialog::OnParameterDoubleClick(long row)
{
    CXReportList* parameters = Parameters();
    if (row < 0 || parameters->SelectedRow() < 0)
        return;
    // The menu and the popup run event loops of their own, in which the dialog may be destroyed.
    // The handle is looked up again before the table gets the focus.
    const ui::WindowHandle self = Handle();
    if (wxGetKeyState(WXK_CONTROL)) {
        wxMenu menu;
        // Command 32973 becomes item 1 and 32974 item 2, as the commands themselves lie above the
        // toolkit's limit of 32767.
        menu.Append(MenuItemOf(ID_ERASE_PARAMETER), "Erase");
        menu.Append(MenuItemOf(ID_ERASE_ALL_PARAMETERS), "Erase All");
        const int item = ui::PopupMenuCommand(this, menu, ScreenToClient(wxGetMousePosition()));
        if (item == MenuItemOf(ID_ERASE_PARAMETER))
            EraseParameters(int(parameters->SelectedRow()), 1);
        else if (item == MenuItemOf(ID_ERASE_ALL_PARAMETERS))
            EraseParameters(0, m_working->parameterCount);
    } else {
        EditParameter(int(parameters->SelectedRow()));
    }
    if (ui::WindowFromHandle(self))
        parameters->SetFocus();
}

void CDeviceTemplateDialog::EditParameter(int a)
{
    if (!m_pack || a < 0 || a >= std::min<int>(m_working->parameterCount, DEVICE_MAX_PARAMETERS))
        return;
    // The popup is given the working copy itself, so after OK the rows only need to be filled from
    // it again.
    CPopupDevTemplParam popup(*m_working, a, m_sizeClass, m_pack, m_library.boxes);
    if (!popup.CreateFromTemplate(this, *m_pack, CPopupDevTemplParam::TEMPLATE_ID))
        return;
    if (popup.RunModal() == ui::IDOK)
        FillRowWithPartner(a);
}

void CDeviceTemplateDialog::EraseParameters(int first, int count)
{
    CXReportList* parameters = Parameters();
    // The end is exclusive and capped by both the record and the table. Erasing the second row
    // gives first 1, count 1 and end 2, so only parameter 1 is cleared.
    const int end = std::min({first + count, int(DEVICE_MAX_PARAMETERS), parameters->GetItemCount()});
    for (int a = std::max(first, 0); a < end; ++a) {
        m_working->parameters[a] = DeviceParameterRecord{};
        // The cells are emptied by hand, since FillRow would leave the old text of a parameter
        // whose size flags are now zero.
        for (int column = 1; column < int(COLUMN_WIDTHS.size()); ++column)
            parameters->SetItem(a, column, wxString());
    }
    if (std::getenv("BREVANTOR_TEST_MODE"))
        std::fprintf(stderr, "template:erased:%d:%d\n", std::max(first, 0), end);
}

// The two halves of a 16-bit parameter are neighbours, coarse first: a coarse one at 0 has its
// fine one at 1. At either end of the table FillRow ignores the index that falls outside.
void CDeviceTemplateDialog::FillRowWithPartner(int a)
{
    FillRow(a);
    const uint32_t flags = m_working->parameters[a].flags;
    if (flags & DEVPARAM_16BIT_COARSE)
        FillRow(a + 1);
    else if (flags & DEVPARAM_16BIT_FINE)
        FillRow(a - 1);
}

void CDeviceTemplateDialog::WriteStatus()
{
    if (wxWindow* status = Control(IDC_TEMPLATE_STATUS))
        status->SetLabel(Shown(TemplateLibraryStatusText(m_library)));
}

void CDeviceTemplateDialog::Resort(int selected)
{
    const int line = ResortDeviceTemplateLibrary(m_library, selected);
    FillLibraryList();
    SelectLine(line);
    LoadSelected();
}

// Shows the parameter that made Add, Modify or Rename refuse the record, scrolled into view and
// ready for the keyboard.
void CDeviceTemplateDialog::SelectParameterRow(int row)
{
    CXReportList* parameters = Parameters();
    parameters->SelectRow(row);
    parameters->EnsureVisible(row);
    parameters->SetFocus();
}

// Fields 1004 and 1008, each flashed and the command stopped when its rules refuse it.
bool CDeviceTemplateDialog::TakeNames(char* manufacturer, char* model)
{
    for (auto [id, out] : {std::pair{IDC_TEMPLATE_MANUFACTURER, manufacturer}, std::pair{IDC_TEMPLATE_MODEL, model}}) {
        CXPOPUPEditTextCtrl* field = Field(id);
        std::string text;
        if (!TakeValidatedText(*field, StockEditFieldSpecs[EDITSPEC_NAME30].textLimit, sizeof m_working->model, text)) {
            FlashInvalidField(field);
            return false;
        }
        // Cleared first, so the bytes behind the name are zero and the callers can copy whole
        // buffers. Both buffers must hold as many bytes as the record's model field.
        std::memset(out, 0, sizeof m_working->model);
        std::memcpy(out, text.data(), text.size());
    }
    return true;
}

// Prepares the working copy for a new template with empty parameters; the library itself changes
// only with Add. The parameter records are cleared only after the names, the count and the search
// for a template of the same names have passed.
void CDeviceTemplateDialog::Set()
{
    char manufacturer[32];
    char model[32];
    if (!TakeNames(manufacturer, model))
        return;
    std::memcpy(m_working->manufacturer, manufacturer, sizeof manufacturer);
    std::memcpy(m_working->model, model, sizeof model);
    CXPOPUPEditTextCtrl* countField = Field(IDC_TEMPLATE_COUNT);
    const int32_t count = countField->GetIntValue();
    // Tested as a full number before it is narrowed to a byte: 257 cast first would pass as 1.
    if (count < 1 || count > DEVICE_MAX_PARAMETERS) {
        FlashInvalidField(countField);
        return;
    }
    m_working->parameterCount = static_cast<uint8_t>(count);
    if (FindDeviceTemplateByNames(m_library, m_working->manufacturer, m_working->model)) {
        if (m_library.boxes.warn)
            m_library.boxes.warn(DEVICE_TEMPLATE_NAME_USED);
        return;
    }
    std::memset(m_working->parameters, 0, sizeof m_working->parameters);
    CXReportList* parameters = Parameters();
    // Rows with a number and nothing else: a count of 3 gives 1, 2 and 3, and the other cells fill
    // as parameters are edited.
    parameters->DeleteAllItems();
    for (int a = 0; a < count; ++a)
        parameters->InsertItem(a, wxString::Format("%d", a + 1));
    parameters->Enable();
    if (wxWindow* rename = Control(IDC_TEMPLATE_RENAME))
        rename->Enable();
}

void CDeviceTemplateDialog::Add()
{
    // Stays -1 when the refusal is not about a parameter, and then no row is selected.
    int invalid = -1;
    if (!AddDeviceTemplate(m_library, *m_working, &invalid)) {
        if (invalid >= 0)
            SelectParameterRow(invalid);
        return;
    }
    // The new entry stands last in the library, so its line is appended before Resort moves it to
    // its sorted place.
    Library()->Append(Shown(TemplateListText(m_library.templates[m_library.templateCount - 1])));
    SelectLine(m_library.templateCount - 1);
    Resort(m_library.templateCount - 1);
    WriteStatus();
}

// Puts the working copy in place of the selected entry. The entry may sort elsewhere afterwards,
// hence the Resort before the blink.
void CDeviceTemplateDialog::Modify()
{
    const int line = SelectedLine();
    if (line < 0)
        return;
    int invalid = -1;
    if (!ReplaceDeviceTemplate(m_library, line, *m_working, &invalid)) {
        if (invalid >= 0)
            SelectParameterRow(invalid);
        return;
    }
    Resort(line);
    Blink();
}

void CDeviceTemplateDialog::Blink()
{
    // The line is kept before it is deselected, and the handle before messages are pumped. If the
    // window goes during the 250 ms, the list is not touched again.
    const int line = SelectedLine();
    Library()->SetSelection(wxNOT_FOUND);
    const ui::WindowHandle self = Handle();
    WaitPumpingMessages(BLINK_MS);
    if (ui::WindowFromHandle(self) && line >= 0)
        Library()->SetSelection(line);
}

void CDeviceTemplateDialog::Delete()
{
    const int line = SelectedLine();
    // When the deletion is refused, the list and the selection stay as they are.
    if (line < 0 || !DeleteDeviceTemplate(m_library, line))
        return;
    FillLibraryList();
    SelectLine(0);
    Resort(0);
    WriteStatus();
}

void CDeviceTemplateDialog::Rename()
{
    char manufacturer[32];
    char model[32];
    if (!TakeNames(manufacturer, model))
        return;
    // The new names are passed beside the working copy rather than written into it, unlike in Set,
    // so a refused rename leaves the working copy's names to the library call.
    const int line = SelectedLine();
    int invalid = -1;
    if (!RenameDeviceTemplate(m_library, line, *m_working, manufacturer, model, &invalid)) {
        if (invalid >= 0)
            SelectParameterRow(invalid);
        return;
    }
    Resort(line);
    Blink();
}

void CDeviceTemplateDialog::NewDevice()
{
    // There is nothing to rename until Set or a loaded template enables the button again. The
    // selected line stays selected, so Modify still aims at it.
    if (wxWindow* rename = Control(IDC_TEMPLATE_RENAME))
        rename->Disable();
    *m_working = DeviceTemplateRecord{};
    ShowWorking();
    Field(IDC_TEMPLATE_MANUFACTURER)->SetFocus();
}

void CDeviceTemplateDialog::Copy()
{
    const DeviceTemplateRecord& t = *m_working;
    if (t.parameterCount == 0 || t.parameters[0].kind == 0)
        return;
    // Emptied first, so that copying two parameters after four does not leave the old third and
    // fourth behind.
    m_clipboard->fill(DeviceParameterRecord{});
    std::memcpy(m_clipboard->data(), t.parameters,
                std::min<int>(t.parameterCount, DEVICE_MAX_PARAMETERS) * sizeof(DeviceParameterRecord));
    if (wxWindow* paste = Control(IDC_TEMPLATE_PASTE))
        paste->Enable();
}

// Keeps the target's own names and count. Four copied parameters pasted into a template of three
// give its first three; a longer template gets empty records for the rest.
void CDeviceTemplateDialog::Paste()
{
    DeviceTemplateRecord& t = *m_working;
    if (t.parameterCount == 0 || (*m_clipboard)[0].kind == 0)
        return;
    std::memset(t.parameters, 0, sizeof t.parameters);
    std::memcpy(t.parameters, m_clipboard->data(),
                std::min<int>(t.parameterCount, DEVICE_MAX_PARAMETERS) * sizeof(DeviceParameterRecord));
    ShowWorking();
}

void CDeviceTemplateDialog::SaveNow()
{
    if (!SaveDeviceTemplateLibrary(m_library))
        return;
    // The status goes blank for 250 ms and is then written anew, so a save is visible even if the
    // text comes out the same. A failed save returns before this and leaves the line alone.
    wxWindow* status = Control(IDC_TEMPLATE_STATUS);
    if (status)
        status->SetLabel("");
    const ui::WindowHandle self = Handle();
    WaitPumpingMessages(BLINK_MS);
    if (ui::WindowFromHandle(self))
        WriteStatus();
}

void CDeviceTemplateDialog::FileMenu()
{
    wxWindow* button = Control(IDC_TEMPLATE_MENU);
    if (!button)
        return;
    wxMenu menu;
    // The items are 21, 22 and 78: the commands less 32900, which brings them below the toolkit's
    // limit.
    menu.Append(FileMenuItemOf(ID_EXPORT_TEMPLATE), "Export Device Template ...");
    menu.Append(FileMenuItemOf(ID_IMPORT_TEMPLATE), "Import Device Template ...");
    menu.Append(FileMenuItemOf(ID_IMPORT_PACKED), "Import Packed Devices ...");
    const wxRect place = button->GetRect();
    const int item = ui::PopupMenuCommandRightAligned(this, menu, place.GetBottomRight());
    if (item == FileMenuItemOf(ID_EXPORT_TEMPLATE))
        ExportTemplate();
    else if (item == FileMenuItemOf(ID_IMPORT_TEMPLATE))
        ImportTemplate();
    else if (item == FileMenuItemOf(ID_IMPORT_PACKED))
        ImportPacked();
}

bool CDeviceTemplateDialog::ChooseFile(TemplateFileServices::Box box, const char* title, const char* filter,
                                       const char* extension, std::string& path)
{
    // Without a box or a folder to open it in, the command ends as if the user had cancelled.
    if (!m_files.fileBox || !m_files.documentsFolder)
        return false;
    const std::string folder = m_files.documentsFolder();
    if (folder.empty())
        return false;
    return m_files.fileBox(box, title, filter, folder, extension, path);
}

void CDeviceTemplateDialog::ExportTemplate()
{
    std::string path;
    if (ChooseFile(TemplateFileServices::Box::Save, "Export Device Template", TEMPLATE_FILE_FILTER, "dvt", path))
        ExportDeviceTemplateFile(m_library, platform::Cp1252ToUtf8(path), SelectedLine());
}

void CDeviceTemplateDialog::ImportTemplate()
{
    std::string path;
    // The pack is tested before the box opens, because the prompt for a new name is built from it.
    if (!m_pack ||
        !ChooseFile(TemplateFileServices::Box::Open, "Import Device Template", TEMPLATE_FILE_FILTER, "dvt", path))
        return;
    RenameObjectPrompt prompt(this, *m_pack, IDD_RENAME, &StockEditFieldSpecs[EDITSPEC_NAME30]);
    const int added =
        ImportDeviceTemplateFile(m_library, platform::Cp1252ToUtf8(path), *m_working,
                                 [&](const char* caption, const char* message, char* name, std::size_t size) {
                                     return prompt.Run(caption, message, name, size) == ui::IDOK;
                                 });
    // The imported template stands last in the library until ShowImported sorts it in.
    if (added == 1)
        ShowImported(m_library.templateCount - 1);
}

void CDeviceTemplateDialog::ImportPacked()
{
    std::string path;
    if (!m_pack ||
        !ChooseFile(TemplateFileServices::Box::Open, "Import Packed Device Templates", PACKED_FILE_FILTER, "pac", path))
        return;
    RenameObjectPrompt prompt(this, *m_pack, IDD_RENAME, &StockEditFieldSpecs[EDITSPEC_NAME30]);
    // A missing unpacker is replaced by one that reports failure, because calling an empty
    // std::function throws.
    const PackedTemplateUnpacker unpack =
        m_files.unpack ? m_files.unpack : [](const std::string&, const std::string&) { return false; };
    const int count = ImportPackedTemplates(
        m_library, platform::Cp1252ToUtf8(path), m_files.temporaryFolder, *m_working,
        [&](const char* caption, const char* message, char* name, std::size_t size) {
            return prompt.Run(caption, message, name, size) == ui::IDOK;
        },
        unpack);
    // A negative count is a failed import and ends with the error box. Zero is a completed import
    // that added nothing: the list is left alone, but the information box still tells the count.
    if (count < 0) {
        if (m_library.boxes.error)
            m_library.boxes.error(PACKED_IMPORT_ERROR);
        return;
    }
    if (count > 0)
        ShowImported(SelectedLine());
    char text[64];
    std::snprintf(text, sizeof text, "\n%d  Device(s) Template(s) import\xE9s.", count);
    if (m_files.infoBox)
        m_files.infoBox(text);
}

// The list and the library stay one for one, so that the lines name the templates the commands act
// on: an import that added is followed by the re-sort and rebuild.
void CDeviceTemplateDialog::ShowImported(int line)
{
    // With nothing selected the line is -1, and the first entry is taken instead.
    Resort(std::max(line, 0));
    WriteStatus();
}
