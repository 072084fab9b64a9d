/*
 * Runs a modal dialog that turns the operator's choices into one device submaster entry.
 * OnInitDialog reads the request kind, panel index and placement the caller set beforehand, then
 * fills the list with the show's snaps or moves. OnOK gathers the controls into a LoaderChoices
 * and hands it to the shared building rules, which write into result. A refusal shows a box or
 * flashes a field and leaves the dialog open, so the caller should read result only after the
 * dialog ended with OK.
 */
#include "console/views/devicecues/DeviceSubMLoader.h"

#include "console/devices/DeviceSubMLoaderRules.h"
#include "console/records/ShowObject.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/StockEditCallbacks.h"
#include "console/views/devicecues/DevicePanelHost.h"
#include "screenpack/FacepackIds.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>

#include <cstring>

using namespace facepack;

namespace {

// Labels, fields and frame that only a move needs. OnInitDialog shows them for DEVSUB_MOVE and
// leaves them alone for a snap, so a new move control has to be added here too.
constexpr int kMoveControls[] = {IDC_DSL_CHANNEL_LABEL, IDC_DSL_CHANNEL, IDC_DSL_TIME_LABEL, IDC_DSL_TIME,
                                 IDC_DSL_MIB_LABEL,     IDC_DSL_MIB,     IDC_DSL_KEEP_LABEL, IDC_DSL_KEEP,
                                 IDC_DSL_HOME_LABEL,    IDC_DSL_HOME,    IDC_DSL_MOVE_FRAME};

// Record names are fixed-width arrays that may fill their whole width without a terminator. The
// strnlen bound keeps the read inside the array, which is why callers pass sizeof the field.
wxString FromCp1252(const char* text, std::size_t size)
{
    return wxString(text, wxCSConv(wxFONTENCODING_CP1252), strnlen(text, size));
}

}  // namespace

// Both fields are registered as CXPOPUPEditTextCtrl before the template is loaded. The typed
// lookups in ChannelField and TimeField depend on that class.
CDeviceSubMLoader::CDeviceSubMLoader(DevicePanelHost& host) : m_host(host)
{
    SetControlClass(IDC_DSL_CHANNEL, ConsoleControlClass<CXPOPUPEditTextCtrl>());
    SetControlClass(IDC_DSL_TIME, ConsoleControlClass<CXPOPUPEditTextCtrl>());
}

CXPOPUPEditTextCtrl* CDeviceSubMLoader::ChannelField() const
{
    return Control<CXPOPUPEditTextCtrl>(IDC_DSL_CHANNEL);
}

CXPOPUPEditTextCtrl* CDeviceSubMLoader::TimeField() const
{
    return Control<CXPOPUPEditTextCtrl>(IDC_DSL_TIME);
}

// Gives -1 both when the list is missing and when nothing is chosen, so callers need only one test
// for "no selection".
int CDeviceSubMLoader::Selection() const
{
    const auto* list = Control<wxComboBox>(IDC_DSL_LIST);
    return list != nullptr ? list->GetSelection() : -1;
}

// A checkbox that is missing from the template counts as unticked.
bool CDeviceSubMLoader::Ticked(int id) const
{
    const auto* box = Control<wxCheckBox>(id);
    return box != nullptr && box->GetValue();
}

