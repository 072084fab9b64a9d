// The main dialog's channels group: which layer the grid edits, how channels become selected, the
// level editor in front and told of the cursor, what a level edit marks as changed, the "Chk" and
// "Bal" modes of the channel header, the strips' selections, the Clear, Park, Groups and Outputs
// buttons, and the reload of the cue pair after a cue edit.
#include "console/maindialog/MainDialog.h"
#include "console/views/devchaneditor/DevChanEditorModule.h"

#include "console/screen/ChannelsEditorDialog.h"

#include "console/core/CueTransport.h"
#include "console/core/PlaybackGuard.h"
#include "console/setup/OutDimmersModel.h"
#include "console/desktop/DesktopFrame.h"
#include "console/devices/DeviceOperations.h"
#include "console/maindialog/MainDialogParts.h"
#include "platform/TestMode.h"
#include "console/records/ConsoleStore.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "screenpack/FacepackIds.h"

#include <wx/window.h>

#include <cstdio>
#include <cstring>

using namespace facepack;

namespace {

// The table and the switch in OnChannelsCommand have to name the same codes. ChannelsGroup hands
// both out together, and a code listed here without a case there ends in the empty default and
// does nothing.
constexpr uint64_t CHANNELS_SUB_CODES[] = {CONSOLE_CMD_CHECK_MODE, CONSOLE_CMD_BAL_MODE, CONSOLE_CMD_STRIP_SELECT};
constexpr int CHANNELS_BUTTONS[] = {IDC_MAIN_CLEAR, IDC_MAIN_PARK, IDC_MAIN_GROUPS, IDC_MAIN_OUTPUTS};
// As a 64-bit value this is 4294967295, not -1, so a receiver has to compare it with the same
// width.
constexpr int64_t EDITOR_ALWAYS = 0xFFFFFFFF;
constexpr int PAGE_CHANNELS = 128;

// One pointer for the whole process, without a lock. While it is null, OnOutputs opens the
// dialog's own outputs window.
OutputsWindowRunner g_outputsRunner = nullptr;

// What reaches a panel still to be built: reported, nothing changes.
void ReportSlot(const char* what)
{
    // Written and flushed at once, so that the line comes out in order even where stderr is
    // redirected to a buffered stream.
    std::fprintf(stderr, "slot:%s\n", what);
    std::fflush(stderr);
}

bool IsStageTarget(int target)
{
    return target == EDIT_TARGET_STAGE || target == EDIT_TARGET_BLIND;
}

}  // namespace

// The runner replaces the one before it; null gives OnOutputs its built-in dialog back.
void SetOutputsWindowRunner(OutputsWindowRunner runner)
{
    g_outputsRunner = runner;
}

// ---------------------------------------------------------------------------------------------
// The stand-in grid

void StandInChannelGrid::SelectChannelRange(int)
{
    ReportSlot("grid:SelectChannelRange");
}
void StandInChannelGrid::SelectChannelsWithLevel()
{
    ReportSlot("grid:SelectChannelsWithLevel");
}
void StandInChannelGrid::ClearSelectionAndLevels()
{
    ReportSlot("grid:ClearSelectionAndLevels");
}
void StandInChannelGrid::SelectGroup(const GroupRecord&, int)
{
    ReportSlot("grid:SelectGroup");
}
void StandInChannelGrid::LoadGroupLevels(const GroupRecord&, int)
{
    ReportSlot("grid:LoadGroupLevels");
}
// Silent, unlike its neighbours: the selection loops call it once for each channel they accept, so
// a report here would repeat for every one of them.
void StandInChannelGrid::FindSelectionLevelExtremes()
{
}
void StandInChannelGrid::ClearEditLevels()
{
    ReportSlot("grid:ClearEditLevels");
}
int StandInChannelGrid::SetSelectedChannelsCapture(int)
{
    ReportSlot("grid:SetSelectedChannelsCapture");
    // Not zero, so that RunParkCommand takes its success path and marks the show instead of
    // warning that nothing was parked.
    return 1;
}

