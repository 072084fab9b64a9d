/*
 * Edits the time groups of one cue from the channels marked in the editor's grid. OnInitPage()
 * checks what the opener set, fills the list and loads the selection; choosing a group writes its
 * channels into the shared marks, while Add and Modify read those marks back. An edit is checked,
 * written under the playback guard when there is one, told to the owner by a posted message, and
 * then the list is rebuilt from the cue. Cancel() ends it once: m_finished blocks later commands,
 * and the window is destroyed from the event loop.
 */
#include "console/views/objectseditor/ChanTimePopup.h"

#include "console/core/PlaybackGuard.h"
#include "console/records/ShowObject.h"
#include "console/screen/EditPopups.h"
#include "console/screen/PopupColors.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/StockEditCallbacks.h"
#include "console/screen/StockEditFields.h"
#include "console/showfile/TimeGroupOps.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiThread.h"

#include <cstring>
#include <optional>
#include <string>

using namespace facepack;

namespace {

constexpr char DEVICE_WARNING[] = "\nChannelTime indisponible pou les devices.";

// The length is bounded by the array, so a name that fills it without a closing zero is not read
// past its end.
std::string GroupName(const TimeGroup& group)
{
    return std::string(group.name, strnlen(group.name, sizeof group.name));
}

}  // namespace

CXPOPUPChanTCtrlChild::CXPOPUPChanTCtrlChild()
{
    // The classes are set before the template is built, because Groups() and Field() look the
    // controls up by type and OnInitPage() cancels when one is null.
    SetControlClass(IDC_CTPOP_LIST, CListBoxExtend::Class());
    for (int id : {IDC_CTPOP_NAME, IDC_CTPOP_TIME, IDC_CTPOP_DELAY})
        SetControlClass(id, ui::CreatedAs<CXPOPUPEditTextCtrl>());
}

bool CXPOPUPChanTCtrlChild::Create(wxWindow* parent, const ui::ResourceSource& pack, int templateId)
{
    m_parent = parent;
    return CreateFromTemplate(parent, pack, templateId);
}

CListBoxExtend* CXPOPUPChanTCtrlChild::Groups() const
{
    return dynamic_cast<CListBoxExtend*>(Control(IDC_CTPOP_LIST));
}

CXPOPUPEditTextCtrl* CXPOPUPChanTCtrlChild::Field(int id) const
{
    return Control<CXPOPUPEditTextCtrl>(id);
}

bool CXPOPUPChanTCtrlChild::OnInitPage()
{
    // Cancel() uses none of the controls, so it can be called here while some are absent; the page
    // still answers true and the window goes away later.
    if (InitDialogFrame(&m_frame, this, 2, 1) == 0 || Groups() == nullptr || Field(IDC_CTPOP_NAME) == nullptr ||
        Field(IDC_CTPOP_TIME) == nullptr || Field(IDC_CTPOP_DELAY) == nullptr) {
        Cancel();
        return true;
    }
    if (m_parent != nullptr)
        Move(m_parent->ScreenToClient(cellRect.GetPosition()));
    // The name: up to 24 characters in the dialog's font; the times as the time fields take them.
    EditFieldSpec name = StockEditFieldSpecs[EDITSPEC_NAME30];
    name.textLimit = TIME_GROUP_NAME_MAX;
    name.callbacks.validatorC1 = TIME_GROUP_NAME_MAX;
    name.textStyle = TEXT_STYLE_KEEP_FONT | TEXT_STYLE_SYS_BACK | TEXT_STYLE_SYS_TEXT;
    ApplyEditFieldSpec(*Field(IDC_CTPOP_NAME), name);
    for (int id : {IDC_CTPOP_TIME, IDC_CTPOP_DELAY})
        ApplyEditFieldSpec(*Field(id), StockEditFieldSpecs[EDITSPEC_TIME]);
    Groups()->SetTextStyle(TEXT_STYLE_KEEP_FONT | TEXT_STYLE_SYS_BACK | TEXT_STYLE_SYS_TEXT, 0, 0, nullptr);
    // Escape and Enter are taken before the focused field sees them. Enter tells the owner and
    // writes no group; other keys are skipped on so that typing works.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if (key == WXK_ESCAPE) {
            Cancel();
            return;
        }
        if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
            Tell(CONSOLE_CMD_POPUP_APPLIED);
            return;
        }
        event.Skip();
    });
    // Cue 0 with previousIndex -1 passes the comparison, since 0 - 1 is -1, so it is
    // TimeGroupCuePairExists() that must refuse a cue without a predecessor. show is tested before
    // it is dereferenced.
    if (show == nullptr || marks == nullptr || previousIndex != cueIndex - 1 ||
        !TimeGroupCuePairExists(*show, cueIndex)) {
        Cancel();
        return true;
    }
    FillList(-1);
    SelectionChanged();
    return true;
}

