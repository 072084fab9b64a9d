/*
 * Walks the text once and fills one slot for each non-empty line, cutting the line into name and
 * channel at the 0x0B. ReadChannel converts the digits by hand because its view ends at the line's
 * end, not at a terminator as atoi needs.
 */
#include "console/core/MidiPortLines.h"

#include <cstring>
#include <string_view>

namespace {

// atoi's reading: leading blanks, an optional sign, digits; no digits gives 0. Saturates.
int32_t ReadChannel(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    int64_t value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        if (value < 0x80000000LL)
            value = value * 10 + (s[i] - '0');
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    if (value < INT32_MIN)
        value = INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

void ParseMidiPortLines(const char* text, std::size_t textBytes, MidiPortList& list)
{
    // These zeros also terminate the names, as the copy below leaves the last byte alone.
    std::memset(&list, 0, sizeof list);
    if (!text)
        return;
    const std::string_view all(text, strnlen(text, textBytes));
    std::size_t pos = 0;
    int count = 0;
    while (pos < all.size() && count < MIDI_PORT_SLOTS) {
        std::size_t end = all.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = all.size();
        const std::string_view line = all.substr(pos, end - pos);
        // After a CR this lands on the LF, which yields an empty line and is skipped.
        pos = end + 1;
        if (line.empty())
            continue;
        MidiPortSlot& slot = list.slots[count++];
        const std::size_t tab = line.find('\x0B');
        const std::string_view name = line.substr(0, tab);
        std::memcpy(slot.deviceName, name.data(), std::min<std::size_t>(name.size(), MIDI_PORT_NAME_BYTES - 1));
        slot.midiChannel = tab == std::string_view::npos ? 0 : ReadChannel(line.substr(tab + 1));
    }
    list.count = count;
}
