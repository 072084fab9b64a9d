/*
 * Runs the cue list: buttons, cue numbers, fader moves and queued commands become changes of the
 * transport state and of the current and next cue indexes, with the matching levels loaded. An
 * operation typically sets the indexes, loads the pair, starts a fade and sets the state; when the
 * fade ends, a Complete function makes the next cue current and loads the pair after it. The state
 * is kept twice, for the operations and for the views. Operations call one another while holding
 * m_guard, so the guard has to admit its holder again.
 */
#include "console/core/CueTransport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "console/core/CueCrossfade.h"
#include "console/devices/DeviceCueTransport.h"
#include "console/devices/DeviceOperations.h"
#include "platform/LocalEvent.h"

// ---------------------------------------------------------------------------------------------
// Helpers

int32_t CueIndexAfter(int32_t index, int32_t count)
{
    // With 5 cues, 3 gives 4 and 4 gives -1. An index of -1 gives 0, so the list starts over after
    // the empty position behind its end; with no cues the result stays -1.
    return index + 1 <= count - 1 ? index + 1 : -1;
}

int32_t FindCueByNumber(const ShowObject& show, float number)
{
    const CueRecord* cues = show.cues.load(std::memory_order_relaxed);
    const int32_t count = show.cueCount.load(std::memory_order_relaxed);
    if (!cues)
        return -1;
    for (int32_t i = 0; i < count; ++i) {
        // The comparison is exact and the first match wins: of two cues with the same number the
        // one with the lower index is found.
        if (cues[i].number == number)
            return i;
    }
    return -1;
}

