// The main dialog's MIDI input group: of WM_MIDI_ENGINE only the desktop frame's relay of an
// incoming short message is taken, and its note and controller numbers drive the macros, the
// independents, the submaster strips, the transport, tap tempo, the grand master and the level
// editor's wheel. Channel 16 carries the moving-light controls instead. Everything here runs on
// the user-interface thread; what the playback tick reads is written inside the transport's guard
// by the operations called.
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/MainDialogParts.h"

#include "console/core/ChannelLevelOps.h"
#include "console/core/CueTransport.h"
#include "console/core/PlaybackGuard.h"
#include "console/core/StatusBits.h"
#include "console/masters/IndependentMasters.h"
#include "console/masters/MacroStart.h"
#include "console/masters/MidiInputMap.h"
#include "console/masters/strips/SubMasterStrips.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/screen/ChannelsEditorDialog.h"
#include "console/setup/MidiEngineLink.h"
#include "console/core/NetFeedbackCode.h"
#include "console/views/grandmaster/GrandMasterModule.h"
#include "console/views/independents/IndependentsModule.h"
#include "companions/midiengine/MidiEngineShared.h"

#include "console/maindialog/MainDialogTapTempo.h"

namespace {

// The numbers of the map: a first number and how many follow.
constexpr int MACRO_NOTE_FIRST = 21, MACRO_NOTES = 8;
constexpr int INDEPENDENT_NUMBER_FIRST = 41, INDEPENDENT_NUMBERS = 8;
constexpr int EFFECT_SPEED_CONTROLLER_FIRST = 61, STRIP_NUMBERS = 16;
constexpr int STRIP_NUMBER_FIRST = 81;
constexpr int TRANSPORT_NUMBER_FIRST = 101, TRANSPORT_NUMBERS = 6;
constexpr int LEVEL_WHEEL_CONTROLLER = 110;
constexpr int TAP_TEMPO_NUMBER = 112;
constexpr int BLACKOUT_NOTE = 116, XOUT_BLACKOUT_NOTE = 117, FREEZE_NOTE = 118;
constexpr int TRANSPORT_CONTROL_VALUE = 127;

// Channel 16: the device controls.
constexpr int DEVICE_ENCODERS = 16;  // controllers and notes 1..16
constexpr int DEVICE_PANELS = 16;
constexpr int DEVICE_MASTER_NOTE_FIRST = 41;
constexpr int MOVER_START_NOTE_FIRST = 61;
constexpr int EDITOR_ROWS = 4;
constexpr int EDITOR_ADD_NOTE_FIRST = 91;
constexpr int EDITOR_SUBTRACT_NOTE_FIRST = 95;
constexpr int JOG_CONTROLLER = 32;
constexpr int JOG_ARM_CONTROLLER = 35;
constexpr int ROW_CONTROLLER_FIRST = 81;

bool InRange(int number, int first, int count)
{
    return number >= first && number < first + count;
}

}  // namespace

void CMainDialog::OnMidiEngineMessage(uint64_t code, int64_t lParam)
{
    if (code != MIDIMSG_SHORT_IN_RELAY)
        return;
    // Only what a MIDI port can send goes on; a damaged relay is dropped here.
    MidiInputMessage message;
    if (!UnpackMidiInput(lParam, message))
        return;
    OnMidiInput(lParam);
}

void CMainDialog::OnMidiInput(int64_t packed)
{
    CueTransport* transport = m_context.transport;
    if (transport == nullptr || transport->Show() == nullptr)
        return;
    if ((transport->midiStatusFlags.load(std::memory_order_relaxed) & MIDI_STATUS_INPUT) != MIDI_STATUS_INPUT)
        return;
    MidiInputMessage m;
    if (!UnpackMidiInput(packed, m))
        return;
    if (m.channel == MIDI_DEVICE_CONTROL_CHANNEL) {
        OnMidiDeviceControl(packed);
        return;
    }
    bool handled = false;
    bool marksActivity = true;
    const int n = m.data1;
    switch (m.kind) {
    case MIDI_KIND_NOTE_OFF:
        handled = OnMidiNoteOff(n);
        break;
    case MIDI_KIND_NOTE_ON:
        // A note-on with velocity 0 is a note-on here, as the controllers of the console send it.
        handled = OnMidiNoteOn(n);
        marksActivity = n != TAP_TEMPO_NUMBER;
        break;
    case MIDI_KIND_CONTROL:
        handled = OnMidiControl(n, m.data2);
        // The transport's manual crossfade marks its own activity; tap tempo none, nor a
        // transport controller short of its full value.
        marksActivity = n != TAP_TEMPO_NUMBER && n != MANUAL_OUT_CONTROLLER && n != MANUAL_IN_CONTROLLER &&
                        !(InRange(n, TRANSPORT_NUMBER_FIRST, TRANSPORT_NUMBERS) && m.data2 != TRANSPORT_CONTROL_VALUE);
        break;
    default:
        break;
    }
    if (handled && marksActivity)
        transport->Views().statusFlashes.Flash(STATUS_MIDI_IN);
}

