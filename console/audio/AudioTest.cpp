#include "console/audio/AudioMeters.h"
#include "console/audio/SoundServerTestSupport.h"
#include "console/audio/StartupSounds.h"
#include "console/audio/WaveResources.h"
#include "console/core/PlaybackClock.h"
#include "console/records/ProgramSetupRecords.h"
#include "platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace sound_test;

fs::path ScratchFor(const char* tag)
{
    const fs::path folder = fs::path(platform::test::ScratchFolder()) / platform::test::UniqueName(tag);
    fs::create_directories(folder);
    return folder;
}

// --- the WAVE images ---

std::vector<uint8_t> Wave16(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataBytes,
                            std::size_t actualData)
{
    std::vector<uint8_t> out;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put(36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4), put(format, 2), put(channels, 2), put(rate, 4), put(rate * channels * bits / 8, 4);
    put(channels * bits / 8, 2), put(bits, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put(dataBytes, 4);
    out.resize(out.size() + actualData, 0);
    return out;
}

TEST(WaveImage, OnlyWhole16BitPcmIsRead)
{
    struct Row {
        const char* name;
        std::vector<uint8_t> image;
        bool read;
        std::size_t frames;
    } rows[] = {
        {"mono 44.1 kHz", Wave16(1, 1, 44100, 16, 200, 200), true, 100},
        {"stereo 48 kHz", Wave16(1, 2, 48000, 16, 200, 200), true, 50},
        {"8-bit", Wave16(1, 1, 44100, 8, 200, 200), false, 0},
        {"float format", Wave16(3, 1, 44100, 16, 200, 200), false, 0},
        {"six channels", Wave16(1, 6, 44100, 16, 240, 240), false, 0},
        {"no rate", Wave16(1, 1, 0, 16, 200, 200), false, 0},
        {"data longer than the image", Wave16(1, 1, 44100, 16, 2000, 200), false, 0},
        {"data length near 4 GiB", Wave16(1, 1, 44100, 16, 0xFFFFFFF0u, 200), false, 0},
        {"empty data", Wave16(1, 1, 44100, 16, 0, 0), false, 0},
        {"header only", std::vector<uint8_t>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, false, 0},
        {"not RIFF", std::vector<uint8_t>(64, 0), false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WaveImage image;
        EXPECT_EQ(ReadWaveImage(row.image.data(), row.image.size(), image), row.read);
        EXPECT_EQ(image.frames, row.frames);
    }
}

// The six sounds are linked in, each a short tone of its own.
TEST(LinkedSounds, SixShortDistinctTones)
{
    std::set<std::vector<uint8_t>> distinct;
    for (const char* name : STARTUP_SOUND_NAMES) {
        SCOPED_TRACE(name);
        const WaveResource* wave = FindWaveResource(LinkedWaveResources(), name);
        ASSERT_NE(wave, nullptr);
        WaveImage image;
        ASSERT_TRUE(ReadWaveImage(wave->data, wave->size, image));
        EXPECT_EQ(image.channels, 1);
        const double seconds = static_cast<double>(image.frames) / image.sampleRate;
        EXPECT_GT(seconds, 0.05);
        EXPECT_LT(seconds, 0.6);
        const auto peak = *std::max_element(image.samples, image.samples + image.frames,
                                            [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); });
        EXPECT_NEAR(std::abs(peak) / 32767.0, 0.5, 0.01);
        distinct.insert(std::vector<uint8_t>(wave->data, wave->data + wave->size));
    }
    EXPECT_EQ(distinct.size(), std::size(STARTUP_SOUND_NAMES));
}

// One sound missing or unreadable: the load fails (the start-up's 1026) and keeps none.
TEST(LinkedSounds, OneMissingOrBrokenFailsTheLoad)
{
    const auto linked = LinkedWaveResources();
    const std::vector<uint8_t> eightBit = Wave16(1, 1, 44100, 8, 200, 200);
    struct Row {
        const char* name;
        const char* replaced;  // the entry changed; null: none
        bool drop;
        bool loads;
    } rows[] = {
        {"all six", nullptr, false, true},
        {"no IDR_WAVE_WAIT", "IDR_WAVE_WAIT", true, false},
        {"no IDR_WAVE_ERR", "IDR_WAVE_ERR", true, false},
        {"IDR_WAVE_OK 8-bit", "IDR_WAVE_OK", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<WaveResource> table;
        for (const WaveResource& wave : linked) {
            if (row.replaced && std::strcmp(wave.name, row.replaced) == 0) {
                if (!row.drop)
                    table.push_back({wave.name, eightBit.data(), eightBit.size()});
                continue;
            }
            table.push_back(wave);
        }
        EXPECT_EQ(LoadStartupSoundsFrom(table), row.loads);
    }
    EXPECT_TRUE(LoadStartupSounds());
}

// --- without a sound server ---

TEST(NoSoundServer, MetersAreClosedAndSoundsReturnAtOnce)
{
    const fs::path folder = ScratchFor("nosrv");
    ScopedEnv server("PULSE_SERVER", "unix:" + (folder / "no-server").string());
    EXPECT_EQ(OpenAudioMeters(), 0);
    double peak = -1;
    EXPECT_FALSE(ReadAudioPeak(nullptr, AUDIO_SOURCE_RENDER, &peak));
    EXPECT_FALSE(ReadAudioPeak(nullptr, AUDIO_SOURCE_CAPTURE, &peak));
    EXPECT_EQ(peak, -1);
    ASSERT_TRUE(LoadStartupSounds());
    SetCueSoundOn(true);
    for (int i = 0; i < 50; ++i) {
        PlayStartupSound(StartupSound::Start);
        PlayCueSound(nullptr);
    }
    PurgeSounds();
    CloseAudioMeters();
    fs::remove_all(folder);
}

// --- on the test's own server ---

class OnSoundServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = ScratchFor("snd");
        ASSERT_TRUE(server.Start(folder)) << server.Log();
    }
    void TearDown() override
    {
        CloseAudioMeters();
        PurgeSounds();
        SetCueSoundOn(false);
        SetCueSoundSetup(nullptr);
        std::error_code error;
        fs::remove_all(folder, error);
    }

    // The meter's readings over a stretch, one every 20 ms.
    std::vector<double> Readings(int32_t source, int count)
    {
        std::vector<double> values;
        for (int i = 0; i < count; ++i) {
            double peak = -1;
            if (ReadAudioPeak(nullptr, source, &peak))
                values.push_back(peak);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return values;
    }

    fs::path folder;
    SoundServer server;
};

// Waits (up to 15 s: a loaded machine is slow to start a server's first streams) until the
// recording holds at least `count` bursts and 300 ms of anything after the last; the samples so far.
std::vector<int16_t> WaitForBursts(const Recording& recording, std::size_t count, std::size_t from = 0)
{
    std::vector<int16_t> samples;
    for (int i = 0; i < 750; ++i) {
        samples = recording.Samples();
        const std::vector<int16_t> part(samples.begin() + static_cast<std::ptrdiff_t>(std::min(from, samples.size())),
                                        samples.end());
        const std::vector<Burst> bursts = FindBursts(part);
        if (bursts.size() >= count &&
            (count == 0 || part.size() > bursts.back().start + bursts.back().length + RATE * 3 / 10))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return samples;
}

// The player connected and its stream made: one cue sound played and heard; the recording's
// length after it.
std::size_t WarmPlayer(const Recording& recording)
{
    SetCueSoundOn(true);
    PlayCueSound(nullptr);
    const std::size_t heard = WaitForBursts(recording, 1).size();
    SetCueSoundOn(false);
    return heard;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A 440 Hz tone at half scale reads 0.5 on the meter it plays into and silence on the other.
TEST_F(OnSoundServer, ToneReadsItsPeakOnItsMeterOnly)
{
    ASSERT_EQ(OpenAudioMeters(), AUDIO_METER_RENDER | AUDIO_METER_CAPTURE);
    const std::string tone = WriteTone(folder / "tone.raw", 440, 0.5, 2.0);
    struct Row {
        const char* sink;
        int32_t loud, quiet;
    } rows[] = {{"mic", AUDIO_SOURCE_CAPTURE, AUDIO_SOURCE_RENDER},
                {"render", AUDIO_SOURCE_RENDER, AUDIO_SOURCE_CAPTURE}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sink);
        platform::ChildProcess player;
        ASSERT_TRUE(PlayTone(player, tone, row.sink));
        // From the first loud reading on (the player needs a moment to start), the tone's level.
        for (int i = 0; i < 150 && Median(Readings(row.loud, 1)) < 0.1; ++i) {
        }
        const double loud = Median(Readings(row.loud, 20));
        const double quiet = Median(Readings(row.quiet, 5));
        EXPECT_GE(loud, 0.45);
        EXPECT_LE(loud, 0.55);
        EXPECT_GE(quiet, 0.0);
        EXPECT_LT(quiet, 0.01);
        ASSERT_TRUE(player.Wait(10000));
        // The tone over, silence.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::vector<double> after = Readings(row.loud, 5);
        ASSERT_FALSE(after.empty());
        EXPECT_LT(*std::max_element(after.begin(), after.end()), 0.01);
    }
    CloseAudioMeters();
    double peak = 0;
    EXPECT_FALSE(ReadAudioPeak(nullptr, AUDIO_SOURCE_RENDER, &peak));
}

// The cue sound is IDR_WAVE_OK (880 Hz) at the default output, once, while the sounds are on.
TEST_F(OnSoundServer, CueSoundPlaysOnceOnlyWhileTheSoundsAreOn)
{
    ASSERT_TRUE(LoadStartupSounds());
    // The monitor of the test's server now and then misses a connection's very first stream,
    // though the server reports it played whole: the player's first sound goes before the table,
    // as in the tests below.
    {
        Recording warm;
        ASSERT_TRUE(warm.Start("render.monitor", folder / "warm.raw"));
        ASSERT_TRUE(warm.WaitRunning());
        WarmPlayer(warm);
    }
    ProgramSetup2035 setup{};
    struct Row {
        const char* name;
        const ProgramSetup2035* setup;
        bool flag;
        uint8_t sound;
        std::size_t bursts;
    } rows[] = {
        {"flag on", nullptr, true, 0, 1},
        {"flag off", nullptr, false, SOUND_ON, 0},
        {"setup: Sounds ON", &setup, false, SOUND_ON | 40, 1},
        {"setup: sounds off", &setup, true, 40, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetCueSoundOn(row.flag);
        SetCueSoundSetup(row.setup);
        setup.sound = row.sound;
        Recording recording;
        ASSERT_TRUE(recording.Start("render.monitor", folder / "cue.raw"));
        ASSERT_TRUE(recording.WaitRunning());
        PlayCueSound(this);  // the transport's context, whatever it is, is not read
        if (row.bursts > 0)
            WaitForBursts(recording, row.bursts);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
        const std::vector<Burst> bursts = FindBursts(recording.Stop());
        ASSERT_EQ(bursts.size(), row.bursts);
        for (const Burst& burst : bursts) {
            EXPECT_NEAR(burst.frequency, 880, 20);
            // 120 ms, less its fade-in and fade-out under the threshold.
            EXPECT_NEAR(static_cast<double>(burst.length) / RATE, 0.11, 0.03);
        }
    }
}

// A new sound replaces the one playing: the long start chime cut short by the cue sound.
TEST_F(OnSoundServer, ANewSoundReplacesTheLast)
{
    ASSERT_TRUE(LoadStartupSounds());
    Recording recording;
    ASSERT_TRUE(recording.Start("render.monitor", folder / "two.raw"));
    ASSERT_TRUE(recording.WaitRunning());
    const std::size_t from = WarmPlayer(recording);
    PlayStartupSound(StartupSound::Quit);  // 300 ms
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    PlayStartupSound(StartupSound::Ok);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    WaitForBursts(recording, 1, from);
    std::vector<int16_t> samples = recording.Stop();
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(std::min(from, samples.size())));
    const std::vector<Burst> bursts = FindBursts(samples);
    ASSERT_FALSE(bursts.empty());
    // From the first sound's start to the end of all sound: the cut first one and the 120 ms one,
    // well short of both whole (420 ms).
    const std::size_t end = bursts.back().start + bursts.back().length;
    EXPECT_LT(static_cast<double>(end - bursts.front().start) / RATE, 0.32);
    // The sound heard last is the cue sound's 880 Hz.
    const std::vector<int16_t> tail(samples.begin() + static_cast<std::ptrdiff_t>(end - RATE / 10),
                                    samples.begin() + static_cast<std::ptrdiff_t>(end));
    const std::vector<Burst> last = FindBursts(tail, 0.01);
    ASSERT_FALSE(last.empty());
    EXPECT_NEAR(last.front().frequency, 880, 30);
}

// The purge stops the sound that plays.
TEST_F(OnSoundServer, PurgeStopsTheSound)
{
    ASSERT_TRUE(LoadStartupSounds());
    Recording recording;
    ASSERT_TRUE(recording.Start("render.monitor", folder / "purge.raw"));
    ASSERT_TRUE(recording.WaitRunning());
    const std::size_t from = WarmPlayer(recording);
    PlayStartupSound(StartupSound::Quit);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    PurgeSounds();
    WaitForBursts(recording, 1, from);
    std::vector<int16_t> samples = recording.Stop();
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(std::min(from, samples.size())));
    const std::vector<Burst> bursts = FindBursts(samples);
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_LT(static_cast<double>(bursts.front().length) / RATE, 0.25);
}

}  // namespace
