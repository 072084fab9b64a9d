/*
 * Edits a cue's automatic submaster actions, MIDI messages and network messages on three pages of
 * one sheet. Each OnInitPage copies the cue's fields into the page's members, the control handlers
 * change only those copies, and StoreInto writes them into a record. So env and cueIndex must be
 * set before OnInitPage, and edits are lost unless StoreInto is called. OnCommand passes control
 * events to handlers that work on the selected list line; after a change they refill the list and
 * select a line again, because the later steps read the selection back from the control.
 */
#include "console/screen/cueactions/CueActionPages.h"

#include "console/records/ShowObject.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/DialogLook.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/StockEditFields.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"

#include <wx/combobox.h>
#include <wx/ctrlsub.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace facepack;

// The position in this table is the action code kept in the cue, and also the row in the action
// combo. ActionChosen tests the codes by number (1 and 2 take a page and slot, 3 and up do not),
// so the order must not change.
const char* const CueAutoSubActionNames[CUE_AUTO_SUB_ACTION_KINDS] = {"",     "Load",  "AStrt", "Start",
                                                                      "Stop", "AStop", "Clear"};

// The status combo is filled in this order and ReadFields turns its row back into a status byte,
// so row 3 stores 0xA0. Row 0 means nothing chosen, and StatusChosen refers to the two note rows
// as 1 and 2.
const CueMidiStatusRow CueMidiStatusTable[CUE_MIDI_STATUS_ROWS] = {
    {0x00, ""},
    {0x80, "Note Off"},
    {0x90, "Note On"},
    {0xA0, "After Touch"},
    {0xB0, "Control Change"},
    {0xC0, "Program Change"},
    {0xD0, "Channel Pressure"},
    {0xE0, "Pitch Wheel"},
    {0xF0, "System"},
};

// Compares the whole byte, so 0x91 matches no row and gives an empty name although 0x90 is listed.
const char* CueMidiStatusName(uint8_t status)
{
    for (const CueMidiStatusRow& row : CueMidiStatusTable)
        if (row.status == status)
            return row.name;
    return "";
}

// Strips count from 0 but are shown from 1: strip 0 is "SubMaster  1". Both prefixes are four
// characters long, so marking a strip does not shift its text.
std::string CueStripLine(int strip, bool enabled)
{
    char line[32];
    std::snprintf(line, sizeof line, "%sSubMaster %2d", enabled ? " >  " : "    ", strip + 1);
    return line;
}

// Status 0x90 with data 60 and 64 reads "Note On    60    64".
std::string CueMidiLine(const CueMidiMessage& message)
{
    char line[64];
    std::snprintf(line, sizeof line, "%s    %d    %d", CueMidiStatusName(message.status), message.data1, message.data2);
    return line;
}

namespace {

// A record's text of at most size bytes, up to its first NUL.
std::string RecordText(const char* text, size_t size)
{
    return std::string(text, strnlen(text, size));
}

// Record texts are in code page 1252 and pass through UTF-8 on their way to wxString; given to
// FromUTF8 directly, an accented letter would be an invalid sequence.
wxString Shown(const std::string& cp1252)
{
    return wxString::FromUTF8(platform::Cp1252ToUtf8(cp1252));
}

CListBoxExtend* ListOf(const ui::TemplatePage& page, int id)
{
    // Gives null both for a missing control and for one of another class; StyleList, SelectLine
    // and SelectedLine accept that null.
    return dynamic_cast<CListBoxExtend*>(page.Control(id));
}

void StyleList(CListBoxExtend* list)
{
    if (list == nullptr)
        return;
    const wxFont font = MakeListFont();
    list->SetTextStyle(TEXT_STYLE_GIVEN_FONT | TEXT_STYLE_SYS_BACK | TEXT_STYLE_SYS_TEXT, 0, 0, &font);
}

void SelectLine(CListBoxExtend* list, int line)
{
    if (list == nullptr)
        return;
    // A line outside the list clears the selection. Callers use this: after the last entry is
    // deleted they pass -1.
    list->SetSelection(line >= 0 && size_t(line) < list->Count() ? line : wxNOT_FOUND);
    list->Refresh(false);
}

int SelectedLine(const CListBoxExtend* list)
{
    if (list == nullptr)
        return -1;
    const int line = list->GetSelection();
    // Turns wxNOT_FOUND and a row past the end into -1, so callers need one test before they index
    // an array.
    return line >= 0 && size_t(line) < list->Count() ? line : -1;
}

// A block count read from a record, within 0..limit (a damaged show loses nothing: the slots stay).
int32_t SoundCount(int32_t count, int32_t limit)
{
    return std::clamp(count, int32_t(0), limit);
}

}  // namespace

