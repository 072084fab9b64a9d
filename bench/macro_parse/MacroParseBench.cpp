// 100,000 macro lines parsed into commands, beside the least any reading of them costs: the same
// lines copied and split into words, in the same run.
#include "console/masters/MacroLanguage.h"

#include "bench/common/Figures.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Both timed loops cycle through this table by index modulo its length, so parser and baseline
// read the same lines in the same order.
const char* const LINES[] = {
    "GO",
    "GOTO 12.5 2",
    "GOTOTIMED 7 1:30",
    "SUBMASTER 3 4 80",
    "INDEPMASTER 2 3",
    "WAIT 2000",
    "SENDMIDIMSG noteon 60 127",
    "SENDNETCMD 1",
    "GRANDMASTER 50",
    "NEXTTIMED 4 130",
    "SUBPAGELOAD 2",
    "back",
    "unknown words here",
    "PAUSE",
    "NEXT 3 1",
};
constexpr size_t LINE_KINDS = sizeof LINES / sizeof LINES[0];

// The plain split: the line copied and cut into words at blanks and tabs.
size_t SplitWords(const char* line)
{
    // The table holds string literals and strtok_r writes terminators into its input, so the split
    // needs a writable copy.
    char buffer[MACRO_LINE_BYTES];
    // strncpy also zero-fills the rest of the buffer, which is part of the baseline's cost; a line
    // that fills it is cut and terminated below.
    std::strncpy(buffer, line, sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
    size_t words = 0;
    char* save = nullptr;
    // Adds up first characters, not a word count, so each word found is read: "GO" gives 71.
    for (char* word = strtok_r(buffer, " \t", &save); word; word = strtok_r(nullptr, " \t", &save))
        words += static_cast<size_t>(word[0]);
    return words;
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = bench::IntOption(argc, argv, "--lines", 100000, 1000);
    const int rounds = bench::IntOption(argc, argv, "--rounds", 5, 1);
    SetupShow setup{};
    setup.gotoTime = 30;
    setup.defaultCrossfadeTime = 50;
    std::vector<double> parseNs, splitNs;
    // Volatile, so the compiler must keep the additions and cannot drop either loop as unused
    // work.
    volatile size_t sink = 0;
    for (int round = 0; round < rounds; ++round) {
        // Built before the clock starts and reused for the whole round, so construction is not
        // timed.
        MacroParser parser;
        MacroCommand command;
        auto t0 = Clock::now();
        for (int i = 0; i < count; ++i) {
            ParseMacroLine(parser, LINES[static_cast<size_t>(i) % LINE_KINDS], command, setup);
            sink = sink + command.keyword + command.time;
        }
        // Dividing by the line count gives nanoseconds per line: 20 ms over 100,000 lines is 200
        // ns.
        parseNs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / count);
        t0 = Clock::now();
        for (int i = 0; i < count; ++i)
            sink = sink + SplitWords(LINES[static_cast<size_t>(i) % LINE_KINDS]);
        splitNs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / count);
    }
    const double parse = bench::Median(parseNs);
    const double split = bench::Median(splitNs);
    std::printf("BENCH macro_parse %.1f ns ratio=%.2f target=3\n", parse, split > 0 ? parse / split : 0.0);
    // The ratio does not affect the exit status; a result above the target is only printed.
    return sink == 1 ? 1 : 0;
}
