/*
 * Runs the reader over a text and keeps what it reports as lines a test can compare. Parse loads
 * the text into one shared reader, installs the callbacks with the Recorder as context, parses and
 * releases. Each callback gets its Recorder back through Of and, except for raw lines, formats a
 * line with Add. Control also flows back to the reader: the message callback's return value
 * answers it, and the boundary callback clears its pending flags.
 */
#pragma once
// A callback table that writes one trace line per call, for the reader's tests and the export's
// read-back. The raw lines are kept apart (they repeat the input); a record boundary is written
// only when a record is pending, and takes it, as the import does.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "cuetext/ascii/AsciiCueReader.h"
#include "cuetext/ascii/AsciiReaderMessage.h"

namespace asciitrace {

// The reader pointer is borrowed and must be set before a record boundary arrives, which Parse
// does. Lines pile up over several parses, since Parse does not clear them; use a new Recorder for
// a separate trace.
struct Recorder {
    AsciiCueReader* reader = nullptr;
    std::vector<std::string> lines;
    std::vector<std::string> rawLines;

    void Add(const char* format, ...)
    {
        char buffer[512];
        va_list args;
        va_start(args, format);
        // Bounded by the buffer: a longer line is cut to 511 characters and stays terminated.
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        lines.emplace_back(buffer);
    }
    std::string Joined() const
    {
        std::string out;
        for (const std::string& line : lines)
            out += (out.empty() ? "" : "|") + line;
        return out;
    }
};

inline Recorder& Of(void* context)
{
    return *static_cast<Recorder*>(context);
}

inline const char* Text(const char* text)
{
    return text == nullptr ? "-" : text;
}

inline AsciiCueReaderCallbacks RecordingCallbacks()
{
    AsciiCueReaderCallbacks c{};
    c.basicValue = [](void* x, const char* text, int kind) { Of(x).Add("basic %s %d", text, kind); };
    c.patchEntry = [](void* x, int e, int ch, int dim, int level, int code) {
        Of(x).Add("patch %d %d %d %d %d", e, ch, dim, level, code);
    };
    c.cueField = [](void* x, int ord, float f, int i, const char* text, int code) {
        // Brackets mark a text that is present, so an empty text shows as [] and a text of "-" as
        // [-], while a null one shows as a bare -. Both formats take the same arguments in the
        // same order.
        Of(x).Add(text ? "cue %d %g %d [%s] %d" : "cue %d %g %d %s %d", ord, static_cast<double>(f), i, Text(text),
                  code);
    };
    c.cueChannel = [](void* x, int ord, int index, int level, int code) {
        Of(x).Add("cuechan %d %d %d %d", ord, index, level, code);
    };
    c.groupField = [](void* x, int ord, float f, const char* text, int code) {
        Of(x).Add(text ? "group %d %g [%s] %d" : "group %d %g %s %d", ord, static_cast<double>(f), Text(text), code);
    };
    c.groupChannel = [](void* x, int ord, int index, int level, int code) {
        Of(x).Add("groupchan %d %d %d %d", ord, index, level, code);
    };
    c.submasterField = [](void* x, int ord, int first, int second, int time, const char* text, int code) {
        Of(x).Add(text ? "sub %d %d %d %d [%s] %d" : "sub %d %d %d %d %s %d", ord, first, second, time, Text(text),
                  code);
    };
    c.submasterChannel = [](void* x, int ord, int index, int level, int code) {
        Of(x).Add("subchan %d %d %d %d", ord, index, level, code);
    };
    c.cuePartField = [](void* x, int ord, int slot, int number, int time, int code) {
        Of(x).Add("cuepart %d %d %d %d %d", ord, slot, number, time, code);
    };
    c.cuePartChannel = [](void* x, int ord, int slot, int entry, int ch, int level, int code) {
        Of(x).Add("cuepartchan %d %d %d %d %d %d", ord, slot, entry, ch, level, code);
    };
    c.groupPartField = [](void* x, int ord, int slot, int number, int code) {
        Of(x).Add("grouppart %d %d %d %d", ord, slot, number, code);
    };
    c.groupPartChannel = [](void* x, int ord, int slot, int entry, int ch, int level, int code) {
        Of(x).Add("grouppartchan %d %d %d %d %d %d", ord, slot, entry, ch, level, code);
    };
    // Records the code first and then answers by the message table, so code 91 leaves "msg 91" in
    // the trace and returns the stop result.
    c.message = [](void* x, int code) {
        Of(x).Add("msg %d", code);
        return AsciiMessageResult(code);
    };
    c.rawLine = [](void* x, const char* line) { Of(x).rawLines.emplace_back(line); };
    c.recordBoundary = [](void* x, uint32_t flags) {
        Recorder& r = Of(x);
        if (flags != 0)
            r.Add("bound %u", flags);
        // Cleared in the reader itself, even when flags is 0 and no line was written; this is why
        // the Recorder holds a reader pointer.
        r.reader->pendingFlags = 0;
    };
    return c;
}

// Parses text in dialect with a recorder under setting (the console's unless told); the reader's
// result goes to result.
inline void Parse(const std::string& text, int dialect, Recorder& recorder, int& result,
                  const AsciiReaderSetting& setting = AsciiConsoleSetting())
{
    // Static in an inline function, so every caller in the program shares this one reader: calls
    // must not overlap or nest. It also keeps recorder.reader pointing at a live object after the
    // return.
    static AsciiCueReader reader;
    recorder.reader = &reader;
    reader.setting = setting;
    if (!LoadAsciiCueBytes(reader, text.data(), static_cast<int64_t>(text.size()))) {
        // -1 marks a refused load: no callback ran, so the recorder gains no lines, and the reader
        // is not released.
        result = -1;
        return;
    }
    reader.dialect = dialect;
    reader.callbacks = RecordingCallbacks();
    // The callbacks cast this pointer back to a Recorder, so it must be set before the parse and
    // be nothing else.
    reader.context = &recorder;
    result = ParseAsciiCueBuffer(reader);
    ReleaseAsciiCueReader(reader);
}

}  // namespace asciitrace