void CXPOPUPChanTCtrlChild::Tell(uint64_t subCode)
{
    ui::PostUiMessage(owner, ui::WM_CONSOLE_COMMAND, subCode, 0);
}

void CXPOPUPChanTCtrlChild::Cancel()
{
    if (m_finished)
        return;
    m_finished = true;
    Tell(CONSOLE_CMD_POPUP_CANCELLED);
    // Cancel() can run inside an event handler of this window or its controls, so the destruction
    // waits until that handler has returned; the check avoids a second Destroy() when the window
    // is already on its way out.
    CallAfter([this] {
        if (!ui::IsDestructionPending(this))
            Destroy();
    });
}

void CXPOPUPChanTCtrlChild::Flash(int id)
{
    m_lastFlashed = id;
    if (id == IDC_CTPOP_LIST)
        Groups()->FlashInvalidList();
    else
        FlashInvalidField(Field(id));
}

void CXPOPUPChanTCtrlChild::ShowLabels()
{
    if (wxWindow* label = Control(IDC_CTPOP_TIME_LABEL))
        label->SetLabel(TimeGroupTimeLabel(m_direction));
    if (wxWindow* label = Control(IDC_CTPOP_DELAY_LABEL))
        label->SetLabel(TimeGroupDelayLabel(m_direction));
}

// Rebuilds the mask from the marks as they are now, since they can change while the popup is open.
// On false the popup is already cancelled and the caller must stop.
bool CXPOPUPChanTCtrlChild::AnalyseSelection()
{
    std::memset(m_mask, 0, sizeof m_mask);
    // A mark of 0x81 is a selected device and closes the popup; 0x80 alone is a device that is not
    // selected and passes. The whole scan comes before the mask is filled, so a refusal leaves the
    // mask empty.
    for (int c = 0; c < CONSOLE_CHANNELS; ++c)
        if ((marks[c] & 0x01) != 0 && (marks[c] & 0x80) != 0) {
            if (warnBox != nullptr)
                warnBox(DEVICE_WARNING);
            Cancel();
            return false;
        }
    for (int c = 0; c < CONSOLE_CHANNELS; ++c)
        m_mask[c] = marks[c] & 0x01;
    m_direction = TimeGroupDirectionOf(*show, cueIndex, m_mask);
    ShowLabels();
    return true;
}

void CXPOPUPChanTCtrlChild::FillList(int selected)
{
    CListBoxExtend* list = Groups();
    list->Clear();
    const int count = TimeGroupCountOf(*show, cueIndex);
    if (count > 0) {
        const CueRecord& cue = show->cues.load()[cueIndex];
        for (int g = 0; g < count; ++g)
            list->Append(wxString::FromUTF8(platform::Cp1252ToUtf8(GroupName(cue.timeGroups[g]))));
    }
    // An index outside 0 to count - 1, such as -1, leaves nothing selected. Callers follow with
    // SelectionChanged() to bring the fields and marks in line.
    list->SetSelection(selected >= 0 && selected < count ? selected : wxNOT_FOUND);
    list->Refresh(false);
}

