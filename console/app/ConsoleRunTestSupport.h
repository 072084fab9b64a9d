#pragma once
// The installed console run from outside, as the run tests drive it: one run's standard error
// read as it grows (its transport lines and the places it reports), clicks by xdotool, the
// engine's block mapped read-only, and `enginectl watch` beside it.
#include "console/app/ConsoleStartTestSupport.h"
#include "console/app/records/StartupRecords.h"
#include "console/showfile/ShowFileIo.h"
#include "console/showfile/ShowSections.h"
#include "engines/common/TestFolders.h"
#include "engines/common/contract/EngineObjectName.h"
#include "engines/common/contract/EngineSharedBlock.h"
#include "platform/RuntimeFolder.h"
#include "screenpack/FacepackIds.h"
#include "tools/corerun/testsupport/DeviceShowBuilder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace consoletest {

// Asked every 10 ms, often enough to see a fade on its way.
inline bool WaitFor(const std::function<bool()>& ready, int timeoutMs)
{
    return consoletest::WaitUntil(ready, timeoutMs, 10);
}

inline bool Xdotool(const std::string& arguments)
{
    return std::system(("timeout 10 xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

// The transport line "transport:<state>:<current>:<next>".
struct TransportLine {
    int state = -1;
    int current = -1;
    int next = -1;
    bool operator==(const TransportLine&) const = default;
};

// The install's program settings open the show of that name at start (empty: none opens).
inline bool OpenShowAtStart(ScratchInstall& site, const std::string& name)
{
    const std::string setup = site.UserMainFolder() + "/System/ApplData/ProgramSetup.bin";
    return consoletest::RunQuiet({BuiltProgramFolder() + "/progsetup", setup, "set", "startAction",
                                  name.empty() ? "0" : "1", "lastShow", name}) == 0;
}

// A show written by corerun from its script lines ("cue 1 30 1=255\n"), saved at showFile; whether
// the file is there.
inline bool WriteShowByCorerun(ScratchInstall& site, const std::string& showFile, const std::string& script)
{
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(showFile).parent_path());
    const std::string scriptFile = site.Root() + "/" + fs::path(showFile).stem().string() + ".core";
    std::ofstream(scriptFile) << script << "save " << showFile << "\n";
    return consoletest::RunQuiet({BuiltProgramFolder() + "/corerun", scriptFile}) == 0 && fs::exists(showFile);
}

// The quit dialog's caption.
inline constexpr const char* QUIT_DIALOG_TITLE = "Brevantor    -    Quit";

// A rectangle on the screen (x, y, width, height), as the test mode reports places.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    // Its centre as xdotool's mousemove takes it.
    std::string Centre() const { return std::to_string(x + width / 2) + " " + std::to_string(y + height / 2); }
};

// One run of the installed console, started past its start dialog; its standard error read as it
// grows.
class ConsoleSession {
public:
    ConsoleSession(ScratchInstall& site, const std::vector<std::string>& args,
                   const std::vector<std::string>& launcher = {})
        : m_site(site)
    {
        m_pid = site.Start(args, launcher);
        if (m_pid <= 0)
            return;
        m_answering = std::thread([this] {
            consoletest::AnswerWindows({{consoletest::START_DIALOG_TITLE, consoletest::RUN_CLICK}}, m_running);
        });
    }
    ~ConsoleSession()
    {
        Unmap();
        m_running.store(false);
        if (m_answering.joinable())
            m_answering.join();
        if (m_pid > 0 && m_status < 0) {
            kill(m_pid, SIGKILL);
            consoletest::WaitStatus(m_pid, 10000);
        }
    }
    pid_t Pid() const { return m_pid; }
    std::string Err() const { return consoletest::ReadAll(m_site.ErrFile()); }

    // The lines of standard error that start with prefix, in order.
    std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> out;
        std::istringstream in(Err());
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line.substr(prefix.size()));
        return out;
    }
    // Whether standard error holds that line whole.
    bool Has(const std::string& line) const
    {
        for (const std::string& rest : Lines(line))
            if (rest.empty())
                return true;
        return false;
    }
    std::vector<TransportLine> Transport() const
    {
        std::vector<TransportLine> out;
        for (const std::string& line : Lines("transport:")) {
            TransportLine t;
            if (std::sscanf(line.c_str(), "%d:%d:%d", &t.state, &t.current, &t.next) == 3)
                out.push_back(t);
        }
        return out;
    }
    // Waits for a transport line after the first `after` ones that matches.
    bool WaitTransport(size_t after, const std::function<bool(const TransportLine&)>& match, int timeoutMs = 30000)
    {
        return WaitFor(
            [&] {
                const std::vector<TransportLine> lines = Transport();
                for (size_t i = after; i < lines.size(); ++i)
                    if (match(lines[i]))
                        return true;
                return false;
            },
            timeoutMs);
    }
    // The main dialog prints its buttons' places in one batch, Quit last: once Quit's is there, all are.
    bool ButtonsPlaced() const
    {
        int place[4] = {};
        return ButtonPlace(facepack::IDC_MAIN_QUIT, place);
    }
    // The screen rectangle of a button as the test mode reports it (x, y, width, height).
    bool ButtonPlace(int id, int place[4]) const { return Place("button:", id, place); }
    // The screen rectangle on the first line "<prefix><id>:x:y:width:height".
    bool Place(const std::string& prefix, int id, int place[4]) const
    {
        for (const std::string& line : Lines(prefix)) {
            int got = 0;
            if (std::sscanf(line.c_str(), "%d:%d:%d:%d:%d", &got, &place[0], &place[1], &place[2], &place[3]) == 5 &&
                got == id)
                return true;
        }
        return false;
    }
    // The rectangle on the first line "<prefix>x:y:width:height", the prefix naming the thing whole
    // ("cell-number:3:", "effect-editor:cell:0:1:").
    std::optional<ScreenRect> PlaceOf(const std::string& prefix) const
    {
        for (const std::string& line : Lines(prefix)) {
            ScreenRect r;
            if (std::sscanf(line.c_str(), "%d:%d:%d:%d", &r.x, &r.y, &r.width, &r.height) == 4)
                return r;
        }
        return std::nullopt;
    }
    // Clicks (xdotool's click arguments, "click 1") at the centre of a place until a line starting
    // with `line` is added; a click may come before the window takes it, so it is tried again.
    bool ClickFor(const std::string& placePrefix, const std::string& click, const std::string& line)
    {
        const std::optional<ScreenRect> place = PlaceOf(placePrefix);
        if (!place)
            return false;
        const size_t seen = Lines(line).size();
        for (int attempt = 0; attempt < 5; ++attempt) {
            Xdotool("mousemove " + place->Centre() + " " + click);
            if (WaitFor([&] { return Lines(line).size() > seen; }, 5000))
                return true;
        }
        return false;
    }
    bool Click(int id)
    {
        int place[4] = {};
        if (!ButtonPlace(id, place))
            return false;
        return Xdotool("mousemove " + std::to_string(place[0] + place[2] / 2) + " " +
                       std::to_string(place[1] + place[3] / 2) + " click 1");
    }
    // The engine's block, mapped read-only once the console made it.
    bool MapEngine()
    {
        const std::string path = std::string(std::getenv("BREVANTOR_RUNTIME_DIR")) + "/" +
                                 platform::ObjectName(EngineObjectName(ENGINE_MAP_NAME)) + ".shm";
        return WaitFor(
            [&] {
                if (m_levels != nullptr)
                    return true;
                const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0)
                    return false;
                void* map = mmap(nullptr, ENGINE_CHANNEL_COUNT, PROT_READ, MAP_SHARED, fd, 0);
                close(fd);
                if (map == MAP_FAILED)
                    return false;
                m_levels = static_cast<const volatile uint8_t*>(map);
                return true;
            },
            60000);
    }
    int Level(int channel) const { return m_levels != nullptr ? m_levels[channel - 1] : -1; }
    void EndAnswering()
    {
        m_running.store(false);
        if (m_answering.joinable())
            m_answering.join();
    }
    int Wait(int timeoutMs)
    {
        Unmap();
        m_status = consoletest::WaitStatus(m_pid, timeoutMs);
        return m_status;
    }
    // Clicks Quit, answering with their defaults the quit dialog (quit only) and the boxes the quit
    // may show (the save question of a changed show); the exit status, -2 when Quit could not be
    // clicked.
    int Quit()
    {
        if (!Click(facepack::IDC_MAIN_QUIT))
            return -2;
        std::atomic<bool> running{true};
        std::thread answer([&] {
            consoletest::AnswerWindows({consoletest::Answer{QUIT_DIALOG_TITLE, "Return"}}, running);
            while (running.load())
                consoletest::AnswerWindows({consoletest::BoxAnswer("Return")}, running);
        });
        const int status = Wait(60000);
        running.store(false);
        answer.join();
        return status;
    }

