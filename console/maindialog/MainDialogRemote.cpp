// Remote input of the main dialog: the OSC receive socket's notice and the network text commands
// it carries. A command is parsed by the pure reader beside the OSC packets (NetCommand) and run
// here, on the user-interface thread. Every refusal is silent and nothing is ever sent back; the
// transport commands run the bare transport, so that a network command gives no feedback.
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/MainDialogParts.h"

#include "console/core/ChannelLevelOps.h"
#include "console/core/CueTransport.h"
#include "console/core/StatusBits.h"
#include "console/maindialog/MainDialogTapTempo.h"
#include "console/masters/IndependentMasters.h"
#include "console/masters/MacroStart.h"
#include "console/masters/strips/SubMasterStrips.h"
#include "console/records/ShowObject.h"
#include "console/screen/StateView.h"
#include "console/setup/NetCommand.h"
#include "console/setup/NetworkSetup.h"
#include "ui/SocketWatch.h"

#include <cstring>

namespace {

// The toggles of the grand master: the new state is the opposite of the live one.
int32_t ToggleWord(const std::atomic<int32_t>& state, int32_t code)
{
    const int32_t next = state.load(std::memory_order_relaxed) == 0 ? 1 : 0;
    return (next << 8) | code;
}

}  // namespace

void CMainDialog::OnOscUdpEvent(int64_t lParam)
{
    if ((lParam & 0xFFFF) != ui::FD_READ || m_destroyed || m_context.transport == nullptr)
        return;
    if (ConsoleNetwork().NetworkAvailable.load(std::memory_order_acquire) == 0)
        return;
    if (m_context.networkCalls == nullptr)
        return;
    uint8_t packet[NET_COMMAND_BUFFER_BYTES];
    const int length = ReceiveNetCommandDatagram(*m_context.networkCalls, packet);
    if (length == 0)
        return;
    OnNetworkCommand(packet, length);
    ApplyStatusEvent(m_context.StatusWord, &m_context.transport->Views().statusFlashes, STATUS_NETWORK_ACTIVITY,
                     nullptr);
}