// ---------------------------------------------------------------------------------------------
// The group and the owner interface

const HandlerGroup& CMainDialog::ChannelsGroup()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for whoever holds it.
    static const HandlerGroup group{"Channels", CHANNELS_SUB_CODES, CHANNELS_BUTTONS, &CMainDialog::OnChannelsCommand,
                                    &CMainDialog::OnChannelsButton};
    return group;
}

void CMainDialog::OnChannelsCommand(uint64_t subCode, int64_t lParam)
{
    switch (subCode) {
    case CONSOLE_CMD_CHECK_MODE:
        ToggleCheckMode();
        break;
    case CONSOLE_CMD_BAL_MODE:
        ToggleBalMode();
        break;
    case CONSOLE_CMD_STRIP_SELECT:
        SelectStripLevels(lParam);
        break;
    default:
        break;
    }
}

void CMainDialog::OnChannelsButton(int id)
{
    switch (id) {
    case IDC_MAIN_CLEAR:
        OnClear();
        break;
    case IDC_MAIN_PARK:
        OnPark();
        break;
    case IDC_MAIN_GROUPS:
        OnGroups();
        break;
    case IDC_MAIN_OUTPUTS:
        OnOutputs();
        break;
    default:
        break;
    }
}

// The pointer is not tested: the context must have its transport before anything here asks for it.
CueTransport& CMainDialog::Transport()
{
    return *m_context.transport;
}

ShowObject* CMainDialog::OpenShow()
{
    // Null also while a show is being exchanged, not just when none is open, so a caller has to
    // test the result. Methods that ask the context's Show() directly do not get this protection.
    return m_context.ShowChangeInProgress() ? nullptr : m_context.Show();
}

void CMainDialog::PostConsoleCommand(uint32_t subCode, int64_t lParam)
{
    // The command is queued and handled after the caller has returned. Before the dialog has its
    // window handle the command is dropped, not kept for later.
    if (m_self != ui::kNoWindow)
        ui::PostUiMessage(m_self, WM_CONSOLE_COMMAND, subCode, lParam);
}

void CMainDialog::SetChannelGrid(ChannelGridLink* grid)
{
    m_grid = grid != nullptr ? grid : &m_standInGrid;
    m_shownCueText = -2;
}

// ---------------------------------------------------------------------------------------------
// The edit target and the level editor

void CMainDialog::SetEditTarget(int code, int copy)
{
    // While "Chk" or "Bal" is on the target stays as it is, and the caller gets no sign of the
    // refusal.
    if (m_context.CheckMode.load() != 0 || m_context.BalMode.load() != 0)
        return;
    // Only the low byte is kept, and the test below looks at the same byte: code 256 stores 0 and
    // selects nothing. A zero byte changes this field alone and leaves the layers, the grid and
    // the editor as they were.
    m_editTarget = static_cast<uint8_t>(code);
    if ((code & 0xFF) != 0) {
        // The live records and the device store change target before the grid and the editor hear
        // of it, because NotifyEditorChannel reads the level from the live edit layer.
        SelectLiveEditTarget(*m_context.live, code, copy);
        SelectStoreEditTarget(*m_context.store, code, copy);
        m_grid->ShowEditTarget(code);
        if (wxWindow* header = Slot(SLOT_CHANNEL_HEADER))
            header->Refresh();
        if (wxWindow* grid = Slot(SLOT_CHANNEL_GRID))
            grid->Refresh();
        NotifyEditorChannel();
    }
    // The strips' labels may no longer match their layers once the stage is edited; that re-test
    // reports its own change, and the switch itself leaves the show's saved state alone.
    if (code == EDIT_TARGET_STAGE)
        RefreshStripLabels();
}

