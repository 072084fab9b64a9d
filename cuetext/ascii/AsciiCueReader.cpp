/*
 * Reads a text cue file held in one buffer and turns it into callbacks for patch entries, cues,
 * groups, submasters and parts. ParseAsciiCueBuffer cuts the buffer into lines, and ParseAsciiLine
 * cuts a line into words, classes each word as keyword or value and hands it to the basic, primary
 * or secondary record parser. The class, the field counter and the current ordinals live in the
 * reader and outlast a line, so a line of bare numbers carries on the record above it. A load has
 * to come before the parse, and the setting has to be chosen before the load because it sizes the
 * buffer. Messages go through Report, whose answer decides whether parsing goes on.
 */
#include "cuetext/ascii/AsciiCueReader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "cuetext/ascii/AsciiReaderMessage.h"
#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"

namespace {

// Above every limit a number is compared with, so a long run of digits stops growing here and is
// refused instead of wrapping into an accepted value.
constexpr int64_t SATURATED = 1000000000;

// The empty functions from here to NoBoundary fill the callback slots by default, so the parser
// calls a slot without testing it for null.
void NoBasicValue(void*, const char*, int)
{
}
void NoPatchEntry(void*, int, int, int, int, int)
{
}
void NoCueField(void*, int, float, int, const char*, int)
{
}
void NoChannel(void*, int, int, int, int)
{
}
void NoGroupField(void*, int, float, const char*, int)
{
}
void NoSubmasterField(void*, int, int, int, int, const char*, int)
{
}
void NoCuePartField(void*, int, int, int, int, int)
{
}
void NoPartChannel(void*, int, int, int, int, int, int)
{
}
void NoGroupPartField(void*, int, int, int, int)
{
}
// The one default that has to answer something: Report stores its return value as the reader's
// result, and the loops stop on it.
int TableResult(void*, int code)
{
    return AsciiMessageResult(code);
}
void NoRawLine(void*, const char*)
{
}
void NoBoundary(void*, uint32_t)
{
}

// One flag per byte value, filled at compile time. Colon, point, "$" and "!" are not among the
// separators, so "3:0", "1:30.5" and "$$WAIT" each stay one word.
struct SeparatorTable {
    bool is[256] = {};
    constexpr SeparatorTable()
    {
        for (unsigned char c : {'\t', ' ', ',', '/', ';', '<', '=', '>', '@'})
            is[c] = true;
    }
};
constexpr SeparatorTable SEPARATORS;

inline bool IsSeparator(char c)
{
    // The cast keeps a byte above 127 from becoming a negative index where char is signed.
    return SEPARATORS.is[static_cast<unsigned char>(c)];
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Changes the letters a to z only and ignores the locale, so keywords compare the same on every
// system.
char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameWord(const char* a, const char* b)
{
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (Upper(*a) != Upper(*b))
            return false;
    // Both words must end together, otherwise "CU" would pass for "CUE".
    return *a == 0 && *b == 0;
}

// Finds the next word of line from pos: its start and length (0 when there is none); pos moves past it.
int NextWord(const char* line, int& pos, int& start)
{
    while (line[pos] != 0 && IsSeparator(line[pos]))
        ++pos;
    start = pos;
    while (line[pos] != 0 && !IsSeparator(line[pos]))
        ++pos;
    return pos - start;
}

// The target must hold ASCII_LINE_CAPACITY bytes. A longer word is cut so that the closing zero
// still fits.
void CopyWord(char* out, const char* line, int start, int length)
{
    if (length > ASCII_LINE_CAPACITY - 1)
        length = ASCII_LINE_CAPACITY - 1;
    std::memcpy(out, line + start, static_cast<std::size_t>(length));
    out[length] = 0;
}

// The value coming in is at most SATURATED, so even times 16 plus a digit it stays far inside 64
// bits. Once above the cap it is held there, however many digits follow.
int64_t Saturated(int64_t value, int digit, int base)
{
    value = value * base + digit;
    return value > SATURATED ? SATURATED : value;
}

// A word of digits only read as a number of at most max; -1 otherwise.
int ParseDigits(const char* text, int max)
{
    // An empty word is refused here, as the loop below would let it through as 0.
    if (*text == 0)
        return -1;
    int64_t value = 0;
    for (; *text != 0; ++text) {
        if (!IsDigit(*text))
            return -1;
        value = Saturated(value, *text - '0', 10);
    }
    // Leading zeros do no harm: "0012" gives 12. Zero itself is returned as 0, so callers that
    // need a number from 1 test for less than 1.
    return value > max ? -1 : static_cast<int>(value);
}

// Checks the characters only, not their arrangement: "1.2.3" and "." pass, and the number readers
// decide where they stop.
bool DotsAndDigitsOnly(const char* text)
{
    if (*text == 0)
        return false;
    for (; *text != 0; ++text)
        if (!IsDigit(*text) && *text != '.')
            return false;
    return true;
}

// "." and digits read as a number with a fraction, without the locale's decimal point.
double ParseDecimal(const char* text)
{
    int64_t whole = 0;
    for (; IsDigit(*text); ++text)
        whole = Saturated(whole, *text - '0', 10);
    double value = static_cast<double>(whole);
    if (*text == '.') {
        double scale = 0.1;
        // The loop ends once a digit's weight falls to about 1e-9, and a second point ends it too:
        // "12.5" gives 12 + 5 * 0.1, and "1.2.3" is read as 1.2.
        for (++text; IsDigit(*text) && scale > 1e-9; ++text, scale /= 10)
            value += (*text - '0') * scale;
    }
    return value;
}

// Stops at the first character that is not a digit, so "2.5" gives 2 and a word with no leading
// digit gives 0. The cap of Saturated keeps the result inside an int.
int WholePart(const char* text)
{
    int64_t whole = 0;
    for (; IsDigit(*text); ++text)
        whole = Saturated(whole, *text - '0', 10);
    return static_cast<int>(whole);
}

// A cue, group or link number: from 0.1 to 8192, or as written under the viewer's setting.
bool ValidCueNumber(const AsciiCueReader& r, const char* text, float& number)
{
    if (!DotsAndDigitsOnly(text))
        return false;
    const double value = ParseDecimal(text);
    // Under this setting the range test is skipped, so 0 and numbers above 8192 are accepted too.
    // A word with other characters has been refused by then.
    if (r.setting.numbersAsWritten) {
        number = static_cast<float>(value);
        return true;
    }
    if (!(value > 0 && value >= 0.1 && value <= 8192))
        return false;
    number = static_cast<float>(value);
    return true;
}

// Declared ahead because the setting-dependent readers below use them before their definitions
// further down.
bool LevelCharacters(const char* text);
double RawLevel(const char* text);
int64_t AsciiTimeTenths(const char* text);

// The single way out for messages. The result is replaced each time, so it holds the answer to the
// latest message only and a later message can cover an earlier stop. Callers that must honour a
// stop test the result before they go on.
int Report(AsciiCueReader& r, int code)
{
    r.lastMessage = code;
    r.result = r.callbacks.message(r.context, code);
    return r.result;
}

// A level word's value under the reader's setting: the console refuses one beyond full (-1), the
// viewer keeps its low 8 bits.
int SettingLevel(const AsciiCueReader& r, const char* text)
{
    if (!r.setting.levelsWrap)
        return ParseAsciiLevel(text);
    if (!LevelCharacters(text))
        return -1;
    // Example: "200" is 510 on the 0 to 255 scale and comes out as 254, and "H1FF" is 511 and
    // comes out as 255.
    return static_cast<int>(static_cast<int64_t>(RawLevel(text)) & 0xFF);
}

// Tenths of a second or -1; without an upper bound under the viewer's setting (held below the
// largest int32, as the saturated parts could pass it).
int SettingTime(const AsciiCueReader& r, const char* text)
{
    // A word with a character other than digits, points and colons gives a negative total and is
    // refused under both settings.
    const int64_t total = AsciiTimeTenths(text);
    if (total < 0)
        return -1;
    if (r.setting.levelsWrap)
        return total > INT32_MAX ? INT32_MAX : static_cast<int>(total);
    return total >= ASCII_TIME_REFUSED ? -1 : static_cast<int>(total);
}

// Moves the field counter on by one value word; answers the new index.
uint32_t AdvanceField(AsciiFieldCounter& c)
{
    const uint32_t next = c.index + 1;
    // The index is the position of the value within its record, and 0 means one value too many.
    // Mode 2 with 2 expected gives 1, 2, 0, 1, 2, 0. Mode 1 stops one earlier, so with 1 expected
    // it answers 0 for each word, which the patch uses to recognise its page.
    if (c.mode == 1)
        c.index = next < c.expected ? next : 0;
    else if (c.mode == 2)
        c.index = next <= c.expected ? next : 0;
    else
        c.index = 0;
    return c.index;
}

// Called when a keyword arrives, so that the next value word counts as the first of its record.
void ExpectFields(AsciiFieldCounter& c, uint32_t expected, uint8_t mode)
{
    c.expected = expected;
    c.index = 0;
    c.mode = mode;
}

// The record class is a set of bits. The keyword codes stay in it while values follow, and the
// value bit tells the two apart: 0x1100 is the keyword CHAN under CUE, and the same with the value
// bit is a number belonging to it.
bool IsValue(const AsciiCueReader& r)
{
    return (r.recordClass & ASCII_CLASS_VALUE) != 0;
}

uint32_t Primary(const AsciiCueReader& r)
{
    return r.recordClass & ASCII_CLASS_PRIMARY_MASK;
}

uint32_t Secondary(const AsciiCueReader& r)
{
    return r.recordClass & ASCII_CLASS_SECONDARY_MASK;
}

// Puts the parse state back for a new text. The dialect is cleared as well, so whoever sets it has
// to do so after the load. The field counter and the manufacturer block are left to
// ReleaseAsciiCueReader.
void ClearAfterLoad(AsciiCueReader& r)
{
    r.recordClass = 0;
    r.dialect = 0;
    r.pendingFlags = 0;
    r.lastMessage = 0;
    r.result = 0;
    r.lineCount = 0;
    r.cueOrdinals = r.groupOrdinals = r.submasterOrdinals = 0;
    r.patchEntries = 0;
    r.currentCue = r.currentGroup = r.currentSubmaster = 0;
    r.patchStarted = 0;
    r.manufacturerSeen = 0;
    r.identSeen = 0;
    r.partEntries = r.partCount = r.currentPart = 0;
    r.currentChannel = 0;
    r.patchChannel = r.patchDimmer = 0;
    r.partChannel = 0;
    r.channelRefused = r.patchRefused = r.submasterRefused = 0;
}

// Frees the text held before, so a failure here leaves the reader with none. The capacity in the
// setting must be at least one byte above the file limit, because the file loader asks for one
// byte more than the size it was told.
bool AllocateText(AsciiCueReader& r)
{
    FreeAsciiCueBuffer(r);
    // calloc: the kernel's pages come zeroed, so the buffer is not written twice.
    r.text = static_cast<char*>(std::calloc(static_cast<std::size_t>(r.setting.textCapacity), 1));
    return r.text != nullptr;
}

// The patch triple: the page first, then channel, dimmer and level over and over.
void ParsePatchValue(AsciiCueReader& r, const char* word)
{
    AsciiFieldCounter& c = r.fieldCounter;
    uint32_t index = AdvanceField(c);
    // The first value after PATCH is the page. It is passed over, and the counter is set to
    // triples. "PATCH 1 5 12 100" skips page 1, then reads channel 5, dimmer 12 and level 255.
    if (index == 0 && !r.patchStarted) {
        ExpectFields(c, 3, 2);
        Report(r, 0);
        return;
    }
    // After a level the counter answers 0, which here means the next triple begins, so the word is
    // taken as a channel.
    if (index == 0)
        index = c.index = 1;
    r.patchStarted = 1;
    if (index == 1) {
        const int channel = ParseDigits(word, r.setting.patchNumberMax);
        // Set afresh by each channel, so one bad triple does not spoil the next. The dimmer below
        // may only raise the flag, never lower it, or a good dimmer would revive a triple whose
        // channel was refused.
        r.patchRefused = channel < 1;
        if (channel < 1)
            Report(r, 201);
        else
            r.patchChannel = channel;
    } else if (index == 2) {
        const int dimmer = ParseDigits(word, r.setting.patchNumberMax);
        if (dimmer < 1) {
            r.patchRefused = 1;
            Report(r, 203);
        } else {
            r.patchDimmer = dimmer;
        }
    } else {
        // The level is checked even when its triple was refused, so a bad one still gets its
        // message. Entries are numbered from 1, as the count goes up before the call, and those
        // past the limit are dropped.
        const int level = SettingLevel(r, word);
        if (level < 0)
            Report(r, 221);
        else if (!r.patchRefused && r.patchEntries < r.setting.patchEntryLimit)
            r.callbacks.patchEntry(r.context, ++r.patchEntries, r.patchChannel, r.patchDimmer, level,
                                   ASCII_FIELD_PATCH);
        else if (!r.patchRefused && r.setting.overflowsReported)
            Report(r, 203);
    }
}

// Opens a cue under the next ordinal, counted from zero. The later fields of the cue carry that
// ordinal, not its number. A refused number returns before the ordinal moves.
void BeginCue(AsciiCueReader& r, const char* word)
{
    float number = 0;
    if (!ValidCueNumber(r, word, number)) {
        Report(r, 41);
        return;
    }
    r.pendingFlags |= ASCII_PENDING_CUE;
    r.currentCue = r.cueOrdinals;
    // Cues and groups share the part count, so each new one starts it again at slot 0.
    r.partCount = 0;
    r.callbacks.cueField(r.context, r.currentCue, number, 0, nullptr, ASCII_FIELD_CUE_BEGIN);
    // At the limit the ordinal stays where it is: each further cue is reported under that same
    // last ordinal, together with message 21.
    if (r.cueOrdinals < ASCII_CUE_ORDINAL_LIMIT)
        ++r.cueOrdinals;
    else
        Report(r, 21);
}

// Works as BeginCue does, but its limit comes from the setting instead of a constant.
void BeginGroup(AsciiCueReader& r, const char* word)
{
    float number = 0;
    if (!ValidCueNumber(r, word, number)) {
        Report(r, 41);
        return;
    }
    r.pendingFlags |= ASCII_PENDING_GROUP;
    r.currentGroup = r.groupOrdinals;
    r.partCount = 0;
    r.callbacks.groupField(r.context, r.currentGroup, number, nullptr, ASCII_FIELD_GROUP_BEGIN);
    if (r.groupOrdinals < r.setting.groupOrdinalLimit)
        ++r.groupOrdinals;
    else
        Report(r, 22);
}

// Congo writes a submaster's page before its number; the viewer's setting reports them as such.
bool PageFirst(const AsciiCueReader& r)
{
    return r.setting.subPageFirstCongo && r.dialect == ASCII_DIALECT_AVAB_CONGO;
}

void BeginSubmaster(AsciiCueReader& r, const char* word)
{
    const int number = ParseDigits(word, ASCII_SUBMASTER_NUMBER_MAX);
    // A refused submaster gets no message here. The flag makes ParseAsciiPrimaryRecord pass over
    // the second number too, which would otherwise land on the submaster before it.
    r.submasterRefused = number < 1;
    if (number < 1)
        return;
    r.pendingFlags |= ASCII_PENDING_SUBMASTER;
    r.currentSubmaster = r.submasterOrdinals;
    // With the page first, "SUB 2 5" reports 2 as the second field now and 5 as the beginning
    // afterwards. A receiver under this setting therefore gets ASCII_FIELD_SUB_SECOND before
    // ASCII_FIELD_SUB_BEGIN.
    if (PageFirst(r))
        r.callbacks.submasterField(r.context, r.currentSubmaster, 0, number, 0, nullptr, ASCII_FIELD_SUB_SECOND);
    else
        r.callbacks.submasterField(r.context, r.currentSubmaster, number, 0, 0, nullptr, ASCII_FIELD_SUB_BEGIN);
    if (r.submasterOrdinals < r.setting.submasterOrdinalLimit)
        ++r.submasterOrdinals;
    else
        Report(r, 23);
}

void ReportTime(AsciiCueReader& r, const char* word, int code)
{
    const int time = SettingTime(r, word);
    if (time < 0) {
        Report(r, 241);
        return;
    }
    // Everything but a cue is taken as a submaster. This holds because IsSecondaryClass lets no
    // time keyword through under a group.
    if (Primary(r) == ASCII_CLASS_CUE)
        r.callbacks.cueField(r.context, r.currentCue, 0, time, nullptr, code);
    else
        r.callbacks.submasterField(r.context, r.currentSubmaster, 0, 0, time, nullptr, code);
}

// Reads pairs of channel and level for as long as values come, over several lines if need be.
// "CHAN 5 50" reports channel index 4 with level 128.
void ParseChannelValue(AsciiCueReader& r, const char* word)
{
    uint32_t index = AdvanceField(r.fieldCounter);
    // The counter runs 1, 2, 0, and the 0 is turned into 1 here, so the third value is the channel
    // of the next pair.
    if (index == 0)
        index = r.fieldCounter.index = 1;
    if (index == 1) {
        const int channel = ParseDigits(word, r.setting.channelMax);
        // Remembered for the level that follows: without it, that level would be given to the
        // channel read before.
        r.channelRefused = channel < 1;
        if (channel < 1)
            Report(r, 201);
        else
            r.currentChannel = channel - 1;
        return;
    }
    const int level = SettingLevel(r, word);
    if (level < 0) {
        Report(r, 221);
        return;
    }
    if (r.channelRefused)
        return;
    switch (Primary(r)) {
    case ASCII_CLASS_CUE:
        r.callbacks.cueChannel(r.context, r.currentCue, r.currentChannel, level, ASCII_FIELD_CUE_CHANNEL);
        break;
    case ASCII_CLASS_GROUP:
        r.callbacks.groupChannel(r.context, r.currentGroup, r.currentChannel, level, ASCII_FIELD_GROUP_CHANNEL);
        break;
    // Only the submaster is left here, as IsSecondaryClass takes CHAN under a cue, a group or a
    // submaster and nothing else.
    default:
        r.callbacks.submasterChannel(r.context, r.currentSubmaster, r.currentChannel, level, ASCII_FIELD_SUB_CHANNEL);
        break;
    }
}

// DOWN and UP: time and delay under a cue, the time alone under a submaster.
void ParseFadeValue(AsciiCueReader& r, const char* word, int timeCode, int delayCode)
{
    const uint32_t index = AdvanceField(r.fieldCounter);
    // A third value has no meaning in these records. It is answered with code 0 and not reported
    // as a field.
    if (index == 0)
        Report(r, 0);
    else if (index == 1)
        ReportTime(r, word, timeCode);
    else if (delayCode != 0)
        ReportTime(r, word, delayCode);
}

// Accepts the bytes 32 to 126 only, so one tab or one accented letter makes the whole text count
// as absent.
bool Printable(const char* text)
{
    for (; *text != 0; ++text)
        if (static_cast<unsigned char>(*text) < 32 || static_cast<unsigned char>(*text) > 126)
            return false;
    return true;
}

void ParseText(AsciiCueReader& r, const char* rest)
{
    // Text that is empty or not printable is dropped. Only a cue raises a message for it; groups
    // and submasters pass over it silently.
    const bool present = rest != nullptr && *rest != 0 && Printable(rest);
    switch (Primary(r)) {
    case ASCII_CLASS_CUE:
        if (present)
            r.callbacks.cueField(r.context, r.currentCue, 0, 0, rest, ASCII_FIELD_CUE_TEXT);
        else
            Report(r, 702);
        break;
    case ASCII_CLASS_GROUP:
        if (present)
            r.callbacks.groupField(r.context, r.currentGroup, 0, rest, ASCII_FIELD_GROUP_TEXT);
        break;
    default:
        if (present)
            r.callbacks.submasterField(r.context, r.currentSubmaster, 0, 0, 0, rest, ASCII_FIELD_SUB_TEXT);
        break;
    }
}

void ParsePartNumber(AsciiCueReader& r, const char* word)
{
    // Only the first value after PART counts. Others are ignored without a message.
    if (AdvanceField(r.fieldCounter) != 1 || !DotsAndDigitsOnly(word))
        return;
    const bool cue = Primary(r) == ASCII_CLASS_CUE;
    // The slot is the running count from zero, while the number is what the file wrote, cut to its
    // whole part: "PART 2.5" is reported as 2. The entry count restarts because channels are
    // numbered within their part.
    r.currentPart = r.partCount;
    r.partEntries = 0;
    const int number = WholePart(word);
    if (cue)
        r.callbacks.cuePartField(r.context, r.currentCue, r.currentPart, number, 0, ASCII_FIELD_CUE_PART);
    else
        r.callbacks.groupPartField(r.context, r.currentGroup, r.currentPart, number, ASCII_FIELD_GROUP_PART);
    // When the slots are used up the count stays, so further parts are reported under the last
    // slot again and no new count is sent.
    if (r.partCount >= ASCII_PART_SLOT_LAST) {
        if (r.setting.overflowsReported)
            Report(r, 24);
        return;
    }
    ++r.partCount;
    if (cue)
        r.callbacks.cuePartField(r.context, r.currentCue, r.partCount, 0, 0, ASCII_FIELD_CUE_PART_COUNT);
    else
        r.callbacks.groupPartField(r.context, r.currentGroup, r.partCount, 0, ASCII_FIELD_GROUP_PART_COUNT);
}

// Looks at the characters and not at their order, so "FF" without the "H" passes and RawLevel then
// reads it as 0. A point or a sign is refused.
bool LevelCharacters(const char* text)
{
    for (; *text != 0; ++text) {
        const char c = Upper(*text);
        if (!IsDigit(c) && c != 'H' && !(c >= 'A' && c <= 'F'))
            return false;
    }
    return true;
}

// The level of a text as 0..255, or above 255 (saturated) for a text beyond full: hexadecimal after
// "H" or "h", else the percentage its leading digits give.
double RawLevel(const char* text)
{
    if (*text == 'H' || *text == 'h') {
        int64_t value = 0;
        for (const char* p = text + 1;; ++p) {
            const char c = Upper(*p);
            // Anything but a hexadecimal digit gives -1 and ends the loop, the closing zero
            // included, so "H80" is 128 and "H" alone is 0.
            const int digit = IsDigit(c) ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (digit < 0)
                break;
            value = Saturated(value, digit, 16);
        }
        return static_cast<double>(value);
    }
    // Adding a half before floor rounds to the nearest step: 50 gives 127.5 + 0.5 = 128, and 100
    // gives 255.5, cut to 255.
    return std::floor(static_cast<double>(WholePart(text)) * 255.0 / 100.0 + 0.5);
}

// The level read as ParseAsciiLevel does, with every value above 255 taken as 255.
int PartLevel(const char* text)
{
    if (!LevelCharacters(text))
        return -1;
    const double level = RawLevel(text);
    // So 120 percent, which is 306, counts as full inside a part, whereas ParseAsciiLevel refuses
    // it.
    return level > 255 ? 255 : static_cast<int>(level);
}

void ParsePartChannel(AsciiCueReader& r, const char* word)
{
    uint32_t index = AdvanceField(r.fieldCounter);
    if (index == 0)
        index = r.fieldCounter.index = 1;
    if (index == 1) {
        // The channel of a part is reported as written, not lowered by one as in
        // ParseChannelValue, and it is not held to the channel limit.
        r.channelRefused = !DotsAndDigitsOnly(word);
        if (!r.channelRefused)
            r.partChannel = WholePart(word);
        return;
    }
    const int level = r.setting.levelsWrap ? SettingLevel(r, word) : PartLevel(word);
    if (level < 0) {
        Report(r, 221);
        return;
    }
    if (r.channelRefused)
        return;
    // With overflows reported, an entry past the end is refused with message 11 and never reaches
    // the callback. Without it, the index stops at the last entry and further channels are
    // reported under that index again.
    if (r.setting.overflowsReported && r.partEntries >= ASCII_PART_ENTRIES) {
        Report(r, 11);
        return;
    }
    const bool cue = Primary(r) == ASCII_CLASS_CUE;
    if (cue)
        r.callbacks.cuePartChannel(r.context, r.currentCue, r.currentPart, r.partEntries, r.partChannel, level,
                                   ASCII_FIELD_CUE_PART_CHANNEL);
    else
        r.callbacks.groupPartChannel(r.context, r.currentGroup, r.currentPart, r.partEntries, r.partChannel, level,
                                     ASCII_FIELD_GROUP_PART_CHANNEL);
    if (r.partEntries < ASCII_PART_ENTRY_LAST || r.setting.overflowsReported)
        ++r.partEntries;
}

void ReportPartTime(AsciiCueReader& r, const char* word, int code)
{
    const int time = SettingTime(r, word);
    if (time < 0)
        Report(r, 241);
    else
        r.callbacks.cuePartField(r.context, r.currentCue, r.currentPart, 0, time, code);
}

void ParsePartFade(AsciiCueReader& r, const char* word, int timeCode, int delayCode)
{
    const uint32_t index = AdvanceField(r.fieldCounter);
    if (index == 0)
        Report(r, 0);
    else
        ReportPartTime(r, word, index == 1 ? timeCode : delayCode);
}

// The classes each handler takes, keyword and value alike.
bool IsBasicClass(uint32_t c)
{
    const uint32_t k = c & ~static_cast<uint32_t>(ASCII_CLASS_VALUE);
    // The whole class is compared, so a leftover secondary bit rules a word out. ENDDATA is taken
    // only as a keyword: values behind it belong to no handler.
    if (c == ASCII_CLASS_ENDDATA || c == ASCII_CLASS_CONSOLE || c == ASCII_CLASS_IDENT ||
        c == ASCII_CLASS_MANUFACTURER || c == ASCII_CLASS_PATCH)
        return true;
    return (c & ASCII_CLASS_VALUE) != 0 && (k == ASCII_CLASS_CONSOLE || k == ASCII_CLASS_IDENT ||
                                            k == ASCII_CLASS_MANUFACTURER || k == ASCII_CLASS_PATCH);
}

bool IsPrimaryClass(uint32_t c)
{
    // Equal only while no secondary keyword has followed: in "CUE 1 CHAN 5" the 1 goes to the
    // primary parser and the 5 does not.
    const uint32_t k = c & ~static_cast<uint32_t>(ASCII_CLASS_VALUE);
    return k == ASCII_CLASS_CUE || k == ASCII_CLASS_GROUP || k == ASCII_CLASS_SUB;
}

bool IsSecondaryClass(uint32_t c)
{
    // Each entry adds the codes of ClassifyAsciiKeyword: 0x1100 is CHAN under CUE, 0x2300 is DOWN
    // under SUB, and 0x15200 is PART under GROUP with the bit that marks a part. Combinations left
    // out, such as 0x2200 for DOWN under GROUP, are passed over in silence. The handlers rely on
    // this when they treat "not a cue" as one certain record, so a new entry needs a look at them
    // first.
    static constexpr uint32_t TAKEN[] = {0x1100, 0x1200, 0x1300, 0x2100,  0x2300,  0x3100,  0x4100,  0x6100,  0x6200,
                                         0x6300, 0x7100, 0x7300, 0x11100, 0x11200, 0x12100, 0x15100, 0x15200, 0x17100};
    const uint32_t k = c & ~static_cast<uint32_t>(ASCII_CLASS_VALUE);
    for (uint32_t t : TAKEN)
        if (k == t)
            return true;
    return false;
}

// The first word of a line as the line loop reads it: true when the line goes on to the record parser.
bool LineIsRecord(AsciiCueReader& r, const char* line)
{
    int pos = 0;
    int start = 0;
    const int length = NextWord(line, pos, start);
    if (length == 0)
        return false;
    char* first = r.word;
    CopyWord(first, line, start, length);
    if (first[0] == '!' || (first[0] == '$' && first[1] == '$'))
        return false;
    // Compares capitals only and just the first letters, so a line beginning with "SETUP" is left
    // out as well.
    if (std::strncmp(first, "CLEAR", 5) == 0 || std::strncmp(first, "SET", 3) == 0)
        return false;
    // A single "$" opens a block of private lines. The state lasts over the following lines until
    // one begins with a keyword of the list below. A "$$" line was left out above without opening
    // a block.
    if (first[0] == '$') {
        r.manufacturerBlock = 1;
        return false;
    }
    if (r.manufacturerBlock) {
        // Only basic and primary keywords end the block. CHAN, TEXT and the other secondary ones
        // are taken as part of it and skipped.
        static constexpr const char* ENDS_BLOCK[] = {"CUE",     "GROUP", "SUB",          "CONSOLE",
                                                     "ENDDATA", "IDENT", "MANUFACTURER", "PATCH"};
        for (const char* keyword : ENDS_BLOCK)
            if (SameWord(first, keyword)) {
                r.manufacturerBlock = 0;
                return true;
            }
        return false;
    }
    return true;
}

// A line rewritten into out: prefix, then the given words separated by blanks, cut to the line's
// length like any line taken from the text.
void RewriteLine(char* line, const char* prefix, const char* second, int secondLength, const char* third,
                 int thirdLength, bool blankAfterSecond)
{
    // Built apart and copied back at the end, because the second and third words still point into
    // the line being replaced. The zeros it starts with close the text.
    char out[ASCII_LINE_CAPACITY] = {};
    int used = 0;
    auto add = [&](const char* text, int length) {
        const int room = ASCII_LINE_CUT - used;
        if (length > room)
            length = room;
        if (length > 0) {
            std::memcpy(out + used, text, static_cast<std::size_t>(length));
            used += length;
        }
    };
    add(prefix, static_cast<int>(std::strlen(prefix)));
    if (second != nullptr) {
        add(second, secondLength);
        if (blankAfterSecond)
            add(" ", 1);
    }
    if (third != nullptr)
        add(third, thirdLength);
    // Copies the full capacity, so the caller's line must be a buffer of that size and not just a
    // string.
    std::memcpy(line, out, ASCII_LINE_CAPACITY);
}

}  // namespace

AsciiCueReaderCallbacks AsciiNoOpCallbacks()
{
    // Filled by position. NoChannel stands three times because cue, group and submaster channels
    // share one signature, and NoPartChannel twice for the same reason.
    return {NoBasicValue,     NoPatchEntry,     NoCueField,  NoChannel,      NoGroupField,
            NoChannel,        NoSubmasterField, NoChannel,   NoCuePartField, NoPartChannel,
            NoGroupPartField, NoPartChannel,    TableResult, NoRawLine,      NoBoundary};
}

AsciiCueReader::AsciiCueReader()
{
    // Clears the whole object in one go, so it must come before the two assignments below and the
    // class must hold plain data only: a member with a constructor of its own would be wiped after
    // it had run.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    callbacks = AsciiNoOpCallbacks();
    setting = AsciiConsoleSetting();
}

AsciiReaderSetting AsciiConsoleSetting()
{
    // Set by position in the order the struct declares, here and in AsciiViewerSetting. A field
    // added in the middle shifts the values behind it in both.
    return {ASCII_TEXT_CAPACITY,
            ASCII_FILE_LIMIT,
            ASCII_CHANNELS,
            ASCII_CHANNELS,
            ASCII_PATCH_ENTRY_LIMIT,
            ASCII_GROUP_ORDINAL_LIMIT,
            ASCII_SUBMASTER_ORDINAL_LIMIT,
            1,
            0,
            0,
            0,
            0};
}

AsciiReaderSetting AsciiViewerSetting()
{
    return {ASCII_VIEWER_TEXT_CAPACITY,
            ASCII_VIEWER_FILE_LIMIT,
            ASCII_VIEWER_CHANNELS,
            ASCII_VIEWER_CHANNELS,
            ASCII_VIEWER_PATCH_ENTRY_LIMIT,
            ASCII_VIEWER_GROUP_ORDINAL_LIMIT,
            ASCII_VIEWER_SUBMASTER_ORDINAL_LIMIT,
            0,
            1,
            1,
            1,
            1};
}

AsciiCueReader::~AsciiCueReader()
{
    std::free(text);
}

// Returns 0 so that a failing load can free the text and answer in one statement. A second call is
// harmless, since the pointer is null by then.
int FreeAsciiCueBuffer(AsciiCueReader& reader)
{
    std::free(reader.text);
    reader.text = nullptr;
    reader.textSize = 0;
    return 0;
}

// Besides the text this clears the two states a load leaves alone. Without it an open manufacturer
// block would go on swallowing the first lines of the next text. Callbacks and setting stay.
void ReleaseAsciiCueReader(AsciiCueReader& reader)
{
    FreeAsciiCueBuffer(reader);
    reader.fieldCounter = {};
    reader.manufacturerBlock = 0;
}

int LoadAsciiCueFile(AsciiCueReader& reader, const char* path)
{
    // A FIFO, device or folder in the file's place is refused without blocking; the size is the
    // opened file's own, all 64 bits of it.
    const int fd = platform::OpenRegularFileForReading(path);
    struct stat st {};
    // Empty files and files above the limit are refused before anything is allocated, and any text
    // loaded earlier is freed as well.
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size <= 0 || st.st_size > reader.setting.fileLimit) {
        if (fd >= 0)
            close(fd);
        return FreeAsciiCueBuffer(reader);
    }
    if (!AllocateText(reader)) {
        close(fd);
        return 0;
    }
    // One byte more than the size told: a file that grew since is refused, not cut.
    const ssize_t got = platform::ReadUpTo(fd, reader.text, static_cast<std::size_t>(st.st_size) + 1);
    const int closed = close(fd);
    // One comparison covers a read error, a file that shrank and one that grew.
    if (got != st.st_size || closed != 0)
        return FreeAsciiCueBuffer(reader);
    reader.textSize = static_cast<int32_t>(got);
    ClearAfterLoad(reader);
    return 1;
}

