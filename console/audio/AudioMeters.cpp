/*
 * Keeps one live peak value for the default output and one for the default input, fed by
 * PulseAudio record streams. Opening starts the library's loop thread, connects, asks for the
 * default device names and then starts a stream on each. From then on the callbacks on that thread
 * store peaks and open states in atomics, which readers load without taking the loop lock. Closing
 * undoes this in reverse order. Opening and closing change plain pointers, so they must come from
 * one thread at a time.
 */
#include "console/audio/AudioMeters.h"

#include "console/core/PlaybackClock.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

namespace {

// The server measures the peak over each 40 ms and sends one float per period.
constexpr uint32_t METER_RATE = 25;
// Applies to each wait, not to the whole opening. With the connection, the server information and
// two streams waited for in turn, a slow server can hold the caller for about four seconds.
constexpr auto SERVER_ANSWER_LIMIT = std::chrono::milliseconds(1000);
constexpr auto POLL_STEP = std::chrono::milliseconds(2);

enum MeterIndex { RENDER = 0, CAPTURE = 1, METER_COUNT = 2 };

struct Meter {
    pa_stream* stream = nullptr;
    std::atomic<double> peak{0.0};
    std::atomic<bool> open{false};
};

// The connection lives on the server library's own thread; the meters' values are atomics that
// any thread reads.
struct MeterConnection {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    Meter meters[METER_COUNT];
    std::string defaultSink, defaultSource;
    bool serverInfoDone = false;
};

// Static, so the addresses given to the callbacks as userdata stay valid even if an answer comes
// after its wait has ended.
MeterConnection g_meters;

void OnRead(pa_stream* stream, size_t, void* userdata)
{
    auto* meter = static_cast<Meter*>(userdata);
    const void* data = nullptr;
    size_t bytes = 0;
    // Below any real peak: if nothing is read, the stored value stays as it was.
    double latest = -1;
    // Empties the queue and keeps only the newest value: 0.2, 0.7 and -0.4 waiting together leave
    // 0.4. Zero bytes means an empty buffer, which must not be dropped, while a hole has a length
    // and must be.
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
        // A hole in the stream is silence.
        if (!data) {
            latest = 0;
        } else {
            const auto* values = static_cast<const float*>(data);
            for (size_t i = 0; i < bytes / sizeof(float); ++i)
                latest = std::clamp(static_cast<double>(std::fabs(values[i])), 0.0, 1.0);
        }
        pa_stream_drop(stream);
    }
    if (latest >= 0)
        meter->peak.store(latest, std::memory_order_relaxed);
}

void OnStreamState(pa_stream* stream, void* userdata)
{
    auto* meter = static_cast<Meter*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // Any state but ready closes the meter to readers, so a stream that fails later stops giving
    // its last peak.
    meter->open.store(state == PA_STREAM_READY, std::memory_order_relaxed);
}

void OnServerInfo(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* connection = static_cast<MeterConnection*>(userdata);
    if (info) {
        connection->defaultSink = info->default_sink_name ? info->default_sink_name : "";
        connection->defaultSource = info->default_source_name ? info->default_source_name : "";
    }
    connection->serverInfoDone = true;
}

// Waits, the loop unlocked meanwhile, until done() holds or the limit passes. Called locked.
template <typename Done> bool WaitLocked(pa_threaded_mainloop* loop, Done done)
{
    const auto end = std::chrono::steady_clock::now() + SERVER_ANSWER_LIMIT;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        pa_threaded_mainloop_unlock(loop);
        std::this_thread::sleep_for(POLL_STEP);
        pa_threaded_mainloop_lock(loop);
    }
    return true;
}

bool OpenMeter(MeterConnection& connection, Meter& meter, const std::string& source, const char* name)
{
    if (source.empty())
        return false;
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, METER_RATE, 1};
    meter.stream = pa_stream_new(connection.context, name, &spec, nullptr);
    if (!meter.stream)
        return false;
    pa_stream_set_read_callback(meter.stream, OnRead, &meter);
    pa_stream_set_state_callback(meter.stream, OnStreamState, &meter);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    // One mono float per fragment, so each value is sent as it is measured and not gathered into
    // larger blocks.
    attr.fragsize = sizeof(float);
    // The stream stays on the device it was opened on; a later change of the default device is
    // followed only by opening again.
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_PEAK_DETECT | PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(meter.stream, source.c_str(), &attr, flags) < 0)
        return false;
    WaitLocked(connection.loop, [&] {
        const pa_stream_state_t state = pa_stream_get_state(meter.stream);
        return state == PA_STREAM_READY || state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
    });
    // The state decides, not the wait's result: a stream still connecting at the limit counts as
    // not opened. It stays in the meter for CloseAudioMeters to release.
    return pa_stream_get_state(meter.stream) == PA_STREAM_READY;
}