// The page base.

void CueSheetPage::BindPageKeys()
{
    // The char hook sees a key before the focused control does. Return, Enter and Escape are not
    // skipped, so they go no further, even when no applyHost is set; other keys are passed on.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
            // Applying waits until this key event is finished, so the host does not act on the
            // page from inside the page's own handler. The callback is tested again because it may
            // have been cleared in the meantime.
            if (env.applyHost)
                CallAfter([this] {
                    if (env.applyHost)
                        env.applyHost();
                });
            return;
        }
        if (key == WXK_ESCAPE) {
            // Sets the flag and nothing more; the page is not closed here.
            unavailable = 1;
            return;
        }
        event.Skip();
    });
}

int CueSheetPage::WarnBox(const char* text) const
{
    // Without a warnBox nothing is shown and the answer is 0.
    return env.warnBox != nullptr ? env.warnBox(text) : 0;
}

// Returns a pointer into the show's own cue array, not a copy, or null when there is no show, no
// array or no cue at cueIndex. It should not be kept beyond the moment of use, as the array
// pointer is loaded anew on each call.
CueRecord* CueSheetPage::EditedCue() const
{
    if (env.show == nullptr)
        return nullptr;
    CueRecord* cues = env.show->cues.load();
    if (cues == nullptr || cueIndex < 0 || cueIndex >= env.show->cueCount.load())
        return nullptr;
    return &cues[cueIndex];
}

// The automatic submaster actions.

CXCueViewParamSheetPageAutoSubM::CXCueViewParamSheetPageAutoSubM()
{
    // Strips() and the check box lookups cast to these classes; with other controls they would
    // give null and OnInitPage would return false.
    SetControlClass(IDC_CUEACT_STRIPS, CListBoxExtend::Class());
    SetControlClass(IDC_CUEACT_ENABLED, ConsoleControlClass<CXOwnerDrawCheck>());
}

// Actions of strips whose mask bit is clear are written as well, so a disabled strip keeps its
// settings in the cue.
void CXCueViewParamSheetPageAutoSubM::StoreInto(CueRecord& cue) const
{
    cue.autoSubMask = m_mask;
    std::memcpy(cue.autoSubActions, m_actions, sizeof cue.autoSubActions);
}

CListBoxExtend* CXCueViewParamSheetPageAutoSubM::Strips() const
{
    return ListOf(*this, IDC_CUEACT_STRIPS);
}

wxItemContainer* CXCueViewParamSheetPageAutoSubM::Combo(int id) const
{
    return dynamic_cast<wxItemContainer*>(Control(id));
}

void CXCueViewParamSheetPageAutoSubM::ShowCombo(int id, bool shown)
{
    if (wxWindow* combo = Control(id))
        combo->Show(shown);
}

bool CXCueViewParamSheetPageAutoSubM::OnInitPage()
{
    unavailable = 0;
    BindPageKeys();
    const CueRecord* cue = EditedCue();
    // With no cue the page still opens, marked unavailable and with its controls unfilled; false
    // is returned for missing controls.
    if (cue == nullptr) {
        unavailable = 1;
        return true;
    }
    wxItemContainer* action = Combo(IDC_CUEACT_ACTION);
    CListBoxExtend* list = Strips();
    if (action == nullptr || list == nullptr || Combo(IDC_CUEACT_PAGE) == nullptr ||
        Combo(IDC_CUEACT_SLOT) == nullptr || Control<CXOwnerDrawCheck>(IDC_CUEACT_ENABLED) == nullptr)
        return false;
    action->Clear();
    for (const char* name : CueAutoSubActionNames)
        action->Append(wxString::FromUTF8(name));
    action->SetSelection(0);
    // The three combos stay hidden until StripSelected, at the end of this method, finds the first
    // strip enabled.
    for (int id : {IDC_CUEACT_ACTION, IDC_CUEACT_PAGE, IDC_CUEACT_SLOT})
        ShowCombo(id, false);
    m_mask = cue->autoSubMask;
    std::memcpy(m_actions, cue->autoSubActions, sizeof m_actions);
    StyleList(list);
    FillStrips();
    // The selection must be in place before StripSelected, which reads the strip number from the
    // list and does nothing without one.
    SelectLine(list, 0);
    StripSelected();
    return true;
}

