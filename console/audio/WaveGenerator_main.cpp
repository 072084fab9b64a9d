// Synthesises the console's sounds at build time: short tones, each its own shape, as 16-bit PCM
// WAVE images (44.1 kHz, mono) in a C++ source of byte arrays, linked into the console and found
// by name.
//
//   brevantor_wavegen <output.cpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 44100;
constexpr double LEVEL = 0.5;
constexpr double EDGE_SECONDS = 0.005;  // fade in and out, so no tone clicks

// One tone: a frequency gliding from `from` to `to` over `seconds`, then `gap` seconds of silence.
struct Tone {
    double from, to, seconds, gap;
};

struct Sound {
    const char* name;
    std::vector<Tone> tones;
};

// The player looks these names up by text and keeps no sound at all if one is missing, so renaming
// an entry here silences all six. Their order is free.
const Sound SOUNDS[] = {
    {"IDR_WAVE_ERR", {{220, 220, 0.15, 0.04}, {185, 185, 0.22, 0}}},
    {"IDR_WAVE_EXCL", {{660, 660, 0.2, 0}}},
    {"IDR_WAVE_OK", {{880, 880, 0.12, 0}}},
    {"IDR_WAVE_QUIT", {{660, 330, 0.3, 0}}},
    {"IDR_WAVE_START", {{440, 440, 0.09, 0.02}, {554, 554, 0.09, 0.02}, {659, 659, 0.14, 0}}},
    {"IDR_WAVE_WAIT", {{520, 520, 0.07, 0.07}, {520, 520, 0.07, 0}}},
};

std::vector<int16_t> Synthesise(const Sound& sound)
{
    std::vector<int16_t> samples;
    for (const Tone& tone : sound.tones) {
        const int count = static_cast<int>(tone.seconds * RATE);
        const int edge = static_cast<int>(EDGE_SECONDS * RATE);
        // The phase is summed sample by sample because the frequency may glide. Multiplying the
        // current frequency by the time instead would make 660 to 330 Hz fall twice as fast and
        // end near 0 Hz. Each tone starts again from zero.
        double phase = 0;
        for (int i = 0; i < count; ++i) {
            const double frequency = tone.from + (tone.to - tone.from) * i / count;
            phase += 2 * std::numbers::pi * frequency / RATE;
            double gain = LEVEL;
            // The edge is 220 samples. Sample 0 has gain 0 and the last one LEVEL / 220, so a tone
            // meets the silence around it without a jump. The two ramps multiply, so a tone under
            // 440 samples would never reach LEVEL.
            if (i < edge)
                gain *= static_cast<double>(i) / edge;
            if (count - i < edge)
                gain *= static_cast<double>(count - i) / edge;
            // At half level the peak is about 16384; a LEVEL above 1 would no longer fit the cast.
            samples.push_back(static_cast<int16_t>(std::lround(std::sin(phase) * gain * 32767)));
        }
        samples.resize(samples.size() + static_cast<std::size_t>(tone.gap * RATE), 0);
    }
    return samples;
}

// Low byte first, whatever the host's byte order: 44100 goes out as 68, 172, 0, 0.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

std::vector<uint8_t> WaveImage(const std::vector<int16_t>& samples)
{
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own first 8 bytes: 4 for the WAVE tag, 24 for the format chunk
    // and 8 for the data header make 36.
    Put32(out, 36 + dataBytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 1);  // mono
    Put32(out, RATE);
    Put32(out, RATE * 2);
    Put16(out, 2);
    Put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, dataBytes);
    for (int16_t s : samples)
        Put16(out, static_cast<uint16_t>(s));
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: brevantor_wavegen <output.cpp>\n");
        return 2;
    }
    std::string text =
        "// Made by brevantor_wavegen: the console's sounds.\n#include \"console/audio/WaveResources.h\"\n\n"
        "namespace {\n";
    for (std::size_t i = 0; i < std::size(SOUNDS); ++i) {
        const std::vector<uint8_t> image = WaveImage(Synthesise(SOUNDS[i]));
        // The reader uses the samples in place and refuses an odd address; the aligned array and
        // the 44-byte header put them on an even one.
        text += "alignas(4) const uint8_t WAVE_" + std::to_string(i) + "[] = {";
        for (std::size_t b = 0; b < image.size(); ++b)
            text += (b % 24 == 0 ? "\n" : "") + std::to_string(image[b]) + ",";
        text += "\n};\n";
    }
    text += "const WaveResource WAVES[] = {\n";
    for (std::size_t i = 0; i < std::size(SOUNDS); ++i)
        text += "    {\"" + std::string(SOUNDS[i].name) + "\", WAVE_" + std::to_string(i) + ", sizeof WAVE_" +
                std::to_string(i) + "},\n";
    text += "};\n}  // namespace\n\nstd::span<const WaveResource> LinkedWaveResources()\n{\n    return WAVES;\n}\n";
    std::ofstream out(argv[1], std::ios::binary);
    out << text;
    return out.good() ? 0 : 1;
}
