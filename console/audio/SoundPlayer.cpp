#include "console/audio/StartupSounds.h"

#include "console/records/ProgramSetupRecords.h"

#include <pulse/pulseaudio.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// The six sounds as read at load time; a slot is null while not loaded.
std::array<std::atomic<const WaveResource*>, std::size(STARTUP_SOUND_NAMES)> g_sounds{};
std::atomic<bool> g_cueSoundOn{false};
std::atomic<const ProgramSetup2035*> g_cueSoundSetup{nullptr};

// Plays on its own thread, which runs its own server loop. A request is two atomics: the image to
// play next (null: silence) and a counter that tells the thread a request came; the asking thread
// only stores them and wakes the loop, so it never waits for the thread or the server.
class SoundPlayer {
public:
    ~SoundPlayer() { Stop(); }

    // On the thread that loads the sounds, before any request: the loop and the thread live from
    // here to the program's end.
    void Start()
    {
        if (m_started.load(std::memory_order_acquire))
            return;
        m_loop = pa_mainloop_new();
        if (!m_loop)
            return;
        m_thread = std::thread([this] { Run(); });
        m_started.store(true, std::memory_order_release);
    }

    void Request(const WaveResource* wave)
    {
        if (!m_started.load(std::memory_order_acquire))
            return;
        m_request.store(wave, std::memory_order_relaxed);
        m_requests.fetch_add(1, std::memory_order_release);
        Wake();
    }

    // At the program's end: the sound asked for last still plays out (the quit sound is asked for
    // as the console closes), within a bound a stuck server cannot stretch.
    void Stop()
    {
        if (!m_started.load(std::memory_order_acquire))
            return;
        m_stop.store(true, std::memory_order_release);
        Wake();
        m_thread.join();
        pa_mainloop_free(m_loop);
        m_loop = nullptr;
        m_started.store(false, std::memory_order_release);
    }

private:
    using Clock = std::chrono::steady_clock;
    // How long reaching the server may take before a sound is given up, and how long the end
    // waits for the last sound to play out (the longest console sound is 300 ms).
    static constexpr auto kConnectTime = std::chrono::seconds(2);
    static constexpr auto kPlayOutTime = std::chrono::seconds(3);

    // Without a connection the thread sleeps on the wake counter, with one in the server loop's
    // poll: both are woken.
    void Wake()
    {
        m_wakes.fetch_add(1, std::memory_order_release);
        m_wakes.notify_one();
        pa_mainloop_wakeup(m_loop);
    }

    void Run();
    bool Connect(Clock::time_point deadline);
    void Disconnect();
    void TakeRequest();
    void Feed();
    void PlayOut();
    bool Iterate(int milliseconds);
    bool OpenStream(const WaveImage& image);
    void CloseStream();

    static void OnWritable(pa_stream*, size_t, void* self) { static_cast<SoundPlayer*>(self)->Feed(); }
    // The server's first request may come before the stream is ready: the sound starts on ready.
    static void OnStreamState(pa_stream*, void* self) { static_cast<SoundPlayer*>(self)->Feed(); }
    static void OnDrained(pa_stream*, int, void* done) { *static_cast<bool*>(done) = true; }

    std::thread m_thread;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_stop{false};
    std::atomic<const WaveResource*> m_request{nullptr};
    std::atomic<uint32_t> m_requests{0};
    std::atomic<uint32_t> m_wakes{0};
    pa_mainloop* m_loop = nullptr;

    // The player thread's own.
    uint32_t m_seen = 0;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    WaveImage m_playing{};
    std::size_t m_played = 0;  // frames handed to the server
    bool m_drained = false;    // the server has played all of the sound
};

SoundPlayer g_player;

bool SoundPlayer::Connect(Clock::time_point deadline)
{
    // Never start a server of our own: no server means no sound.
    m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Brevantor sounds");
    if (!m_context || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        if (m_context)
            pa_context_unref(m_context);
        m_context = nullptr;
        return false;
    }
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state == PA_CONTEXT_READY)
            return true;
        if (!PA_CONTEXT_IS_GOOD(state) || Clock::now() >= deadline || !Iterate(20)) {
            Disconnect();
            return false;
        }
    }
}

// One pass of the server loop that waits at most that long for something to happen.
bool SoundPlayer::Iterate(int milliseconds)
{
    return pa_mainloop_prepare(m_loop, milliseconds * 1000) >= 0 && pa_mainloop_poll(m_loop) >= 0 &&
           pa_mainloop_dispatch(m_loop) >= 0;
}

void SoundPlayer::Disconnect()
{
    CloseStream();
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    m_playing = {};
}