void CXPOPUPChanTCtrlChild::SelectionChanged()
{
    // Everything is cleared first, so neither the early returns below nor a group without an in or
    // out direction leave the previous group's values in the fields.
    std::memset(m_mask, 0, sizeof m_mask);
    m_direction = 0;
    Field(IDC_CTPOP_NAME)->ChangeValue(wxString());
    Field(IDC_CTPOP_TIME)->SetValue(int32_t(0));
    Field(IDC_CTPOP_DELAY)->SetValue(int32_t(0));
    ShowLabels();
    const int selected = Groups()->GetSelection();
    const int count = TimeGroupCountOf(*show, cueIndex);
    if (selected < 0 || selected >= count) {
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            marks[c] &= uint8_t(~0x01);
        if (redrawMarks)
            redrawMarks();
        return;
    }
    uint8_t members[CONSOLE_CHANNELS];
    TimeGroupMembers(*show, cueIndex, selected, members);
    for (int c = 0; c < CONSOLE_CHANNELS; ++c)
        marks[c] = uint8_t((marks[c] & ~0x01) | (members[c] != 0 ? 0x01 : 0));
    if (redrawMarks)
        redrawMarks();
    // A group that contains a device ends here with the warning, because the loop above turned
    // that channel's 0x80 into 0x81.
    if (!AnalyseSelection())
        return;
    const TimeGroup& group = show->cues.load()[cueIndex].timeGroups[selected];
    if (m_direction == TIME_GROUP_IN || m_direction == TIME_GROUP_OUT) {
        const bool in = m_direction == TIME_GROUP_IN;
        Field(IDC_CTPOP_NAME)->SetValidatedText(GroupName(group));
        Field(IDC_CTPOP_TIME)->SetValue(int32_t(in ? group.inTime : group.outTime));
        Field(IDC_CTPOP_DELAY)->SetValue(int32_t(in ? group.inDelay : group.outDelay));
    }
}

void CXPOPUPChanTCtrlChild::AddOrModify(bool modify)
{
    m_lastFlashed = 0;
    if (!AnalyseSelection())
        return;
    const int selected = modify ? Groups()->GetSelection() : -1;
    TimeGroupSelection selection{};
    std::memcpy(selection.mask, m_mask, sizeof m_mask);
    selection.direction = m_direction;
    for (uint8_t taken : m_mask)
        selection.count += taken != 0;
    selection.deviceSelected = false;
    // The name passes its field's validator before the checks compare it.
    CXPOPUPEditTextCtrl* nameField = Field(IDC_CTPOP_NAME);
    const std::string name = platform::Utf8ToCp1252(nameField->GetValue().utf8_string());
    const EditCallbacks& nameChecks = nameField->Callbacks();
    const bool nameValid = nameChecks.validator == nullptr ||
                           nameChecks.validator(name.c_str(), nameChecks.validatorC1, nameChecks.validatorC2) != 0;
    const auto valueOf = [this](int id) {
        CXPOPUPEditTextCtrl* field = Field(id);
        const std::string text = platform::Utf8ToCp1252(field->GetValue().utf8_string());
        const EditCallbacks& c = field->Callbacks();
        int32_t value = 0;
        // -1 stands for text the parser refuses or a field without a parser; the check below
        // receives it as the time or delay.
        return c.intParser != nullptr && c.intParser(text.c_str(), &value, c.intParserC1, c.intParserC2) != 0 ? value
                                                                                                              : -1;
    };
    const int32_t time = valueOf(IDC_CTPOP_TIME);
    const int32_t delay = valueOf(IDC_CTPOP_DELAY);
    TimeGroup group{};
    // A Modify without a list selection names a group past the list, which the checks refuse
    // after the direction; a name its validator refused is refused as an empty one.
    const TimeGroupRefusal refusal =
        CheckTimeGroupCommand(*show, cueIndex, modify ? (selected < 0 ? CUE_TIME_GROUPS : selected) : -1, selection,
                              nameValid ? name.c_str() : "", time, delay, group);
    switch (refusal) {
    case TIME_GROUP_ACCEPTED:
        break;
    case TIME_GROUP_NO_LIST_SELECTION:
    case TIME_GROUP_OPERATION_REFUSED:
        Flash(IDC_CTPOP_LIST);
        return;
    case TIME_GROUP_BAD_NAME:
        Flash(IDC_CTPOP_NAME);
        return;
    case TIME_GROUP_BAD_TIME:
        Flash(IDC_CTPOP_TIME);
        return;
    case TIME_GROUP_BAD_DELAY:
        Flash(IDC_CTPOP_DELAY);
        return;
    case TIME_GROUP_NO_TIMES:
        // The delay flashes first, so LastFlashed() ends on the time field.
        Flash(IDC_CTPOP_DELAY);
        Flash(IDC_CTPOP_TIME);
        return;
    default:
        if (const char* text = TimeGroupWarningText(refusal); text != nullptr && warnBox != nullptr)
            warnBox(text);
        return;
    }
    TimeGroupEdit edit{};
    edit.kind = modify ? TIME_GROUP_EDIT_MODIFY : TIME_GROUP_EDIT_ADD;
    edit.cue = cueIndex;
    edit.group = selected;
    edit.record = group;
    std::memcpy(edit.mask, m_mask, sizeof m_mask);
    int changed = 0;
    {
        // The access is optional because guard may be null. It lives to the end of this block, so
        // it is given up before the message and the list work below.
        std::optional<TransportAccess> between;
        if (guard != nullptr)
            between.emplace(*guard);
        changed = ApplyTimeGroupEdit(*show, edit);
    }
    if (changed == 0) {
        Flash(IDC_CTPOP_LIST);
        return;
    }
    Tell(CONSOLE_CMD_POPUP_APPLIED);
    // A new group is expected last: with two groups after the Add, index 1 is selected. A Modify
    // keeps its index.
    FillList(modify ? selected : TimeGroupCountOf(*show, cueIndex) - 1);
    SelectionChanged();
}

