/*
 * Edits the show's table of OSC messages: each record holds a name and an encoded packet, which is
 * decoded into the fields when its row is selected and rebuilt from them on add or modify. A row
 * of the message list is the index of its record, so both must change together. Changes to the
 * show run inside the host's BetweenTicks and are followed by MarkShowModified. Autosave is held
 * from OnInitDialog until the dialog is cancelled or destroyed. Selections set by code raise no
 * notification in wxWidgets, so the methods refresh the dependent fields themselves.
 */
#include "console/setup/dialogs/OscMsgMngrDialog.h"

#include "console/records/ShowObject.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/StockEditCallbacks.h"
#include "console/setup/OscMessageCues.h"
#include "console/setup/OscPacketBuilder.h"
#include "console/setup/dialogs/SetupDialogHost.h"
#include "screenpack/FacepackIds.h"

#include <wx/combobox.h>
#include <wx/listbox.h>

#include <algorithm>
#include <cstring>

using namespace facepack;

const int COSCMsgMngrDialog::TEMPLATE_ENTRY = IDD_OSC_MESSAGES_ENTRY;

namespace {

constexpr const char* CUE_TIME_LEGEND = "c-cueNo (123.4)        t-time (0.1-5959)";

wxString FromCp1252(const char* text, std::size_t size)
{
    // The length is bounded by the field's size, so a record whose name fills all its bytes
    // without a terminator is not read past its end.
    return wxString(text, wxCSConv(wxFONTENCODING_CP1252), strnlen(text, size));
}

std::string ToCp1252(const wxString& text)
{
    const wxCharBuffer bytes = text.mb_str(wxCSConv(wxFONTENCODING_CP1252));
    return bytes.data() != nullptr ? std::string(bytes.data()) : std::string();
}

}  // namespace

// The row number is also the row in the templates combo, filled in this order. The single letters
// in an address mark the places the user fills in, as the legend explains: in SubMaster/Volume, s
// is the submaster number and v a volume from 0 to 100. Row 0 is blank, so choosing it empties the
// name, the address and the legend.
const OscCommandTemplate OscCommandTemplates[OSC_COMMAND_TEMPLATES] = {
    {"", "", ""},
    {"Go", "/Brevantor/Playback/Go", ""},
    {"Pause", "/Brevantor/Playback/Pause", ""},
    {"Back", "/Brevantor/Playback/Back", ""},
    {"Seq+", "/Brevantor/Playback/Seq+", ""},
    {"Seq-", "/Brevantor/Playback/Seq-", ""},
    {"Restart", "/Brevantor/Playback/Restart", ""},
    {"GoTo", "/Brevantor/Playback/GoTo/c/Time/t", CUE_TIME_LEGEND},
    {"Next", "/Brevantor/Playback/Next/c/Time/t", CUE_TIME_LEGEND},
    {"TapTempo", "/Brevantor/Playback/TapTempo", ""},
    {"GrandMaster/Volume", "/Brevantor/GrandMaster/Volume/v", "v-volume (0-100)"},
    {"GrandMaster/BO", "/Brevantor/GrandMaster/Blackout", ""},
    {"GrandMaster/XOBO", "/Brevantor/GrandMaster/XOBlackout", ""},
    {"GrandMaster/Freeze", "/Brevantor/GrandMaster/Freeze", ""},
    {"SubMaster/Volume", "/Brevantor/SubMaster/s/Volume/v", "s-submasterNo\t\t\tv-volume (0-100)"},
    {"SubMaster/On", "/Brevantor/SubMaster/s/On", "s-submasterNo"},
    {"SubMaster/Off", "/Brevantor/SubMaster/s/Off", "s-submasterNo"},
    {"SubMaster/Clic", "/Brevantor/SubMaster/s/Clic", "s-submasterNo"},
    {"Independent/Volume", "/Brevantor/Independent/i/Volume/v", "i-independentNo        v-volume (0-100)"},
    {"Independent/On", "/Brevantor/Independent/i/On", "i-independentNo"},
    {"Independent/Off", "/Brevantor/Independent/i/Off", "i-independentNo"},
    {"Independent/Clic", "/Brevantor/Independent/i/Clic", "i-independentNo"},
    {"AutoOnlyCue/Go", "/Brevantor/AutoOnlyCue/Go", ""},
    {"AutoOnlyCue/Pause", "/Brevantor/AutoOnlyCue/Pause", ""},
    {"AutoOnlyCue/Seq+", "/Brevantor/AutoOnlyCue/Seq+", ""},
    {"AutoOnlyCue/Seq-", "/Brevantor/AutoOnlyCue/Seq-", ""},
    {"AutoOnlyCue/Restart", "/Brevantor/AutoOnlyCue/Restart", ""},
    {"Channel/Level", "/Brevantor/Channel/c/Level/L", "c-channelNo        L-level (%xxx-pct / @xxx-dmx)"},
    {"Channel/Level+", "/Brevantor/Channel/c/Level+", "c-channelNo"},
    {"Channel/Level-", "/Brevantor/Channel/c/Level-", "c-channelNo"},
    {"Channel/ClearAll", "/Brevantor/Channel/ClearAll", ""},
    {"RunMacro", "/Brevantor/RunMacro/m", "m-macroNo"},
    {"Wait", "/Brevantor/Wait/t", "t-time (0.1-5959)"},
};