int LoadAsciiCueBytes(AsciiCueReader& reader, const void* bytes, int64_t size)
{
    // A refused size returns before the allocation, so the earlier text stays in place. The bytes
    // must not point into the reader's own buffer, which AllocateText frees before the copy.
    if (size <= 0 || size > reader.setting.fileLimit || !AllocateText(reader))
        return 0;
    std::memcpy(reader.text, bytes, static_cast<std::size_t>(size));
    reader.textSize = static_cast<int32_t>(size);
    ClearAfterLoad(reader);
    return 1;
}

// Rewrites a few private keywords into standard ones. It has to run before LineIsRecord, which
// skips lines beginning with "$". "$$WAIT 3" becomes "FOLLOWON 3", and under the Congo dialect
// "$MASTPAGEITEM 2 5" becomes "SUB 2 5", whose first number is the page.
void MapManufacturerKeywords(AsciiCueReader& reader, int dialect, char* line)
{
    if (dialect != ASCII_DIALECT_AVAB_PRESTO && dialect != ASCII_DIALECT_AVAB_CONGO)
        return;
    int pos = 0;
    int start = 0;
    int length = NextWord(line, pos, start);
    CopyWord(reader.word, line, start, length);
    if (SameWord(reader.word, "$$WAIT")) {
        int secondStart = 0;
        const int secondLength = NextWord(line, pos, secondStart);
        if (secondLength > 0)
            RewriteLine(line, "FOLLOWON ", line + secondStart, secondLength, nullptr, 0, false);
        else
            RewriteLine(line, "FOLLOWON", nullptr, 0, nullptr, 0, false);
    }
    // Starts over from the front, since the line may just have been replaced and the old positions
    // no longer fit it.
    pos = 0;
    length = NextWord(line, pos, start);
    CopyWord(reader.word, line, start, length);
    const char* keyword = dialect == ASCII_DIALECT_AVAB_PRESTO ? "$MASTCONT" : "$MASTPAGEITEM";
    if (!SameWord(reader.word, keyword))
        return;
    int secondStart = 0;
    const int secondLength = NextWord(line, pos, secondStart);
    int thirdStart = 0;
    const int thirdLength = NextWord(line, pos, thirdStart);
    // Words after the third are dropped. With no second word the line becomes a bare "SUB".
    RewriteLine(line, "SUB ", secondLength > 0 ? line + secondStart : nullptr, secondLength,
                thirdLength > 0 ? line + thirdStart : nullptr, thirdLength, true);
}

