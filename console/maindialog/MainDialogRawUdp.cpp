// The raw port's datagrams (trigger mode and the consoles' own packets) and the remote-control
// receiver of port 9495 with its keypad language. User-interface thread only: the network service
// posts its socket notices here. Every refusal is silent and nothing is sent back.
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/MainDialogParts.h"

#include "console/core/ChannelLevelOps.h"
#include "console/core/CueTransport.h"
#include "console/core/PlaybackGuard.h"
#include "console/core/StatusBits.h"
#include "console/core/UiWait.h"
#include "console/maindialog/ChannelEditing.h"
#include "console/masters/IndependentMasters.h"
#include "console/masters/strips/SubMasterStrips.h"
#include "console/records/ShowObject.h"
#include "console/screen/ChannelGridRules.h"
#include "console/screen/StateView.h"
#include "console/setup/NetworkSetup.h"
#include "console/setup/RemoteCommand.h"
#include "ui/SocketWatch.h"

#include <algorithm>
#include <cstring>

namespace {

// Largest raw datagram the console takes in; TakeRawDatagram drops a reported length above it
// unread.
constexpr size_t RAW_RECEIVE_BYTES = 256;
// Trigger mode: a datagram shorter than the consoles' own packet runs GO.
constexpr int TRIGGER_MAX_BYTES = static_cast<int>(sizeof(RawPacket)) - 1;
constexpr char REMOTE_CONTROL_ERROR_TEXT[] = "    REMOTE CONTROL ERROR !";
constexpr int REMOTE_CONTROL_ERROR_SHOW_MS = 700;
constexpr char REMOTE_CLOSE_ERROR_TEXT[] = "\nEchec de fermeture de la t\xe9l\xe9"
                                           "commande.";
constexpr char REMOTE_OPEN_ERROR_TEXT[] = "\nEchec d'ouverture de la t\xe9l\xe9"
                                          "commande.";
// Editor channel posted by the keypad's deselect command: no channel.
constexpr int64_t EDITOR_NONE = -1;
// Bounds both receive loops, so that a flood on either port still lets the handler return to the
// message loop.
constexpr int DATAGRAMS_PER_NOTICE = 32;

enum RemoteControlMode : int32_t { REMOTE_MODE_OFF = 0, REMOTE_MODE_BASIC = 1, REMOTE_MODE_FULL = 2 };

}  // namespace

// Entry for the raw port's notices. The low 16 bits of lParam hold the event code. The two network
// service codes are handled first, so they get through even when there is no transport or the
// network is marked unavailable.
void CMainDialog::OnRawUdpEvent(int64_t lParam)
{
    // The system library's own codes: 253 the network lost, 254 back.
    const int64_t code = lParam & 0xFFFF;
    if (code == NETWORK_SERVICE_LOST || code == NETWORK_SERVICE_BACK) {
        OnNetworkServiceEvent(code);
        return;
    }
    // Only a read notice goes on, and only while the dialog, the transport and the service's calls
    // exist; TakeRawDatagram dereferences the transport in trigger mode without a test of its own.
    if (code != ui::FD_READ || m_destroyed || m_context.transport == nullptr || m_context.networkCalls == nullptr)
        return;
    if (ConsoleNetwork().NetworkAvailable.load(std::memory_order_acquire) == 0)
        return;
    const NetworkServiceCalls& calls = *m_context.networkCalls;
    if (calls.receiveRawPacket == nullptr || calls.getRawPacket == nullptr)
        return;
    // Everything waiting, a bounded batch a notice: a burst never waits for a notice each.
    for (int i = 0; i < DATAGRAMS_PER_NOTICE && !m_destroyed && m_context.transport != nullptr; ++i)
        if (!TakeRawDatagram(calls))
            break;
}

