// midictl plays the console's side of the MIDI engine link from its command line, one word
// group after another, and prints what came back:
//   engine PATH          the engine program (default: Notepump beside midictl)
//   out NAME CHANNEL     one more output line of the show's port text; in NAME [CHANNEL] an input
//   start                StartMidiEngine                      -> "start 1|0 ms=<ms> pid=<pid>"
//   kill-stale           KillStaleMidiEngine                  -> "kill-stale 1|0"
//   send CODE            one command with its reply (0x40A or OPEN_OUTPUTS) -> "reply CODE RESULT" | "noreply CODE"
//   post CODE LPARAM     one command without a reply          -> "posted 1|0"
//   open MODE            OpenMidiPorts with the show's MIDI mode -> "open flags=0x.. status=0x.."
//   close                CloseMidiPorts                       -> "close flags=0x.."
//   dump                 the block's fields
//   listen MS            prints each incoming short message for MS ms -> "in 0x......"
//   wait MS              waits; hold waits until killed
//   stop                 StopMidiEngine                       -> "stop 1|0"
// The boxes of the link print "box:warn:<text>" and "box:error:<text>" on standard error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

#include "companions/midiengine/MidiEngineShared.h"
#include "console/core/MidiPortLines.h"
#include "console/setup/MidiConsoleEndpoint.h"
#include "console/setup/MidiEngineLink.h"
#include "platform/PumpedWait.h"

