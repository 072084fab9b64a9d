// Keyprobe, the MIDI check: exits with the number of MIDI devices. Only the first output with an
// excluded name comes off, and an output whose name cannot be read drops every output.
#include "companions/midiengine/MidiDevices.h"
#include "companions/midiengine/MidiEngineShared.h"

int main()
{
    using namespace midiengine;
    const int inputs = static_cast<int>(ListMidiDevices(MidiSide::Input).size());
    const std::vector<MidiDevice> outputs = ListMidiDevices(MidiSide::Output);
    const int count = static_cast<int>(outputs.size());
    for (const MidiDevice& d : outputs) {
        if (!d.nameRead)
            return inputs;
        if (IsExcludedMidiDeviceName(d.productName.c_str()))
            return inputs + count - 1;
    }
    return inputs + count;
}
