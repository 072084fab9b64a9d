#pragma once
// What the channel grid and its header ask of the window that hosts them (the main console
// dialog). The views stay below the dialog: they call it through this interface, which the dialog
// implements and tests replace with a recording owner. Every call is made on the user-interface
// thread.
#include <cstdint>

class CueTransport;
struct ShowObject;

class ChannelGridOwner {
public:
    virtual ~ChannelGridOwner() = default;

    // The console core the views read and write: the live output state, the store (device output
    // frame and live device records) and what the transport leaves for the header
    // (TransportViews: blackout, freeze, XoutBO, the grand-master caption, the outgoing cue).
    virtual CueTransport& Transport() = 0;
    // The show the console plays; null while none is open (and while one is being closed or
    // loaded): the views' clicks then do nothing and their paint is the background alone.
    virtual ShowObject* OpenShow() = 0;

    // Makes code (EditTarget) the edited layer; copy 1 gives the blind buffer a copy of the current
    // edit levels first. With 17 the show's modified flag is left alone and nothing is posted.
    virtual void SetEditTarget(int code, int copy) = 0;
    // The channel level editor on a channel index (0 when the grid has no cursor).
    virtual void OpenChannelLevelEditor(int channel) = 0;
    // The patch editor positioned at a channel index (the grid's channel menu).
    virtual void OpenPatchDialog(int channel) = 0;
    // Queues WM_CONSOLE_COMMAND to the owner: CONSOLE_CMD_SHOW_CHANNEL_EDITOR (lParam -1 from the
    // grid, 0 from the header), CONSOLE_CMD_DEVICE_VIEW (lParam the channel), CONSOLE_CMD_CHECK_MODE,
    // CONSOLE_CMD_BAL_MODE, CONSOLE_CMD_GRAND_MASTER_PANEL (lParam 0). The show's own change post
    // (CONSOLE_CMD_DATA_CHANGED) goes through MarkShowModified to the show's notify window.
    virtual void PostConsoleCommand(uint32_t subCode, int64_t lParam) = 0;
};
