/*
 * Edits a cue's channel time groups: the live channel selection supplies the members and the
 * direction, the fields supply the name, time and delay. Add and Modify pass through CheckCommand,
 * which analyses the selection again and fills a TimeGroupEdit; RunEdit then applies it to the
 * show under the transport guard. After a successful edit the list is refilled and
 * GroupSelectionChanged reloads the fields. That step also works the other way round, selecting a
 * group's channels on the console before analysing them. A list position is used directly as the
 * group's index in the cue, so the list must keep the cue's order.
 */
#include "console/views/cuestepeditor/CueSheetChanTimePage.h"

#include "console/context/ConsoleContext.h"
#include "console/core/PlaybackGuard.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/DialogLook.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/StockEditCallbacks.h"
#include "console/showfile/TimeGroupOps.h"
#include "screenpack/FacepackIds.h"

#include <wx/weakref.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace facepack;

namespace {

constexpr int kTimeFieldLimit = 4;

wxString FromCp1252(const char* text, size_t size)
{
    // A name that fills its whole array has no terminator; strnlen stops at the array's size.
    return wxString(text, wxCSConv(wxFONTENCODING_CP1252), strnlen(text, size));
}

std::string ToCp1252(const wxString& text)
{
    // The buffer holds null when the text cannot be converted, and the result is then an empty
    // string.
    const wxCharBuffer bytes = text.mb_str(wxCSConv(wxFONTENCODING_CP1252));
    return bytes.data() != nullptr ? std::string(bytes.data()) : std::string();
}

// Null when there is no show, no cue array or the index is out of range: with 5 cues, 0 to 4 give
// a record, -1 and 5 give null. The pointer leads into the show's own array, so look it up again
// after anything that may change the show.
const CueRecord* CueOf(const ShowObject* show, int index)
{
    if (show == nullptr)
        return nullptr;
    const CueRecord* cues = show->cues.load();
    return cues != nullptr && index >= 0 && index < show->cueCount.load() ? &cues[index] : nullptr;
}

// The parser and the formatter get the same packed range, 0 to TIME_GROUP_TIME_MAX. Change both
// together, or a value that can be typed may fall outside what is shown.
EditCallbacks TimeCallbacks()
{
    EditCallbacks time;
    time.intParser = ParseTimeText;
    time.intParserC1 = PackedRange::Pack(0, TIME_GROUP_TIME_MAX);
    time.intFormatter = FormatTimeText;
    time.intFormatterC1 = PackedRange::Pack(0, TIME_GROUP_TIME_MAX);
    return time;
}

}  // namespace

CXCueViewParamSheetPageChanTime::CXCueViewParamSheetPageChanTime()
{
    SetControlClass(IDC_CHANTIME_NAME, ConsoleControlClass<CXPOPUPEditTextCtrl>());
    SetControlClass(IDC_CHANTIME_TIME, ConsoleControlClass<CXPOPUPEditTextCtrl>());
    SetControlClass(IDC_CHANTIME_DELAY, ConsoleControlClass<CXPOPUPEditTextCtrl>());
    SetControlClass(IDC_CHANTIME_LIST, CListBoxExtend::Class());
}

CListBoxExtend* CXCueViewParamSheetPageChanTime::GroupList() const
{
    return Control<CListBoxExtend>(IDC_CHANTIME_LIST);
}

CXPOPUPEditTextCtrl* CXCueViewParamSheetPageChanTime::Field(int id) const
{
    return Control<CXPOPUPEditTextCtrl>(id);
}

void CXCueViewParamSheetPageChanTime::WarnBox(const char* text) const
{
    if (context != nullptr && text != nullptr)
        context->WarnBox(text);
}

