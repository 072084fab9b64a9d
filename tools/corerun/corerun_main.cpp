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
//   open <file.bvw>                 opens a show file: read, its devices installed, the
//                                   sequence at its start (replaces the cues given so far)
//   save <file.bvw>                 writes the show as the script has built it so far to that file
//                                   (a new identity; the file replaced whole or not at all)
//   reloc <n>                       the device cues realigned on cue number n
//   devices on                      a device line after each frame line
//   approaches by-tick              the mover approaches step once with every tick (both are
//                                   100 ms) instead of on their own clock
//   tick [n]                        n ticks by hand, one line per tick
//   run <milliseconds>              the real clock and threads for that long, then one line
//   run-ticks <n>                   the real clock and threads until n ticks have run, then one line
//   midi-engine [program]           stop a stale MIDI engine, start one (Notepump beside corerun)
//                                   and let the MIDI feedback go to it -> "midi-engine 1|0"
//   midi-out <text> | midi-in <text>
//                                   the show's MIDI port text, with \v \r \n \\ and \xHH
//                                   written as escapes ("USB MIDI 1\v3\r\n")
//   midi-mode <n>                   the show's MIDI mode (1 out, 2 in, 3 both)
//   midi-open | midi-close          the ports from the show, opened or closed -> "midi-open flags 0x.. status 0x.."
//   midi-stop                       the MIDI engine stopped -> "midi-stop 1|0"
//   sound on|off                    the console's sounds loaded and the cue sound after a fade
//                                   played (on) or not (off) through the sound server
//
// Each frame line: "tick <k> state <s> current <i> next <j> levels <l1> <l2> ...", the levels
// as the engine was handed them (or as computed, without an engine). Each device line:
// "devices state <s> previous <p> active <a> next <n> rows <r0> .. <r5> marks <m> <u>", the device
// transport, its six rows, and how many move-in-black marks and unmarks the main dialog received.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "console/audio/StartupSounds.h"
#include "console/core/EngineLink.h"
#include "console/core/HeadlessConsole.h"
#include "console/setup/MidiEngineLink.h"
#include "console/showfile/ShowFileOperations.h"
#include "console/showfile/ShowPaths.h"
#include "console/showfile/ShowSections.h"
#include "platform/AtomicFile.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"
#include "platform/Timer.h"

namespace {

class Runner {
public:
    explicit Runner(HeadlessConsole& console) : m_console(console) {}
    ~Runner()
    {
        m_console.StopThreads();
        m_console.StopEngine();
        if (m_midi.Running())
            m_midi.StopMidiEngine();
    }

    // False with a message on standard error for a line it cannot read.
    bool Run(const std::string& line, int lineNumber);

private:
    void PrintFrame();
    bool AddCue(std::istringstream& in);
    bool RunMidi(const std::string& command, std::istringstream& in);

    HeadlessConsole& m_console;
    void PrintDevices();
    bool OpenShow(const std::string& path);
    bool SaveShow(const std::string& path);

