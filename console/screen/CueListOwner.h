#pragma once
// What the cue list and its header ask of the window that hosts them (the main console dialog),
// which implements it; tests replace it with a recording owner. Every call is made on the
// user-interface thread.
#include <cstdint>

class CueTransport;
struct ShowObject;
namespace ui {
class ResourceSource;
}

class CueListOwner {
public:
    virtual ~CueListOwner() = default;

    // The console core: the live output state (transport state, the loaded crossfade), the store
    // (device cues' crossfade) and TransportViews (rows, clicked cue, indicators, header requests).
    virtual CueTransport& Transport() = 0;
    // The show played; null while none is open and while one is being closed or loaded.
    virtual ShowObject* OpenShow() = 0;
    // The screen pack the field popups are made from; null: no popup opens.
    virtual const ui::ResourceSource* PopupPack() = 0;
    // The header's AutoRun indicator: 0 AutoRun off, 1 on or stopped, 2 running.
    virtual int AutorunIndicator() = 0;
    // The desktop frame's "0" width, which widens the field popups; 0: the list font's is taken.
    virtual int GlobalCharWidth() { return 0; }
    // Queues WM_CONSOLE_COMMAND to the owner: CONSOLE_CMD_EDIT_CUE_STEP and
    // CONSOLE_CMD_EDIT_CUE_ACTIONS (lParam 0) after a double click on a cue's number or its A.
    virtual void PostConsoleCommand(uint32_t subCode, int64_t lParam) = 0;
};
