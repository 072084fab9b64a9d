/*
 * Runs the console's start and release as sequences of visible steps in a small window that lives
 * for one phase. The frame calls InitializePhase or ReleasePhase through its slot; each makes the
 * window, runs the matching member function, keeps the list's text in g_lastLines and destroys the
 * window. A step writes its line, pauses, does its work and ends through Passed or Failed, which
 * add the outcome. The pauses handle events, so the window can disappear between steps; this is
 * why the code looks it up by handle. The start sends the engine CLOSE, OPEN, START and zero
 * levels; the release sends zero levels, START and CLOSE.
 */
#include "console/sysinit/SysInitDialog.h"

#include <cstdio>

#include <wx/listbox.h>

#include "console/core/EngineLink.h"
#include "console/core/StartupAbort.h"
#include "console/desktop/DesktopFrame.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/prompts/PanelkitLink.h"
#include "console/sysinit/ApplicationEnvironment.h"
#include "console/sysinit/ProgramSetup.h"
#include "console/sysinit/SystemChecks.h"
#include "platform/PumpedWait.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/OwnerDrawControls.h"
#include "ui/UiApp.h"
#include "ui/WindowHandle.h"

using namespace facepack;

const int CSysInitDialog::TEMPLATE_ENTRY = IDD_SYSINIT_ENTRY;

namespace {

// Each step moves the bar twice, for its own line and for its outcome: 8 checks and 3 engine steps
// give 11 x 2 = 22. A new step must raise this by 2, or the bar is full too early; empty lines do
// not count.
constexpr int INIT_STEPS = 22;
// Seven steps of two lines each, 7 x 2 = 14.
constexpr int RELEASE_STEPS = 14;
constexpr int FRAME_THICKNESS = 2;
constexpr int FRAME_COLOUR_ENTRY = 12;

int ErrorBoxOrLine(const char* cp1252Text)
{
    if (PanelkitLoaded())
        return PanelkitErrorBox(cp1252Text);
    std::string line = platform::Cp1252ToUtf8(cp1252Text);
    // Each line break becomes a backslash and an n, so the whole box text stays on one output
    // line. The search resumes two characters on, just past the inserted pair.
    for (std::size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at + 2))
        line.replace(at, 1, "\\n");
    std::fprintf(stderr, "box:error:%s\n", line.c_str());
    return 1;
}

int (*g_errorBox)(const char*) = ErrorBoxOrLine;
CSysInitDialog* g_running = nullptr;
std::vector<std::string> g_lastLines;

void SetKeysEnabled(bool enabled)
{
    SetConsoleKeysEnabled(enabled);
}

// Waits while events are still handled, so the window repaints and timers fire during a phase.
// Code after a pause cannot assume that the window still exists.
void Pause(int milliseconds)
{
    platform::WaitPumping(milliseconds);
}

// A blackout frame: 512 zero levels into the engine's block and its SENDDMX event.
void SendBlackout()
{
    static const uint8_t zeros[ENGINE_CHANNEL_COUNT] = {};
    SendEngineLevels(zeros);
}

// Makes the window for one phase as the frame's child, on the frame's values; null when it cannot
// be made.
CSysInitDialog* MakePhaseWindow(wxWindow* frame)
{
    const ui::ResourceSource* pack = DesktopPack();
    const int32_t* ids = DesktopDialogIds();
    auto* desktopFrame = dynamic_cast<CDesktopFrame*>(frame);
    if (pack == nullptr || ids == nullptr)
        return nullptr;
    // A parent that is not a desktop frame gives a null pointer here, and the dialog then works on
    // its own default values.
    auto* dialog = new CSysInitDialog(desktopFrame != nullptr ? &desktopFrame->Desktop() : nullptr);
    if (!dialog->Create(frame, *pack, ids)) {
        dialog->Destroy();
        return nullptr;
    }
    dialog->Show();
    dialog->Raise();
    dialog->Update();
    return dialog;
}

