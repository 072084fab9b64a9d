// "All" of Used / Unused Channels over a show at every capacity (4,095 cues past cue 0, 512 groups
// and submaster pages, 8 independents, 256 effects of 32 steps by 32 channels, 64 sequences of
// 2,400 frames, 512 devices, 4,096 device cues): the marks of every kind of user and the icons and
// count the list shows, beside one plain pass reading the same records.
#include "console/records/ConsoleStore.h"
#include "console/records/ShowObject.h"
#include "console/showfile/CueEditOps.h"
#include "console/views/objectseditor/UsedChannelsDialog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MillisSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

constexpr int USED = 100;    // channels the levels touch
constexpr int DEVICES = 32;  // devices on channels 201..232

void FillShow(ShowObject& show, ConsoleStore& store)
{
    show.cueCount.store(MAX_CUES);
    CueRecord* cues = show.cues.load();
    for (int i = 0; i < MAX_CUES; ++i)
        cues[i].levels[i % USED] = 1 + i % 250;
    show.groupCount = MAX_GROUPS;
    for (int i = 0; i < MAX_GROUPS; ++i)
        show.groups[i].members[i % USED] = 1;
    show.subMasterPageCount = MAX_SUBMASTER_PAGES;
    for (int page = 0; page < MAX_SUBMASTER_PAGES; ++page)
        for (int slot = 0; slot < SUBMASTER_STRIPS; ++slot)
            show.subMasterPages[page].slots[slot].levels[(page + slot) % USED] = 7;
    for (int i = 0; i < MAX_INDEPENDENTS; ++i)
        show.independents[i].levels[i] = 3;
    show.effectCount.store(MAX_EFFECTS);
    for (int i = 0; i < MAX_EFFECTS; ++i) {
        EffectRecord& effect = show.effects[i];
        effect.channelCount = EFFECT_MAX_CHANNELS;
        effect.stepCount = EFFECT_MAX_CHANNELS;
        for (int c = 0; c < EFFECT_MAX_CHANNELS; ++c) {
            effect.channels[c] = static_cast<uint16_t>((i + c) % USED);
            for (int s = 0; s < EFFECT_MAX_CHANNELS; ++s)
                effect.stepLevels[s][c] = static_cast<uint8_t>((s + c) % 2);
        }
    }
    show.virtualSeqCount.store(MAX_VIRTUAL_SEQS);
    for (int s = 0; s < MAX_VIRTUAL_SEQS; ++s) {
        show.virtualSeqs[s].frameCount = VSEQ_MAX_FRAMES;
        for (int f = 0; f < VSEQ_MAX_FRAMES; ++f)
            show.virtualSeqs[s].frames[f][(s + f) % USED] = 9;
    }
    for (int d = 0; d < DEVICES; ++d) {
        LiveDeviceRecord& device = store.devices[200 + d];
        device.channel = 201 + d;
        device.universe = 0;
        device.dimmerAddress = d * 8;
    }
    show.deviceCueCount.store(MAX_DEVICE_CUES);
    DeviceCueRecord* deviceCues = show.deviceCues.load();
    for (int i = 0; i < MAX_DEVICE_CUES; ++i)
        deviceCues[i].levels[(i % DEVICES) * 8] = 200;
}

// The same records read once, each level, member or output byte or-ed into its channel's mark.
int PlainPass(const ShowObject& show, const ConsoleStore& store, uint8_t (&marks)[CONSOLE_CHANNELS])
{
    std::memset(marks, 0, sizeof marks);
    const auto orInto = [&marks](const uint8_t* levels) {
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            marks[c] |= levels[c];
    };
    const CueRecord* cues = show.cues.load();
    for (int i = 1; i < show.cueCount.load(); ++i)
        orInto(cues[i].levels);
    for (int i = 0; i < show.groupCount; ++i)
        orInto(show.groups[i].members);
    for (int page = 0; page < show.subMasterPageCount; ++page)
        for (const SubMasterSlot& slot : show.subMasterPages[page].slots)
            orInto(slot.levels);
    for (int i = 0; i < MAX_INDEPENDENTS; ++i)
        orInto(show.independents[i].levels);
    for (int i = 0; i < show.effectCount.load(); ++i)
        for (int s = 0; s < show.effects[i].stepCount; ++s)
            for (int c = 0; c < show.effects[i].channelCount; ++c)
                marks[show.effects[i].channels[c] % CONSOLE_CHANNELS] |= show.effects[i].stepLevels[s][c];
    for (int s = 0; s < show.virtualSeqCount.load(); ++s)
        for (int f = 0; f < show.virtualSeqs[s].frameCount; ++f)
            orInto(show.virtualSeqs[s].frames[f]);
    const DeviceCueRecord* deviceCues = show.deviceCues.load();
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        const LiveDeviceRecord& device = store.devices[c];
        if (device.channel == 0)
            continue;
        marks[c] |= 1;
        for (int i = 0; i < show.deviceCueCount.load(); ++i)
            marks[c] |= deviceCues[i].levels[device.universe * 512 + device.dimmerAddress];
    }
    int used = 0;
    for (uint8_t mark : marks)
        used += mark != 0;
    return used;
}

// What "All" does: the marks, then each channel's icon and the count.
int AllEntry(const ShowObject& show, ConsoleStore& store, uint8_t (&marks)[CONSOLE_CHANNELS],
             int (&icons)[CONSOLE_CHANNELS])
{
    ComputeUsageMarks(show, store, USAGE_ENTRY_ALL, marks);
    int used = 0;
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        icons[c] = UsedChannelIcon(marks[c]);
        used += icons[c] != USED_ICON_UNUSED;
    }
    return used;
}

}  // namespace

int main()
{
    ShowTableAreas areas{};
    if (!AllocateShowTableAreas(areas)) {
        std::fprintf(stderr, "bench_used_channels: no table areas\n");
        return 1;
    }
    auto show = std::make_unique<ShowObject>();
    InitShowObject(show.get());
    CreateEmptyShow(*show, areas, nullptr, "bench");
    auto store = std::make_unique<ConsoleStore>();
    InitConsoleStore(*store);
    FillShow(*show, *store);

    std::vector<double> alls, plains;
    uint8_t marks[CONSOLE_CHANNELS];
    int icons[CONSOLE_CHANNELS];
    const int expected = USED + DEVICES;
    for (int round = 0; round < 15; ++round) {
        auto t0 = Clock::now();
        const int used = AllEntry(*show, *store, marks, icons);
        alls.push_back(MillisSince(t0));
        t0 = Clock::now();
        const int plain = PlainPass(*show, *store, marks);
        plains.push_back(MillisSince(t0));
        if (used != expected || plain != expected) {
            std::fprintf(stderr, "bench_used_channels: %d and %d channels used, %d expected\n", used, plain, expected);
            FreeShowTableAreas(areas);
            return 1;
        }
    }
    const double figure = Median(alls), baseline = Median(plains);
    std::printf("BENCH used_channels_all %.2f ms ratio=%.2f target=2\n", figure,
                baseline > 0 ? figure / baseline : 0.0);
    FreeShowTableAreas(areas);
    return 0;
}
