/*
 * Edits the mover links of one device cue through a list of fixed rows, a move combo, a channel
 * box, a time box and three flag boxes. Opening copies the cue's links into m_block, and from then
 * on the list and boxes are filled from that copy. Picking a row loads its link into the boxes;
 * Set, Clear and Clear All change m_block and then write the whole block back to the cue at once,
 * so there is no separate save step. Only a successful write marks the show modified.
 */
#include "console/views/devicecues/MoverLinkDialog.h"

#include "console/core/PlaybackGuard.h"
#include "console/core/UiWait.h"
#include "console/records/ShowObject.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/StockEditCallbacks.h"
#include "console/views/devicecues/DeviceCuesEditorDialog.h"
#include "console/views/devicecues/DeviceDialogHelp.h"
#include "screenpack/FacepackIds.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/weakref.h>

#include <optional>

using namespace facepack;

namespace {

// 35990 tenths are 3599 seconds, that is 59 minutes 59 seconds.
constexpr int kMaxLinkTime = 35990;  // tenths the time field takes
constexpr int kBlinkMs = 150;

// The length is passed along, so the conversion doesn't depend on a terminator.
wxString FromCp1252(const std::string& text)
{
    return wxString(text.data(), wxCSConv(wxFONTENCODING_CP1252), text.size());
}

}  // namespace

CMoverLinkDialog::CMoverLinkDialog(DeviceCueEditHost& host, int deviceCue)
    : CKeysOffDialog(2, 12), m_host(host), m_deviceCue(deviceCue)
{
    // The classes are set before the window is built, because OnInitDialog looks these controls up
    // by type and returns false if one is missing.
    SetControlClass(IDC_MOVELINK_LIST, CListBoxExtend::Class());
    SetControlClass(IDC_MOVELINK_CHANNEL, ConsoleControlClass<CXPOPUPEditTextCtrl>());
    SetControlClass(IDC_MOVELINK_TIME, ConsoleControlClass<CXPOPUPEditTextCtrl>());
}

CListBoxExtend* CMoverLinkDialog::LinkList() const
{
    return Control<CListBoxExtend>(IDC_MOVELINK_LIST);
}

CXPOPUPEditTextCtrl* CMoverLinkDialog::Field(int id) const
{
    return Control<CXPOPUPEditTextCtrl>(id);
}

bool CMoverLinkDialog::OnInitDialog()
{
    HoldConsoleKeys();
    ShowObject* show = m_host.Show();
    // The order matters: the controls are looked up only after the base initialisation has
    // succeeded. The other methods use the list and both fields mostly without a null check and
    // rely on this test.
    if (show == nullptr || !CKeysOffDialog::OnInitDialog() || LinkList() == nullptr ||
        Field(IDC_MOVELINK_CHANNEL) == nullptr || Field(IDC_MOVELINK_TIME) == nullptr)
        return false;
    EditCallbacks channel;
    channel.intParser = ParseIntInRange;
    channel.intParserC1 = PackedRange::Pack(1, CONSOLE_CHANNELS);
    channel.intFormatter = FormatIntInRangeBlankAtMin;
    channel.intFormatterC1 = PackedRange::Pack(1, CONSOLE_CHANNELS);
    Field(IDC_MOVELINK_CHANNEL)->SetCallbacks(channel);
    Field(IDC_MOVELINK_CHANNEL)->SetMaxLength(3);
    EditCallbacks time;
    time.intParser = ParseTimeText;
    time.intParserC1 = PackedRange::Pack(0, kMaxLinkTime);
    time.intFormatter = FormatTimeText;
    time.intFormatterC1 = PackedRange::Pack(0, kMaxLinkTime);
    Field(IDC_MOVELINK_TIME)->SetCallbacks(time);
    Field(IDC_MOVELINK_TIME)->SetMaxLength(4);

    Control(IDC_MOVELINK_CUE)->SetLabel(wxString::Format("Cue  %6.1f", double(MoverLinkCueNumber(*show, m_deviceCue))));
    auto* moves = Control<wxComboBox>(IDC_MOVELINK_MOVES);
    moves->Clear();
    // Moves are appended in table order with none skipped, so a combo index is also the move index
    // stored in a link.
    for (int i = 0; show->moveTables != nullptr && i < std::min(show->moveTableCount, MAX_MOVE_TABLES); ++i) {
        const MoveTableRecord& move = show->moveTables[i];
        // strnlen stops at the array's end, for a name that fills it with no terminator.
        moves->Append(FromCp1252(std::string(move.name, strnlen(move.name, sizeof move.name))));
    }
    ReadMoverLinks(*show, m_deviceCue, m_block);
    RefillLinkList();
    // SelectLink reads the row from the list, so the selection has to be set first.
    LinkList()->SetSelection(0);
    SelectLink();
    m_modified = 0;
    BindDevicesHelp(this);
    return true;
}