void CXCueViewParamSheetPageAutoSubM::FillStrips()
{
    std::vector<wxString> lines;
    lines.reserve(CUE_AUTO_SUB_ACTIONS);
    // Bit n of the mask belongs to strip n: a mask of 0x0005 marks strips 0 and 2, shown as
    // SubMaster 1 and 3.
    for (int strip = 0; strip < CUE_AUTO_SUB_ACTIONS; ++strip)
        lines.push_back(Shown(CueStripLine(strip, (m_mask >> strip) & 1)));
    Strips()->SetItems(std::move(lines));
}

int CXCueViewParamSheetPageAutoSubM::SelectedStrip() const
{
    return SelectedLine(Strips());
}

// Sets the check box from the mask, then runs the same path as a click on it. The mask bit is
// rewritten with the value it already had, and the combos follow the new strip.
void CXCueViewParamSheetPageAutoSubM::StripSelected()
{
    const int strip = SelectedStrip();
    if (strip < 0)
        return;
    if (auto* check = Control<CXOwnerDrawCheck>(IDC_CUEACT_ENABLED))
        check->SetChecked((m_mask >> strip) & 1);
    CheckChanged();
}

// Takes the check box as the truth and brings the mask, the combos and the list line into step
// with it. Disabling a strip clears its bit but leaves m_actions alone, so ticking the box again
// brings the earlier action back.
void CXCueViewParamSheetPageAutoSubM::CheckChanged()
{
    const int strip = SelectedStrip();
    auto* check = Control<CXOwnerDrawCheck>(IDC_CUEACT_ENABLED);
    if (strip < 0 || check == nullptr)
        return;
    const bool enabled = check->Checked() != 0;
    if (enabled) {
        m_mask = uint16_t(m_mask | (1u << strip));
        // An action code outside the table selects no row; ActionChosen then returns without
        // overwriting the stored code.
        if (wxItemContainer* action = Combo(IDC_CUEACT_ACTION))
            action->SetSelection(m_actions[strip].action < CUE_AUTO_SUB_ACTION_KINDS ? m_actions[strip].action
                                                                                     : wxNOT_FOUND);
        ShowCombo(IDC_CUEACT_ACTION, true);
        ActionChosen();
    } else {
        m_mask = uint16_t(m_mask & ~(1u << strip));
        for (int id : {IDC_CUEACT_ACTION, IDC_CUEACT_PAGE, IDC_CUEACT_SLOT})
            ShowCombo(id, false);
    }
    // The strip's line again, with or without its mark, still selected.
    FillStrips();
    SelectLine(Strips(), strip);
}

