// The playback tick while a virtual sequence records (a frame of 512 levels copied, the
// recorder's clock published with its one coalesced post) against the same console's ticks
// without a recording, interleaved in one run so that both meet the same machine. A cue fade
// runs throughout so the levels change. The sequence is rewound before it fills, outside the
// timed ticks, so that every timed tick records.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackClock.h"
#include "console/views/vseq/VSeqModule.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int WARMUP_TICKS = 500;
constexpr int TIMED_TICKS = 20000;

double Percentile(std::vector<double> samples, double p)
{
    std::sort(samples.begin(), samples.end());
    const size_t index = std::min(samples.size() - 1, static_cast<size_t>(p * (samples.size() - 1) + 0.5));
    return samples[index];
}

}  // namespace

int main()
{
    HeadlessConsole console;
    if (!console.Ready()) {
        std::fprintf(stderr, "bench_vseq_recording_tick: the console could not be built\n");
        return 1;
    }
    for (int c = 0; c < 8; ++c) {
        CueRecord* cue = console.AddCue(1.0f + c, 600);
        if (cue == nullptr)
            return 1;
        for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
            cue->levels[ch] = static_cast<uint8_t>((ch * 7 + c * 31) & 0xFF);
    }
    console.Restart();
    console.Transport().Go();
    std::atomic<int32_t> quit{0};
    auto context = std::make_unique<ConsoleContext>(quit);
    // A window handle no application answers: the post is attempted, as the tick would make it.
    context->RecorderClock.window.store(1);
    PlaybackClock& clock = console.Clock();
    clock.hooks.context = context.get();
    clock.hooks.recorderClock = &PublishVSeqRecorderClock;
    auto sequence = std::make_unique<VirtualSeqRecord>();
    std::memset(sequence.get(), 0, sizeof *sequence);

    auto recording = [&](bool on) {
        if (on && sequence->frameIndex >= VSEQ_MAX_FRAMES - 1)
            sequence->frameIndex = 0;
        clock.recordingSequence.store(on ? sequence.get() : nullptr);
    };
    for (int i = 0; i < WARMUP_TICKS; ++i) {
        recording(i % 2 == 0);
        clock.RunPlaybackTick();
    }
    std::vector<double> plainUs;
    std::vector<double> recordUs;
    plainUs.reserve(TIMED_TICKS);
    recordUs.reserve(TIMED_TICKS);
    uint64_t frames = 0;
    for (int i = 0; i < TIMED_TICKS; ++i) {
        if (i % 1000 == 0 && console.Live().transportState.load() == TRANSPORT_IDLE)
            console.Transport().Go();
        recording(false);
        auto start = Clock::now();
        clock.RunPlaybackTick();
        auto end = Clock::now();
        plainUs.push_back(std::chrono::duration<double, std::micro>(end - start).count());

        recording(true);
        const int32_t before = sequence->frameIndex;
        start = Clock::now();
        clock.RunPlaybackTick();
        end = Clock::now();
        frames += static_cast<uint64_t>(sequence->frameIndex - before);
        recordUs.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    recording(false);
    clock.hooks = {};
    console.PumpMessages(0);

    const double plainP99 = std::max(Percentile(plainUs, 0.99), 0.001);
    const double recordP99 = Percentile(recordUs, 0.99);
    std::printf("BENCH vseq_recording_tick_p99 %.2f us ratio=%.2f target=1.2\n", recordP99, recordP99 / plainP99);
    std::printf("BENCH vseq_recording_tick_plain_p99 %.2f us ratio=1.00 target=1\n", plainP99);
    if (frames != static_cast<uint64_t>(TIMED_TICKS)) {
        std::fprintf(stderr, "bench_vseq_recording_tick: %llu frames recorded in %d ticks\n",
                     static_cast<unsigned long long>(frames), TIMED_TICKS);
        return 1;
    }
    return 0;
}
