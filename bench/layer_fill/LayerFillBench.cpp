// "Get Channels from Show" over a show at every capacity (4,095 cues past cue 0, 512 groups and
// submaster pages, 8 independents, 256 effects, 64 sequences of 2,400 frames), its levels on 100
// channels so that the layer can take them: the union of the channels the show uses beside one
// plain pass reading the same bytes.
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/views/layers/LayerChannelLists.h"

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

constexpr int USED = 100;

void FillShow(ShowObject& show)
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
        show.effects[i].channelCount = EFFECT_MAX_CHANNELS;
        for (int c = 0; c < EFFECT_MAX_CHANNELS; ++c)
            show.effects[i].channels[c] = static_cast<uint16_t>((i + c) % USED);
    }
    show.virtualSeqCount.store(MAX_VIRTUAL_SEQS);
    for (int s = 0; s < MAX_VIRTUAL_SEQS; ++s) {
        show.virtualSeqs[s].frameCount = VSEQ_MAX_FRAMES;
        for (int f = 0; f < VSEQ_MAX_FRAMES; ++f)
            show.virtualSeqs[s].frames[f][(s + f) % USED] = 9;
    }
}

// The same bytes read once, each level or member byte or-ed into its channel's mark.
unsigned PlainPass(const ShowObject& show, uint8_t (&marks)[CONSOLE_CHANNELS])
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
        for (int c = 0; c < show.effects[i].channelCount; ++c)
            marks[show.effects[i].channels[c] % CONSOLE_CHANNELS] |= 1;
    for (int s = 0; s < show.virtualSeqCount.load(); ++s)
        for (int f = 0; f < show.virtualSeqs[s].frameCount; ++f)
            orInto(show.virtualSeqs[s].frames[f]);
    unsigned used = 0;
    for (uint8_t mark : marks)
        used += mark != 0;
    return used;
}

}  // namespace

int main()
{
    ShowTableAreas areas{};
    if (!AllocateShowTableAreas(areas)) {
        std::fprintf(stderr, "bench_layer_fill: no table areas\n");
        return 1;
    }
    auto show = std::make_unique<ShowObject>();
    InitShowObject(show.get());
    CreateEmptyShow(*show, areas, nullptr, "bench");
    FillShow(*show);
    auto live = std::make_unique<LiveOutputState>();
    InitLiveOutputState(*live);

    std::vector<double> fills, plains;
    unsigned sink = 0;
    uint8_t marks[CONSOLE_CHANNELS];
    for (int round = 0; round < 31; ++round) {
        auto t0 = Clock::now();
        const ChannelSet used = UsedShowChannels(*show, live.get());
        fills.push_back(MillisSince(t0));
        sink += static_cast<unsigned>(used.count());
        t0 = Clock::now();
        sink += PlainPass(*show, marks);
        plains.push_back(MillisSince(t0));
    }
    if (sink != 31u * 2 * USED) {
        std::fprintf(stderr, "bench_layer_fill: %u channels counted, %d expected\n", sink / 62, USED);
        FreeShowTableAreas(areas);
        return 1;
    }
    const double figure = Median(fills), baseline = Median(plains);
    std::printf("BENCH layer_fill_from_show %.2f ms ratio=%.2f target=2\n", figure,
                baseline > 0 ? figure / baseline : 0.0);
    FreeShowTableAreas(areas);
    return 0;
}