bool CMainDialog::OnMidiNoteOff(int note)
{
    if (InRange(note, INDEPENDENT_NUMBER_FIRST, INDEPENDENT_NUMBERS)) {
        if (IndependentMasters* masters = m_pIndependentsDialog->Masters())
            masters->ApplyMidiCommand(note - INDEPENDENT_NUMBER_FIRST, INDEP_MIDI_NOTE_OFF, 0);
        return true;
    }
    if (InRange(note, STRIP_NUMBER_FIRST, STRIP_NUMBERS)) {
        if (SubMasterBank* bank = m_context.subMasterBank)
            bank->Strip(note - STRIP_NUMBER_FIRST).ReleaseButton();
        return true;
    }
    return false;
}

bool CMainDialog::OnMidiNoteOn(int note)
{
    CueTransport& transport = *m_context.transport;
    if (InRange(note, MACRO_NOTE_FIRST, MACRO_NOTES)) {
        StartMacroAt(transport, note - MACRO_NOTE_FIRST);
        return true;
    }
    if (InRange(note, INDEPENDENT_NUMBER_FIRST, INDEPENDENT_NUMBERS)) {
        if (IndependentMasters* masters = m_pIndependentsDialog->Masters())
            masters->ApplyMidiCommand(note - INDEPENDENT_NUMBER_FIRST, INDEP_MIDI_NOTE_ON, 0);
        return true;
    }
    if (InRange(note, STRIP_NUMBER_FIRST, STRIP_NUMBERS)) {
        if (SubMasterBank* bank = m_context.subMasterBank)
            bank->Strip(note - STRIP_NUMBER_FIRST).PressButton();
        return true;
    }
    if (InRange(note, TRANSPORT_NUMBER_FIRST, TRANSPORT_NUMBERS)) {
        RunMidiTransport(note);
        return true;
    }
    switch (note) {
    case TAP_TEMPO_NUMBER:
        TapTempoBeat(m_context, BeatFeedback::MidiOnly);
        return true;
    case BLACKOUT_NOTE:
        ToggleGrandMasterFunction(GRAND_MASTER_BLACKOUT, 0);
        return true;
    case XOUT_BLACKOUT_NOTE:
        ToggleGrandMasterFunction(GRAND_MASTER_XOUT_BLACKOUT, 0);
        return true;
    case FREEZE_NOTE:
        ToggleGrandMasterFunction(GRAND_MASTER_FREEZE, 0);
        return true;
    default:
        return false;
    }
}

bool CMainDialog::OnMidiControl(int controller, int value)
{
    CueTransport& transport = *m_context.transport;
    const int percent = MidiValuePercent(value);
    if (InRange(controller, INDEPENDENT_NUMBER_FIRST, INDEPENDENT_NUMBERS)) {
        if (IndependentMasters* masters = m_pIndependentsDialog->Masters())
            masters->ApplyMidiCommand(controller - INDEPENDENT_NUMBER_FIRST, INDEP_MIDI_CONTROL,
                                      static_cast<uint8_t>(value));
        return true;
    }
    if (InRange(controller, EFFECT_SPEED_CONTROLLER_FIRST, STRIP_NUMBERS)) {
        // The strip's speed control shows the model's speed caption, so the speed is set once.
        if (SubMasterBank* bank = m_context.subMasterBank)
            bank->Strip(controller - EFFECT_SPEED_CONTROLLER_FIRST).SetEffectSpeed(static_cast<uint16_t>(percent));
        return true;
    }
    if (InRange(controller, STRIP_NUMBER_FIRST, STRIP_NUMBERS)) {
        SetStripLevelFromMidi(controller - STRIP_NUMBER_FIRST, percent);
        return true;
    }
    if (InRange(controller, TRANSPORT_NUMBER_FIRST, TRANSPORT_NUMBERS)) {
        if (value == TRANSPORT_CONTROL_VALUE)
            RunMidiTransport(controller);
        return true;
    }
    switch (controller) {
    case LEVEL_WHEEL_CONTROLLER:
        TurnLevelWheel(value);
        return true;
    case TAP_TEMPO_NUMBER:
        TapTempoBeat(m_context, BeatFeedback::MidiOnly);
        return true;
    case GRAND_MASTER_CONTROLLER:
        ToggleGrandMasterFunction(GRAND_MASTER_LEVEL, percent);
        return true;
    case MANUAL_OUT_CONTROLLER:
    case MANUAL_IN_CONTROLLER:
        // Both faders caught: they move the crossfade; until then each is picked up at an end.
        if (transport.Views().manualIndicator.load(std::memory_order_relaxed) == 1)
            transport.MoveManualCrossfade(controller, value);
        else
            transport.ArmManualCrossfade(controller, value);
        ShowTransport();
        return true;
    default:
        return false;
    }
}