// Stores the chosen action and decides which further combos it needs. It also runs when a strip is
// merely selected, so it has to keep the entry's page and slot where the action uses them.
void CXCueViewParamSheetPageAutoSubM::ActionChosen()
{
    const int strip = SelectedStrip();
    wxItemContainer* combo = Combo(IDC_CUEACT_ACTION);
    if (strip < 0 || combo == nullptr)
        return;
    const int chosen = combo->GetSelection();
    if (chosen < 0 || chosen >= CUE_AUTO_SUB_ACTION_KINDS)
        return;
    CueAutoSubAction& entry = m_actions[strip];
    entry.action = uint8_t(chosen);
    // Load and AStrt name a submaster page and a slot on it. PageChosen goes on from the page
    // selected here and shows the slot combo.
    if (chosen == 1 || chosen == 2) {
        wxItemContainer* pages = Combo(IDC_CUEACT_PAGE);
        pages->Clear();
        const int count = env.show != nullptr && env.show->subMasterPages != nullptr ? env.show->subMasterPageCount : 0;
        for (int p = 0; p < count; ++p)
            pages->Append(Shown(RecordText(env.show->subMasterPages[p].name, sizeof env.show->subMasterPages[p].name)));
        // A page number past the end of the list leaves the combo without a selection, and
        // PageChosen then keeps the stored number.
        pages->SetSelection(entry.page < count ? int(entry.page) : wxNOT_FOUND);
        ShowCombo(IDC_CUEACT_PAGE, true);
        PageChosen();
        return;
    }
    // The other actions concern the strip itself, so both halves of the byte hold its number:
    // strip 5 gives 0x55. Switching to Load afterwards therefore starts at slot 5. The blank
    // action leaves the byte as it is.
    if (chosen >= 3)
        entry.stripSlot = uint8_t(strip << 4 | strip);
    ShowCombo(IDC_CUEACT_PAGE, false);
    ShowCombo(IDC_CUEACT_SLOT, false);
}

// Lists the slot names of the selected page while keeping the slot number, so changing from page 1
// to page 2 with slot 3 selected stays on slot 3.
void CXCueViewParamSheetPageAutoSubM::PageChosen()
{
    const int strip = SelectedStrip();
    wxItemContainer* pages = Combo(IDC_CUEACT_PAGE);
    wxItemContainer* slots = Combo(IDC_CUEACT_SLOT);
    if (strip < 0 || pages == nullptr || slots == nullptr)
        return;
    CueAutoSubAction& entry = m_actions[strip];
    const int page = pages->GetSelection();
    const int count = env.show != nullptr && env.show->subMasterPages != nullptr ? env.show->subMasterPageCount : 0;
    slots->Clear();
    for (int slot = 0; slot < SUBMASTER_STRIPS; ++slot) {
        if (page >= 0 && page < count) {
            const SubMasterSlot& held = env.show->subMasterPages[page].slots[slot];
            slots->Append(Shown(RecordText(held.name, sizeof held.name)));
        } else {
            // Without a valid page the slots are still listed, as blank rows, so that row numbers
            // go on matching slot numbers.
            slots->Append(wxString());
        }
    }
    // The low half of the byte is the slot and the high half the strip: 0x53 is slot 3 on strip 5.
    const int slot = entry.stripSlot & 0x0F;
    slots->SetSelection(slot);
    ShowCombo(IDC_CUEACT_SLOT, true);
    // The page kept when none is chosen (the entry's page lies beyond the list).
    if (page >= 0)
        entry.page = uint16_t(page);
    // Writes the strip number into the high half again, whatever the record held there.
    entry.stripSlot = uint8_t(strip << 4 | slot);
}

void CXCueViewParamSheetPageAutoSubM::SlotChosen()
{
    const int strip = SelectedStrip();
    wxItemContainer* slots = Combo(IDC_CUEACT_SLOT);
    if (strip < 0 || slots == nullptr)
        return;
    // Checked before packing: a selection of -1 would otherwise set every bit of the byte.
    const int slot = slots->GetSelection();
    if (slot < 0 || slot >= SUBMASTER_STRIPS)
        return;
    m_actions[strip].stripSlot = uint8_t(strip << 4 | slot);
}

// The notification code is compared along with the id, so other notifications from the same
// controls change nothing.
void CXCueViewParamSheetPageAutoSubM::OnCommand(int id, int code)
{
    if (id == IDC_CUEACT_STRIPS && code == ui::LBN_SELCHANGE)
        StripSelected();
    else if (id == IDC_CUEACT_ENABLED && code == ui::BN_CLICKED)
        CheckChanged();
    else if (id == IDC_CUEACT_ACTION && code == ui::CBN_SELCHANGE)
        ActionChosen();
    else if (id == IDC_CUEACT_PAGE && code == ui::CBN_SELCHANGE)
        PageChosen();
    else if (id == IDC_CUEACT_SLOT && code == ui::CBN_SELCHANGE)
        SlotChosen();
}

bool CXCueViewParamSheetPageAutoSubM::OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors)
{
    return DefaultDialogCtlColor(colors, kind);
}

