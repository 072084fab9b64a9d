// enginectl: plays the console's side of the engine link from the command line, so that tests
// and checks can drive any engine program: start it, send any command, write levels at a chosen
// rate, use its menu commands, end it, and read every result word and its exit code. Its watch
// mode looks on instead: it maps the block of an engine someone else runs and prints its frames.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "console/core/EngineLink.h"
#include "engines/common/contract/EngineObjectName.h"
#include "engines/common/contract/EngineProcess.h"
#include "platform/AtomicFile.h"
#include "platform/InstanceLock.h"
#include "platform/LastError.h"
#include "platform/MessagePort.h"
#include "platform/NamedEvent.h"
#include "platform/Process.h"
#include "platform/SharedMemory.h"
#include "platform/TextCodec.h"
#include "platform/Timer.h"

namespace {

// Printed to standard error for bad arguments and for --help alike, with exit code 2 in both
// cases. The step and command names here repeat those in RunStep and COMMAND_NAMES and have to be
// kept in line by hand.
const char* USAGE = "usage: enginectl [--engine PATH] [--screen-size 0-3] [--reply-timeout-ms N] [--engine-dialogs]\n"
                    "                 [--detect-record FILE] STEP...\n"
                    "  --engine-dialogs           let the engine show its dialogs on this display (otherwise it\n"
                    "                             writes them to standard error and answers them OK)\n"
                    "  --detect-record FILE       the detection record OPEN hands over (284 bytes, as the detection\n"
                    "                             process writes DmxDevDetect.bin: an Art-Net node, its port address\n"
                    "                             and the local address) in place of the virtual interface's\n"
                    "steps, run in order, each printing one line:\n"
                    "  start                      start the engine and send INIT twice\n"
                    "  open[:RATE,BREAK,MAB]      hand it the interface's records and send OPEN\n"
                    "  cmd:CODE[=PARAM]           send a command (a number or init, quit, read-params, channel-count,\n"
                    "                             open, start, set-rate, set-break, set-mab, close, show-info, probe,\n"
                    "                             self-test) and wait for its reply\n"
                    "  post:CODE                  write a command and set COMMAND without waiting\n"
                    "  levels:VALUE               one frame with every level at VALUE\n"
                    "  frames:COUNT@HZ            COUNT frames at HZ frames per second\n"
                    "  menu:quit|info|critical    the engine's menu command, posted to its message port\n"
                    "  terminate                  set the engine's terminate event\n"
                    "  wait-exit[:MS]             wait for the engine to end (default 5000 ms)\n"
                    "  stop                       orderly stop (QUIT, wait, free the link)\n"
                    "  kill                       hard stop\n"
                    "  sleep:MS                   pause\n"
                    "  hold                       wait until killed\n"
                    "An engine still running when the steps are done is killed.\n"
                    "\n"
                    "usage: enginectl watch [--all] [--poll-us N]\n"
                    "  maps the block of the engine that runs (started by the console or another\n"
                    "  enginectl) read-only and prints one line per new frame of levels:\n"
                    "    watching pid=PID                   the engine watched\n"
                    "    frame N t=MS SLOT=LEVEL...         frame N (0 is the levels found at the start, given\n"
                    "                                       against a dark frame) MS milliseconds after the\n"
                    "                                       start, with the slots (1-512) that changed\n"
                    "    frame N t=MS L1 L2 ... L512        with --all: every level\n"
                    "    skipped N t=MS                     the engine counts N frames in all that the console\n"
                    "                                       handed over and it never sent (shown as it grows)\n"
                    "    end signal | end engine            why the watch ended\n"
                    "  A frame counts once its levels read the same twice, N microseconds apart (--poll-us,\n"
                    "  default 1000), so a frame caught while being written is never printed; a frame\n"
                    "  with the levels of the one before cannot be told apart and gives no line.\n"
                    "  Exit codes: 0 ended by SIGINT or SIGTERM, 3 the engine ended, 4 no engine link or\n"
                    "  no running engine to watch, 2 bad arguments.\n";

// Used in both directions: cmd and post turn a name into its code, and CommandName turns a code
// back into a name for the output. A new command needs just an entry here to be usable by name.
const std::map<std::string, int> COMMAND_NAMES = {
    {"init", ENGINE_CMD_INIT},
    {"quit", ENGINE_CMD_QUIT},
    {"read-params", ENGINE_CMD_READ_PARAMS},
    {"channel-count", ENGINE_CMD_CHANNEL_COUNT},
    {"open", ENGINE_CMD_OPEN},
    {"start", ENGINE_CMD_START},
    {"set-rate", ENGINE_CMD_SET_RATE},
    {"set-break", ENGINE_CMD_SET_BREAK},
    {"set-mab", ENGINE_CMD_SET_MAB},
    {"close", ENGINE_CMD_CLOSE},
    {"show-info", ENGINE_CMD_SHOW_INFO},
    {"probe", ENGINE_CMD_PROBE},
    {"self-test", ENGINE_CMD_SELF_TEST},
};

// Shorthand for three menu ids. Other ids can be given as numbers, as in menu:32777.
const std::map<std::string, uint64_t> MENU_NAMES = {
    {"quit", IDM_ENGINE_QUIT}, {"info", IDM_ENGINE_INFO}, {"critical", IDM_ENGINE_CRITICAL_QUIT}};

// What the command line asked for. It is filled completely before the first step runs, so an
// option holds for the whole session wherever it stands among the steps.
struct Options {
    std::string engine;
    int screenSize = SCREEN_SIZE_LO;
    int replyTimeoutMs = ENGINE_REPLY_TIMEOUT_MS;
    bool engineDialogs = false;
    // Empty means that OPEN hands over the virtual interface's own record.
    std::optional<DmxDevDetectRecord> detectRecord;  // from --detect-record
    // The words that are not options, in their order, including "watch" and what follows it.
    std::vector<std::string> steps;
};

// Accepts a text just when all of it is one number. Base 0 lets strtol take the base from the
// prefix: "256" and "0x100" are the same, while "010" is 8. "12ab" and a number too large for long
// give nothing.
std::optional<long> ParseNumber(const std::string& text)
{
    // strtol would turn an empty text into 0 with the end pointer at the terminator, which looks
    // like a good number below.
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    // strtol does not reset errno on success, so an error from an earlier call would make a good
    // number look out of range.
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    return v;
}

// The reverse lookup for the output. A code without a name is printed as its number, so cmd:999
// gives a line beginning with "999".
std::string CommandName(int code)
{
    for (const auto& [name, c] : COMMAND_NAMES)
        if (c == code)
            return name;
    return std::to_string(code);
}

// Output that goes to a file or pipe is held back until the buffer is full. Flushing each line
// lets a reader follow a held session or a watch while it is still running.
void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The records the console hands the engine at OPEN: the virtual interface's, as if detection
// found nothing, unless a detection record was given.
void PrepareRecords(int rate, int breakUs, int mabUs, const std::optional<DmxDevDetectRecord>& detect)
{
    // The records belong to the link's own state and are changed in place here, so this has to
    // come before OpenEngineDevice.
    EngineInterface& records = TheEngineInterface();
    records.CurrentInterfaceType = DMX_INTERFACE_VIRTUAL;
    records.CurrentDmxInit = {};
    platform::CopyToField(records.CurrentDmxInit.settingsName, sizeof records.CurrentDmxInit.settingsName,
                          "Virtual DMX Interface");
    platform::CopyToField(records.CurrentDmxInit.engineProgram, sizeof records.CurrentDmxInit.engineProgram, "DrivexV");
    records.CurrentDmxInit.frameRateMin = 1;
    records.CurrentDmxInit.frameRateMax = 44;
    records.CurrentDmxInit.frameRateDefault = 40;
    // The three current values go in as given on the command line, without a check against the
    // ranges set beside them.
    records.CurrentDmxInit.frameRate = rate;
    records.CurrentDmxInit.breakMin = 88;
    records.CurrentDmxInit.breakMax = 1000;
    records.CurrentDmxInit.breakDefault = 176;
    records.CurrentDmxInit.breakTime = breakUs;
    records.CurrentDmxInit.markAfterBreakMin = 8;
    records.CurrentDmxInit.markAfterBreakMax = 1000;
    records.CurrentDmxInit.markAfterBreakDefault = 12;
    records.CurrentDmxInit.markAfterBreak = mabUs;
    records.CurrentDmxInit.adjustable = DMX_ADJUSTABLE_RATE | DMX_ADJUSTABLE_BREAK | DMX_ADJUSTABLE_MAB;
    records.CurrentDmxDetect = {};
    platform::CopyToField(records.CurrentDmxDetect.versionText, sizeof records.CurrentDmxDetect.versionText, "4.3.5.1");
    records.CurrentDmxDetect.detectResult = 10;
    platform::CopyToField(records.CurrentDmxDetect.deviceText, sizeof records.CurrentDmxDetect.deviceText,
                          "VIRTUAL  DMX  INTERFACE");
    // Replaces the detection record as a whole, while the interface type and the engine program
    // remain those of the virtual interface.
    if (detect)
        records.CurrentDmxDetect = *detect;
}

// The detection record of --detect-record, read whole: anything but one record's worth of bytes
// in a regular file is refused, so OPEN never hands over half a record.
std::optional<DmxDevDetectRecord> ReadDetectRecordFile(const std::string& path)
{
    // The reason goes to standard error here. The caller gets an empty value and turns it into the
    // exit for bad arguments.
    DmxDevDetectRecord record{};
    std::string error;
    if (!platform::ReadSettingsRecord(path, record, error)) {
        std::fprintf(stderr, "enginectl: --detect-record: %s\n", error.c_str());
        return std::nullopt;
    }
    return record;
}

// Returns false for a spec it cannot read, which ends the whole run with code 2. A missing link or
// a command without a reply is a finding and not an error of the spec: it is printed, and the next
// step runs.
bool RunCommand(const std::string& spec)
{
    // Without "=" the position is npos, and substr then takes the whole text as the code.
    const std::size_t eq = spec.find('=');
    const std::string codeText = spec.substr(0, eq);
    std::optional<long> code;
    if (auto it = COMMAND_NAMES.find(codeText); it != COMMAND_NAMES.end())
        code = it->second;
    else
        code = ParseNumber(codeText);
    if (!code)
        return false;
    EngineSharedBlock* block = EngineBlock();
    if (!block) {
        Say(CommandName(static_cast<int>(*code)) + " no-link");
        return true;
    }
    if (eq != std::string::npos) {
        auto param = ParseNumber(spec.substr(eq + 1));
        if (!param)
            return false;
        // Written before the command is sent, so that the engine finds it there when it acts. A
        // command without "=PARAM" leaves the word as the previous exchange left it.
        block->parameter = static_cast<int32_t>(*param);
    }
    const uint64_t start = platform::MonotonicMicros();
    const EngineCommandReply reply = SendEngineCommandForReply(static_cast<int>(*code));
    const uint64_t elapsedMs = (platform::MonotonicMicros() - start) / 1000;
    // The parameter is read again after the exchange, because the engine uses the same word for
    // its answer: cmd:channel-count shows parameter=512.
    std::string line = CommandName(static_cast<int>(*code)) + " answered=" + (reply.answered ? "1" : "0") +
                       " result=" + std::to_string(reply.result) + " parameter=" + std::to_string(block->parameter) +
                       " elapsed_ms=" + std::to_string(elapsedMs);
    // This command answers through the init record in the block, so its fields are added to the
    // line.
    if (*code == ENGINE_CMD_READ_PARAMS) {
        const DmxInitRecord& r = block->dmxInit;
        line += " rate=" + std::to_string(r.frameRate) + " break=" + std::to_string(r.breakTime) +
                " mab=" + std::to_string(r.markAfterBreak) +
                " program=" + platform::FieldText(r.engineProgram, sizeof r.engineProgram);
    }
    Say(line);
    return true;
}

// Sends COUNT frames at a steady rate. A count of 0 is valid and prints "frames sent=0"; a
// negative count or a rate of 0 or less is refused, which also keeps the division below from
// dividing by zero.
bool SendFrames(const std::string& spec)
{
    const std::size_t at = spec.find('@');
    auto count = ParseNumber(spec.substr(0, at));
    // A spec without "@" is sent at 100 frames per second.
    auto hz = at == std::string::npos ? std::optional<long>(100) : ParseNumber(spec.substr(at + 1));
    if (!count || !hz || *count < 0 || *hz <= 0)
        return false;
    uint8_t levels[ENGINE_CHANNEL_COUNT];
    // Whole microseconds, rounded down: 44 Hz gives 22727. A rate above 1000000 gives 0, and the
    // frames then go out without a pause.
    const uint64_t periodUs = 1000000 / static_cast<uint64_t>(*hz);
    const uint64_t start = platform::MonotonicMicros();
    for (long i = 0; i < *count; ++i) {
        // Counted from the start and not from the previous frame, so small delays do not add up:
        // at 44 Hz frame 10 is due at 227270 microseconds whatever happened before it. After a
        // long delay the overdue frames follow without a pause until the schedule is met again.
        const uint64_t due = start + static_cast<uint64_t>(i) * periodUs;
        const uint64_t now = platform::MonotonicMicros();
        if (due > now)
            platform::SleepMicros(due - now);
        // The level goes up by one with each frame and starts again at 0 after 255. Neighbouring
        // frames therefore differ, which a watch needs to tell them apart.
        std::memset(levels, static_cast<int>(i % 256), sizeof levels);
        SendEngineLevels(levels);
    }
    Say("frames sent=" + std::to_string(*count));
    return true;
}

// Runs one step and prints its result. False means that the step itself could not be understood;
// what the engine did or failed to do is in the printed line and does not stop the run.
bool RunStep(const std::string& step, const Options& options)
{
    // Split at the first colon: "cmd:set-rate=30" gives the verb "cmd" and the argument
    // "set-rate=30". A step without a colon has an empty argument.
    const std::size_t colon = step.find(':');
    const std::string verb = step.substr(0, colon);
    const std::string arg = colon == std::string::npos ? "" : step.substr(colon + 1);

    if (verb == "start") {
        const int result = StartEngine(options.screenSize);
        Say("start result=" + std::to_string(result) + " pid=" + std::to_string(EnginePid()));
    } else if (verb == "open") {
        int rate = 40, breakUs = 176, mabUs = 12;
        // Either no values or all three: "open:25" is refused and does not fall back on the
        // defaults for the rest.
        if (!arg.empty() && std::sscanf(arg.c_str(), "%d,%d,%d", &rate, &breakUs, &mabUs) != 3)
            return false;
        // The records have to be in place first, because opening the device is what hands them to
        // the engine.
        PrepareRecords(rate, breakUs, mabUs, options.detectRecord);
        Say("open result=" + std::to_string(OpenEngineDevice()));
    } else if (verb == "cmd") {
        return RunCommand(arg);
    } else if (verb == "post") {
        auto code = COMMAND_NAMES.count(arg) ? std::optional<long>(COMMAND_NAMES.at(arg)) : ParseNumber(arg);
        if (!code)
            return false;
        Say("post " + CommandName(static_cast<int>(*code)) +
            " written=" + (PostEngineCommand(static_cast<int>(*code)) ? "1" : "0"));
    } else if (verb == "levels") {
        auto value = ParseNumber(arg);
        if (!value || *value < 0 || *value > 255)
            return false;
        uint8_t levels[ENGINE_CHANNEL_COUNT];
        std::memset(levels, static_cast<int>(*value), sizeof levels);
        SendEngineLevels(levels);
        Say("levels value=" + std::to_string(*value));
    } else if (verb == "frames") {
        return SendFrames(arg);
    } else if (verb == "menu") {
        auto it = MENU_NAMES.find(arg);
        auto id = it != MENU_NAMES.end() ? std::optional<long>(static_cast<long>(it->second)) : ParseNumber(arg);
        if (!id)
            return false;
        // The port is found by its name and not through a started engine, so the step reports
        // posted=0 or 1 and does not wait for the engine to act.
        const bool posted = platform::MessagePort::Post(EngineObjectName(ENGINE_PORT_NAME),
                                                        {WM_ENGINE_COMMAND, static_cast<uint64_t>(*id), 0});
        Say("menu " + arg + " posted=" + (posted ? "1" : "0"));
    } else if (verb == "terminate") {
        // The event is opened by name as well, so a second enginectl can end an engine that it did
        // not start.
        platform::NamedEvent terminate;
        const bool set = terminate.Open(EngineObjectName(ENGINE_TERMINATE_EVENT_NAME)) && terminate.Set();
        Say(std::string("terminate set=") + (set ? "1" : "0"));
    } else if (verb == "wait-exit") {
        auto ms = arg.empty() ? std::optional<long>(ENGINE_EXIT_TIMEOUT_MS) : ParseNumber(arg);
        if (!ms)
            return false;
        // Running out of time is a result too: it prints "exit running", and the steps after it
        // still run.
        if (WaitEngineExit(static_cast<int>(*ms)))
            Say("exit " + std::to_string(EngineExitCode()));
        else
            Say("exit running");
    } else if (verb == "stop") {
        const int result = StopEngine();
        Say("stop result=" + std::to_string(result) + " exit=" + std::to_string(EngineExitCode()));
    } else if (verb == "kill") {
        KillEngine();
        Say("kill exit=" + std::to_string(EngineExitCode()));
    } else if (verb == "sleep") {
        auto ms = ParseNumber(arg);
        if (!ms || *ms < 0)
            return false;
        SleepPumpingMessages(0, static_cast<int>(*ms));
    } else if (verb == "hold") {
        // Printed first, so that whoever waits for this line knows that the steps before it are
        // done. The loop has no way out: a signal ends the process before main's closing cleanup,
        // and the engine is left running.
        Say("holding");
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    } else {
        return false;
    }
    return true;
}

// Returns nothing for a missing or bad option value, for --help and when no step is left; main
// then prints the usage text.
std::optional<Options> ParseArguments(int argc, char** argv)
{
    Options options;
    // The default engine is the DrivexV in the same folder as this program, whatever the current
    // folder is.
    options.engine = platform::ExecutableFolder() + "/DrivexV";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next word as the option's value and moves i past it, so the loop does not read
        // it again as a step. An option at the very end has no value and gives nothing.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc)
                return std::nullopt;
            return std::string(argv[++i]);
        };
        if (a == "--engine") {
            auto v = value();
            if (!v)
                return std::nullopt;
            options.engine = *v;
        } else if (a == "--screen-size" || a == "--reply-timeout-ms") {
            auto v = value();
            auto n = v ? ParseNumber(*v) : std::nullopt;
            if (!n)
                return std::nullopt;
            (a == "--screen-size" ? options.screenSize : options.replyTimeoutMs) = static_cast<int>(*n);
        } else if (a == "--detect-record") {
            auto v = value();
            // The file is read during parsing, so a bad record stops the run before an engine is
            // started.
            options.detectRecord = v ? ReadDetectRecordFile(*v) : std::nullopt;
            if (!options.detectRecord)
                return std::nullopt;
        } else if (a == "--engine-dialogs") {
            options.engineDialogs = true;
        } else if (a == "--help" || a == "-h") {
            return std::nullopt;
        } else {
            // An unknown word is not refused here, even with leading dashes. That lets "watch
            // --all" through to ParseWatchArguments; in a normal session RunStep refuses it when
            // its turn comes.
            options.steps.push_back(a);
        }
    }
    if (options.steps.empty())
        return std::nullopt;
    return options;
}

