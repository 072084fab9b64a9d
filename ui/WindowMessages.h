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
