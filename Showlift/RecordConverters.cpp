// The record conversions of the upgrade chain, each a function of the input bytes alone.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Showlift/ShowUpgrade.h"
#include "console/records/DeviceRecords.h"

namespace showlift {
namespace {

// Takes the input offset before the output offset and checks no bounds. Both buffers must hold
// their full records and must not overlap.
void Copy(const uint8_t* in, std::size_t from, uint8_t* out, std::size_t to, std::size_t size)
{
    std::memcpy(out + to, in + from, size);
}

// Copies the text of a field up to its terminator (at most fieldSize - 1 characters, so that the
// target always ends in one) into a target field that is already zero.
void CopyText(const uint8_t* in, std::size_t from, std::size_t fieldSize, uint8_t* out, std::size_t to,
              std::size_t targetSize)
{
    // The smaller field sets the limit: an 18-byte name going into 20 bytes keeps at most 17
    // characters. The scan therefore stays inside the source field even when it holds no
    // terminator.
    const std::size_t limit = std::min(fieldSize, targetSize) - 1;
    std::size_t length = 0;
    while (length < limit && in[from + length] != 0)
        ++length;
    std::memcpy(out + to, in + from, length);
}

template <class T> T Load(const uint8_t* in, std::size_t at)
{
    T value;
    // Goes through memcpy because many offsets are not aligned for T, and a cast pointer would be
    // undefined there.
    std::memcpy(&value, in + at, sizeof value);
    return value;
}

template <class T> void Store(uint8_t* out, std::size_t at, T value)
{
    std::memcpy(out + at, &value, sizeof value);
}

// A count above the four entries a record has room for becomes 4, which keeps the entry copies
// sized by it inside both records.
uint32_t EntryCount(uint32_t count)
{
    return std::min<uint32_t>(count, OLD_CUE_ENTRIES);
}

// "<text>\v<number + 1>\r\n" into the zeroed field; a text too long is cut, its terminator kept.
void RewriteSetupText(const uint8_t* in, uint8_t* out, std::size_t textAt, std::size_t numberAt)
{
    // The extra byte ends the text for %s when all 264 bytes of the field are in use.
    char text[SETUP_TEXT_SIZE + 1] = {};
    std::memcpy(text, in + textAt, SETUP_TEXT_SIZE);
    // Widened before the addition, so 2147483647 gives 2147483648 instead of overflowing.
    const int64_t number = int64_t{Load<int32_t>(in, numberAt)} + 1;
    char formatted[SETUP_TEXT_SIZE] = {};
    // At most 263 characters are written. A text of 259 with number 41 keeps "\v42\r" and loses
    // the line feed; a text of 263 leaves no room for the number at all.
    std::snprintf(formatted, sizeof formatted, "%s\v%lld\r\n", text, static_cast<long long>(number));
    std::memset(out + textAt, 0, SETUP_TEXT_SIZE);
    std::memcpy(out + textAt, formatted, std::strlen(formatted));
    // The number now lives in the text, so its own field is cleared.
    Store<int32_t>(out, numberAt, 0);
}

}  // namespace

// The layouts agree up to 4652, so these parts keep their offsets. What the older cue lacks, from
// the third block to the entries, stays zero.
void ConvertCue4688To4764(const uint8_t* in, uint8_t* out)
{
    std::memset(out, 0, sizeof(CueRecord4764));
    Copy(in, 0, out, 0, 4612);
    CopyText(in, 4612, 26, out, 4612, 26);
    Copy(in, 4638, out, 4638, 10);
    Copy(in, 4648, out, 4648, 4);
    // The byte grows to an int16 without a sign, so 200 stays 200.
    Store<int16_t>(out, 4652, static_cast<int16_t>(in[4652]));
    Copy(in, 4654, out, 4654, 32);
}

// Rebuilds a cue in its own layout from the fields that count. Bytes behind the text's terminator,
// the reserved pair at 4718 and entries beyond the count come out as zero.
void CleanCue4764(const uint8_t* in, uint8_t* out)
{
    std::memset(out, 0, sizeof(CueRecord4764));
    Copy(in, 0, out, 0, 4612);
    CopyText(in, 4612, 26, out, 4612, 26);
    Copy(in, 4638, out, 4638, 10);
    Copy(in, 4648, out, 4648, 4);
    Copy(in, 4652, out, 4652, 2);
    Copy(in, 4654, out, 4654, 64);
    Copy(in, 4720, out, 4720, 4);
    Copy(in, 4724, out, 4724, 16);
    Copy(in, 4740, out, 4740, 4);
    const uint32_t count = EntryCount(Load<uint32_t>(in, 4744));
    Store<uint32_t>(out, 4744, count);
    Copy(in, 4748, out, 4748, count * sizeof(OldCueEntry));
}

// The time groups now stand between the times and the text, so the text moves from 4612 to 9478
// and the rest follows. The group fields stay zero here; ApplyChannelTimes fills them and so has
// to run afterwards, since this call clears the whole record.
void ConvertCue4764To9632(const uint8_t* in, uint8_t* out)
{
    std::memset(out, 0, sizeof(CueRecord9632));
    Copy(in, 0, out, 0, 4612);
    CopyText(in, 4612, 26, out, 9478, 26);
    Copy(in, 4638, out, 9504, 10);
    Copy(in, 4648, out, 9516, 4);
    Copy(in, 4652, out, 9520, 2);
    Copy(in, 4654, out, 9522, 64);
    Copy(in, 4720, out, 9588, 4);
    Copy(in, 4724, out, 9592, 16);
    Copy(in, 4740, out, 9608, 4);
    const uint32_t count = EntryCount(Load<uint32_t>(in, 4744));
    Store<uint32_t>(out, 9612, count);
    Copy(in, 4748, out, 9616, count * sizeof(OldCueEntry));
}

// Changes a 9632-byte cue in place. It sets timeGroupOf for member channels and leaves the others
// alone, so the map must be zero on entry.
void ApplyChannelTimes(uint8_t* cue, int cueIndex, float previousNumber, const uint8_t* channelTimes,
                       std::size_t channelTimeCount)
{
    const float number = Load<float>(cue, 0);
    int groups = 0;
    // The first cue has no step leading to it, and a cue numbered zero or below takes no groups
    // either; both end with a count of 0.
    if (cueIndex > 0 && number > 0.0f) {
        for (std::size_t r = 0; r < channelTimeCount && groups < CUE_TIME_GROUPS; ++r) {
            const uint8_t* record = channelTimes + r * sizeof(ChannelTimeRecord);
            // The numbers are compared exactly as floats: a record belongs here when it leads from
            // the previous cue to this one.
            if (Load<float>(record, 32) != number || Load<float>(record, 28) != previousNumber)
                continue;
            uint8_t* group = cue + offsetof(CueRecord9632, timeGroups) + std::size_t(groups) * sizeof(TimeGroup);
            // Clears the 26-byte name, as CopyText needs; the four times behind it are overwritten
            // in full.
            std::memset(group, 0, 26);
            CopyText(record, 0, CHANNEL_TIME_TEXT_MAX + 1, group, 0, 26);
            Copy(record, 548, group, 26, 8);
            // Channels store the group's index plus one, because 0 means no group. A later record
            // overwrites an earlier one on a shared channel.
            for (int channel = 0; channel < 512; ++channel)
                if (record[36 + channel] != 0)
                    cue[offsetof(CueRecord9632, timeGroupOf) + channel] = static_cast<uint8_t>(groups + 1);
            ++groups;
        }
    }
    cue[offsetof(CueRecord9632, timeGroupCount)] = static_cast<uint8_t>(groups);
}

// Four bytes come in at 9520, so what followed there moves up by four. The pairs at 9514 and 9586
// are not copied and stay zero.
void ConvertCue9632To9636(const uint8_t* in, uint8_t* out)
{
    std::memset(out, 0, sizeof(CueRecord));
    Copy(in, 0, out, 0, 9514);
    Copy(in, 9516, out, 9516, 4);
    Copy(in, 9520, out, 9524, 66);  // the int16 and the four blocks
    Copy(in, 9588, out, 9592, 44);  // the value, the block, the value, the entries
}

// Expects a cue already in the current 9636-byte layout, since it uses the CueRecord offsets.
void MakeDeviceCueFromCue(const uint8_t* cue, uint8_t* deviceCue)
{
    std::memset(deviceCue, 0, sizeof(DeviceCueRecord));
    Copy(cue, 0, deviceCue, offsetof(DeviceCueRecord, number), 4);
    CopyText(cue, offsetof(CueRecord, text), 26, deviceCue, offsetof(DeviceCueRecord, name), 26);
    // The ten bytes run on past defaultInTime into the fields behind it.
    Copy(cue, offsetof(CueRecord, defaultInTime), deviceCue, offsetof(DeviceCueRecord, inTime), 10);
    Store<int32_t>(deviceCue, offsetof(DeviceCueRecord, recordMode), 3);
}

void ConvertSubMasterPage4258To8596(const uint8_t* in, uint8_t* out)
{
    std::memset(out, 0, sizeof(SubMasterPage));
    CopyText(in, 0, 18, out, 0, 20);
    // The eight old slots fill the first eight of the new page; what follows them stays zero.
    for (int slot = 0; slot < 8; ++slot) {
        const uint8_t* from = in + offsetof(SubMasterPage4258, slots) + slot * sizeof(SubMasterSlot530);
        uint8_t* to = out + offsetof(SubMasterPage, slots) + slot * sizeof(SubMasterSlot);
        CopyText(from, 0, 9, to, 0, 9);
        Copy(from, 9, to, 9, 512);
        // An unsigned byte becomes an int32 at an aligned offset, which is why the slot grows and
        // the values behind it move to 530.
        Store<int32_t>(to, 524, from[521]);
        to[528] = from[522];
        Copy(from, 524, to, 530, 6);
    }
}

void ConvertIndependents2128To4256(const uint8_t* in, uint8_t* out)
{
    std::memcpy(out, in, INDEPENDENTS_2128);
    std::memset(out + INDEPENDENTS_2128, 0, INDEPENDENTS_4256 - INDEPENDENTS_2128);
}

void RewriteSetupShowTexts(const uint8_t* in, uint8_t* out)
{
    std::memcpy(out, in, SETUP_SHOW_1700);
    RewriteSetupText(in, out, SETUP_TEXT1, SETUP_TEXT1_NUMBER);
    RewriteSetupText(in, out, SETUP_TEXT2, SETUP_TEXT2_NUMBER);
}

// Three int32 constants go in at 640, so the 1060 bytes from there on move up by 12, to end at
// 1712. The gaps at 2 and 26 are left zero.
void ConvertSetupShow1700To1712(const uint8_t* in, uint8_t* out)
{
    std::memset(out, 0, sizeof(SetupShow));
    Copy(in, 0, out, 0, 2);
    Copy(in, 4, out, 4, 22);     // five int32 and the int16 at 24
    Copy(in, 28, out, 28, 612);  // up to the two blocks
    Store<int32_t>(out, 640, 20);
    Store<int32_t>(out, 644, 5);
    Store<int32_t>(out, 648, 10);
    Copy(in, 640, out, 652, 1060);
}

void ConvertAutoOnlyCue152To168(const uint8_t* in, uint8_t* out)
{
    std::memset(out, 0, sizeof(AutoOnlyCue168));
    Copy(in, 0, out, 0, 4);
    CopyText(in, 4, 26, out, 4, 26);
    Copy(in, 30, out, 30, 4);
    Copy(in, 36, out, 36, 4);
    Copy(in, 40, out, 40, 66);  // the int16 and the four blocks
    // Ends at 132, so the old tail is dropped and the entry count behind it stays zero.
    Copy(in, 108, out, 108, 24);
}

void CleanAutoOnlyCue168(const uint8_t* in, uint8_t* out)
{
    // Both layouts share their first 132 bytes, so the older conversion cleans that part; the
    // entries and last block follow.
    ConvertAutoOnlyCue152To168(in, out);
    const uint32_t count = EntryCount(Load<uint32_t>(in, 132));
    Store<uint32_t>(out, 132, count);
    Copy(in, 136, out, 136, count * sizeof(OldCueEntry));
    Copy(in, 152, out, 152, 16);
}

void NumberLayerChannels(const uint8_t* in, uint8_t* out)
{
    std::memcpy(out, in, LAYER_CHANNELS_PAYLOAD);
    // The clamp bounds the loop: -5 numbers no cell and 200 numbers 128. The count in the output
    // stays as read.
    const int32_t count = std::clamp(Load<int32_t>(in, 0), 0, MAX_LAYER_CELLS);
    for (int i = 0; i < count; ++i) {
        uint8_t* entry = out + 4 + i * sizeof(LayerCell);
        entry[offsetof(LayerCell, placed)] = 1;
        entry[offsetof(LayerCell, cellIndex)] = static_cast<uint8_t>(i);
    }
}

// An old entry becomes the first four bytes of a new one, so entry 3 goes from 12 to 24. The other
// four bytes and the entries from 512 on are zero.
void ConvertPatch512x4To1024x8(const uint8_t* in, uint8_t* out)
{
    std::memset(out, 0, PATCH_ENTRY_COUNT * sizeof(PatchEntry));
    for (int i = 0; i < OLD_PATCH_ENTRIES; ++i)
        Copy(in, i * sizeof(PatchEntry4), out, i * sizeof(PatchEntry), sizeof(PatchEntry4));
}

void ConvertChannelStatesToInt32(const uint8_t* in, uint8_t* out)
{
    for (int i = 0; i < CONSOLE_CHANNELS; ++i)
        Store<int32_t>(out, i * 4, in[i]);
}

uint8_t PercentToDmx(uint8_t percent)
{
    if (percent == 0)
        return 0;
    // floor(v * 255 / 100 + 0.5) in whole numbers; a value above 100 percent is full.
    return static_cast<uint8_t>(std::min(255, (percent * 510 + 100) / 200));
}

void ConvertEffect1106To1236(const uint8_t* in, uint8_t* out)
{
    std::memset(out, 0, sizeof(EffectRecord));
    Copy(in, 0, out, 0, OLD_EFFECT_SIZE);
    // The old record has one time for the whole effect. It is read from the input because the
    // field at 1104 is then set to 100, and it is repeated for each step from 1108 on.
    const int16_t stepTime = Load<int16_t>(in, 1104);
    Store<int16_t>(out, 1104, 100);
    // The step count is a byte from the input, so it is limited to what the step table can hold.
    const int steps = std::min<int>(in[1037], EFFECT_MAX_STEPS);
    for (int i = 0; i < steps; ++i)
        Store<int32_t>(out, 1108 + i * 4, stepTime);
}

const std::array<uint8_t, 384>& LibraryConnectBlock()
{
    // The connection settings a show starts with after the upgrade: a marked, versioned block
    // with every connection off.
    static const std::array<uint8_t, 384> block = [] {
        std::array<uint8_t, 384> b{};
        constexpr char mark[] = "Brevantor connection";
        // The mark is copied without its terminator; its 20 characters end well before the version
        // at 32, with zeros between.
        std::memcpy(b.data(), mark, sizeof mark - 1);
        Store<int32_t>(b.data(), 32, 1);  // layout version of the block
        return b;
    }();
    return block;
}

}  // namespace showlift
