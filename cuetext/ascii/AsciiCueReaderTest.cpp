// The reader against traces written by hand: every case is read with LF, CR LF and mixed runs of
// CR and LF line ends, which must all give the same reports.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "cuetext/ascii/AsciiCueReader.h"
#include "cuetext/ascii/AsciiReaderMessage.h"
#include "cuetext/ascii/testsupport/AsciiTrace.h"
#include "platform/PlatformTestSupport.h"

namespace {

// Raised by the replaced operator new forms below and read before and after a parse by the
// allocation test. Its initializer is a constant, so allocations made by static constructors
// before main are counted as well.
std::atomic<long> g_allocations{0};

}  // namespace

// Counts every allocation of the process, so that a parse can be shown to make none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    // Relaxed order is enough: only the total matters, and no other data is published through the
    // counter.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // A request for 0 bytes asks malloc for 1, because malloc(0) may return null and that would be
    // taken for a failure here, while operator new has to return a usable pointer.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    // Forwards without counting, so that an array allocation raises the counter once, in the form
    // it calls.
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // Counts for itself rather than calling the throwing form, since a failure here has to come
    // back as null and not as an exception.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void* p) noexcept
{
    // Memory from the replaced new forms comes from malloc, so each delete form has to hand it to
    // free. Frees are not counted: the counter only grows, and a block allocated and freed within
    // a parse still shows.
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    // The size goes unused, as free needs only the pointer.
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using asciitrace::Parse;
using asciitrace::Recorder;

// Puts end in place of each LF and keeps every other character: "CUE 1\n" with "\r\n" becomes "CUE
// 1\r\n".
std::string WithEnds(const std::string& lf, const char* end)
{
    std::string out;
    for (char c : lf)
        out += c == '\n' ? std::string(end) : std::string(1, c);
    return out;
}

// The trace of text in dialect, the same with all three kinds of line end.
std::string Trace(const std::string& lfText, int dialect, int* resultOut = nullptr)
{
    std::string traces[3];
    int results[3] = {};
    // The third entry turns one line end into a run of five characters. Its trace matches the
    // others only if the empty lines within such a run bring no report of their own.
    const char* ends[3] = {"\n", "\r\n", "\r\r\n\n\r"};
    for (int i = 0; i < 3; ++i) {
        // A new recorder for each pass, so that the three traces stay apart.
        Recorder recorder;
        Parse(WithEnds(lfText, ends[i]), dialect, recorder, results[i]);
        traces[i] = recorder.Joined();
    }
    // These checks do not end the test: on a mismatch the LF trace is still returned and compared
    // by the caller, and the text is printed to tell which input differed.
    EXPECT_EQ(traces[0], traces[1]) << lfText;
    EXPECT_EQ(traces[0], traces[2]) << lfText;
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
    if (resultOut != nullptr)
        *resultOut = results[0];
    return traces[0];
}

// The body between "IDENT 3:0" and "ENDDATA", without their own reports.
std::string BodyTrace(const std::string& body, int dialect = ASCII_DIALECT_STANDARD)
{
    // Wraps the body so that it parses to a regular end, then cuts off the reports of the
    // wrapping. For the body "CUE 1\n" what remains is "cue 0 1 0 - 10|bound 1".
    int result = 0;
    std::string trace = Trace("IDENT 3:0\n" + body + "ENDDATA\n", dialect, &result);
    EXPECT_EQ(result, ASCII_RESULT_END_OF_DATA) << body;
    const std::string head = "basic 3:0 1";
    // ENDDATA reports message 1000, then a last record notice. That notice carries bit 4 even when
    // the body holds no SUB line.
    const std::string tail = "msg 1000|bound 4";
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(trace.rfind(head, 0), 0u) << trace;
    EXPECT_GE(trace.size(), head.size() + tail.size());
    EXPECT_EQ(trace.substr(trace.size() - tail.size()), tail) << trace;
    trace = trace.substr(head.size(), trace.size() - head.size() - tail.size());
    // The separators next to the removed head and tail go too. With an empty body a single '|' is
    // left, the first erase takes it, and the test for empty keeps the second from reading back()
    // of an empty string.
    if (!trace.empty() && trace.front() == '|')
        trace.erase(0, 1);
    if (!trace.empty() && trace.back() == '|')
        trace.pop_back();
    return trace;
}

// One body and the reports expected of it, run through BodyTrace and so with all three kinds of
// line end.
struct BodyCase {
    const char* name;
    // 0 is standard, 1 Presto and 2 Congo. It decides which '$' lines are read: $MASTCONT gives a
    // submaster only under 1, and $MASTPAGEITEM gives one under 2 but nothing under 1.
    int dialect;
    const char* body;
    // Reports joined by '|', each with its callback's arguments in order and the field code last.
    // "cue 0 10 0 - 10" is ordinal 0, value 10, integer 0, no text, code 10; a text stands in
    // brackets. Channel indexes count from 0, so "cuechan 0 1 128 161" is channel 2 at level 128.
    const char* trace;
};

// Percent levels scale to 255 and round: 50 gives 127.5 and so 128, 70 gives 178.5 and so 179,
// while H80 is taken as hexadecimal 128. Times are tenths, so 1:30 is 90 seconds or 900, and 60:00
// would be 36000, past the console's bound, hence message 241. A cue's "bound 1" comes when the
// next cue, a manufacturer block or the end of the data closes it.
const BodyCase BODY_CASES[] = {
    {"levels in percent and hexadecimal", 0, "CUE 10\nCHAN 1/50 2/H80 3/100\n",
     "cue 0 10 0 - 10|cuechan 0 0 128 161|cuechan 0 1 128 161|cuechan 0 2 255 161|bound 1"},
    {"a level above full", 0, "CUE 1\nCHAN 5/101\n", "cue 0 1 0 - 10|msg 221|bound 1"},
    {"down time and delay", 0, "CUE 1\nDOWN 1:30 2.5\n", "cue 0 1 0 - 10|cue 0 0 900 - 11|cue 0 0 25 - 111|bound 1"},
    {"up time of an hour", 0, "CUE 1\nUP 60:00\n", "cue 0 1 0 - 10|msg 241|bound 1"},
    {"up time and delay, a third value dropped", 0, "CUE 1\nUP 5 1:00:00 7\n",
     "cue 0 1 0 - 10|cue 0 0 50 - 15|msg 241|msg 0|bound 1"},
    {"cue numbers out of range", 0, "CUE 0\nCUE 9000\nCUE 1.2.3\n", "msg 41|msg 41|cue 0 1.2 0 - 10|bound 1"},
    {"text takes the rest of the line", 0, "CUE 1\nTEXT Scene 1 CUE\n",
     "cue 0 1 0 - 10|cue 0 0 0 [Scene 1 CUE] 14|bound 1"},
    {"an empty cue text", 0, "CUE 1\nTEXT\n", "cue 0 1 0 - 10|msg 702|bound 1"},
    {"group and its text", 0, "GROUP 3\nTEXT Front\nCHAN 2/100\n",
     "group 0 3 - 20|group 0 0 [Front] 21|groupchan 0 1 255 221|bound 2"},
    {"patch entry", 0, "PATCH 1 12 3 100\n", "msg 0|patch 1 12 3 255 6"},
    {"patch dimmer out of range", 0, "PATCH 1 12 600 100 13 4 H80\n", "msg 0|msg 203|patch 1 13 4 128 6"},
    {"patch channel out of range", 0, "PATCH 1 0 3 100\n", "msg 0|msg 201"},
    {"keywords in any case", 0, "cue 1\nChan 1@50\n", "cue 0 1 0 - 10|cuechan 0 0 128 161|bound 1"},
    {"every separator", 0, "CUE 1\nCHAN\t1=50;2<60>3,70 , 4/H10\n",
     "cue 0 1 0 - 10|cuechan 0 0 128 161|cuechan 0 1 153 161|cuechan 0 2 179 161|cuechan 0 3 16 161|bound 1"},
    {"an unknown word after a cue", 0, "CUE 5\nFOO 1 2\n", "cue 0 5 0 - 10|bound 1|msg 0|cue 1 1 0 - 10|bound 1|msg 0"},
    {"an unknown word after channels", 0, "CUE 1\nCHAN 1/50\nFOO 1 2/60\n",
     "cue 0 1 0 - 10|cuechan 0 0 128 161|msg 201|cuechan 0 1 153 161|bound 1"},
    {"a manufacturer block up to the next cue", 0, "CUE 1\n$FOO 1\nCHAN 1/50\nCUE 2\nCHAN 1/50\n",
     "cue 0 1 0 - 10|bound 1|cue 1 2 0 - 10|cuechan 1 0 128 161|bound 1"},
    {"a private line", 0, "CUE 1\n$$FOO 1\nCHAN 1/50\n", "cue 0 1 0 - 10|cuechan 0 0 128 161|bound 1"},
    {"a comment after a record", 0, "CUE 1 ! CUE 2\nCHAN 1/50\n", "cue 0 1 0 - 10|msg 0|cuechan 0 0 128 161|bound 1"},
    {"a submaster in Presto", 1, "$MASTCONT 3 2 0 0 0 0 100 ON\nCHAN 1/50\n",
     "sub 0 3 0 0 - 30|bound 4|sub 0 0 2 0 - 31|subchan 0 0 128 351"},
    {"a submaster in Congo", 2, "$MASTPAGEITEM 4 7 2 0 0 0 0 100 OFF OFF\n",
     "sub 0 4 0 0 - 30|bound 4|sub 0 0 7 0 - 31"},
    {"a Presto submaster in the standard dialect", 0, "$MASTCONT 3 2 0 0 0 0 100 ON\nCHAN 1/50\n", ""},
    {"a Congo submaster in Presto", 1, "$MASTPAGEITEM 4 7 2\nCHAN 1/50\n", ""},
    {"a wait in Presto", 1, "CUE 1\n$$WAIT 4\n", "cue 0 1 0 - 10|cue 0 0 40 - 12|bound 1"},
    {"a wait in Congo", 2, "CUE 1\n$$wait 4 0\n", "cue 0 1 0 - 10|cue 0 0 40 - 12|bound 1"},
    {"a wait in the standard dialect", 0, "CUE 1\n$$WAIT 4\n", "cue 0 1 0 - 10|bound 1"},
    {"submaster times and text", 0, "SUB 2 1\nDOWN 3 4\nTEXT Sub A\nUP 0.5\n",
     "sub 0 2 0 0 - 30|bound 4|sub 0 0 1 0 - 31|sub 0 0 0 30 - 32|sub 0 0 0 0 [Sub A] 33|sub 0 0 0 5 - 34"},
    {"a link", 0, "CUE 1\nLINK 2.5 0\n", "cue 0 1 0 - 10|cue 0 2.5 0 - 13|msg 41|bound 1"},
    {"down under a group is ignored", 0, "GROUP 1\nDOWN 5\n", "group 0 1 - 20|bound 2"},
    // Numbers never wrap into an accepted value.
    {"a channel past 32 bits", 0, "CUE 1\nCHAN 4294967297/50\n", "cue 0 1 0 - 10|msg 201|bound 1"},
    {"a long decimal level", 0, "CUE 1\nCHAN 1/99999999999\n", "cue 0 1 0 - 10|msg 221|bound 1"},
    {"a long hexadecimal level", 0, "CUE 1\nCHAN 1/H100000080\n", "cue 0 1 0 - 10|msg 221|bound 1"},
    {"a long time", 0, "CUE 1\nDOWN 99999999999:0\n", "cue 0 1 0 - 10|msg 241|bound 1"},
    {"a submaster number past 64 bits", 0, "SUB 18446744073709551617 1\nCHAN 1/50\n", "subchan 0 0 128 351"},
    {"a fraction of two digits", 0, "CUE 1\nDOWN 1.25 .5\n", "cue 0 1 0 - 10|cue 0 0 12 - 11|cue 0 0 5 - 111|bound 1"},
    {"a refused channel drops its level", 0, "CUE 1\nCHAN 600/50 2/60\n",
     "cue 0 1 0 - 10|msg 201|cuechan 0 1 153 161|bound 1"},
    {"a decimal level is refused", 0, "CUE 1\nCHAN 1/50.5\n", "cue 0 1 0 - 10|msg 221|bound 1"},
    {"parts of a cue", 0, "CUE 1\nPART 2\nCHAN 1/50\nDOWN 3\n",
     "cue 0 1 0 - 10|msg 0|cuepart 0 0 2 0 40|cuepart 0 1 0 0 401|msg 0|msg 0|msg 0|"
     "cuepartchan 0 0 0 1 128 461|msg 0|msg 0|cuepart 0 0 0 30 41|msg 0|bound 1"},
    {"a part of a long number", 0, "GROUP 1\nPART 99999999999999\nCHAN 3/H1FF\n",
     "group 0 1 - 20|msg 0|grouppart 0 0 1000000000 50|grouppart 0 1 0 501|msg 0|msg 0|msg 0|"
     "grouppartchan 0 0 0 3 255 521|msg 0|bound 2"},
    {"console before manufacturer", 0, "CONSOLE X\nMANUFACTURER M\nCONSOLE Y\n",
     "basic X 3|msg 154|basic M 2|basic Y 3"},
    {"an 80-character line", 0,
     "CUE 1\nCHAN 1/50 2/50 3/50 4/50 5/50 6/50 7/50 8/50 9/50 10/50 11/50 12/50 13/50 14/H80\n",
     "cue 0 1 0 - 10|cuechan 0 0 128 161|cuechan 0 1 128 161|cuechan 0 2 128 161|cuechan 0 3 128 161|"
     "cuechan 0 4 128 161|cuechan 0 5 128 161|cuechan 0 6 128 161|cuechan 0 7 128 161|cuechan 0 8 128 161|"
     "cuechan 0 9 128 161|cuechan 0 10 128 161|cuechan 0 11 128 161|cuechan 0 12 128 161|"
     "cuechan 0 13 128 161|bound 1"},
};

TEST(AsciiCueReader, ReadsEachRecordAsTracedByHand)
{
    // A failing case does not stop the loop; its name is printed and the rest still run.
    for (const BodyCase& c : BODY_CASES)
        EXPECT_EQ(BodyTrace(c.body, c.dialect), c.trace) << c.name;
}

// Whole texts, for how a parse begins and ends: nothing is wrapped around them or cut from their
// traces, unlike the body cases.
struct StreamCase {
    const char* name;
    const char* text;
    // 4 is the end of data and 2 a stop, as in AsciiReaderResult.
    int result;
    const char* trace;
};

// A missing IDENT brings only warning 915 and the parse goes on to its regular end, while another
// IDENT version brings 99 and stops before the CUE after it is reported. Without ENDDATA the last
// notice comes before message 100; its 5 is the pending cue bit 1 together with 4.
const StreamCase STREAM_CASES[] = {
    {"ident then end of data", "IDENT 3:0\nENDDATA\n", 4, "basic 3:0 1|msg 1000|bound 4"},
    {"end of data without ident", "ENDDATA\n", 4, "msg 915|msg 1000|bound 4"},
    {"another ident", "IDENT 2:0\nCUE 1\nENDDATA\n", 2, "basic 2:0 1|msg 99|bound 4"},
    {"another ident then a record on its line", "IDENT 2:0 CUE 1 5\n", 2, "basic 2:0 1|msg 99|bound 4"},
    {"no end of data", "IDENT 3:0\nCUE 1\nCHAN 1/50\n", 2,
     "basic 3:0 1|cue 0 1 0 - 10|cuechan 0 0 128 161|bound 5|msg 100"},
    {"nothing but blanks", " \t\n", 2, "bound 4|msg 100"},
    {"values after end of data on its line", "ENDDATA 1 2\nCUE 1\n", 4, "msg 915|msg 1000|bound 4"},
};

TEST(AsciiCueReader, EndsTheStreamAsTheMessagesAsk)
{
    for (const StreamCase& c : STREAM_CASES) {
        int result = 0;
        EXPECT_EQ(Trace(c.text, ASCII_DIALECT_STANDARD, &result), c.trace) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
}

TEST(AsciiCueReader, StopsAtARecordLineLongerThan80Characters)
{
    // 80 characters by itself, so any keyword put before it makes a line longer than the record
    // limit, yet still below the cut at 120.
    const std::string padding(80, 'x');
    struct {
        std::string line;
        bool stops;
    } cases[] = {
        {"CUE 1 " + std::string(74, '1'), false},
        {"CUE 1 " + std::string(75, '1'), true},
        {"!" + padding, false},
        {"$$" + padding, false},
        {"CLEAR " + padding, false},
        {"SET " + padding, false},
        {std::string(5000, '2'), true},
    };
    // "CUE 1 " has 6 characters, so 74 digits make exactly 80 and pass, and 75 make 81 and stop.
    // Comment, private, CLEAR and SET lines are exempt. The 5000 digits are still over the limit
    // after the cut to 120.
    for (const auto& c : cases) {
        int result = 0;
        const std::string trace = Trace("IDENT 3:0\n" + c.line + "\nENDDATA\n", 0, &result);
        EXPECT_EQ(result, c.stops ? ASCII_RESULT_STOP : ASCII_RESULT_END_OF_DATA) << c.line.size();
        // The text "msg 91" is also the start of "msg 915", the warning for a missing IDENT; the
        // IDENT line put before each case keeps that one out.
        EXPECT_EQ(trace.find("msg 91") != std::string::npos, c.stops) << trace;
    }
    // Inside a manufacturer block a long line is skipped like any other.
    int result = 0;
    // The CHAN line has 85 characters. END_OF_DATA also shows that ENDDATA is still acted on
    // inside the block, as the parse would otherwise end with STOP.
    Trace("IDENT 3:0\n$BLOCK\nCHAN " + std::string(80, '1') + "\nENDDATA\n", 0, &result);
    EXPECT_EQ(result, ASCII_RESULT_END_OF_DATA);
}

TEST(AsciiCueReader, CutsEveryLineTo120CharactersBeforeReadingIt)
{
    Recorder recorder;
    int result = 0;
    Parse("IDENT 3:0\n" + std::string(5000, 'A') + "\n", 0, recorder, result);
    // Fatal, because the next check indexes the second line.
    ASSERT_EQ(recorder.rawLines.size(), 2u);
    // The raw line shows the cut itself. The trace could not, as 120 characters and 5000 are both
    // refused with message 91.
    EXPECT_EQ(recorder.rawLines[1], std::string(120, 'A'));
    EXPECT_EQ(recorder.Joined(), "basic 3:0 1|msg 91|bound 4");

    // The rewritten submaster line of two long words is cut like any line, then refused as long.
    for (int dialect : {1, 2})
        for (int length : {55, 100}) {
            // With 55 digits in each word the line has 121 characters for Presto and 125 for
            // Congo, just past the cut; with 100 it has 211 and 215.
            Recorder rewrite;
            const char* keyword = dialect == 1 ? "$MASTCONT " : "$MASTPAGEITEM ";
            const std::string line = keyword + std::string(length, '1') + " " + std::string(length, '2');
            Parse("IDENT 3:0\n" + line + "\n", dialect, rewrite, result);
            EXPECT_EQ(rewrite.Joined(), "basic 3:0 1|msg 91|bound 4");
            EXPECT_EQ(result, ASCII_RESULT_STOP);
        }
}

TEST(AsciiCueReader, GivesLaterRecordsTheLastOrdinal)
{
    // Each loop writes one record more than its limit constant. Ordinals count from 0, so 8192 CUE
    // lines end at ordinal 8191, and the record that takes the last ordinal brings the warning: 21
    // for cues, 22 for groups, 23 for submasters.
    std::string text = "IDENT 3:0\n";
    for (int i = 0; i < ASCII_CUE_ORDINAL_LIMIT + 1; ++i)
        text += "CUE 1\n";
    for (int i = 0; i < ASCII_GROUP_ORDINAL_LIMIT + 1; ++i)
        text += "GROUP 1\n";
    for (int i = 0; i < ASCII_SUBMASTER_ORDINAL_LIMIT + 1; ++i)
        text += "SUB 1\n";
    // Patch entries count from 1 and behave differently: 512 are reported and the 513th is
    // dropped, without reusing the last number.
    for (int i = 0; i < 513; ++i)
        text += "PATCH 1 1 1 50\n";
    text += "ENDDATA\n";
    Recorder recorder;
    int result = 0;
    Parse(text, 0, recorder, result);
    const std::vector<std::string>& l = recorder.lines;
    // Counts lines by prefix. The space at the end of "cue 8190 " pins the whole ordinal; without
    // it a shorter number would also match longer ones.
    auto count = [&](const std::string& prefix) {
        long n = 0;
        for (const std::string& line : l)
            n += line.rfind(prefix, 0) == 0;
        return n;
    };
    EXPECT_EQ(count("cue 8190 "), 1);
    EXPECT_EQ(count("cue 8191 "), 1);
    EXPECT_EQ(count("msg 21"), 1);
    EXPECT_EQ(count("group 510 "), 1);
    EXPECT_EQ(count("group 511 "), 1);
    EXPECT_EQ(count("msg 22"), 1);
    EXPECT_EQ(count("sub 8174 "), 1);
    EXPECT_EQ(count("sub 8175 "), 1);
    EXPECT_EQ(count("msg 23"), 1);
    EXPECT_EQ(count("patch "), 512);
    EXPECT_EQ(count("patch 512 1 1 128 6"), 1);
    EXPECT_EQ(result, ASCII_RESULT_END_OF_DATA);
}

// Runs each text through both converters, with -1 for a refusal, so a row also shows where they
// differ: "1:30" is no level but is 900 tenths, and "101" is too high a level but a time of 1010.
TEST(AsciiCueReader, ConvertsLevelsAndTimes)
{
    const struct {
        const char* text;
        int level;
        int time;
    } cases[] = {
        {"0", 0, 0},         {"50", 128, 500},    {"100", 255, 1000},  {"101", -1, 1010},     {"H", 0, -1},
        {"HFF", 255, -1},    {"h1ff", -1, -1},    {"A5", 0, -1},       {"1:30", -1, 900},     {"59:59", -1, 35990},
        {"3599", -1, 35990}, {"3599.1", -1, -1},  {"1:0:0", -1, -1},   {"0:59:59.9", -1, -1}, {"1.25", -1, 12},
        {".5", -1, 5},       {"0:0:3:4", -1, 30}, {"1:2:3:4", -1, -1}, {"x", -1, -1},
    };
    // The time bound lies between "59:59", which is 35990 and accepted, and "3599.1", which is
    // 35991 and the first refused. Only one decimal counts: "1.25" gives 12.
    for (const auto& c : cases) {
        EXPECT_EQ(ParseAsciiLevel(c.text), c.level) << c.text;
        EXPECT_EQ(ParseAsciiTime(c.text), c.time) << c.text;
    }
}

TEST(AsciiReaderMessage, AnswersTheResultOfItsSeverity)
{
    EXPECT_EQ(ASCII_READER_MESSAGES[ASCII_MESSAGE_COUNT - 1].code, 1000);
    const struct {
        int code;
        int result;
    } cases[] = {{0, 0}, {1000, 4}, {21, 1}, {915, 1}, {91, 2}, {100, 2}, {12345, 2}, {-1, 2}};
    // Codes 21 and 915 are warnings, which is why a parse goes on after a full cue table or a
    // missing IDENT. The last two codes, 12345 and -1, answer STOP just as the errors 91 and 100
    // do.
    for (const auto& c : cases)
        EXPECT_EQ(AsciiMessageResult(c.code), c.result) << c.code;
    EXPECT_STREQ(FindAsciiReaderMessage(241)->text, "Invalid time");
}

// Parses with a reader just constructed and no callback set. The text reaches the basic, cue,
// channel, part and message entries, so a null among those would crash here. END_OF_DATA depends
// on the default message entry answering the table's result for 1000.
TEST(AsciiCueReader, ReadsNoOneCallbackUntilSet)
{
    AsciiCueReader reader;
    const std::string text = "IDENT 3:0\nCUE 1\nCHAN 1/50\nPART 1\nCHAN 1/50\nENDDATA\n";
    ASSERT_EQ(LoadAsciiCueBytes(reader, text.data(), static_cast<int64_t>(text.size())), 1);
    EXPECT_EQ(ParseAsciiCueBuffer(reader), ASCII_RESULT_END_OF_DATA);
    // All six lines count, the IDENT and ENDDATA lines among them.
    EXPECT_EQ(reader.lineCount, 6);
}

TEST(AsciiCueReader, AllocatesNothingPerLine)
{
    std::string text = "IDENT 3:0\n";
    // Half of the lines are CUE records, 50,000 in all, far beyond the ordinal limit of 8191, so
    // the warning path is measured together with the ordinary one.
    for (int i = 0; i < 100000; ++i)
        text += (i % 2 == 0) ? "CUE 1\n" : "CHAN 1/50 2/H80 3/100 ! a comment\n";
    text += "ENDDATA\n";
    static AsciiCueReader reader;
    ASSERT_EQ(LoadAsciiCueBytes(reader, text.data(), static_cast<int64_t>(text.size())), 1);
    // Taken after the text is built and loaded, so that only allocations during the parse fall
    // between the two readings.
    const long before = g_allocations.load();
    EXPECT_EQ(ParseAsciiCueBuffer(reader), ASCII_RESULT_END_OF_DATA);
    EXPECT_EQ(g_allocations.load() - before, 0);
    EXPECT_EQ(reader.lineCount, 100002);
    // The reader is static and would otherwise keep its text buffer until the process ends.
    FreeAsciiCueBuffer(reader);
}

class AsciiCueFileTest : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return platform::test::ScratchFolder() + "/" + name; }
    // Writes a file of exactly size bytes and returns its path. From 21 bytes on it is a complete
    // stream: IDENT, one comment line of '!' as filler, then ENDDATA.
    std::string Write(const char* name, std::size_t size)
    {
        const std::string path = Path(name);
        std::string body = "IDENT 3:0\n";
        // The filler is a comment, so however long the line gets it brings no message 91. A size
        // below 10 cuts the IDENT line instead, and 0 leaves an empty file.
        body.resize(size, '!');
        // The end mark replaces the last 9 bytes with 9 others, so the size stays exact. IDENT
        // takes 10 bytes and the end 9, so above 20 the two cannot overlap.
        if (size > 20)
            body.replace(size - 9, 9, "\nENDDATA\n");
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fwrite(body.data(), 1, body.size(), f);
        std::fclose(f);
        return path;
    }
};

