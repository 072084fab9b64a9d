// The macro runner's lines. The runner thread parses each line and runs WAIT itself, on a wait of
// its own that its stop ends at once; every other line has a window or the main dialog's state
// behind it, so it is handed to the user-interface thread, run there by RunMacroCommand, and the
// runner waits for it before it takes the next line. The wait ends as soon as the worker threads
// begin to stop, and a line handed over before that and not yet run is then dropped.
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/MainDialogParts.h"

#include "console/core/CueTransport.h"
#include "console/core/PlaybackClock.h"
#include "console/masters/IndependentMasters.h"
#include "console/masters/MacroLanguage.h"
#include "console/masters/MacroStart.h"
#include "console/masters/MacroWait.h"
#include "console/maindialog/MainDialogTapTempo.h"
#include "console/masters/strips/SubMasterStrips.h"
#include "console/records/ShowObject.h"
#include "ui/UiThread.h"

#include <atomic>
#include <cstring>

namespace {

// What the runner thread and the user-interface thread share for the lines; one for the program.
struct MacroLineSite {
    MacroWait wait;
    std::atomic<uint32_t> generation{0};  // counts the stops: a call of an earlier run never runs
    std::atomic<uint64_t> handed{0};      // calls handed over (runner thread)
    std::atomic<uint64_t> done{0};        // the last call handed over that the interface ran
    char text[MACRO_LINE_BYTES] = {};     // the macro's text as the interface thread copied it
};

MacroLineSite& Site()
{
    static MacroLineSite site;
    return site;
}

// Runner thread: fn run on the interface thread, waited for; false when the threads began to stop
// first (fn then never runs).
template <typename Fn> bool RunOnInterface(MacroLineSite& site, Fn fn)
{
    const uint32_t generation = site.generation.load(std::memory_order_acquire);
    const uint64_t ticket = site.handed.fetch_add(1, std::memory_order_acq_rel) + 1;
    ui::RunOnUiThread([fn, generation, ticket] {
        MacroLineSite& site = Site();
        if (!site.wait.Stopping() && site.generation.load(std::memory_order_acquire) == generation)
            fn();
        site.done.store(ticket, std::memory_order_release);
        site.wait.Wake();
    });
    return site.wait.Until([&] { return site.done.load(std::memory_order_acquire) >= ticket; });
}

// The text is copied where the editor writes it, on the interface thread, so that an edit or a
// delete during the run never meets the runner's read.
bool TakeText(void*, MacroRecord* macro, char* text, size_t size)
{
    MacroLineSite& site = Site();
    if (site.wait.Stopping() || size > sizeof site.text)
        return false;
    if (!RunOnInterface(site, [macro, size] { std::memcpy(Site().text, macro->text, size); }))
        return false;
    std::memcpy(text, site.text, size);
    return true;
}

void RunLine(void*, const char* line, CueTransport&)
{
    MacroLineSite& site = Site();
    if (site.wait.Stopping())
        return;
    // The times of GOTO and NEXT are taken from the show when the line runs, on the interface
    // thread: the runner reads nothing of the show.
    static const SetupShow noSetup{};
    MacroParser parser;
    MacroCommand command;
    ParseMacroLine(parser, line, command, noSetup);
    switch (command.keyword) {
    case MACRO_KEYWORD_NONE:
    case MACRO_GOAOCUE:
        return;
    case MACRO_WAIT:
        site.wait.Sleep(command.waitMs);
        return;
    default:
        break;
    }
    RunOnInterface(site, [command] {
        if (CMainDialog* dialog = ConsoleMainDialog())
            dialog->RunMacroCommand(command);
    });
}

// The panel's buttons follow the run on the interface thread.
void RunChanged(void*, MacroRecord* macro, bool)
{
    ui::RunOnUiThread([macro] {
        if (ConsoleMainDialog() != nullptr)
            ShowMacroRun(macro);
    });
}

void Stopping(void*, bool stopping)
{
    MacroLineSite& site = Site();
    if (stopping) {
        site.generation.fetch_add(1, std::memory_order_acq_rel);
        site.wait.Stop();
    } else {
        site.wait.Rearm();
    }
}

}  // namespace

void CMainDialog::ConnectMacroRunner()
{
    ConsoleWorkerThreads::MacroRunnerCalls calls;
    calls.runLine = &RunLine;
    calls.runChanged = &RunChanged;
    calls.takeText = &TakeText;
    calls.stopping = &Stopping;
    m_context.workers->SetMacroRunner(calls);
}