bool IsAcceptedOscAddress(const std::string& address)
{
    // "/a" passes; "/" is too short, "Go" lacks the slash and "/a b" holds a space. OSC itself
    // reserves the refused characters, among them the wildcards and brackets of address patterns.
    return address.size() >= 2 && address[0] == '/' && address.find_first_of(" #*,?[]{}") == std::string::npos;
}

bool IsAcceptedOscArgument(const std::string& argument)
{
    if (argument.size() < 2)
        return false;
    // The first letter gives the type and selects the characters allowed after it: "i12" and
    // "f-3.5" pass, "i1.5" and "x1" do not. A slash is in neither set, which matters because the
    // arguments are later joined with slashes.
    const char* allowed = argument[0] == 'i' ? "+-0123456789" : argument[0] == 'f' ? "+-.0123456789" : nullptr;
    return allowed != nullptr && argument.find_first_not_of(allowed, 1) == std::string::npos;
}

COSCMsgMngrDialog::COSCMsgMngrDialog(SetupDialogHost& host) : m_host(host)
{
    // Registered in the constructor, before the template creates the controls, because Field looks
    // these three up as CXPOPUPEditTextCtrl.
    for (int id : {IDC_OSC_NAME, IDC_OSC_ADDRESS, IDC_OSC_ARGUMENT})
        SetControlClass(id, ConsoleControlClass<CXPOPUPEditTextCtrl>());
}

COSCMsgMngrDialog::~COSCMsgMngrDialog()
{
    // Covers the ways out that bypass OnCancel, such as an OnInitDialog that fails after taking
    // the hold.
    ReleaseAutoSave();
}

void COSCMsgMngrDialog::ReleaseAutoSave()
{
    // The flag pairs each hold with one release: after OnCancel has released it, the destructor
    // finds the flag cleared and does nothing.
    if (m_autoSaveHeld)
        m_host.ReleaseAutoSave();
    m_autoSaveHeld = false;
}

// Enter in a field adds nothing: the manager closes only as the caption's close or Esc close it.
void COSCMsgMngrDialog::OnOK()
{
}

void COSCMsgMngrDialog::OnCancel()
{
    ReleaseAutoSave();
    CKeysOffDialog::OnCancel();
}

CXPOPUPEditTextCtrl* COSCMsgMngrDialog::Field(int id) const
{
    return Control<CXPOPUPEditTextCtrl>(id);
}

bool COSCMsgMngrDialog::OnInitDialog()
{
    // Tested before autosave is held, so this refusal has nothing to undo. The other methods rely
    // on the show and its message table being there.
    if (m_host.Show() == nullptr || m_host.Show()->oscMessages == nullptr)
        return false;
    HoldConsoleKeys();
    m_host.HoldAutoSave();
    m_autoSaveHeld = true;
    if (!CKeysOffDialog::OnInitDialog())
        return false;
    const struct {
        int id;
        int limit;
    } fields[] = {{IDC_OSC_NAME, OSC_NAME_FIELD_LIMIT},
                  {IDC_OSC_ADDRESS, OSC_ADDRESS_FIELD_LIMIT},
                  {IDC_OSC_ARGUMENT, OSC_ARGUMENT_FIELD_LIMIT}};
    for (const auto& field : fields) {
        if (Field(field.id) == nullptr)
            return false;
        EditCallbacks callbacks;
        callbacks.validator = ValidateNameText;
        // The limit is stored with the callbacks because ReadCheckedField reads it back from there
        // for its own check; SetMaxLength below caps what can be typed.
        callbacks.validatorC1 = field.limit;
        Field(field.id)->SetCallbacks(callbacks);
        Field(field.id)->SetMaxLength(field.limit);
    }
    auto* templates = Control<wxComboBox>(IDC_OSC_TEMPLATES);
    for (const OscCommandTemplate& row : OscCommandTemplates)
        templates->Append(wxString::FromUTF8(row.name));
    templates->SetSelection(0);
    // Called by hand since SetSelection raises no event. FillMessageList then replaces the
    // template's name and address with the first message, or with blanks when there is none.
    ChooseTemplate();
    FillMessageList(0);
    BindQuickHelpKey(this, HELP_PAGE);
    return true;
}

