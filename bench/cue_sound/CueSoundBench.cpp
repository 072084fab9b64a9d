// How soon the cue sound is heard: from the transport's playCueSound call to the first loud
// samples at the default output's monitor, beside paplay of the same samples (a program started,
// connected and playing) as the baseline. Both run on a sound server of the bench's own (a null
// sink), both are heard by the same in-process recording of its monitor, and their trials
// alternate so that the machine's drift falls on both alike.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include <pulse/simple.h>

#include "bench/common/Figures.h"
#include "console/audio/SoundServerTestSupport.h"
#include "console/audio/StartupSounds.h"
#include "console/audio/WaveResources.h"
#include "platform/Process.h"
#include "platform/Timer.h"

namespace {

constexpr int TRIALS = 15;
constexpr int CHUNK_FRAMES = 220;  // 5 ms
constexpr int16_t LOUD = 3000;

// Reads the monitor in 5 ms chunks and keeps the arrival time of the last loud one.
class MonitorEar {
public:
    bool Start()
    {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 1};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = CHUNK_FRAMES * 2;
        m_simple = pa_simple_new(nullptr, "bench ear", PA_STREAM_RECORD, "render.monitor", "ear", &spec, nullptr, &attr,
                                 nullptr);
        if (!m_simple)
            return false;
        m_thread = std::thread([this] {
            int16_t chunk[CHUNK_FRAMES];
            while (!m_stop.load()) {
                if (pa_simple_read(m_simple, chunk, sizeof chunk, nullptr) < 0)
                    break;
                const bool loud =
                    std::any_of(std::begin(chunk), std::end(chunk), [](int16_t s) { return std::abs(s) > LOUD; });
                if (loud)
                    m_lastLoud.store(platform::MonotonicMicros());
            }
        });
        return true;
    }
    ~MonitorEar()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
        if (m_simple)
            pa_simple_free(m_simple);
    }
    // Microseconds from `since` to the first loud chunk after it; -1 after 2 s without one.
    double WaitLoud(uint64_t since)
    {
        const uint64_t end = since + 2'000'000;
        while (platform::MonotonicMicros() < end) {
            const uint64_t loud = m_lastLoud.load();
            if (loud >= since)
                return static_cast<double>(loud - since);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return -1;
    }
    // Waits until 300 ms have passed without a loud chunk.
    void WaitQuiet()
    {
        while (platform::MonotonicMicros() - m_lastLoud.load() < 300'000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

private:
    pa_simple* m_simple = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_lastLoud{0};
};

using bench::Median;

}  // namespace

int main()
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench_cue_sound_" + std::to_string(getpid()));
    int status = 0;
    {
        sound_test::SoundServer server;
        if (!server.Start(folder)) {
            std::fprintf(stderr, "bench_cue_sound: cannot start the sound server: %s\n", server.Log().c_str());
            status = 1;
        } else {
            const WaveResource* ok = FindWaveResource(LinkedWaveResources(), "IDR_WAVE_OK");
            const std::string wav = (folder / "ok.wav").string();
            std::ofstream(wav, std::ios::binary)
                .write(reinterpret_cast<const char*>(ok->data), static_cast<std::streamsize>(ok->size));
            MonitorEar ear;
            if (!LoadStartupSounds() || !ear.Start()) {
                std::fprintf(stderr, "bench_cue_sound: no sounds or no monitor\n");
                status = 1;
            } else {
                SetCueSoundOn(true);
                std::vector<double> ours, baseline;
                // The first of each warms the connection and the program cache; not counted.
                for (int trial = -1; trial < TRIALS; ++trial) {
                    ear.WaitQuiet();
                    uint64_t since = platform::MonotonicMicros();
                    PlayCueSound(nullptr);
                    const double mine = ear.WaitLoud(since);
                    ear.WaitQuiet();
                    since = platform::MonotonicMicros();
                    platform::ChildProcess paplay;
                    paplay.Spawn({"/usr/bin/paplay", wav});
                    const double theirs = ear.WaitLoud(since);
                    paplay.Wait(5000);
                    if (trial >= 0 && mine >= 0 && theirs >= 0)
                        ours.push_back(mine / 1000), baseline.push_back(theirs / 1000);
                }
                const double figure = Median(ours), base = Median(baseline);
                if (ours.empty() || base <= 0) {
                    std::fprintf(stderr, "bench_cue_sound: the sounds were not heard\n");
                    status = 1;
                } else {
                    std::printf("BENCH cue_sound_start %.1f ms ratio=%.2f target=1.5\n", figure, figure / base);
                }
            }
            PurgeSounds();
        }
    }
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return status;
}