// The MIDI messages.

CXCueViewParamSheetPageMidi::CXCueViewParamSheetPageMidi()
{
    // Data() looks the two fields up as CXPOPUPEditTextCtrl, and ReadFields needs the callbacks
    // that class carries.
    SetControlClass(IDC_CUEMIDI_LIST, CListBoxExtend::Class());
    SetControlClass(IDC_CUEMIDI_DATA1, ui::CreatedAs<CXPOPUPEditTextCtrl>());
    SetControlClass(IDC_CUEMIDI_DATA2, ui::CreatedAs<CXPOPUPEditTextCtrl>());
}

void CXCueViewParamSheetPageMidi::StoreInto(CueRecord& cue) const
{
    // The whole array goes back, including slots past m_count, which hold what was read from the
    // cue or zeros after a deletion.
    cue.midiMessageCount = m_count;
    std::memcpy(cue.midiMessages, m_messages, sizeof cue.midiMessages);
}

CListBoxExtend* CXCueViewParamSheetPageMidi::Messages() const
{
    return ListOf(*this, IDC_CUEMIDI_LIST);
}

CXPOPUPEditTextCtrl* CXCueViewParamSheetPageMidi::Data(int which) const
{
    return Control<CXPOPUPEditTextCtrl>(which == 1 ? IDC_CUEMIDI_DATA1 : IDC_CUEMIDI_DATA2);
}

bool CXCueViewParamSheetPageMidi::OnInitPage()
{
    unavailable = 0;
    BindPageKeys();
    auto* status = dynamic_cast<wxItemContainer*>(Control(IDC_CUEMIDI_STATUS));
    CListBoxExtend* list = Messages();
    if (status == nullptr || list == nullptr || Data(1) == nullptr || Data(2) == nullptr)
        return false;
    for (int which : {1, 2})
        ApplyEditFieldSpec(*Data(which), StockEditFieldSpecs[EDITSPEC_MIDI_VALUE]);
    status->Clear();
    for (const CueMidiStatusRow& row : CueMidiStatusTable)
        status->Append(wxString::FromUTF8(row.name));
    status->SetSelection(0);
    StatusChosen();
    StyleList(list);
    list->Clear();
    // Emptied first so that a page without a cue shows no messages and does not keep those of an
    // earlier run.
    m_count = 0;
    std::memset(m_messages, 0, sizeof m_messages);
    if (const CueRecord* cue = EditedCue()) {
        // The clamped count bounds each later loop over m_messages; a negative one becomes 0.
        m_count = SoundCount(cue->midiMessageCount, CUE_MIDI_MESSAGES);
        std::memcpy(m_messages, cue->midiMessages, sizeof m_messages);
        // Fills and selects before MessageSelected, which loads the fields from the selected line.
        FillList(0);
        MessageSelected();
    }
    return true;
}

void CXCueViewParamSheetPageMidi::FillList(int selected)
{
    CListBoxExtend* list = Messages();
    std::vector<wxString> lines;
    lines.reserve(size_t(std::max(m_count, 0)));
    // Each message gets a line, so a line number here is also an index into m_messages; Modify and
    // Delete depend on that.
    for (int i = 0; i < m_count; ++i)
        lines.push_back(Shown(CueMidiLine(m_messages[i])));
    list->SetItems(std::move(lines));
    SelectLine(list, selected);
}

// Blanks both data fields, and for the two note rows proposes 64 as the second value, the
// velocity. Whoever wants to show stored values must set them after this call.
void CXCueViewParamSheetPageMidi::StatusChosen()
{
    auto* status = dynamic_cast<wxItemContainer*>(Control(IDC_CUEMIDI_STATUS));
    for (int which : {1, 2})
        Data(which)->ChangeValue(wxString());
    const int row = status != nullptr ? status->GetSelection() : -1;
    if (row == 1 || row == 2)
        Data(2)->SetValue(int32_t(64));
}

