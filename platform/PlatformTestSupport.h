#pragma once
// Shared by the platform tests: every test process gets its own runtime folder and settings
// store (set up before any test runs, so that tests run in parallel), unique object names, and
// the paths of the peer process and of bvreg.
#include <cstdlib>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/NamedEvent.h"
#include "platform/Process.h"

namespace platform::test {

// Sets an environment variable for the object's life and gives the old value back (or removes
// it) when it goes.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old, m_had = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

// The temporary folder of this test process (runtime folder, stores and scratch files below it).
const std::string& ScratchFolder();
// A design name unique to this process and call: "<tag>-<pid>-<n>".
std::string UniqueName(const std::string& tag);
std::string PeerProgram();
std::string BvregProgram();

struct CapturedRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    long maxRssKb = 0;  // the program's peak resident memory
};

// How RunCapturing starts the program: environment changes, and (root only) another user.
struct RunSetting {
    std::vector<std::string> setEnv;    // "NAME=value"
    std::vector<std::string> unsetEnv;  // "NAME"
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
};

// Runs a program (argument array, no shell) and captures its standard output and error.
CapturedRun RunCapturing(const std::vector<std::string>& args, const RunSetting& setting = {});

// Ends (SIGKILL) every process but this one whose environment holds the entry "NAME=value" (a
// marker a test set before its starts, inherited by all it started, detached ones included) and
// waits up to timeoutMs for them to be gone; gives the pids it ended. Processes of another run never
// carry the marker, so nothing else is touched.
std::vector<pid_t> EndProcessesCarrying(const std::string& entry, int timeoutMs = 10000);

// The peer's ready signal: a peer command that sets something up (takes a lock, begins a wait,
// creates a block) sets "<name>.ready" once it is done.
class PeerReady {
public:
    // Made before any peer starts, so that no signal is missed.
    bool Create(const std::string& name);
    // Starts the peer with command and waits up to 10 s for its signal.
    bool Start(ChildProcess& peer, const std::vector<std::string>& command);

private:
    NamedEvent m_event;
};

// A system call this process is to refuse from now on, with error: every call of number, or only
// those whose third argument (the flags of openat) is flags when matchFlags is set.
struct RefusedCall {
    long number;
    int error;
    bool matchFlags = false;
    unsigned flags = 0;
};

// Makes this process (and what it starts) refuse the calls for the rest of its life, through a
// seccomp filter: for a death test's child, so that a failure the system rarely gives is given on
// demand. False when the filter cannot be set (or on another architecture than x86-64).
bool RefuseSystemCalls(const std::vector<RefusedCall>& calls);

}  // namespace platform::test
