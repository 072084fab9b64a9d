/*
 * Runs the window the program starts with: it reports the networks and MIDI devices found and
 * turns the operator's click into a dialog result, often with an exit action left in the shared
 * desktop values for the caller. The control classes are registered before the template is built,
 * and the buttons, frames and status text are set up once the controls exist. Hovering over a
 * button lights its frame. Actions that leave for another program first pass a replaceable check,
 * and a refusal keeps the window open. The tools and start options windows run modally on top and
 * may end this one too.
 */
#include "console/startdialog/ApplStartDialog.h"

#include <wx/dcclient.h>

#include <cstdio>

#include "console/desktop/DesktopFrame.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/prompts/PanelkitLink.h"
#include "console/screen/ControlCodes.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/StaticListControls.h"
#include "console/setup/NetworkSetup.h"
#include "console/keys/ConsoleKeys.h"
#include "console/startdialog/MainTempl.h"
#include "console/startdialog/StartOptionsDialog.h"
#include "console/startdialog/ToolsDialog.h"
#include "platform/MessageNumbers.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/ResourceModule.h"
#include "ui/WindowMessages.h"

using namespace facepack;

// An index into the screen's dialogIds, not a dialog id itself; Create looks the id up with it.
const int CApplStartDialog::TEMPLATE_ENTRY = IDD_START_ENTRY;

namespace {

// Shared by all start dialogs of the process. While it is null, ActionCanStart lets every action
// through.
ExitActionProgramCheck g_programCheck = nullptr;

// Buttons and the frame each lights, in the template's order.
struct ButtonFrame {
    int button;
    int frame;
};
// Several buttons may share a frame: run and its options light one, the two setup buttons another.
// A button must stand here to get its hover class and its notification.
constexpr ButtonFrame BUTTON_FRAMES[] = {
    {IDC_START_RUN, IDC_START_RUN_FRAME},          {IDC_START_RUN_OPTIONS, IDC_START_RUN_FRAME},
    {IDC_START_MANUAL, IDC_START_MANUAL_FRAME},    {IDC_START_DMX_SETUP, IDC_START_SETUP_FRAME},
    {IDC_START_SACN_SETUP, IDC_START_SETUP_FRAME}, {IDC_START_TOOLS, IDC_START_TOOLS_FRAME},
    {IDC_START_QUIT, IDC_START_QUIT_FRAME},
};
// Each frame once, though buttons share them. A frame added to BUTTON_FRAMES must be added here
// too, or it gets neither its control class nor its brushes.
constexpr int FRAMES[] = {IDC_START_RUN_FRAME, IDC_START_MANUAL_FRAME, IDC_START_SETUP_FRAME, IDC_START_TOOLS_FRAME,
                          IDC_START_QUIT_FRAME};

// The start options button: a hover button that shows the program's icon over its face.
class CStartOptionsButton : public CHoverButton {
public:
    void SetIcon(const wxBitmap& icon)
    {
        m_icon = icon;
        Refresh(false);
    }

protected:
    void DrawButton(wxDC& dc, unsigned state) override
    {
        // The base draws the face first; in the other order it would paint over the icon.
        CHoverButton::DrawButton(dc, state);
        if (!m_icon.IsOk())
            return;
        const wxSize size = GetClientSize();
        // The icon moves one pixel right and down with the pressed face. A 32-pixel icon in a
        // 40-pixel button starts at (40 - 32) / 2 = 4, pressed at 5.
        const int offset = (state & ui::BUTTON_PRESSED) ? 1 : 0;
        dc.DrawBitmap(m_icon, (size.x - m_icon.GetWidth()) / 2 + offset, (size.y - m_icon.GetHeight()) / 2 + offset,
                      true);
    }

private:
    wxBitmap m_icon;
};

// The cast checks nothing: Fn must match the exported function's real signature. StartNetworkLine
// tests the resulting pointers before it calls them.
template <class Fn> Fn Export(const char* name)
{
    return reinterpret_cast<Fn>(PanelkitExport(name));
}

}  // namespace

StartNetworkCalls PanelkitStartNetworkCalls()
{
    StartNetworkCalls calls;
    calls.checkNetworkPorts = Export<int (*)()>("QZNSNV_CheckNetworkPorts");
    calls.detectNetwork = Export<int (*)()>("QZNSNV_DetectNetwork");
    calls.getNetworkAdapterCount = Export<int (*)()>("QZNSNV_GetNetworkAdapterCount");
    return calls;
}

// Besides making the text, this records for the whole console whether the network can be used. Any
// missing call counts as no network, and the adapters are counted only after both checks have
// passed.
std::string StartNetworkLine(const StartNetworkCalls& calls)
{
    // The ports first: a taken port never lets the adapters be scanned.
    const bool usable = calls.checkNetworkPorts && calls.detectNetwork && calls.getNetworkAdapterCount &&
                        calls.checkNetworkPorts() != 0 && calls.detectNetwork() != 0;
    ConsoleNetwork().NetworkAvailable.store(usable ? 1 : 0);
    if (!usable)
        return "No Network  or  Network Not detected.";
    char line[64];
    std::snprintf(line, sizeof line, "%d  Network (s)      Detected.", calls.getNetworkAdapterCount());
    return line;
}

