// corerun: plays a show on the console core without windows and prints the frames. The script
// (a file, or standard input) holds one command per line; '#' starts a comment.
//
//   corerun [--detect-record FILE] [script]
//   --detect-record FILE            the detection record the engine is handed at OPEN (284 bytes,
//                                   as the detection process writes it), so that an engine that
//                                   drives a detected device (Art-Net) runs from the clock too
//
//   engine <program>                start an output engine through the engine link (DrivexV);
//                                   a bare name is the program beside corerun
//   cue <number> <time> [c=level ...] [wait=t] [link=n]
//                                   append a cue (numbers ascending), times in tenths
//   backtime <t> | option disable-timewait
//   restart | go | pause | back | seq+ | seq- | goto <n> <t> | next <n> <t> | gm <word>
//   speed <position 0..20>          the speed fader
//   channels <c> ...                the channels (1-based) printed with each frame
//   tick [n]                        n ticks by hand, one line per tick
//   run <milliseconds>              the real clock and threads for that long, then one line
//   run-ticks <n>                   the real clock and threads until n ticks have run, then one line
//
// Each frame line: "tick <k> state <s> current <i> next <j> levels <l1> <l2> ...", the levels
// as the engine was handed them (or as computed, without an engine).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "console/core/EngineLink.h"
#include "console/core/HeadlessConsole.h"
#include "engines/common/contract/NetworkInitRecords.h"
#include "platform/Process.h"
#include "platform/Timer.h"

namespace {

class Runner {
public:
    explicit Runner(HeadlessConsole& console) : m_console(console) {}
    ~Runner()
    {
        m_console.StopThreads();
        m_console.StopEngine();
    }

    // False with a message on standard error for a line it cannot read.
    bool Run(const std::string& line, int lineNumber);

private:
    void PrintFrame();
    bool AddCue(std::istringstream& in);

