#pragma once
// Message numbers shared by the console's windows, its companion processes and the system library.
// Private window messages are numbered from the application range, as the console always has.
#include <cstdint>

namespace ui {

using MessageId = uint32_t;

constexpr MessageId WM_CONSOLE_COMMAND = 0x8045;        // wParam: sub-code, lParam: argument
constexpr MessageId WM_RAW_UDP_EVENT = 0x8046;          // console raw and ping packets
constexpr MessageId WM_REMOTE_UDP_EVENT = 0x8047;       // remote-control datagrams
constexpr MessageId WM_OSC_UDP_EVENT = 0x8048;          // OSC and network text commands
constexpr MessageId WM_MIDI_ENGINE = 0x804B;            // console <-> MIDI engine
constexpr MessageId WM_SHOW_TRANSFER_RESULT = 0x804D;   // TCP helpers -> console (thread message)
constexpr MessageId WM_ENGINE_TRAY = 0x8060;            // engines' tray-icon message
constexpr MessageId WM_PLAYPAUSE = 0xA000;              // play/pause button -> parent

// Commands every template dialog knows; also the results a modal dialog ends with.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Notification codes a control hands to OnCommand(id, code), in the console's historical numbering.
// A code is read together with the kind of the control that sent it.
enum NotifyCode : int {
    BN_CLICKED = 0,         // push button, check box, radio button (also a push-like one)
    LBN_SELCHANGE = 1,      // list box: the selection moved
    LBN_DBLCLK = 2,         // list box: an item double-clicked
    CBN_SELCHANGE = 1,      // combo box: another item chosen
    CBN_DBLCLK = 2,
    EN_KILLFOCUS = 0x0200,  // edit: the field lost the focus
    EN_CHANGE = 0x0300,     // edit: the text changed (by the user, not by a transfer)
    LVN_ITEMCHANGED = -101, // report list: the selected row changed
    NM_DBLCLK = -3,         // report list: a row double-clicked
};

// What a slider hands to OnCommand as its code: how it moved.
enum ScrollCode : int {
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,   // the thumb released
    SB_THUMBTRACK = 5,      // the thumb dragged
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
