#include "console/audio/StartupSounds.h"

#include "console/core/records/ProgramSetupRecords.h"

#include <pulse/pulseaudio.h>

#include <array>
#include <atomic>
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

    void Stop()
    {
        if (!m_started.load(std::memory_order_acquire))
            return;
        m_stop.store(true, std::memory_order_release);
        // A wait on the counter returns only when it changes.
        m_requests.fetch_add(1, std::memory_order_release);
        Wake();
        m_thread.join();
        pa_mainloop_free(m_loop);
        m_loop = nullptr;
        m_started.store(false, std::memory_order_release);
    }

private:
    // Without a connection the thread sleeps on the request counter, with one in the server
    // loop's poll: both are woken.
    void Wake()
    {
        m_requests.notify_one();
        pa_mainloop_wakeup(m_loop);
    }

    void Run();
    bool Connect();
    void Disconnect();
    void TakeRequest();
    void Feed();
    bool StreamFits(const WaveImage& image) const;
    bool OpenStream(const WaveImage& image);

    static void OnWritable(pa_stream*, size_t, void* self) { static_cast<SoundPlayer*>(self)->Feed(); }
    // The server's first request may come before the stream is ready: the sound starts on ready.
    static void OnStreamState(pa_stream*, void* self) { static_cast<SoundPlayer*>(self)->Feed(); }

    std::thread m_thread;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_stop{false};
    std::atomic<const WaveResource*> m_request{nullptr};
    std::atomic<uint32_t> m_requests{0};
    pa_mainloop* m_loop = nullptr;

    // The player thread's own.
    uint32_t m_seen = 0;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    pa_sample_spec m_spec{};
    WaveImage m_playing{};
    std::size_t m_played = 0;  // frames handed to the server
};

SoundPlayer g_player;

bool SoundPlayer::Connect()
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
        if (!PA_CONTEXT_IS_GOOD(state) || m_stop.load(std::memory_order_acquire) ||
            pa_mainloop_iterate(m_loop, 1, nullptr) < 0) {
            Disconnect();
            return false;
        }
    }
}

void SoundPlayer::Disconnect()
{
    if (m_stream) {
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    m_playing = {};
}

bool SoundPlayer::StreamFits(const WaveImage& image) const
{
    return m_stream && PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)) && m_spec.rate == image.sampleRate &&
           m_spec.channels == image.channels;
}

bool SoundPlayer::OpenStream(const WaveImage& image)
{
    if (m_stream) {
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    m_spec = {PA_SAMPLE_S16LE, image.sampleRate, static_cast<uint8_t>(image.channels)};
    m_stream = pa_stream_new(m_context, "console sound", &m_spec, nullptr);
    if (!m_stream)
        return false;
    pa_stream_set_write_callback(m_stream, OnWritable, this);
    pa_stream_set_state_callback(m_stream, OnStreamState, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    // The server's own buffer length (about two seconds) takes a whole console sound at once: the
    // sound plays out whatever the server's requests do, and a replacing sound flushes what is
    // left of it.
    attr.tlength = static_cast<uint32_t>(-1);
    // Playing starts with the first samples: the server asks for more only while it plays, so a
    // start threshold above what it first lets us write would never be reached.
    attr.prebuf = 0;
    attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(-1);
    return pa_stream_connect_playback(m_stream, nullptr, &attr, PA_STREAM_NOFLAGS, nullptr, nullptr) >= 0;
}

void SoundPlayer::TakeRequest()
{
    m_seen = m_requests.load(std::memory_order_acquire);
    const WaveResource* wave = m_request.load(std::memory_order_relaxed);
    // What is still buffered of the last sound goes: the new one replaces it.
    if (m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY)
        if (pa_operation* flush = pa_stream_flush(m_stream, nullptr, nullptr))
            pa_operation_unref(flush);
    m_playing = {};
    m_played = 0;
    WaveImage image;
    if (!wave || !ReadWaveImage(wave->data, wave->size, image))
        return;
    if (!StreamFits(image) && !OpenStream(image))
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
    if (m_played >= m_playing.frames)
        m_playing = {};
}

void SoundPlayer::Run()
{
    while (!m_stop.load(std::memory_order_acquire)) {
        const uint32_t requests = m_requests.load(std::memory_order_acquire);
        if (!m_context) {
            if (requests == m_seen) {
                m_requests.wait(requests, std::memory_order_acquire);
                continue;
            }
            // Silence needs no server.
            if (!m_request.load(std::memory_order_relaxed)) {
                m_seen = requests;
                continue;
            }
            // Without a server the attempt fails at once (nothing is started in its place), and
            // the request is dropped as a sound that cannot play is.
            if (!Connect()) {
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
    Disconnect();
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