// The watch mode's exit codes.
enum WatchExit : int {
    WATCH_STOPPED = 0,
    // The same value that main returns for bad arguments outside the watch.
    WATCH_BAD_ARGUMENTS = 2,
    WATCH_ENGINE_ENDED = 3,
    WATCH_NOTHING_TO_WATCH = 4,
};

// A type that a signal handler may write. volatile makes the watch loop read it anew in each
// round.
volatile std::sig_atomic_t g_watchStopRequested = 0;

// Just sets the flag. Printing is not allowed in a signal handler, so the loop in RunWatch writes
// the "end signal" line.
void RequestWatchStop(int)
{
    g_watchStopRequested = 1;
}

struct WatchOptions {
    bool allLevels = false;
    // Microseconds between two reads; ParseWatchArguments keeps it within 100 to 1000000.
    long pollUs = 1000;
};

// The words after "watch".
std::optional<WatchOptions> ParseWatchArguments(const std::vector<std::string>& words)
{
    WatchOptions options;
    // Starts at 1 because word 0 is "watch" itself.
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& a = words[i];
        if (a == "--all") {
            // With this set, FrameLine prints the levels without slot numbers and does not look at
            // the previous frame.
            options.allLevels = true;
        } else if (a == "--poll-us" && i + 1 < words.size()) {
            auto n = ParseNumber(words[++i]);
            // The lower bound keeps the watch from spinning, and the upper one keeps a wait within
            // one second, which is also the longest that a stop request can go unnoticed.
            if (!n || *n < 100 || *n > 1000000)
                return std::nullopt;
            options.pollUs = *n;
        } else {
            // Also reached by "--poll-us" as the last word, since it then has no value.
            return std::nullopt;
        }
    }
    return options;
}

