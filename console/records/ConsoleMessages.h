#pragma once
// The sub-codes of the console's command message (the message numbers themselves stand in
// platform/MessageNumbers.h), plus the one hook through which show-data changes reach whatever
// window shows them.
#include <cstdint>

#include "platform/MessageNumbers.h"

// A window of the console as the records hold it: an opaque handle that the window layer hands
// out and recognises again. Logic code never looks inside it.
using ConsoleWindow = void*;

// Sub-codes (wParam) of WM_CONSOLE_COMMAND handled by the main console dialog.
enum ConsoleCommand : uint32_t {
    CONSOLE_CMD_QUIT = 2,
    CONSOLE_CMD_ENGINE_RESTART = 6,
    CONSOLE_CMD_CONTINUE_STARTUP = 8,
    CONSOLE_CMD_AUTOSAVE = 16,
    CONSOLE_CMD_POWER_STATUS = 24,
    CONSOLE_CMD_DMX_INTERFACE_BACK = 28,
    CONSOLE_CMD_DMX_INTERFACE_LOST = 29,
    CONSOLE_CMD_MINIMIZE_STATE = 32,
    CONSOLE_CMD_CHRONO = 48,
    CONSOLE_CMD_OPEN_HELP = 56,
    CONSOLE_CMD_MANUAL_XF_OFF = 49,
    CONSOLE_CMD_REFRESH_LEVEL_EDITOR = 64,
    CONSOLE_CMD_REFRESH_EDITOR = 66,
    CONSOLE_CMD_ENABLE_EDITOR = 67,
    CONSOLE_CMD_DISABLE_EDITOR = 68,
    CONSOLE_CMD_EDITOR_CHANNEL = 69,
    CONSOLE_CMD_CHECK_MODE = 71,
    CONSOLE_CMD_BAL_MODE = 72,
    CONSOLE_CMD_GRAND_MASTER_PANEL = 75,
    CONSOLE_CMD_GRAND_MASTER = 76,
    CONSOLE_CMD_KEY = 82,
    CONSOLE_CMD_TAP_TEMPO = 84,
    CONSOLE_CMD_DEVICE_CUES_KEY = 91,
    CONSOLE_CMD_STORE_SUBPAGE = 144,
    CONSOLE_CMD_SUBPAGE_MENU = 145,
    CONSOLE_CMD_SUBPAGE_MARK_CLEAR = 146,
    CONSOLE_CMD_STRIP_SELECT = 165,
    CONSOLE_CMD_DATA_CHANGED = 256,
    CONSOLE_CMD_CUE_DELETED = 385,
    CONSOLE_CMD_LOAD_CUE = 528,
    CONSOLE_CMD_DEVICES_REMOVED = 655,  // and 656, which acts alike
    CONSOLE_CMD_DEVICES_REMOVED_TOO = 656,
    CONSOLE_CMD_SETUP_CHANGED = 768,
    CONSOLE_CMD_AUDIO_CONTROL = 780,
    CONSOLE_CMD_ABORT = 888,
    CONSOLE_CMD_RUN_MACRO = 1288,
    CONSOLE_CMD_EFFECT_CHANGED = 2560,
    CONSOLE_CMD_EFFECT_DELETED = 2561,
    CONSOLE_CMD_VSEQ_CHANGED = 2576,
    CONSOLE_CMD_VSEQ_DELETED = 2577,
    CONSOLE_CMD_CUE_SHEET = 4224,
    CONSOLE_CMD_CUE_SHEET_ACTIONS = 4225,
    CONSOLE_CMD_STEP_EDITOR_ERROR = 4229,
    CONSOLE_CMD_CUE_EDITED = 4230,
    CONSOLE_CMD_VSEQ_REC_START = 5121,
    CONSOLE_CMD_VSEQ_REC_STOP = 5122,
    CONSOLE_CMD_VSEQ_REC_CANCEL = 5123,
    CONSOLE_CMD_AUTORUN_APPLY = 8192,
    CONSOLE_CMD_AUTORUN_START = 8193,
    CONSOLE_CMD_AUTORUN_STOP = 8194,
    CONSOLE_CMD_DEVICE_VIEW = 8710,
    CONSOLE_CMD_SHOW_CHANNEL_EDITOR = 8711,
    CONSOLE_CMD_SNAP_MARKS = 8712,
    CONSOLE_CMD_SNAP_MARK_CLEAR = 8713,
    CONSOLE_CMD_MOVER_MARK = 8961,
    CONSOLE_CMD_MOVER_UNMARK = 8962,
    CONSOLE_CMD_MIB_MARKS = 8965,
    CONSOLE_CMD_MIB_UNMARKS = 8966,
    CONSOLE_CMD_MIDI_CHANNEL_EDIT = 9216,
};

// lParam of CONSOLE_CMD_DATA_CHANGED: 1 the show changed, 0 the show was saved.
inline constexpr int64_t DATA_CHANGED_MODIFIED = 1;
inline constexpr int64_t DATA_CHANGED_SAVED = 0;

// Queues one message to a window of the console (never waits for it to be handled). The window
// layer registers its poster at start-up; until then, and for a null window, nothing is posted.
using ConsoleMessagePoster = void (*)(ConsoleWindow window, uint32_t message, uint64_t wParam, int64_t lParam);

// Safe to call from any thread; passing nullptr unregisters.
void SetConsoleMessagePoster(ConsoleMessagePoster poster);
ConsoleMessagePoster GetConsoleMessagePoster();

// Posts message to window through the registered poster. False when nothing was posted (no
// poster registered or a null window).
bool PostConsoleMessage(ConsoleWindow window, uint32_t message, uint64_t wParam, int64_t lParam);