TEST_F(AsciiCueFileTest, ReadsAFileUpToTheLimitAndRefusesTheRest)
{
    // Kept through the whole test, so that the first refusal meets a reader which still holds the
    // text of a successful load.
    static AsciiCueReader reader;
    EXPECT_EQ(LoadAsciiCueFile(reader, Write("limit.asc", ASCII_FILE_LIMIT).c_str()), 1);
    EXPECT_EQ(reader.textSize, ASCII_FILE_LIMIT);
    EXPECT_EQ(ParseAsciiCueBuffer(reader), ASCII_RESULT_END_OF_DATA);
    const struct {
        const char* name;
        std::string path;
    } refused[] = {
        {"one byte over", Write("over.asc", ASCII_FILE_LIMIT + 1)},
        {"empty", Write("empty.asc", 0)},
        {"missing", Path("missing.asc")},
        {"a folder", platform::test::ScratchFolder()},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(LoadAsciiCueFile(reader, c.path.c_str()), 0) << c.name;
        // A refused load also drops the text loaded before it; a later parse cannot run on the
        // previous file by mistake.
        EXPECT_EQ(reader.textSize, 0) << c.name;
        EXPECT_EQ(reader.text, nullptr) << c.name;
    }
}

TEST_F(AsciiCueFileTest, RefusesAFifoAtOnceAndAHugeFileUnread)
{
    static AsciiCueReader reader;
    const std::string fifo = Path("fifo.asc");
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a reader
    // that opened it that way would hang the test instead of returning 0.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(LoadAsciiCueFile(reader, fifo.c_str()), 0);
    // Its low 32 bits say 100 bytes: only the whole 64-bit size is looked at.
    const std::string huge = Path("huge.asc");
    const int fd = open(huge.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // Sets the size to 4294967396 without writing any data. Cut to 32 bits it would read as 100
    // and pass the limit check.
    ASSERT_EQ(ftruncate(fd, (int64_t{1} << 32) + 100), 0);
    close(fd);
    EXPECT_EQ(LoadAsciiCueFile(reader, huge.c_str()), 0);
    EXPECT_EQ(reader.text, nullptr);
    // Both names are removed because mkfifo fails on a name that exists, which would break another
    // run in the same folder.
    unlink(huge.c_str());
    unlink(fifo.c_str());
}

// The viewer's setting of the same reader: no range on levels and times, a larger show, the
// overflows told, no raw lines or record notices.
struct ViewerCase {
    // Printed with a failure. There is no field for the result, as every case runs between IDENT
    // and ENDDATA and must reach the end of data.
    const char* name;
    int dialect;
    const char* text;
    const char* trace;
};

// 101 percent is 257.55, rounded to 258, and its low 8 bits give 2; H1FF is 511 and gives 255.
// 60:00 is accepted as 36000, and a time too large for an int is held at 2147483647. Congo's first
// number goes out as field 31 and its second as field 30; Presto's order is the reverse.
const ViewerCase VIEWER_CASES[] = {
    {"levels keep their low 8 bits", 0, "CUE 1\nCHAN 1/101 2/H1FF 4096/50\n",
     "cue 0 1 0 - 10|cuechan 0 0 2 161|cuechan 0 1 255 161|cuechan 0 4095 128 161"},
    {"a channel beyond the viewer's tables", 0, "CUE 1\nCHAN 5000/50 0/50 7/50\n",
     "cue 0 1 0 - 10|msg 201|msg 201|cuechan 0 6 128 161"},
    {"a group channel beyond the tables", 0, "GROUP 2\nCHAN 4097/100\n", "group 0 2 - 20|msg 201"},
    {"times past an hour", 0, "CUE 1\nUP 60:00\nDOWN 99999999999\n",
     "cue 0 1 0 - 10|cue 0 0 36000 - 15|cue 0 0 2147483647 - 11"},
    {"cue numbers as written", 0, "CUE 9000\nLINK 0\n", "cue 0 9000 0 - 10|cue 0 0 0 - 13"},
    {"patch numbers up to 4096", 0, "PATCH 1 4096 4096 H80 4097 1 50\n", "msg 0|patch 1 4096 4096 128 6|msg 201"},
    {"Congo's page before its number", 2, "$MASTPAGEITEM 2 5\n", "sub 0 0 2 0 - 31|sub 0 5 0 0 - 30"},
    {"Presto's number before its page", 1, "$MASTCONT 5 2\n", "sub 0 5 0 0 - 30|sub 0 0 2 0 - 31"},
};

TEST(AsciiViewerSetting, ReadsEachCaseWithItsOwnRanges)
{
    for (const ViewerCase& c : VIEWER_CASES) {
        Recorder recorder;
        int result = 0;
        Parse(std::string("IDENT 3:0\n") + c.text + "ENDDATA\n", c.dialect, recorder, result, AsciiViewerSetting());
        EXPECT_EQ(result, ASCII_RESULT_END_OF_DATA) << c.name;
        // The trace ends at message 1000 with no "bound" after it, since this setting sends no
        // record notices.
        EXPECT_EQ(recorder.Joined(), std::string("basic 3:0 1|") + c.trace + "|msg 1000") << c.name;
        EXPECT_TRUE(recorder.rawLines.empty()) << c.name;
    }
}

TEST(AsciiViewerSetting, TellsPartsAndEntriesPastTheLastSlotAndKeepsThemOut)
{
    std::string text = "IDENT 3:0\nCUE 1\n";
    // With PART 18 below this makes 18 parts for the 16 slots, which are numbered from 0.
    for (int part = 1; part <= 17; ++part)
        text += "PART " + std::to_string(part) + "\n";
    text += "PART 18\n";
    // One channel to a line, all in the same part: entries 0 to 511 are reported, and the 513th
    // and 514th bring message 11. Channels 513 and 514 themselves are valid here, as this setting
    // goes up to 4096.
    for (int entry = 1; entry <= 514; ++entry)
        text += "CHAN " + std::to_string(entry) + "/50\n";
    text += "ENDDATA\n";
    Recorder recorder;
    int result = 0;
    Parse(text, 0, recorder, result, AsciiViewerSetting());
    EXPECT_EQ(result, ASCII_RESULT_END_OF_DATA);
    int parts24 = 0, entries11 = 0, lastEntry = -1, highestSlot = -1;
    for (const std::string& line : recorder.lines) {
        parts24 += line == "msg 24";
        entries11 += line == "msg 11";
        int ord = 0, slot = 0, entry = 0, ch = 0, level = 0, code = 0;
        // Overwritten by each match, so it ends as the last entry reported.
        if (std::sscanf(line.c_str(), "cuepartchan %d %d %d %d %d %d", &ord, &slot, &entry, &ch, &level, &code) == 6)
            lastEntry = entry;
        // A "cuepartchan" line fails at the first number and is not taken for this form. Code 40
        // is required because the count report, code 401, carries the number of parts where this
        // one has the slot; entry and ch merely receive the part number and the time.
        if (std::sscanf(line.c_str(), "cuepart %d %d %d %d %d", &ord, &slot, &entry, &ch, &code) == 5 && code == 40)
            highestSlot = std::max(highestSlot, slot);
    }
    EXPECT_EQ(parts24, 3);  // parts 16, 17 and 18
    EXPECT_EQ(entries11, 2);
    EXPECT_EQ(lastEntry, ASCII_PART_ENTRIES - 1);
    EXPECT_EQ(highestSlot, ASCII_PART_SLOT_LAST);
}

TEST(AsciiViewerSetting, GivesMessage100WithoutEnddata)
{
    Recorder recorder;
    int result = 0;
    Parse("IDENT 3:0\nCUE 1\n", 0, recorder, result, AsciiViewerSetting());
    EXPECT_EQ(result, ASCII_RESULT_STOP);
    // The console setting gives "bound 5" before message 100 for a stream cut short like this;
    // here only the message remains.
    EXPECT_EQ(recorder.Joined(), "basic 3:0 1|cue 0 1 0 - 10|msg 100");
}

TEST_F(AsciiCueFileTest, ReadsUpToTheViewersLimitUnderItsSetting)
{
    static AsciiCueReader reader;
    // Has to come before the load, because the file limit is taken from the setting at that point:
    // the console's limit of 7999996 would refuse this file.
    reader.setting = AsciiViewerSetting();
    EXPECT_EQ(LoadAsciiCueFile(reader, Write("viewer.asc", ASCII_VIEWER_FILE_LIMIT).c_str()), 1);
    EXPECT_EQ(reader.textSize, ASCII_VIEWER_FILE_LIMIT);
    EXPECT_EQ(ParseAsciiCueBuffer(reader), ASCII_RESULT_END_OF_DATA);
    EXPECT_EQ(LoadAsciiCueFile(reader, Write("viewer-over.asc", ASCII_VIEWER_FILE_LIMIT + 1).c_str()), 0);
    // Gives back the static reader's buffer, which would otherwise stay for the rest of the run;
    // the two files of about 16 MB each are removed after it.
    ReleaseAsciiCueReader(reader);
    unlink(Path("viewer.asc").c_str());
    unlink(Path("viewer-over.asc").c_str());
}

}  // namespace
