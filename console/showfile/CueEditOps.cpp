/*
 * Edits the cue and device-cue tables of a show, turns cue data into short texts and marks,
 * applies level rules and works out which channels the show uses. Both deletions go through one
 * template that closes the gap in the table and then marks the show modified. A device cue is
 * examined by loading it into the store's spare frame and asking for a channel's output through
 * the patch, so that frame is state shared by the editor and the usage scan. The scan has one
 * marking function per kind of object, each or-ing its own bit into a common array.
 */
#include "console/showfile/CueEditOps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Shared by both number formatters, so a caller that needs two numbers at once has to copy the
// first text before asking for the second.
char g_numberText[32];

// Steps shared by both tables: keep the out time and delay, move the records behind down, hand
// the kept times to the record before, zero the freed slot.
template <typename Record>
int RemoveRecord(ShowObject& show, Record* records, std::atomic<int32_t>& countWord, int capacity, int index,
                 uint16_t Record::*outTime, uint16_t Record::*outDelay)
{
    // A count above the capacity is refused here, not clamped as the reading functions do, because
    // the move below would otherwise run past the table's end.
    const int count = countWord.load(std::memory_order_relaxed);
    if (records == nullptr || count <= 0 || count > capacity || index < 0 || index >= count)
        return 0;
    // Both times are read before the move, which overwrites this record with its successor.
    const uint16_t keptOutTime = records[index].*outTime;
    const uint16_t keptOutDelay = records[index].*outDelay;
    // Source and destination overlap, hence memmove. With 5 records and index 1, records 2 to 4
    // move to 1 to 3; for the last index the length is 0.
    std::memmove(records + index, records + index + 1, sizeof(Record) * static_cast<std::size_t>(count - index - 1));
    const int newCount = count - 1;
    // Stored after the move, with release order, so a thread that acquires the new count also sees
    // the moved records. The slot at newCount is cleared only once the count no longer covers it.
    countWord.store(newCount, std::memory_order_release);
    // Record 0 has none before it, so its kept times are dropped.
    if (index > 0) {
        records[index - 1].*outTime = keptOutTime;
        records[index - 1].*outDelay = keptOutDelay;
    }
    if (newCount >= 1 && newCount < capacity)
        std::memset(static_cast<void*>(records + newCount), 0, sizeof(Record));
    MarkShowModified(show);
    return 1;
}

}  // namespace

const char* FormatCueNumberText(float number)
{
    // Written as a negated test so that NaN, for which both comparisons are false, also gives the
    // empty text.
    if (!(number > 0.0F && number < 10000.0F))
        return "";
    // The range is tested before rounding: 0.04 prints as "0.0" and 9999.99 as "10000.0".
    std::snprintf(g_numberText, sizeof g_numberText, "%.1f", static_cast<double>(number));
    return g_numberText;
}

const char* FormatCueNumberAt(const ShowObject& show, int index)
{
    const CueRecord* const cues = show.cues.load(std::memory_order_relaxed);
    const int count = std::min(show.cueCount.load(std::memory_order_relaxed), MAX_CUES);
    if (cues == nullptr || index < 1 || index >= count)
        return "";
    return FormatCueNumberText(cues[index].number);
}

int DeleteCueAt(ShowObject& show, int index)
{
    // The two record types name their out time and delay differently, so the members are passed as
    // pointers and the steps stay in one place.
    return RemoveRecord(show, show.cues.load(std::memory_order_relaxed), show.cueCount, MAX_CUES, index,
                        &CueRecord::defaultOutTime, &CueRecord::defaultOutDelay);
}

int DeleteDeviceCueAt(ShowObject& show, int index)
{
    return RemoveRecord(show, show.deviceCues.load(std::memory_order_relaxed), show.deviceCueCount, MAX_DEVICE_CUES,
                        index, &DeviceCueRecord::outTime, &DeviceCueRecord::outDelay);
}