std::string StartMidiLine(int32_t midiDeviceCount)
{
    // Both texts begin with a line break because the result is appended to the network line in the
    // same label.
    if (midiDeviceCount == 0)
        return "\nNo Midi Devices (s).";
    char line[64];
    std::snprintf(line, sizeof line, "\n%d  Midi Device (s)      Detected.", midiDeviceCount);
    return line;
}

// Replaces the check set before; null removes it.
void SetExitActionProgramCheck(ExitActionProgramCheck check)
{
    g_programCheck = check;
}

std::string ProgramNotInstalledText(const std::string& program)
{
    return program + " n'est pas installé.\nRéinstallez Brevantor avec le programme de Setup original.";
}

int CApplStartDialog::FrameOfButton(int buttonId)
{
    for (const ButtonFrame& pair : BUTTON_FRAMES)
        if (pair.button == buttonId)
            return pair.frame;
    // No control has this id as far as LightFrame is concerned: it takes 0 as a button without a
    // frame.
    return 0;
}

bool CApplStartDialog::Create(wxWindow* parent)
{
    if (!m_screen.pack || !m_screen.dialogIds)
        return false;
    // The classes must be known before CreateFromTemplate makes the controls; set later, the typed
    // Control lookups would not find the buttons and frames they expect.
    for (const ButtonFrame& pair : BUTTON_FRAMES)
        SetControlClass(pair.button, pair.button == IDC_START_RUN_OPTIONS ? ConsoleControlClass<CStartOptionsButton>()
                                                                          : ConsoleControlClass<CHoverButton>());
    for (int frame : FRAMES)
        SetControlClass(frame, ConsoleControlClass<CFrameColor>());
    return CreateFromTemplate(parent, *m_screen.pack, m_screen.dialogIds[TEMPLATE_ENTRY]);
}

bool CApplStartDialog::OnInitDialog()
{
    if (!ui::TemplateDialog::OnInitDialog())
        return false;
    DisableConsoleKeys();
    MeasureMainTemplate(this, m_screen, m_desktop.MainTemplateRect);
    SetUpButtonsAndFrames();
    // Worked out even if the status control is missing, since StartNetworkLine also stores the
    // network's availability.
    const std::string status = StartNetworkLine(m_network) + StartMidiLine(m_desktop.MidiDeviceCount);
    if (wxWindow* line = Control(IDC_START_STATUS))
        line->SetLabel(wxString::FromUTF8(status));
    char title[96];
    // A version text too long for the buffer is cut at 95 characters in all. The version is in
    // code page 1252, so the whole title is converted before it is shown.
    std::snprintf(title, sizeof title, "%s    -    v %s", "Brevantor", m_desktop.ProgramVersionText);
    SetTitle(wxString::FromUTF8(platform::Cp1252ToUtf8(title)));
    // The operator starts on "Run  Brevantor", whatever control the class's layout puts first.
    if (wxWindow* run = Control(IDC_START_RUN))
        run->SetFocus();
    return true;
}

void CApplStartDialog::SetUpButtonsAndFrames()
{
    // Each button gets its own id to report with; it comes back in LParam of the hover messages,
    // where OnMessage reads it.
    for (const ButtonFrame& pair : BUTTON_FRAMES)
        if (auto* button = Control<CHoverButton>(pair.button))
            button->SetNotify(this, pair.button);
    // If the icon cannot be loaded the button keeps an invalid bitmap, and DrawButton then shows
    // the plain face.
    if (auto* options = Control<CStartOptionsButton>(IDC_START_RUN_OPTIONS))
        if (const wxIcon icon = ui::LoadIconResource(*m_screen.pack, IDI_ENTRY0); icon.IsOk())
            options->SetIcon(wxBitmap(icon));
    for (int id : FRAMES)
        if (auto* frame = Control<CFrameColor>(id)) {
            // The order of the colours sets the brush numbers LightFrame uses: 0 is normal, 1
            // highlighted.
            frame->MakeBrushes(START_FRAME_NORMAL, START_FRAME_HIGHLIGHT);
            frame->SelectBrush(0);
        }
}

void CApplStartDialog::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() == WM_CONSOLE_COMMAND &&
        (event.WParam() == CONSOLE_CMD_HOVER_ENTER || event.WParam() == CONSOLE_CMD_HOVER_LEAVE)) {
        LightFrame(static_cast<int>(event.LParam()), event.WParam() == CONSOLE_CMD_HOVER_ENTER);
        return;
    }
    ui::TemplateDialog::OnMessage(event);
}