void CXCueViewParamSheetPageMidi::MessageSelected()
{
    auto* status = dynamic_cast<wxItemContainer*>(Control(IDC_CUEMIDI_STATUS));
    const int line = SelectedLine(Messages());
    // With messages present but none selected the fields keep what was typed. With no messages at
    // all they go back to the blank status.
    if (m_count == 0 || line < 0) {
        if (m_count == 0 && status != nullptr) {
            status->SetSelection(0);
            StatusChosen();
        }
        return;
    }
    const CueMidiMessage& message = m_messages[line];
    // A status not in the table, such as 0x91, leaves the combo without a selection, and
    // ReadFields then refuses until a row is chosen.
    int row = wxNOT_FOUND;
    for (int r = 0; r < CUE_MIDI_STATUS_ROWS; ++r)
        if (CueMidiStatusTable[r].status == message.status)
            row = r;
    status->SetSelection(row);
    // Must come before the two values are set, since it clears the fields and may put 64 in the
    // second.
    StatusChosen();
    Data(1)->SetValue(int32_t(message.data1));
    Data(2)->SetValue(int32_t(message.data2));
}

// Builds a message from the combo and the two fields, and writes to the argument once both have
// parsed, so a refusal leaves it untouched. Row 0, the blank status, is refused without a flash.
// With Note On, 60 and 100 the result is 0x90, 60, 100.
bool CXCueViewParamSheetPageMidi::ReadFields(CueMidiMessage& message)
{
    auto* status = dynamic_cast<wxItemContainer*>(Control(IDC_CUEMIDI_STATUS));
    const int row = status != nullptr ? status->GetSelection() : -1;
    if (row <= 0 || row >= CUE_MIDI_STATUS_ROWS)
        return false;
    m_lastFlashed = 0;
    int32_t values[2] = {0, 0};
    for (int which : {1, 2}) {
        CXPOPUPEditTextCtrl* field = Data(which);
        int32_t value = 0;
        const std::string text = platform::Utf8ToCp1252(field->GetValue().utf8_string());
        const EditCallbacks& c = field->Callbacks();
        // A field without a parser counts as invalid too. The first bad field is flashed and its
        // id kept in m_lastFlashed, which is 0 when neither was refused.
        if (c.intParser == nullptr || !c.intParser(text.c_str(), &value, c.intParserC1, c.intParserC2)) {
            m_lastFlashed = field->GetId();
            FlashInvalidField(field);
            return false;
        }
        values[which - 1] = value;
    }
    message = CueMidiMessage{CueMidiStatusTable[row].status, uint8_t(values[0]), uint8_t(values[1]), 0};
    return true;
}

void CXCueViewParamSheetPageMidi::Add()
{
    CueMidiMessage message{};
    // The fields are read before the room is checked, so a bad value is flashed even when the list
    // is full.
    if (!ReadFields(message))
        return;
    if (m_count >= CUE_MIDI_MESSAGES) {
        WarnBox(CUE_ACTIONS_FULL_TEXT);
        return;
    }
    m_messages[m_count++] = message;
    FillList(m_count - 1);
}

void CXCueViewParamSheetPageMidi::Modify()
{
    const int line = SelectedLine(Messages());
    if (line < 0 || line >= m_count)
        return;
    CueMidiMessage message{};
    if (!ReadFields(message))
        return;
    // Replaced in place, so the order of the messages stays the same.
    m_messages[line] = message;
    FillList(line);
    MessageSelected();
}

void CXCueViewParamSheetPageMidi::Delete()
{
    const int line = SelectedLine(Messages());
    if (line < 0 || line >= m_count)
        return;
    std::memmove(&m_messages[line], &m_messages[line + 1],
                 sizeof(CueMidiMessage) * size_t(CUE_MIDI_MESSAGES - 1 - line));
    // The shift leaves the old last entry in place, so it is cleared to avoid a second copy.
    m_messages[CUE_MIDI_MESSAGES - 1] = CueMidiMessage{};
    --m_count;
    FillList(std::min(line, m_count - 1));
    MessageSelected();
}