// Fails only when the list or one of the three fields is absent, since the rest of the page uses
// them without a null check. A missing cue pair still returns true, because the cancel is queued
// for later.
bool CXCueViewParamSheetPageChanTime::OnInitPage()
{
    unavailable = 0;
    m_previousIndex = cueIndex - 1;
    std::memset(m_mask, 0, sizeof m_mask);
    m_direction = TIME_GROUP_MIXED;
    if (GroupList() == nullptr || Field(IDC_CHANTIME_NAME) == nullptr || Field(IDC_CHANTIME_TIME) == nullptr ||
        Field(IDC_CHANTIME_DELAY) == nullptr)
        return false;
    // Escape and a handled Enter are not skipped, so they go no further. Enter without an
    // applyHost falls through to Skip and is treated as an ordinary key.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            OnCancel();
            return;
        }
        if ((event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) && env.applyHost) {
            env.applyHost();
            return;
        }
        event.Skip();
    });
    SetUpFields();
    if (env.show == nullptr || !TimeGroupCuePairExists(*env.show, cueIndex)) {
        WarnBox(TimeGroupWarningText(TIME_GROUP_NO_CUE_PAIR));
        // The panel is still making its pages: it is cancelled once they are made.
        CallAfter([this] { OnCancel(); });
        return true;
    }
    FillGroupList();
    // Starting with no group selected makes the next call clear the fields and send an empty mask
    // to the console's channel selection.
    GroupList()->SetSelection(wxNOT_FOUND);
    GroupSelectionChanged();
    return true;
}

void CXCueViewParamSheetPageChanTime::SetUpFields()
{
    CXPOPUPEditTextCtrl* name = Field(IDC_CHANTIME_NAME);
    EditCallbacks nameCallbacks;
    nameCallbacks.validator = ValidateNameText;
    nameCallbacks.validatorC1 = TIME_GROUP_NAME_MAX;
    name->SetCallbacks(nameCallbacks);
    name->SetMaxLength(TIME_GROUP_NAME_MAX);
    name->ChangeEditStyle(0x3, 0);
    name->SetTextStyle(TEXT_STYLE_KEEP_FONT | TEXT_STYLE_SYS_BACK | TEXT_STYLE_SYS_TEXT, 0, 0, nullptr);
    const wxFont listFont = MakeListFont();
    for (int id : {IDC_CHANTIME_TIME, IDC_CHANTIME_DELAY}) {
        CXPOPUPEditTextCtrl* field = Field(id);
        field->SetCallbacks(TimeCallbacks());
        field->SetMaxLength(kTimeFieldLimit);
        field->ChangeEditStyle(0x2, 0x1);
        field->SetTextStyle(TEXT_STYLE_GIVEN_FONT | TEXT_STYLE_SYS_BACK | TEXT_STYLE_SYS_TEXT, 0, 0, &listFont);
    }
    GroupList()->SetTextStyle(TEXT_STYLE_KEEP_FONT | TEXT_STYLE_SYS_BACK | TEXT_STYLE_SYS_TEXT, 0, 0, nullptr);
    // A field taking the focus analyses the selection again, without a box (see AnalyseSelection).
    for (int id : {IDC_CHANTIME_NAME, IDC_CHANTIME_TIME, IDC_CHANTIME_DELAY})
        Field(id)->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
            // Skip lets the field's own focus handling run as well.
            event.Skip();
            AnalyseSelection(false);
        });
}

bool CXCueViewParamSheetPageChanTime::OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors)
{
    // The fields and the list keep the system window colours their text style gave them.
    if (control != nullptr) {
        switch (control->GetId()) {
        case IDC_CHANTIME_NAME:
        case IDC_CHANTIME_TIME:
        case IDC_CHANTIME_DELAY:
        case IDC_CHANTIME_LIST:
            return false;
        default:
            break;
        }
    }
    return DefaultDialogCtlColor(colors, kind);
}

void CXCueViewParamSheetPageChanTime::OnCancel()
{
    // Set before the host is called, so the page is already marked unavailable while the panel
    // cancels.
    unavailable = 1;
    if (env.cancelHost)
        env.cancelHost();
}

