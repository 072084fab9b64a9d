// The light-cue reader and export against the plain work beneath them. ascii_parse: a generated
// text just under the reader's limit parsed with empty callbacks, beside a plain split of the same
// bytes into lines and words. ascii_export: an export of a show just under the text limit, beside a
// write and fsync of as many bytes. Medians of a few rounds; the ratio is ours / plain.
//
//   bench_ascii_cue [--rounds N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/common/Figures.h"
#include "console/showfile/ascii/AsciiExport.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"
#include "console/showfile/ascii/testsupport/LinkedCueforge.h"
#include "cuetext/Cueforge.h"
#include "cuetext/ascii/AsciiCueReader.h"

namespace {

using Clock = std::chrono::steady_clock;
volatile long g_sink = 0;

double Ms(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string GeneratedText()
{
    std::string text = "IDENT 3:0\r\n";
    for (int cue = 1; text.size() < ASCII_FILE_LIMIT - 200; ++cue) {
        text += "CUE " + std::to_string(cue % 8000 + 1) + "\r\nDOWN 1:30 2.5\r\nUP 5 0\r\n";
        text += "CHAN 1/50 2/H80 3/100 4/10 5/20 6/30 7/40 8/50 9/60 10/70 11/80\r\n";
    }
    text.resize(ASCII_FILE_LIMIT - 11, '!');
    text += "\r\nENDDATA\r\n";
    return text;
}

// Lines and words of the text, the least any reader of it must do: each line copied into a line
// buffer, each word of it into a word buffer.
void PlainSplit(const std::string& text)
{
    char line[128];
    char word[128];
    long words = 0;
    std::size_t pos = 0;
    const std::size_t size = text.size();
    while (pos < size) {
        while (pos < size && (text[pos] == '\r' || text[pos] == '\n'))
            ++pos;
        const std::size_t start = pos;
        while (pos < size && text[pos] != '\r' && text[pos] != '\n')
            ++pos;
        const std::size_t length = std::min<std::size_t>(pos - start, 120);
        std::memcpy(line, text.data() + start, length);
        line[length] = 0;
        for (std::size_t i = 0; i < length;) {
            while (i < length && (line[i] == ' ' || line[i] == '/' || line[i] == '\t'))
                ++i;
            const std::size_t from = i;
            while (i < length && line[i] != ' ' && line[i] != '/' && line[i] != '\t')
                ++i;
            if (i > from) {
                std::memcpy(word, line + from, i - from);
                word[i - from] = 0;
                words += word[0];
            }
        }
    }
    g_sink = g_sink + words;
}

void FillLargeShow(ShowObject& show)
{
    // Every cue at its full level set writes about 3.6 kB: as many as stay under the text limit.
    CueRecord* cues = show.cues.load();
    const int count = 1800;
    for (int i = 1; i < count; ++i) {
        std::memset(&cues[i], 0, sizeof cues[i]);
        cues[i].number = static_cast<float>(i);
        std::memset(cues[i].levels, 0x80, sizeof cues[i].levels);
    }
    show.cueCount.store(count);
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = bench::IntOption(argc, argv, "--rounds", 5, 1);
    const std::string text = GeneratedText();
    static AsciiCueReader reader;
    std::vector<double> ours, plain;
    for (int r = 0; r < rounds; ++r) {
        auto start = Clock::now();
        if (!LoadAsciiCueBytes(reader, text.data(), static_cast<int64_t>(text.size())))
            return 1;
        ParseAsciiCueBuffer(reader);
        ours.push_back(Ms(start));
        start = Clock::now();
        PlainSplit(text);
        plain.push_back(Ms(start));
    }
    double a = bench::Percentile(ours, 0.5), b = bench::Percentile(plain, 0.5);
    std::printf("BENCH ascii_parse %.1f ms ratio=%.2f target=5\n", a, a / b);

    auto show = showfile_test::MakeEmptyShow();
    FillLargeShow(*show);
    const CueforgeCalls& calls = LinkedCueforge();
    char folder[] = "/tmp/bench-ascii-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    const std::string path = std::string(folder) + "/show.ASC", plainPath = std::string(folder) + "/plain.bin";
    AsciiExporter exporter;
    ours.clear(), plain.clear();
    for (int r = 0; r < rounds; ++r) {
        auto start = Clock::now();
        if (!RunAsciiExport(exporter, show.get(), path.c_str(), "Bench", 0, ASCII_EXPORT_ALL, calls)) {
            std::fprintf(stderr, "bench_ascii_cue: the export failed\n");
            return 1;
        }
        ours.push_back(Ms(start));
        const std::vector<char> bytes(static_cast<std::size_t>(exporter.textLength), 'x');
        start = Clock::now();
        const int fd = open(plainPath.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || fsync(fd) != 0)
            return 1;
        close(fd);
        plain.push_back(Ms(start));
    }
    unlink(path.c_str());
    unlink(plainPath.c_str());
    rmdir(folder);
    a = bench::Percentile(ours, 0.5), b = bench::Percentile(plain, 0.5);
    std::printf("BENCH ascii_export %.1f ms ratio=%.2f target=2\n", a, a / b);
    return 0;
}