bool CDeviceSubMLoader::OnInitDialog()
{
    // Only the two known kinds may open the dialog. OnOK relies on this: it treats whatever is not
    // a snap as a move.
    if (requestKind != DEVSUB_SNAP && requestKind != DEVSUB_MOVE)
        return false;
    HoldConsoleKeys();
    if (!CKeysOffDialog::OnInitDialog())
        return false;
    // Left edge on the panel's, bottom on the panel's top.
    const wxSize size = GetSize();
    // Screen y grows downwards, so the height is subtracted: a panel at y 600 and a dialog 150
    // high put the dialog's top at 450.
    SetPosition(wxPoint(placement.x, placement.y - size.y));

    CXPOPUPEditTextCtrl* channel = ChannelField();
    CXPOPUPEditTextCtrl* time = TimeField();
    auto* list = Control<wxComboBox>(IDC_DSL_LIST);
    if (channel == nullptr || time == nullptr || list == nullptr)
        return false;
    // Parser and formatter get the same packed range, so what can be typed and what can be shown
    // agree. Three characters are enough for the highest channel, 512.
    EditCallbacks channelCallbacks;
    channelCallbacks.intParser = ParseIntInRange;
    channelCallbacks.intParserC1 = PackedRange::Pack(1, 512);
    channelCallbacks.intFormatter = FormatIntInRangeBlankAtMin;
    channelCallbacks.intFormatterC1 = PackedRange::Pack(1, 512);
    channel->SetCallbacks(channelCallbacks);
    channel->SetMaxLength(3);
    EditCallbacks timeCallbacks;
    timeCallbacks.intParser = ParseTimeText;
    timeCallbacks.intParserC1 = PackedRange::Pack(0, TIME_TEXT_MAX);
    timeCallbacks.intFormatter = FormatTimeText;
    timeCallbacks.intFormatterC1 = PackedRange::Pack(0, TIME_TEXT_MAX);
    time->SetCallbacks(timeCallbacks);
    time->SetMaxLength(4);

    // Starting options: toggle and allowed are on, autorun is off. Each box is optional in the
    // template.
    if (auto* box = Control<wxCheckBox>(IDC_DSL_TOGGLE))
        box->SetValue(true);
    if (auto* box = Control<wxCheckBox>(IDC_DSL_ALLOWED))
        box->SetValue(true);
    if (auto* box = Control<wxCheckBox>(IDC_DSL_AUTORUN))
        box->SetValue(false);

    const ShowObject* show = m_host.Show();
    if (requestKind == DEVSUB_SNAP) {
        if (wxWindow* label = Control(IDC_DSL_TYPE_LABEL))
            label->SetLabel("Select Snap :");
        // Items are appended in table order with none skipped, so the list position is also the
        // index into show->snaps. Sorting or filtering the list would make the entry point at
        // another snap. The move list below follows the same rule.
        for (int i = 0; show != nullptr && show->snaps != nullptr && i < show->snapCount; ++i)
            list->Append(FromCp1252(show->snaps[i].name, sizeof show->snaps[i].name));
    } else {
        if (wxWindow* label = Control(IDC_DSL_TYPE_LABEL))
            label->SetLabel("Select Move :");
        for (int id : kMoveControls)
            if (wxWindow* control = Control(id))
                control->Show();
        for (int i = 0; show != nullptr && show->moveTables != nullptr && i < show->moveTableCount; ++i)
            list->Append(FromCp1252(show->moveTables[i].name, sizeof show->moveTables[i].name));
    }
    if (list->GetCount() > 0)
        list->SetSelection(0);
    // Has to follow SetSelection, because the time shown is that of the selected move.
    if (requestKind == DEVSUB_MOVE)
        ShowSelectedMoveTime();
    SetTitle(wxString::Format("Device SubMaster  ( %d )  Loader", panelIndex + 1));
    return true;
}

// Puts the selected move's own time in the field. With no selection, or an index past the move
// table, the show's default crossfade time is used instead. Without a show the field keeps its
// content.
void CDeviceSubMLoader::ShowSelectedMoveTime()
{
    const ShowObject* show = m_host.Show();
    CXPOPUPEditTextCtrl* time = TimeField();
    if (show == nullptr || time == nullptr)
        return;
    const int selection = Selection();
    if (selection >= 0 && show->moveTables != nullptr && selection < show->moveTableCount)
        time->SetValue(int32_t(show->moveTables[selection].time));
    else
        time->SetValue(int32_t(show->setup.defaultCrossfadeTime));
}

// The leading :: picks the free rule function; without it the name would find this member. With no
// show to consult, the field's value comes back unchanged.
int32_t CDeviceSubMLoader::GetMoveTime(int32_t fieldValue) const
{
    const ShowObject* show = m_host.Show();
    return show != nullptr ? ::GetMoveTime(*show, fieldValue, Selection()) : fieldValue;
}

