#pragma once
// A headless run of the playback arithmetic over a small fixture, for checking frames from the
// outside before the clock and the windows exist. Test code: the transport here is the least
// that drives the fades (GO, BACK, the follow of a waiting cue), not the console's.
//
// Fixture text, one statement a line, '#' starts a comment:
//   default-time T | back-time T           show defaults, tenths (= ticks)
//   patch OUTPUT CHANNEL [max M] [curve N]  (outputs start one-to-one, maximum 255, curve 0)
//   cue NUMBER [in T] [out T] [indelay T] [outdelay T] [wait T] [CH@LEVEL ...]
//   chan NUMBER CH [in T] [out T] [indelay T] [outdelay T]   a channel's own times in a cue
//   sub N PERCENT [CH@LEVEL ...]            submaster 1..16
//   independent N [CH@LEVEL ...]            independent 1..8 at full, holding its channels
//   device OUTPUT LEVEL                     a device frame level (outputs 1..1024)
//   show FIRST-LAST                         outputs printed each tick (default 1-16)
//   ticks N                                 how many ticks to run
//   at TICK COMMAND                         before that tick's step: go | back | gm P |
//       sub N P | park CH LEVEL | unpark CH | blackout on|off | xoutbo on|off | freeze on|off
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "console/core/FrameHandoff.h"
#include "console/records/ConsoleStore.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowRecords.h"

struct TickCommand {
    int tick = 0;
    std::vector<std::string> words;
};

class TickFixture {
public:
    TickFixture();
    ~TickFixture();
    TickFixture(const TickFixture&) = delete;
    TickFixture& operator=(const TickFixture&) = delete;

    // Reads a fixture; false with a message naming the line when a statement is not understood.
    bool Parse(std::istream& in, std::string& error);
    // Runs the ticks and writes one line per tick: "tick N: v v v ..." for the shown outputs.
    // False when a command cannot run (a message names it).
    bool Run(std::ostream& out, std::string& error);

private:
    bool ParseLine(const std::vector<std::string>& words, std::string& error);
    bool ApplyCommand(const TickCommand& command, std::string& error);
    void Go();
    void Back();
    void StepTransport();
    void LoadPairAt(int current);
    // The cue at an index of the sorted list, null for -1 or past the end.
    const CueRecord* CueAt(int index) const;
    int IndexAfter(int index) const;

    std::unique_ptr<LiveOutputState> m_state;
    std::unique_ptr<ConsoleStore> m_store;
    FrameHandoff m_frameOutput;     // no sink: the fixture prints the state's output frame
    std::vector<CueRecord> m_cues;  // sorted by number; cue 0 first
    std::vector<PatchEntry> m_patch;
    DimmerCurveTable m_curves[DIMMER_CURVE_COUNT];
    SetupShow m_setup{};
    std::vector<TickCommand> m_commands;
    int m_ticks = 0;
    int m_firstShown = 1;
    int m_lastShown = 16;
    int m_current = 0;
    int m_next = 1;
};