private:
    void Unmap()
    {
        if (m_levels != nullptr)
            munmap(const_cast<uint8_t*>(m_levels), ENGINE_CHANNEL_COUNT);
        m_levels = nullptr;
    }

    ScratchInstall& m_site;
    pid_t m_pid = -1;
    int m_status = -1;
    std::atomic<bool> m_running{true};
    std::thread m_answering;
    const volatile uint8_t* m_levels = nullptr;
};

// `enginectl watch` beside the console, reading the engine's block as any onlooker does; ended
// with the test, also on a failure.
class EngineWatch {
public:
    EngineWatch(const std::string& enginectl, const std::string& outFile) : m_out(outFile)
    {
        m_pid = consoletest::SpawnWithOutput({enginectl, "watch"}, outFile);
    }
    ~EngineWatch()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGINT);
            consoletest::WaitStatus(m_pid, 10000);
        }
    }
    EngineWatch(const EngineWatch&) = delete;
    EngineWatch& operator=(const EngineWatch&) = delete;
    bool Started() const { return m_pid > 0; }
    std::string Out() const { return consoletest::ReadAll(m_out); }
    // The levels of slots 1..count after each frame line, each carried from frame to frame (0 before
    // its first change).
    std::vector<std::vector<int>> Frames(int count) const
    {
        std::vector<std::vector<int>> frames;
        std::vector<int> levels(static_cast<size_t>(count), 0);
        std::istringstream in(Out());
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("frame ", 0) != 0)
                continue;
            std::istringstream words(line);
            for (std::string word; words >> word;) {
                int slot = 0, level = 0;
                if (std::sscanf(word.c_str(), "%d=%d", &slot, &level) == 2 && slot >= 1 && slot <= count)
                    levels[static_cast<size_t>(slot - 1)] = level;
            }
            frames.push_back(levels);
        }
        return frames;
    }
    size_t FrameCount() const { return Frames(0).size(); }
    // The time (ms) of each frame line from the `from`th on.
    std::vector<double> TimesFrom(size_t from) const
    {
        std::vector<double> times;
        std::istringstream in(Out());
        size_t index = 0;
        for (std::string line; std::getline(in, line);) {
            int frame = 0;
            double t = 0;
            if (std::sscanf(line.c_str(), "frame %d t=%lf", &frame, &t) != 2)
                continue;
            if (index++ >= from)
                times.push_back(t);
        }
        return times;
    }
    // Waits for a frame line that carries slot=level among the slots it changed.
    bool WaitForSlot(int slot, int level, int timeoutMs) const
    {
        const std::string wanted = " " + std::to_string(slot) + "=" + std::to_string(level);
        return WaitFor(
            [&] {
                std::istringstream in(Out());
                for (std::string line; std::getline(in, line);)
                    if (line.rfind("frame ", 0) == 0 && (line + " ").find(wanted + " ") != std::string::npos)
                        return true;
                return false;
            },
            timeoutMs);
    }

