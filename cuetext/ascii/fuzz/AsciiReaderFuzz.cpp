// The reader under a fuzzer: the bytes go through the step after the file's read, in each dialect,
// and every report is checked against the ranges the reader promises its owner.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cuetext/ascii/AsciiCueReader.h"

namespace {

// Aborts instead of using assert, so the checks also hold in builds with NDEBUG and a fuzzer sees
// a failure as a crash.
void Check(bool ok)
{
    if (!ok)
        std::abort();
}

void CheckText(const char* text)
{
    // The null test comes first and short-circuits, so strlen never runs on a null pointer. A text
    // of exactly ASCII_LINE_CUT characters still passes.
    Check(text != nullptr && std::strlen(text) <= ASCII_LINE_CUT);
}

void CheckLevel(int level)
{
    Check(level >= 0 && level <= 255);
}

void CheckTime(int time)
{
    // The upper bound is strict: a callback that hands over ASCII_TIME_REFUSED itself as a time
    // fails.
    Check(time >= 0 && time < ASCII_TIME_REFUSED);
}

void CheckCue(int ordinal)
{
    Check(ordinal >= 0 && ordinal <= ASCII_CUE_ORDINAL_LIMIT);
}

void CheckChannel(int index)
{
    Check(index >= 0 && index < ASCII_CHANNELS);
}

AsciiCueReaderCallbacks CheckingCallbacks()
{
    // Starts from the no-op table, so the callbacks not replaced below, such as message and
    // recordBoundary, keep its entries.
    AsciiCueReaderCallbacks c = AsciiNoOpCallbacks();
    c.basicValue = [](void*, const char* text, int kind) { CheckText(text), Check(kind >= 1 && kind <= 3); };
    c.patchEntry = [](void*, int entry, int channel, int dimmer, int level, int) {
        Check(entry >= 1 && entry <= ASCII_PATCH_ENTRY_LIMIT && channel >= 1 && channel <= 512 && dimmer >= 1 &&
              dimmer <= 512);
        CheckLevel(level);
    };
    // The code decides which argument is checked. Any code without a branch of its own falls to
    // the last one and has its integer checked as a time, so a new field code that carries
    // something else needs its own branch.
    c.cueField = [](void*, int ordinal, float value, int integer, const char* text, int code) {
        CheckCue(ordinal);
        if (code == ASCII_FIELD_CUE_BEGIN || code == ASCII_FIELD_CUE_LINK)
            Check(value >= 0.1f && value <= 8192.0f);
        else if (code == ASCII_FIELD_CUE_TEXT)
            CheckText(text);
        else
            CheckTime(integer);
    };
    c.cueChannel = [](void*, int ordinal, int index, int level, int) {
        CheckCue(ordinal), CheckChannel(index), CheckLevel(level);
    };
    // The number that comes with a group is left unnamed and unchecked; only the ordinal and, for
    // a text field, the text are held to a range.
    c.groupField = [](void*, int ordinal, float, const char* text, int code) {
        Check(ordinal >= 0 && ordinal <= ASCII_GROUP_ORDINAL_LIMIT);
        if (code == ASCII_FIELD_GROUP_TEXT)
            CheckText(text);
    };
    c.groupChannel = [](void*, int ordinal, int index, int level, int) {
        Check(ordinal >= 0 && ordinal <= ASCII_GROUP_ORDINAL_LIMIT), CheckChannel(index), CheckLevel(level);
    };
    c.submasterField = [](void*, int ordinal, int first, int second, int time, const char* text, int code) {
        Check(ordinal >= 0 && ordinal <= ASCII_SUBMASTER_ORDINAL_LIMIT);
        if (code == ASCII_FIELD_SUB_BEGIN)
            Check(first >= 1 && first <= ASCII_SUBMASTER_NUMBER_MAX);
        else if (code == ASCII_FIELD_SUB_SECOND)
            Check(second == -1 || (second >= 1 && second <= ASCII_SUBMASTER_NUMBER_MAX));
        else if (code == ASCII_FIELD_SUB_TEXT)
            CheckText(text);
        else
            CheckTime(time);
    };
    c.submasterChannel = [](void*, int ordinal, int index, int level, int) {
        Check(ordinal >= 0 && ordinal <= ASCII_SUBMASTER_ORDINAL_LIMIT), CheckChannel(index), CheckLevel(level);
    };
    c.cuePartField = [](void*, int ordinal, int slot, int, int time, int) {
        CheckCue(ordinal), Check(slot >= 0 && slot <= ASCII_PART_SLOT_LAST), CheckTime(time);
    };
    c.cuePartChannel = [](void*, int ordinal, int slot, int entry, int, int level, int) {
        CheckCue(ordinal), Check(slot >= 0 && slot <= ASCII_PART_SLOT_LAST);
        Check(entry >= 0 && entry <= ASCII_PART_ENTRY_LAST), CheckLevel(level);
    };
    c.groupPartChannel = c.cuePartChannel;
    c.rawLine = [](void*, const char* line) { CheckText(line); };
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // One reader serves all dialects and all inputs, so anything a pass leaves behind in it
    // reaches the next one.
    static AsciiCueReader reader;
    // Walks the dialect constants as consecutive integers; one numbered above
    // ASCII_DIALECT_AVAB_CONGO would not be run until this bound moves.
    for (int dialect = ASCII_DIALECT_STANDARD; dialect <= ASCII_DIALECT_AVAB_CONGO; ++dialect) {
        // The bytes are loaded afresh for each dialect because the previous pass ended by
        // releasing the reader. A refused load ends the whole input, without a release.
        if (!LoadAsciiCueBytes(reader, data, static_cast<int64_t>(size)))
            return 0;
        reader.dialect = dialect;
        reader.callbacks = CheckingCallbacks();
        const int result = ParseAsciiCueBuffer(reader);
        // A finished parse may report only stop or end of data; a none or warning result coming
        // out of it counts as a finding.
        Check(result == ASCII_RESULT_STOP || result == ASCII_RESULT_END_OF_DATA);
        ReleaseAsciiCueReader(reader);
    }
    return 0;
}