// Brings the record class up to date with one word. A basic or primary keyword replaces the class,
// a secondary one replaces only the secondary bits, and a value just sets the value bit. "CUE 1
// PART 1 CHAN 5" goes through 0x100, 0x15100 and 0x11100, with the value bit added at each number.
void ClassifyAsciiKeyword(AsciiCueReader& reader, const char* word)
{
    static constexpr struct {
        const char* word;
        uint32_t code;
    } BASIC[] = {{"CLEAR", 1},        {"CONSOLE", 2}, {"ENDDATA", 3}, {"IDENT", 4},
                 {"MANUFACTURER", 5}, {"PATCH", 6},   {"SET", 7}},
      PRIMARY[] = {{"CUE", 0x100}, {"GROUP", 0x200}, {"SUB", 0x300}},
      SECONDARY[] = {{"CHAN", 0x1000}, {"DOWN", 0x2000}, {"FOLLOWON", 0x3000}, {"LINK", 0x4000},
                     {"PART", 0x5000}, {"TEXT", 0x6000}, {"UP", 0x7000}};
    // Only the keywords of the word's first letter are compared, none for a number: most words are
    // values.
    const char first = IsDigit(word[0]) || word[0] == '.' || word[0] == ':' ? 0 : Upper(word[0]);
    const bool doubleDollar = word[0] == '$' && word[1] == '$';
    const bool singleDollar = word[0] == '$' && !doubleDollar;
    uint32_t c = reader.recordClass;
    bool matched = false;
    // The string holds the first letters of the keywords below and "$", so a new keyword with
    // another first letter must be added here too. The test for 0 is needed because strchr also
    // finds the closing zero of the string.
    if (std::strchr("CEIMPSGDFLTU$", first) == nullptr || first == 0) {
        // A value: no keyword begins so.
        c |= ASCII_CLASS_VALUE;
        c = word[0] == '!' ? c | ASCII_CLASS_COMMENT : c & ~static_cast<uint32_t>(ASCII_CLASS_COMMENT);
        reader.recordClass = c;
        return;
    }
    uint32_t basic = doubleDollar ? static_cast<uint32_t>(ASCII_CLASS_BASIC_PRIVATE) : 0;
    for (const auto& k : BASIC)
        if (first == k.word[0] && SameWord(word, k.word))
            basic = k.code;
    if (basic != 0) {
        c = basic;
        matched = true;
    }
    uint32_t primary = singleDollar ? static_cast<uint32_t>(ASCII_CLASS_PRIMARY_PRIVATE) : 0;
    for (const auto& k : PRIMARY)
        if (first == k.word[0] && SameWord(word, k.word))
            primary = k.code;
    if (primary != 0) {
        c = primary;
        matched = true;
    }
    uint32_t secondary = doubleDollar ? static_cast<uint32_t>(ASCII_CLASS_SECONDARY_PRIVATE) : 0;
    for (const auto& k : SECONDARY)
        if (first == k.word[0] && SameWord(word, k.word))
            secondary = k.code;
    if (secondary != 0) {
        // The primary bits and the part mark survive, so CHAN, DOWN and UP after PART still belong
        // to that part until a basic or primary keyword begins something else.
        c = (c & ~static_cast<uint32_t>(ASCII_CLASS_SECONDARY_MASK | ASCII_CLASS_VALUE)) | secondary;
        if (secondary == ASCII_CLASS_PART)
            c |= ASCII_CLASS_IN_PART;
        matched = true;
    }
    if (matched)
        c &= ~static_cast<uint32_t>(ASCII_CLASS_VALUE);
    else
        c |= ASCII_CLASS_VALUE;
    if (word[0] == '!')
        c |= ASCII_CLASS_COMMENT;
    else
        c &= ~static_cast<uint32_t>(ASCII_CLASS_COMMENT);
    reader.recordClass = c;
}

