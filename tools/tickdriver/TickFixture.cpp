/*
 * Turns fixture text into cues, patch entries, level layers and timed commands, then plays them
 * one tick at a time and prints the resulting output levels. Parse has to run to its end before
 * Run, because it sorts the cues and commands that Run walks by position. Statements write
 * straight into the shared output state and the store, while commands wait in a list until their
 * tick. Within a tick the commands come first, then the transport moves the fade one step, then
 * the frame is computed and printed. The transport works on a pair of cue indexes, current and
 * next, where -1 stands for no cue.
 */
#include "tools/tickdriver/TickFixture.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>

#include "console/core/CueCrossfade.h"
#include "console/records/DimmerCurves.h"
#include "console/core/OutputFrame.h"

namespace {

// Gives false back so that a caller can set the message and fail in one return statement or at the
// end of an || chain.
bool Fail(std::string& error, const std::string& message)
{
    error = message;
    return false;
}

std::vector<std::string> SplitWords(const std::string& line)
{
    // With no '#', find gives npos and substr keeps the whole line. A '#' inside a word cuts that
    // word too, so "cue 1#x" reads as "cue 1".
    std::istringstream in(line.substr(0, line.find('#')));
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Takes the whole word or nothing: stol stops at the first odd character, so "12x" parses as 12
// with used at 2 of 3 and is refused. Empty or overflowing text throws and also ends as false. On
// failure value keeps what it had, which lets callers preset a default.
bool ToInt(const std::string& text, int lowest, int highest, int& value)
{
    try {
        size_t used = 0;
        const long parsed = std::stol(text, &used);
        if (used != text.size() || parsed < lowest || parsed > highest)
            return false;
        value = static_cast<int>(parsed);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ToFloat(const std::string& text, float& value)
{
    try {
        size_t used = 0;
        // Unlike ToInt, this stores the number before the check, so "2.5x" returns false but
        // leaves 2.5 in value; callers must not use it after a failure.
        value = std::stof(text, &used);
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

// "CH@LEVEL": a console channel 1..512 and a level 0..255.
bool ToChannelLevel(const std::string& text, int& channel, int& level)
{
    const size_t at = text.find('@');
    return at != std::string::npos && ToInt(text.substr(0, at), 1, CONSOLE_CHANNELS, channel) &&
           ToInt(text.substr(at + 1), 0, 255, level);
}

bool ToSwitch(const std::string& text, bool& on)
{
    if (text != "on" && text != "off")
        return false;
    on = text == "on";
    return true;
}

// Keyword/time pairs from words[first] on: in, out, indelay, outdelay, wait. Anything else
// is left for the caller, in order.
bool TakeTimes(const std::vector<std::string>& words, size_t first, uint16_t* in, uint16_t* out, uint16_t* inDelay,
               uint16_t* outDelay, uint16_t* wait, std::vector<std::string>& rest)
{
    for (size_t i = first; i < words.size(); ++i) {
        const std::string& key = words[i];
        // A null target means either "wait" or a word that is no time at all; the next test tells
        // them apart. When the caller passes no wait pointer, "wait" lands in rest like any other
        // unknown word.
        uint16_t* target = key == "in"         ? in
                           : key == "out"      ? out
                           : key == "indelay"  ? inDelay
                           : key == "outdelay" ? outDelay
                                               : nullptr;
        int value = 0;
        if (target || (key == "wait" && wait)) {
            if (i + 1 >= words.size() || !ToInt(words[i + 1], 0, 65535, value))
                return false;
            if (target)
                *target = static_cast<uint16_t>(value);
            else
                *wait = static_cast<uint16_t>(value);
            // Steps over the time just read, so that it isn't taken for a keyword or a leftover.
            ++i;
        } else {
            rest.push_back(key);
        }
    }
    return true;
}

}  // namespace

TickFixture::TickFixture()
    : m_state(std::make_unique<LiveOutputState>()), m_store(std::make_unique<ConsoleStore>()),
      m_patch(PATCH_ENTRY_COUNT)
{
    InitConsoleStore(*m_store);
    InitLiveOutputState(*m_state);
    m_cues.emplace_back();  // cue 0 always exists
    // One-to-one start: index 0 is output 1 on channel 1, at maximum 255 and curve 0. Patch
    // statements then overwrite single entries.
    for (int i = 0; i < PATCH_ENTRY_COUNT; ++i)
        m_patch[i] = PatchEntry{static_cast<int16_t>(i + 1), 255, 0, 0};
    BuildFixedDimmerCurves(m_curves);
}

TickFixture::~TickFixture() = default;

bool TickFixture::Parse(std::istream& in, std::string& error)
{
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        const std::vector<std::string> words = SplitWords(line);
        if (words.empty())
            continue;
        std::string why;
        if (!ParseLine(words, why)) {
            error = "line " + std::to_string(lineNumber) + ": " + why + ": " + line;
            return false;
        }
    }
    // Sorting starts at the second element because cue 0 holds index 0 and Run begins there. The
    // sort is stable, so cues with the same number stay in file order.
    std::stable_sort(m_cues.begin() + 1, m_cues.end(),
                     [](const CueRecord& a, const CueRecord& b) { return a.number < b.number; });
    // Run walks this list once with a single iterator, so the ticks must ascend. Commands for the
    // same tick keep their file order.
    std::stable_sort(m_commands.begin(), m_commands.end(),
                     [](const TickCommand& a, const TickCommand& b) { return a.tick < b.tick; });
    return true;
}

// The word count is part of each match, so a known keyword with too few words ends at "statement
// not understood". Statements take effect at once, and a later line for the same item overrides an
// earlier one.
bool TickFixture::ParseLine(const std::vector<std::string>& words, std::string& error)
{
    const std::string& what = words[0];
    int a = 0, b = 0;
    if ((what == "default-time" || what == "back-time") && words.size() == 2) {
        if (!ToInt(words[1], 0, 65535, a))
            return Fail(error, "expected a time in tenths");
        (what == "default-time" ? m_setup.defaultCrossfadeTime : m_setup.defaultBackTime) = static_cast<uint16_t>(a);
        return true;
    }
    if (what == "ticks" && words.size() == 2)
        return ToInt(words[1], 0, 1000000, m_ticks) || Fail(error, "expected a tick count");
    if (what == "show" && words.size() == 2) {
        const size_t dash = words[1].find('-');
        // The first output is parsed before the second and serves as its lower limit: "5-12"
        // passes, "12-5" is refused.
        if (dash == std::string::npos || !ToInt(words[1].substr(0, dash), 1, DMX_FRAME_OUTPUTS, m_firstShown) ||
            !ToInt(words[1].substr(dash + 1), m_firstShown, DMX_FRAME_OUTPUTS, m_lastShown))
            return Fail(error, "expected outputs FIRST-LAST within 1-512");
        return true;
    }
    if (what == "patch" && words.size() >= 3) {
        if (!ToInt(words[1], 1, PATCH_ENTRY_COUNT, a) || !ToInt(words[2], -32768, 32767, b))
            return Fail(error, "expected an output and a channel");
        PatchEntry& entry = m_patch[a - 1];
        entry.channel = static_cast<int16_t>(b);
        for (size_t i = 3; i + 1 < words.size(); i += 2) {
            int value = 0;
            if (!ToInt(words[i + 1], 0, 255, value) || (words[i] != "max" && words[i] != "curve"))
                return Fail(error, "expected max M or curve N");
            (words[i] == "max" ? entry.maxLevel : entry.curve) = static_cast<uint8_t>(value);
        }
        // The loop reads only complete pairs, and the parity shows whether a word was left over:
        // "patch 3 7 max 200" has 5 words and passes, "patch 3 7 max" has 4 and fails.
        return words.size() % 2 == 1 || Fail(error, "expected max M or curve N");
    }
    if (what == "cue" && words.size() >= 2) {
        CueRecord cue{};
        // Numbers of 0 and below are refused, which keeps the place in front of the list for the
        // built-in cue 0.
        if (!ToFloat(words[1], cue.number) || cue.number <= 0)
            return Fail(error, "expected a cue number above 0");
        std::vector<std::string> levels;
        if (!TakeTimes(words, 2, &cue.defaultInTime, &cue.defaultOutTime, &cue.defaultInDelay, &cue.defaultOutDelay,
                       &cue.wait, levels))
            return Fail(error, "expected a time after in, out, indelay, outdelay or wait");
        for (const std::string& word : levels) {
            if (!ToChannelLevel(word, a, b))
                return Fail(error, "expected CH@LEVEL, got \"" + word + "\"");
            cue.levels[a - 1] = static_cast<uint8_t>(b);
        }
        m_cues.push_back(cue);
        return true;
    }
    if (what == "chan" && words.size() >= 3) {
        float number = 0;
        if (!ToFloat(words[1], number) || !ToInt(words[2], 1, CONSOLE_CHANNELS, a))
            return Fail(error, "expected a cue number and a channel");
        // Exact float comparison works here because both numbers come from the same text
        // conversion. The search goes by number, not index, since the indexes aren't final until
        // Parse sorts.
        auto cue = std::find_if(m_cues.begin(), m_cues.end(), [&](const CueRecord& c) { return c.number == number; });
        if (cue == m_cues.end())
            return Fail(error, "no such cue (define it first)");
        std::vector<std::string> rest;
        // The null wait pointer sends "wait" to rest, and a rest that isn't empty fails the
        // statement: a wait belongs to the cue, not to a single channel.
        if (!TakeTimes(words, 3, &cue->inTimes[a - 1], &cue->outTimes[a - 1], &cue->inDelays[a - 1],
                       &cue->outDelays[a - 1], nullptr, rest) ||
            !rest.empty())
            return Fail(error, "expected in, out, indelay or outdelay with a time");
        return true;
    }
    if ((what == "sub" || what == "independent") && words.size() >= 2) {
        const bool sub = what == "sub";
        if (!ToInt(words[1], 1, sub ? SUBMASTER_STRIPS : INDEPENDENT_LAYERS, a))
            return Fail(error, "expected a submaster 1-16 or an independent 1-8");
        // An independent has no percent word and stays at 100; its channel words therefore start
        // at index 2, a submaster's at 3.
        int percent = 100;
        if (sub && (words.size() < 3 || !ToInt(words[2], 0, 100, percent)))
            return Fail(error, "expected a percent 0-100");
        LevelLayer& layer = sub ? m_state->subMasterLayers[a - 1] : m_state->independentLayers[a - 1];
        for (size_t i = sub ? 3 : 2; i < words.size(); ++i) {
            int channel = 0, level = 0;
            if (!ToChannelLevel(words[i], channel, level))
                return Fail(error, "expected CH@LEVEL, got \"" + words[i] + "\"");
            layer.source[channel - 1] = static_cast<uint8_t>(level);
            if (!sub)
                SetChannelFlagBits(*m_state, channel - 1, CHF_INDEPENDENT);
        }
        // Comes after the loop so that the percent applies to the source levels just written. "sub
        // 3 50 10@200" puts 200 into source index 9 of layer index 2, then scales the layer to 50.
        ScaleLevelLayer(layer, percent);
        return true;
    }
    if (what == "device" && words.size() == 3) {
        if (!ToInt(words[1], 1, DEVICE_OUTPUTS, a) || !ToInt(words[2], 0, 255, b))
            return Fail(error, "expected a device output 1-1024 and a level");
        m_store->currentLevels.levels[a - 1] = static_cast<uint8_t>(b);
        return true;
    }
    if (what == "at" && words.size() >= 3) {
        TickCommand command;
        if (!ToInt(words[1], 1, 1000000, command.tick))
            return Fail(error, "expected a tick number");
        // Only the tick is checked now; the command's words are first examined when the tick
        // comes. The size test above guarantees at least one word, which ApplyCommand relies on
        // when it reads w[0].
        command.words.assign(words.begin() + 2, words.end());
        m_commands.push_back(command);
        return true;
    }
    return Fail(error, "statement not understood");
}

// Arguments are checked inside the conditions, so a bad value falls through to the same message as
// an unknown command: "gm 120" at tick 4 gives "tick 4: command not understood: gm".
bool TickFixture::ApplyCommand(const TickCommand& command, std::string& error)
{
    const std::vector<std::string>& w = command.words;
    const std::string& what = w[0];
    int a = 0, b = 0;
    bool on = false;
    if (what == "go" && w.size() == 1) {
        Go();
        return true;
    }
    if (what == "back" && w.size() == 1) {
        Back();
        return true;
    }
    if (what == "gm" && w.size() == 2 && ToInt(w[1], 0, 100, a)) {
        // The percent and the scaled layer are two records of the same master and have to change
        // together.
        m_state->grandMasterPercent.store(static_cast<uint8_t>(a));
        ScaleLevelLayer(m_state->grandMasterLayer, a);
        return true;
    }
    if (what == "sub" && w.size() == 3 && ToInt(w[1], 1, SUBMASTER_STRIPS, a) && ToInt(w[2], 0, 100, b)) {
        ScaleLevelLayer(m_state->subMasterLayers[a - 1], b);
        return true;
    }
    if (what == "park" && w.size() == 3 && ToInt(w[1], 1, CONSOLE_CHANNELS, a) && ToInt(w[2], 0, 255, b)) {
        // The level goes in before the flag, so a channel isn't marked as parked while it still
        // holds an old level. Unpark clears just the flag.
        m_state->parkLevels[a - 1] = static_cast<uint8_t>(b);
        SetChannelFlagBits(*m_state, a - 1, CHF_PARKED);
        return true;
    }
    if (what == "unpark" && w.size() == 2 && ToInt(w[1], 1, CONSOLE_CHANNELS, a)) {
        ClearChannelFlagBits(*m_state, a - 1, CHF_PARKED);
        return true;
    }
    if (w.size() == 2 && ToSwitch(w[1], on)) {
        if (what == "blackout") {
            m_state->blackoutOn.store(on);
            return true;
        }
        if (what == "freeze") {
            m_state->freezeOn.store(on);
            return true;
        }
        if (what == "xoutbo") {
            // The copy is taken before the switch goes on. Commands run ahead of the tick's frame
            // computation, so it holds the frame of the tick before.
            if (on)
                std::memcpy(m_state->xoutBlackoutSnapshot, m_state->outputFrame, DMX_FRAME_OUTPUTS);
            m_state->xoutBlackoutOn.store(on);
            return true;
        }
    }
    error = "tick " + std::to_string(command.tick) + ": command not understood: " + what;
    return false;
}

const CueRecord* TickFixture::CueAt(int index) const
{
    return index >= 0 && index < static_cast<int>(m_cues.size()) ? &m_cues[index] : nullptr;
}

// Past the last cue this gives -1, and for -1 it gives 0: after a fade to nothing, the next cue is
// cue 0 again. With three cues, 1 gives 2, 2 gives -1 and -1 gives 0.
int TickFixture::IndexAfter(int index) const
{
    return index + 1 < static_cast<int>(m_cues.size()) ? index + 1 : -1;
}

// The pair current -> next as the loaded crossfade, as the transport loads it: an index of -1 is
// no cue (past the last one, or after the fade to nothing that followed it), and a side without a
// cue is an empty layer.
void TickFixture::LoadPairAt(int current)
{
    m_current = current;
    m_next = IndexAfter(current);
    LoadCueCrossfade(*m_state, CueAt(m_current), CueAt(m_next), m_setup);
    if (!CueAt(m_current))
        EmptyCueLayer(m_state->currentCueLayer);
    if (!CueAt(m_next))
        EmptyCueLayer(m_state->nextCueLayer);
}

void TickFixture::Go()
{
    const int32_t transport = m_state->transportState.load();
    // Nothing to fade to: standing on the last cue, or already fading to nothing.
    if (m_next < 0)
        return;
    if (transport == TRANSPORT_GO) {
        // GO during a fade: the cue it was fading to becomes current and the new fade leaves from
        // the stage; during the fade into the last cue there is no next one, and the stage fades to
        // nothing, as on the console.
        m_current = m_next;
        m_next = IndexAfter(m_current);
        LoadGoCrossfade(*m_state, CueAt(m_current), CueAt(m_next), m_setup);
        if (!CueAt(m_next))
            EmptyCueLayer(m_state->nextCueLayer);
    }
    StartCueFade(*m_state);
    m_state->transportState.store(TRANSPORT_GO);
}

void TickFixture::Back()
{
    // Refused during a fade, on cue 0, and at -1, where no cue lies before the current one. The
    // indexes stay as they are until StepTransport sees the fade end and loads the pair one lower.
    if (m_state->transportState.load() != TRANSPORT_IDLE || m_current <= 0)
        return;
    LoadBackCrossfade(*m_state, CueAt(m_current), CueAt(m_current - 1), m_setup);
    m_state->transportState.store(TRANSPORT_BACK);
}

void TickFixture::StepTransport()
{
    const int32_t transport = m_state->transportState.load();
    if (transport == TRANSPORT_GO && !StepCueFade(*m_state)) {
        // Idle must be stored before the follow below calls Go. Otherwise Go would take this for a
        // GO during a fade and move the pair on once more, skipping a cue. With the fade into cue
        // index 1 done, the pair becomes 1 and 2, and a wait on index 2 starts that fade, whose
        // first step comes in the next tick.
        m_state->transportState.store(TRANSPORT_IDLE);
        LoadPairAt(m_next);
        // A next cue with a wait follows by itself.
        if (CueAt(m_next) && CueAt(m_next)->wait > 0)
            Go();
    } else if (transport == TRANSPORT_BACK && !StepBackFade(*m_state)) {
        m_state->transportState.store(TRANSPORT_IDLE);
        LoadPairAt(m_current - 1);
    }
}

bool TickFixture::Run(std::ostream& out, std::string& error)
{
    // The state gets pointers to the fixture's own tables, not copies, so this must come before
    // the first frame is computed and the fixture must outlive their use.
    m_state->patchTable.store(m_patch.data());
    m_state->curveTable.store(m_curves);
    LoadPairAt(0);
    auto command = m_commands.begin();
    for (int tick = 1; tick <= m_ticks; ++tick) {
        // Commands dated after the last tick aren't reached. If one fails, the lines of earlier
        // ticks have already been written.
        for (; command != m_commands.end() && command->tick == tick; ++command) {
            if (!ApplyCommand(*command, error))
                return false;
        }
        // Stepping after the commands means that a "go" at tick 1 already shows its first fade
        // step in tick 1's line.
        StepTransport();
        const bool blackout = m_state->blackoutOn.load() != 0;
        ComputeOutputFrame(*m_state, blackout ? m_store->blackoutSnapshot : m_store->currentLevels.levels,
                           m_store->overrideBlock, m_frameOutput);
        out << "tick " << tick << ':';
        for (int output = m_firstShown; output <= m_lastShown; ++output)
            out << ' ' << int{m_state->outputFrame[output - 1]};
        out << '\n';
    }
    return true;
}