// Without a valid cue the list is emptied rather than left with old names. Refilling replaces the
// items, so callers set the selection again afterwards.
void CXCueViewParamSheetPageChanTime::FillGroupList()
{
    std::vector<wxString> names;
    const ShowObject* show = env.show;
    if (const CueRecord* cue = CueOf(show, cueIndex)) {
        const int count = TimeGroupCountOf(*show, cueIndex);
        names.reserve(size_t(std::max(count, 0)));
        for (int g = 0; g < count; ++g)
            names.push_back(FromCp1252(cue->timeGroups[g].name, sizeof cue->timeGroups[g].name));
    }
    GroupList()->SetItems(std::move(names));
}

void CXCueViewParamSheetPageChanTime::ShowLabels()
{
    if (wxWindow* time = Control(IDC_CHANTIME_TIME_LABEL))
        time->SetLabel(TimeGroupTimeLabel(m_direction));
    if (wxWindow* delay = Control(IDC_CHANTIME_DELAY_LABEL))
        delay->SetLabel(TimeGroupDelayLabel(m_direction));
}

// The results are reset first, so a missing show, context or live state leaves an empty mask and
// TIME_GROUP_MIXED, which CheckCommand refuses. A selected device channel gives the same result:
// its mask is not copied.
void CXCueViewParamSheetPageChanTime::AnalyseSelection(bool reportDevice)
{
    std::memset(m_mask, 0, sizeof m_mask);
    m_direction = TIME_GROUP_MIXED;
    m_deviceSelected = false;
    if (env.show != nullptr && context != nullptr && context->live != nullptr) {
        TimeGroupSelection selection;
        AnalyseTimeGroupSelection(*env.show, *context->live, cueIndex, selection);
        m_deviceSelected = selection.deviceSelected;
        if (!m_deviceSelected)
            std::memcpy(m_mask, selection.mask, sizeof m_mask);
        m_direction = m_deviceSelected ? TIME_GROUP_MIXED : selection.direction;
    }
    // The labels are updated before the box opens, so they already match the new direction while
    // it is up.
    ShowLabels();
    if (m_deviceSelected && reportDevice)
        WarnBox(TimeGroupWarningText(TIME_GROUP_DEVICE_SELECTED));
}

void CXCueViewParamSheetPageChanTime::SelectChannels(const uint8_t (&mask)[CONSOLE_CHANNELS]) const
{
    if (context != nullptr && context->ChannelSelection.selectChannelsFromMask)
        context->ChannelSelection.selectChannelsFromMask(mask);
}