// The transport's own operations, without the buttons' feedback: MIDI never hears its own GO.
void CMainDialog::RunMidiTransport(int number)
{
    CueTransport& transport = *m_context.transport;
    switch (number) {
    case NOTE_GO:
        transport.Go();
        break;
    case NOTE_PAUSE:
        transport.Pause();
        break;
    case NOTE_BACK:
        transport.Back();
        break;
    case NOTE_SEQ_FORWARD:
        transport.StepSequenceForward();
        break;
    case NOTE_SEQ_BACK:
        transport.StepSequenceBack();
        break;
    case NOTE_RESTART:
        transport.ResetToFirstCue();
        break;
    default:
        return;
    }
    ShowTransport();
}

// A submaster level from its controller: the layer (unless the strip is audio-driven), fader and
// header as the strip's own level change makes them, the network volume feedback, then the
// content started unless a transparent load waits for the fader's 0.
void CMainDialog::SetStripLevelFromMidi(int strip, int percent)
{
    SubMasterBank* bank = m_context.subMasterBank;
    if (bank == nullptr)
        return;
    SubMasterStrip& target = bank->Strip(strip);
    target.SetFaderLevel(static_cast<uint8_t>(percent));
    bank->SendNetworkFeedback(NETFB_SUBMASTER_VOLUME, static_cast<uint8_t>(strip + 1), static_cast<uint8_t>(percent));
    // The activation alone: the level is already there, so setting it again changes nothing else.
    target.SetLevel(static_cast<uint8_t>(percent));
}

// The level wheel: the selected channels of the edited layer move by the decoded step, in the
// editor's unit; the editor then shows its current channel's new level.
void CMainDialog::TurnLevelWheel(int value)
{
    CNXChannelsEditorDialog* editor = LevelEditorPanel();
    if (editor == nullptr || !editor->IsShown())
        return;
    const int step = LevelWheelDmxStep(DecodeEndlessEncoder(EndlessEncoderMode(), value), editor->DmxUnit());
    if (step == 0)
        return;
    CueTransport& transport = *m_context.transport;
    const int channel = editor->Channel();
    uint8_t level = 0;
    {
        TransportAccess access(transport.Guard());
        LiveOutputState& live = transport.Live();
        ShiftSelectedChannelLevels(live, static_cast<int16_t>(step));
        const LevelLayer* layer = live.editLayer.load();
        if (layer != nullptr && channel >= 0 && channel < CONSOLE_CHANNELS)
            level = layer->source[channel];
    }
    // The editor's channel notice stores the level as its own and shows it in its unit.
    editor->OnConsoleCommand(CONSOLE_CMD_EDITOR_CHANNEL, (static_cast<int64_t>(channel) << 16) | level);
    NotifyLevelsEdited();
}

void CMainDialog::ToggleGrandMasterFunction(int kind, int value)
{
    const LiveOutputState& live = *m_context.live;
    int state = 0;
    switch (kind) {
    case GRAND_MASTER_LEVEL:
        state = value;
        break;
    case GRAND_MASTER_BLACKOUT:
        state = live.blackoutOn.load(std::memory_order_relaxed) ? 0 : 1;
        break;
    case GRAND_MASTER_XOUT_BLACKOUT:
        state = live.xoutBlackoutOn.load(std::memory_order_relaxed) ? 0 : 1;
        break;
    case GRAND_MASTER_FREEZE:
        state = live.freezeOn.load(std::memory_order_relaxed) ? 0 : 1;
        break;
    default:
        break;
    }
    const int32_t word = ((state & 0xFF) << 8) | (kind & 0xFF);
    if (m_pGrandMasterDialog != nullptr)
        m_pGrandMasterDialog->ApplyCommand(word);
    else
        m_context.transport->ApplyGrandMasterCommand(word);
    m_grid->DrawModeCell();
}

MidiEncoderState& CMainDialog::DeviceEncoderState()
{
    return m_context.midiLink != nullptr ? m_context.midiLink->encoder : m_ownEncoderState;
}