// Takes one datagram from the service and acts on it. False means that the service had none to
// give and ends the caller's loop; a refused datagram still answers true, so that one bad packet
// does not hold up those behind it.
bool CMainDialog::TakeRawDatagram(const NetworkServiceCalls& calls)
{
    uint8_t buffer[RAW_RECEIVE_BYTES];
    int length = 0;
    if (calls.receiveRawPacket() == 0 || calls.getRawPacket(buffer, sizeof buffer, &length) == 0)
        return false;
    // An empty or oversized datagram, or one that starts with a zero byte, is dropped in either
    // mode before it can count as network activity.
    if (length <= 0 || length > static_cast<int>(sizeof buffer) || buffer[0] == 0)
        return true;
    // Only the lowest bit of the setting selects trigger mode.
    if ((m_context.NetworkSetup.rawTriggerMode & 1) != 0) {
        if (length > TRIGGER_MAX_BYTES)
            return true;
        // The first byte alone decides: "G" (71) runs GO, a space (32) or an accented letter above
        // 127 does not. Such a short datagram still reaches the activity event below, unlike one
        // that is too long.
        if (buffer[0] >= 33 && buffer[0] <= 127) {
            m_context.transport->Go();
            ShowTransport();
        }
    } else {
        // The magic is put together low byte first from the two leading bytes, so the length must
        // be tested before buffer[1] means anything.
        if (length < 2 || (buffer[0] | (buffer[1] << 8)) != RAW_PACKET_MAGIC)
            return true;
        // Starts zeroed, so the fields a short datagram does not reach read as zero; bytes past
        // the structure are cut off.
        RawPacket packet{};
        std::memcpy(&packet, buffer, std::min<size_t>(static_cast<size_t>(length), sizeof packet));
        // Stays 0 when the service cannot name the sender; the command is handled all the same.
        uint32_t source = 0;
        if (calls.getRawPacketSource == nullptr || calls.getRawPacketSource(&source) == 0)
            source = 0;
        OnRawUdpCommand(packet, source);
    }
    // The member is tested again because a GO or a console command has run since the caller's
    // check.
    if (m_context.transport != nullptr)
        ApplyStatusEvent(m_context.StatusWord, &m_context.transport->Views().statusFlashes, STATUS_NETWORK_ACTIVITY,
                         nullptr);
    return true;
}

// Opens the receiver for the stored mode and shows that mode in the status. With the mode off it
// answers true and touches nothing, so a receiver already open stays open: ApplyRemoteControlMode
// does the closing.
bool CMainDialog::OpenRemoteControl()
{
    const int32_t mode = m_context.NetworkSetup.remoteControlMode;
    if (mode == REMOTE_MODE_OFF)
        return true;
    // Closed before it is opened, so that a changed setting gets a fresh receiver instead of one
    // still open from before. The answer is ignored, since there may be nothing to close.
    const NetworkServiceCalls* calls = m_context.networkCalls;
    if (calls != nullptr && calls->closeRemoteControl != nullptr)
        calls->closeRemoteControl();
    // Cleared before the attempt, so a failed opening leaves no remote mode showing.
    m_context.ClearStatusBits(STATUS_REMOTE_ITEMS);
    if (calls == nullptr || calls->openRemoteControl == nullptr || calls->openRemoteControl(m_self) == 0) {
        if (calls != nullptr && calls->startWarnBox != nullptr)
            calls->startWarnBox(REMOTE_CONTROL_ERROR_TEXT);
        // Keeps messages flowing while the warning stands; a plain sleep would freeze the window
        // for the 700 ms.
        WaitPumpingMessages(REMOTE_CONTROL_ERROR_SHOW_MS);
        if (calls != nullptr && calls->stopWarnBox != nullptr)
            calls->stopWarnBox();
        return false;
    }
    SetRemoteStatus(mode == REMOTE_MODE_BASIC ? STATUS_REMOTE_MODE1 : STATUS_REMOTE_MODE2);
    return true;
}

// Changes the setting while the console runs. An unknown mode is refused before anything is
// stored. A known one is stored first and stays stored if the receiver then fails to open or
// close, so false does not mean that the old setting is back.
bool CMainDialog::ApplyRemoteControlMode(int32_t mode)
{
    if (mode != REMOTE_MODE_OFF && mode != REMOTE_MODE_BASIC && mode != REMOTE_MODE_FULL)
        return false;
    m_context.NetworkSetup.remoteControlMode = mode;
    if (mode != REMOTE_MODE_OFF) {
        if (OpenRemoteControl())
            return true;
        ErrorBox(REMOTE_OPEN_ERROR_TEXT);
        return false;
    }
    // Switching off closes here because OpenRemoteControl returns at once in that mode. A service
    // without a close call counts as a failure, and the status items then stay as they are.
    const NetworkServiceCalls* calls = m_context.networkCalls;
    if (calls == nullptr || calls->closeRemoteControl == nullptr || calls->closeRemoteControl() == 0) {
        ErrorBox(REMOTE_CLOSE_ERROR_TEXT);
        return false;
    }
    m_context.ClearStatusBits(STATUS_REMOTE_ITEMS);
    return true;
}

// Sends a remote status event by the best route there is: the state line, else the status word
// with the transport's flashes, else the status word alone. The last route has no flashes to use,
// so it drops the activity event and sets only the mode items.
void CMainDialog::SetRemoteStatus(uint64_t event)
{
    if (m_stateLine != nullptr)
        m_stateLine->SetStatus(event);
    else if (m_context.transport != nullptr)
        ApplyStatusEvent(m_context.StatusWord, &m_context.transport->Views().statusFlashes, event, nullptr);
    else if ((event & STATUS_REMOTE_IN) == 0)
        SetStatusItem(m_context.StatusWord, STATUS_REMOTE_MODE1 | STATUS_REMOTE_MODE2, event);
}