void ParseAsciiBasicRecord(AsciiCueReader& reader, const char* word)
{
    AsciiCueReader& r = reader;
    // Sent for each basic word, keyword and value alike, before the word is handled, so the flags
    // tell what was opened up to then.
    if (r.setting.rawReports)
        r.callbacks.recordBoundary(r.context, r.pendingFlags);
    const bool value = IsValue(r);
    switch (r.recordClass & ASCII_CLASS_BASIC_MASK) {
    case ASCII_CLASS_ENDDATA:
        // The message for a missing IDENT comes first, so that the result left behind is the
        // answer to 1000, the end of the data.
        if (!r.identSeen)
            Report(r, 915);
        Report(r, 1000);
        break;
    case ASCII_CLASS_IDENT:
        r.identSeen = 1;
        if (value) {
            r.callbacks.basicValue(r.context, word, ASCII_BASIC_IDENT);
            if (std::strcmp(word, "3:0") != 0)
                Report(r, 99);
        }
        break;
    case ASCII_CLASS_MANUFACTURER:
        r.manufacturerSeen = 'M';
        if (value)
            r.callbacks.basicValue(r.context, word, ASCII_BASIC_MANUFACTURER);
        break;
    case ASCII_CLASS_CONSOLE:
        if (value) {
            r.callbacks.basicValue(r.context, word, ASCII_BASIC_CONSOLE);
            // MANUFACTURER has to stand before CONSOLE in the file. The value is reported in
            // either case and the message comes on top.
            if (r.manufacturerSeen != 'M')
                Report(r, 154);
        }
        break;
    case ASCII_CLASS_PATCH:
        if (value) {
            ParsePatchValue(r, word);
        } else {
            // With these figures the counter answers 0 for the next value, and together with the
            // cleared flag that marks it as the page.
            ExpectFields(r.fieldCounter, 1, 1);
            r.patchStarted = 0;
        }
        break;
    default:
        break;
    }
}

