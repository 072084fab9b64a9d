// A cue's channel time groups: an Add, a Modify and a Delete of a 512-channel group beside plain
// passes over the same arrays (the two cues' four time arrays and the group numbers), one pass for
// each operation.
#include "console/records/ShowObject.h"
#include "console/showfile/TimeGroupOps.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MicrosSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One pass over the channels: each channel of mask gets its group number and its four times.
void PlainPass(CueRecord& cue, CueRecord& previous, const uint8_t* mask, uint8_t number, uint16_t value)
{
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        if (mask[c] == 0)
            continue;
        cue.timeGroupOf[c] = number;
        cue.inTimes[c] = value;
        cue.inDelays[c] = value;
        previous.outTimes[c] = 0;
        previous.outDelays[c] = 0;
    }
}

}  // namespace

int main()
{
    ShowTableAreas areas{};
    if (!AllocateShowTableAreas(areas)) {
        std::fprintf(stderr, "bench_time_group_ops: no table areas\n");
        return 1;
    }
    auto show = std::make_unique<ShowObject>();
    InitShowObject(show.get());
    CreateEmptyShow(*show, areas, nullptr, "bench");
    CueRecord* const cues = show->cues.load();
    std::memset(&cues[1], 0, 2 * sizeof(CueRecord));
    cues[1].number = 1;
    cues[2].number = 2;
    show->cueCount.store(3);
    // Three groups before the one measured, so that Delete renumbers the channels behind it.
    uint8_t mask[CONSOLE_CHANNELS];
    std::memset(mask, 1, sizeof mask);
    uint8_t none[CONSOLE_CHANNELS] = {};
    TimeGroup group{};
    std::strcpy(group.name, "bench");
    group.inTime = 30;
    group.inDelay = 5;
    for (int i = 0; i < 3; ++i)
        AddTimeGroup(*show, 2, 1, group, none);
    auto plain = std::make_unique<CueRecord[]>(2);
    std::memset(plain.get(), 0, 2 * sizeof(CueRecord));
    std::vector<double> ops, passes;
    unsigned sink = 0;
    for (int round = 0; round < 2001; ++round) {
        group.inTime = static_cast<uint16_t>(1 + round % 100);
        auto t0 = Clock::now();
        int changed = AddTimeGroup(*show, 2, 1, group, mask);
        changed += ModifyTimeGroup(*show, 2, 1, 3, group, mask);
        changed += DeleteTimeGroup(*show, 2, 1, 0);
        ops.push_back(MicrosSince(t0));
        // The next round's Add finds three groups again.
        DeleteTimeGroup(*show, 2, 1, 2);
        AddTimeGroup(*show, 2, 1, group, none);
        sink += static_cast<unsigned>(changed) + cues[2].inTimes[round % CONSOLE_CHANNELS];
        t0 = Clock::now();
        PlainPass(plain[1], plain[0], mask, 4, group.inTime);
        PlainPass(plain[1], plain[0], mask, 4, group.inTime);
        PlainPass(plain[1], plain[0], mask, 3, 0);
        passes.push_back(MicrosSince(t0));
        sink += plain[1].inTimes[round % CONSOLE_CHANNELS];
    }
    const double figure = Median(ops);
    const double baseline = Median(passes);
    std::printf("BENCH time_group_ops %.2f us ratio=%.2f target=2\n", figure, baseline > 0 ? figure / baseline : 0.0);
    FreeShowTableAreas(areas);
    return sink == 0xFFFFFFFF ? 2 : 0;
}
