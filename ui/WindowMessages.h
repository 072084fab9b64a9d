#pragma once
// What the window layer adds to the message numbers of platform/MessageNumbers.h (which it offers
// under ui:: as well): the commands every template dialog knows and the colour-answer kinds.
#include <cstdint>

#include "platform/MessageNumbers.h"

namespace ui {

using MessageId = uint32_t;

using ::WM_CONSOLE_COMMAND;
using ::WM_ENGINE_TRAYICON;
using ::WM_MIDI_ENGINE;
using ::WM_OSC_UDP_EVENT;
using ::WM_PLAYPAUSE;
using ::WM_RAW_UDP_EVENT;
using ::WM_REMOTE_UDP_EVENT;
using ::WM_SHOW_TRANSFER_RESULT;

// Commands every template dialog knows; also the results a modal dialog ends with.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Notification codes a control hands to OnCommand(id, code), in the console's historical numbering.
// A code is read together with the kind of the control that sent it.
enum NotifyCode : int {
    BN_CLICKED = 0,     // push button, check box, radio button (also a push-like one)
    LBN_SELCHANGE = 1,  // list box: the selection moved
    LBN_DBLCLK = 2,     // list box: an item double-clicked
    CBN_SELCHANGE = 1,  // combo box: another item chosen
    CBN_DBLCLK = 2,
    EN_KILLFOCUS = 0x0200,   // edit: the field lost the focus
    EN_CHANGE = 0x0300,      // edit: the text changed (by the user, not by a transfer)
    LVN_ITEMCHANGED = -101,  // report list: the selected row changed
    NM_DBLCLK = -3,          // report list: a row double-clicked
};

// What a slider hands to OnCommand as its code: how it moved.
enum ScrollCode : int {
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,  // the thumb released
    SB_THUMBTRACK = 5,     // the thumb dragged
    SB_TOP = 6,
    SB_BOTTOM = 7,
    SB_ENDSCROLL = 8,
};

// What a window hands to its colour answer: the control asking, by kind (the console's
// historical numbering, which its colour tables are indexed by).
enum CtlColorKind : int {
    CTLCOLOR_MSGBOX = 0,
    CTLCOLOR_EDIT = 1,
    CTLCOLOR_LISTBOX = 2,
    CTLCOLOR_BTN = 3,
    CTLCOLOR_DLG = 4,
    CTLCOLOR_SCROLLBAR = 5,
    CTLCOLOR_STATIC = 6,
};

}  // namespace ui
