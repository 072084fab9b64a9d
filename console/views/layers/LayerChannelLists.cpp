/*
 * Serves two separate needs: it reads a typed list of layer numbers into runs, and it collects the
 * channels a show uses. Neither function keeps any state. The text is rejected or read in one
 * pass, and the channels are gathered by adding each part of the show to a single set.
 */
#include "console/views/layers/LayerChannelLists.h"

#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"

#include <algorithm>
#include <cstring>

namespace {

// Digits from pos on, saturating at LAYER_NUMBER_PAST; pos ends on the first non-digit.
int ReadBoundedNumber(std::string_view text, size_t& pos)
{
    int value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Limiting the value at each digit, and not at the end, keeps a long row of digits from
        // overflowing the int.
        value = std::min(value * 10 + (text[pos] - '0'), LAYER_NUMBER_PAST);
        ++pos;
    }
    return value;
}

// Brings a stored count into the range of its table, so a negative or oversized one cannot lead a
// loop outside it.
int Bounded(int count, int capacity)
{
    return std::clamp(count, 0, capacity);
}

// Marks every channel whose level is non-zero. Whole words first: most of a show's levels are 0.
void MarkLevels(const uint8_t* levels, ChannelSet& used)
{
    for (int word = 0; word < CONSOLE_CHANNELS; word += 8) {
        uint64_t bits;
        // Copied rather than read through a cast pointer, as the levels need not be aligned for a
        // 64-bit read. The step of 8 relies on CONSOLE_CHANNELS being a multiple of 8.
        std::memcpy(&bits, levels + word, sizeof bits);
        if (bits == 0)
            continue;
        for (int i = word; i < word + 8; ++i)
            if (levels[i] != 0)
                used.set(i);
    }
}

}  // namespace

// Parts are split at '/', and each non-empty part gives one run. "3-5/-/8" gives 3 to 5, then 3 to
// 3, then 8 to 8: a part without digits repeats the first number of the part before it, or 0 at
// the start. A run is not put in order, so "8-3" stays 8 to 3. A foreign character returns false
// with runs empty, while empty text returns true.
bool ReadLayerNumberList(std::string_view text, std::vector<LayerNumberRun>& runs)
{
    runs.clear();
    if (text.find_first_not_of("0123456789/-") != std::string_view::npos)
        return false;
    int previous = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = std::min(text.find('/', pos), text.size());
        const std::string_view part = text.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty())
            continue;
        // The numbers of the part, '-' only separating them (empty pieces are skipped).
        int numbers[2] = {previous, 0};
        int found = 0;
        size_t at = 0;
        // Stops after two numbers, so the 3 of "1-2-3" is ignored.
        while (at < part.size() && found < 2) {
            if (part[at] == '-') {
                ++at;
                continue;
            }
            numbers[found++] = ReadBoundedNumber(part, at);
        }
        previous = numbers[0];
        runs.push_back(found == 2 ? LayerNumberRun{numbers[0], numbers[1]} : LayerNumberRun{numbers[0], numbers[0]});
    }
    return true;
}

// A null live state or table adds nothing.
ChannelSet UsedShowChannels(const ShowObject& show, const LiveOutputState* live)
{
    ChannelSet used;
    if (live != nullptr)
        for (int channel = 0; channel < CONSOLE_CHANNELS; ++channel)
            if ((LoadChannelFlags(*live, channel) & CHF_DEVICE) != 0)
                used.set(channel);
    if (const CueRecord* cues = show.cues.load()) {
        const int count = Bounded(show.cueCount.load(), MAX_CUES);
        // Starts at 1, so the levels of cue 0 do not count as used.
        for (int cue = 1; cue < count; ++cue)
            MarkLevels(cues[cue].levels, used);
    }
    if (show.groups != nullptr) {
        const int count = Bounded(show.groupCount, MAX_GROUPS);
        for (int group = 0; group < count; ++group)
            for (int channel = 0; channel < CONSOLE_CHANNELS; ++channel)
                if ((show.groups[group].members[channel] & 0x1) != 0)
                    used.set(channel);
    }
    if (show.subMasterPages != nullptr) {
        const int count = Bounded(show.subMasterPageCount, MAX_SUBMASTER_PAGES);
        for (int page = 0; page < count; ++page)
            for (const SubMasterSlot& slot : show.subMasterPages[page].slots)
                if ((slot.state & (SUBSTATE_VSEQ | SUBSTATE_EFFECT)) == 0)
                    MarkLevels(slot.levels, used);
    }
    if (show.independents != nullptr)
        for (int independent = 0; independent < MAX_INDEPENDENTS; ++independent)
            MarkLevels(show.independents[independent].levels, used);
    if (show.effects != nullptr) {
        const int count = Bounded(show.effectCount.load(), MAX_EFFECTS);
        for (int effect = 0; effect < count; ++effect) {
            const EffectRecord& record = show.effects[effect];
            const int channels = Bounded(record.channelCount, EFFECT_MAX_CHANNELS);
            for (int i = 0; i < channels; ++i)
                if (record.channels[i] < CONSOLE_CHANNELS)
                    used.set(record.channels[i]);
        }
    }
    if (show.virtualSeqs != nullptr) {
        const int count = Bounded(show.virtualSeqCount.load(), MAX_VIRTUAL_SEQS);
        for (int seq = 0; seq < count; ++seq) {
            const VirtualSeqRecord& record = show.virtualSeqs[seq];
            const int frames = Bounded(record.frameCount, VSEQ_MAX_FRAMES);
            // Once every channel is marked no frame can add another, so the remaining ones are not
            // read.
            for (int frame = 0; frame < frames && !used.all(); ++frame)
                MarkLevels(record.frames[frame], used);
        }
    }
    return used;
}
