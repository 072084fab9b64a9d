/*
 * Finds a sound by name in a table and reads its WAVE bytes into a description the player can feed
 * from. Nothing is copied: the lookup returns a pointer into the table and the samples point into
 * the image, so both must outlive their use. The sample pointer is set only on success.
 */
#include "console/audio/WaveResources.h"

#include <cstring>

namespace {

uint32_t Le32(const uint8_t* p)
{
    // The top byte is widened before the shift, since 0x80 or more shifted by 24 would not fit an
    // int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr std::size_t RIFF_HEADER_SIZE = 12;
constexpr std::size_t CHUNK_HEADER_SIZE = 8;
constexpr std::size_t PCM_FORMAT_SIZE = 16;

}  // namespace

const WaveResource* FindWaveResource(std::span<const WaveResource> table, std::string_view name)
{
    for (const WaveResource& wave : table)
        if (wave.name && name == wave.name)
            return &wave;
    return nullptr;
}

bool ReadWaveImage(const uint8_t* data, std::size_t size, WaveImage& out)
{
    out = {};
    if (!data || size < RIFF_HEADER_SIZE || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    uint16_t bits = 0;
    // Chunks are walked within the image only, whatever the RIFF size claims.
    for (std::size_t at = RIFF_HEADER_SIZE; size - at >= CHUNK_HEADER_SIZE;) {
        const uint8_t* chunk = data + at;
        const std::size_t length = Le32(chunk + 4);
        const std::size_t room = size - at - CHUNK_HEADER_SIZE;
        if (length > room)
            return false;
        const uint8_t* body = chunk + CHUNK_HEADER_SIZE;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // A longer format chunk is accepted and its extra bytes ignored.
            if (length < PCM_FORMAT_SIZE || Le16(body) != WAVE_FORMAT_PCM)
                return false;
            out.channels = Le16(body + 2);
            out.sampleRate = Le32(body + 4);
            bits = Le16(body + 14);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The format is judged here, so a data chunk that comes before its format chunk is
            // refused.
            if (!haveFormat || bits != 16 || out.channels < 1 || out.channels > 2 || out.sampleRate < 8000 ||
                out.sampleRate > 192000)
                return false;
            const std::size_t frameBytes = out.channels * sizeof(int16_t);
            if (length < frameBytes || reinterpret_cast<uintptr_t>(body) % alignof(int16_t) != 0)
                return false;
            out.samples = reinterpret_cast<const int16_t*>(body);
            // Division drops an incomplete last frame: 10 bytes of stereo give 2 frames.
            out.frames = length / frameBytes;
            return true;
        }
        at += CHUNK_HEADER_SIZE + length + (length & 1);
    }
    return false;
}
