/*
 * Turns one macro line into a MacroCommand. ParseMacroLine copies the line into the parser,
 * NextWord cuts words off that copy one by one, the first word is looked up as a keyword, and the
 * keyword decides which readers convert the following words and which fields they fill. Nothing
 * reports an error: a word that can't be read becomes 0. The parser's cursor is the only state
 * kept between words, so one parser handles one line at a time.
 */
#include "console/masters/MacroLanguage.h"

#include <cstring>
#include <strings.h>

namespace {

struct NamedCode {
    const char* name;
    uint8_t code;
};

constexpr NamedCode KEYWORDS[] = {
    {"GO", MACRO_GO},
    {"PAUSE", MACRO_PAUSE},
    {"BACK", MACRO_BACK},
    {"GOAOCUE", MACRO_GOAOCUE},
    {"TAPTP", MACRO_TAPTP},
    {"GOTO", MACRO_GOTO},
    {"NEXT", MACRO_NEXT},
    {"GOTOTIMED", MACRO_GOTOTIMED},
    {"NEXTTIMED", MACRO_NEXTTIMED},
    {"INDEPMASTER", MACRO_INDEPMASTER},
    {"SUBMASTER", MACRO_SUBMASTER},
    {"GRANDMASTER", MACRO_GRANDMASTER},
    {"SENDMIDIMSG", MACRO_SENDMIDIMSG},
    {"SENDNETCMD", MACRO_SENDNETCMD},
    {"WAIT", MACRO_WAIT},
    {"SUBPAGELOAD", MACRO_SUBPAGELOAD},
};

constexpr NamedCode MIDI_STATUS_WORDS[] = {
    {"NOTEOFF", MACRO_MIDI_NOTEOFF},   {"NOTEON", MACRO_MIDI_NOTEON},   {"POLYPHK", MACRO_MIDI_POLYPHK},
    {"CTRLCHG", MACRO_MIDI_CTRLCHG},   {"PROGCHG", MACRO_MIDI_PROGCHG}, {"CHANAT", MACRO_MIDI_CHANAT},
    {"PITCHCHG", MACRO_MIDI_PITCHCHG}, {"SYSTEM", MACRO_MIDI_SYSTEM},
};

template <size_t N> uint8_t Lookup(const NamedCode (&table)[N], const char* word)
{
    for (const NamedCode& entry : table)
        if (strcasecmp(entry.name, word) == 0)
            return entry.code;
    // 0 can mean "not found" because no entry of either table has the code 0.
    return 0;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The next word of the parser's line, NUL-terminated in place; null when none is left.
char* NextWord(MacroParser& parser)
{
    char* p = parser.cursor;
    while (*p && IsBlank(*p))
        ++p;
    // The cursor stays on the final NUL, so asking again after the last word gives null again.
    if (!*p) {
        parser.cursor = p;
        return nullptr;
    }
    char* word = p;
    while (*p && !IsBlank(*p))
        ++p;
    // The NUL replaces the blank after the word and the cursor steps past it; at the end of the
    // line there is already a NUL, which must not be passed.
    if (*p)
        *p++ = '\0';
    parser.cursor = p;
    return word;
}

// A decimal integer as the language reads it: leading blanks and a sign, then digits up to the
// first other character; no digits reads as 0. Wraps like the field it goes into.
uint32_t ReadInteger(const char* text)
{
    while (IsBlank(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    // Unsigned, so a long number wraps instead of overflowing. The low bits stay right for the
    // narrower fields: -1 becomes 0xFFFFFFFF, which is 65535 in 16 bits.
    uint32_t value = 0;
    while (*text >= '0' && *text <= '9')
        value = value * 10u + static_cast<uint32_t>(*text++ - '0');
    return negative ? 0u - value : value;
}

// A cue number: a decimal number with an optional sign and fraction, read without the locale.
float ReadCueNumber(const char* text)
{
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    double value = 0.0;
    while (*text >= '0' && *text <= '9')
        value = value * 10.0 + (*text++ - '0');
    if (*text == '.') {
        ++text;
        // Each digit weighs a tenth of the one before: "12.5" is 12, then 5 * 0.1. The sum is kept
        // in double and rounded to float once, at the end.
        double scale = 0.1;
        while (*text >= '0' && *text <= '9') {
            value += (*text++ - '0') * scale;
            scale /= 10.0;
        }
    }
    return static_cast<float>(negative ? -value : value);
}

// Keeps the low 8 bits without a range check: 259 gives 3.
uint8_t Byte(const char* word)
{
    return static_cast<uint8_t>(ReadInteger(word));
}

// Keeps the low 16 bits: 70000 gives 70000 - 65536 = 4464.
uint16_t Word16(const char* word)
{
    return static_cast<uint16_t>(ReadInteger(word));
}

}  // namespace

uint8_t MacroKeywordOf(const char* word)
{
    // strcasecmp must not be given null, so a null word is answered here.
    return word ? Lookup(KEYWORDS, word) : 0;
}

uint8_t MacroMidiStatusOf(const char* word)
{
    return word ? Lookup(MIDI_STATUS_WORDS, word) : 0;
}

uint16_t MacroTimeOfMode(uint8_t mode, const SetupShow& setup)
{
    if (mode == MACRO_TIME_DEFAULT_XF)
        return setup.defaultCrossfadeTime;
    if (mode == MACRO_TIME_CUT)
        return 1;
    return setup.gotoTime;
}

uint16_t ParseMacroTime(const char* text)
{
    if (!text)
        return 0;
    char buffer[16] = {};
    // At most 12 characters go into 16 zeroed bytes, so the copy is always terminated; a longer
    // text is judged by its first 12.
    std::strncpy(buffer, text, 12);
    char* begin = buffer;
    while (IsBlank(*begin))
        ++begin;
    char* end = begin + std::strlen(begin);
    while (end > begin && IsBlank(end[-1]))
        *--end = '\0';
    if (begin == end)
        return 0;
    // Only digits and dots get past this loop, which refuses signs and inner blanks and lets the
    // code below subtract '0' without checking again.
    for (const char* p = begin; *p; ++p)
        if (!((*p >= '0' && *p <= '9') || *p == '.'))
            return 0;
    const char* dot = std::strchr(begin, '.');
    const size_t wholeDigits = dot ? static_cast<size_t>(dot - begin) : std::strlen(begin);
    // A leading '.' reads as "0.".
    uint32_t whole = 0;
    // Up to 12 digits may wrap here, harmlessly: both branches that can see more than 9 digits
    // return 0 before the value counts.
    for (size_t i = 0; i < wholeDigits; ++i)
        whole = whole * 10u + static_cast<uint32_t>(begin[i] - '0');
    uint32_t tenths = 0, seconds = 0, minutes = 0;
    // A dot with nothing after it is no fraction: "1." goes to the branches below and gives 10
    // tenths.
    if (dot && dot[1] != '\0') {
        // The tenths digit is the one character after the first dot.
        if (dot[1] < '0' || dot[1] > '9')
            return 0;
        tenths = static_cast<uint32_t>(dot[1] - '0');
        seconds = whole;
        if (wholeDigits > 9)
            return 0;
    } else if (wholeDigits > 2) {
        if (wholeDigits > 9)
            return 0;
        // From three digits on, the last two are seconds and the rest minutes: "130" is 1 min 30
        // s, 900 tenths.
        seconds = whole % 100u;
        minutes = whole / 100u;
    } else {
        seconds = whole;
    }
    // Seconds above 59 are refused, not carried into minutes, so "75" and "90.5" both give 0.
    if (tenths > 9 || seconds > 59 || minutes > 59)
        return 0;
    const uint32_t result = (minutes * 60u + seconds) * 10u + tenths;
    // 59 min 59 s is 35990 tenths, which fits 16 bits. A time of zero gives the same 0 as an
    // invalid text.
    return result >= 1 && result <= 35990 ? static_cast<uint16_t>(result) : 0;
}

void ParseMacroLine(MacroParser& parser, const char* line, MacroCommand& command, const SetupShow& setup)
{
    // Cleared before anything is read, so each early return below leaves the unread fields at 0.
    command = MacroCommand{};
    std::memset(parser.line, 0, sizeof parser.line);
    // strncpy adds no NUL when it fills its count; the last byte, zeroed above and left out of the
    // copy, ends a cut line.
    if (line)
        std::strncpy(parser.line, line, sizeof parser.line - 1);
    parser.cursor = parser.line;
    const char* keyword = NextWord(parser);
    if (!keyword)
        return;
    command.keyword = MacroKeywordOf(keyword);
    const char* word = nullptr;
    // Each step takes the next word; a missing one ends the line with the rest left 0.
    const auto next = [&] { return (word = NextWord(parser)) != nullptr; };
    switch (command.keyword) {
    case MACRO_INDEPMASTER:
    case MACRO_SUBMASTER:
        if (!next())
            return;
        command.master = Byte(word);
        if (!next())
            return;
        command.action = Byte(word);
        if (!next())
            return;
        command.level = Byte(word);
        return;
    case MACRO_SENDMIDIMSG:
        if (!next())
            return;
        command.midiStatus = MacroMidiStatusOf(word);
        if (!next())
            return;
        command.midiData1 = Byte(word);
        if (!next())
            return;
        command.midiData2 = Byte(word);
        return;
    case MACRO_GOTO:
    case MACRO_NEXT:
        if (!next())
            return;
        command.cueNumber = ReadCueNumber(word);
        // The mode is optional and stays 0 without its word, so the time is still set, to the GOTO
        // time. Without a cue number the case has already returned and the time stays 0.
        if (next())
            command.timeMode = Byte(word);
        command.time = MacroTimeOfMode(command.timeMode, setup);
        return;
    case MACRO_GOTOTIMED:
    case MACRO_NEXTTIMED:
        if (!next())
            return;
        command.cueNumber = ReadCueNumber(word);
        if (next())
            command.time = ParseMacroTime(word);
        return;
    case MACRO_GRANDMASTER:
        if (next())
            command.grandLevel = Byte(word);
        return;
    case MACRO_SENDNETCMD:
        if (next())
            command.oscIndex = Byte(word);
        return;
    case MACRO_WAIT:
        if (next())
            command.waitMs = Word16(word);
        return;
    case MACRO_SUBPAGELOAD:
        if (next())
            command.page = Word16(word);
        return;
    // GO, PAUSE, BACK, GOAOCUE and TAPTP take no words and end here with the unknown ones; extra
    // words are ignored.
    default:
        return;
    }
}
