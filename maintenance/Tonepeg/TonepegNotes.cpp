/*
 * Reduces raw MIDI messages to note-on numbers and posts them to the window held in the shared
 * NoteTarget.
 */
#include "maintenance/Tonepeg/TonepegNotes.h"

namespace tonepeg {

int NoteOnNumber(const std::vector<unsigned char>& message)
{
    // The channel nibble is masked off: hex 95 48 00 gives 72.
    if (message.size() < 3 || (message[0] & 0xF0) != 0x90)
        return -1;
    return message[1] & 0x7F;
}

void TonepegMidiInProc(double, std::vector<unsigned char>* message, void* instance)
{
    auto* target = static_cast<NoteTarget*>(instance);
    if (target == nullptr || message == nullptr || !target->receiver.load())
        return;
    const int note = NoteOnNumber(*message);
    if (note >= 0)
        ui::PostUiMessage(target->window.load(), WM_TONEPEG_NOTE, static_cast<uint64_t>(note));
}

}  // namespace tonepeg