void CMainDialog::OpenChannelLevelEditor(int channel)
{
    wxWindow* levelEditor = Slot(SLOT_LEVEL_EDITOR);
    wxWindow* deviceEditor = Slot(SLOT_DEVICE_EDITOR);
    // Both panels are needed even to open one of them, since bringing the level editor forward
    // hides the device editor.
    if (levelEditor == nullptr || deviceEditor == nullptr || channel < 0 || channel >= CONSOLE_CHANNELS)
        return;
    LiveOutputState& live = *m_context.live;
    // On the stage or in blind, a channel that belongs to a device opens the device view instead.
    // With a strip as the target the same channel gets the plain level editor.
    if (IsStageTarget(live.editTarget.load()) && (LoadChannelFlags(live, channel) & CHF_DEVICE) != 0) {
        OpenDeviceView(channel);
        return;
    }
    if (!levelEditor->IsShown()) {
        // NotifyEditorChannel decides by the level editor's visibility which panel it tells, so
        // the exchange is finished here before anything is posted.
        deviceEditor->Hide();
        levelEditor->Show();
        levelEditor->Refresh();
    }
    const LevelLayer* layer = live.editLayer.load();
    const int level = layer != nullptr ? layer->source[channel] : 0;
    // One number carries both values, the channel above bit 16 and the level below: channel 5 at
    // level 255 is 5 * 65536 + 255 = 327935. A level beyond 16 bits would spill into the channel.
    ui::PostUiMessage(SlotHandle(SLOT_LEVEL_EDITOR), WM_CONSOLE_COMMAND, CONSOLE_CMD_EDITOR_CHANNEL,
                      static_cast<int64_t>(channel) << 16 | level);
    // Focusing the panel walks its children and formats the toolkit's trace texts on the heap,
    // each time: where the focus already lies in the editor it stays, so that a peer's stream of
    // levels allocates nothing.
    wxWindow* focus = wxWindow::FindFocus();
    if (focus == nullptr || (focus != levelEditor && !levelEditor->IsDescendant(focus)))
        levelEditor->SetFocus();
}

// The editor asks for selections in the dialog's own numbering.
static_assert(SELECT_ONLY == EDITOR_SELECT_ONLY && SELECT_RANGE == EDITOR_SELECT_RANGE &&
              SELECT_ADD == EDITOR_SELECT_ADD && SELECT_REMOVE == EDITOR_SELECT_REMOVE &&
              SELECT_WITH_LEVEL == EDITOR_SELECT_WITH_LEVEL && SELECT_NONE == EDITOR_SELECT_NONE);

// Null where the slot's window is of another class, so every caller tests the result before using
// it.
CNXChannelsEditorDialog* CMainDialog::LevelEditorPanel() const
{
    return dynamic_cast<CNXChannelsEditorDialog*>(ui::WindowFromHandle(SlotHandle(SLOT_LEVEL_EDITOR)));
}

// The level editor's spin: byte 0 of the spin speeds (channelEditorSpeed), with the acceleration
// tables the patch windows' spins share.
int CMainDialog::SpinSpeed()
{
    return m_context.programSetup != nullptr ? SpinSpeedOfByte(m_context.programSetup->channelEditorSpeed) : 0;
}

uint32_t CMainDialog::SpinIncrement(uint32_t heldSeconds)
{
    // Without a program setup the increments are those of speed byte 0.
    return SpinIncrementAfter(m_context.programSetup != nullptr ? m_context.programSetup->channelEditorSpeed : 0,
                              heldSeconds);
}

bool CMainDialog::ChooseSpinSpeed(int speed)
{
    if (m_context.programSetup == nullptr || speed < SPIN_SPEED_SLOW || speed > SPIN_SPEED_FAST)
        return false;
    m_context.programSetup->channelEditorSpeed = static_cast<uint8_t>(speed);
    // Posted after the byte is stored, so the handler of the command finds the new speed in the
    // setup.
    PostConsoleCommand(CONSOLE_CMD_SETUP_CHANGED, 1);
    return true;
}

void CMainDialog::LoadLevelButtons()
{
    if (CNXChannelsEditorDialog* editor = LevelEditorPanel())
        editor->LoadLevelButtons();
}