bool ConnectToServer(MeterConnection& connection)
{
    connection.context = pa_context_new(pa_threaded_mainloop_get_api(connection.loop), "Brevantor meters");
    if (!connection.context)
        return false;
    // Never start a server of our own: no server means no meters.
    if (pa_context_connect(connection.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    // A failed or terminated context ends the wait early, so a refused connection does not use up
    // the limit.
    WaitLocked(connection.loop, [&] {
        const pa_context_state_t state = pa_context_get_state(connection.context);
        return !PA_CONTEXT_IS_GOOD(state) || state == PA_CONTEXT_READY;
    });
    if (pa_context_get_state(connection.context) != PA_CONTEXT_READY)
        return false;
    connection.serverInfoDone = false;
    pa_operation* operation = pa_context_get_server_info(connection.context, OnServerInfo, &connection);
    if (!operation)
        return false;
    WaitLocked(connection.loop, [&] { return connection.serverInfoDone; });
    pa_operation_unref(operation);
    return connection.serverInfoDone;
}

}  // namespace

int32_t OpenAudioMeters()
{
    CloseAudioMeters();
    MeterConnection& connection = g_meters;
    connection.loop = pa_threaded_mainloop_new();
    if (!connection.loop)
        return 0;
    if (pa_threaded_mainloop_start(connection.loop) < 0) {
        CloseAudioMeters();
        return 0;
    }
    pa_threaded_mainloop_lock(connection.loop);
    int32_t flags = 0;
    if (ConnectToServer(connection)) {
        // A sink's output is recorded from its monitor source: sink "render" is heard at
        // "render.monitor".
        if (OpenMeter(connection, connection.meters[RENDER], connection.defaultSink + ".monitor", "render meter"))
            flags |= AUDIO_METER_RENDER;
        if (OpenMeter(connection, connection.meters[CAPTURE], connection.defaultSource, "capture meter"))
            flags |= AUDIO_METER_CAPTURE;
    }
    // Given up before any close, because stopping the loop waits for its thread, which needs this
    // lock to finish.
    pa_threaded_mainloop_unlock(connection.loop);
    if (flags == 0)
        CloseAudioMeters();
    return flags;
}

void CloseAudioMeters()
{
    MeterConnection& connection = g_meters;
    if (!connection.loop)
        return;
    pa_threaded_mainloop_lock(connection.loop);
    for (Meter& meter : connection.meters) {
        meter.open.store(false, std::memory_order_relaxed);
        meter.peak.store(0.0, std::memory_order_relaxed);
        if (meter.stream) {
            // Callbacks are removed before the disconnect, so none can store a new peak or state
            // in the meter just reset.
            pa_stream_set_read_callback(meter.stream, nullptr, nullptr);
            pa_stream_set_state_callback(meter.stream, nullptr, nullptr);
            pa_stream_disconnect(meter.stream);
            pa_stream_unref(meter.stream);
            meter.stream = nullptr;
        }
    }
    if (connection.context) {
        pa_context_disconnect(connection.context);
        pa_context_unref(connection.context);
        connection.context = nullptr;
    }
    pa_threaded_mainloop_unlock(connection.loop);
    pa_threaded_mainloop_stop(connection.loop);
    pa_threaded_mainloop_free(connection.loop);
    // A null loop marks everything as closed, which makes a second close return at once.
    connection.loop = nullptr;
}

bool ReadAudioPeak(void*, int32_t source, double* peak)
{
    // An unknown source gives -1 and is refused before it can index the meters. On every false
    // return *peak is left untouched.
    const int index = source == AUDIO_SOURCE_RENDER ? RENDER : source == AUDIO_SOURCE_CAPTURE ? CAPTURE : -1;
    if (index < 0 || !peak)
        return false;
    const Meter& meter = g_meters.meters[index];
    if (!meter.open.load(std::memory_order_relaxed))
        return false;
    *peak = meter.peak.load(std::memory_order_relaxed);
    return true;
}