void COSCMsgMngrDialog::FillMessageList(int select)
{
    auto* list = Control<wxListBox>(IDC_OSC_MESSAGE_LIST);
    list->Clear();
    const ShowObject* show = m_host.Show();
    // The count comes from the show's data, so it is clamped before it is used to walk the table.
    const int count = std::clamp(show->oscMessageCount, 0, MAX_OSC_MESSAGES);
    for (int i = 0; i < count; ++i)
        list->Append(FromCp1252(show->oscMessages[i].name, sizeof show->oscMessages[i].name));
    // Callers may pass a row that has just gone: after the last of three messages is deleted,
    // select is 2, count is 2, and row 1 is chosen.
    if (count > 0)
        list->SetSelection(std::clamp(select, 0, count - 1));
    ShowSelectedMessage();
}

std::vector<std::string> COSCMsgMngrDialog::MessageNames() const
{
    std::vector<std::string> names;
    const auto* list = Control<wxListBox>(IDC_OSC_MESSAGE_LIST);
    for (unsigned i = 0; i < list->GetCount(); ++i)
        names.push_back(ToCp1252(list->GetString(i)));
    return names;
}

std::vector<std::string> COSCMsgMngrDialog::Arguments() const
{
    std::vector<std::string> arguments;
    const auto* list = Control<wxListBox>(IDC_OSC_ARGUMENTS);
    for (unsigned i = 0; i < list->GetCount(); ++i)
        arguments.push_back(ToCp1252(list->GetString(i)));
    return arguments;
}

std::string COSCMsgMngrDialog::FieldText(int id) const
{
    // The qualified call reads the text from wxTextCtrl itself, whatever the derived class may do
    // with GetValue.
    return ToCp1252(Field(id)->wxTextCtrl::GetValue());
}

// Checks the text again as a whole, with the limit set in OnInitDialog. On failure the field
// flashes and the caller must stop, although text has been filled by then.
bool COSCMsgMngrDialog::ReadCheckedField(int id, std::string& text)
{
    text = FieldText(id);
    const EditCallbacks& rules = Field(id)->Callbacks();
    if (ValidateNameText(text.c_str(), rules.validatorC1, 0))
        return true;
    FlashInvalidField(Field(id));
    return false;
}

void COSCMsgMngrDialog::ShowSelectedMessage()
{
    // Everything is blanked first, so that each early return below leaves empty fields and not the
    // remains of the message shown before. ChangeValue does this without sending text events.
    Control(IDC_OSC_LEGEND)->SetLabel("");
    Field(IDC_OSC_ARGUMENT)->ChangeValue("");
    Control<wxListBox>(IDC_OSC_ARGUMENTS)->Clear();
    Field(IDC_OSC_NAME)->ChangeValue("");
    Field(IDC_OSC_ADDRESS)->ChangeValue("");
    const int selection = Control<wxListBox>(IDC_OSC_MESSAGE_LIST)->GetSelection();
    if (selection == wxNOT_FOUND)
        return;
    const ShowObject* show = m_host.Show();
    if (selection >= show->oscMessageCount) {
        m_host.ErrorBox("\nErreur. Lecture de Message OSC.");
        return;
    }
    const OscMessageRecord& record = show->oscMessages[selection];
    Field(IDC_OSC_NAME)->ChangeValue(FromCp1252(record.name, sizeof record.name));
    char address[OSC_ADDRESS_BYTES] = {};
    char arguments[OSC_ARGUMENT_TEXT_BYTES] = {};
    if (!DecodeOscPacket(record.packet, address, sizeof address, arguments, sizeof arguments))
        return;
    Field(IDC_OSC_ADDRESS)->ChangeValue(FromCp1252(address, sizeof address));
    auto* list = Control<wxListBox>(IDC_OSC_ARGUMENTS);
    const std::string text = arguments;
    // Splits the decoded arguments at their slashes. For "/i5/f1.5", at is 0 and next is 3, giving
    // "i5"; then at is 3 and no slash follows, giving "f1.5" and ending the loop. Empty elements
    // are skipped.
    for (size_t at = 0; at < text.size();) {
        const size_t next = text.find('/', at + 1);
        const std::string element = text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        if (!element.empty())
            list->Append(wxString::FromUTF8(element));
        at = next == std::string::npos ? text.size() : next;
    }
    if (list->GetCount() > 0) {
        list->SetSelection(0);
        SelectArgument();
    }
}