namespace {

bool IsLinkToCue(float link)
{
    // 0 means no link, and 10000 itself belongs neither to this range nor to the macro range.
    return link > 0.0f && link < 10000.0f;
}

bool IsLinkToMacro(float link)
{
    return link > 10000.0f && link <= CUE_LINK_MACRO_LAST;
}

uint8_t PercentOfFader(int32_t position)
{
    // Maps 0..127 to 0..100, rounded half up: 64 gives 50.39 and so 50, 127 gives exactly 100. The
    // exact ends matter, because a full fader move has to reach 0 and 100 percent.
    return static_cast<uint8_t>(static_cast<int>(position * 100.0 / 127.0 + 0.5));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CueTransport

CueTransport::CueTransport(LiveOutputState& state, ConsoleStore& store) : m_state(state), m_store(store)
{
    // Row cells hold cue indexes, so a zero left here would point at the first cue before a show
    // is attached.
    for (auto& row : m_views.cueRows)
        row.store(-1, std::memory_order_relaxed);
}

void CueTransport::AttachShow(ShowObject* show)
{
    // Between two operations: a worker that reads the show inside the guard (the status line's
    // AutoRun check) is out of it before the show is detached, and so before it is freed.
    TransportAccess access(m_guard);
    // The state merely borrows the show's patch and curve tables. Attaching null clears these
    // pointers together with the show, which has to happen before the show is freed.
    m_state.patchTable.store(show ? show->patch : nullptr, std::memory_order_release);
    m_state.curveTable.store(show ? show->curves : nullptr, std::memory_order_release);
    m_show.store(show, std::memory_order_release);
}

void CueTransport::SetSignals(platform::LocalEvent* midiOut, platform::LocalEvent* oscSend,
                              platform::LocalEvent* macroRun)
{
    // The events are borrowed and may be null. Queued messages are then still stored, but nobody
    // is woken for them.
    m_midiOutEvent.store(midiOut, std::memory_order_release);
    m_oscSendEvent.store(oscSend, std::memory_order_release);
    m_macroRunEvent.store(macroRun, std::memory_order_release);
}

void CueTransport::SetWindows(ConsoleWindow mainDialog, ConsoleWindow levelEditor)
{
    m_mainDialog.store(mainDialog, std::memory_order_release);
    m_levelEditor.store(levelEditor, std::memory_order_release);
}

bool CueTransport::TimeWaitDisabled(const ShowObject& show) const
{
    return (show.setup.options & SETUP_OPTION_DISABLE_TIMEWAIT_AUTO) != 0;
}

void CueTransport::SetTransportState(int32_t state)
{
    // This is the copy the operations and the checks for a manual crossfade read. RedrawWith has
    // to follow with the same value, or the views go on showing the former state.
    m_state.transportState.store(state, std::memory_order_relaxed);
}

void CueTransport::RedrawWith(int32_t state)
{
    // Nothing is drawn here: the views' copy of the state is stored and a counter goes up, so the
    // call can be made from a thread that owns no window.
    m_views.stateCell.store(state, std::memory_order_relaxed);
    m_views.headerRedraws.fetch_add(1, std::memory_order_relaxed);
}

void CueTransport::ShowRunning(bool running)
{
    m_views.indicatorRunning.store(running ? 1 : 0, std::memory_order_relaxed);
}

void CueTransport::SendEditorRefresh()
{
    PostConsoleMessage(m_levelEditor.load(std::memory_order_acquire), WM_CONSOLE_COMMAND, CONSOLE_CMD_REFRESH_EDITOR,
                       0);
}

void CueTransport::SetCueRows(const ShowObject& show)
{
    const int32_t current = show.currentCue.load(std::memory_order_relaxed);
    const int32_t next = show.nextCue.load(std::memory_order_relaxed);
    // The first two rows follow the current cue and the others the next one, so they need not be
    // adjacent: with current 4 and next 9 the rows are 3, 4, 9, 10, 11, 12. The first row is -1
    // while the first cue is current.
    const int32_t rows[CUE_ROWS] = {current - 1, current, next, next + 1, next + 2, next + 3};
    for (int i = 0; i < CUE_ROWS; ++i)
        m_views.cueRows[i].store(rows[i], std::memory_order_relaxed);
}

void CueTransport::ShowOutgoingCue(const ShowObject& show)
{
    // The cast is there because GetActiveCue takes a non-const show; the record is just read for
    // its number. Without a current cue the number shown is 0.
    const CueRecord* outgoing = GetActiveCue(const_cast<ShowObject&>(show));
    m_views.outgoingCueNumber.store(outgoing ? outgoing->number : 0.0f, std::memory_order_relaxed);
}

void CueTransport::ClearTouched()
{
    for (int c = 0; c < CONSOLE_CHANNELS; ++c)
        ClearChannelFlagBits(m_state, c, CHF_TOUCHED);
}

void CueTransport::QueueMidi(const MidiShortMessage* messages, int count)
{
    // The messages are queued before the event is set, so that the thread it wakes finds them.
    m_midiFeedback.Append(messages, count);
    if (platform::LocalEvent* event = m_midiOutEvent.load(std::memory_order_acquire))
        event->Set();
    m_views.statusFlashes.Flash(STATUS_MIDI_OUT);
}

void CueTransport::QueueFeedbackNote(uint8_t note)
{
    // MIDI_STATUS_FEEDBACK is compared as a whole mask: if it holds more than one bit, all of them
    // must be set.
    if (Show() && (midiStatusFlags.load(std::memory_order_relaxed) & MIDI_STATUS_FEEDBACK) == MIDI_STATUS_FEEDBACK) {
        const MidiShortMessage noteOn{MIDI_NOTE_ON, note, 64};
        QueueMidi(&noteOn, 1);
    }
}

void CueTransport::QueueButtonFeedback(uint8_t note, int32_t code, float cueNumber, uint16_t time)
{
    // The two kinds of feedback are independent. A note of 0 suppresses the MIDI part, as for cue
    // numbers, while the network part still goes out if it is switched on and has a callback.
    if (note != 0 && Show() &&
        (midiStatusFlags.load(std::memory_order_relaxed) & MIDI_STATUS_FEEDBACK) == MIDI_STATUS_FEEDBACK) {
        const MidiShortMessage noteOn{MIDI_NOTE_ON, note, 64};
        QueueMidi(&noteOn, 1);
    }
    if (networkFeedbackOn.load(std::memory_order_relaxed) && m_services.sendNetworkFeedback)
        m_services.sendNetworkFeedback(m_services.context, *this, code, cueNumber, time);
}

// A cue linked to a macro hands that macro to the macro runner when GO is pressed while the cue
// is next, unless another macro is pending or that macro is not ready.
void CueTransport::HandMacroLink(ShowObject& show)
{
    const CueRecord* next = GetNextCue(show);
    if (!next || !IsLinkToMacro(next->link) || !show.macros)
        return;
    // The link is a float whose distance from CUE_LINK_MACRO_FIRST is the index into the show's
    // macros. The check that follows keeps the index inside the table whatever the constants are.
    const int index = static_cast<int>(next->link - CUE_LINK_MACRO_FIRST);
    if (index < 0 || index >= MAX_MACROS)
        return;
    RequestMacro(&show.macros[index]);
}

bool CueTransport::RequestMacro(MacroRecord* macro)
{
    if (!macro || LoadMacroState(*macro) != MACRO_READY)
        return false;
    MacroRecord* none = nullptr;
    // There is a single pending slot, and the exchange succeeds only while it is empty. Of two
    // threads asking at once one gets true; the other gets false and its macro is not queued.
    if (!pendingMacro.compare_exchange_strong(none, macro, std::memory_order_acq_rel))
        return false;
    if (platform::LocalEvent* event = m_macroRunEvent.load(std::memory_order_acquire))
        event->Set();
    return true;
}

void CueTransport::ReloadCuePair()
{
    TransportAccess access(m_guard);
    // The indexes and the transport state stay as they are, so this can also run during a fade,
    // which then goes on with the reloaded pair.
    if (ShowObject* show = Show()) {
        LoadPairAndManual(*show);
        SetCueRows(*show);
    }
}

// current = next, next = the one after (or -1); with followLink the current cue's link to a cue
// number that exists chooses the next cue, and the next device cue takes the same index.
void CueTransport::MoveToNextCue(ShowObject& show, bool followLink)
{
    const int32_t next = show.nextCue.load(std::memory_order_relaxed);
    show.currentCue.store(next, std::memory_order_relaxed);
    // After the last cue the next index is -1. Moving once more makes -1 current and 0 next, so
    // the stage is empty for one step and the first cue follows.
    show.nextCue.store(CueIndexAfter(next, show.cueCount.load(std::memory_order_relaxed)), std::memory_order_relaxed);
    if (!followLink)
        return;
    // The link is read after the move, so it is the link of the cue that has just become current.
    // With 5 cues, moving to index 2 gives next 3; if cue 2 links to the cue at index 0, next
    // becomes 0.
    const CueRecord* current = GetActiveCue(show);
    if (!current || !IsLinkToCue(current->link))
        return;
    const int32_t linked = FindCueByNumber(show, current->link);
    // A link to a number that is not in the list leaves the ordinary successor in place and does
    // not touch the next device cue.
    if (linked < 0)
        return;
    show.nextCue.store(linked, std::memory_order_relaxed);
    show.nextDeviceCue.store(linked, std::memory_order_relaxed);
}

// The current and next cue loaded as a pair, and the manual crossfade prepared from them. A side
// without a cue leaves the stage: its layer is emptied, so that after the last cue GO fades to
// nothing and a step before the first cue takes the levels off.
void CueTransport::LoadPairAndManual(ShowObject& show)
{
    const CueRecord* current = GetActiveCue(show);
    const CueRecord* next = GetNextCue(show);
    // The load comes before the emptying, so that a side without a cue ends with zero levels
    // whatever the loader left in its layer.
    LoadCueCrossfade(m_state, current, next, show.setup);
    if (!current)
        EmptyCueLayer(m_state.currentCueLayer);
    if (!next)
        EmptyCueLayer(m_state.nextCueLayer);
    if (current)
        PrepareManualCrossfade(m_state, current->levels);
    if (next) {
        m_state.manualInPercent = 0.0;
        std::memcpy(m_state.manualInLevels, next->levels, CONSOLE_CHANNELS);
    }
}

// What every completed fade does once the indexes have moved: the next pairs of cues and device
// cues, the next device cue's movers, the rows and the header.
void CueTransport::LoadPairAfterFade(ShowObject& show)
{
    LoadPairAndManual(show);
    LoadDeviceCuePair(m_store, show, m_views.deviceCueRows);
    SetCueRows(show);
    ShowOutgoingCue(show);
}

// --- buttons ---

bool CueTransport::ManualCrossfadeRuns() const
{
    // The bit is tested by itself, so other bits in the state do not hide a manual crossfade.
    return (m_state.transportState.load(std::memory_order_relaxed) & TRANSPORT_MANUAL_XF) != 0;
}

// A button with a note: refused at once during a manual crossfade, otherwise its feedback goes
// out before its operation runs.
void CueTransport::PressButton(uint8_t note, int32_t code, void (CueTransport::*operation)())
{
    // Holding the guard from here to the end keeps the state from changing between the check, the
    // feedback and the operation, which takes the same guard again. The feedback goes out even if
    // the operation then finds nothing to do, such as Back from idle on the first cue.
    TransportAccess access(m_guard);
    if (ManualCrossfadeRuns())
        return;
    QueueButtonFeedback(note, code);
    (this->*operation)();
}

void CueTransport::OnGo()
{
    PressButton(NOTE_GO, NETFB_GO, &CueTransport::Go);
}
void CueTransport::OnPause()
{
    PressButton(NOTE_PAUSE, NETFB_PAUSE, &CueTransport::Pause);
}
void CueTransport::OnBack()
{
    PressButton(NOTE_BACK, NETFB_BACK, &CueTransport::Back);
}
void CueTransport::OnSequenceForward()
{
    PressButton(NOTE_SEQ_FORWARD, NETFB_SEQ_FORWARD, &CueTransport::StepSequenceForward);
}
void CueTransport::OnSequenceBack()
{
    PressButton(NOTE_SEQ_BACK, NETFB_SEQ_BACK, &CueTransport::StepSequenceBack);
}

void CueTransport::OnSequenceRestart()
{
    TransportAccess access(m_guard);
    if (ManualCrossfadeRuns())
        return;
    ShowObject* show = Show();
    // While AutoRun runs, the button stops it and resets without asking and without feedback.
    // Otherwise the question comes first, if there is a callback for it, and a refusal changes
    // nothing.
    if (show && (show->setup.autorunWord & AUTORUN_RUNNING)) {
        show->setup.autorunWord &= ~AUTORUN_RUNNING;
        ResetToFirstCue();
        return;
    }
    if (m_services.confirmRestart && !m_services.confirmRestart(m_services.context))
        return;
    ResetToFirstCue();
    QueueButtonFeedback(NOTE_RESTART, NETFB_RESTART);
}

// A cue number from a key or the network: refused during a manual crossfade and outside
// 0..10000; the device cues take it first, then the channel cues, then the feedback goes out.
void CueTransport::PressCueNumber(float cueNumber, uint16_t time, int32_t code,
                                  void (*deviceOperation)(ConsoleStore&, ShowObject&, DeviceCueRows&, float),
                                  void (CueTransport::*operation)(float, uint16_t))
{
    TransportAccess access(m_guard);
    if (ManualCrossfadeRuns())
        return;
    ShowObject* show = Show();
    // Written as a negated range so that a NaN is refused too: its comparisons are false, and the
    // negation turns that into a return.
    if (!show || !(cueNumber > 0.0f && cueNumber < 10000.0f))
        return;
    deviceOperation(m_store, *show, m_views.deviceCueRows, cueNumber);
    (this->*operation)(cueNumber, time);
    // Note 0 means that no MIDI note goes out, so this reaches the network side alone. It is sent
    // even if the cue number was not found.
    QueueButtonFeedback(0, code, cueNumber, show->setup.gotoTime);
}

void CueTransport::OnGoto(float cueNumber, uint16_t time)
{
    PressCueNumber(cueNumber, time, NETFB_GOTO, &GoToDeviceCue, &CueTransport::GoToCue);
}

void CueTransport::OnNext(float cueNumber, uint16_t time)
{
    PressCueNumber(cueNumber, time, NETFB_NEXT, &SetNextDeviceCue, &CueTransport::SetNextCue);
}

// --- operations ---

void CueTransport::Go()
{
    TransportAccess access(m_guard);
    ShowObject* show = Show();
    const int32_t state = m_state.transportState.load(std::memory_order_relaxed);
    if (!show || (state & TRANSPORT_MANUAL_XF))
        return;
    // GO on a paused GO fade resumes it. Nothing is loaded or started again, so the step tables
    // and counters carry on from where they stopped. A paused BACK does not match here and is
    // handled as a running fade below.
    if ((state & (TRANSPORT_GO | TRANSPORT_PAUSED)) == (TRANSPORT_GO | TRANSPORT_PAUSED)) {
        DeviceCueGo(m_store, *show, m_views.deviceCueRows);
        SetTransportState(TRANSPORT_GO);
        RedrawWith(TRANSPORT_GO);
        return;
    }
    const bool disabled = TimeWaitDisabled(*show);
    // The macro link has to be read before the indexes move below: it belongs to the cue that was
    // next when GO was pressed. RunCueActions further down uses the next cue after the move. In a
    // GO from idle both are the same cue.
    if (!disabled)
        HandMacroLink(*show);
    DeviceCueGo(m_store, *show, m_views.deviceCueRows);
    // Pressing GO during the fade from cue index 3 to 4 makes 4 current and 5 next without waiting
    // for 4 to be reached. Links are not followed here. From idle this block is skipped and the
    // pair loaded earlier is used, so a time given to SetNextCue still holds for this GO.
    if (state & (TRANSPORT_GO | TRANSPORT_BACK)) {
        // A fade runs or is paused: the cue it was fading to becomes current, and the new fade
        // leaves from what is on stage.
        SetTransportState(TRANSPORT_IDLE);
        RedrawWith(TRANSPORT_IDLE);
        MoveToNextCue(*show, false);
        LoadGoCrossfade(m_state, GetActiveCue(*show), GetNextCue(*show), show->setup);
        // Past the last cue there is no next one. The layer is emptied after the load so that this
        // GO fades the stage to nothing.
        if (!GetNextCue(*show))
            EmptyCueLayer(m_state.nextCueLayer);
        SetCueRows(*show);
        ShowOutgoingCue(*show);
    }
    if (!disabled)
        RunCueActions(GetNextCue(*show));
    // The step tables are prepared from the loaded pair before the state turns to GO, the state in
    // which the fade counts as running.
    StartCueFade(m_state);
    SetTransportState(TRANSPORT_GO);
    RedrawWith(TRANSPORT_GO);
    ShowRunning(true);
    SendEditorRefresh();
}

void CueTransport::Pause()
{
    TransportAccess access(m_guard);
    const int32_t state = m_state.transportState.load(std::memory_order_relaxed);
    if (state & TRANSPORT_MANUAL_XF)
        return;
    DeviceCuePause(m_store);
    // This compares for equality, so it matches a running fade and neither idle nor one already
    // paused. The direction bit is kept beside the paused bit, which is how Go and Back know later
    // what to resume. The device cues are told to pause in either case.
    if (state == TRANSPORT_GO || state == TRANSPORT_BACK) {
        SetTransportState(state | TRANSPORT_PAUSED);
        m_views.stateCell.fetch_or(TRANSPORT_PAUSED, std::memory_order_relaxed);
        m_views.headerRedraws.fetch_add(1, std::memory_order_relaxed);
    }
    SendEditorRefresh();
}

void CueTransport::Back()
{
    TransportAccess access(m_guard);
    ShowObject* show = Show();
    const int32_t state = m_state.transportState.load(std::memory_order_relaxed);
    if (!show || (state & TRANSPORT_MANUAL_XF))
        return;
    DeviceCueBack(m_store, *show, m_views.deviceCueRows);
    // Back during a BACK fade does not go one cue further: it resumes a paused one and leaves a
    // running one alone.
    if (state & TRANSPORT_BACK) {
        if (state & TRANSPORT_PAUSED) {
            SetTransportState(TRANSPORT_BACK);
            RedrawWith(TRANSPORT_BACK);
        }
        return;
    }
    const int32_t current = show->currentCue.load(std::memory_order_relaxed);
    // This covers a paused GO as well, since its GO bit is still set. Without a current cue there
    // is nothing to return to, and the GO fade goes on.
    if (state & TRANSPORT_GO) {
        // From what is on stage back to the current cue.
        if (current < 0)
            return;
        SetTransportState(TRANSPORT_IDLE);
        RedrawWith(TRANSPORT_IDLE);
        // Next is set to the current cue so that the end of the fade puts the indexes back. During
        // a GO from 3 to 4, next becomes 3; CompleteBackFade then makes 3 current and 4 next,
        // unless a link says otherwise.
        show->nextCue.store(current, std::memory_order_relaxed);
        LoadReverseCrossfade(m_state, GetActiveCue(*show), GetActiveCue(*show), show->setup);
        SetCueRows(*show);
        SetTransportState(TRANSPORT_BACK);
        RedrawWith(TRANSPORT_BACK);
        return;
    }
    // From idle on index 4, next becomes 3 and the fade runs towards it; current stays 4 until the
    // fade has ended. On the first cue there is nothing before it, and the indexes and levels
    // stay.
    if (current - 1 >= 0) {
        SetTransportState(TRANSPORT_IDLE);
        RedrawWith(TRANSPORT_IDLE);
        show->nextCue.store(current - 1, std::memory_order_relaxed);
        // No StartCueFade follows, because the BACK loaders prepare their steps themselves; the
        // state can turn to BACK straight after.
        LoadBackCrossfade(m_state, GetActiveCue(*show), GetNextCue(*show), show->setup);
        SetCueRows(*show);
        SetTransportState(TRANSPORT_BACK);
        RedrawWith(TRANSPORT_BACK);
    }
    SendEditorRefresh();
}

void CueTransport::StepSequenceBack()
{
    StepSequence(-1);
}
void CueTransport::StepSequenceForward()
{
    StepSequence(+1);
}

// One step through the cue list without a fade. Back from the first cue (or from none) leaves
// the current index at the count, past the last cue; forward from the last cue leaves none (-1).
void CueTransport::StepSequence(int32_t direction)
{
    TransportAccess access(m_guard);
    ShowObject* show = Show();
    if (!show || ManualCrossfadeRuns())
        return;
    StepDeviceCues(m_store, *show, m_views.deviceCueRows, direction);
    // Going to idle before the indexes move ends a running or paused fade: this is a cut to the
    // neighbouring cue.
    SetTransportState(TRANSPORT_IDLE);
    RedrawWith(TRANSPORT_IDLE);
    const int32_t current = show->currentCue.load(std::memory_order_relaxed);
    const int32_t count = show->cueCount.load(std::memory_order_relaxed);
    int32_t moved;
    // With 5 cues, back from 0 gives 5 and back again gives 4; forward from 4 gives -1 and forward
    // again gives 0. In both directions the list is closed by one empty position between its ends.
    if (direction < 0)
        moved = current <= 0 ? count : current - 1;
    else
        moved = current < count - 1 ? current + 1 : -1;
    show->currentCue.store(moved, std::memory_order_relaxed);
    show->nextCue.store(moved + 1, std::memory_order_relaxed);
    ClearTouched();
    LoadPairAndManual(*show);
    SetCueRows(*show);
    ShowOutgoingCue(*show);
    SendEditorRefresh();
}

void CueTransport::ResetToFirstCue()
{
    TransportAccess access(m_guard);
    if (ManualCrossfadeRuns())
        return;
    if (ShowObject* show = Show()) {
        ResetDeviceCuesToStart(m_store, *show, m_views.deviceCueRows);
        SetTransportState(TRANSPORT_IDLE);
        RedrawWith(TRANSPORT_IDLE);
        ShowRunning(false);
        // The indexes are written without looking at the cue count. With fewer than two cues a
        // side has no cue, and LoadPairAndManual then empties its layer.
        show->currentCue.store(0, std::memory_order_relaxed);
        show->nextCue.store(1, std::memory_order_relaxed);
        LoadPairAndManual(*show);
        SetCueRows(*show);
        ShowOutgoingCue(*show);
        ClearTouched();
    }
    SendEditorRefresh();
}

void CueTransport::GoToCue(float cueNumber, uint16_t time)
{
    TransportAccess access(m_guard);
    ShowObject* show = Show();
    const int32_t state = m_state.transportState.load(std::memory_order_relaxed);
    if (!show || (state & TRANSPORT_MANUAL_XF))
        return;
    // The search comes before anything is changed, so an unknown number leaves the state, the pair
    // and a running fade as they were.
    const int32_t found = FindCueByNumber(*show, cueNumber);
    if (found < 0)
        return;
    // Only next changes; current stays even during a fade, unlike in Go. With a GO from 3 to 4
    // running, going to index 9 leaves current at 3, and 9 becomes current when the new fade ends.
    show->nextCue.store(found, std::memory_order_relaxed);
    const uint16_t ticks = static_cast<uint16_t>(time);
    LoadCueCrossfadeTimed(m_state, GetActiveCue(*show), GetNextCue(*show), ticks);
    // During a fade the pair is loaded a second time, now leaving from what is on stage. Without
    // this the levels would jump to those of the current cue before the fade began.
    if (state & (TRANSPORT_GO | TRANSPORT_BACK)) {
        SetTransportState(TRANSPORT_IDLE);
        RedrawWith(TRANSPORT_IDLE);
        LoadGotoCrossfadeFromLive(m_state, GetActiveCue(*show), GetNextCue(*show), ticks);
    }
    SetCueRows(*show);
    if (!TimeWaitDisabled(*show))
        RunCueActions(GetNextCue(*show));
    StartCueFade(m_state);
    SetTransportState(TRANSPORT_GO);
    RedrawWith(TRANSPORT_GO);
    ShowRunning(true);
}

void CueTransport::SetNextCue(float cueNumber, uint16_t time)
{
    TransportAccess access(m_guard);
    ShowObject* show = Show();
    const int32_t state = m_state.transportState.load(std::memory_order_relaxed);
    // Refused while any fade runs or is paused, because the load below would replace the pair
    // under it. The cue is just prepared here; a later GO from idle fades to it in the given time.
    if (!show || (state & (TRANSPORT_GO | TRANSPORT_BACK | TRANSPORT_MANUAL_XF)))
        return;
    const int32_t found = FindCueByNumber(*show, cueNumber);
    if (found < 0)
        return;
    show->nextCue.store(found, std::memory_order_relaxed);
    LoadCueCrossfadeTimed(m_state, GetActiveCue(*show), GetNextCue(*show), static_cast<uint16_t>(time));
    SetCueRows(*show);
    if (const CueRecord* current = GetActiveCue(*show))
        PrepareManualCrossfade(m_state, current->levels);
    m_state.manualInPercent = 0.0;
    std::memcpy(m_state.manualInLevels, GetNextCue(*show)->levels, CONSOLE_CHANNELS);
}

// A beat's or the audio meter's step is a cut: only a manual crossfade refuses it; a running fade
// stops where it is and the next cue (or the cue the current one links to) comes in at once.
void CueTransport::VuSequenceStep()
{
    TransportAccess access(m_guard);
    ShowObject* show = Show();
    if (!show || ManualCrossfadeRuns())
        return;
    QueueButtonFeedback(NOTE_SEQ_FORWARD, NETFB_SEQ_FORWARD);
    SetTransportState(TRANSPORT_IDLE);
    RedrawWith(TRANSPORT_IDLE);
    // Links are followed, which StepSequence does not do. At the end of the list one step shows
    // nothing and the one after it brings the first cue.
    MoveToNextCue(*show, true);
    ClearTouched();
    LoadPairAndManual(*show);
    SetCueRows(*show);
    ShowOutgoingCue(*show);
    SendEditorRefresh();
}

void CueTransport::AlignDeviceCues(float cueNumber)
{
    TransportAccess access(m_guard);
    // The leading :: picks the free function. Without it the name would find this member, which
    // takes other arguments.
    if (ShowObject* show = Show())
        ::AlignDeviceCues(m_store, *show, m_views.deviceCueRows, cueNumber);
}

void CueTransport::AdjustDeviceCuesAfterDelete(int deleted)
{
    TransportAccess access(m_guard);
    if (ShowObject* show = Show())
        AdjustDeviceCuePositionAfterDelete(m_store, *show, m_views.deviceCueRows, deleted);
}

void CueTransport::SetDeviceCueRowsAfterMoveInBlack()
{
    if (ShowObject* show = Show())
        SetDeviceCueRows(m_views.deviceCueRows, *show);
}

// --- manual crossfade ---

void CueTransport::ArmManualCrossfade(int controller, int value)
{
    TransportAccess access(m_guard);
    ShowObject* show = Show();
    if (!show ||
        (m_state.transportState.load(std::memory_order_relaxed) & (TRANSPORT_GO | TRANSPORT_PAUSED | TRANSPORT_BACK)))
        return;
    m_views.statusFlashes.Flash(STATUS_MIDI_IN);
    if (m_views.manualIndicator.load(std::memory_order_relaxed) != 2) {
        m_views.manualIndicator.store(2, std::memory_order_relaxed);
        m_views.headerRedraws.fetch_add(1, std::memory_order_relaxed);
    }
    if ((value > 0 && value < 127) || (m_manual.outCaught && m_manual.inCaught))
        return;
    // A fader may rest at either end. The direction records which, +1 for a rest at 0 and -1 for a
    // rest at 127, so that the logical out position starts at 127 and the in position at 0 in both
    // cases.
    const int32_t direction = value == 0 ? 1 : -1;
    if (controller == MANUAL_OUT_CONTROLLER) {
        m_manual.direction = direction;
        m_manual.outPosition = 127;
        m_manual.outCaught = 1;
        m_state.manualArmBits.fetch_or(1, std::memory_order_relaxed);
        if (const CueRecord* current = GetActiveCue(*show))
            PrepareManualCrossfade(m_state, current->levels);
        m_manual.outPercentShown = m_manual.inCaught ? PercentOfFader(m_manual.outPosition) : 0;
        MoveManualOutFader(m_state, m_manual.outPercentShown);
        m_manual.phase |= MANUAL_PHASE_OUT_ARMED;
    } else if (controller == MANUAL_IN_CONTROLLER) {
        m_manual.direction = direction;
        m_manual.inPosition = 0;
        m_manual.inCaught = 1;
        m_state.manualArmBits.fetch_or(2, std::memory_order_relaxed);
        if (const CueRecord* next = GetNextCue(*show)) {
            std::memcpy(m_state.manualInLevels, next->levels, CONSOLE_CHANNELS);
            m_state.manualInPercent = 0.0;
        }
        m_manual.inPercentShown = m_manual.outCaught ? PercentOfFader(m_manual.inPosition) : 0;
        MoveManualInFader(m_state, m_manual.inPercentShown);
        m_manual.phase |= MANUAL_PHASE_IN_ARMED;
    }
    // The last arming step needs both faders, in whichever order they were caught; the indicator
    // then changes from 2 to 1.
    if ((m_manual.phase & (MANUAL_PHASE_OUT_ARMED | MANUAL_PHASE_IN_ARMED)) ==
        (MANUAL_PHASE_OUT_ARMED | MANUAL_PHASE_IN_ARMED)) {
        m_views.manualIndicator.store(1, std::memory_order_relaxed);
        m_manual.phase |= MANUAL_PHASE_BOTH_ARMED;
    }
}

void CueTransport::MoveManualCrossfade(int controller, int value)
{
    TransportAccess access(m_guard);
    ShowObject* show = Show();
    if (!show ||
        (m_state.transportState.load(std::memory_order_relaxed) & (TRANSPORT_GO | TRANSPORT_PAUSED | TRANSPORT_BACK)))
        return;
    m_views.statusFlashes.Flash(STATUS_MIDI_IN);
    if ((midiStatusFlags.load(std::memory_order_relaxed) & MIDI_STATUS_FEEDBACK) == MIDI_STATUS_FEEDBACK) {
        // The value is cut to seven bits because a MIDI data byte must not have its top bit set.
        const MidiShortMessage echo{MIDI_CONTROL_CHANGE, static_cast<uint8_t>(controller),
                                    static_cast<uint8_t>(value & 0x7F)};
        QueueMidi(&echo, 1);
    }
    // Runs on the first move of a crossfade only. It starts from the levels the current layer
    // really gives, the scaled ones if it is scaled, and the state set here makes the buttons
    // refuse from now on.
    if (!(m_manual.phase & MANUAL_PHASE_IN_CONTROL)) {
        const LevelLayer& stage = m_state.currentCueLayer;
        PrepareManualCrossfade(m_state, stage.scaled ? stage.output : stage.source);
        m_manual.outPercentShown = PercentOfFader(m_manual.outPosition);
        m_manual.inPercentShown = PercentOfFader(m_manual.inPosition);
        SetTransportState(TRANSPORT_MANUAL_XF);
        m_manual.phase |= MANUAL_PHASE_IN_CONTROL;
        RedrawWith(TRANSPORT_MANUAL_XF);
    }
    if (controller == MANUAL_OUT_CONTROLLER) {
        // With direction +1 the out fader starts at 0, so a value of 100 gives position 27 and 21
        // percent. With direction -1 the value is the position. The in fader below is mirrored, so
        // out runs from 127 to 0 while in runs from 0 to 127.
        m_manual.outPosition = m_manual.direction <= 0 ? value : 127 - value;
        m_manual.outPercentShown = PercentOfFader(m_manual.outPosition);
        MoveManualOutFader(m_state, m_manual.outPercentShown);
    } else if (controller == MANUAL_IN_CONTROLLER) {
        m_manual.inPosition = m_manual.direction <= 0 ? 127 - value : value;
        m_manual.inPercentShown = PercentOfFader(m_manual.inPosition);
        MoveManualInFader(m_state, m_manual.inPercentShown);
    }
    // The crossfade ends only when both faders are through, in either order. With direction +1
    // both then stand at 127; turned to -1, that same place reads as out 127 and in 0, so the next
    // crossfade can start without bringing the faders back.
    if (m_manual.outPosition == 0 && m_manual.inPosition == 127) {
        // Both faders reached their far ends: they now rest there, so their direction turns.
        m_manual.direction = -m_manual.direction;
        m_manual.outPosition = 127;
        m_manual.inPosition = 0;
        SetTransportState(TRANSPORT_IDLE);
        RedrawWith(TRANSPORT_IDLE);
        CompleteManualCrossfade();
        // Clearing this bit makes the next move take control afresh from the newly loaded pair.
        // The armed bits stay, so the faders need not be caught again.
        m_manual.phase &= ~MANUAL_PHASE_IN_CONTROL;
    }
}

void CueTransport::CompleteManualCrossfade()
{
    TransportAccess access(m_guard);
    ShowObject* show = Show();
    SetTransportState(TRANSPORT_IDLE);
    RedrawWith(TRANSPORT_IDLE);
    // What has just come in becomes the outgoing side, and the percentages go back to their rest
    // values of 100 and 0. This happens even without a show; moving the indexes needs one.
    std::memcpy(m_state.manualOutLevels, m_state.manualInLevels, CONSOLE_CHANNELS);
    m_state.manualInPercent = 0.0;
    m_state.manualOutPercent = 100.0;
    ClearTouched();
    if (!show)
        return;
    MoveToNextCue(*show, true);
    LoadPairAndManual(*show);
    SetCueRows(*show);
    ShowOutgoingCue(*show);
}

void CueTransport::ResetManualCrossfade()
{
    TransportAccess access(m_guard);
    // Refused while the faders are in control, since dropping their positions and phase would cut
    // the crossfade off. ClearManualCrossfade does the same work without this check.
    if (ManualCrossfadeRuns())
        return;
    m_manual = ManualCrossfadeState{};
    m_state.manualArmBits.store(0, std::memory_order_relaxed);
    m_views.manualIndicator.store(0, std::memory_order_relaxed);
    m_views.headerRedraws.fetch_add(1, std::memory_order_relaxed);
}

void CueTransport::ClearManualCrossfade()
{
    TransportAccess access(m_guard);
    m_manual = ManualCrossfadeState{};
    m_state.manualArmBits.store(0, std::memory_order_relaxed);
    m_views.manualIndicator.store(0, std::memory_order_relaxed);
    m_views.headerRedraws.fetch_add(1, std::memory_order_relaxed);
}

// --- cue actions and the grand master ---

void CueTransport::RunCueActions(const CueRecord* cue)
{
    TransportAccess access(m_guard);
    ShowObject* show = Show();
    if (!cue || !show)
        return;
    if (cue->autoSubMask != 0 && m_services.runCueSubMasterActions)
        m_services.runCueSubMasterActions(m_services.context, *cue);
    // A count outside the range is treated as no messages at all, which keeps the copy inside the
    // local array. The network messages below follow the same rule.
    if (cue->midiMessageCount >= 1 && cue->midiMessageCount <= CUE_MIDI_MESSAGES) {
        MidiShortMessage messages[CUE_MIDI_MESSAGES];
        for (int i = 0; i < cue->midiMessageCount; ++i)
            messages[i] = {cue->midiMessages[i].status, cue->midiMessages[i].data1, cue->midiMessages[i].data2};
        QueueMidi(messages, cue->midiMessageCount);
    }
    if (cue->netMessageCount >= 1 && cue->netMessageCount <= CUE_NET_MESSAGES) {
        OscSendEntry entries[CUE_NET_MESSAGES];
        int filled = 0;
        for (int i = 0; i < cue->netMessageCount; ++i) {
            // An index past the show's messages is skipped, and filled counts the entries kept, so
            // they stay packed: if the second of three is skipped, the third lands in slot 1 and
            // two are queued.
            const int index = cue->netMessages[i].oscIndex;
            if (!show->oscMessages || index >= show->oscMessageCount)
                continue;
            // Clearing the whole entry first leaves no stack contents in the parts that the packet
            // copy does not cover.
            std::memset(&entries[filled], 0, sizeof entries[filled]);
            std::memcpy(entries[filled].bytes, show->oscMessages[index].packet, OSC_PACKET_BYTES);
            ++filled;
        }
        QueueOscEntries(entries, filled);
    }
}

int CueTransport::QueueOscEntries(const OscSendEntry* entries, int count)
{
    const int queued = m_oscFeedback.Append(entries, count);
    if (platform::LocalEvent* event = m_oscSendEvent.load(std::memory_order_acquire))
        event->Set();
    return queued;
}

void CueTransport::ApplyGrandMasterCommand(int32_t word)
{
    TransportAccess access(m_guard);
    // The lowest byte chooses the function and the next one carries its value, so a level of 80
    // percent travels as 80 * 256 plus GRAND_MASTER_LEVEL.
    const int which = word & 0xFF;
    const int value = (word >> 8) & 0xFF;
    switch (which) {
    case GRAND_MASTER_LEVEL: {
        // A percent above 100 is a damaged word: it is held at full.
        const int percent = std::min(value, 100);
        m_state.grandMasterPercent.store(static_cast<uint8_t>(percent), std::memory_order_relaxed);
        ScaleLevelLayer(m_state.grandMasterLayer, percent);
        // The number is padded to three places, so the caption keeps its length: "[GM   5%]" and
        // "[GM 100%]".
        std::snprintf(m_views.grandMasterCaption, sizeof m_views.grandMasterCaption, "[GM %3d%%]", percent);
        m_views.headerRedraws.fetch_add(1, std::memory_order_relaxed);
        if ((midiStatusFlags.load(std::memory_order_relaxed) & MIDI_STATUS_FEEDBACK) == MIDI_STATUS_FEEDBACK) {
            // The percent is scaled back to the controller's range and rounded half up: 50 gives
            // 63.5 and so 64, and 100 gives 127.
            const MidiShortMessage control{MIDI_CONTROL_CHANGE, GRAND_MASTER_CONTROLLER,
                                           static_cast<uint8_t>(static_cast<int>(percent * 127 / 100.0 + 0.5))};
            QueueMidi(&control, 1);
        }
        return;
    }
    case GRAND_MASTER_BLACKOUT:
        m_state.blackoutOn.store(value, std::memory_order_relaxed);
        // The snapshot is rebuilt from the devices on each blackout command, switching off
        // included. Outputs that no device parameter claims stay 0.
        std::memset(m_store.blackoutSnapshot, 0, sizeof m_store.blackoutSnapshot);
        for (const LiveDeviceRecord& device : m_store.devices) {
            if (device.channel == 0)
                continue;
            for (int p = 0; p < DeviceParameterCount(device); ++p) {
                const int output = DeviceParameterOutput(device, p);
                // Byte 34 of a parameter is the value it takes at blackout.
                if (output >= 0)
                    m_store.blackoutSnapshot[output] = device.parameters[p].homeValue;
            }
        }
        m_store.blackoutOn.store(value, std::memory_order_relaxed);
        m_views.blackoutMark.store(value, std::memory_order_relaxed);
        break;
    case GRAND_MASTER_XOUT_BLACKOUT:
        // The frame is copied only when switching on, so the snapshot holds the output as it was
        // at that moment; switching off leaves the old copy.
        if (value != 0)
            std::memcpy(m_state.xoutBlackoutSnapshot, m_state.outputFrame, DMX_FRAME_OUTPUTS);
        m_state.xoutBlackoutOn.store(value, std::memory_order_relaxed);
        m_views.xoutBlackoutMark.store(value, std::memory_order_relaxed);
        break;
    case GRAND_MASTER_FREEZE:
        m_state.freezeOn.store(value, std::memory_order_relaxed);
        m_views.freezeMark.store(value, std::memory_order_relaxed);
        break;
    default:
        // An unknown function changes nothing, so it must not count as a redraw either.
        return;
    }
    m_views.headerRedraws.fetch_add(1, std::memory_order_relaxed);
}

// --- the tick's ends of fades ---

void CueTransport::CompleteDeviceFade()
{
    if (ShowObject* show = Show()) {
        // The device indexes move first, because the pair loaded next is chosen by them.
        AdvanceDeviceCuesAfterGo(m_store, *show);
        LoadDeviceCuePair(m_store, *show, m_views.deviceCueRows);
    }
}

void CueTransport::CompleteGoFade()
{
    ShowObject* show = Show();
    if (!show)
        return;
    // The state has to be idle before the OnGo below. Go would otherwise see a running fade, make
    // the next cue current at once and skip one.
    SetTransportState(TRANSPORT_IDLE);
    RedrawWith(TRANSPORT_IDLE);
    AdvanceDeviceCuesAfterGo(m_store, *show);
    ShowRunning(false);
    ClearTouched();
    // This runs after the device cues have advanced, so a next device cue set by a link has the
    // last word before LoadPairAfterFade loads the device pair.
    MoveToNextCue(*show, true);
    LoadPairAfterFade(*show);
    // The next cue's wait starts it by itself; its wait then delays its fade.
    if (!TimeWaitDisabled(*show) && m_state.waitLeft != 0)
        OnGo();
    if (m_services.playCueSound)
        m_services.playCueSound(m_services.context);
}

void CueTransport::CompleteBackFade()
{
    ShowObject* show = Show();
    if (!show)
        return;
    SetTransportState(TRANSPORT_IDLE);
    RedrawWith(TRANSPORT_IDLE);
    ShowRunning(false);
    ClearTouched();
    AdvanceDeviceCuesAfterBack(m_store, *show);
    // Back has put its target into next, so the same move as after a GO makes it current: a BACK
    // from 4 to 3 ends with current 3 and next 4, or the cue that 3 links to. A wait in the next
    // cue does not start it here, unlike after a GO.
    MoveToNextCue(*show, true);
    LoadPairAfterFade(*show);
    if (m_services.playCueSound)
        m_services.playCueSound(m_services.context);
}

// --- commands from other threads ---

bool CueTransport::PostCommand(const TransportCommand& command)
{
    // The command is queued before the window is told, so that it is there when the message is
    // handled. If the queue refuses it, no message is posted and the caller gets false.
    if (!m_commands.Post(command))
        return false;
    PostConsoleMessage(m_mainDialog.load(std::memory_order_acquire), WM_CONSOLE_COMMAND, CONSOLE_CMD_RUN_TRANSPORT, 0);
    return true;
}

int CueTransport::DrainCommands()
{
    int ran = 0;
    TransportCommand command;
    // One call empties the queue, including commands that arrive while it runs. Messages posted
    // for those may later find nothing to do, and the result is then 0.
    while (m_commands.Take(command)) {
        Execute(command);
        ++ran;
    }
    return ran;
}

void CueTransport::Execute(const TransportCommand& command)
{
    // The operations are called directly and not through the On... functions, so a queued command
    // sends no button feedback. VuSequenceStep is the exception: it queues its own.
    switch (command.op) {
    case TransportOp::Go:
        Go();
        return;
    case TransportOp::Pause:
        Pause();
        return;
    case TransportOp::Back:
        Back();
        return;
    case TransportOp::SequenceForward:
        StepSequenceForward();
        return;
    case TransportOp::SequenceBack:
        StepSequenceBack();
        return;
    case TransportOp::ResetToFirstCue:
        ResetToFirstCue();
        return;
    case TransportOp::GoToCue:
        GoToCue(command.cueNumber, command.time);
        return;
    case TransportOp::SetNextCue:
        SetNextCue(command.cueNumber, command.time);
        return;
    case TransportOp::GrandMaster:
        // A route that has been set takes the word instead of this object; without one it is
        // applied here on the calling thread.
        if (m_grandMasterRoute)
            m_grandMasterRoute(command.word);
        else
            ApplyGrandMasterCommand(command.word);
        return;
    case TransportOp::VuSequenceStep:
        VuSequenceStep();
        return;
    case TransportOp::Independent:
        if (m_services.applyIndependentCommand)
            m_services.applyIndependentCommand(m_services.independentsContext, command.word);
        return;
    }
}