    MidiEngineLink m_midi;
    std::vector<int> m_channels{1};
    bool m_deviceLines = false;
    bool m_approachesByTick = false;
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
    if (m_deviceLines)
        PrintDevices();
}

void Runner::PrintDevices()
{
    const ConsoleStore& store = m_console.Store();
    const ShowObject& show = m_console.Show();
    const DeviceCueRows& rows = m_console.Transport().Views().deviceCueRows;
    std::printf("devices state %d previous %d active %d next %d rows", store.transportState.load(),
                store.previousTransportState.load(), show.currentDeviceCue.load(), show.nextDeviceCue.load());
    for (const auto& row : rows.rows)
        std::printf(" %d", row.load());
    std::printf(" marks %zu %zu\n", m_console.HandledCount(WM_CONSOLE_COMMAND, CONSOLE_CMD_MIB_MARKS),
                m_console.HandledCount(WM_CONSOLE_COMMAND, CONSOLE_CMD_MIB_UNMARKS));
}

// A show file named by its path: its folder stands as the shows folder, its name without the
// extension as the show's name.
bool Runner::OpenShow(const std::string& path)
{
    SetupFoldersNVX folders{};
    std::string name;
    if (!SetShowFilePath(path, folders, name))
        return false;
    return m_console.OpenShow([&](ShowObject& show) { return ReadShowFile(show, folders, name) == 1; });
}

// The show as it stands, written to the file at path under a new identity.
bool Runner::SaveShow(const std::string& path)
{
    SetupFoldersNVX folders{};
    std::string name;
    if (!SetShowFilePath(path, folders, name))
        return false;
    ShowObject& show = m_console.Show();
    InitSysIdent(show, folders);
    return WriteShowFile(show, folders) == 1;
}

bool Runner::AddCue(std::istringstream& in)
{
    float number = 0;
    int time = 0;
    if (!(in >> number >> time) || time < 0 || time > 65535)
        return false;
    CueRecord* cue = m_console.AddCue(number, static_cast<uint16_t>(time));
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

// A port text from a script line: the rest of the line, with its escapes read.
bool UnescapePortText(const std::string& raw, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            out += raw[i];
            continue;
        }
        if (++i >= raw.size())
            return false;
        switch (raw[i]) {
        case 'v':
            out += '\x0B';
            break;
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case '\\':
            out += '\\';
            break;
        case 'x': {
            const std::string hex = raw.substr(i + 1, 2);
            char* end = nullptr;
            const long v = std::strtol(hex.c_str(), &end, 16);
            if (hex.size() != 2 || *end || v == 0)
                return false;
            out += static_cast<char>(v);
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

bool Runner::RunMidi(const std::string& command, std::istringstream& in)
{
    SetupShow& setup = m_console.Show().setup;
    if (command == "midi-engine") {
        std::string program;
        if (in >> program)
            m_midi.SetProgramPath(program.find('/') == std::string::npos ? platform::ExecutableFolder() + "/" + program
                                                                         : program);
        m_midi.SetTransport(&m_console.Transport());
        const bool ok = m_midi.KillStaleMidiEngine() && m_midi.StartMidiEngine(m_console.MainDialog());
        if (ok)
            m_console.Workers().SetMidiEngineSender(&PostMidiShortToEngine);
        std::printf("midi-engine %d\n", ok ? 1 : 0);
        return true;
    }
    if (command == "midi-out" || command == "midi-in") {
        std::string raw;
        std::getline(in >> std::ws, raw);
        std::string text;
        char* field = command == "midi-out" ? setup.midiOutputPorts : setup.midiInputPorts;
        if (!UnescapePortText(raw, text) || text.size() >= sizeof setup.midiOutputPorts)
            return false;
        std::memset(field, 0, sizeof setup.midiOutputPorts);
        std::memcpy(field, text.data(), text.size());
        return true;
    }
    if (command == "midi-mode") {
        int mode = 0;
        if (!(in >> mode) || mode < 0 || mode > 3)
            return false;
        setup.midiMode = mode;
        return true;
    }
    if (command == "midi-open" || command == "midi-close") {
        if (command == "midi-open") {
            m_midi.LoadMidiPortListsFromShow(setup);
            m_midi.OpenMidiPorts(setup.midiMode);
        } else {
            m_midi.CloseMidiPorts();
        }
        std::printf("%s flags 0x%02X status 0x%llX\n", command.c_str(), m_midi.StatusFlags(),
                    static_cast<unsigned long long>(m_midi.statusWord.load()));
        return true;
    }
    if (command == "midi-stop") {
        m_console.Workers().SetMidiEngineSender(nullptr);
        std::printf("midi-stop %d\n", m_midi.StopMidiEngine() ? 1 : 0);
        return true;
    }
    return false;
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
        ok = static_cast<bool>(in >> t) && t >= 0 && t <= 65535;
        if (ok)
            m_console.Show().setup.defaultBackTime = static_cast<uint16_t>(t);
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
        ok = static_cast<bool>(in >> number >> time) && time >= 0 && time <= 65535;
        if (ok && command == "goto")
            transport.OnGoto(number, static_cast<uint16_t>(time));
        else if (ok)
            transport.OnNext(number, static_cast<uint16_t>(time));
    } else if (command == "open") {
        std::string path;
        ok = static_cast<bool>(in >> path) && OpenShow(path);
    } else if (command == "save") {
        std::string path;
        ok = static_cast<bool>(in >> path) && SaveShow(path);
    } else if (command == "reloc") {
        float number = 0;
        ok = static_cast<bool>(in >> number);
        if (ok)
            transport.AlignDeviceCues(number);
    } else if (command == "approaches") {
        std::string word;
        ok = static_cast<bool>(in >> word) && word == "by-tick";
        if (ok) {
            m_console.ApproachClock().Stop();
            m_console.ApproachClock().Attach();
            m_approachesByTick = true;
        }
    } else if (command == "devices") {
        std::string word;
        ok = static_cast<bool>(in >> word) && (word == "on" || word == "off");
        m_deviceLines = word == "on";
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
            // The approaches' step first, so that the tick's frame shows where they stand.
            if (m_approachesByTick)
                m_console.ApproachClock().StepApproaches();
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
    } else if (command == "sound") {
        std::string word;
        ok = static_cast<bool>(in >> word) && (word == "on" || word == "off") && LoadStartupSounds();
        if (ok) {
            SetCueSoundOn(word == "on");
            transport.Services().playCueSound = PlayCueSound;
        }
    } else if (command.rfind("midi-", 0) == 0) {
        ok = RunMidi(command, in);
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
        if (!platform::ReadSettingsRecord(args[1], TheEngineInterface().CurrentDmxDetect, error)) {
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
    // The shows it saves are the program's own: Showlift's version check takes them as they stand.
    HeadlessConsole console({}, BREVANTOR_VERSION_TEXT);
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