bool COSCMsgMngrDialog::BuildPacketFromFields(uint8_t* packet)
{
    std::string address;
    if (!ReadCheckedField(IDC_OSC_ADDRESS, address))
        return false;
    if (!IsAcceptedOscAddress(address)) {
        m_host.WarnBox("Une adresse OSC commence par /\net ne contient pas d'espace ni  # * , ? [ ] { }");
        return false;
    }
    const std::vector<std::string> arguments = Arguments();
    std::string text;
    // Puts a slash before each argument, the form ShowSelectedMessage splits again: the rows "i5"
    // and "f1.5" become "/i5/f1.5", passed on with the count 2.
    for (const std::string& argument : arguments)
        text += "/" + argument;
    return BuildOscPacket(address.c_str(), text.c_str(), int(arguments.size()), packet);
}

void COSCMsgMngrDialog::AddMessage()
{
    std::string name;
    if (!ReadCheckedField(IDC_OSC_NAME, name))
        return;
    // Names are compared byte for byte, so two that differ only in case count as different.
    for (const std::string& listed : MessageNames())
        if (listed == name) {
            m_host.WarnBox("Ce nom est d\xE9j\xE0 utilis\xE9.\nEntrez un nouveau nom.");
            return;
        }
    OscMessageRecord record{};
    if (!BuildPacketFromFields(record.packet))
        return;
    // The record starts zeroed and at most its size less one is copied, so the stored name keeps a
    // terminator and a longer one is cut.
    std::memcpy(record.name, name.data(), std::min(name.size(), sizeof record.name - 1));
    ShowObject* show = m_host.Show();
    // The count is the index of the new record, so it must lie inside the table before anything is
    // written. A full table ends here, with the fields left as typed.
    if (show->oscMessageCount < 0 || show->oscMessageCount >= MAX_OSC_MESSAGES) {
        m_host.ErrorBox("\nErreur. Ajout de Message OSC.");
        return;
    }
    m_host.BetweenTicks([&] {
        // The record goes in before the count rises, so the count does not cover an unfilled slot.
        show->oscMessages[show->oscMessageCount] = record;
        ++show->oscMessageCount;
    });
    m_host.MarkShowModified();
    auto* list = Control<wxListBox>(IDC_OSC_MESSAGE_LIST);
    list->Append(FromCp1252(record.name, sizeof record.name));
    list->SetSelection(int(list->GetCount()) - 1);
    // Decodes the stored packet back into the fields, so the user sees what was really saved.
    ShowSelectedMessage();
}

void COSCMsgMngrDialog::ModifyMessage()
{
    auto* list = Control<wxListBox>(IDC_OSC_MESSAGE_LIST);
    const int selection = list->GetSelection();
    if (selection == wxNOT_FOUND)
        return;
    const std::string name = FieldText(IDC_OSC_NAME);
    OscMessageRecord record{};
    if (!BuildPacketFromFields(record.packet))
        return;
    std::memcpy(record.name, name.data(), std::min(name.size(), sizeof record.name - 1));
    ShowObject* show = m_host.Show();
    if (selection >= show->oscMessageCount) {
        m_host.ErrorBox("\nErreur. Modification de Message OSC.");
        return;
    }
    // The record is replaced in its place. Its index stays the same, so cues that name this
    // message now refer to the new content.
    m_host.BetweenTicks([&] { show->oscMessages[selection] = record; });
    m_host.MarkShowModified();
    list->SetString(unsigned(selection), FromCp1252(record.name, sizeof record.name));
    list->SetSelection(selection);
    ShowSelectedMessage();
}