void CMainDialog::RefreshChannelLevelEditor()
{
    // The buttons are loaded at once, while the channel is only posted and reaches the panel after
    // this method has returned.
    LoadLevelButtons();
    NotifyEditorChannel();
    NotifyLevelEditor();
}

void CMainDialog::NotifyEditorChannel()
{
    wxWindow* levelEditor = Slot(SLOT_LEVEL_EDITOR);
    if (levelEditor == nullptr || !levelEditor->IsShown()) {
        // With the level editor absent or hidden, the device editor is told instead. It gets 0 in
        // place of a channel and level, and the grid's cursor is not read at all.
        ui::PostUiMessage(SlotHandle(SLOT_DEVICE_EDITOR), WM_CONSOLE_COMMAND, CONSOLE_CMD_EDITOR_CHANNEL, 0);
        return;
    }
    const int cursor = m_grid->CursorChannel();
    // Without a valid cursor nothing is posted, so the editor keeps the channel it shows.
    if (cursor < 0 || cursor >= CONSOLE_CHANNELS)
        return;
    const LevelLayer* layer = m_context.live->editLayer.load();
    const int level = layer != nullptr ? layer->source[cursor] : 0;
    ui::PostUiMessage(SlotHandle(SLOT_LEVEL_EDITOR), WM_CONSOLE_COMMAND, CONSOLE_CMD_EDITOR_CHANNEL,
                      static_cast<int64_t>(cursor) << 16 | level);
}

// ---------------------------------------------------------------------------------------------
// Selection

// The editor comes forward, and the selection starts again from nothing.
void CMainDialog::DeselectAllForSelection()
{
    // The editor command is queued but the selection is cleared immediately. By the time the
    // editor comes forward, the caller has usually already made its new selection.
    PostConsoleCommand(CONSOLE_CMD_SHOW_CHANNEL_EDITOR, EDITOR_ALWAYS);
    ClearChannelSelection(*m_context.live);
}

void CMainDialog::SelectAndMoveTo(int channel)
{
    // A channel that is not eligible stays unselected, yet the cursor still moves to it below.
    if (SelectChannelIfEligible(*m_context.live, channel))
        m_grid->FindSelectionLevelExtremes();
    m_grid->SetCursorChannel(channel);
    // The page follows the cursor only outside the layer mode, and the grid is told of a new start
    // only when it differs from the present one.
    if (!m_grid->LayerMode()) {
        const int start = PageStartShowing(channel, m_grid->PageStart());
        if (start != m_grid->PageStart())
            m_grid->SetPageStart(start);
    }
}

void CMainDialog::ApplyChannelSelection(int channel, int kind)
{
    // The channel is tested for every kind, even for SELECT_WITH_LEVEL and SELECT_NONE, which do
    // not use it. Their callers still have to pass one in range, such as 0.
    if (channel < 0 || channel >= CONSOLE_CHANNELS || m_context.live == nullptr)
        return;
    switch (kind) {
    case SELECT_ONLY:
        DeselectAllForSelection();
        SelectAndMoveTo(channel);
        OpenChannelLevelEditor(channel);
        break;
    case SELECT_RANGE:
        m_grid->SelectChannelRange(channel);
        break;
    case SELECT_ADD:
        // Adding needs a cursor already in the grid. Without one nothing is selected and the
        // editor opens on channel 0; otherwise the cursor is read again after the move, so the
        // editor opens where it now stands.
        if (m_grid->CursorChannel() >= 0)
            SelectAndMoveTo(channel);
        OpenChannelLevelEditor(m_grid->CursorChannel() >= 0 ? m_grid->CursorChannel() : 0);
        break;
    case SELECT_REMOVE:
        // Only the flag goes: the cursor, the page and the editor stay where they are.
        ClearChannelFlagBits(*m_context.live, channel, CHF_SELECTED);
        break;
    case SELECT_WITH_LEVEL:
        m_grid->SelectChannelsWithLevel();
        break;
    case SELECT_NONE: {
        DeselectAllForSelection();
        const int start = m_grid->PageStart();
        // Starts from -127 to 0 are left alone: 256 and -128 go back to 0, while -5 stays.
        if (!m_grid->LayerMode() && (start > 0 || start <= -PAGE_CHANNELS))
            m_grid->SetPageStart(0);
        break;
    }
    default:
        break;
    }
}

