/*
 * Edits a show's snap tables through one working record, m_working. Selecting a table copies it
 * from the show, and the parameter list, snap list and text fields are filled from that copy. The
 * snap commands change the copy alone; the table commands write to the show. Rows of the table
 * list double as indexes into show->snaps, and rows of the snap list as slots of m_working, so
 * lists and records must change together. Check holds a second copy, m_checked, for the later
 * release.
 */
#include "console/views/devicecues/SnapTableDialog.h"

#include "console/core/DeviceSnapClock.h"
#include "console/core/UiWait.h"
#include "console/devices/DeviceTemplates.h"
#include "console/devices/SnapTables.h"
#include "console/masters/MasterXButton.h"
#include "console/records/ShowObject.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/StockEditCallbacks.h"
#include "console/views/devicecues/DevicePanelHost.h"
#include "platform/MessageNumbers.h"
#include "screenpack/FacepackIds.h"

#include <wx/combobox.h>
#include <wx/listbox.h>

#include <cstring>
#include <string>

using namespace facepack;

namespace {

// The length is capped by the field's size, so a name that fills its field without a closing zero
// is not read past the end.
wxString FromCp1252(const char* text, std::size_t size)
{
    return wxString(text, wxCSConv(wxFONTENCODING_CP1252), strnlen(text, size));
}

wxString KindName(uint8_t kind)
{
    return kind < PARAMETER_KINDS ? wxString::FromUTF8(ParameterKindTable[kind].name) : wxString();
}

EditCallbacks TimeCallbacks()
{
    EditCallbacks callbacks;
    callbacks.intParser = ParseTimeText;
    callbacks.intParserC1 = PackedRange::Pack(0, TIME_TEXT_MAX);
    callbacks.intFormatter = FormatTimeText;
    callbacks.intFormatterC1 = PackedRange::Pack(0, TIME_TEXT_MAX);
    return callbacks;
}

}  // namespace

// The classes are set before CreateFromTemplate builds the controls, so that Control<...>() finds
// these types. The device is kept as a pointer, so the caller's record must outlive the dialog.
CSnapTableDialog::CSnapTableDialog(DevicePanelHost& host, const DeviceSnapRecord& templateRecord,
                                   const ShowDeviceRecord* device)
    : m_host(host), m_template(templateRecord), m_device(device)
{
    for (int id : {IDC_SNAP_NAME, IDC_SNAP_DELAY, IDC_SNAP_SUSTAIN, IDC_SNAP_VALUE})
        SetControlClass(id, ConsoleControlClass<CXPOPUPEditTextCtrl>());
    SetControlClass(IDC_SNAP_CHECK, ConsoleControlClass<CMasterXButton>());
}

CSnapTableDialog::~CSnapTableDialog()
{
    // Closed with Check held: its outputs are freed, and the button gives the mouse back.
    ReleaseCheck();
    if (CMasterXButton* button = CheckButton(); button != nullptr && button->HasCapture())
        button->ReleaseMouse();
}

CMasterXButton* CSnapTableDialog::CheckButton() const
{
    return Control<CMasterXButton>(IDC_SNAP_CHECK);
}

CXPOPUPEditTextCtrl* CSnapTableDialog::Field(int id) const
{
    return Control<CXPOPUPEditTextCtrl>(id);
}

bool CSnapTableDialog::OnInitDialog()
{
    HoldConsoleKeys();
    // AddSnap and ModifySnap take kinds and addresses from m_device and rely on this check for a
    // device being there.
    if (!CKeysOffDialog::OnInitDialog() || m_device == nullptr || CheckButton() == nullptr)
        return false;
    CheckButton()->SetupLook(this, -1);
    CheckButton()->SetLabel("Check");
    EditCallbacks name;
    name.validator = ValidateNameText;
    name.validatorC1 = 30;
    Field(IDC_SNAP_NAME)->SetCallbacks(name);
    Field(IDC_SNAP_NAME)->SetMaxLength(30);
    for (int id : {IDC_SNAP_DELAY, IDC_SNAP_SUSTAIN}) {
        Field(id)->SetCallbacks(TimeCallbacks());
        Field(id)->SetMaxLength(4);
    }
    EditCallbacks value;
    value.intParser = ParseIntInRange;
    value.intParserC1 = PackedRange::Pack(0, 255);
    value.intFormatter = FormatIntInRange;
    value.intFormatterC1 = PackedRange::Pack(0, 255);
    Field(IDC_SNAP_VALUE)->SetCallbacks(value);
    Field(IDC_SNAP_VALUE)->SetMaxLength(3);

    auto* tables = Control<wxListBox>(IDC_SNAP_TABLES);
    const ShowObject* show = m_host.Show();
    for (int i = 0; show != nullptr && show->snaps != nullptr && i < show->snapCount; ++i)
        tables->Append(FromCp1252(show->snaps[i].name, sizeof show->snaps[i].name));
    if (tables->GetCount() > 0)
        tables->SetSelection(0);
    // SetSelection sends no event in wxWidgets, so the choice is run by hand. With an empty list
    // GetSelection gives wxNOT_FOUND, and SelectTable starts a new record.
    SelectTable();
    SetTitle(wxString::Format("Snap Table Editor    -    ( Current Channel  %d )", int(m_template.channel)));
    return true;
}

