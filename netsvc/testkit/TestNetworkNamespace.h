#pragma once
// Network namespaces for tests that need more than loopback: each test builds its own private
// networks of veth pairs, so that nothing it sends (broadcasts included) can leave the machine,
// and removes them when done, also when the test fails. Making namespaces needs root; without it
// Create() fails and the test skips.
#include <functional>
#include <string>
#include <vector>

namespace netsvc::testing {

// Runs a program (no shell) and returns its exit code, -1 when it cannot run; output, when given,
// receives what it wrote to stdout and stderr.
int RunProgram(const std::vector<std::string>& args, std::string* output = nullptr);

// A program running in the background for the length of a test (a peer daemon, a capture), its
// output going to a log file; stopped by its own pid when the object goes, and killed when the
// test crashes or is terminated (which skips every destructor).
class BackgroundProgram {
public:
    BackgroundProgram() = default;
    ~BackgroundProgram() { Stop(); }
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    bool Start(const std::vector<std::string>& args, const std::string& logPath);
    // Waits until the log holds text; false when the program ended or time ran out first.
    bool WaitForLog(const std::string& text, int timeoutMs);
    std::string Log() const;
    // Ends the program with signal (then SIGKILL after timeoutMs); returns its exit code or -1.
    int Stop(int signal = 15, int timeoutMs = 5000);
    // Waits for the program to end by itself; its exit code, or -1 on timeout.
    int Wait(int timeoutMs);
    bool Running() const { return m_pid > 0; }
    int Pid() const { return m_pid; }

private:
    int m_pid = -1;
    int m_exitCode = -1;
    std::string m_logPath;
};

class TestNetworkNamespace {
public:
    TestNetworkNamespace() = default;
    ~TestNetworkNamespace();
    TestNetworkNamespace(const TestNetworkNamespace&) = delete;
    TestNetworkNamespace& operator=(const TestNetworkNamespace&) = delete;

    // Makes a namespace named "bvt-<tag>-<pid>-<n>" with its loopback up.
    bool Create(const std::string& tag, std::string* error = nullptr);
    const std::string& Name() const { return m_name; }

    // A veth pair, one end here, the other in peer (or here too when peer is null), both up,
    // with these addresses ("10.77.1.1/24"; empty: none).
    bool AddVethPair(const std::string& localEnd, const std::string& localCidr, TestNetworkNamespace* peer,
                     const std::string& peerEnd, const std::string& peerCidr, std::string* error = nullptr);
    // Waits until the link has its carrier (state UP).
    bool WaitForCarrier(const std::string& link, std::string* error = nullptr);
    // Runs ip with these arguments inside the namespace ("ip -n NAME ...").
    bool Ip(const std::vector<std::string>& args, std::string* error = nullptr);

    // The argument prefix that runs a program inside the namespace: {"ip", "netns", "exec", NAME}.
    std::vector<std::string> ExecPrefix() const;

    // Runs work on a thread that has entered the namespace; false when it could not enter.
    bool RunInside(const std::function<void()>& work, std::string* error = nullptr);

private:
    std::string m_name;
};

// The calling thread inside a named network namespace until the object goes (a window test's UI
// thread, whose sockets and adapter scan then see only that namespace).
class NamespaceEntry {
public:
    NamespaceEntry() = default;
    ~NamespaceEntry();
    NamespaceEntry(const NamespaceEntry&) = delete;
    NamespaceEntry& operator=(const NamespaceEntry&) = delete;
    bool Enter(const std::string& name);

private:
    int m_home = -1;
};

}  // namespace netsvc::testing