// The mask holds one byte for each of the CONSOLE_CHANNELS channels, and any value but 0 selects.
// It is read without a null test. An empty mask is valid and simply clears the selection.
void CMainDialog::SelectChannelsFromMask(const uint8_t* mask)
{
    DeselectAllForSelection();
    LiveOutputState& live = *m_context.live;
    for (int channel = 0; channel < CONSOLE_CHANNELS; ++channel) {
        if (mask[channel] == 0)
            continue;
        if (SelectChannelIfEligible(live, channel))
            m_grid->FindSelectionLevelExtremes();
        // The cursor moves with the loop and ends on the highest marked channel, eligible or not.
        // With nothing marked it stays where it was.
        m_grid->SetCursorChannel(channel);
    }
}

void CMainDialog::SelectFlaggedChannels(const int32_t* list)
{
    DeselectAllForSelection();
    LiveOutputState& live = *m_context.live;
    for (int channel = 0; channel < CONSOLE_CHANNELS; ++channel) {
        // Only bit 0 counts: an entry of 2 is passed over, an entry of 3 is taken.
        if ((list[channel] & 0x1) == 0)
            continue;
        if (SelectChannelIfEligible(live, channel))
            m_grid->FindSelectionLevelExtremes();
        m_grid->SetCursorChannel(channel);
    }
    // The editor is opened once, after the loop, on the last marked channel, or on channel 0 where
    // the grid has no cursor.
    const int cursor = m_grid->CursorChannel();
    OpenChannelLevelEditor(cursor >= 0 ? cursor : 0);
}

void CMainDialog::DeselectGroupChannels(const GroupRecord& group)
{
    // Channels outside the group keep their selection, and the editor is told once at the end
    // instead of for each channel.
    for (int channel = 0; channel < CONSOLE_CHANNELS; ++channel)
        if ((group.members[channel] & 0x1) != 0)
            ClearChannelFlagBits(*m_context.live, channel, CHF_SELECTED);
    NotifyLevelEditor();
}

// Sub-code 165: kind << 8 | strip; the strip's layer as a group, selected or with its levels.
void CMainDialog::SelectStripLevels(int64_t lParam)
{
    // For example 515 is 0x203: kind 2 and strip 3, which loads that strip's levels; 259 is 0x103
    // and only selects its channels. The masks keep both numbers from being negative, so only the
    // upper bound of the strip is tested.
    const int kind = static_cast<int>((lParam >> 8) & 0xFF);
    const int strip = static_cast<int>(lParam & 0xFF);
    if ((kind != 1 && kind != 2) || strip >= SUBMASTER_STRIPS || m_context.live == nullptr)
        return;
    // The group lives on the stack for this call, so the grid may read it but must not keep a
    // reference to it.
    GroupRecord group;
    GroupFromLayer(m_context.live->subMasterLayers[strip], group);
    if (kind == 1)
        m_grid->SelectGroup(group, 0);
    else
        m_grid->LoadGroupLevels(group, 0);
}

// ---------------------------------------------------------------------------------------------
// What an edit marks as changed

void CMainDialog::MarkShowChanged()
{
    if (ShowObject* show = m_context.Show())
        MarkShowModified(*show);
}