// The two negative results must stay apart, since BuildMoveEntry reacts differently. After -2 the
// field has already flashed and no box is wanted; after -1 nothing has been shown yet, and the
// caller reports it.
int CDeviceSubMLoader::GetDeviceChannel()
{
    CXPOPUPEditTextCtrl* field = ChannelField();
    if (field == nullptr)
        return -1;
    const int32_t channel = field->GetIntValue();
    // The range test comes before the lookup, so DeviceChannelIndex is handed only channels from 1
    // to CONSOLE_CHANNELS.
    if (channel < 1 || channel > CONSOLE_CHANNELS) {
        FlashInvalidField(field);
        return -2;
    }
    return DeviceChannelIndex(m_host.Store(), channel);
}

void CDeviceSubMLoader::OnCommand(int id, int code)
{
    // Choosing another move replaces the time in the field with that move's time, so a time of the
    // operator's own has to be typed after the move is picked.
    if (id == IDC_DSL_LIST && requestKind == DEVSUB_MOVE) {
        ShowSelectedMoveTime();
        return;
    }
    CKeysOffDialog::OnCommand(id, code);
}

// Collects only the list selection and the ticks. The channel and move time need checks that can
// refuse, so BuildMoveEntry adds them afterwards.
LoaderChoices CDeviceSubMLoader::Choices() const
{
    LoaderChoices choices;
    choices.selection = Selection();
    choices.toggle = Ticked(IDC_DSL_TOGGLE);
    choices.allowed = Ticked(IDC_DSL_ALLOWED);
    choices.autoRun = Ticked(IDC_DSL_AUTORUN);
    choices.moveInBlack = Ticked(IDC_DSL_MIB);
    choices.keepOnEnding = Ticked(IDC_DSL_KEEP);
    choices.homeOnEnding = Ticked(IDC_DSL_HOME);
    return choices;
}

// Returns true when there was something to refuse, so the builders return its negation: None gives
// "entry complete", and any other value gives "stay open" once its box has been shown.
bool CDeviceSubMLoader::Refused(LoaderRefusal refusal)
{
    if (refusal == LoaderRefusal::None)
        return false;
    if (LoaderRefusalIsWarning(refusal)) {
        m_host.WarnBox(LoaderRefusalText(refusal));
        FlashInvalidField(TimeField());
    } else {
        m_host.ErrorBox(LoaderRefusalText(refusal));
    }
    return true;
}

bool CDeviceSubMLoader::BuildSnapEntry()
{
    // Cleared on each attempt, so nothing from an earlier refused OK carries over into the next
    // entry.
    result = DeviceSubMasterEntry{};
    const ShowObject* show = m_host.Show();
    if (show == nullptr)
        return !Refused(LoaderRefusal::InvalidObject);
    return !Refused(::BuildSnapEntry(*show, Choices(), result));
}

// Checks run in the order move, channel, time, and stop at the first failure, so the operator sees
// one complaint at a time. Only when all three pass do the shared rules fill result.
bool CDeviceSubMLoader::BuildMoveEntry()
{
    result = DeviceSubMasterEntry{};
    const ShowObject* show = m_host.Show();
    if (show == nullptr || Selection() < 0 || Selection() >= show->moveTableCount)
        return !Refused(LoaderRefusal::InvalidObject);
    LoaderChoices choices = Choices();
    const int channelIndex = GetDeviceChannel();
    if (channelIndex == -2)
        return false;
    if (channelIndex < 0)
        return !Refused(LoaderRefusal::NotADevice);
    // The index counts from 0 and the entry's channel from 1: channel 37 is found at index 36 and
    // stored as 37 again.
    choices.channel = channelIndex + 1;
    CXPOPUPEditTextCtrl* time = TimeField();
    const int32_t typed = time != nullptr ? time->GetIntValue() : -1;
    if (typed < 0) {
        FlashInvalidField(time);
        return false;
    }
    choices.moveTime = typed;
    return !Refused(::BuildMoveEntry(*show, m_host.Store(), choices, result));
}

void CDeviceSubMLoader::OnOK()
{
    // The dialog closes only on a complete entry. Otherwise the refusal has already been shown and
    // the fields keep what was typed.
    const bool complete = requestKind == DEVSUB_SNAP ? BuildSnapEntry() : BuildMoveEntry();
    if (complete)
        EndDialog(ui::IDOK);
}