void CXCueViewParamSheetPageMidi::OnCommand(int id, int code)
{
    if (id == IDC_CUEMIDI_STATUS && code == ui::CBN_SELCHANGE)
        StatusChosen();
    else if (id == IDC_CUEMIDI_LIST && code == ui::LBN_SELCHANGE)
        MessageSelected();
    else if (code != ui::BN_CLICKED)
        return;
    else if (id == IDC_CUEMIDI_ADD)
        Add();
    else if (id == IDC_CUEMIDI_MODIFY)
        Modify();
    else if (id == IDC_CUEMIDI_DELETE)
        Delete();
    else if (id == IDC_CUEMIDI_NOTES && openMidiSetup)
        openMidiSetup();
}

bool CXCueViewParamSheetPageMidi::OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors)
{
    // The data fields keep the system colours of their style.
    if (control != nullptr && (control->GetId() == IDC_CUEMIDI_DATA1 || control->GetId() == IDC_CUEMIDI_DATA2))
        return false;
    return DefaultDialogCtlColor(colors, kind);
}

// The network messages.

CXCueViewParamSheetPageNetwork::CXCueViewParamSheetPageNetwork()
{
    SetControlClass(IDC_CUENET_LIST, CListBoxExtend::Class());
}

// Messages of kinds the list does not show are kept in m_messages and go back to the cue with the
// rest.
void CXCueViewParamSheetPageNetwork::StoreInto(CueRecord& cue) const
{
    cue.netMessageCount = m_count;
    std::memcpy(cue.netMessages, m_messages, sizeof cue.netMessages);
}

CListBoxExtend* CXCueViewParamSheetPageNetwork::Messages() const
{
    return ListOf(*this, IDC_CUENET_LIST);
}

void CXCueViewParamSheetPageNetwork::FillCombo()
{
    auto* combo = dynamic_cast<wxItemContainer*>(Control(IDC_CUENET_MESSAGE));
    if (combo == nullptr)
        return;
    combo->Clear();
    const int count = env.show != nullptr && env.show->oscMessages != nullptr ? env.show->oscMessageCount : 0;
    // Row i is message i of the show's table, which lets Add and Modify store the combo's row as
    // oscIndex.
    for (int i = 0; i < count; ++i)
        combo->Append(Shown(RecordText(env.show->oscMessages[i].name, sizeof env.show->oscMessages[i].name)));
    combo->SetSelection(wxNOT_FOUND);
}

bool CXCueViewParamSheetPageNetwork::OnInitPage()
{
    unavailable = 0;
    BindPageKeys();
    CListBoxExtend* list = Messages();
    if (list == nullptr || Control(IDC_CUENET_MESSAGE) == nullptr)
        return false;
    FillCombo();
    StyleList(list);
    m_count = 0;
    std::memset(m_messages, 0, sizeof m_messages);
    // Clears the list and its line tables before the cue is looked up, so they are empty if there
    // is none.
    FillList(-1);
    if (const CueRecord* cue = EditedCue()) {
        m_count = SoundCount(cue->netMessageCount, CUE_NET_MESSAGES);
        std::memcpy(m_messages, cue->netMessages, sizeof m_messages);
        FillList(0);
        MessageSelected();
    }
    return true;
}

void CXCueViewParamSheetPageNetwork::FillList(int selected)
{
    CListBoxExtend* list = Messages();
    std::vector<wxString> lines;
    m_lineSlots.clear();
    m_lineTexts.clear();
    const int table = env.show != nullptr && env.show->oscMessages != nullptr ? env.show->oscMessageCount : 0;
    for (int i = 0; i < m_count; ++i) {
        if (m_messages[i].kind != CUE_NET_KIND_OSC)
            continue;
        const int index = m_messages[i].oscIndex;
        // An index past the show's table is listed as a blank line; the entry itself is kept.
        m_lineTexts.push_back(
            index < table ? RecordText(env.show->oscMessages[index].name, sizeof env.show->oscMessages[index].name)
                          : std::string());
        m_lineSlots.push_back(i);
        lines.push_back(Shown(m_lineTexts.back()));
    }
    list->SetItems(std::move(lines));
    SelectLine(list, selected);
}

