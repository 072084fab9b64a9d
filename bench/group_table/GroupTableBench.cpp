// The Groups Editor's table work: deleting the first of 512 groups (the groups behind it move down
// one place) beside a plain memmove and clear of the same bytes, and a group made of a 512-channel
// selection beside a plain loop copying the same levels.
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/showfile/GroupPrimitives.h"
#include "console/views/groups/GroupMaking.h"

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

// Takes a copy, as sorting reorders it. An odd count has a true middle: 201 rounds give index 100.
// No samples give 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A baseline of zero prints a ratio of 0.00 instead of dividing by it.
void Print(const char* name, double figure, double baseline, double target)
{
    std::printf("BENCH %s %.2f us ratio=%.2f target=%g\n", name, figure, baseline > 0 ? figure / baseline : 0.0,
                target);
}

}  // namespace

int main()
{
    ShowTableAreas areas{};
    if (!AllocateShowTableAreas(areas)) {
        std::fprintf(stderr, "bench_group_table: no table areas\n");
        return 1;
    }
    auto show = std::make_unique<ShowObject>();
    InitShowObject(show.get());
    CreateEmptyShow(*show, areas, nullptr, "bench");
    std::vector<GroupRecord> plain(MAX_GROUPS);
    std::vector<double> deletes, moves;
    for (int round = 0; round < 201; ++round) {
        // Fills the table again, since the delete of the round before took a group out; each round
        // so starts from the same count.
        show->groupCount = MAX_GROUPS;
        for (int i = 0; i < MAX_GROUPS; ++i)
            show->groups[i].name[0] = char('A' + i % 26);
        auto t0 = Clock::now();
        DeleteGroup(*show, 0);
        deletes.push_back(MicrosSince(t0));
        t0 = Clock::now();
        // Source and destination overlap in all but one record, which memmove allows and memcpy
        // does not. The last place is then cleared.
        std::memmove(&plain[0], &plain[1], (MAX_GROUPS - 1) * sizeof(GroupRecord));
        std::memset(&plain[MAX_GROUPS - 1], 0, sizeof(GroupRecord));
        moves.push_back(MicrosSince(t0));
    }
    Print("group_delete_front", Median(deletes), Median(moves), 1.5);

    auto live = std::make_unique<LiveOutputState>();
    InitLiveOutputState(*live);
    LevelLayer& layer = live->currentCueLayer;
    layer.scaled = 0;
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        live->channelFlags[ch].store(CHF_SELECTED);
        // The cast keeps the low byte: channel 300 gets level 44, and channels 0 and 256 both get
        // 0.
        layer.source[ch] = uint8_t(ch);
    }
    std::vector<double> makes, copies;
    GroupRecord group;
    GroupRecord copy{};
    unsigned sink = 0;
    for (int round = 0; round < 2001; ++round) {
        auto t0 = Clock::now();
        GroupFromSelection(*live, &layer, "bench", group);
        makes.push_back(MicrosSince(t0));
        // Reading one level from the result, here and after the plain copy, gives the timed work a
        // use, so the optimiser cannot drop it as dead.
        sink += group.levels[round % CONSOLE_CHANNELS];
        t0 = Clock::now();
        std::memset(&copy, 0, sizeof copy);
        for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
            // Relaxed order is enough: the flags were stored by this same thread before the rounds
            // began.
            const bool member = (live->channelFlags[ch].load(std::memory_order_relaxed) & CHF_SELECTED) != 0;
            copy.members[ch] = member;
            copy.levels[ch] = member ? layer.source[ch] : 0;
        }
        copies.push_back(MicrosSince(t0));
        sink += copy.levels[round % CONSOLE_CHANNELS];
    }
    Print("group_from_selection_512", Median(makes), Median(copies), 2);
    FreeShowTableAreas(areas);
    // The test ties the sum to the exit code, which keeps the reads above in use.
    return sink == 0xFFFFFFFF ? 2 : 0;
}