void ParseAsciiPrimaryRecord(AsciiCueReader& reader, const char* word)
{
    AsciiCueReader& r = reader;
    if (r.setting.rawReports)
        r.callbacks.recordBoundary(r.context, r.pendingFlags);
    const uint32_t primary = Primary(r);
    if (!IsValue(r)) {
        // A submaster has two numbers, a cue or group one. The value after the last expected one
        // is answered with code 0.
        ExpectFields(r.fieldCounter, primary == ASCII_CLASS_SUB ? 2 : 1, 2);
        return;
    }
    const uint32_t index = AdvanceField(r.fieldCounter);
    if (index == 0) {
        Report(r, 0);
    } else if (primary == ASCII_CLASS_CUE) {
        BeginCue(r, word);
    } else if (primary == ASCII_CLASS_GROUP) {
        BeginGroup(r, word);
    } else if (index == 1) {
        BeginSubmaster(r, word);
    } else if (!r.submasterRefused) {
        const int second = ParseDigits(word, ASCII_SUBMASTER_NUMBER_MAX);
        // An unusable second number is still reported, as -1, so the receiver can tell it from the
        // 0 that fills unused arguments.
        if (PageFirst(r))
            r.callbacks.submasterField(r.context, r.currentSubmaster, second < 1 ? -1 : second, 0, 0, nullptr,
                                       ASCII_FIELD_SUB_BEGIN);
        else
            r.callbacks.submasterField(r.context, r.currentSubmaster, 0, second < 1 ? -1 : second, 0, nullptr,
                                       ASCII_FIELD_SUB_SECOND);
    }
}

