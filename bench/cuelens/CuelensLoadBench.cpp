// Cuelens's load of a 15 MB light-cue file, listed (every cue's row, the first cue's levels and the
// used channels), beside the console's reader over the same text: as the console reads at most
// 8 MB, its figure is the sum over the text's two halves, each a file of its own. Medians of a few
// rounds; the ratio is Cuelens / console.
//
//   bench_cuelens_load [--rounds N]
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Cuelens/CuelensTables.h"
#include "bench/common/Figures.h"
#include "cuetext/ascii/AsciiCueReader.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Cues of 1024 channel levels in lines of eight, until the text has size bytes: about 3,000 cues
// in 15 MB, as many as a large show of the viewer's 4096 channels holds (its tables stop at 8191).
std::string CueText(std::size_t size)
{
    std::string text = "IDENT 3:0\r\n";
    for (int cue = 1; text.size() < size - 200; ++cue) {
        text += "CUE " + std::to_string(cue) + "\r\nDOWN 1:30 2.5\r\nUP 5 0\r\nTEXT Cue\r\n";
        for (int channel = 1; channel <= 1024 && text.size() < size - 200; channel += 8) {
            text += "CHAN";
            for (int c = channel; c < channel + 8; ++c)
                text += " " + std::to_string(c) + "/" + std::to_string(c % 100 + 1);
            text += "\r\n";
        }
    }
    text.resize(size - 11, '!');
    return text + "\r\nENDDATA\r\n";
}

bool Write(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = bench::IntOption(argc, argv, "--rounds", 5, 1);
    char folder[] = "/tmp/bench-cuelens-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    const std::string whole = std::string(folder) + "/whole.asc";
    const std::string halves[2] = {std::string(folder) + "/first.asc", std::string(folder) + "/second.asc"};
    const std::string text = CueText(15000000);
    if (!Write(whole, text) || !Write(halves[0], CueText(7500000)) || !Write(halves[1], CueText(7500000)))
        return 1;
    static cuelens::CuelensDocument doc;
    doc.ready = true;
    static AsciiCueReader console;
    std::vector<double> ours, theirs;
    long listed = 0;
    for (int r = 0; r < rounds; ++r) {
        auto start = Clock::now();
        if (cuelens::LoadCueDocument(doc, whole, ASCII_DIALECT_STANDARD) != cuelens::LOAD_DONE) {
            std::fprintf(stderr, "bench_cuelens_load: the load failed\n");
            return 1;
        }
        for (int i = 0; i < doc.cueCount; ++i)
            listed += static_cast<long>(cuelens::ObjectRow(doc, cuelens::KIND_CUES, i)[0].size());
        listed += static_cast<long>(cuelens::LevelItems(doc, cuelens::KIND_CUES, 0, -1, true).size());
        ours.push_back(Ms(start));
        start = Clock::now();
        for (const std::string& half : halves) {
            if (!LoadAsciiCueFile(console, half.c_str()))
                return 1;
            ParseAsciiCueBuffer(console);
        }
        theirs.push_back(Ms(start));
    }
    for (const std::string& path : {whole, halves[0], halves[1]})
        unlink(path.c_str());
    rmdir(folder);
    const double a = bench::Percentile(ours, 0.5), b = bench::Percentile(theirs, 0.5);
    std::printf("BENCH cuelens_load_15mb %.1f ms ratio=%.2f target=1.2\n", a, a / b);
    return listed > 0 ? 0 : 1;
}