private:
    std::string m_out;
    pid_t m_pid = -1;
};

// The show built, stamped with the build's version text (the program's own) and written as the
// install's Shows/<name>.bvw, which the console then opens at start; the file's path, empty when
// either fails.
inline std::string ShowAtStart(ScratchInstall& site, device_show::DeviceShowBuilder& builder, const std::string& name,
                               const char* versionText)
{
    const std::string folder = site.UserMainFolder() + "/Shows";
    std::filesystem::create_directories(folder);
    std::snprintf(builder.show.versionText, sizeof builder.show.versionText, "%s", versionText);
    const std::string path = builder.Write(folder, name);
    return !path.empty() && OpenShowAtStart(site, name) ? path : std::string();
}

// The suite of an installed console run in its test mode (its places and transport lines written to
// standard error).
template <class Suite> class TestModeConsoleTest : public InstalledConsoleTest<Suite> {
protected:
    static void SetUpTestSuite()
    {
        setenv("BREVANTOR_TEST_MODE", "1", 1);
        InstalledConsoleTest<Suite>::SetUpTestSuite();
    }
};

#ifdef BREVANTOR_VERSION_TEXT
// The suite of an installed console in its test mode that opens a show of its own at the start:
// before each test Suite::BuildShow(builder) makes it, written into the install's shows as
// Suite::SHOW (its path in showFile); after each, every console left running ends.
template <class Suite> class ShowAtStartConsoleTest : public TestModeConsoleTest<Suite> {
protected:
    void SetUp() override
    {
        TestModeConsoleTest<Suite>::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure())
            return;
        device_show::DeviceShowBuilder builder;
        ASSERT_TRUE(builder.Ready());
        ASSERT_TRUE(Suite::BuildShow(builder));
        showFile = ShowAtStart(*this->site, builder, Suite::SHOW, BREVANTOR_VERSION_TEXT);
        ASSERT_FALSE(showFile.empty());
    }
    void TearDown() override { this->EndConsolesLeft(); }

    std::string showFile;
};
#endif