void ParseAsciiSecondaryRecord(AsciiCueReader& reader, const char* word, const char* rest)
{
    AsciiCueReader& r = reader;
    // After PART the same keywords mean fields of the part, so they branch off before the whole
    // cue's fields are looked at.
    if (r.recordClass & ASCII_CLASS_IN_PART) {
        ParseAsciiPartField(r, word);
        Report(r, 0);
        return;
    }
    const uint32_t secondary = Secondary(r);
    if (!IsValue(r)) {
        if (secondary == ASCII_CLASS_CHAN || secondary == ASCII_CLASS_DOWN || secondary == ASCII_CLASS_UP) {
            ExpectFields(r.fieldCounter, 2, 2);
            // Holds until a valid channel is read, so no level can land on a channel left from an
            // earlier record. The reset does no harm to DOWN and UP, which do not read it.
            r.channelRefused = 1;
        } else if (secondary == ASCII_CLASS_TEXT) {
            ParseText(r, rest);
        }
        return;
    }
    const bool cue = Primary(r) == ASCII_CLASS_CUE;
    switch (secondary) {
    case ASCII_CLASS_CHAN:
        ParseChannelValue(r, word);
        break;
    case ASCII_CLASS_DOWN:
        ParseFadeValue(r, word, cue ? ASCII_FIELD_CUE_DOWN : ASCII_FIELD_SUB_DOWN,
                       cue ? ASCII_FIELD_CUE_DOWN_DELAY : 0);
        break;
    case ASCII_CLASS_UP:
        ParseFadeValue(r, word, cue ? ASCII_FIELD_CUE_UP : ASCII_FIELD_SUB_UP, cue ? ASCII_FIELD_CUE_UP_DELAY : 0);
        break;
    // FOLLOWON and LINK do not use the counter, so each value behind them is reported.
    case ASCII_CLASS_FOLLOWON:
        ReportTime(r, word, ASCII_FIELD_CUE_FOLLOWON);
        break;
    case ASCII_CLASS_LINK: {
        float number = 0;
        if (ValidCueNumber(r, word, number))
            r.callbacks.cueField(r.context, r.currentCue, number, 0, nullptr, ASCII_FIELD_CUE_LINK);
        else
            Report(r, 41);
        break;
    }
    default:
        break;
    }
}

