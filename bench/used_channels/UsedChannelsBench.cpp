// "All" of Used / Unused Channels over a show at every capacity (bench/common/FullShow.h, with 512
// devices and 4,096 device cues): the marks of every kind of user and the icons and
// count the list shows, beside one plain pass reading the same records.
#include "console/records/ConsoleStore.h"
#include "console/records/ShowObject.h"
#include "console/showfile/CueEditOps.h"
#include "console/views/objectseditor/UsedChannelsDialog.h"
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

constexpr int USED = 100;    // channels the levels touch
constexpr int DEVICES = 32;  // devices on channels 201..232

void FillShow(ShowObject& show, ConsoleStore& store)
{
    bench::FillEveryShowTable(show, USED);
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

// The same records read once, each level, member or output byte or-ed into its channel's mark: the
// show's tables, then each device's channel and its dimmer byte in every device cue.
int PlainPass(const ShowObject& show, const ConsoleStore& store, uint8_t (&marks)[CONSOLE_CHANNELS])
{
    bench::PlainShowMarks(show, marks);
    const DeviceCueRecord* deviceCues = show.deviceCues.load();
    for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
        const LiveDeviceRecord& device = store.devices[c];
        if (device.channel == 0)
            continue;
        marks[c] |= 1;
        for (int i = 0; i < show.deviceCueCount.load(); ++i)
            marks[c] |= deviceCues[i].levels[device.universe * 512 + device.dimmerAddress];
    }
    return bench::CountMarked(marks);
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
    const double figure = bench::Median(alls), baseline = bench::Median(plains);
    std::printf("BENCH used_channels_all %.2f ms ratio=%.2f target=2\n", figure,
                baseline > 0 ? figure / baseline : 0.0);
    FreeShowTableAreas(areas);
    return 0;
}
