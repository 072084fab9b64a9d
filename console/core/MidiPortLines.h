#pragma once
// The show's MIDI port texts: up to four lines separated by CR LF, each a device name, the
// character 0x0B and the MIDI channel in decimal.
#include <cstddef>

#include "companions/midiengine/MidiEngineShared.h"

// Fills list from text (at most textBytes bytes are read; the text may end sooner with its NUL).
// The list is cleared first. Lines split at CR and LF, empty ones skipped, four at most; a name
// longer than 39 bytes is cut, keeping its terminator; the channel is read like atoi, 0 when the
// line has no 0x0B. The count is the number of lines taken, with or without a channel.
void ParseMidiPortLines(const char* text, std::size_t textBytes, MidiPortList& list);
