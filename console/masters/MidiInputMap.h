#pragma once
// The console's MIDI controller map without its actions: how a packed short message is read, the
// checks a relayed one must pass, the percent of a controller value and the endless-encoder
// steps of the level wheel. No state, no windows.
#include <cstdint>

// A short message packed in one integer: status in bits 0-7 (kind in the high nibble, channel - 1
// in the low one), data1 in bits 8-15, data2 in bits 16-23.
struct MidiInputMessage {
    uint8_t kind = 0;     // 0x80 note-off, 0x90 note-on, 0xB0 control change, ...
    uint8_t channel = 0;  // 0..15 (MIDI channel - 1)
    uint8_t data1 = 0;    // note or controller number
    uint8_t data2 = 0;    // velocity or value
};

inline constexpr uint8_t MIDI_KIND_NOTE_OFF = 0x80;
inline constexpr uint8_t MIDI_KIND_NOTE_ON = 0x90;
inline constexpr uint8_t MIDI_KIND_CONTROL = 0xB0;
// MIDI channel 16 carries the moving-light controls.
inline constexpr uint8_t MIDI_DEVICE_CONTROL_CHANNEL = 15;

// False for what no MIDI port sends: bits above 23 set, a status without its top bit or a data
// byte over 127. out is written only when true.
bool UnpackMidiInput(int64_t packed, MidiInputMessage& out);

// A controller value 0..127 as a percent 0..100 (value x 100 / 127 + 0.5, truncated); values
// outside 0..127 are clamped first.
int MidiValuePercent(int value);

// The level wheel's signed step for a controller value in the show's endless-encoder mode:
// mode 0 the value, 1 and 2 value - 64, 3 value - 128 from 65 on (else the value), any other
// mode 0.
int DecodeEndlessEncoder(int32_t mode, int value);

// The level wheel's step in the editor's unit: DMX steps as they are, percent steps as DMX steps
// (step x 255 / 100, truncated toward 0).
int LevelWheelDmxStep(int step, bool dmxUnit);