// The first record with the channel wins; null means no show, a channel out of range or no match.
// The result points into the show's own array and lasts no longer than that array.
const ShowDeviceRecord* CSnapTableDialog::ShowDeviceOf(int channel) const
{
    const ShowObject* show = m_host.Show();
    if (show == nullptr || show->devices == nullptr || channel < 1 || channel > CONSOLE_CHANNELS)
        return nullptr;
    for (int i = 0; i < show->deviceCount && i < MAX_SHOW_DEVICES; ++i)
        if (show->devices[i].channel == channel)
            return &show->devices[i];
    return nullptr;
}

bool CSnapTableDialog::FillParameters(int channel)
{
    auto* list = Control<wxComboBox>(IDC_SNAP_PARAMETERS);
    list->Clear();
    // Cleared before the lookup, so an unknown device or one with no parameters leaves -1, which
    // AddSnap and ModifySnap refuse.
    m_parameter = -1;
    const ShowDeviceRecord* device = ShowDeviceOf(channel);
    if (device == nullptr)
        return false;
    const int count = std::min<int>(device->deviceTemplate.parameterCount, DEVICE_MAX_PARAMETERS);
    for (int k = 0; k < count; ++k)
        list->Append(
            FromCp1252(device->deviceTemplate.parameters[k].name, sizeof device->deviceTemplate.parameters[k].name));
    if (count > 0) {
        list->SetSelection(0);
        SelectParameter();
    }
    return true;
}

void CSnapTableDialog::ShowParameterValue()
{
    const int channel = m_working.channel;
    if (m_parameter < 0 || channel < 1 || channel > CONSOLE_CHANNELS)
        return;
    const LiveDeviceRecord& live = m_host.Store().devices[channel - 1];
    if (m_parameter >= DEVICE_MAX_PARAMETERS || live.universe > 1 || live.addresses[m_parameter] >= 512)
        return;
    // The levels lie in one array, 512 to a universe: universe 1, address 9 reads index 1 * 512 +
    // 9 = 521. The test above keeps the index at 1023 or below; when it fails, the field keeps its
    // old text.
    Field(IDC_SNAP_VALUE)
        ->SetValue(int32_t(m_host.Store().currentLevels.levels[live.universe * 512 + live.addresses[m_parameter]]));
}

void CSnapTableDialog::SelectParameter()
{
    m_parameter = Control<wxComboBox>(IDC_SNAP_PARAMETERS)->GetSelection();
    ShowParameterValue();
}

void CSnapTableDialog::ShowRecordFields()
{
    char name[SNAP_NAME_SIZE];
    ReadSnapName(m_working, name);
    Field(IDC_SNAP_NAME)->SetValidatedText(name);
    Field(IDC_SNAP_DELAY)->SetValue(int32_t(m_working.delay));
    Field(IDC_SNAP_SUSTAIN)->SetValue(int32_t(m_working.sustain));
    Control(IDC_SNAP_CHANNEL)->SetLabel(wxString::Format("Channel %d", int(m_working.channel)));
}

void CSnapTableDialog::NewRecord()
{
    m_working = m_template;
    std::memset(m_working.name, 0, sizeof m_working.name);
    m_working.count = 0;
    m_working.delay = m_working.sustain = 0;
    if (m_working.channel < 1 || m_working.channel > CONSOLE_CHANNELS) {
        m_host.ErrorBox("Erreur.\nPas de Device.");
        return;
    }
    FillParameters(m_working.channel);
    Control<wxListBox>(IDC_SNAP_SNAPS)->Clear();
    // With no table selected, ModifyTable and DeleteTable return at once, so the new record can
    // reach the show through AddTable alone.
    Control<wxListBox>(IDC_SNAP_TABLES)->SetSelection(wxNOT_FOUND);
    Field(IDC_SNAP_NAME)->ChangeValue("");
    ShowRecordFields();
    SelectSnap();
}