// Unused links get a row too, which keeps a list row equal to its index in m_block.links. Clearing
// the list loses the selection, so callers select a row again afterwards.
void CMoverLinkDialog::RefillLinkList()
{
    CListBoxExtend* list = LinkList();
    const ShowObject* show = m_host.Show();
    if (list == nullptr || show == nullptr)
        return;
    list->Clear();
    for (int row = 0; row < DEVICE_CUE_MOVER_LINKS; ++row)
        list->Append(FromCp1252(MoverLinkRowText(*show, m_block, row)));
}

void CMoverLinkDialog::ShowMoveTime()
{
    const ShowObject* show = m_host.Show();
    const int move = Control<wxComboBox>(IDC_MOVELINK_MOVES)->GetSelection();
    if (show != nullptr)
        Field(IDC_MOVELINK_TIME)->SetValue(int32_t(MoveTimeShown(*show, move)));
}

// Channel 0 marks an unused link. It blanks the move and channel, as does having no valid row,
// where an empty link stands in and leaves the three flags unticked.
void CMoverLinkDialog::SelectLink()
{
    const ShowObject* show = m_host.Show();
    const int row = LinkList()->GetSelection();
    auto* moves = Control<wxComboBox>(IDC_MOVELINK_MOVES);
    const bool valid = row >= 0 && row < DEVICE_CUE_MOVER_LINKS;
    const DeviceCueMoverLink link = valid ? m_block.links[row] : DeviceCueMoverLink{};
    if (valid && link.channel != 0) {
        // A move index outside the table (a damaged show) selects nothing.
        moves->SetSelection(show != nullptr && link.moveIndex < moves->GetCount() ? int(link.moveIndex) : wxNOT_FOUND);
        Field(IDC_MOVELINK_CHANNEL)->SetValue(int32_t(link.channel));
    } else {
        moves->SetSelection(wxNOT_FOUND);
        Field(IDC_MOVELINK_CHANNEL)->ChangeValue("");
    }
    // A stored time of 0 shows the time of the selected move instead. ShowMoveTime takes the move
    // from the combo, so the combo must be set before this.
    if (link.moveTime != 0)
        Field(IDC_MOVELINK_TIME)->SetValue(int32_t(link.moveTime));
    else
        ShowMoveTime();
    Control<wxCheckBox>(IDC_MOVELINK_MIB)->SetValue((link.linkFlags & MOVERLINK_MOVE_IN_BLACK) != 0);
    Control<wxCheckBox>(IDC_MOVELINK_KEEP)->SetValue((link.linkFlags & MOVERLINK_KEEP_ON_ENDING) != 0);
    Control<wxCheckBox>(IDC_MOVELINK_HOME)->SetValue((link.linkFlags & MOVERLINK_HOME_ON_ENDING) != 0);
}

// Picking another move replaces whatever time stood in the box, typed or stored.
void CMoverLinkDialog::SelectMove()
{
    ShowMoveTime();
}

void CMoverLinkDialog::SelectRowAgainAfterBlink(int row)
{
    RefillLinkList();
    LinkList()->SetSelection(wxNOT_FOUND);
    LinkList()->Refresh();
    // Messages run during the wait, so the dialog may be closed or deleted meanwhile. The weak
    // reference is tested first, since HasEnded may be called only on a living dialog.
    const wxWeakRef<wxWindow> self(this);
    WaitPumpingMessages(kBlinkMs);
    if (!self || HasEnded())
        return;
    LinkList()->SetSelection(row);
    SelectLink();
}