// Returns 0 for success, 1 for a failed system step, 2 for a failed DMX step and -1 when no window
// could be made.
int InitializePhase(wxWindow* frame)
{
    CSysInitDialog* dialog = MakePhaseWindow(frame);
    if (dialog == nullptr)
        return -1;
    // The handle is taken before the phase runs, so that afterwards it can tell whether the window
    // survived the events handled meanwhile.
    const ui::WindowHandle handle = dialog->Handle();
    g_running = dialog;
    const int ok = dialog->InitializeSystem();
    const int kind = ok ? SYSINIT_RESULT_OK : dialog->PhaseResult();
    g_running = nullptr;
    // The lines must be copied before Destroy, as the list goes with the window.
    if (ui::WindowFromHandle(handle))
        g_lastLines = dialog->Lines();
    if (ui::WindowFromHandle(handle))
        dialog->Destroy();
    // In test mode a failed phase names its step on standard error, as the boxes print their lines.
    if (kind != SYSINIT_RESULT_OK && std::getenv("BREVANTOR_TEST_MODE") != nullptr)
        for (const std::string& line : g_lastLines)
            std::fprintf(stderr, "sysinit:%s\n", line.c_str());
    return kind == SYSINIT_RESULT_OK ? 0 : (kind == SYSINIT_RESULT_DMX ? 2 : 1);
}

// The result has the opposite sense to InitializePhase: 1 is success and 0 a failed step; -1 again
// means that there was no window.
int ReleasePhase(wxWindow* frame)
{
    CSysInitDialog* dialog = MakePhaseWindow(frame);
    if (dialog == nullptr)
        return -1;
    const ui::WindowHandle handle = dialog->Handle();
    g_running = dialog;
    const int result = dialog->ReleaseSystem();
    g_running = nullptr;
    if (ui::WindowFromHandle(handle))
        g_lastLines = dialog->Lines();
    if (ui::WindowFromHandle(handle))
        dialog->Destroy();
    return result;
}

}  // namespace

void SetSysInitErrorBox(int (*errorBox)(const char* cp1252Text))
{
    // Null restores the default handler, so g_errorBox can be called without a check.
    g_errorBox = errorBox ? errorBox : ErrorBoxOrLine;
}

void InstallSystemPhases()
{
    SetSystemInitSlot({&InitializePhase, &ReleasePhase});
}

CSysInitDialog* RunningSysInitDialog()
{
    return g_running;
}

const std::vector<std::string>& LastSysInitLines()
{
    return g_lastLines;
}

bool CSysInitDialog::Create(wxWindow* parent, const ui::ResourceSource& pack, const int32_t* dialogIds)
{
    if (!dialogIds)
        return false;
    return CreateFromTemplate(parent, pack, dialogIds[TEMPLATE_ENTRY]);
}

bool CSysInitDialog::OnInitDialog()
{
    const bool result = ui::TemplateDialog::OnInitDialog();
    m_self = Handle();
    InitDialogFrame(&m_dialogFrame, this, FRAME_THICKNESS, FRAME_COLOUR_ENTRY);
    SetKeysEnabled(false);
    m_phaseResult = SYSINIT_RESULT_OK;
    Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        // Destroy events of child controls propagate up to this handler too; only the dialog's own
        // may reset the frame.
        if (event.GetEventObject() == this) {
            m_dialogFrame = DialogFrame{};
            SetKeysEnabled(false);
        }
        event.Skip();
    });
    return result;
}

bool CSysInitDialog::OnCtlColor(ui::CtlColorKind kind, wxWindow*, ui::CtlColors& colors)
{
    return DefaultDialogCtlColor(colors, kind);
}

void CSysInitDialog::PaintClient(wxDC& dc)
{
    PaintDialogFrame(&m_dialogFrame, dc);
}

void CSysInitDialog::OnMessage(ui::UiMessageEvent& event)
{
    ui::TemplateDialog::OnMessage(event);
}

std::vector<std::string> CSysInitDialog::Lines() const
{
    std::vector<std::string> lines;
    if (auto* list = Control<wxListBox>(IDC_SYSINIT_STEPS))
        for (unsigned i = 0; i < list->GetCount(); ++i)
            lines.push_back(list->GetString(i).utf8_string());
    return lines;
}

// Compares the window now registered under the stored handle with this object, so a handle that
// leads nowhere or to another window counts as gone.
bool CSysInitDialog::Alive()
{
    return ui::WindowFromHandle(m_self) == this;
}

