#pragma once
// The state of the MIDI controls of channel 16 (encoders, jog wheel), kept by the main dialog and
// reset whenever the MIDI ports open or close.
#include <cstdint>

inline constexpr int MIDI_ENCODER_STEPS = 18;      // controllers 1..16, the pan group, the tilt group
inline constexpr int MIDI_ENCODER_PAN_STEP = 16;   // controllers and notes 21..24
inline constexpr int MIDI_ENCODER_TILT_STEP = 17;  // controllers and notes 25..28

// The entry of stepMultiplier and customStep that a channel-16 note or controller number uses:
// n - 1 for the parameter encoders 1..16, the pan group's for 21..24, the tilt group's for 25..28;
// -1 for any other number.
constexpr int MidiEncoderStepEntry(int number)
{
    if (number >= 1 && number <= 16)
        return number - 1;
    if (number >= 21 && number <= 24)
        return MIDI_ENCODER_PAN_STEP;
    if (number >= 25 && number <= 28)
        return MIDI_ENCODER_TILT_STEP;
    return -1;
}

struct MidiEncoderState {
    uint8_t selectedRow;                         // controller 81..84 last chosen (0 none)
    uint8_t jogReference;                        // the value of the first jog message after arming
    uint8_t jogArmed;                            // non-zero: the next jog message sets jogReference
    int32_t stepMultiplier[MIDI_ENCODER_STEPS];  // 1, 8, 64 or 512
    uint8_t customStep[MIDI_ENCODER_STEPS];      // set when a note changed the multiplier
};

// Every step multiplier 1, no custom step, no row, the jog not armed.
constexpr MidiEncoderState InitialMidiEncoderState()
{
    MidiEncoderState state{};
    for (int i = 0; i < MIDI_ENCODER_STEPS; ++i)
        state.stepMultiplier[i] = 1;
    return state;
}