// GO clicked, and the transport line of cue `cue` current waited for.
inline bool GoTo(ConsoleSession& console, int cue)
{
    const std::string line = "transport:0:" + std::to_string(cue) + ":";
    const size_t seen = console.Lines(line).size();
    return console.Click(facepack::IDC_MAIN_GO) && WaitFor([&] { return console.Lines(line).size() > seen; }, 30000);
}

// The box shown now: the smallest window of the console's name.
inline std::optional<ShownWindow> ShownBox()
{
    std::optional<ShownWindow> box;
    for (const ShownWindow& w : ShownWindows(PRODUCT_NAME))
        if (!box || w.width * w.height < box->width * box->height)
            box = w;
    return box;
}

// The box shown answered with Return until done() holds; a key may come before the box takes the
// focus. Once answered, no box left is the end of it: done() then has its last chance.
inline bool AnswerBoxUntil(const std::function<bool()>& done)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::optional<ShownWindow> box;
        if (!WaitFor([&] { return (box = ShownBox()).has_value(); }, attempt == 0 ? 30000 : 3000))
            return attempt > 0 && WaitFor(done, 5000);
        Xdotool("windowfocus --sync " + box->id);
        Xdotool("key --clearmodifiers Return");
        if (WaitFor(done, 5000))
            return true;
    }
    return false;
}

// The box shown answered until a line starting with `line` is added.
inline bool AnswerBoxFor(ConsoleSession& console, const std::string& line)
{
    const size_t seen = console.Lines(line).size();
    return AnswerBoxUntil([&] { return console.Lines(line).size() > seen; });
}

// The box shown answered until it is gone.
inline bool CloseBox()
{
    return AnswerBoxUntil([] { return !ShownBox().has_value(); });
}