// Resets the bar and the list. The range must equal the number of AddLine calls in a complete
// phase.
void CSysInitDialog::StartPhase(int range, const char* title)
{
    if (auto* gauge = Control<ui::ProgressBar>(IDC_SYSINIT_PROGRESS)) {
        gauge->SetRange(range);
        gauge->SetValue(0);
    }
    if (auto* list = Control<wxListBox>(IDC_SYSINIT_STEPS))
        list->Clear();
    SetLabel(wxString::FromUTF8(title));
}

void CSysInitDialog::AddLine(const char* text)
{
    if (!Alive())
        return;
    // The value stops at the range. A release that fails at its second step has added four lines
    // and leaves the bar at 4 of 14.
    if (auto* gauge = Control<ui::ProgressBar>(IDC_SYSINIT_PROGRESS))
        gauge->SetValue(std::min(gauge->GetValue() + 1, gauge->GetRange()));
    if (auto* list = Control<wxListBox>(IDC_SYSINIT_STEPS)) {
        const int at = list->Append(wxString::FromUTF8(text));
        list->SetSelection(at);
        list->EnsureVisible(at);
    }
    // Repaints at once, because the step that follows may block without handling events.
    Update();
}

// A spacer between groups of steps: unlike AddLine it leaves the bar alone, so the step totals
// exclude it.
void CSysInitDialog::AddEmptyLine()
{
    if (!Alive())
        return;
    if (auto* list = Control<wxListBox>(IDC_SYSINIT_STEPS)) {
        const int at = list->Append(wxString());
        list->SetSelection(at);
        list->EnsureVisible(at);
    }
}

void CSysInitDialog::SetPhaseTitle(const char* title)
{
    Pause(SYSINIT_PAUSE_TITLE_MS);
    // Checked between the two pauses, since the first may have seen the window close.
    if (Alive())
        SetLabel(wxString::FromUTF8(title));
    Pause(SYSINIT_PAUSE_TITLE_MS);
}

// The constant false lets callers record the failure and leave in one statement; in ReleaseSystem
// it becomes the return value 0.
bool CSysInitDialog::Failed(int32_t result)
{
    m_phaseResult = result;
    AddLine(SYSINIT_LINE_FAILED);
    return false;
}

bool CSysInitDialog::Passed()
{
    AddLine(SYSINIT_LINE_OK);
    Pause(SYSINIT_PAUSE_LINE_MS);
    return true;
}

// Runs the checks, then the engine steps, each only while ok holds. The first failure skips
// everything after it and falls through to the common failure ending.
int CSysInitDialog::InitializeSystem()
{
    m_phaseResult = SYSINIT_RESULT_OK;
    StartPhase(INIT_STEPS, SYSINIT_TITLE_SYSTEM);
    Pause(SYSINIT_PAUSE_TITLE_MS);

    struct Check {
        const char* line;
        int (*run)(DesktopValues& desktop);
    };
    // Run and shown in this order; 0 from an entry means failure. The environment comes last, so a
    // failed check leaves it unbuilt. The lambdas give the checks without parameters the common
    // signature.
    static const Check checks[] = {
        {"  Checking Processor type ...", [](DesktopValues&) { return CheckProcessor(); }},
        {"  Checking Memory size ...", [](DesktopValues&) { return CheckMemorySize(); }},
        {"  Checking Disk free size ...", [](DesktopValues&) { return CheckDiskFreeSize(); }},
        {"  Checking Screen resolution ...", [](DesktopValues&) { return CheckScreenResolution(); }},
        {"  Checking Keyboard type ...", [](DesktopValues&) { return CheckKeyboardType(); }},
        {"  Checking Mouse type ...", [](DesktopValues&) { return CheckMouseType(); }},
        {"  Checking MM Timers ...", [](DesktopValues&) { return CheckMultimediaTimers(); }},
        {"  Creating Application environnement ...", &CreateApplicationEnvironment},
    };
    bool ok = true;
    for (const Check& check : checks) {
        AddLine(check.line);
        Pause(SYSINIT_PAUSE_CHECK_MS);
        // The window test comes first, so a check does not run once the window is gone; that case
        // ends as a system failure.
        if (!Alive() || check.run(m_desktop) == 0) {
            ok = Failed(SYSINIT_RESULT_SYSTEM);
            break;
        }
        Passed();
    }
    if (ok) {
        SetPhaseTitle(SYSINIT_TITLE_DMX);
        AddEmptyLine();
        Pause(SYSINIT_PAUSE_LINE_MS);

        AddLine("  Opening DMX Device ...");
        Pause(SYSINIT_PAUSE_ENGINE_MS);
        SendEngineCommand(ENGINE_CMD_CLOSE);  // an engine that refuses it still opens
        Pause(SYSINIT_PAUSE_ENGINE_MS);
        // Zero covers a refusal as well as an engine that does not answer in time.
        if (OpenEngineDevice() == 0)
            ok = Failed(SYSINIT_RESULT_DMX);
        else
            Passed();
    }
    if (ok) {
        AddLine("  Setting DMX Params ...");
        Pause(SYSINIT_PAUSE_ENGINE_MS);
        if (SendEngineCommand(ENGINE_CMD_START) == 0)
            ok = Failed(SYSINIT_RESULT_DMX);
        else
            Passed();
    }
    if (ok) {
        AddLine("  Clearing All Channels ...");
        Pause(SYSINIT_PAUSE_ENGINE_MS);
        // Sent after START, so the first levels the started interface gets are all zero. There is
        // no result to test, so the step passes.
        SendBlackout();
        Passed();
        AddEmptyLine();
        return 1;
    }
    // A failed start never writes the settings back: the record is not the operator's any more.
    ForgetProgramSetup();
    // The text is held as UTF-8 but the handlers take Windows-1252, where the accented letter is a
    // single byte.
    if (Alive())
        g_errorBox(platform::Utf8ToCp1252(SYSINIT_ERROR_TEXT).c_str());
    return 0;
}

