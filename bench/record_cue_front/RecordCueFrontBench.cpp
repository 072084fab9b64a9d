// A cue recorded at the stage in front of 4,000 others (the whole table moves up one record),
// beside a plain memmove of the same bytes in a buffer of the same size. Medians of rounds; the
// ratio is ours / plain.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/common/Figures.h"
#include "console/core/CueTransport.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackGuard.h"
#include "console/maindialog/CueRecording.h"
#include "console/records/ShowObject.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    const int others = bench::IntOption(argc, argv, "--cues", 4000, 10);
    const int rounds = bench::IntOption(argc, argv, "--rounds", 30, 3);
    HeadlessConsole console;
    if (!console.Ready()) {
        std::fprintf(stderr, "record_cue_front: the console core did not start\n");
        return 1;
    }
    for (int i = 0; i < others; ++i)
        if (CueRecord* cue = console.AddCue(10.0f + static_cast<float>(i), 20))
            cue->levels[i % CONSOLE_CHANNELS] = 200;
    console.Restart();
    CueTransport& transport = console.Transport();
    ShowObject& show = console.Show();
    {
        TransportAccess access(transport.Guard());
        console.Live().editTarget.store(EDIT_TARGET_STAGE);
    }

    std::vector<double> ours, plain;
    const size_t moved = sizeof(CueRecord) * static_cast<size_t>(others);
    std::vector<unsigned char> buffer(moved + sizeof(CueRecord));
    for (int round = 0; round < rounds; ++round) {
        const Clock::time_point start = Clock::now();
        const RecordOutcome outcome = RecordCueLevels(transport, 1.5f, 3, 0, 0);
        ours.push_back(MillisecondsSince(start));
        if (outcome.index != 1) {
            std::fprintf(stderr, "record_cue_front: the cue went to %d\n", outcome.index);
            return 1;
        }
        {
            // The recorded cue taken out again, the table as it was.
            TransportAccess access(transport.Guard());
            CueRecord* cues = show.cues.load();
            const int32_t count = show.cueCount.load();
            std::memmove(&cues[1], &cues[2], sizeof(CueRecord) * static_cast<size_t>(count - 2));
            show.cueCount.store(count - 1);
            show.currentCue.store(0);
            show.nextCue.store(1);
        }
        const Clock::time_point plainStart = Clock::now();
        std::memmove(buffer.data() + sizeof(CueRecord), buffer.data(), moved);
        plain.push_back(MillisecondsSince(plainStart));
        // Keeps the compiler from dropping the move.
        if (buffer[round % buffer.size()] == 0xFF)
            std::fprintf(stderr, " ");
    }
    const double a = bench::Median(ours), b = bench::Median(plain);
    std::printf("BENCH record_cue_front %.3f ms ratio=%.2f target=1.5\n", a, b > 0.0 ? a / b : 0.0);
    return 0;
}