// The moving-light controls of channel 16. The windows are reached only through the context's
// device control entries, which their owners fill while they exist: the device control window's
// master panels and direct mover panel, the device channel editor's rows (which act only while
// the editor is shown).
void CMainDialog::OnMidiDeviceControl(int64_t packed)
{
    MidiInputMessage m;
    if (!UnpackMidiInput(packed, m) || m_context.transport == nullptr)
        return;
    MidiEncoderState& encoder = DeviceEncoderState();
    DeviceControlHooks& controls = m_context.DeviceControls;
    const int n = m.data1;
    const int value = m.data2;
    bool inTable = true;
    bool marksActivity = true;
    switch (m.kind) {
    case MIDI_KIND_NOTE_ON:
        if (const int entry = MidiEncoderStepEntry(n); entry >= 0) {
            // The encoder's (or the group's) multiplier cycles 1, 8, 64, 512.
            encoder.customStep[entry] = 1;
            const int32_t step = encoder.stepMultiplier[entry];
            encoder.stepMultiplier[entry] = step >= 512 || step < 1 ? 1 : step * 8;
            marksActivity = false;
        } else if (InRange(n, DEVICE_MASTER_NOTE_FIRST, DEVICE_PANELS)) {
            if (controls.masterButton)
                controls.masterButton(n - DEVICE_MASTER_NOTE_FIRST, true);
        } else if (InRange(n, MOVER_START_NOTE_FIRST, DEVICE_PANELS)) {
            if (controls.moverStartPause)
                controls.moverStartPause(n - MOVER_START_NOTE_FIRST);
        } else if (InRange(n, EDITOR_ADD_NOTE_FIRST, EDITOR_ROWS)) {
            if (controls.addToParameter)
                controls.addToParameter(n - EDITOR_ADD_NOTE_FIRST, value);
        } else if (InRange(n, EDITOR_SUBTRACT_NOTE_FIRST, EDITOR_ROWS)) {
            if (controls.addToParameter)
                controls.addToParameter(n - EDITOR_SUBTRACT_NOTE_FIRST, -value);
        } else {
            inTable = false;
        }
        break;
    case MIDI_KIND_NOTE_OFF:
        if (InRange(n, DEVICE_MASTER_NOTE_FIRST, DEVICE_PANELS)) {
            if (controls.masterButton)
                controls.masterButton(n - DEVICE_MASTER_NOTE_FIRST, false);
        } else if (!InRange(n, MOVER_START_NOTE_FIRST, DEVICE_PANELS)) {
            inTable = false;
        }
        break;
    case MIDI_KIND_CONTROL:
        inTable = OnMidiDeviceController(encoder, n, value);
        break;
    default:
        inTable = false;
        break;
    }
    if (inTable && marksActivity)
        m_context.transport->Views().statusFlashes.Flash(STATUS_MIDI_IN);
}

// A channel-16 controller; false for a number outside the table.
bool CMainDialog::OnMidiDeviceController(MidiEncoderState& encoder, int n, int value)
{
    DeviceControlHooks& controls = m_context.DeviceControls;
    if (InRange(n, 1, DEVICE_ENCODERS)) {
        const int decoded = DecodeEndlessEncoder(EndlessEncoderMode(), value);
        const int steps = decoded * encoder.stepMultiplier[MidiEncoderStepEntry(n)];
        // No turn, no step: the editor steps down for anything not above 0.
        if (steps != 0 && controls.stepParameter)
            controls.stepParameter((n - 1) % EDITOR_ROWS, steps);
        return true;
    }
    if (const int entry = MidiEncoderStepEntry(n); entry >= 0) {
        const int32_t step = encoder.customStep[entry] != 0 ? encoder.stepMultiplier[entry] : 1;
        const int32_t delta = DecodeEndlessEncoder(EndlessEncoderMode(), value) * step;
        if (controls.directMoverStep)
            controls.directMoverStep(entry == MIDI_ENCODER_TILT_STEP, delta);
        return true;
    }
    switch (n) {
    case JOG_CONTROLLER: {
        if (encoder.jogArmed != 0) {
            encoder.jogReference = static_cast<uint8_t>(value);
            encoder.jogArmed = 0;
        }
        const int turn = static_cast<int>((encoder.jogReference - value) * 0.125 + 0.5);
        if (InRange(encoder.selectedRow, ROW_CONTROLLER_FIRST, EDITOR_ROWS) && controls.addToParameter)
            controls.addToParameter(encoder.selectedRow - ROW_CONTROLLER_FIRST, -turn);
        return true;
    }
    case JOG_ARM_CONTROLLER:
        encoder.jogArmed = static_cast<uint8_t>(value);
        return true;
    default:
        break;
    }
    if (InRange(n, ROW_CONTROLLER_FIRST, EDITOR_ROWS)) {
        if (value != 0) {
            encoder.selectedRow = static_cast<uint8_t>(n);
            if (controls.advanceRowStep)
                controls.advanceRowStep(n - ROW_CONTROLLER_FIRST);
        }
        return true;
    }
    return false;
}

int32_t CMainDialog::EndlessEncoderMode() const
{
    if (m_context.midiLink != nullptr)
        return m_context.midiLink->endlessEncoderMode;
    const ShowObject* show = m_context.transport != nullptr ? m_context.transport->Show() : nullptr;
    return show != nullptr ? show->setup.endlessEncoderMode : 0;
}