void CSnapTableDialog::SelectTable()
{
    const int selection = Control<wxListBox>(IDC_SNAP_TABLES)->GetSelection();
    if (selection == wxNOT_FOUND) {
        NewRecord();
        return;
    }
    // Emptied first, so that a failed read leaves nothing of the previous table in m_working.
    m_working = DeviceSnapRecord{};
    const ShowObject* show = m_host.Show();
    if (show == nullptr || show->snaps == nullptr || selection >= show->snapCount) {
        m_host.ErrorBox("Erreur.\nLecture Device Snap Table.");
        return;
    }
    m_working = show->snaps[selection];
    // The parameters must be filled before the snaps, because RebuildSnapList ends in SelectSnap,
    // which looks the snap's name up in the parameter list.
    if (m_working.channel >= 1 && m_working.channel <= CONSOLE_CHANNELS && FillParameters(m_working.channel))
        RebuildSnapList(0);
    else
        m_host.ErrorBox("Erreur.\nLecture Device.");
    ShowRecordFields();
}

// The stored count is capped at SNAP_SLOTS to keep the index within the slots. A select outside
// the rows selects nothing: with count 0, select 0 fails 0 < 0 and SelectSnap blanks the label.
void CSnapTableDialog::RebuildSnapList(int select)
{
    auto* snaps = Control<wxListBox>(IDC_SNAP_SNAPS);
    snaps->Clear();
    const int count = std::min<int>(m_working.count, SNAP_SLOTS);
    for (int i = 0; i < count; ++i)
        snaps->Append(KindName(m_working.kinds[i]));
    if (select >= 0 && select < count)
        snaps->SetSelection(select);
    SelectSnap();
}

// The label shows the value stored in the slot, while the edit field, through SelectParameter,
// gets the current output level. A snap stored at 200 whose output stands at 90 shows 200 in the
// label and 90 in the field, and ModifySnap then stores 90 unless the field is edited.
void CSnapTableDialog::SelectSnap()
{
    const int row = Control<wxListBox>(IDC_SNAP_SNAPS)->GetSelection();
    wxWindow* value = Control(IDC_SNAP_SNAP_VALUE);
    if (row == wxNOT_FOUND || row >= std::min<int>(m_working.count, SNAP_SLOTS)) {
        value->SetLabel("");
        return;
    }
    value->SetLabel(wxString::Format("%d", int(m_working.values[row])));
    auto* parameters = Control<wxComboBox>(IDC_SNAP_PARAMETERS);
    // The kind's table name must equal the name in the device template, case included. Without a
    // match the parameter choice stays as it was; among equal names the first is taken.
    const int found = parameters->FindString(Control<wxListBox>(IDC_SNAP_SNAPS)->GetString(row), true);
    if (found != wxNOT_FOUND) {
        parameters->SetSelection(found);
        SelectParameter();
    }
}

void CSnapTableDialog::AddSnap()
{
    if (m_working.count >= SNAP_SLOTS) {
        m_host.WarnBox("\nLimite des snaps atteinte  ( 8 )");
        return;
    }
    const int32_t value = Field(IDC_SNAP_VALUE)->GetIntValue();
    // m_parameter is tested here too because it indexes the kinds and addresses below; with no
    // parameter chosen, it is the value field that flashes.
    if (value < 0 || value > 255 || m_parameter < 0 || m_parameter >= DEVICE_MAX_PARAMETERS) {
        FlashInvalidField(Field(IDC_SNAP_VALUE));
        return;
    }
    const uint8_t kind = m_device->deviceTemplate.parameters[m_parameter].kind;
    if (AddSnapSlot(m_working, kind, m_device->addresses[m_parameter], uint8_t(value)) != SnapSlotResult::Done)
        return;
    auto* snaps = Control<wxListBox>(IDC_SNAP_SNAPS);
    snaps->Append(KindName(kind));
    snaps->SetSelection(int(snaps->GetCount()) - 1);
    SelectSnap();
}