void CMainDialog::NotifyLevelsEdited()
{
    // Level changes made before the startup show is done, or while notifications are off, are not
    // taken as the operator's edits.
    if (m_context.StartupShowDone.load() == 0 || m_context.LevelNotificationsOff.load() != 0)
        return;
    const int target = m_context.live->editTarget.load();
    if (target < EDIT_TARGET_SUBMASTER_FIRST || target > EDIT_TARGET_SUBMASTER_LAST)
        return;
    // Taking and resetting the flag is one step, so a header click swallows exactly one
    // notification. It comes after the target test, so an edit outside the strips leaves the flag
    // waiting.
    if (m_context.HeaderClickPending.exchange(0) != 0)
        return;
    // Target n is strip n - 1. The clear command is called directly, not posted, so that its
    // effect is in place before SubPageChanged is read below.
    if (RetestStripOnce(target - 1))
        OnConsoleCommand(CONSOLE_CMD_SUBPAGE_MARK_CLEAR, 0);
    // Strips changed by cue actions become the operator's edit: the next save stores them.
    if ((m_context.SubPageChanged.load() & SUBPAGE_EDITED) != 0)
        return;
    // Once the edited bit stands, further edits return at the test above, so a long run of level
    // changes does not mark the page and the show over and over.
    m_pSubPages->MarkPage(SUBPAGE_EDITED);
    MarkShowChanged();
}

void CMainDialog::LoadCurrentSubPage()
{
    ShowObject* show = m_context.Show();
    const int index = show != nullptr ? show->setup.currentSubMasterPage : -1;
    // The order matters: the show is tested before its fields are read, and the index must lie
    // within the page count before the array is used.
    const bool valid =
        show != nullptr && show->subMasterPages != nullptr && index >= 0 && index < show->subMasterPageCount;
    if (!valid) {
        std::memset(m_context.SubPageCaption, 0, sizeof m_context.SubPageCaption);
        m_context.SubPageChanged.store(1);
    } else {
        const SubMasterPage& page = show->subMasterPages[index];
        for (int strip = 0; strip < SUBMASTER_STRIPS; ++strip)
            LoadStripFromSlot(strip, page.slots[strip]);
        // Page 0 loads its strips like any other, but the caption, the change flag and the header
        // stay as they were.
        if (index == 0)
            return;
        std::memcpy(m_context.SubPageCaption, page.name, sizeof m_context.SubPageCaption);
        // The name may fill its whole field without a final zero, so the last byte of the caption
        // is given up for one.
        m_context.SubPageCaption[sizeof m_context.SubPageCaption - 1] = '\0';
        m_context.SubPageChanged.store(0);
    }
    if (wxWindow* header = Slot(SLOT_SUB_HEADER))
        header->Refresh();
}

void CMainDialog::ReloadCurrentCueLevels()
{
    ShowObject* show = m_context.Show();
    if (show == nullptr)
        return;
    CueRecord* cues = show->cues.load();
    const int count = show->cueCount.load();
    const int current = show->currentCue.load();
    const int next = show->nextCue.load();
    // The next cue must exist, but the current one may be missing and is then passed as null: with
    // current -1 and next 0 the pair is null and the first cue.
    if (cues != nullptr && next >= 0 && next < count)
        ReloadCueLevelsIfCurrent(current >= 0 && current < count ? &cues[current] : nullptr, &cues[next]);
    // The show is marked even when the reload is refused, because the cue edit itself has already
    // changed it.
    MarkShowChanged();
}

// Only an idle transport on the very pair it plays takes the edited levels at once; the tick
// then fades from them.
void CMainDialog::ReloadCueLevelsIfCurrent(const CueRecord* current, const CueRecord* next)
{
    ShowObject* show = m_context.Show();
    if (show == nullptr || m_context.live->transportState.load() != TRANSPORT_IDLE)
        return;
    CueRecord* cues = show->cues.load();
    const int count = show->cueCount.load();
    const int currentIndex = show->currentCue.load();
    const int nextIndex = show->nextCue.load();
    // An index out of range becomes null, just as in ReloadCurrentCueLevels, so that a pair
    // without a current cue still matches. The comparison below is by address: an equal copy of a
    // cue does not count as the played one.
    const CueRecord* playedCurrent = currentIndex >= 0 && currentIndex < count ? &cues[currentIndex] : nullptr;
    const CueRecord* playedNext = nextIndex >= 0 && nextIndex < count ? &cues[nextIndex] : nullptr;
    if (cues == nullptr || current != playedCurrent || next != playedNext)
        return;
    m_context.transport->ReloadCuePair();
}