int FindEditableCueByNumber(const ShowObject& show, float number)
{
    const CueRecord* const cues = show.cues.load(std::memory_order_relaxed);
    const int count = std::min(show.cueCount.load(std::memory_order_relaxed), MAX_CUES);
    if (cues == nullptr)
        return -1;
    // Equality is exact on floats: 1.1 read from text as a float finds a stored 1.1F, but a number
    // that went through arithmetic may miss by its last bit.
    for (int i = 1; i < count; ++i)
        if (cues[i].number == number)
            return i;
    return -1;
}

void LoadDeviceCueFrame(ConsoleStore& store, const DeviceCueRecord* cue)
{
    if (cue == nullptr)
        return;
    // The whole block is cleared first, so nothing of the cue loaded before remains in it.
    std::memset(&store.spareBlock, 0, sizeof store.spareBlock);
    std::memcpy(store.spareBlock.levels, cue->levels, DEVICE_OUTPUTS);
}

// Reads whatever LoadDeviceCueFrame put in the store last, so the wanted cue has to be loaded
// first.
int DeviceChannelCueOutput(const ConsoleStore& store, int channel)
{
    if (channel < 0 || channel >= CONSOLE_CHANNELS)
        return 0;
    const LiveDeviceRecord& device = store.devices[channel];
    const int address = device.dimmerAddress;
    if (address < 0 || device.universe > 1 || address >= UNIVERSE_OUTPUTS)
        return 0;
    // The checks above keep universe to 0 or 1 and address to 0 to 511, so at stays within the
    // 1024 outputs: universe 1, address 10 gives 522.
    const int at = device.universe * UNIVERSE_OUTPUTS + address;
    int value = store.spareBlock.levels[at];
    // The fine byte is or-ed in, not added as a low byte, so the result says whether either byte
    // is up and is no 16-bit level: coarse 0 with fine 40 gives 40. The last output has no byte
    // after it.
    if (device.hasDimmerFine != 0 && at + 1 < DEVICE_OUTPUTS)
        value |= store.spareBlock.levels[at + 1];
    return value;
}

// The condition decides whether c changes at all, then the operation gives the new level; an
// unknown value of either returns c. With c 200 and v 100, adding gives 255 and subtracting 100;
// with c 50, subtracting gives 0. ApplyLevelRuleToLevels repeats these rules, so a change here
// belongs there too.
int ApplyLevelRule(int v, int c, int condition, int operation)
{
    bool apply = false;
    switch (condition) {
    case LEVEL_IF_ALWAYS:
        apply = true;
        break;
    case LEVEL_IF_ABOVE_ZERO:
        apply = c > 0;
        break;
    case LEVEL_IF_ZERO:
        apply = c == 0;
        break;
    case LEVEL_IF_LOWER:
        apply = c < v;
        break;
    case LEVEL_IF_HIGHER:
        apply = c > v;
        break;
    default:
        break;
    }
    if (!apply)
        return c;
    switch (operation) {
    case LEVEL_OP_SET:
        return v;
    case LEVEL_OP_ADD:
        return c + v >= 255 ? 255 : c + v;
    case LEVEL_OP_SUBTRACT:
        return c > v ? c - v : 0;
    default:
        return c;
    }
}

namespace {

// One condition and operation over the channels, written so that the compiler runs it on many
// bytes at once.
template <int Condition, int Operation> void RuleOverLevels(uint8_t* levels, const uint8_t* marks, int v)
{
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        const int level = levels[c];
        // One comparison tests both bits: 0x01 and 0x03 pass, while 0x00, 0x80 and 0x81 do not.
        bool apply = (marks[c] & 0x81) == 0x01;
        if constexpr (Condition == LEVEL_IF_ABOVE_ZERO)
            apply = apply && level > 0;
        else if constexpr (Condition == LEVEL_IF_ZERO)
            apply = apply && level == 0;
        else if constexpr (Condition == LEVEL_IF_LOWER)
            apply = apply && level < v;
        else if constexpr (Condition == LEVEL_IF_HIGHER)
            apply = apply && level > v;
        // v is already the answer for setting; the other two operations replace it.
        int result = v;
        if constexpr (Operation == LEVEL_OP_ADD)
            result = level + v >= 255 ? 255 : level + v;
        else if constexpr (Operation == LEVEL_OP_SUBTRACT)
            result = level > v ? level - v : 0;
        // Each byte is written, with its old level where the rule does not apply, which keeps the
        // loop free of a branch on the data.
        levels[c] = static_cast<uint8_t>(apply ? result : level);
    }
}

