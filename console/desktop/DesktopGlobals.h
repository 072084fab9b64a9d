#pragma once
// The values the desktop frame and the windows around it share, filled by the start-up (which
// reads them from the registry and the command line).
#include <array>
#include <atomic>
#include <cstdint>

// Start options: bit 0 makes the frame cover the whole screen and stay on top.
inline constexpr uint32_t START_OPTION_FULL_SCREEN = 0x1;
// Start options: bit 0x100, "Use Windows FilePaths (Open/Save)": shows are opened and saved in any
// folder, through the folder tree SetupFoldersAlt, and the last show is taken from its own field.
inline constexpr uint32_t START_OPTION_WINDOWS_PATHS = 0x100;

// The main dialog's backdrop template as the start-up measured it (window rectangle, pixels).
struct TemplateRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// The help folder (a path of at most 260 characters), without a trailing '/'.
inline constexpr std::size_t HELP_FOLDER_SIZE = 261;

// Whether the console's keys act (false while a modal window takes them): the application
// object's key flag (ui::UiApp), which its key hook reads. Without that application object the
// keys never act.
void SetConsoleKeysEnabled(bool enabled);
bool ConsoleKeysEnabled();

// The action carried out once the console has ended: set by the start dialog, the tools dialog,
// the quit dialog and the setup; 800 does nothing, as does every value not listed.
enum ExitActionCode : int32_t {
    EXIT_ACTION_NONE = 800,
    EXIT_ACTION_REBOOT = 802,
    EXIT_ACTION_POWER_OFF = 803,
    EXIT_ACTION_HANDBOOK = 805,
    EXIT_ACTION_WEB_PAGE = 806,
    EXIT_ACTION_ARTNET_CONFIG = 807,
    EXIT_ACTION_USB_DMX_TOOL = 808,
    EXIT_ACTION_TOOLS_PAGE4 = 810,
    EXIT_ACTION_TOOLS_PAGE2 = 811,
    EXIT_ACTION_CUE_EDITOR = 812,
    EXIT_ACTION_RESTART = 815,
    EXIT_ACTION_TOOLS_PAGE1 = 816,
    EXIT_ACTION_TOOLS_PAGE3 = 817,
    EXIT_ACTION_TOOLS_PAGE5 = 818,
    EXIT_ACTION_MIDI_NOTE_CHART = 819,
    EXIT_ACTION_SACN_CONFIG = 832,
};

inline constexpr std::size_t PROGRAM_VERSION_TEXT_SIZE = 32;

// The main dialog's place in the frame (MainIntrfPos): (top << 16) | (left & 0xFFFF) in frame
// client coordinates, or -1 for centred.
inline constexpr int32_t MAIN_POSITION_CENTRED = -1;
inline constexpr int32_t PackMainPosition(int left, int top)
{
    return static_cast<int32_t>((static_cast<uint32_t>(top) << 16) | (static_cast<uint32_t>(left) & 0xFFFF));
}

// The page last shown in the full help window (file name, at most 260 characters).
inline constexpr std::size_t HELP_TOPIC_SIZE = 261;

// The quick-help pages by the page number each window passes.
inline constexpr int QUICK_HELP_PAGE_COUNT = 28;
inline constexpr std::array<const char*, QUICK_HELP_PAGE_COUNT> QuickHelpPages = {
    "MainHdr.html",      "Generalites.html", "InterfPrinc.html", "Circuits.html",   "Groupes.html",
    "Cues.html",         "Sequence.html",    "Playback.html",    "SubMasters.html", "SubMastersPage.html",
    "Independents.html", "Effets.html",      "VirtSeq.html",     "Spectacle.html",  "ShowsManager.html",
    "Patch.html",        "Layers.html",      "Setup.html",       "SetupDMX.html",   "Editor.html",
    "Macros.html",       "Midi.html",        "TapTempoVU.html",  "Network.html",    "RemoteControl.html",
    "Programme.html",    "Annex.html",       "Devices.html",
};

// What the start-up finds and the windows around the desktop frame show and choose: the
// application object keeps them for the whole run and hands them by reference to the start
// dialog, its options and its tools launcher, the desktop frame and, through the frame, the system
// initialisation and the main dialog.
struct DesktopValues {
    // START_OPTION_*, as the store holds them and the start options change them.
    uint32_t StartOptions = 0;
    // The main dialog's backdrop template as the start dialog measured it.
    TemplateRect MainTemplateRect;
    // The main dialog's place in the frame (PackMainPosition). Read at start-up and saved at exit.
    int32_t MainIntrfPos = MAIN_POSITION_CENTRED;
    // 1 when the start-up's MIDI device count ran, so that the MIDI engine can run.
    int32_t MidiAvailable = 0;
    // The program's version text ("4.3.5.1"), as the show-file library reports it at start-up.
    char ProgramVersionText[PROGRAM_VERSION_TEXT_SIZE] = {};
    // The MIDI devices the start-up's count found, as the start dialog shows them.
    int32_t MidiDeviceCount = 0;
    // The action carried out once the console has ended (ExitActionCode).
    int32_t ExitAction = EXIT_ACTION_NONE;
    // The screen-size choice of the start options (0 automatic, 1 to 4 one class each), as last
    // read from the store or written to it.
    int32_t GlobalScreenSize = 0;
    // The help folder (install folder + "/help").
    char HelpFolder[HELP_FOLDER_SIZE] = {};
    // The page last shown in the full help window, and "Help : Open last topic": the full help
    // opens at LastHelpTopic when it is set. The program settings keep both between runs.
    char LastHelpTopic[HELP_TOPIC_SIZE] = {};
    bool HelpOpenLastTopic = false;
};