void ParseAsciiPartField(AsciiCueReader& reader, const char* word)
{
    AsciiCueReader& r = reader;
    const uint32_t secondary = Secondary(r);
    if (!IsValue(r)) {
        // PART takes one number. CHAN, DOWN and UP take pairs: channel and level, or time and
        // delay.
        ExpectFields(r.fieldCounter, secondary == ASCII_CLASS_PART ? 1 : 2, 2);
        r.channelRefused = 1;
        return;
    }
    switch (secondary) {
    case ASCII_CLASS_PART:
        ParsePartNumber(r, word);
        break;
    case ASCII_CLASS_CHAN:
        ParsePartChannel(r, word);
        break;
    case ASCII_CLASS_DOWN:
        ParsePartFade(r, word, ASCII_FIELD_CUE_PART_DOWN, ASCII_FIELD_CUE_PART_DOWN_DELAY);
        break;
    case ASCII_CLASS_UP:
        ParsePartFade(r, word, ASCII_FIELD_CUE_PART_UP, ASCII_FIELD_CUE_PART_UP_DELAY);
        break;
    default:
        break;
    }
}

// Returns the result of the latest message, which may date from an earlier line when this one
// raised none.
int ParseAsciiLine(AsciiCueReader& reader, const char* line)
{
    AsciiCueReader& r = reader;
    if (std::strlen(line) > ASCII_RECORD_LINE_MAX)
        return Report(r, 91);
    int pos = 0;
    int start = 0;
    for (int length = NextWord(line, pos, start); length > 0; length = NextWord(line, pos, start)) {
        CopyWord(r.word, line, start, length);
        ClassifyAsciiKeyword(r, r.word);
        const uint32_t c = r.recordClass;
        // A word beginning with "!" makes the rest of the line a comment, even in the middle of a
        // record.
        if (c & ASCII_CLASS_COMMENT) {
            Report(r, 0);
            break;
        }
        // Skips exactly one separator after the word, so "TEXT Opening look" passes on "Opening
        // look" while a second blank would stay part of the text.
        const char* rest = line[pos] == 0 ? line + pos : line + pos + 1;
        if (IsBasicClass(c))
            ParseAsciiBasicRecord(r, r.word);
        else if (IsPrimaryClass(c))
            ParseAsciiPrimaryRecord(r, r.word);
        else if (IsSecondaryClass(c))
            ParseAsciiSecondaryRecord(r, r.word, rest);
        // TEXT takes the rest of the line, whichever record it stands under; a stop or the end of
        // data ends the line, so no later word of it clears the stop.
        if ((c & (ASCII_CLASS_SECONDARY_MASK | ASCII_CLASS_VALUE)) == ASCII_CLASS_TEXT ||
            r.result == ASCII_RESULT_STOP || r.result == ASCII_RESULT_END_OF_DATA)
            break;
    }
    return r.result;
}