// Works from the cheapest refusal to the fullest: selection, list, name text, then
// CheckTimeGroupCommand on the whole command. Each refusal is shown where the user can correct it,
// by a box or by flashing the control at fault. The caller sets edit.kind beforehand; cue, group
// and mask are filled in only on acceptance, so an edit must not be run after false.
bool CXCueViewParamSheetPageChanTime::CheckCommand(int selected, TimeGroupEdit& edit)
{
    // A warning box can let other events run, and the page may be destroyed meanwhile. The weak
    // reference turns null then, and it must be tested before any member is touched.
    const wxWeakRef<wxWindow> self(this);
    AnalyseSelection(true);
    if (!self || env.show == nullptr)
        return false;
    // Also stops a selection holding a device channel, since the analysis reports that as mixed.
    if (m_direction == TIME_GROUP_MIXED) {
        WarnBox(TimeGroupWarningText(TIME_GROUP_BAD_SELECTION));
        return false;
    }
    if (selected < 0 && edit.kind == TIME_GROUP_EDIT_MODIFY) {
        GroupList()->FlashInvalidList();
        return false;
    }
    CXPOPUPEditTextCtrl* nameField = Field(IDC_CHANTIME_NAME);
    CXPOPUPEditTextCtrl* timeField = Field(IDC_CHANTIME_TIME);
    CXPOPUPEditTextCtrl* delayField = Field(IDC_CHANTIME_DELAY);
    const std::string name = ToCp1252(nameField->GetValue());
    if (!ValidateNameText(name.c_str(), TIME_GROUP_NAME_MAX, 0)) {
        FlashInvalidField(nameField);
        return false;
    }
    TimeGroupSelection selection{};
    std::memcpy(selection.mask, m_mask, sizeof m_mask);
    selection.direction = m_direction;
    selection.deviceSelected = false;
    // The analysis keeps only the mask and the direction, so the count is rebuilt from the mask:
    // three nonzero entries give a count of 3.
    for (uint8_t taken : m_mask)
        selection.count += taken != 0;
    const TimeGroupRefusal refusal =
        CheckTimeGroupCommand(*env.show, cueIndex, selected, selection, name.c_str(), timeField->GetIntValue(),
                              delayField->GetIntValue(), edit.record);
    switch (refusal) {
    case TIME_GROUP_ACCEPTED:
        break;
    case TIME_GROUP_BAD_NAME:
        FlashInvalidField(nameField);
        return false;
    case TIME_GROUP_BAD_TIME:
        FlashInvalidField(timeField);
        return false;
    case TIME_GROUP_BAD_DELAY:
        FlashInvalidField(delayField);
        return false;
    // Time and delay are at fault together, so both fields flash; the page is tested between the
    // two because it may have gone during the first.
    case TIME_GROUP_NO_TIMES:
        FlashInvalidField(delayField);
        if (self)
            FlashInvalidField(timeField);
        return false;
    case TIME_GROUP_NO_LIST_SELECTION:
    case TIME_GROUP_OPERATION_REFUSED:
        GroupList()->FlashInvalidList();
        return false;
    default:
        WarnBox(TimeGroupWarningText(refusal));
        return false;
    }
    edit.cue = cueIndex;
    edit.group = selected;
    std::memcpy(edit.mask, m_mask, sizeof m_mask);
    return true;
}

// Returns 0 when there is no show or the operation changed nothing, which callers report by
// flashing the list. Levels are reloaded only after a real change.
int CXCueViewParamSheetPageChanTime::RunEdit(const TimeGroupEdit& edit)
{
    if (env.show == nullptr)
        return 0;
    int changed = 0;
    {
        // The tick fades from the per-channel times of cue k and cue k-1: the edit and the reload
        // of the crossfade pair are made between two ticks, whole.
        std::optional<TransportAccess> access;
        // The access is held until the inner block closes, so it covers the edit and the reload
        // but none of the callers' list and field updates. Without a guard the edit runs
        // unprotected by one.
        if (env.guard != nullptr)
            access.emplace(*env.guard);
        changed = ApplyTimeGroupEdit(*env.show, edit);
        if (changed && context != nullptr && context->ChannelSelection.reloadCurrentCueLevels)
            context->ChannelSelection.reloadCurrentCueLevels();
    }
    return changed;
}

void CXCueViewParamSheetPageChanTime::AddGroup()
{
    TimeGroupEdit edit{};
    edit.kind = TIME_GROUP_EDIT_ADD;
    // -1 stands for no list selection, which CheckCommand accepts for an Add.
    if (!CheckCommand(-1, edit))
        return;
    if (RunEdit(edit) == 0) {
        GroupList()->FlashInvalidList();
        return;
    }
    FillGroupList();
    // The new group is taken to be the last one: with three names after the refill, index 2 is
    // selected.
    GroupList()->SetSelection(int(GroupList()->Count()) - 1);
    GroupSelectionChanged();
}

void CXCueViewParamSheetPageChanTime::ModifyGroup()
{
    TimeGroupEdit edit{};
    edit.kind = TIME_GROUP_EDIT_MODIFY;
    // Read before the refill, which replaces the list's items; a Modify keeps the group's
    // position, so the same index is selected again.
    const int selected = GroupList()->GetSelection();
    if (!CheckCommand(selected, edit))
        return;
    if (RunEdit(edit) == 0) {
        GroupList()->FlashInvalidList();
        return;
    }
    FillGroupList();
    GroupList()->SetSelection(selected);
    GroupSelectionChanged();
}