    HeadlessConsole& m_console;
    std::vector<int> m_channels{1};
    uint64_t m_tick = 0;
};

void Runner::PrintFrame()
{
    const uint8_t* levels = m_console.EngineLevels();
    if (!levels)
        levels = m_console.Live().outputFrame;
    ShowObject& show = m_console.Show();
    std::printf("tick %llu state %d current %d next %d levels", static_cast<unsigned long long>(m_tick),
                m_console.Live().transportState.load(), show.currentCue.load(), show.nextCue.load());
    for (int channel : m_channels)
        std::printf(" %d", levels[channel - 1]);
    std::printf("\n");
}

bool Runner::AddCue(std::istringstream& in)
{
    float number = 0;
    int time = 0;
    if (!(in >> number >> time) || time < 0 || time > 32767)
        return false;
    CueRecord* cue = m_console.AddCue(number, static_cast<int16_t>(time));
    if (!cue)
        return false;
    for (std::string field; in >> field;) {
        const size_t eq = field.find('=');
        if (eq == std::string::npos)
            return false;
        const std::string key = field.substr(0, eq);
        const double value = std::atof(field.c_str() + eq + 1);
        if (key == "wait") {
            if (value < 0 || value > 65535)
                return false;
            cue->wait = static_cast<uint16_t>(value);
        } else if (key == "link") {
            cue->link = static_cast<float>(value);
        } else {
            const int channel = std::atoi(key.c_str());
            if (channel < 1 || channel > CONSOLE_CHANNELS || value < 0 || value > 255)
                return false;
            cue->levels[channel - 1] = static_cast<uint8_t>(value);
        }
    }
    return true;
}

bool Runner::Run(const std::string& text, int lineNumber)
{
    std::istringstream in(text.substr(0, text.find('#')));
    std::string command;
    if (!(in >> command))
        return true;
    CueTransport& transport = m_console.Transport();
    bool ok = true;
    if (command == "engine") {
        std::string program;
        // A bare name is the engine program beside corerun itself.
        if (static_cast<bool>(in >> program) && program.find('/') == std::string::npos)
            program = platform::ExecutableFolder() + "/" + program;
        ok = !program.empty() && m_console.StartEngine(program);
    } else if (command == "cue") {
        ok = AddCue(in);
    } else if (command == "backtime") {
        int t = 0;
        ok = static_cast<bool>(in >> t) && t >= 0 && t <= 32767;
        if (ok)
            m_console.Show().setup.defaultBackTime = static_cast<int16_t>(t);
    } else if (command == "option") {
        std::string name;
        ok = static_cast<bool>(in >> name) && name == "disable-timewait";
        if (ok)
            m_console.Show().setup.options |= SETUP_OPTION_DISABLE_TIMEWAIT_AUTO;
    } else if (command == "restart") {
        transport.ResetToFirstCue();
    } else if (command == "go") {
        transport.OnGo();
    } else if (command == "pause") {
        transport.OnPause();
    } else if (command == "back") {
        transport.OnBack();
    } else if (command == "seq+") {
        transport.OnSequenceForward();
    } else if (command == "seq-") {
        transport.OnSequenceBack();
    } else if (command == "goto" || command == "next") {
        float number = 0;
        int time = 0;
        ok = static_cast<bool>(in >> number >> time) && time >= 0 && time <= 32767;
        if (ok && command == "goto")
            transport.OnGoto(number, static_cast<int16_t>(time));
        else if (ok)
            transport.OnNext(number, static_cast<int16_t>(time));
    } else if (command == "gm") {
        int word = 0;
        ok = static_cast<bool>(in >> std::hex >> word);
        if (ok)
            transport.ApplyGrandMasterCommand(word);
    } else if (command == "speed") {
        int position = 10;
        ok = static_cast<bool>(in >> position) && position >= 0 && position < SPEED_FADER_POSITIONS;
        if (ok)
            SetTickSpeedPosition(m_console.Clock().tickDivider, position);
    } else if (command == "channels") {
        std::vector<int> channels;
        for (int c; in >> c;) {
            if (c < 1 || c > CONSOLE_CHANNELS)
                return false;
            channels.push_back(c);
        }
        ok = !channels.empty();
        if (ok)
            m_channels = channels;
    } else if (command == "tick") {
        int count = 1;
        std::string word;
        if (in >> word) {
            char* end = nullptr;
            const long n = std::strtol(word.c_str(), &end, 10);
            ok = *end == '\0' && n >= 1 && n <= 1'000'000;
            count = ok ? static_cast<int>(n) : 0;
        }
        for (int i = 0; i < count; ++i) {
            m_console.Clock().RunPlaybackTick();
            ++m_tick;
            m_console.PumpMessages();
            PrintFrame();
        }
    } else if (command == "run" || command == "run-ticks") {
        int amount = 0;
        ok = static_cast<bool>(in >> amount) && amount >= 0 && amount <= 3'600'000 && m_console.StartThreads();
        const uint64_t end = platform::MonotonicMicros() + static_cast<uint64_t>(amount) * 1000;
        const uint64_t ticks = m_console.Clock().ticksRun.load() + static_cast<uint64_t>(amount);
        const auto more = [&] {
            return command == "run" ? platform::MonotonicMicros() < end : m_console.Clock().ticksRun.load() < ticks;
        };
        while (ok && more())
            m_console.PumpMessages(10);
        m_console.StopThreads();
        m_console.PumpMessages();
        m_tick = m_console.Clock().ticksRun.load();
        if (ok)
            PrintFrame();
    } else {
        ok = false;
    }
    if (!ok)
        std::fprintf(stderr, "corerun: line %d: cannot run \"%s\"\n", lineNumber, text.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "--detect-record") {
        // Read whole: anything but one record's worth of bytes in a regular file is refused, so
        // OPEN never hands over half a record.
        std::string error;
        if (!ReadSettingsRecord(args[1], CurrentDmxDetect, error)) {
            std::fprintf(stderr, "corerun: --detect-record: %s\n", error.c_str());
            return 2;
        }
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() > 1 || (args.size() == 1 && args[0].rfind("--", 0) == 0)) {
        std::fprintf(stderr, "usage: corerun [--detect-record FILE] [script]   (standard input without a script)\n");
        return 2;
    }
    std::ifstream file;
    if (args.size() == 1) {
        file.open(args[0]);
        if (!file) {
            std::fprintf(stderr, "corerun: cannot read %s\n", args[0].c_str());
            return 1;
        }
    }
    std::istream& script = args.size() == 1 ? static_cast<std::istream&>(file) : std::cin;
    HeadlessConsole console;
    if (!console.Ready()) {
        std::fprintf(stderr, "corerun: cannot allocate the console records\n");
        return 1;
    }
    int status = 0;
    {
        Runner runner(console);
        int lineNumber = 0;
        for (std::string line; std::getline(script, line);) {
            if (!runner.Run(line, ++lineNumber)) {
                status = 1;
                break;
            }
        }
    }
    KillEngine();
    return status;
}
