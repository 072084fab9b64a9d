#pragma once
// Where each computed output frame goes. The playback clock owns one hand-off and gives it to the
// output stage every tick; the engine link (or a test, or a benchmark) attaches its sink to it.
#include <atomic>
#include <cstdint>

// 512 bytes copied to destination, then frameReady(context). The engine link attaches the engine
// shared block's level area and the SENDDMX event.
struct OutputFrameSink {
    uint8_t* destination;               // DMX_FRAME_OUTPUTS bytes
    void (*frameReady)(void* context);  // may be null
    void* context;
};

class FrameHandoff {
public:
    // Attaches a sink (null detaches). The sink must outlive its attachment; the playback thread
    // reads it once per frame, so attaching needs no pause of the clock.
    void Attach(const OutputFrameSink* sink) { m_sink.store(sink, std::memory_order_release); }
    const OutputFrameSink* Attached() const { return m_sink.load(std::memory_order_acquire); }
    // Copies the frame to the attached sink and tells it; nothing without a sink.
    void Hand(const uint8_t* frame) const;

private:
    std::atomic<const OutputFrameSink*> m_sink{nullptr};
};