// The keypad's counterpart of OnRawUdpEvent. It ignores the notice's parameter and does not ask
// whether the network is available.
void CMainDialog::OnRemoteUdpEvent(int64_t)
{
    const NetworkServiceCalls* calls = m_context.networkCalls;
    if (m_destroyed || m_context.transport == nullptr || calls == nullptr || calls->receiveRemoteCommand == nullptr ||
        calls->getRemoteCommand == nullptr)
        return;
    for (int i = 0; i < DATAGRAMS_PER_NOTICE && !m_destroyed && m_context.transport != nullptr; ++i)
        if (!TakeRemoteDatagram(*calls))
            break;
}

bool CMainDialog::TakeRemoteDatagram(const NetworkServiceCalls& calls)
{
    // One byte more than the receiver hands over, so that the text always ends.
    char text[REMOTE_COMMAND_BUFFER_BYTES + 1];
    int length = 0;
    if (calls.receiveRemoteCommand() == 0 ||
        calls.getRemoteCommand(reinterpret_cast<uint8_t*>(text), REMOTE_COMMAND_BUFFER_BYTES, &length) == 0)
        return false;
    // A length outside the buffer makes the text empty instead of indexing past its end.
    text[length >= 0 && length <= static_cast<int>(REMOTE_COMMAND_BUFFER_BYTES) ? length : 0] = '\0';
    text[REMOTE_COMMAND_BUFFER_BYTES] = '\0';
    switch (m_context.NetworkSetup.remoteControlMode) {
    case REMOTE_MODE_BASIC: {
        // The first four characters as a decimal number.
        int channel = 0;
        bool digits = false;
        // Reading stops at the first character that is no digit: "22\n" and "0022" both name
        // channel 22, while "99999" is read as 9999 and refused by the range test.
        for (int i = 0; i < 4 && text[i] >= '0' && text[i] <= '9'; ++i) {
            channel = channel * 10 + (text[i] - '0');
            digits = true;
        }
        if (digits && channel >= 1 && channel <= CONSOLE_CHANNELS) {
            CueTransport& transport = *m_context.transport;
            uint8_t current = 0;
            {
                // The guard is held for the reading only and released before the level is set.
                TransportAccess access(transport.Guard());
                current = static_cast<uint8_t>(EditLevel(transport.Live(), channel - 1));
            }
            const ShowObject* show = transport.Show();
            // A toggle: a channel with a level goes to 0, one at 0 goes to the show's default
            // level, or stays at 0 without a show.
            const int level = current != 0 ? 0 : (show != nullptr ? show->setup.defaultLevel : 0);
            SetChannelLevelFromRemote(channel - 1, level);
        }
        break;
    }
    case REMOTE_MODE_FULL:
        RunRemoteCommand(text);
        break;
    // With the remote control off the datagram is used up without a status event, and the loop can
    // empty the queue.
    default:
        return true;
    }
    // Marks activity for whatever arrives in basic or full mode, even a text that ran nothing.
    SetRemoteStatus(STATUS_REMOTE_IN);
    return true;
}

void CMainDialog::ClearRemoteCommands()
{
    m_remoteCommands.Clear();
    m_remoteIndex = -1;
}