void CXPOPUPChanTCtrlChild::Delete()
{
    m_lastFlashed = 0;
    const int selected = Groups()->GetSelection();
    TimeGroupEdit edit{};
    edit.kind = TIME_GROUP_EDIT_DELETE;
    edit.cue = cueIndex;
    edit.group = selected;
    int changed = 0;
    // Without a selection the edit is not attempted and changed stays 0, which leads to the same
    // flash as a refused edit.
    if (selected >= 0) {
        std::optional<TransportAccess> between;
        if (guard != nullptr)
            between.emplace(*guard);
        changed = ApplyTimeGroupEdit(*show, edit);
    }
    if (changed == 0) {
        Flash(IDC_CTPOP_LIST);
        return;
    }
    Tell(CONSOLE_CMD_POPUP_APPLIED);
    FillList(-1);
    SelectionChanged();
}

void CXPOPUPChanTCtrlChild::OnCommand(int id, int code)
{
    // Between Cancel() and the deferred Destroy() the controls still exist and can send commands,
    // which are dropped here.
    if (m_finished)
        return;
    if (id == IDC_CTPOP_LIST && code == ui::LBN_SELCHANGE) {
        SelectionChanged();
        return;
    }
    if (code != ui::BN_CLICKED)
        return;
    switch (id) {
    case ui::IDOK:
        // OK tells the owner but writes nothing: values not yet given to Add or Modify are not
        // stored, and the popup does not close itself.
        Tell(CONSOLE_CMD_POPUP_APPLIED);
        break;
    case ui::IDCANCEL:
        Cancel();
        break;
    case IDC_CTPOP_ADD:
        AddOrModify(false);
        break;
    case IDC_CTPOP_MODIFY:
        AddOrModify(true);
        break;
    case IDC_CTPOP_DELETE:
        Delete();
        break;
    default:
        break;
    }
}

bool CXPOPUPChanTCtrlChild::OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors)
{
    // The fields and the list keep their system colours.
    if (control != nullptr && (control->GetId() == IDC_CTPOP_NAME || control->GetId() == IDC_CTPOP_TIME ||
                               control->GetId() == IDC_CTPOP_DELAY))
        return false;
    return SetPopupCtlColor(colors, kind);
}

void CXPOPUPChanTCtrlChild::PaintClient(wxDC& dc)
{
    PaintDialogFrame(&m_frame, dc);
}