bool CSnapTableDialog::BlinkRow(int listId, int row)
{
    // The wait pumps messages, so the dialog may be destroyed before it returns. The handle is
    // taken beforehand and looked up afterwards, and from then on the code uses the dialog found,
    // not this. The row is tested again because the list may have shrunk.
    const ui::WindowHandle self = ui::HandleOf(this);
    Control<wxListBox>(listId)->SetSelection(wxNOT_FOUND);
    WaitPumpingMessages(200);
    auto* dialog = dynamic_cast<CSnapTableDialog*>(ui::WindowFromHandle(self));
    if (dialog == nullptr)
        return false;
    if (auto* list = dialog->Control<wxListBox>(listId); list != nullptr && row < int(list->GetCount()))
        list->SetSelection(row);
    return true;
}

void CSnapTableDialog::ModifySnap()
{
    const int row = Control<wxListBox>(IDC_SNAP_SNAPS)->GetSelection();
    if (row == wxNOT_FOUND || m_parameter < 0 || m_parameter >= DEVICE_MAX_PARAMETERS)
        return;
    ReplaceSnapSlot(m_working, row, m_device->deviceTemplate.parameters[m_parameter].kind,
                    m_device->addresses[m_parameter]);
    const int32_t value = Field(IDC_SNAP_VALUE)->GetIntValue();
    if (value < 0 || value > 255) {
        FlashInvalidField(Field(IDC_SNAP_VALUE));
        return;
    }
    SetSnapSlotValue(m_working, row, uint8_t(value));
    // After false this object is gone, so SelectSnap must not run.
    if (BlinkRow(IDC_SNAP_SNAPS, row))
        SelectSnap();
}

void CSnapTableDialog::DeleteSnap()
{
    const int row = Control<wxListBox>(IDC_SNAP_SNAPS)->GetSelection();
    if (row == wxNOT_FOUND || row >= m_working.count)
        return;
    RemoveSnapSlot(m_working, row);
    RebuildSnapList(0);
}

// Both fields are read before either output is set, so on false the caller's values are untouched.
// Zero is accepted, a negative reading is not.
bool CSnapTableDialog::ReadTimes(uint16_t& delay, uint16_t& sustain)
{
    const int32_t d = Field(IDC_SNAP_DELAY)->GetIntValue();
    if (d < 0) {
        FlashInvalidField(Field(IDC_SNAP_DELAY));
        return false;
    }
    const int32_t s = Field(IDC_SNAP_SUSTAIN)->GetIntValue();
    if (s < 0) {
        FlashInvalidField(Field(IDC_SNAP_SUSTAIN));
        return false;
    }
    delay = uint16_t(d);
    sustain = uint16_t(s);
    return true;
}

void CSnapTableDialog::AddTable()
{
    CXPOPUPEditTextCtrl* nameField = Field(IDC_SNAP_NAME);
    // FromCp1252 reads record names as CP1252, so the text is converted first, and the name check,
    // the duplicate search and the stored copy all work on the same bytes.
    const std::string name = std::string(nameField->GetValue().mb_str(wxCSConv(wxFONTENCODING_CP1252)));
    ShowObject* show = m_host.Show();
    if (show == nullptr || !ValidateNameText(name.c_str(), 30, 0) || FindSnapTableByName(*show, name.c_str()) >= 0) {
        FlashInvalidField(nameField);
        return;
    }
    uint16_t delay = 0, sustain = 0;
    if (!ReadTimes(delay, sustain))
        return;
    DeviceSnapRecord record = m_working;
    // Zeroing the field and copying at most size - 1 bytes keeps the last byte 0 and leaves no
    // tail of an older, longer name.
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, name.data(), std::min<std::size_t>(name.size(), sizeof record.name - 1));
    record.delay = delay;
    record.sustain = sustain;
    const int index = AppendSnapTable(*show, record);
    if (index < 0) {
        m_host.ErrorBox("Erreur.\nAjout de Device Snap Table.");
        return;
    }
    auto* tables = Control<wxListBox>(IDC_SNAP_TABLES);
    tables->Append(FromCp1252(record.name, sizeof record.name));
    tables->SetSelection(index);
    SelectTable();
}

void CSnapTableDialog::ModifyTable()
{
    const int selection = Control<wxListBox>(IDC_SNAP_TABLES)->GetSelection();
    if (selection == wxNOT_FOUND)
        return;
    uint16_t delay = 0, sustain = 0;
    if (!ReadTimes(delay, sustain))
        return;
    ShowObject* show = m_host.Show();
    // The name field is not read here: the record goes in under the name held in m_working. The
    // new times enter m_working after the write succeeds, so a failed write leaves it unchanged.
    DeviceSnapRecord record = m_working;
    record.delay = delay;
    record.sustain = sustain;
    if (show == nullptr || !OverwriteSnapTable(*show, selection, record)) {
        m_host.ErrorBox("Erreur.\nModification de Device Snap Table.");
        return;
    }
    m_working.delay = delay;
    m_working.sustain = sustain;
    BlinkRow(IDC_SNAP_TABLES, selection);
}