// Stops at the first failure and leaves the later steps undone. If the engine refuses CLOSE, for
// example, nothing is saved and the MIDI engine keeps running.
int CSysInitDialog::ReleaseSystem()
{
    m_phaseResult = SYSINIT_RESULT_OK;
    StartPhase(RELEASE_STEPS, SYSRELEASE_TITLE_DMX);
    Pause(SYSINIT_PAUSE_TITLE_MS);

    AddLine("  Clearing All Channels ...");
    Pause(SYSINIT_PAUSE_ENGINE_MS);
    SendBlackout();
    Passed();

    AddLine("  Checking DMX Params ...");
    Pause(SYSINIT_PAUSE_ENGINE_MS);
    if (SendEngineCommand(ENGINE_CMD_START) == 0)
        return Failed(SYSINIT_RESULT_DMX);
    Passed();

    AddLine("  Closing DMX Device ...");
    Pause(SYSINIT_PAUSE_ENGINE_MS);
    if (SendEngineCommand(ENGINE_CMD_CLOSE) == 0)
        return Failed(SYSINIT_RESULT_DMX);
    Passed();

    SetPhaseTitle(SYSRELEASE_TITLE_SYSTEM);
    AddEmptyLine();
    Pause(SYSINIT_PAUSE_LINE_MS);

    AddLine("  Saving Application environnement ...");
    Pause(SYSINIT_PAUSE_CHECK_MS);
    // A start that failed or was aborted saves nothing, nor does a run whose settings were never
    // read: the step passes.
    if (ConsoleEnd().ConsoleErrorCode.load() <= 0 && ProgramSetupLoaded() && SaveProgramSetupAtRelease(m_desktop) == 0)
        return Failed(SYSINIT_RESULT_SYSTEM);
    Passed();

    AddLine("  Releasing Application environnement ...");
    Pause(SYSINIT_PAUSE_CHECK_MS);
    if (ReleaseApplicationEnvironmentAndMidi() == 0)
        return Failed(SYSINIT_RESULT_SYSTEM);
    Passed();

    AddLine("  Releasing MM Timers ...");
    Pause(SYSINIT_PAUSE_CHECK_MS);
    // Gives 0 when no timer period was begun, so the release after a start that failed before the
    // timer check ends here with the system result.
    if (ReleaseMultimediaTimers() == 0)
        return Failed(SYSINIT_RESULT_SYSTEM);
    Passed();

    AddLine("  Releasing system buffers ...");
    Pause(SYSINIT_PAUSE_CHECK_MS);
    Passed();
    AddEmptyLine();
    // Dropped last, because the save step above still needs the loaded settings.
    ForgetProgramSetup();
    return 1;
}