// Skips CheckCommand, since neither the fields nor the channel selection matter to a deletion, and
// so fills in the cue and group itself. The test for a negative index comes first, so RunEdit
// never runs without a selected group. Clearing the list selection afterwards also empties the
// fields and the channel selection.
void CXCueViewParamSheetPageChanTime::DeleteGroup()
{
    const int selected = GroupList()->GetSelection();
    TimeGroupEdit edit{};
    edit.kind = TIME_GROUP_EDIT_DELETE;
    edit.cue = cueIndex;
    edit.group = selected;
    if (selected < 0 || RunEdit(edit) == 0) {
        GroupList()->FlashInvalidList();
        return;
    }
    FillGroupList();
    GroupList()->SetSelection(wxNOT_FOUND);
    GroupSelectionChanged();
}

// Fields, mask and direction are cleared first, so every early return leaves an empty form instead
// of the previous group's values.
void CXCueViewParamSheetPageChanTime::GroupSelectionChanged()
{
    std::memset(m_mask, 0, sizeof m_mask);
    m_direction = TIME_GROUP_MIXED;
    Field(IDC_CHANTIME_NAME)->ChangeValue("");
    Field(IDC_CHANTIME_TIME)->SetValue(int32_t(0));
    Field(IDC_CHANTIME_DELAY)->SetValue(int32_t(0));
    ShowLabels();
    const int selected = GroupList()->GetSelection();
    if (selected < 0) {
        // The mask was zeroed above, so this passes on an empty selection.
        SelectChannels(m_mask);
        return;
    }
    const ShowObject* show = env.show;
    const CueRecord* cue = CueOf(show, cueIndex);
    if (cue == nullptr || selected >= TimeGroupCountOf(*show, cueIndex))
        return;
    uint8_t members[CONSOLE_CHANNELS];
    if (!TimeGroupMembers(*show, cueIndex, selected, members))
        return;
    // Must come before the analysis, which reads the live selection: the direction shown is worked
    // out from the group's channels as the console now has them selected.
    SelectChannels(members);
    const wxWeakRef<wxWindow> self(this);
    AnalyseSelection(true);
    if (!self)
        return;
    // Looked up again: a box may have let the show change.
    cue = CueOf(env.show, cueIndex);
    // A mixed direction gives no single pair of times to show, so the fields stay cleared although
    // the group is selected.
    if (cue == nullptr || selected >= TimeGroupCountOf(*env.show, cueIndex) || m_direction == TIME_GROUP_MIXED)
        return;
    const TimeGroup& group = cue->timeGroups[selected];
    // A group holds separate in and out values; for TIME_GROUP_IN the fields show inTime and
    // inDelay, otherwise outTime and outDelay.
    const bool in = m_direction == TIME_GROUP_IN;
    Field(IDC_CHANTIME_NAME)->ChangeValue(FromCp1252(group.name, sizeof group.name));
    Field(IDC_CHANTIME_TIME)->SetValue(int32_t(in ? group.inTime : group.outTime));
    Field(IDC_CHANTIME_DELAY)->SetValue(int32_t(in ? group.inDelay : group.outDelay));
}

// Other notifications from these four controls end here without reaching the base class; only
// unknown ids are passed on.
void CXCueViewParamSheetPageChanTime::OnCommand(int id, int code)
{
    switch (id) {
    case IDC_CHANTIME_ADD:
        if (code == ui::BN_CLICKED)
            AddGroup();
        return;
    case IDC_CHANTIME_MODIFY:
        if (code == ui::BN_CLICKED)
            ModifyGroup();
        return;
    case IDC_CHANTIME_DELETE:
        if (code == ui::BN_CLICKED)
            DeleteGroup();
        return;
    case IDC_CHANTIME_LIST:
        if (code == ui::LBN_SELCHANGE)
            GroupSelectionChanged();
        return;
    default:
        CueSheetPage::OnCommand(id, code);
        return;
    }
}
