// "Get Channels from Show" over a show at every capacity (bench/common/FullShow.h), its levels on 100
// channels so that the layer can take them: the union of the channels the show uses beside one
// plain pass reading the same bytes.
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/views/layers/LayerChannelLists.h"
#include "bench/common/Figures.h"
#include "bench/common/FullShow.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MillisSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

constexpr int USED = 100;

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
    bench::FillEveryShowTable(*show, USED);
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
        sink += static_cast<unsigned>(bench::PlainShowMarks(*show, marks));
        plains.push_back(MillisSince(t0));
    }
    if (sink != 31u * 2 * USED) {
        std::fprintf(stderr, "bench_layer_fill: %u channels counted, %d expected\n", sink / 62, USED);
        FreeShowTableAreas(areas);
        return 1;
    }
    const double figure = bench::Median(fills), baseline = bench::Median(plains);
    std::printf("BENCH layer_fill_from_show %.2f ms ratio=%.2f target=2\n", figure,
                baseline > 0 ? figure / baseline : 0.0);
    FreeShowTableAreas(areas);
    return 0;
}
