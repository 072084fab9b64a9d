#pragma once
// The console's audio meters: the peak level of the default output (the sound server's monitor of
// its default sink, "render") and of the default input ("capture"), each measured by the server on
// a peak-detecting stream and kept as the latest value. Reading never waits for the server.
#include <cstdint>

// The bits OpenAudioMeters answers (the start-up keeps them as AudioMeterFlags).
inline constexpr int32_t AUDIO_METER_RENDER = 0x1;
inline constexpr int32_t AUDIO_METER_CAPTURE = 0x2;

// Connects to the sound server and opens both meters; the bits of those that opened. Without a
// server (none running, none reachable) it answers 0 at once; a server that does not answer is
// given up after a second.
int32_t OpenAudioMeters();

// Closes the meters and the connection; the bits are 0 afterwards. Safe when nothing is open.
void CloseAudioMeters();

// The latest peak (0.0 to 1.0) of the render (source AUDIO_SOURCE_RENDER) or capture
// (AUDIO_SOURCE_CAPTURE) meter; false when that meter is not open. Fits the playback clock's
// readAudioPeak hook (the context is not used). Any thread; never blocks.
bool ReadAudioPeak(void* context, int32_t source, double* peak);
