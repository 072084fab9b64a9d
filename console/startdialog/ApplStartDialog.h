#pragma once
// The start dialog: before the console builds its desktop it tells how many network adapters and
// MIDI devices were found and lets the operator run the console, open the handbook, start a
// configurator or a tool, change the start options, or quit. It never starts anything itself: it
// sets ExitAction and ends with one of its results; the application's exit carries the action out.
#include <cstdint>
#include <string>

#include "console/desktop/DesktopGlobals.h"
#include "console/startup/StartupContext.h"
#include "ui/TemplateDialog.h"

// Its results (the value of the modal run).
enum StartDialogResult : int {
    START_RESULT_RUN = 513,
    START_RESULT_HANDBOOK = 514,
    START_RESULT_ARTNET_CONFIG = 515,
    START_RESULT_SACN_CONFIG = 516,
    START_RESULT_TOOL = 517,
    START_RESULT_QUIT = 518,  // also a restart after a new screen size
};

// The coloured frames behind the buttons (COLORREF, 0x00BBGGRR).
inline constexpr uint32_t START_FRAME_NORMAL = 0x00404040;     // RGB(64, 64, 64)
inline constexpr uint32_t START_FRAME_HIGHLIGHT = 0x00FF6000;  // RGB(0, 96, 255)

// The start options dialog's restart warning (UTF-8).
inline constexpr const char* START_TEXT_RESTART = "\nBrevantor va redémarrer.";

// Panelkit's network exports the status line asks; a null one counts as no network.
struct StartNetworkCalls {
    int (*checkNetworkPorts)() = nullptr;       // QZNSNV_CheckNetworkPorts: the console's UDP ports are free
    int (*detectNetwork)() = nullptr;           // QZNSNV_DetectNetwork
    int (*getNetworkAdapterCount)() = nullptr;  // QZNSNV_GetNetworkAdapterCount
};
// The exports of the loaded Panelkit (all null before it is loaded).
StartNetworkCalls PanelkitStartNetworkCalls();

// The two lines of the status static: the network line (setting NetworkAvailable) and the MIDI line
// from the device count.
std::string StartNetworkLine(const StartNetworkCalls& calls);
std::string StartMidiLine(int32_t midiDeviceCount);

// Names the program an exit action would start when it is not installed (empty: it can start). The
// start dialog asks before it ends with an action, so that a missing tool costs the operator a box,
// not the console. Unset: every action is taken as startable.
using ExitActionProgramCheck = std::string (*)(int32_t action);
void SetExitActionProgramCheck(ExitActionProgramCheck check);
// The box text for a program that is not installed.
std::string ProgramNotInstalledText(const std::string& program);

class CApplStartDialog : public ui::TemplateDialog {
public:
    static const int TEMPLATE_ENTRY;  // the pack's dialog table entry

    CApplStartDialog(const StartupScreen& screen, DesktopValues& desktop,
                     StartNetworkCalls network = PanelkitStartNetworkCalls())
        : m_screen(screen), m_desktop(desktop), m_network(network)
    {
    }
    bool Create(wxWindow* parent);

    // The frame a button lights (its control id), 0 for an id that has none.
    static int FrameOfButton(int buttonId);

protected:
    bool OnInitDialog() override;
    void OnMessage(ui::UiMessageEvent& event) override;
    void OnCommand(int id, int code) override;

private:
    void SetUpButtonsAndFrames();
    void LightFrame(int buttonId, bool highlight);
    void RunTools();
    void RunStartOptions();
    void End(int result, int32_t exitAction);
    // Whether the action's program is installed; when it is not, the operator is told so.
    bool ActionCanStart(int32_t exitAction);

    StartupScreen m_screen;
    DesktopValues& m_desktop;
    StartNetworkCalls m_network;
};

// Runs the start dialog modally from the pack the desktop frame builds its windows from
// (SetDesktopPack) and returns its result: 513 to 518, anything else when it was closed (Esc, the
// close box) or could not be made. The values' ExitAction is set as the button chosen says.
int RunApplStartDialog(DesktopValues& desktop);
