// The main dialog's channel marks group: the device, snap and move-in-black marks of the live
// channels.
#include "console/maindialog/MainDialog.h"

#include "console/devices/DeviceChannelCommands.h"
#include "console/records/ConsoleStore.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"

namespace {

// The sub-codes this group registers for. Each needs a matching case in OnMarksCommand, since a
// code listed here without one falls through to its default and does nothing.
constexpr uint64_t MARKS_SUB_CODES[] = {
    CONSOLE_CMD_DEVICES_REMOVED, CONSOLE_CMD_DEVICES_REMOVED_TOO, CONSOLE_CMD_SNAP_MARKS, CONSOLE_CMD_SNAP_MARK_CLEAR,
    CONSOLE_CMD_MOVER_MARK,      CONSOLE_CMD_MOVER_UNMARK,        CONSOLE_CMD_MIB_MARKS,  CONSOLE_CMD_MIB_UNMARKS,
};

}  // namespace

const HandlerGroup& CMainDialog::MarksGroup()
{
    // Built once on the first call and shared afterwards, so the returned reference stays valid.
    static const HandlerGroup group{"Channel marks", MARKS_SUB_CODES, {}, &CMainDialog::OnMarksCommand, nullptr};
    return group;
}

// What lParam means depends on the sub-code: a channel index for the mover pair and the snap
// clear, a 0 or 1 switch for the snap marks, and unused by the rest.
void CMainDialog::OnMarksCommand(uint64_t subCode, int64_t lParam)
{
    LiveOutputState& live = *m_context.live;
    switch (subCode) {
    // Both codes drop only the device bit; snap and move-in-black marks stay on the channels.
    case CONSOLE_CMD_DEVICES_REMOVED:
    case CONSOLE_CMD_DEVICES_REMOVED_TOO:
        for (auto& flags : live.channelFlags)
            flags.fetch_and(~CHF_DEVICE);
        break;
    case CONSOLE_CMD_SNAP_MARKS:
    case CONSOLE_CMD_SNAP_MARK_CLEAR:
        SetSnapMarks(subCode, lParam);
        break;
    case CONSOLE_CMD_MOVER_MARK:
        SetMoveInBlack(true, static_cast<int>(lParam));
        break;
    case CONSOLE_CMD_MOVER_UNMARK:
        SetMoveInBlack(false, static_cast<int>(lParam));
        break;
    case CONSOLE_CMD_MIB_MARKS:
    case CONSOLE_CMD_MIB_UNMARKS:
        // The channels come from the store's incoming table, not from lParam. A zero entry leaves
        // that channel's mark as it was, rather than clearing it.
        for (int channel = 0; channel < CONSOLE_CHANNELS; ++channel)
            if (m_context.store->incomingMoveInBlack[channel] != 0)
                SetMoveInBlack(subCode == CONSOLE_CMD_MIB_MARKS, channel);
        break;
    default:
        break;
    }
}

void CMainDialog::SetSnapMarks(uint64_t subCode, int64_t lParam)
{
    LiveOutputState& live = *m_context.live;
    if (subCode == CONSOLE_CMD_SNAP_MARKS) {
        // The park marks follow each selected device's own parked bit: a Park parks the shown
        // device only, and another selected device must not load "Parked" and locked.
        if (lParam == 0 || lParam == 1)
            ApplyParkMarks(live.channelFlags, *m_context.store, lParam == 1);
    } else {
        // Channels count from 0 here. Returning early also keeps a bad index from marking the show
        // modified.
        if (lParam < 0 || lParam >= CONSOLE_CHANNELS)
            return;
        // Once CHF_DEVICE is gone from a channel, this no longer clears its snap mark.
        if (live.channelFlags[lParam].load() & CHF_DEVICE)
            live.channelFlags[lParam].fetch_and(~CHF_SNAP_MARK);
    }
    if (ShowObject* show = m_context.Show())
        MarkShowModified(*show);
}

void CMainDialog::SetMoveInBlack(bool set, int channel)
{
    if (channel < 0 || channel >= CONSOLE_CHANNELS)
        return;
    // The atomic or/and touches one bit, so a simultaneous change to the channel's other flags is
    // not lost.
    if (set)
        m_context.live->channelFlags[channel].fetch_or(CHF_MOVE_IN_BLACK);
    else
        m_context.live->channelFlags[channel].fetch_and(~CHF_MOVE_IN_BLACK);
}