// Tries the choice on a copy of the block, so a refusal leaves m_block and the cue as they were.
void CMoverLinkDialog::SetLink()
{
    ShowObject* show = m_host.Show();
    const int row = LinkList()->GetSelection();
    MoverLinkChoice choice;
    choice.row = row;
    choice.moveIndex = Control<wxComboBox>(IDC_MOVELINK_MOVES)->GetSelection();
    if (show == nullptr || row < 0 || row >= DEVICE_CUE_MOVER_LINKS || choice.moveIndex < 0)
        return;
    choice.channel = Field(IDC_MOVELINK_CHANNEL)->GetIntValue();
    if (choice.channel < 1) {
        FlashInvalidField(Field(IDC_MOVELINK_CHANNEL));
        return;
    }
    choice.moveTime = Field(IDC_MOVELINK_TIME)->GetIntValue();
    choice.flags = (Control<wxCheckBox>(IDC_MOVELINK_MIB)->GetValue() ? MOVERLINK_MOVE_IN_BLACK : 0) |
                   (Control<wxCheckBox>(IDC_MOVELINK_KEEP)->GetValue() ? MOVERLINK_KEEP_ON_ENDING : 0) |
                   (Control<wxCheckBox>(IDC_MOVELINK_HOME)->GetValue() ? MOVERLINK_HOME_ON_ENDING : 0);
    // The channel's checks come before the time's, as the operator reads the boxes.
    MoverLinkBlock trial = m_block;
    // With the time set to 0, this pass tests the rest of the choice. If both the channel and the
    // time are bad, the channel's refusal is shown and the time box isn't flashed.
    MoverLinkChoice checked = choice;
    checked.moveTime = 0;
    MoverLinkRefusal refusal = SetMoverLink(*show, m_host.Store(), trial, checked);
    if (refusal == MoverLinkRefusal::None) {
        if (choice.moveTime < 0) {
            FlashInvalidField(Field(IDC_MOVELINK_TIME));
            return;
        }
        // The first pass may have put the link in with time 0, so the real one starts from a fresh
        // copy.
        trial = m_block;
        refusal = SetMoverLink(*show, m_host.Store(), trial, choice);
    }
    switch (refusal) {
    case MoverLinkRefusal::None:
        break;
    case MoverLinkRefusal::NoMove:
        return;
    case MoverLinkRefusal::MoveTimeTooLong:
        m_host.WarnBox(MoverLinkRefusalText(refusal));
        FlashInvalidField(Field(IDC_MOVELINK_TIME));
        return;
    default:
        m_host.ErrorBox(MoverLinkRefusalText(refusal));
        return;
    }
    m_block = trial;
    SelectRowAgainAfterBlink(row);
    WriteLinksToCue();
}

void CMoverLinkDialog::ClearLink()
{
    const int row = LinkList()->GetSelection();
    if (row < 0 || row >= DEVICE_CUE_MOVER_LINKS)
        return;
    m_block.links[row] = DeviceCueMoverLink{};
    // Later rows keep their places when one is emptied, so the count is taken afresh from the
    // block.
    m_block.count = CountUsedLinks(m_block);
    SelectRowAgainAfterBlink(row);
    WriteLinksToCue();
}

void CMoverLinkDialog::ClearAllLinks()
{
    m_block = MoverLinkBlock{};
    RefillLinkList();
    LinkList()->SetSelection(0);
    SelectLink();
    WriteLinksToCue();
}

void CMoverLinkDialog::WriteLinksToCue()
{
    ShowObject* show = m_host.Show();
    bool written = false;
    if (show != nullptr) {
        // The guard is held just for the write and released at the end of this block, before an
        // error box can open. Without a guard the links are written directly.
        std::optional<TransportAccess> access;
        if (PlaybackGuard* guard = m_host.Guard())
            access.emplace(*guard);
        written = WriteMoverLinks(*show, m_deviceCue, m_block);
    }
    // A null show also ends here, so the show can be dereferenced below.
    if (!written) {
        m_host.ErrorBox(MOVER_LINK_WRITE_FAILED);
        return;
    }
    MarkShowModified(*show);
    m_modified = 1;
}

void CMoverLinkDialog::OnCommand(int id, int code)
{
    // Other notifications from the list and the move combo are dropped here and don't reach the
    // base class; unknown ids do.
    switch (id) {
    case IDC_MOVELINK_LIST:
        if (code == ui::LBN_SELCHANGE)
            SelectLink();
        return;
    case IDC_MOVELINK_MOVES:
        if (code == ui::CBN_SELCHANGE)
            SelectMove();
        return;
    case IDC_MOVELINK_SET:
        SetLink();
        return;
    case IDC_MOVELINK_CLEAR:
        ClearLink();
        return;
    case IDC_MOVELINK_CLEAR_ALL:
        ClearAllLinks();
        return;
    default:
        CKeysOffDialog::OnCommand(id, code);
        return;
    }
}
