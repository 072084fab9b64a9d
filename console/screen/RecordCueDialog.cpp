/*
 * Runs the modal prompt that ties a typed cue number to the show's record indexes. Opening takes
 * the console's keys, fills the field and makes the first caption; after that each text change
 * goes through UpdateCaption, which calls Lookup to set the indexes and rebuilds the caption only
 * when its inputs differ. OK reads the field once more, refuses a number out of range and ends the
 * dialog after a wait. RecordMode, EditTarget and CueNumber are already used while the window is
 * created, so the caller sets them before that.
 */
#include "console/screen/RecordCueDialog.h"

#include "console/core/UiWait.h"
#include "console/records/ShowObject.h"
#include "console/screen/StockEditFields.h"
#include "console/screen/QuickHelpRoute.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiApp.h"
#include "ui/WindowHandle.h"

#include <wx/toplevel.h>

#include <cstdio>

using namespace facepack;

// Indexed by EditTarget, so the order matters: 17 gives Stage, 20 gives Indp 1 and 27 the last
// entry.
const std::array<const char*, 28> EditTargetCaptionNames = {
    "[Cancel]", "Sub 1",  "Sub 2",  "Sub 3",  "Sub 4",  "Sub 5",  "Sub 6",  "Sub 7",  "Sub 8", "Sub 9",
    "Sub 10",   "Sub 11", "Sub 12", "Sub 13", "Sub 14", "Sub 15", "Sub 16", "Stage",  "Xo",    "Blind",
    "Indp 1",   "Indp 2", "Indp 3", "Indp 4", "Indp 5", "Indp 6", "Indp 7", "Indp 8",
};

const int CRecordCueDialog::TEMPLATE_ENTRY = IDD_RECORD_CUE_ENTRY;

namespace {

bool ValidCueNumber(float number)
{
    // NaN fails both comparisons and is refused too.
    return number > 0.0f && number < 10000.0f;
}

// The tables are kept sorted by number (cue 0 first): the first record of the number is found by
// halving, which at every keystroke spares a walk through thousands of records of kilobytes each.
template <class Record> int FirstWithNumber(const Record* records, int32_t count, float number)
{
    if (!records || count <= 0)
        return -1;
    // Records before low are below the number, records from high on are not. For 7 in {0, 5, 7,
    // 12.34}, middle 2 sets high to 2, middle 1 sets low to 2, and record 2 matches. Among equal
    // numbers this ends on the first.
    int32_t low = 0, high = count;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        if (records[middle].number < number)
            low = middle + 1;
        else
            high = middle;
    }
    // low equals count when every record is smaller, so the bound is tested before the record is
    // read.
    return low < count && records[low].number == number ? low : -1;
}

}  // namespace

CRecordCueDialog::CRecordCueDialog(ShowObject& show) : CConsoleDialog(2, 12), m_show(show)
{
    SetControlClass(IDC_RECORD_CUE_NUMBER, ui::CreatedAs<CXPOPUPEditTextCtrl>());
}

CRecordCueDialog::~CRecordCueDialog()
{
    // The keys are given back only if this dialog took them; one whose window was never made
    // leaves them alone.
    if (m_keysTaken)
        ui::ExchangeConsoleKeysEnabled(true);
}

CXPOPUPEditTextCtrl* CRecordCueDialog::Edit() const
{
    return Control<CXPOPUPEditTextCtrl>(IDC_RECORD_CUE_NUMBER);
}

bool CRecordCueDialog::OnInitDialog()
{
    if (!InitDialogFrame(&m_frame, this, 2, 12))
        return false;
    ui::ExchangeConsoleKeysEnabled(false);
    // Set before the field is checked, so the destructor restores the keys even when the next step
    // fails.
    m_keysTaken = true;
    CXPOPUPEditTextCtrl* edit = Edit();
    if (!edit)
        return false;
    ApplyEditFieldSpec(*edit, StockEditFieldSpecs[EDITSPEC_CUE_NUMBER]);
    edit->SetFloatValue(CueNumber);
    // The text handler is bound only below, so the first caption has to be asked for here.
    UpdateCaption(CueNumber);
    edit->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        if (CXPOPUPEditTextCtrl* field = Edit())
            UpdateCaption(field->GetFloatValue());
        event.Skip();
    });
    BindQuickHelpKey(this, HELP_PAGE);
    edit->SetFocus();
    return true;
}

bool CRecordCueDialog::Lookup(float number)
{
    const int cue = FirstWithNumber(m_show.cues.load(), m_show.cueCount.load(), number);
    const int deviceCue = FirstWithNumber(m_show.deviceCues.load(), m_show.deviceCueCount.load(), number);
    switch (RecordMode) {
    case RECORD_MODE_CUE:
        RecordCueIndex(m_show) = cue;
        return cue >= 0;
    case RECORD_MODE_DEVICE_CUE:
        RecordDeviceCueIndex(m_show) = deviceCue;
        return deviceCue >= 0;
    case RECORD_MODE_BOTH:
        RecordCueIndex(m_show) = cue;
        if (cue < 0)
            return false;
        // A cue without a device cue stores -1 here and counts as new; only a number found in both
        // tables is an update.
        RecordDeviceCueIndex(m_show) = deviceCue;
        return deviceCue >= 0;
    default:
        return false;
    }
}

std::string CRecordCueDialog::CaptionFor(bool updates) const
{
    const char* form = RecordMode == RECORD_MODE_DEVICE_CUE
                           ? (updates ? "Update Existing Device-Cue    [ %s ]  " : "Record New Device-Cue    [ %s ]  ")
                           : (updates ? "Update Existing Cue    [ %s ]  " : "Record New Cue    [ %s ]  ");
    const char* target = EditTarget < EditTargetCaptionNames.size() ? EditTargetCaptionNames[EditTarget] : "";
    char caption[128];
    std::snprintf(caption, sizeof caption, form, target);
    return caption;
}

void CRecordCueDialog::UpdateCaption(float number)
{
    // An invalid number never reaches Lookup, so the show's indexes keep the values of the last
    // valid one.
    UpdatesExisting = ValidCueNumber(number) && Lookup(number) ? 1 : 0;
    // The caption follows the answer, the mode and the target alone: most keys keep all three, and
    // then no caption is built and the window manager is not told again.
    const CaptionState state{UpdatesExisting, RecordMode, EditTarget};
    if (m_captionSet && state == m_caption)
        return;
    m_caption = state;
    m_captionSet = true;
    const wxString caption = wxString::FromUTF8(CaptionFor(UpdatesExisting != 0));
    if (caption != GetTitle())
        SetLabel(caption);
}

void CRecordCueDialog::OnOK()
{
    CXPOPUPEditTextCtrl* edit = Edit();
    if (!edit)
        return;
    CueNumber = edit->GetFloatValue();
    UpdateCaption(CueNumber);
    // The empty field reads 0, which names no cue that can be recorded: refused as any number
    // outside 0 < x < 10000.
    if (!ValidCueNumber(CueNumber)) {
        FlashInvalidField(edit);
        return;
    }
    UpdatesExisting = Lookup(CueNumber) ? 1 : 0;
    RequestUserAttention(wxUSER_ATTENTION_INFO);
    // Messages pumped during the wait may destroy this window, so the handle is kept in a local
    // and looked up again before any member is used.
    const ui::WindowHandle self = Handle();
    WaitPumpingMessages(OK_WAIT_MS);
    if (ui::WindowFromHandle(self))
        EndDialog(ui::IDOK);
}