// ---------------------------------------------------------------------------------------------
// "Chk" and "Bal"

void CMainDialog::ShowModes()
{
    m_grid->ShowModes(m_context.EffectMode.load(), m_context.CheckMode.load(), m_context.BalMode.load());
    if (wxWindow* header = Slot(SLOT_CHANNEL_HEADER))
        header->Refresh();
}

void CMainDialog::ToggleCheckMode()
{
    if (m_context.Show() == nullptr || m_context.EffectMode.load() != 0 || m_context.BalMode.load() != 0)
        return;
    const bool on = m_context.CheckMode.load() == 0;
    m_context.CheckMode.store(on ? 1 : 0);
    ShowModes();
    // Both modes share the one m_levelSave, and the two owner fields tell which of them filled it.
    // While "Bal" holds it, this method switches only the flag and the header, so the saved levels
    // are not overwritten.
    if (m_balSaveOwner != 0)
        return;
    m_checkSaveOwner = on ? 1 : 0;
    LiveOutputState& live = *m_context.live;
    if (on) {
        PostConsoleCommand(CONSOLE_CMD_SHOW_CHANNEL_EDITOR, EDITOR_ALWAYS);
        // The guard covers the save and the clearing together, so that the tick cannot run between
        // them.
        TransportAccess access(m_context.transport->Guard());
        // Saved first, since clearing the edit levels beforehand would leave nothing to bring back
        // when the mode ends.
        SaveForCheckMode(live, m_levelSave);
        m_grid->ClearEditLevels();
    } else {
        TransportAccess access(m_context.transport->Guard());
        RestoreFromCheckMode(live, m_levelSave);
    }
    if (wxWindow* grid = Slot(SLOT_CHANNEL_GRID))
        grid->Refresh();
}

void CMainDialog::ToggleBalMode()
{
    if (m_context.Show() == nullptr || m_context.EffectMode.load() != 0 || m_context.CheckMode.load() != 0)
        return;
    const bool on = m_context.BalMode.load() == 0;
    m_context.BalMode.store(on ? 1 : 0);
    ShowModes();
    // The counterpart of the test in ToggleCheckMode: levels saved for "Chk" are neither
    // overwritten nor restored from here.
    if (m_checkSaveOwner != 0)
        return;
    m_balSaveOwner = on ? 1 : 0;
    {
        // Unlike "Chk", this mode does not clear the edit levels after saving. The block ends the
        // guard before the grid is refreshed.
        TransportAccess access(m_context.transport->Guard());
        if (on)
            SaveForBalMode(*m_context.live, m_levelSave);
        else
            RestoreFromBalMode(*m_context.live, m_levelSave);
    }
    if (wxWindow* grid = Slot(SLOT_CHANNEL_GRID))
        grid->Refresh();
}

// ---------------------------------------------------------------------------------------------
// The buttons

void CMainDialog::ClearLevelsBetweenTicks()
{
    // The tick scales the same layers: they are emptied between two ticks.
    TransportAccess access(m_context.transport->Guard());
    m_grid->ClearSelectionAndLevels();
}

void CMainDialog::OnClear()
{
    ClearLevelsBetweenTicks();
    if (CNXChannelsEditorDialog* editor = LevelEditorPanel())
        editor->ResetLevelField();
    ConsoleStore& store = *m_context.store;
    // The channel levels are already cleared at this point; a running device cue keeps just the
    // devices from going home.
    if (store.transportState.load() != DEVCUE_IDLE)
        return;
    {
        // ClearLevelsBetweenTicks has released the guard by now, so it is taken a second time and
        // not nested.
        TransportAccess access(m_context.transport->Guard());
        WriteAllDevicesHome(store);
    }
    m_pDevChanEditorPanel->HomeSelectedDevices();
    if (wxWindow* devices = m_pDevChanEditorPanel->Window())
        devices->Refresh();
}

