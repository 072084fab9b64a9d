#pragma once
// The installed console run from outside, as the run tests drive it: one run's standard error
// read as it grows (its transport lines and the places it reports), clicks by xdotool, the
// engine's block mapped read-only, and `enginectl watch` beside it.
#include "console/app/ConsoleStartTestSupport.h"
#include "engines/common/contract/EngineObjectName.h"
#include "engines/common/contract/EngineSharedBlock.h"
#include "platform/RuntimeFolder.h"
#include "screenpack/FacepackIds.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

}  // namespace consoletest