void COSCMsgMngrDialog::DeleteMessage()
{
    const int selection = Control<wxListBox>(IDC_OSC_MESSAGE_LIST)->GetSelection();
    if (selection == wxNOT_FOUND)
        return;
    ShowObject* show = m_host.Show();
    // An index past the count, or a count beyond the table, would make the move below reach
    // outside the array.
    if (selection >= show->oscMessageCount || show->oscMessageCount > MAX_OSC_MESSAGES) {
        m_host.ErrorBox("\nErreur. Suppression de Message OSC.");
        return;
    }
    // The cues name messages by index: those naming this one lose it, those above follow it down.
    m_host.BetweenTicks([&] {
        const int count = show->oscMessageCount;
        // With five messages and selection 1, the three records 2 to 4 move down to 1 to 3, slot 4
        // is zeroed and the count becomes 4. Deleting the last one moves nothing.
        std::memmove(&show->oscMessages[selection], &show->oscMessages[selection + 1],
                     sizeof(OscMessageRecord) * size_t(count - selection - 1));
        show->oscMessages[count - 1] = OscMessageRecord{};
        show->oscMessageCount = count - 1;
        // Done in the same BetweenTicks call as the move, so the cues' indexes and the table
        // change as one step.
        RemoveOscMessageFromCues(show->cues.load(), show->cueCount.load(), selection);
    });
    m_host.MarkShowModified();
    // The same row now holds the message that followed the deleted one; FillMessageList clamps it
    // if that was the last.
    FillMessageList(selection);
}

void COSCMsgMngrDialog::DeleteAllMessages()
{
    ShowObject* show = m_host.Show();
    m_host.BetweenTicks([&] {
        // Clears the whole table, not just the counted records, so no old packet stays behind the
        // count.
        std::memset(show->oscMessages, 0, sizeof(OscMessageRecord) * MAX_OSC_MESSAGES);
        show->oscMessageCount = 0;
        RemoveAllOscMessagesFromCues(show->cues.load(), show->cueCount.load());
    });
    m_host.MarkShowModified();
    FillMessageList(0);
}

void COSCMsgMngrDialog::SendNow()
{
    const int selection = Control<wxListBox>(IDC_OSC_MESSAGE_LIST)->GetSelection();
    const ShowObject* show = m_host.Show();
    if (selection == wxNOT_FOUND || selection >= show->oscMessageCount)
        return;
    // Sends the packet stored in the show. Edits still in the fields do not go out until Add or
    // Modify has saved them.
    m_host.QueueOscPacket(show->oscMessages[selection].packet);
}

bool COSCMsgMngrDialog::ReadArgumentField(std::string& argument)
{
    if (!ReadCheckedField(IDC_OSC_ARGUMENT, argument))
        return false;
    if (IsAcceptedOscArgument(argument))
        return true;
    m_host.WarnBox("\nType d'argument non reconnu.");
    return false;
}

void COSCMsgMngrDialog::AddArgument()
{
    std::string argument;
    if (!ReadArgumentField(argument))
        return;
    auto* list = Control<wxListBox>(IDC_OSC_ARGUMENTS);
    // Once the list holds OSC_MANAGER_ARGUMENTS rows, a further argument is dropped without a
    // message and stays in the field.
    if (list->GetCount() >= OSC_MANAGER_ARGUMENTS)
        return;
    list->Append(wxString::FromUTF8(argument));
    list->SetSelection(int(list->GetCount()) - 1);
}

void COSCMsgMngrDialog::ReplaceArgument()
{
    auto* list = Control<wxListBox>(IDC_OSC_ARGUMENTS);
    const int selection = list->GetSelection();
    std::string argument;
    // The selection is tested first, so without a chosen row the field is neither checked nor
    // flashed.
    if (selection == wxNOT_FOUND || !ReadArgumentField(argument))
        return;
    list->SetString(unsigned(selection), wxString::FromUTF8(argument));
    list->SetSelection(selection);
}

void COSCMsgMngrDialog::DeleteArgument()
{
    auto* list = Control<wxListBox>(IDC_OSC_ARGUMENTS);
    const int selection = list->GetSelection();
    if (selection == wxNOT_FOUND)
        return;
    list->Delete(unsigned(selection));
    // Selects the row that moved up, or the new last one: deleting row 2 of three gives min(2, 1),
    // so row 1. Once the list is empty nothing is selected, and SelectArgument blanks the field.
    if (list->GetCount() > 0)
        list->SetSelection(std::min(selection, int(list->GetCount()) - 1));
    SelectArgument();
}

