// The light-cue import against the reader beneath it. ascii_import: a generated text near the
// limits (4,095 cues, 511 groups, 8,000 submasters, 512 patch entries, then comment lines up to the
// reader's file limit) imported into an empty show, beside the reader's parse of the same bytes with
// empty callbacks. Medians of a few rounds; the ratio is import / parse.
//
//   bench_ascii_import [--rounds N]
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/Figures.h"
#include "console/showfile/ascii/AsciiImport.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"
#include "cuetext/ascii/AsciiCueReader.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads the clock at the call, so whatever stands between start and the call is part of the
// figure.
double Ms(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const char* const LEVELS = "CHAN 1/50 2/H80 3/100 4/10 5/20 6/30 7/40 8/50 9/60 10/70 11/80 12/90\r\n";

// Builds the text once for all rounds, with ordinals counting up from 1 so that no cue, group or
// submaster number repeats within its kind.
std::string GeneratedText()
{
    std::string text = "IDENT 3:0\r\nMANUFACTURER KELMARIN\r\nCONSOLE BREVANTOR\r\n";
    // Writes MAX_CUES - 1 cues, while main expects a cue count of MAX_CUES afterwards: the show's
    // count includes one entry that does not come from this text.
    for (int cue = 1; cue < MAX_CUES; ++cue)
        text += "CUE " + std::to_string(cue) + "\r\nDOWN 1:30 2.5\r\nUP 5 0\r\nTEXT Cue\r\n" + LEVELS;
    for (int group = 1; group <= ASCII_GROUP_ORDINAL_LIMIT; ++group)
        text += "GROUP " + std::to_string(group) + "\r\n" + LEVELS;
    for (int sub = 1; sub <= 8000; ++sub)
        text += "SUB " + std::to_string(sub) + "\r\nUP 1\r\n" + LEVELS;
    // Four outputs to a line give 128 lines. The first reads "PATCH 1 1 1 100 2 2 100 3 3 100 4 4
    // 100" and the last starts at 509 and ends with 512.
    for (int output = 1; output <= 512; output += 4) {
        text += "PATCH 1";
        for (int j = 0; j < 4; ++j)
            text += " " + std::to_string(output + j) + " " + std::to_string(output + j) + " 100";
        text += "\r\n";
    }
    // Each filler line is 40 bytes, so this loop stops at most 61 bytes under the limit, and the 9
    // bytes of the end line still fit. A longer filler line needs a larger margin than 100.
    while (text.size() < static_cast<std::size_t>(ASCII_FILE_LIMIT) - 100)
        text += "! a comment line of the generated file\r\n";
    text += "ENDDATA\r\n";
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = bench::IntOption(argc, argv, "--rounds", 5, 1);
    const std::string text = GeneratedText();
    auto show = showfile_test::MakeEmptyShow();
    auto import = std::make_unique<AsciiImport>();
    static AsciiCueReader reader;
    std::vector<double> ours, parse;
    for (int r = 0; r < rounds; ++r) {
        // Each round must start from an empty show and patch, or the cue count checked below would
        // not measure this import alone. Both resets stay outside the timed span.
        showfile_test::ResetToEmptyShow(*show);
        ClearPatch(*show);
        auto start = Clock::now();
        BeginAsciiImport(*import, show.get(), "Bench", "", ASCII_DIALECT_STANDARD, ASCII_IMPORT_ALL);
        const int result = RunAsciiImportBytes(*import, text.data(), static_cast<int64_t>(text.size()));
        ours.push_back(Ms(start));
        // A failed or shortened import could look fast, so the bench stops here without printing a
        // figure unless the text was read to its end line and every cue arrived.
        if (result != ASCII_RESULT_END_OF_DATA || show->cueCount.load() != MAX_CUES || import->cueFailed ||
            import->groupFailed || import->submasterFailed) {
            std::fprintf(stderr, "bench_ascii_import: the import failed (result %d, %d cues)\n", result,
                         show->cueCount.load());
            return 1;
        }
        start = Clock::now();
        if (!LoadAsciiCueBytes(reader, text.data(), static_cast<int64_t>(text.size())))
            return 1;
        ParseAsciiCueBuffer(reader);
        // The reader is shared by all rounds, so its buffer is given back before the next load.
        // Loading and freeing both count as part of the parse time.
        FreeAsciiCueBuffer(reader);
        parse.push_back(Ms(start));
    }
    const double a = bench::Median(ours), b = bench::Median(parse);
    // A ratio of 3 means the import takes three times as long as the bare parse. The target is
    // only printed; missing it does not change the exit code.
    std::printf("BENCH ascii_import %.1f ms ratio=%.2f target=3\n", a, a / b);
    return 0;
}