void CMainDialog::DisconnectMacroRunner()
{
    m_context.workers->SetMacroRunner({});
}

bool CMainDialog::ExecuteMacroNow(const MacroRecord& workingCopy)
{
    CueTransport& transport = *m_context.transport;
    // The own record may be the one running: it is written only while nothing is pending.
    if (transport.pendingMacro.load(std::memory_order_acquire) != nullptr || &workingCopy == &m_executeNowMacro)
        return false;
    std::memcpy(&m_executeNowMacro, &workingCopy, sizeof m_executeNowMacro);
    StoreMacroState(m_executeNowMacro, LoadMacroState(workingCopy));
    return StartMacro(transport, &m_executeNowMacro);
}

void CMainDialog::RunMacroCommand(const MacroCommand& command)
{
    CueTransport& transport = *m_context.transport;
    ShowObject* show = transport.Show();
    switch (command.keyword) {
    case MACRO_GO:
        OnGo();
        return;
    case MACRO_PAUSE:
        OnPause();
        return;
    case MACRO_BACK:
        OnBack();
        return;
    case MACRO_TAPTP:
        TapTempoBeat(m_context);
        return;
    case MACRO_GOTO:
    case MACRO_NEXT:
    case MACRO_GOTOTIMED:
    case MACRO_NEXTTIMED: {
        if (!show)
            return;
        const bool fromMode = command.keyword == MACRO_GOTO || command.keyword == MACRO_NEXT;
        const uint16_t time = fromMode ? MacroTimeOfMode(command.timeMode, show->setup) : command.time;
        if (command.keyword == MACRO_GOTO || command.keyword == MACRO_GOTOTIMED)
            transport.GoToCue(command.cueNumber, time);
        else
            transport.SetNextCue(command.cueNumber, time);
        ShowTransport();
        return;
    }
    case MACRO_INDEPMASTER: {
        IndependentMasters* masters = m_pIndependentsDialog ? m_pIndependentsDialog->Masters() : nullptr;
        if (!masters || command.master < 1 || command.master > 8)
            return;
        const int index = command.master - 1;
        if (command.action == MACRO_ACTION_PRESS || command.action == MACRO_ACTION_FLASH)
            masters->ApplyCommand(index, INDEP_COMMAND_PRESS, 0);
        if (command.action == MACRO_ACTION_RELEASE || command.action == MACRO_ACTION_FLASH)
            masters->ApplyCommand(index, INDEP_COMMAND_RELEASE, 0);
        if (command.action == MACRO_ACTION_LEVEL)
            masters->ApplyCommand(index, INDEP_COMMAND_LEVEL, command.level);
        return;
    }
    case MACRO_SUBMASTER: {
        SubMasterBank* bank = m_context.subMasterBank;
        if (!bank || command.master < 1 || command.master > 16)
            return;
        SubMasterStrip& strip = bank->Strip(command.master - 1);
        if (command.action == MACRO_ACTION_PRESS || command.action == MACRO_ACTION_FLASH)
            strip.PressButton();
        if (command.action == MACRO_ACTION_RELEASE || command.action == MACRO_ACTION_FLASH)
            strip.ReleaseButton();
        if (command.action == MACRO_ACTION_LEVEL)
            strip.SetLevel(command.level);
        return;
    }
    case MACRO_GRANDMASTER: {
        const int32_t word = static_cast<int32_t>(command.grandLevel) * 256 + GRAND_MASTER_LEVEL;
        if (m_pGrandMasterDialog)
            m_pGrandMasterDialog->ApplyCommand(word);
        else
            transport.ApplyGrandMasterCommand(word);
        return;
    }
    case MACRO_SENDMIDIMSG: {
        if (!show)
            return;
        const MidiShortMessage message{command.midiStatus, command.midiData1, command.midiData2};
        transport.QueueMidiFeedback(&message, 1);
        return;
    }
    case MACRO_SENDNETCMD: {
        if (!show || !show->oscMessages || command.oscIndex >= show->oscMessageCount)
            return;
        OscSendEntry entry{};
        std::memcpy(entry.bytes, show->oscMessages[command.oscIndex].packet, OSC_PACKET_BYTES);
        transport.QueueOscEntries(&entry, 1);
        return;
    }
    case MACRO_SUBPAGELOAD:
        if (m_pSubPages)
            LoadSubMasterPage(command.page);
        return;
    default:
        return;
    }
}
