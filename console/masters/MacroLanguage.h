#pragma once
// The macro language: a macro's command lines (the text after '#') parsed into one command each.
// Pure: no window, no thread, no transport; the runner and the main dialog run what it gives.
#include "console/records/ShowRecords.h"

#include <cstddef>
#include <cstdint>

enum MacroKeyword : uint8_t {
    MACRO_KEYWORD_NONE = 0,
    MACRO_GO = 11,
    MACRO_PAUSE = 12,
    MACRO_BACK = 13,
    MACRO_GOAOCUE = 16,
    MACRO_TAPTP = 17,
    MACRO_GOTO = 21,
    MACRO_NEXT = 22,
    MACRO_GOTOTIMED = 23,
    MACRO_NEXTTIMED = 24,
    MACRO_INDEPMASTER = 41,
    MACRO_SUBMASTER = 81,
    MACRO_GRANDMASTER = 101,
    MACRO_SENDMIDIMSG = 111,
    MACRO_SENDNETCMD = 112,
    MACRO_WAIT = 121,
    MACRO_SUBPAGELOAD = 131,
};

// The status words of SENDMIDIMSG; the status byte carries no channel (channel 1).
enum MacroMidiStatus : uint8_t {
    MACRO_MIDI_NONE = 0,
    MACRO_MIDI_NOTEOFF = 0x80,
    MACRO_MIDI_NOTEON = 0x90,
    MACRO_MIDI_POLYPHK = 0xA0,
    MACRO_MIDI_CTRLCHG = 0xB0,
    MACRO_MIDI_PROGCHG = 0xC0,
    MACRO_MIDI_CHANAT = 0xD0,
    MACRO_MIDI_PITCHCHG = 0xE0,
    MACRO_MIDI_SYSTEM = 0xF0,
};

// The actions of INDEPMASTER and SUBMASTER.
enum MacroMasterAction : uint8_t {
    MACRO_ACTION_PRESS = 1,
    MACRO_ACTION_RELEASE = 2,
    MACRO_ACTION_FLASH = 3,  // press, then release
    MACRO_ACTION_LEVEL = 4,
};

// The time modes of GOTO and NEXT: 0 (and anything above 2) the show's GOTO time.
enum MacroTimeMode : uint8_t { MACRO_TIME_GOTO = 0, MACRO_TIME_DEFAULT_XF = 1, MACRO_TIME_CUT = 2 };

// One parsed line; all zero before parsing.
struct MacroCommand {
    uint8_t keyword;     // MacroKeyword
    float cueNumber;     // GOTO, NEXT, GOTOTIMED, NEXTTIMED
    uint16_t time;       // tenths: the timed keywords, and GOTO / NEXT from their mode
    uint8_t timeMode;    // GOTO, NEXT
    uint8_t master;      // INDEPMASTER 1..8, SUBMASTER 1..16
    uint8_t action;      // MacroMasterAction
    uint8_t level;       // percent, action 4
    uint8_t grandLevel;  // GRANDMASTER percent
    uint8_t midiStatus;  // MacroMidiStatus
    uint8_t midiData1;
    uint8_t midiData2;
    uint8_t oscIndex;  // SENDNETCMD: 0 = the show's first OSC message
    uint16_t waitMs;   // WAIT
    uint16_t page;     // SUBPAGELOAD: 0 = the first stored page
};

// Only this much of a macro's text is run; a line crossing it is cut there.
inline constexpr size_t MACRO_RUN_LIMIT = 255;
inline constexpr size_t MACRO_LINE_BYTES = 260;

// The parser's working area: its own copy of the line and where its tokenizer stands.
struct MacroParser {
    char line[MACRO_LINE_BYTES];
    char* cursor;
};

// Fills command from one line (the text after '#'); setup gives the GOTO and default crossfade
// times of GOTO and NEXT. Never fails: an unknown keyword gives code 0, a missing word leaves its
// field 0 and ends the line.
void ParseMacroLine(MacroParser& parser, const char* line, MacroCommand& command, const SetupShow& setup);
// A time text ("5", "130" for 1 min 30 s, "2.5", ".5") in tenths; 0 when it is not a valid time.
uint16_t ParseMacroTime(const char* text);
// The time of a GOTO or NEXT by its mode: the show's default crossfade, a cut (1), or GOTO time.
uint16_t MacroTimeOfMode(uint8_t mode, const SetupShow& setup);
// The keyword's code, without regard to case; 0 when unknown.
uint8_t MacroKeywordOf(const char* word);
// The SENDMIDIMSG status byte of a word, without regard to case; 0 when unknown.
uint8_t MacroMidiStatusOf(const char* word);
