#pragma once
// What the chart's MIDI callback does on RtMidi's thread: it never waits for the window, it only
// posts the number of a note-on (any channel, velocity 0 too) to the dialog, whose thread selects
// the convention and fills the list.
#include "ui/WindowHandle.h"

#include <atomic>
#include <vector>

namespace tonepeg {

// The message the dialog receives, with the note number as wParam.
inline constexpr ui::MessageId WM_TONEPEG_NOTE = 0x8000 + 0x104;

// The note number of a note-on message; -1 for anything else.
int NoteOnNumber(const std::vector<unsigned char>& message);

// The callback's instance data: the dialog and whether it is in receiver mode.
struct NoteTarget {
    std::atomic<ui::WindowHandle> window{ui::kNoWindow};
    std::atomic<bool> receiver{false};
};

// RtMidi's input callback; instance is a NoteTarget.
void TonepegMidiInProc(double timeStamp, std::vector<unsigned char>* message, void* instance);

}  // namespace tonepeg