int ParseAsciiCueBuffer(AsciiCueReader& reader)
{
    AsciiCueReader& r = reader;
    int current = ASCII_RESULT_NONE;
    const char* text = r.text;
    // With no text loaded the size counts as 0, so the loop ends at once and only the closing
    // reports below are made.
    const int32_t size = text == nullptr ? 0 : r.textSize;
    int32_t pos = 0;
    while (current != ASCII_RESULT_STOP && current != ASCII_RESULT_END_OF_DATA) {
        // Takes a run of line ends as one, which covers CR, LF and CR LF alike. Empty lines are
        // therefore not in the line count.
        while (pos < size && (text[pos] == '\r' || text[pos] == '\n'))
            ++pos;
        // A zero byte ends the data even when more bytes follow it.
        if (pos >= size || text[pos] == 0)
            break;
        const int32_t start = pos;
        while (pos < size && text[pos] != '\r' && text[pos] != '\n' && text[pos] != 0)
            ++pos;
        ++r.lineCount;
        // Only the copy is cut. The position already stands at the end of the line, so the cut
        // part is not read as a line of its own.
        const int32_t length = pos - start < ASCII_LINE_CUT ? pos - start : ASCII_LINE_CUT;
        std::memset(r.line, 0, sizeof r.line);
        std::memcpy(r.line, text + start, static_cast<std::size_t>(length));
        if (r.setting.rawReports)
            r.callbacks.rawLine(r.context, r.line);
        MapManufacturerKeywords(r, r.dialect, r.line);
        // A skipped line leaves the earlier answer standing, so it can neither stop the loop nor
        // hide a warning.
        if (LineIsRecord(r, r.line))
            current = ParseAsciiLine(r, r.line);
    }
    r.pendingFlags |= ASCII_PENDING_SUBMASTER;
    if (r.setting.rawReports)
        r.callbacks.recordBoundary(r.context, r.pendingFlags);
    // Reached when the text ran out before any line answered with a stop or the end of data. The
    // answer to 100 then becomes the result returned.
    if (current == ASCII_RESULT_NONE || current == ASCII_RESULT_WARNING)
        Report(r, 100);
    return r.result;
}

int ParseAsciiLevel(const char* text)
{
    if (!LevelCharacters(text))
        return -1;
    return ConvertAsciiLevel(text);
}

// Expects a text whose characters were already checked, as ParseAsciiLevel does. 100 gives 255,
// while 101 gives 258 and is refused.
int ConvertAsciiLevel(const char* text)
{
    const double level = RawLevel(text);
    return level > 255 ? -1 : static_cast<int>(level);
}

int ParseAsciiTime(const char* text)
{
    const int64_t total = AsciiTimeTenths(text);
    return total < 0 || total >= ASCII_TIME_REFUSED ? -1 : static_cast<int>(total);
}

namespace {

// Reads seconds, minutes:seconds or hours:minutes:seconds, with an optional tenth: "1:30.5" is 600
// + 300 + 5 = 905, and "1:02:03" is 36000 + 1200 + 30 = 37230. An empty text gives 0. Minutes and
// seconds may exceed 59, so "90" is 900.
int64_t AsciiTimeTenths(const char* text)
{
    for (const char* p = text; *p != 0; ++p)
        if (!IsDigit(*p) && *p != '.' && *p != ':')
            return -1;
    int64_t parts[3] = {};
    int count = 1;
    const char* p = text;
    for (; *p != 0 && *p != '.'; ++p) {
        if (*p == ':') {
            ++count;
            continue;
        }
        // Fields after the third are counted but not stored, so "1:2:3:4" is read as "1:2:3".
        if (count <= 3)
            parts[count - 1] = Saturated(parts[count - 1], *p - '0', 10);
    }
    // Only the first digit after the point counts and nothing is rounded: "2.57" gives 25 tenths.
    const int tenths = *p == '.' && IsDigit(p[1]) ? p[1] - '0' : 0;
    if (count > 3)
        count = 3;
    int64_t hours = 0, minutes = 0, seconds = 0;
    if (count == 1) {
        seconds = parts[0];
    } else if (count == 2) {
        minutes = parts[0];
        seconds = parts[1];
    } else {
        hours = parts[0];
        minutes = parts[1];
        seconds = parts[2];
    }
    // Each part is at most SATURATED, so the sum fits in 64 bits but not always in an int. The
    // callers bring it into range.
    return hours * 36000 + minutes * 600 + seconds * 10 + tenths;
}

}  // namespace