void CSnapTableDialog::DeleteTable()
{
    const int selection = Control<wxListBox>(IDC_SNAP_TABLES)->GetSelection();
    if (selection == wxNOT_FOUND)
        return;
    ShowObject* show = m_host.Show();
    if (show == nullptr || !RemoveSnapTable(*show, selection)) {
        m_host.ErrorBox("Erreur.\nSuppression de Device Snap Table.");
        return;
    }
    auto* tables = Control<wxListBox>(IDC_SNAP_TABLES);
    // Refilled from the show so that rows match the indexes of show->snaps again. Once the last
    // table is gone, SelectTable falls through to a new record.
    tables->Clear();
    for (int i = 0; show->snaps != nullptr && i < show->snapCount; ++i)
        tables->Append(FromCp1252(show->snaps[i].name, sizeof show->snaps[i].name));
    if (tables->GetCount() > 0)
        tables->SetSelection(0);
    SelectTable();
}

void CSnapTableDialog::PressCheck()
{
    // m_checked has room for one record, so an earlier override is lifted before its copy is
    // replaced.
    ReleaseCheck();
    if (WriteSnapOverrideBetweenTicks(m_host.Guard(), m_host.Store(), m_working) >= 0) {
        // The release works from this copy, so edits made to m_working while Check is held do not
        // change what is freed.
        m_checked = m_working;
        m_checkHeld = true;
    }
}

// The m_checkHeld test lets the button, PressCheck, RunSnapTableEditor and the destructor all call
// this, while an override is released once.
void CSnapTableDialog::ReleaseCheck()
{
    if (!m_checkHeld)
        return;
    ReleaseSnapOverrideBetweenTicks(m_host.Guard(), m_host.Store(), m_checked);
    m_checkHeld = false;
    if (CMasterXButton* button = CheckButton())
        button->SetLatched(false);
}

void CSnapTableDialog::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() != WM_CONSOLE_COMMAND) {
        CKeysOffDialog::OnMessage(event);
        return;
    }
    if (event.WParam() == MASTER_CMD_LATCHED)
        PressCheck();
    else if (event.WParam() == MASTER_CMD_RELEASED)
        ReleaseCheck();
    event.SetResult(0);
}

void CSnapTableDialog::OnCommand(int id, int code)
{
    switch (id) {
    case IDC_SNAP_NEW:
        NewRecord();
        return;
    case IDC_SNAP_TABLE_ADD:
        AddTable();
        return;
    case IDC_SNAP_TABLE_MODIFY:
        ModifyTable();
        return;
    case IDC_SNAP_TABLE_DELETE:
        DeleteTable();
        return;
    case IDC_SNAP_ADD:
        AddSnap();
        return;
    case IDC_SNAP_MODIFY:
        ModifySnap();
        return;
    case IDC_SNAP_DELETE:
        DeleteSnap();
        return;
    case IDC_SNAP_TABLES:
        // Reloading on other list notifications would discard snap edits in m_working that are not
        // yet in the show.
        if (code == ui::LBN_SELCHANGE)
            SelectTable();
        return;
    case IDC_SNAP_SNAPS:
        if (code == ui::LBN_SELCHANGE)
            SelectSnap();
        return;
    case IDC_SNAP_PARAMETERS:
        SelectParameter();
        return;
    default:
        break;
    }
    CKeysOffDialog::OnCommand(id, code);
}

// RunModal blocks until the dialog closes, so the device record need last no longer than this
// call. The template starts zeroed and carries just the channel and universe that NewRecord builds
// on.
void RunSnapTableEditor(DevicePanelHost& host, const ui::ResourceSource& pack, wxWindow* parent, int channel,
                        const ShowDeviceRecord* device)
{
    if (device == nullptr)
        return;
    DeviceSnapRecord templateRecord{};
    templateRecord.channel = channel;
    templateRecord.universe = device->universe;
    CSnapTableDialog dialog(host, templateRecord, device);
    if (!dialog.CreateFromTemplate(parent, pack, IDD_SNAP_TABLE))
        return;
    dialog.RunModal();
    dialog.ReleaseCheck();
}