void COSCMsgMngrDialog::ClearArguments()
{
    Field(IDC_OSC_ARGUMENT)->ChangeValue("");
    Control<wxListBox>(IDC_OSC_ARGUMENTS)->Clear();
}

void COSCMsgMngrDialog::SelectArgument()
{
    const auto* list = Control<wxListBox>(IDC_OSC_ARGUMENTS);
    const int selection = list->GetSelection();
    Field(IDC_OSC_ARGUMENT)->ChangeValue(selection == wxNOT_FOUND ? wxString() : list->GetString(unsigned(selection)));
}

void COSCMsgMngrDialog::ClearFields()
{
    // With no row selected, Modify, Delete and Send Now return at once, while Add still takes what
    // is typed next.
    Control<wxListBox>(IDC_OSC_MESSAGE_LIST)->SetSelection(wxNOT_FOUND);
    Field(IDC_OSC_ADDRESS)->ChangeValue("");
    Field(IDC_OSC_NAME)->ChangeValue("");
    Control(IDC_OSC_LEGEND)->SetLabel("");
    ClearArguments();
}

void COSCMsgMngrDialog::ChooseTemplate()
{
    const int choice = Control<wxComboBox>(IDC_OSC_TEMPLATES)->GetSelection();
    // Rejects the -1 of an empty selection as well as a row beyond the table.
    if (choice < 0 || choice >= OSC_COMMAND_TEMPLATES)
        return;
    const OscCommandTemplate& row = OscCommandTemplates[choice];
    // Only the name, the address and the legend change. The argument rows and the selected message
    // stay, so Modify would then write the template's address over that message.
    Field(IDC_OSC_NAME)->ChangeValue(wxString::FromUTF8(row.name));
    Field(IDC_OSC_ADDRESS)->ChangeValue(wxString::FromUTF8(row.address));
    Control(IDC_OSC_LEGEND)->SetLabel(wxString::FromUTF8(row.legend));
}

void COSCMsgMngrDialog::OnCommand(int id, int code)
{
    switch (id) {
    case IDC_OSC_MESSAGE_LIST:
        // Only a change of selection refreshes the fields. Other notifications from the lists and
        // the combo end here and do not reach the base class.
        if (code == ui::LBN_SELCHANGE)
            ShowSelectedMessage();
        return;
    case IDC_OSC_ARGUMENTS:
        if (code == ui::LBN_SELCHANGE)
            SelectArgument();
        return;
    case IDC_OSC_TEMPLATES:
        if (code == ui::CBN_SELCHANGE)
            ChooseTemplate();
        return;
    case IDC_OSC_ADD:
        AddMessage();
        return;
    case IDC_OSC_MODIFY:
        ModifyMessage();
        return;
    case IDC_OSC_DELETE:
        DeleteMessage();
        return;
    case IDC_OSC_DELETE_ALL:
        DeleteAllMessages();
        return;
    case IDC_OSC_SEND_NOW:
        SendNow();
        return;
    case IDC_OSC_ARG_ADD:
        AddArgument();
        return;
    case IDC_OSC_ARG_REPLACE:
        ReplaceArgument();
        return;
    case IDC_OSC_ARG_DELETE:
        DeleteArgument();
        return;
    case IDC_OSC_ARG_CLEAR:
        ClearArguments();
        return;
    case IDC_OSC_CLEAR:
        ClearFields();
        return;
    default:
        break;
    }
    // Reached only by ids without a case above, which the base class handles.
    CKeysOffDialog::OnCommand(id, code);
}

void RunOscMessageManager(SetupDialogHost& host, const ui::ResourceSource& pack, wxWindow* parent)
{
    // Refuses to open without a show; OnInitDialog tests again and also requires the message
    // table.
    if (host.Show() == nullptr)
        return;
    COSCMsgMngrDialog dialog(host);
    if (!dialog.CreateFromTemplate(parent, pack, IDD_OSC_MESSAGES))
        return;
    // Returns once the dialog has closed. The dialog is local and keeps a reference to host, which
    // therefore has to last for the length of this call.
    dialog.RunModal();
}