namespace {

// Runs the words of the command line strictly left to right against one MidiEngineLink, so each
// word works on the state the earlier ones left, and the block's fields are shown only where dump
// stands. A name or number goes through ParseCode before it reaches the link, and port lines
// gather in two texts that are parsed into the link's pending lists. Incoming short messages
// arrive through a handler on ConsoleEndpoint() rather than through the word loop. The exit code
// is 2 for a word that can't be read, 1 for a failed start and 0 otherwise, even when a reply or a
// stop fails.
struct CommandName {
    const char* name;
    uint32_t code;
};
constexpr CommandName COMMANDS[] = {
    {"SEND_SHORT", MIDICMD_SEND_SHORT},           {"QUIT", MIDICMD_QUIT},
    {"OPEN_INPUTS", MIDICMD_OPEN_INPUTS},         {"OPEN_OUTPUTS", MIDICMD_OPEN_OUTPUTS},
    {"CLOSE_INPUTS", MIDICMD_CLOSE_INPUTS},       {"CLOSE_OUTPUTS", MIDICMD_CLOSE_OUTPUTS},
    {"RESET_INPUTS", MIDICMD_RESET_INPUTS},       {"RESET_OUTPUTS", MIDICMD_RESET_OUTPUTS},
    {"INPUTS_COMPLETE", MIDICMD_INPUTS_COMPLETE}, {"OUTPUTS_COMPLETE", MIDICMD_OUTPUTS_COMPLETE},
    {"COUNT_DEVICES", MIDICMD_COUNT_DEVICES},     {"COUNT_INPUTS", MIDICMD_COUNT_INPUTS},
    {"COUNT_OUTPUTS", MIDICMD_COUNT_OUTPUTS},     {"LIST_INPUTS", MIDICMD_LIST_INPUTS},
    {"LIST_OUTPUTS", MIDICMD_LIST_OUTPUTS},
};

// Tries the names first, ignoring case, then a number in C notation: 0x40A and 1034 give the same
// code. It also reads LPARAM, MODE and MS. On failure *code is left untouched.
bool ParseCode(const char* word, uint32_t* code)
{
    for (const CommandName& c : COMMANDS)
        if (strcasecmp(word, c.name) == 0) {
            *code = c.code;
            return true;
        }
    char* end = nullptr;
    const unsigned long v = std::strtoul(word, &end, 0);
    // The number must fill the whole word, so "12x" is refused at the x. The range is checked
    // before the cast, which would otherwise silently drop the bits above 32.
    if (!end || *end || v > 0xFFFFFFFFul)
        return false;
    *code = static_cast<uint32_t>(v);
    return true;
}

void PrintList(const char* side, const MidiPortList& list)
{
    std::printf("%s count=%d\n", side, list.count);
    // Prints every slot whatever count says, so leftovers beyond it show too. The precision stops
    // a name that fills its field without a terminating zero from being read past its end.
    for (int k = 0; k < MIDI_PORT_SLOTS; ++k)
        std::printf("%s[%d] name=\"%.*s\" channel=%d opened=%d\n", side, k, MIDI_PORT_NAME_BYTES - 1,
                    list.slots[k].deviceName, list.slots[k].midiChannel, list.slots[k].opened);
}

void Dump(const MidiEngineSharedBlock* b)
{
    // The link has no block to show at this point, which is an answer and not an error: the words
    // after dump still run.
    if (!b) {
        std::printf("dump none\n");
        return;
    }
    std::printf("ready=%d console=%llu engine=%llu\n", b->engineReady,
                static_cast<unsigned long long>(b->consoleWindow), static_cast<unsigned long long>(b->engineWindow));
    PrintList("out", b->outputPorts);
    std::printf("outputsIncomplete=%d\n", b->outputsIncomplete);
    PrintList("in", b->inputPorts);
    std::printf("inputsIncomplete=%d\n", b->inputsIncomplete);
    // The count comes from the shared block, so it is clamped before it indexes the names. The raw
    // value is still printed: a count of -1 shows as -1 and lists no names.
    const int outs = std::min(std::max(b->outputNameCount, 0), MIDI_LISTED_NAMES);
    std::printf("outputNames=%d\n", b->outputNameCount);
    for (int i = 0; i < outs; ++i)
        std::printf("outputName[%d]=\"%.*s\"\n", i, MIDI_LISTED_NAME_BYTES, b->outputNames[i]);
    const int ins = std::min(std::max(b->inputNameCount, 0), MIDI_LISTED_NAMES);
    std::printf("inputNames=%d\n", b->inputNameCount);
    for (int i = 0; i < ins; ++i)
        std::printf("inputName[%d]=\"%.*s\"\n", i, MIDI_LISTED_NAME_BYTES, b->inputNames[i]);
}

// Returns the exit code, so that callers can write return Usage().
int Usage()
{
    std::fprintf(stderr, "usage: midictl [engine PATH] [out NAME CH] [in NAME [CH]] start|send CODE|post CODE LPARAM|"
                         "open MODE|close|dump|listen MS|wait MS|hold|stop|kill-stale ...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // Line buffering lets each line reach a redirected file at once. The tests wait for "holding"
    // in such a file while midictl still runs, and a killed process would lose whatever was still
    // buffered.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    MidiEngineLink link;
    std::string outText, inText;
    std::mutex printLock;
    ConsoleEndpoint().SetShortInHandler([&](uint64_t, uint64_t lParam) {
        std::lock_guard<std::mutex> hold(printLock);
        std::printf("in 0x%06llX\n", static_cast<unsigned long long>(lParam));
    });
    // Parses the whole gathered text again after each port word, terminating zero included in the
    // size. With a block present the lists are also copied into it, so ports named after start
    // show up there too.
    auto loadPorts = [&] {
        ParseMidiPortLines(outText.c_str(), outText.size() + 1, link.pendingOutputs);
        ParseMidiPortLines(inText.c_str(), inText.size() + 1, link.pendingInputs);
        if (link.Block()) {
            link.Block()->outputPorts = link.pendingOutputs;
            link.Block()->inputPorts = link.pendingInputs;
        }
    };
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // Takes the following word and moves i past it, so the loop doesn't run an argument as a
        // command. At the end of the line it returns false and changes nothing.
        auto next = [&](const char** out) {
            if (i + 1 >= argc)
                return false;
            *out = argv[++i];
            return true;
        };
        const char* a = nullptr;
        const char* b = nullptr;
        if (word == "engine") {
            if (!next(&a))
                return Usage();
            link.SetProgramPath(a);
        } else if (word == "out" || word == "in") {
            if (!next(&a))
                return Usage();
            std::string line = a;
            // The channel is required for out but optional for in, where the next word is taken
            // only if it consists of digits and minus signs: "in Keys 3" takes the 3, while "in
            // Keys start" leaves start to run as a command.
            if (word == "out" ||
                (i + 1 < argc && std::strspn(argv[i + 1], "0123456789-") == std::strlen(argv[i + 1]))) {
                if (!next(&b))
                    return Usage();
                // Byte 0x0B divides name from channel and CR LF ends the line, so "out Synth 3"
                // adds Synth, 0x0B, 3, CR, LF.
                line += '\x0B';
                line += b;
            }
            std::string& text = word == "out" ? outText : inText;
            text += line + "\r\n";
            loadPorts();
        } else if (word == "start") {
            const auto t0 = std::chrono::steady_clock::now();
            const bool ok = link.StartMidiEngine(nullptr);
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
            std::printf("start %d ms=%lld pid=%d\n", ok ? 1 : 0, static_cast<long long>(ms), ok ? link.EnginePid() : 0);
            // A failed start ends the run here, so later words never act on a link without its
            // engine.
            if (!ok)
                return 1;
        } else if (word == "kill-stale") {
            std::printf("kill-stale %d\n", link.KillStaleMidiEngine() ? 1 : 0);
        } else if (word == "send") {
            uint32_t code = 0;
            if (!next(&a) || !ParseCode(a, &code))
                return Usage();
            const MidiCommandReply r = link.Send(code);
            if (r.answered)
                std::printf("reply 0x%X %d\n", code, r.result);
            else
                std::printf("noreply 0x%X\n", code);
        } else if (word == "post") {
            uint32_t code = 0, lParam = 0;
            // Both words are taken before either is parsed, left to right. In the test, 0x7F3C90
            // posted to a slot on channel 3 leaves as 92 3C 7F: the status is the lowest byte and
            // its channel comes from the slot.
            if (!next(&a) || !next(&b) || !ParseCode(a, &code) || !ParseCode(b, &lParam))
                return Usage();
            std::printf("posted %d\n", link.Post(code, lParam) ? 1 : 0);
        } else if (word == "open") {
            uint32_t mode = 0;
            if (!next(&a) || !ParseCode(a, &mode))
                return Usage();
            link.OpenMidiPorts(static_cast<int32_t>(mode));
            std::printf("open flags=0x%02X status=0x%llX\n", link.StatusFlags(),
                        static_cast<unsigned long long>(link.statusWord.load()));
        } else if (word == "close") {
            link.CloseMidiPorts();
            std::printf("close flags=0x%02X\n", link.StatusFlags());
        } else if (word == "dump") {
            Dump(link.Block());
        } else if (word == "listen" || word == "wait") {
            uint32_t ms = 0;
            if (!next(&a) || !ParseCode(a, &ms))
                return Usage();
            // Both words do the same wait. The handler has been set since the beginning of main,
            // so listen needs no setup of its own.
            platform::WaitPumping(static_cast<int>(ms));
        } else if (word == "hold") {
            // Printed before the endless loop as the sign that all earlier words are done; the
            // tests send their signals only after seeing it.
            std::printf("holding\n");
            for (;;)
                platform::WaitPumping(1000);
        } else if (word == "stop") {
            std::printf("stop %d\n", link.StopMidiEngine() ? 1 : 0);
        } else {
            // Words before the unknown one have already taken effect, as the line isn't checked in
            // advance.
            return Usage();
        }
    }
    // Covers a line without a closing stop word. The result isn't printed, so "stop 1" in the
    // output always comes from an explicit stop.
    if (link.Running())
        link.StopMidiEngine();
    // The handler refers to printLock, a local of main, so it is taken out before this return
    // destroys the lock.
    ConsoleEndpoint().SetShortInHandler({});
    ConsoleEndpoint().Close();
    return 0;
}
