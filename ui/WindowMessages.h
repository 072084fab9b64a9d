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