// Turns the run-time operation into a template argument once, outside the loop over the channels.
// An unknown operation leaves the levels as they are.
template <int Condition> void RuleOverLevelsOf(uint8_t* levels, const uint8_t* marks, int v, int operation)
{
    switch (operation) {
    case LEVEL_OP_SET:
        RuleOverLevels<Condition, LEVEL_OP_SET>(levels, marks, v);
        break;
    case LEVEL_OP_ADD:
        RuleOverLevels<Condition, LEVEL_OP_ADD>(levels, marks, v);
        break;
    case LEVEL_OP_SUBTRACT:
        RuleOverLevels<Condition, LEVEL_OP_SUBTRACT>(levels, marks, v);
        break;
    default:
        break;
    }
}

}  // namespace

void ApplyLevelRuleToLevels(uint8_t (&levels)[CONSOLE_CHANNELS], const uint8_t* marks, int v, int condition,
                            int operation)
{
    if (marks == nullptr)
        return;
    // The results are stored in bytes: without the clamp, setting to 300 would store 44. The
    // conditions see the clamped value too, so with 300 a level of 255 does not count as lower.
    v = std::clamp(v, 0, 255);
    switch (condition) {
    case LEVEL_IF_ALWAYS:
        RuleOverLevelsOf<LEVEL_IF_ALWAYS>(levels, marks, v, operation);
        break;
    case LEVEL_IF_ABOVE_ZERO:
        RuleOverLevelsOf<LEVEL_IF_ABOVE_ZERO>(levels, marks, v, operation);
        break;
    case LEVEL_IF_ZERO:
        RuleOverLevelsOf<LEVEL_IF_ZERO>(levels, marks, v, operation);
        break;
    case LEVEL_IF_LOWER:
        RuleOverLevelsOf<LEVEL_IF_LOWER>(levels, marks, v, operation);
        break;
    case LEVEL_IF_HIGHER:
        RuleOverLevelsOf<LEVEL_IF_HIGHER>(levels, marks, v, operation);
        break;
    default:
        break;
    }
}

int SetCueChannelLevel(ShowObject& show, int index, int channel, int level)
{
    CueRecord* const cues = show.cues.load(std::memory_order_relaxed);
    const int count = std::min(show.cueCount.load(std::memory_order_relaxed), MAX_CUES);
    // Cue 0 is accepted here, unlike in the number text and the search.
    if (cues == nullptr || index < 0 || index >= count || channel < 0 || channel >= CONSOLE_CHANNELS)
        return 0;
    cues[index].levels[channel] = static_cast<uint8_t>(std::clamp(level, 0, 255));
    MarkShowModified(show);
    return 1;
}

uint32_t ReadLevelFieldValue(const char* text)
{
    if (text == nullptr)
        return 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    uint64_t value = 0;
    constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
    // Stops at the first character that is not a digit: "12abc" reads 12 and "-5" reads 0.
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + static_cast<uint64_t>(*text - '0');
        // Capping after every digit keeps the next step, at most ten times the cap plus 9, far
        // inside 64 bits, so a text of any length cannot wrap.
        if (value > kMax)
            value = kMax;
    }
    return static_cast<uint32_t>(value);
}

char* TimeCellText(uint16_t tenths, char (&text)[CUE_TIME_TEXT_SIZE])
{
    return FormatCueTimeCell(tenths, text);
}

const char* CueActionsMark(const CueRecord& cue)
{
    return cue.autoSubMask != 0 || cue.midiMessageCount != 0 || cue.netMessageCount != 0 ? "A" : " ";
}