void CApplStartDialog::LightFrame(int buttonId, bool highlight)
{
    const int frameId = FrameOfButton(buttonId);
    auto* frame = frameId ? Control<CFrameColor>(frameId) : nullptr;
    if (!frame)
        return;
    frame->SelectBrush(highlight ? 1 : 0);
    // Paints at once instead of waiting for the next paint event, so the light keeps up with the
    // pointer.
    frame->Update();
}

void CApplStartDialog::OnCommand(int id, int code)
{
    if (code != ui::BN_CLICKED) {
        ui::TemplateDialog::OnCommand(id, code);
        return;
    }
    switch (id) {
    case IDC_START_RUN:
        // Running the console needs no other program, so this skips the check in End and leaves
        // ExitAction untouched.
        EndDialog(START_RESULT_RUN);
        return;
    case IDC_START_MANUAL:
        End(START_RESULT_HANDBOOK, EXIT_ACTION_HANDBOOK);
        return;
    case IDC_START_DMX_SETUP:
        End(START_RESULT_ARTNET_CONFIG, EXIT_ACTION_ARTNET_CONFIG);
        return;
    case IDC_START_SACN_SETUP:
        End(START_RESULT_SACN_CONFIG, EXIT_ACTION_SACN_CONFIG);
        return;
    case IDC_START_QUIT:
        End(START_RESULT_QUIT, EXIT_ACTION_NONE);
        return;
    case IDC_START_TOOLS:
        RunTools();
        return;
    case IDC_START_RUN_OPTIONS:
        RunStartOptions();
        return;
    default:
        ui::TemplateDialog::OnCommand(id, code);
    }
}

// The check comes before any change: a refused action leaves both ExitAction and the window as
// they were.
void CApplStartDialog::End(int result, int32_t exitAction)
{
    if (!ActionCanStart(exitAction))
        return;
    m_desktop.ExitAction = exitAction;
    EndDialog(result);
}

bool CApplStartDialog::ActionCanStart(int32_t exitAction)
{
    // The check returns the name of the program that is missing, or an empty string when the
    // action can start.
    const std::string missing = g_programCheck ? g_programCheck(exitAction) : std::string();
    if (missing.empty())
        return true;
    PanelkitWarnBox(platform::Utf8ToCp1252(ProgramNotInstalledText(missing)).c_str());
    // After the warning the operator is back on the run button, as when the window opened.
    if (wxWindow* run = Control(IDC_START_RUN))
        run->SetFocus();
    return false;
}

void CApplStartDialog::RunTools()
{
    // This window may be gone by the time the modal one returns. The handle, copied to the stack,
    // can still be looked up then, while members of this object must not be touched before that
    // test.
    const ui::WindowHandle self = Handle();
    const int32_t before = m_desktop.ExitAction;
    // Stays at cancel if the tools window cannot be created, so the method then returns without
    // changing anything.
    int result = ui::IDCANCEL;
    {
        CToolsDialog tools(m_screen, m_desktop);
        if (tools.Create(this))
            result = tools.RunModal();
    }
    if (result != START_RESULT_TOOL || !ui::WindowFromHandle(self))
        return;
    // The launcher set ExitAction with its choice; a tool that is not installed leaves it as it was,
    // already while the box tells so.
    const int32_t chosen = m_desktop.ExitAction;
    m_desktop.ExitAction = before;
    if (!ActionCanStart(chosen))
        return;
    m_desktop.ExitAction = chosen;
    EndDialog(START_RESULT_TOOL);
}

void CApplStartDialog::RunStartOptions()
{
    const ui::WindowHandle self = Handle();
    bool restart = false;
    {
        CStartOptionsDialog options(m_screen, m_desktop);
        if (options.Create(this)) {
            options.RunModal();
            // Read while the options object still exists; it is destroyed at the end of this
            // block.
            restart = options.RestartNeeded();
        }
    }
    if (!ui::WindowFromHandle(self))
        return;
    if (restart) {
        PanelkitWarnBox(platform::Utf8ToCp1252(START_TEXT_RESTART).c_str());
        // The warning box is modal as well, so the window is looked up a second time before End
        // uses its members.
        if (!ui::WindowFromHandle(self))
            return;
        // Goes through the same check as the other actions, so a refused restart leaves the start
        // window open.
        End(START_RESULT_QUIT, EXIT_ACTION_RESTART);
        return;
    }
    if (wxWindow* run = Control(IDC_START_RUN))
        run->SetFocus();
}

int RunApplStartDialog(DesktopValues& desktop)
{
    const StartupScreen screen{DesktopPack(), DesktopDialogIds(), 0};
    CApplStartDialog dialog(screen, desktop);
    // A window that cannot be created looks to the caller like a cancelled one. The screen is
    // declared before the dialog and so outlives it.
    if (!dialog.Create(nullptr))
        return ui::IDCANCEL;
    return dialog.RunModal();
}