// Builds the line of one frame. The time is taken here, so it tells when the frame was recognised
// and not when it was written: 41200 microseconds after the start give "t=41.2". Slots are printed
// from 1, so index 511 appears as 512.
std::string FrameLine(uint64_t frame, uint64_t startUs, const uint8_t* before, const uint8_t* levels, bool all)
{
    char head[64];
    std::snprintf(head, sizeof head, "frame %llu t=%.1f", static_cast<unsigned long long>(frame),
                  static_cast<double>(platform::MonotonicMicros() - startUs) / 1000.0);
    std::string line = head;
    for (int slot = 0; slot < ENGINE_CHANNEL_COUNT; ++slot) {
        if (all)
            line += " " + std::to_string(levels[slot]);
        else if (levels[slot] != before[slot])
            line += " " + std::to_string(slot + 1) + "=" + std::to_string(levels[slot]);
    }
    return line;
}

// The engine's pid as a pidfd, so that one poll waits out the interval and wakes at its end.
int WatchEngineProcess(pid_t pid)
{
    // Gives -1 when the process no longer exists. Once open, the descriptor stays tied to this one
    // process, even if its number is used again later.
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// Waits one poll interval; false once the engine has ended.
bool EngineStillRunsAfter(int pidfd, long intervalUs)
{
    // A pidfd becomes readable when its process ends, so the end of the engine cuts the wait
    // short.
    pollfd watched{pidfd, POLLIN, 0};
    // Nanoseconds have to stay below one second, hence the split: 1500 microseconds become 0 s and
    // 1500000 ns, and 1000000 become 1 s and 0 ns.
    const timespec interval{intervalUs / 1000000, (intervalUs % 1000000) * 1000};
    // 0 is the normal end of the interval. A negative value, as after a signal, also counts as
    // still running: the loop then comes round at once and sees the stop flag.
    return ppoll(&watched, 1, &interval, nullptr) <= 0 || (watched.revents & POLLIN) == 0;
}

// Watches until a signal or the end of the engine. A round checks the stop flag, waits one
// interval, reports the skipped count if it changed, and then reads the levels and compares them
// with the last read and with the last frame shown.
int RunWatch(const WatchOptions& options)
{
    platform::SharedMemory block;
    if (!block.OpenReadOnly(EngineObjectName(ENGINE_MAP_NAME), ENGINE_MAPPED_SIZE)) {
        std::fprintf(stderr, "enginectl: watch: no engine link to watch: %s\n", platform::LastErrorText().c_str());
        return WATCH_NOTHING_TO_WATCH;
    }
    // The block alone does not prove that an engine runs, since it can outlast a killed one. The
    // holder of the instance lock gives the pid.
    const pid_t pid = platform::InstanceLock::HolderPid(EngineObjectName(ENGINE_INSTANCE_NAME));
    const int pidfd = pid > 0 ? WatchEngineProcess(pid) : -1;
    if (pidfd < 0) {
        std::fprintf(stderr, "enginectl: watch: the engine link exists but no engine runs\n");
        return WATCH_NOTHING_TO_WATCH;
    }
    struct sigaction stop {};
    // The handlers are in place before the "watching" line, so a caller that has seen this line
    // can stop the watch by signal and get exit code 0.
    stop.sa_handler = &RequestWatchStop;
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);

    const EngineSharedBlock* linkBlock = block.As<const EngineSharedBlock>();
    // Another process changes these bytes. volatile makes each read go to memory, where the
    // compiler could otherwise reuse an earlier value.
    const volatile uint8_t* shared = linkBlock->levels;
    const volatile uint32_t* skippedWord = &linkBlock->framesSkipped;
    // Starts at 0, so a count that the engine already had before the watch began is reported in
    // the first full round.
    uint32_t skippedShown = 0;
    auto read = [shared](uint8_t* into) {
        for (int slot = 0; slot < ENGINE_CHANNEL_COUNT; ++slot)
            into[slot] = shared[slot];
    };
    // shown holds the last printed frame, previousRead the levels of the last round and now those
    // of this round. shown begins all zero, so frame 0 lists the slots that are not dark.
    uint8_t shown[ENGINE_CHANNEL_COUNT] = {}, previousRead[ENGINE_CHANNEL_COUNT], now[ENGINE_CHANNEL_COUNT];
    const uint64_t startUs = platform::MonotonicMicros();
    Say("watching pid=" + std::to_string(pid));
    read(previousRead);
    Say(FrameLine(0, startUs, shown, previousRead, options.allLevels));
    std::memcpy(shown, previousRead, sizeof shown);
    uint64_t frame = 0;
    int result = WATCH_STOPPED;
    for (;;) {
        if (g_watchStopRequested) {
            Say("end signal");
            break;
        }
        // Comes before the read, so once the engine has ended no further frame is printed.
        if (!EngineStillRunsAfter(pidfd, options.pollUs)) {
            Say("end engine");
            result = WATCH_ENGINE_ENDED;
            break;
        }
        // Read once into a local, so the value compared, printed and remembered is the same even
        // if the engine counts on meanwhile.
        if (const uint32_t skipped = *skippedWord; skipped != skippedShown) {
            char line[64];
            std::snprintf(line, sizeof line, "skipped %u t=%.1f", skipped,
                          static_cast<double>(platform::MonotonicMicros() - startUs) / 1000.0);
            Say(line);
            skippedShown = skipped;
        }
        read(now);
        // A copy taken during a write differs from the next one. Say A is shown and B is being
        // written: a round reads a mixture, the next reads B but has the mixture before it, and
        // the one after reads B again and prints it. Levels that change again before two equal
        // reads give no line.
        const bool steady = std::memcmp(now, previousRead, sizeof now) == 0;
        if (steady && std::memcmp(now, shown, sizeof now) != 0) {
            // The number goes up just for printed frames, so the output has no gaps.
            Say(FrameLine(++frame, startUs, shown, now, options.allLevels));
            std::memcpy(shown, now, sizeof shown);
        }
        // Done in each round, steady or not, so the comparison is with the read just before and
        // not with the last steady one.
        std::memcpy(previousRead, now, sizeof now);
    }
    close(pidfd);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    auto options = ParseArguments(argc, argv);
    if (!options) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    // Recognised as the first step and nowhere else. The watch starts no engine, so it returns
    // before the engine settings below are made.
    if (options->steps.front() == "watch") {
        auto watch = ParseWatchArguments(options->steps);
        if (!watch) {
            std::fputs(USAGE, stderr);
            return WATCH_BAD_ARGUMENTS;
        }
        return RunWatch(*watch);
    }
    // Set before the first step, because "start" and the commands work with these values.
    SetEngineProgramPath(options->engine);
    SetEngineReplyTimeoutMs(options->replyTimeoutMs);
    SetEngineDialogsOnScreen(options->engineDialogs);
    int status = 0;
    // Stops at the first step that cannot be run. The steps before it have taken effect, so the
    // cleanup below still follows. Status stays 0 when the engine reports failures; those are in
    // the printed lines.
    for (const std::string& step : options->steps) {
        if (!RunStep(step, *options)) {
            std::fprintf(stderr, "enginectl: cannot run step '%s'\n%s", step.c_str(), USAGE);
            status = 2;
            break;
        }
    }
    // Either sign is enough: the link may still be there after the engine has ended, and
    // KillEngine is then called all the same.
    if (EngineBlock() || EnginePid() > 0) {
        // A wait of 0 just asks whether the engine has ended, so the line appears for an engine
        // that really had to be killed.
        if (EnginePid() > 0 && !WaitEngineExit(0))
            Say("engine still running at the end: killed");
        KillEngine();
    }
    return status;
}