const char* CueChannelTimeMark(const CueRecord& cue)
{
    bool in = false;
    bool out = false;
    const int count = std::min<int>(cue.timeGroupCount, CUE_TIME_GROUPS);
    for (int i = 0; i < count; ++i) {
        const TimeGroup& group = cue.timeGroups[i];
        // An entry counts for one side only, the in side first: a single entry with both an in and
        // an out time gives "I", and "IO" takes two entries.
        if (group.inTime != 0 || group.inDelay != 0)
            in = true;
        else if (group.outTime != 0 || group.outDelay != 0)
            out = true;
    }
    return in && out ? "IO" : in ? "I" : out ? "O" : "";
}

// Indexed by UsageEntry, so the order has to follow that enum. A text too many does not compile,
// but one too few leaves a null pointer at the end.
const char* const USAGE_ENTRY_NAMES[USAGE_ENTRY_COUNT] = {"All",          "Cues",    "Groups",      "SubMasters",
                                                          "Independents", "Effects", "VirtualSeqs", "Devices"};

namespace {

// The union of many rows of levels: each row is or-ed into a local array, which no record can
// overlap, a vector at a time, and the channels are marked once at the end. A full show's sequence
// frames alone are 78 million bytes: a test per byte would cost several times their reading.
class LevelsUnion {
public:
    void Add(const uint8_t* levels)
    {
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            m_any[c] |= levels[c];
    }
    // Or-ed into marks, so the bits that other kinds of object set before are kept.
    void MarkInto(uint8_t bit, uint8_t (&marks)[CONSOLE_CHANNELS]) const
    {
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            marks[c] |= m_any[c] != 0 ? bit : 0;
    }

private:
    uint8_t m_any[CONSOLE_CHANNELS] = {};
};

void MarkCues(const ShowObject& show, uint8_t (&marks)[CONSOLE_CHANNELS])
{
    const CueRecord* const cues = show.cues.load(std::memory_order_relaxed);
    const int count = std::min(show.cueCount.load(std::memory_order_relaxed), MAX_CUES);
    if (cues == nullptr)
        return;
    LevelsUnion used;
    // Starts at 1, so the levels of cue 0 never mark a channel.
    for (int i = 1; i < count; ++i)
        used.Add(cues[i].levels);
    used.MarkInto(USAGE_CUE, marks);
}

void MarkGroups(const ShowObject& show, uint8_t (&marks)[CONSOLE_CHANNELS])
{
    if (show.groups == nullptr)
        return;
    const int count = std::clamp(show.groupCount, 0, MAX_GROUPS);
    // Only the lowest bit of a member byte means membership here; the other bits are ignored.
    for (int g = 0; g < count; ++g)
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            marks[c] |= static_cast<uint8_t>((show.groups[g].members[c] & 1) != 0 ? USAGE_GROUP : 0);
}

void MarkSubMasters(const ShowObject& show, uint8_t (&marks)[CONSOLE_CHANNELS])
{
    if (show.subMasterPages == nullptr)
        return;
    const int count = std::clamp(show.subMasterPageCount, 0, MAX_SUBMASTER_PAGES);
    LevelsUnion used;
    for (int p = 0; p < count; ++p)
        for (const SubMasterSlot& slot : show.subMasterPages[p].slots)
            if ((slot.state & (SUBSTATE_VSEQ | SUBSTATE_EFFECT)) == 0)
                used.Add(slot.levels);
    used.MarkInto(USAGE_SUBMASTER, marks);
}

void MarkIndependents(const ShowObject& show, uint8_t (&marks)[CONSOLE_CHANNELS])
{
    if (show.independents == nullptr)
        return;
    LevelsUnion used;
    // There is no count to go by: every independent is read, and one whose levels are all zero
    // marks nothing.
    for (int i = 0; i < MAX_INDEPENDENTS; ++i)
        used.Add(show.independents[i].levels);
    used.MarkInto(USAGE_INDEPENDENT, marks);
}

void MarkEffects(const ShowObject& show, uint8_t (&marks)[CONSOLE_CHANNELS])
{
    if (show.effects == nullptr)
        return;
    const int count = std::clamp(show.effectCount.load(std::memory_order_relaxed), 0, MAX_EFFECTS);
    for (int e = 0; e < count; ++e) {
        const EffectRecord& effect = show.effects[e];
        const int steps = std::min<int>(effect.stepCount, EFFECT_MAX_STEPS);
        const int channels = std::min<int>(effect.channelCount, EFFECT_MAX_CHANNELS);
        for (int s = 0; s < steps; ++s)
            for (int k = 0; k < channels; ++k)
                if (effect.stepLevels[s][k] != 0 && effect.channels[k] < CONSOLE_CHANNELS)
                    marks[effect.channels[k]] |= USAGE_EFFECT;
    }
}

void MarkSequences(const ShowObject& show, uint8_t (&marks)[CONSOLE_CHANNELS])
{
    if (show.virtualSeqs == nullptr)
        return;
    const int count = std::clamp(show.virtualSeqCount.load(std::memory_order_relaxed), 0, MAX_VIRTUAL_SEQS);
    LevelsUnion used;
    for (int v = 0; v < count; ++v) {
        const VirtualSeqRecord& seq = show.virtualSeqs[v];
        const int frames = std::clamp(seq.frameCount, 0, VSEQ_MAX_FRAMES);
        for (int f = 0; f < frames; ++f)
            used.Add(seq.frames[f]);
    }
    used.MarkInto(USAGE_SEQUENCE, marks);
}

void MarkDevices(const ConsoleStore& store, uint8_t (&marks)[CONSOLE_CHANNELS])
{
    // The index c is the console channel; the record's channel field only tells whether the entry
    // is in use.
    for (int c = 0; c < CONSOLE_CHANNELS; ++c)
        if (store.devices[c].channel != 0)
            marks[c] |= USAGE_DEVICE;
}

void MarkDeviceCues(const ShowObject& show, ConsoleStore& store, uint8_t (&marks)[CONSOLE_CHANNELS])
{
    const DeviceCueRecord* const cues = show.deviceCues.load(std::memory_order_relaxed);
    const int count = std::min(show.deviceCueCount.load(std::memory_order_relaxed), MAX_DEVICE_CUES);
    if (cues == nullptr)
        return;
    for (int i = 0; i < count; ++i) {
        // Overwrites the store's frame for each cue, so after the scan it holds the last device
        // cue. An editor showing another one has to load it again.
        LoadDeviceCueFrame(store, &cues[i]);
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            if (DeviceChannelCueOutput(store, c) != 0)
                marks[c] |= USAGE_DEVICE;
    }
}

}  // namespace