void CXCueViewParamSheetPageNetwork::MessageSelected()
{
    auto* combo = dynamic_cast<wxItemContainer*>(Control(IDC_CUENET_MESSAGE));
    const int line = SelectedLine(Messages());
    if (combo == nullptr || line < 0 || size_t(line) >= m_lineTexts.size())
        return;
    const int table = env.show != nullptr && env.show->oscMessages != nullptr ? env.show->oscMessageCount : 0;
    int found = wxNOT_FOUND;
    // Looks for the line's text among the table's names and stops at the first match; without one
    // the combo shows no selection.
    for (int i = 0; i < table && found == wxNOT_FOUND; ++i)
        if (RecordText(env.show->oscMessages[i].name, sizeof env.show->oscMessages[i].name) == m_lineTexts[line])
            found = i;
    combo->SetSelection(found);
}

int CXCueViewParamSheetPageNetwork::ChosenMessage() const
{
    auto* combo = dynamic_cast<wxItemContainer*>(Control(IDC_CUENET_MESSAGE));
    const int table = env.show != nullptr && env.show->oscMessages != nullptr ? env.show->oscMessageCount : 0;
    const int chosen = combo != nullptr ? combo->GetSelection() : -1;
    // The row is checked against the show's table as it is now, which may have become shorter
    // since the combo was filled.
    return chosen >= 0 && chosen < table ? chosen : -1;
}

void CXCueViewParamSheetPageNetwork::Add()
{
    const int chosen = ChosenMessage();
    if (chosen < 0)
        return;
    // Entries of the hidden kinds take up slots too, so the array can be full while the list shows
    // fewer lines.
    if (m_count >= CUE_NET_MESSAGES) {
        WarnBox(CUE_ACTIONS_FULL_TEXT);
        return;
    }
    m_messages[m_count++] = CueNetMessage{CUE_NET_KIND_OSC, uint16_t(chosen)};
    FillList(-1);
    // The new line's number is known only after FillList has rebuilt m_lineSlots, so the selection
    // is made in a second step.
    SelectLine(Messages(), int(m_lineSlots.size()) - 1);
    MessageSelected();
}

void CXCueViewParamSheetPageNetwork::Modify()
{
    const int line = SelectedLine(Messages());
    const int chosen = ChosenMessage();
    if (line < 0 || size_t(line) >= m_lineSlots.size() || chosen < 0)
        return;
    // Goes through m_lineSlots, as the line number alone could hit an entry of another kind.
    m_messages[m_lineSlots[line]] = CueNetMessage{CUE_NET_KIND_OSC, uint16_t(chosen)};
    FillList(line);
    MessageSelected();
}

void CXCueViewParamSheetPageNetwork::Delete()
{
    const int line = SelectedLine(Messages());
    if (line < 0 || size_t(line) >= m_lineSlots.size())
        return;
    const int slot = m_lineSlots[line];
    // Shifts the entries after the slot, hidden kinds included, so their order is kept.
    std::memmove(&m_messages[slot], &m_messages[slot + 1], sizeof(CueNetMessage) * size_t(CUE_NET_MESSAGES - 1 - slot));
    m_messages[CUE_NET_MESSAGES - 1] = CueNetMessage{};
    --m_count;
    FillList(0);
    // Limited by the rebuilt number of lines, not by m_count, which also counts hidden entries.
    // With no lines left this is -1 and clears the selection.
    SelectLine(Messages(), std::min(line, int(m_lineSlots.size()) - 1));
    MessageSelected();
}

void CXCueViewParamSheetPageNetwork::OnCommand(int id, int code)
{
    if (id == IDC_CUENET_LIST && code == ui::LBN_SELCHANGE)
        MessageSelected();
    else if (code != ui::BN_CLICKED)
        return;
    else if (id == IDC_CUENET_ADD)
        Add();
    else if (id == IDC_CUENET_MODIFY)
        Modify();
    else if (id == IDC_CUENET_DELETE)
        Delete();
    else if (id == IDC_CUENET_EDIT_MESSAGES && openMessageManager) {
        openMessageManager();
        // The table may have changed while the manager was open, so the combo is read anew, which
        // also clears its selection.
        FillCombo();
        // The entries keep their indexes; their lines show the names now at those indexes.
        FillList(SelectedLine(Messages()));
    }
}

bool CXCueViewParamSheetPageNetwork::OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors)
{
    return DefaultDialogCtlColor(colors, kind);
}
