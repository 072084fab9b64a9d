#pragma once
// A sound server of the test's own: pulseaudio on a socket in a scratch folder with two null
// sinks, "render" (the default sink) and "mic" (whose monitor is the default source), so the
// console's output and input can be fed and heard without a sound card. PULSE_SERVER points at it
// for the test's life (children inherit it). Tones go in with pacat, recordings come out of parec.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "netsvc/testkit/TestNetworkNamespace.h"
#include "platform/PlatformTestSupport.h"
#include "platform/Process.h"

namespace sound_test {

inline constexpr int RATE = 44100;

using platform::test::ScopedEnv;

class SoundServer {
public:
    // folder: a scratch folder of the test's own (short: the socket path lives in it).
    bool Start(const std::filesystem::path& folder)
    {
        m_folder = folder;
        std::filesystem::create_directories(folder / "runtime");
        std::filesystem::create_directories(folder / "state");
        m_socket = (folder / "native").string();
        std::ofstream(folder / "server.pa")
            << "load-module module-native-protocol-unix socket=" << m_socket << " auth-anonymous=1\n"
            << "load-module module-null-sink sink_name=render\n"
            << "load-module module-null-sink sink_name=mic\n"
            << "set-default-sink render\n"
            << "set-default-source mic.monitor\n";
        m_home.emplace("HOME", folder.string());
        // Off the session bus: a server that finds one takes its one name there, and a second
        // server started beside it (another test's) then refuses to start.
        m_bus.emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder / "no-session-bus").string());
        m_runtime.emplace("PULSE_RUNTIME_PATH", (folder / "runtime").string());
        m_state.emplace("PULSE_STATE_PATH", (folder / "state").string());
        const bool started =
            m_daemon.Start({"pulseaudio", "-n", "-F", (folder / "server.pa").string(), "--daemonize=no",
                            "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr"},
                           (folder / "server.log").string());
        m_home.reset();
        m_bus.reset();
        if (!started)
            return false;
        m_server.emplace("PULSE_SERVER", "unix:" + m_socket);
        for (int i = 0; i < 500; ++i) {
            if (platform::RunAndWait({"/bin/sh", "-c", "exec /usr/bin/pactl info >/dev/null 2>&1"}, 5000) == 0)
                return WarmUp();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    ~SoundServer()
    {
        m_server.reset();
        m_daemon.Stop();
    }
    std::string Log() const { return m_daemon.Log(); }

private:
    // The server's first stream costs it a while (its converters are made then): a short silence
    // played into each sink puts that before the test's own sounds.
    bool WarmUp()
    {
        const std::string silence = (m_folder / "silence.raw").string();
        {
            std::ofstream out(silence, std::ios::binary);
            const std::vector<float> zeros(RATE / 10, 0.0f);
            out.write(reinterpret_cast<const char*>(zeros.data()), static_cast<std::streamsize>(zeros.size() * 4));
        }
        for (const char* sink : {"render", "mic"})
            if (platform::RunAndWait({"/usr/bin/pacat", "--playback", "--raw", "--format=float32le", "--rate=44100",
                                      "--channels=1", std::string("--device=") + sink, silence},
                                     10000) != 0)
                return false;
        return true;
    }

    std::filesystem::path m_folder;
    std::string m_socket;
    netsvc::testing::BackgroundProgram m_daemon;
    std::optional<ScopedEnv> m_home, m_bus, m_runtime, m_state, m_server;
};

// A sine of that frequency and peak level as raw float samples, in a file for pacat.
inline std::string WriteTone(const std::filesystem::path& file, double frequency, double level, double seconds)
{
    std::ofstream out(file, std::ios::binary);
    const int count = static_cast<int>(seconds * RATE);
    for (int i = 0; i < count; ++i) {
        const float v = static_cast<float>(level * std::sin(2 * std::numbers::pi * frequency * i / RATE));
        out.write(reinterpret_cast<const char*>(&v), sizeof v);
    }
    return file.string();
}

// pacat playing a raw float tone file into a sink.
inline bool PlayTone(platform::ChildProcess& player, const std::string& file, const std::string& sink)
{
    return player.Spawn({"/usr/bin/pacat", "--playback", "--raw", "--format=float32le", "--rate=44100", "--channels=1",
                         "--device=" + sink, file});
}

// parec recording a source as raw 16-bit mono into a file; stopped with Stop.
class Recording {
public:
    bool Start(const std::string& source, const std::filesystem::path& file)
    {
        m_file = file;
        return m_recorder.Spawn({"/bin/sh", "-c",
                                 "exec /usr/bin/parec --raw --format=s16le --rate=44100 --channels=1 --latency-msec=10 "
                                 "--device='" +
                                     source + "' > '" + file.string() + "'"});
    }
    // Waits until the recording has begun to fill (the stream is up).
    bool WaitRunning()
    {
        for (int i = 0; i < 500; ++i) {
            std::error_code error;
            if (std::filesystem::file_size(m_file, error) > 4410 * 2)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Waits until the recording has gone on that much longer: what the sink played just before is
    // then in the file too.
    bool WaitMore(double seconds)
    {
        std::error_code error;
        const std::uintmax_t from = std::filesystem::file_size(m_file, error);
        const auto more = static_cast<std::uintmax_t>(seconds * RATE) * 2;
        for (int i = 0; i < 500; ++i) {
            if (std::filesystem::file_size(m_file, error) >= from + more)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::vector<int16_t> Stop()
    {
        m_recorder.Kill(15);
        m_recorder.Wait(5000);
        return Samples();
    }
    // What has been recorded so far.
    std::vector<int16_t> Samples() const
    {
        std::ifstream in(m_file, std::ios::binary);
        std::vector<int16_t> samples;
        for (int16_t s; in.read(reinterpret_cast<char*>(&s), sizeof s);)
            samples.push_back(s);
        return samples;
    }
    ~Recording()
    {
        if (m_recorder.IsRunning()) {
            m_recorder.Kill(9);
            m_recorder.Wait(5000);
        }
    }

private:
    std::filesystem::path m_file;
    platform::ChildProcess m_recorder;
};

// One stretch of sound in a recording: where it starts, how long it lasts, its frequency from
// its zero crossings.
struct Burst {
    std::size_t start = 0;
    std::size_t length = 0;
    double frequency = 0;
};

// The bursts louder than `threshold` (of full scale), split by gaps of more than 20 ms.
inline std::vector<Burst> FindBursts(const std::vector<int16_t>& samples, double threshold = 0.1)
{
    std::vector<Burst> bursts;
    const int limit = static_cast<int>(threshold * 32767);
    const std::size_t gap = RATE / 50;
    std::size_t last = 0;
    bool in = false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) < limit)
            continue;
        if (!in || i - last > gap) {
            bursts.push_back({i, 1, 0});
            in = true;
        }
        bursts.back().length = i - bursts.back().start + 1;
        last = i;
    }
    for (Burst& burst : bursts) {
        int crossings = 0;
        for (std::size_t i = burst.start + 1; i < burst.start + burst.length; ++i)
            if ((samples[i - 1] < 0) != (samples[i] < 0))
                ++crossings;
        burst.frequency = burst.length > 1 ? crossings / 2.0 * RATE / burst.length : 0;
    }
    return bursts;
}

}  // namespace sound_test