// Double-clicks into a field at place (x, y, width, height), so that what it shows is selected, and
// types text (a key name after it, if any) until a line starting with `line` is added.
inline bool TypeInField(ConsoleSession& console, const int place[4], const std::string& text, const std::string& key,
                        const std::string& line)
{
    const size_t seen = console.Lines(line).size();
    const std::string at = std::to_string(place[0] + place[2] / 2) + " " + std::to_string(place[1] + place[3] / 2);
    for (int attempt = 0; attempt < 5; ++attempt) {
        Xdotool("mousemove " + at + " click --repeat 2 --delay 80 1");
        if (!text.empty())
            Xdotool("type --delay 60 '" + text + "'");
        if (!key.empty())
            Xdotool("key --clearmodifiers " + key);
        if (WaitFor([&] { return console.Lines(line).size() > seen; }, 5000))
            return true;
    }
    return false;
}

// Clicks SAVE and answers its question (the show was modified) with Yes; whether the show's file
// was written since `before`.
inline bool SaveByButton(ConsoleSession& console, const std::string& showFile, std::filesystem::file_time_type before)
{
    if (!console.Click(facepack::IDC_MAIN_SAVE))
        return false;
    std::atomic<bool> running{true};
    std::thread answer([&] { AnswerWindows({BoxAnswer("Return")}, running); });
    const bool written = WaitFor([&] { return std::filesystem::last_write_time(showFile) != before; }, 60000);
    running.store(false);
    answer.join();
    return written;
}

// The show file as the console saved it, read into a show of its own; null when it does not read.
inline std::unique_ptr<device_show::DeviceShowBuilder> ReadSaved(const std::string& path)
{
    auto saved = std::make_unique<device_show::DeviceShowBuilder>();
    ShowFileSource file;
    if (!saved->Ready() || !file.Open(path) || ReadShowFileSections(saved->show, file) != 1)
        return nullptr;
    return saved;
}

// Copies the identity's two stamps of the last write (last modified, last used) from the file at
// `from` into the file at `into`; false when either holds no show identity.
inline bool TakeWriteStamps(const std::string& into, const std::string& from)
{
    std::string target = consoletest::ReadAll(into);
    const std::string source = consoletest::ReadAll(from);
    // The identity's tag with its terminator: the file's own opening line names the kind of file
    // with the same word.
    const std::string tag(SYSIDENT_SHOW, sizeof SYSIDENT_SHOW);
    const size_t at = target.find(tag);
    if (at == std::string::npos || source.find(tag) != at)
        return false;
    const size_t stamps = at + offsetof(SysIdent, lastModified);
    const size_t length = offsetof(SysIdent, lastUsed) + sizeof(SystemTime) - offsetof(SysIdent, lastModified);
    if (source.size() < stamps + length || target.size() < stamps + length)
        return false;
    target.replace(stamps, length, source, stamps, length);
    std::ofstream(into, std::ios::binary | std::ios::trunc) << target;
    return true;
}

// The 0-based offsets at which two files differ, by `cmp -l`; with a file shorter than the other,
// its length as one more.
inline std::vector<size_t> DifferingOffsets(const std::string& a, const std::string& b, const std::string& out)
{
    std::system(("cmp -l '" + a + "' '" + b + "' >'" + out + "' 2>&1").c_str());
    std::vector<size_t> offsets;
    std::istringstream in(consoletest::ReadAll(out));
    for (std::string line; std::getline(in, line);) {
        size_t at = 0;
        if (std::sscanf(line.c_str(), "%zu", &at) == 1 && at > 0)
            offsets.push_back(at - 1);
        else
            offsets.push_back(static_cast<size_t>(-1));
    }
    return offsets;
}

// The offset in a show file's bytes of its channels' flags section (the live flags taken at the
// save), npos when the bytes hold no show identity.
inline size_t ChannelFlagsAt(const std::string& file)
{
    const size_t identityAt = file.find(std::string(SYSIDENT_SHOW, sizeof SYSIDENT_SHOW));
    if (identityAt == std::string::npos)
        return std::string::npos;
    return identityAt + sizeof(SysIdent) + 2 * SHOW_SECTION_HEADER_SIZE + sizeof(SetupShow);
}

}  // namespace consoletest
