#pragma once
// The state of the MIDI controls of channel 16 (encoders, jog wheel), kept by the main dialog and
// reset whenever the MIDI ports open or close.
#include <cstdint>

inline constexpr int MIDI_ENCODER_STEPS = 18;  // controllers 1..16, the pan group, the tilt group

struct MidiEncoderState {
    uint8_t selectedRow;                         // controller 81..84 last chosen (0 none)
    uint8_t jogReference;                        // the value of the first jog message after arming
    uint8_t jogArmed;                            // non-zero: the next jog message sets jogReference
    int32_t stepMultiplier[MIDI_ENCODER_STEPS];  // 1, 8, 64 or 512
    uint8_t customStep[MIDI_ENCODER_STEPS];      // set when a note changed the multiplier
};