// An entry outside the enum matches none of the tests and gives cleared marks and 0.
int ComputeUsageMarks(const ShowObject& show, ConsoleStore& store, int entry, uint8_t (&marks)[CONSOLE_CHANNELS])
{
    std::memset(marks, 0, sizeof marks);
    const bool all = entry == USAGE_ENTRY_ALL;
    if (all || entry == USAGE_ENTRY_CUES)
        MarkCues(show, marks);
    if (all || entry == USAGE_ENTRY_GROUPS)
        MarkGroups(show, marks);
    if (all || entry == USAGE_ENTRY_SUBMASTERS)
        MarkSubMasters(show, marks);
    if (all || entry == USAGE_ENTRY_INDEPENDENTS)
        MarkIndependents(show, marks);
    if (all || entry == USAGE_ENTRY_EFFECTS)
        MarkEffects(show, marks);
    if (all || entry == USAGE_ENTRY_SEQUENCES)
        MarkSequences(show, marks);
    if (all || entry == USAGE_ENTRY_DEVICES)
        MarkDevices(store, marks);
    // Device cues set USAGE_DEVICE even when only cues are asked for, so that result can hold two
    // different bits. One shared test runs this slowest kind of lookup, a patch lookup per cue and
    // channel, once for All.
    if (all || entry == USAGE_ENTRY_CUES || entry == USAGE_ENTRY_DEVICES)
        MarkDeviceCues(show, store, marks);
    // Counts channels, not bits: one used by both a cue and a device adds 1.
    int used = 0;
    for (uint8_t mark : marks)
        used += mark != 0 ? 1 : 0;
    return used;
}