// Runs one full-mode command in two steps: the text becomes a result code, then the code an
// action. For the letters and brackets below, the first character decides and the rest is ignored.
// Other texts go to the parser, whose state lasts between datagrams: "M3" chooses a master and a
// later "@75" gives it its level.
void CMainDialog::RunRemoteCommand(const char* text)
{
    CueTransport* transport = m_context.transport;
    if (transport == nullptr || text == nullptr || m_destroyed)
        return;
    RemoteCommandState& state = m_remoteCommands;
    LiveOutputState& live = transport->Live();
    int32_t result = 0;
    switch (text[0]) {
    case 'G':
    case 'g':
        result = REMOTE_GO;
        break;
    case 'P':
    case 'p':
        result = REMOTE_PAUSE;
        break;
    case 'B':
    case 'b':
        result = REMOTE_BACK;
        break;
    case 'Z':
    case 'z':
        result = REMOTE_RESTART;
        break;
    case 'E':
    case 'e':
        result = REMOTE_CLEAR;
        break;
    case 'U':
    case 'u':
        result = REMOTE_DESELECT;
        break;
    case 'A':
    case 'a':
        result = REMOTE_SELECT_WITH_LEVEL;
        break;
    case '(':
        result = REMOTE_LEVEL_UP;
        break;
    case ')':
        result = REMOTE_LEVEL_DOWN;
        break;
    default:
        result = state.ParseRemoteChannelCommand(text);
        break;
    }
    state.lastResult = result;

    switch (result) {
    case REMOTE_GO:
        transport->Go();
        ShowTransport();
        return;
    case REMOTE_PAUSE:
        transport->Pause();
        ShowTransport();
        return;
    case REMOTE_BACK:
        transport->Back();
        ShowTransport();
        return;
    case REMOTE_RESTART:
        transport->ResetToFirstCue();
        ShowTransport();
        return;
    case REMOTE_CLEAR:
        ClearLevelsBetweenTicks();
        if (CNXChannelsEditorDialog* editor = LevelEditorPanel())
            editor->ResetLevelField();
        ClearRemoteCommands();
        return;
    case REMOTE_DESELECT:
        PostConsoleCommand(CONSOLE_CMD_SHOW_CHANNEL_EDITOR, EDITOR_NONE);
        ClearChannelSelection(live);
        ClearRemoteCommands();
        return;
    case REMOTE_SELECT_WITH_LEVEL:
        // The grid selects first; the loop then copies the console's selection into the keypad's
        // own mask, so that later keypad commands work on it. The last channel ends as the highest
        // one selected.
        m_grid->SelectChannelsWithLevel();
        for (int channel = 0; channel < CONSOLE_CHANNELS && channel < REMOTE_CHANNELS; ++channel) {
            if ((LoadChannelFlags(live, channel) & CHF_SELECTED) == 0)
                continue;
            state.selection[channel] = 1;
            state.lastChannel = channel;
        }
        return;
    case REMOTE_LEVEL_UP:
    case REMOTE_LEVEL_DOWN:
        ShiftSelectionFromRemote(result == REMOTE_LEVEL_UP);
        return;
    // The two level commands differ in the last argument: here the keypad's mask replaces the
    // console's selection first, while REMOTE_LEVEL_CONSOLE applies the level to whatever the
    // console has selected.
    case REMOTE_LEVEL_SELECTION:
        ApplyRemoteLevel(state.selection, state.levelPercent, true);
        return;
    case REMOTE_LEVEL_CONSOLE:
        ApplyRemoteLevel(state.selection, state.levelPercent, false);
        return;
    case REMOTE_SELECTION_CHANGED:
        SelectChannelsFromMask(state.selection);
        return;
    case REMOTE_SUBMASTER_LEVEL: {
        // Masters are numbered from 1 and strips from 0: "M3" then "@75" sets Strip(2) to 75, as a
        // percentage and not as a 0 to 255 level.
        SubMasterBank* bank = m_context.subMasterBank;
        if (bank != nullptr && state.chosenMaster >= 1 && state.chosenMaster <= 16)
            bank->Strip(state.chosenMaster - 1).SetFaderLevel(static_cast<uint8_t>(state.levelPercent));
        return;
    }
    case REMOTE_INDEPENDENT_LEVEL: {
        IndependentMasters* masters = m_pIndependentsDialog ? m_pIndependentsDialog->Masters() : nullptr;
        if (masters != nullptr && state.chosenMaster >= 1 && state.chosenMaster <= 8)
            masters->ApplyCommand(state.chosenMaster - 1, INDEP_COMMAND_LEVEL, state.levelPercent);
        return;
    }
    default:
        // Nothing understood, or a master chosen and waiting for its level.
        return;
    }
}

// With the level editor open, its own plus and minus do the work and this returns. Otherwise the
// show's default step is added or subtracted under the transport's guard, and the edit is
// announced after the guard is released.
void CMainDialog::ShiftSelectionFromRemote(bool up)
{
    CueTransport* transport = m_context.transport;
    if (CNXChannelsEditorDialog* editor = LevelEditorPanel()) {
        if (up)
            editor->OnLevelPlus();
        else
            editor->OnLevelMinus();
        return;
    }
    const ShowObject* show = transport->Show();
    const int step = show != nullptr ? show->setup.defaultLevelStep : 0;
    {
        TransportAccess access(transport->Guard());
        ShiftSelectedChannelLevels(transport->Live(), static_cast<int16_t>(up ? step : -step));
    }
    NotifyLevelsEdited();
}

void CMainDialog::ApplyRemoteLevel(const uint8_t* mask, int percent, bool mark)
{
    CueTransport* transport = m_context.transport;
    if (transport == nullptr || mask == nullptr)
        return;
    // Must come before the level is set, since both ways below act on the current selection.
    if (mark)
        SelectChannelsFromMask(mask);
    const int clamped = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    // Percent becomes a byte level after clamping: 50 gives 128, 100 gives 255.
    const uint8_t level = static_cast<uint8_t>(LevelOfPercent(clamped));
    if (CNXChannelsEditorDialog* editor = LevelEditorPanel()) {
        // The editor sets the selection and shows the level in its field's unit, the focus on it.
        editor->SetLevelFromRemote(level);
        return;
    }
    {
        TransportAccess access(transport->Guard());
        SetSelectedChannelLevels(transport->Live(), level);
    }
    NotifyLevelsEdited();
}