void SoundPlayer::CloseStream()
{
    if (!m_stream)
        return;
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

// Each sound has a stream of its own, as a sound file player makes one: closing it stops what is
// left of the last sound at once, and no state of an idle stream carries over to the next sound.
bool SoundPlayer::OpenStream(const WaveImage& image)
{
    CloseStream();
    const pa_sample_spec spec{PA_SAMPLE_S16LE, image.sampleRate, static_cast<uint8_t>(image.channels)};
    m_stream = pa_stream_new(m_context, "console sound", &spec, nullptr);
    if (!m_stream)
        return false;
    pa_stream_set_write_callback(m_stream, OnWritable, this);
    pa_stream_set_state_callback(m_stream, OnStreamState, this);
    // The server's own buffer lengths (about two seconds) take a whole console sound at once; it
    // starts when all of it is written (the feed's drain), or at the server's threshold for a
    // longer one.
    if (pa_stream_connect_playback(m_stream, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0) {
        CloseStream();
        return false;
    }
    return true;
}

void SoundPlayer::TakeRequest()
{
    m_seen = m_requests.load(std::memory_order_acquire);
    const WaveResource* wave = m_request.load(std::memory_order_relaxed);
    // The new sound, or silence, replaces what is left of the last.
    CloseStream();
    m_playing = {};
    m_played = 0;
    m_drained = false;
    WaveImage image;
    if (!wave || !ReadWaveImage(wave->data, wave->size, image) || !OpenStream(image))
        return;
    m_playing = image;
    Feed();
}

void SoundPlayer::Feed()
{
    if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY || !m_playing.samples)
        return;
    const std::size_t frameBytes = m_playing.channels * sizeof(int16_t);
    const std::size_t writable = pa_stream_writable_size(m_stream) / frameBytes;
    const std::size_t frames = std::min(writable, m_playing.frames - m_played);
    if (frames == 0)
        return;
    pa_stream_write(m_stream, m_playing.samples + m_played * m_playing.channels, frames * frameBytes, nullptr, 0,
                    PA_SEEK_RELATIVE);
    m_played += frames;
    if (m_played >= m_playing.frames) {
        m_playing = {};
        // All of it is with the server: the drain plays it now, even shorter than the start
        // threshold, and answers once it has been heard.
        if (pa_operation* drain = pa_stream_drain(m_stream, OnDrained, &m_drained))
            pa_operation_unref(drain);
    }
}

void SoundPlayer::Run()
{
    // The server is reached before any request, so the first sound starts as soon as the others.
    Connect(Clock::now() + kConnectTime);
    while (!m_stop.load(std::memory_order_acquire)) {
        const uint32_t wakes = m_wakes.load(std::memory_order_acquire);
        const uint32_t requests = m_requests.load(std::memory_order_acquire);
        if (!m_context) {
            if (requests == m_seen) {
                m_wakes.wait(wakes, std::memory_order_acquire);
                continue;
            }
            // Silence needs no server.
            if (!m_request.load(std::memory_order_relaxed)) {
                m_seen = requests;
                continue;
            }
            // Without a server the attempt fails at once (nothing is started in its place), and
            // the request is dropped as a sound that cannot play is.
            if (!Connect(Clock::now() + kConnectTime)) {
                m_seen = requests;
                continue;
            }
        }
        if (requests != m_seen)
            TakeRequest();
        else if (m_playing.samples && m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY)
            Feed();  // the stream became ready after the request was taken
        if (pa_mainloop_iterate(m_loop, 1, nullptr) < 0 || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) {
            // The server went away: the next sound tries a new one at once.
            Disconnect();
        }
    }
    PlayOut();
    Disconnect();
}

void SoundPlayer::PlayOut()
{
    const Clock::time_point deadline = Clock::now() + kPlayOutTime;
    if (m_requests.load(std::memory_order_acquire) != m_seen) {
        if (!m_context && m_request.load(std::memory_order_relaxed))
            Connect(deadline);
        if (m_context)
            TakeRequest();
    }
    while (m_context && m_stream && !m_drained && Clock::now() < deadline) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (!PA_STREAM_IS_GOOD(state) || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
            break;
        if (state == PA_STREAM_READY)
            Feed();
        if (!Iterate(20))
            break;
    }
}

}  // namespace

bool LoadStartupSoundsFrom(std::span<const WaveResource> table)
{
    g_player.Start();
    PurgeSounds();
    for (auto& slot : g_sounds)
        slot.store(nullptr, std::memory_order_relaxed);
    std::array<const WaveResource*, std::size(STARTUP_SOUND_NAMES)> found{};
    for (std::size_t i = 0; i < found.size(); ++i) {
        WaveImage image;
        found[i] = FindWaveResource(table, STARTUP_SOUND_NAMES[i]);
        if (!found[i] || !ReadWaveImage(found[i]->data, found[i]->size, image)) {
            std::fprintf(stderr, "sounds: %s is missing or not a 16-bit PCM WAVE\n", STARTUP_SOUND_NAMES[i]);
            return false;
        }
    }
    for (std::size_t i = 0; i < found.size(); ++i)
        g_sounds[i].store(found[i], std::memory_order_release);
    return true;
}

bool LoadStartupSounds()
{
    return LoadStartupSoundsFrom(LinkedWaveResources());
}

void PlayStartupSound(StartupSound which)
{
    const auto index = static_cast<std::size_t>(which);
    if (index >= g_sounds.size())
        return;
    if (const WaveResource* wave = g_sounds[index].load(std::memory_order_acquire))
        g_player.Request(wave);
}

void PurgeSounds()
{
    g_player.Request(nullptr);
}

void SetCueSoundOn(bool on)
{
    g_cueSoundOn.store(on, std::memory_order_relaxed);
}

void SetCueSoundSetup(const ProgramSetup2035* setup)
{
    g_cueSoundSetup.store(setup, std::memory_order_release);
}

void PlayCueSound(void*)
{
    const ProgramSetup2035* setup = g_cueSoundSetup.load(std::memory_order_acquire);
    // The setup page writes the byte on the window thread while a fade ends on the clock thread.
    const bool on = setup ? (__atomic_load_n(&setup->sound, __ATOMIC_RELAXED) & SOUND_ON) != 0
                          : g_cueSoundOn.load(std::memory_order_relaxed);
    if (on)
        PlayStartupSound(StartupSound::Ok);
}