void CMainDialog::OnPark()
{
    const std::vector<ShowMenuEntry> entries = {{IDM_PARK, "Park", true}, {IDM_RELEASE, "Release", true}};
    // A popup result that is neither of the two commands ends at the first test of RunParkCommand.
    RunParkCommand(ChooseFromPopup(this, Control(IDC_MAIN_PARK), entries));
}

void CMainDialog::RunParkCommand(int command)
{
    if (command != IDM_PARK && command != IDM_RELEASE)
        return;
    int done = 0;
    {
        // The guard covers only the change of the channels. It is released before the warning
        // below, so the tick does not have to wait for the operator to answer a box.
        TransportAccess access(m_context.transport->Guard());
        done = m_grid->SetSelectedChannelsCapture(command == IDM_PARK ? 1 : 0);
    }
    if (MainDialogTestMode())
        platform::WriteTestLine("park:" + std::to_string(command) + ":" + std::to_string(done));
    // Zero means that no channel was parked or released: the operator is warned, and the show is
    // not marked as changed.
    if (done == 0) {
        m_context.WarnBox(PARK_DEVICES_WARNING);
        return;
    }
    MarkShowChanged();
    NotifyLevelEditor();
}

// The group dialog made again over the frame; it opens on the corner of the dialog's own
// rectangle (screen coordinates).
void CMainDialog::OnGroups()
{
    m_pGroupDialog->DestroyWindow();
    wxWindow* parent = DesktopFrame != nullptr ? static_cast<wxWindow*>(DesktopFrame) : this;
    const wxRect place = GetScreenRect();
    // If the window cannot be made, nothing is shown, but the level editor is still told below.
    if (wxWindow* window = m_pGroupDialog->Make({parent, wxID_ANY, place.GetPosition(), place.GetSize()})) {
        window->Show();
        window->Raise();
    }
    NotifyLevelEditor();
}

// Levels written into the selection another way than the level editor's field (a group's or a
// cue's levels): the editor's next apply, which a refresh runs, leaves them.
void CMainDialog::SkipNextLevelApply()
{
    // An empty slot or a panel of another class gives null, and the request is dropped.
    if (auto* editor = dynamic_cast<CNXChannelsEditorDialog*>(Slot(SLOT_LEVEL_EDITOR)))
        editor->SkipNextApply();
}

// What the group dialog asks of the grid and the level editor. The grid is the stand-in once the
// dialog has let its views go.
GroupEditorCalls CMainDialog::GroupEditorCallsOfDialog()
{
    // The calls capture the dialog itself, so they must not outlive the object. The m_destroyed
    // tests cover only the time when its window is gone but the object still exists.
    GroupEditorCalls calls;
    calls.selectGroup = [this](const GroupRecord& group, int add) { m_grid->SelectGroup(group, add); };
    calls.loadGroupLevels = [this](const GroupRecord& group, int add) { m_grid->LoadGroupLevels(group, add); };
    calls.deselectGroupChannels = [this](const GroupRecord& group) {
        if (!m_destroyed)
            DeselectGroupChannels(group);
    };
    calls.refreshLevelEditor = [this] {
        if (!m_destroyed)
            NotifyLevelEditor();
    };
    calls.skipNextLevelApply = [this] {
        if (!m_destroyed)
            SkipNextLevelApply();
    };
    return calls;
}

void CMainDialog::OnOutputs()
{
    // A running transfer comes before everything else: neither the installed runner nor the
    // built-in dialog opens until it is over.
    if (TransferRunning(m_context.live->transportState.load())) {
        m_context.WarnBox(TRANSFER_RUNNING_WARNING);
    } else if (g_outputsRunner != nullptr) {
        g_outputsRunner(this, m_context);
    } else {
        OpenOutDimmersDialog();
    }
    // Told on all three ways, even after the mere warning.
    NotifyLevelEditor();
}