void CMainDialog::OnNetworkCommand(const uint8_t* bytes, int length)
{
    CueTransport* transport = m_context.transport;
    if (transport == nullptr || m_destroyed || bytes == nullptr || length <= 0)
        return;
    NetCmdArgs args;
    m_netCommand.parsed = nullptr;
    if (!ParseNetCommand(bytes, static_cast<size_t>(length), m_netCommand.text, args))
        return;
    m_netCommand.parsed = m_netCommand.text;
    LiveOutputState& live = transport->Live();
    switch (args.code) {
    case NETCODE_RUNMACRO:
        StartMacroAt(*transport, args.macroNumber - 1);
        return;
    case NETCODE_WAIT:
        // One wait at a time, and no loop of its own: the dialog's loop goes on, a wait that
        // comes meanwhile is dropped, and a quit during it ends the timer with the dialog.
        if (args.timeTenths == 0 || m_netWait.IsRunning())
            return;
        if (m_netWait.GetOwner() == nullptr)
            m_netWait.SetOwner(this);
        m_netWait.StartOnce(args.timeTenths * 100);
        return;
    case NETCODE_GO:
        transport->Go();
        break;
    case NETCODE_PAUSE:
        transport->Pause();
        break;
    case NETCODE_BACK:
        transport->Back();
        break;
    case NETCODE_SEQ_FORWARD:
        transport->StepSequenceForward();
        break;
    case NETCODE_SEQ_BACK:
        transport->StepSequenceBack();
        break;
    case NETCODE_RESTART:
        transport->ResetToFirstCue();
        break;
    case NETCODE_GOTO_TIMED:
        transport->GoToCue(args.cueNumber, args.timeTenths);
        break;
    case NETCODE_NEXT_TIMED:
        transport->SetNextCue(args.cueNumber, args.timeTenths);
        break;
    case NETCODE_TAPTEMPO:
        // A beat from the network is not announced to the network again: two consoles would pass
        // it back and forth.
        TapTempoBeat(m_context, BeatFeedback::MidiOnly);
        return;
    case NETCODE_GM_VOLUME:
        ApplyRemoteGrandMasterWord((static_cast<int32_t>(args.volume) << 8) | GRAND_MASTER_LEVEL);
        return;
    case NETCODE_GM_BLACKOUT:
        ApplyRemoteGrandMasterWord(ToggleWord(live.blackoutOn, GRAND_MASTER_BLACKOUT));
        return;
    case NETCODE_GM_XOBLACKOUT:
        ApplyRemoteGrandMasterWord(ToggleWord(live.xoutBlackoutOn, GRAND_MASTER_XOUT_BLACKOUT));
        return;
    case NETCODE_GM_FREEZE:
        ApplyRemoteGrandMasterWord(ToggleWord(live.freezeOn, GRAND_MASTER_FREEZE));
        return;
    case NETCODE_SUB_VOLUME:
    case NETCODE_SUB_ON:
    case NETCODE_SUB_OFF:
    case NETCODE_SUB_CLIC: {
        SubMasterBank* bank = m_context.subMasterBank;
        if (bank == nullptr || args.index < 1 || args.index > 16)
            return;
        SubMasterStrip& strip = bank->Strip(args.index - 1);
        if (args.code == NETCODE_SUB_VOLUME)
            strip.SetLevel(args.volume);
        if (args.code == NETCODE_SUB_ON || args.code == NETCODE_SUB_CLIC)
            strip.PressButton();
        if (args.code == NETCODE_SUB_OFF || args.code == NETCODE_SUB_CLIC)
            strip.ReleaseButton();
        return;
    }
    case NETCODE_INDEP_VOLUME:
    case NETCODE_INDEP_ON:
    case NETCODE_INDEP_OFF:
    case NETCODE_INDEP_CLIC: {
        IndependentMasters* masters = m_pIndependentsDialog ? m_pIndependentsDialog->Masters() : nullptr;
        if (masters == nullptr || args.index < 1 || args.index > 8)
            return;
        const int index = args.index - 1;
        if (args.code == NETCODE_INDEP_VOLUME)
            masters->ApplyCommand(index, INDEP_COMMAND_LEVEL, args.volume);
        if (args.code == NETCODE_INDEP_ON || args.code == NETCODE_INDEP_CLIC)
            masters->ApplyCommand(index, INDEP_COMMAND_PRESS, 0);
        if (args.code == NETCODE_INDEP_OFF || args.code == NETCODE_INDEP_CLIC)
            masters->ApplyCommand(index, INDEP_COMMAND_RELEASE, 0);
        return;
    }
    case NETCODE_CLEARALL:
        ClearLevelsBetweenTicks();
        if (CNXChannelsEditorDialog* editor = LevelEditorPanel())
            editor->ResetLevelField();
        return;
    case NETCODE_CHANNEL_LEVEL:
        SetChannelLevelFromRemote(args.channel - 1, args.level);
        return;
    case NETCODE_LEVEL_UP:
    case NETCODE_LEVEL_DOWN:
        ShiftChannelLevelFromRemote(args.channel - 1, args.code == NETCODE_LEVEL_UP);
        return;
    default:
        // goto or next without a time, the auto-only-cue words, a verb without its object.
        return;
    }
    ShowTransport();
}

void CMainDialog::ApplyRemoteGrandMasterWord(int32_t word)
{
    // The panel shows the word first while it is open; without it the transport takes it.
    if (m_pGrandMasterDialog != nullptr)
        m_pGrandMasterDialog->ApplyCommand(word);
    else
        m_context.transport->ApplyGrandMasterCommand(word);
}

void CMainDialog::SetChannelLevelFromRemote(int channel, int level)
{
    CueTransport* transport = m_context.transport;
    if (transport == nullptr || m_destroyed || channel < 0 || channel >= CONSOLE_CHANNELS || level < 0 || level > 255)
        return;
    ApplyChannelSelection(channel, EDITOR_SELECT_ONLY);
    if (CNXChannelsEditorDialog* editor = LevelEditorPanel()) {
        editor->SetLevelFromRemote(static_cast<uint8_t>(level));
        return;
    }
    {
        TransportAccess access(transport->Guard());
        SetSelectedChannelLevels(transport->Live(), static_cast<int16_t>(level));
    }
    NotifyLevelsEdited();
}

void CMainDialog::ShiftChannelLevelFromRemote(int channel, bool up)
{
    CueTransport* transport = m_context.transport;
    if (transport == nullptr || m_destroyed || channel < 0 || channel >= CONSOLE_CHANNELS)
        return;
    ApplyChannelSelection(channel, EDITOR_SELECT_ONLY);
    ShiftSelectionFromRemote(up);
}
