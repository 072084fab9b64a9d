#pragma once
// The console's WAVE sounds, linked into the program and found by name, and the reading of a WAVE
// image: RIFF, a PCM format chunk of 16-bit samples, and the data chunk, all inside the image.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

struct WaveResource {
    const char* name;
    const uint8_t* data;
    std::size_t size;
};

// The sounds the build synthesised and linked in.
std::span<const WaveResource> LinkedWaveResources();

// The sound of that name in the table, or null.
const WaveResource* FindWaveResource(std::span<const WaveResource> table, std::string_view name);

struct WaveImage {
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    const int16_t* samples = nullptr;  // interleaved, little-endian
    std::size_t frames = 0;
};

// False for anything but a whole 16-bit PCM WAVE of 1 or 2 channels at 8 to 192 kHz.
bool ReadWaveImage(const uint8_t* data, std::size_t size, WaveImage& out);
