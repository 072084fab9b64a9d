// The Art-Net test sender of Fleetscope as a node receives it: the 99th percentile of the gaps
// between its frames over a run of sending (60 s unless --seconds), beside a plain loop sending the
// same packet whenever 40 ms have passed; and the sending thread's CPU per second of that run,
// beside a thread that only sleeps 1 ms in a loop. The program runs in the node test network's
// manager namespace on the bench's display, its sender opened from the menu, aimed at the node's
// address and enabled; the node is a socket of the bench bound in the other namespace.
//
//   bench_fleetscope_artnet [--seconds N]   (needs root for the namespaces and a display: Xvfb)
#include <arpa/inet.h>
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/Figures.h"
#include "fleetscope/testsupport/ProgramTestKit.h"
#include "nodemanager/testkit/NodeTestNetwork.h"

namespace {

using Clock = std::chrono::steady_clock;
using fleetscope::testing::LogLines;
using fleetscope::testing::PollUntil;
using fleetscope::testing::Rect;
using fleetscope::testing::Shell;
using nodemanager::testing::NodeTestNetwork;
constexpr uint16_t ARTNET_PORT = 6454;
constexpr uint16_t SENDER_PORT = 3330;  // the program's own; the plain loop sends from another
constexpr int FRAME_INTERVAL_MS = 40;
constexpr std::size_t FRAME_BYTES = 530;

sockaddr_in Address(const char* text, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, text, &a.sin_addr);
    return a;
}

// A UDP socket made inside the namespace (a socket stays in the namespace it was made in).
int SocketIn(netsvc::testing::TestNetworkNamespace& ns, const char* address, uint16_t port)
{
    int fd = -1;
    ns.RunInside([&] {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        const sockaddr_in a = Address(address, port);
        if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            fd = -1;
        }
    });
    return fd;
}

// The node: the arrival time of every frame, by the sender's port, until stopped.
class Node {
public:
    explicit Node(int fd) : m_fd(fd), m_thread([this] { Receive(); }) {}
    ~Node()
    {
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    std::vector<Clock::time_point> From(bool program) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return program ? m_program : m_plain;
    }

private:
    void Receive()
    {
        uint8_t buffer[2048];
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n != static_cast<ssize_t>(FRAME_BYTES))
                continue;
            const auto now = Clock::now();
            std::lock_guard<std::mutex> lock(m_mutex);
            (ntohs(from.sin_port) == SENDER_PORT ? m_program : m_plain).push_back(now);
        }
    }
    int m_fd;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<Clock::time_point> m_program, m_plain;
    std::thread m_thread;
};

// The 99th percentile of the gaps between arrivals, in milliseconds.
double GapP99(const std::vector<Clock::time_point>& arrivals)
{
    std::vector<double> gaps;
    for (std::size_t i = 1; i < arrivals.size(); ++i)
        gaps.push_back(std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count());
    return bench::Percentile(gaps, 0.99);
}

// A thread's CPU time (user and system) in milliseconds, from its stat line.
double ThreadCpuMs(const std::string& statPath)
{
    std::ifstream in(statPath);
    std::string line;
    std::getline(in, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return 0.0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return 1000.0 * static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// The program's process: the child of this one named Fleetscope; 0 when none.
int ProgramPid()
{
    for (const std::string& name : Entries("/proc")) {
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in("/proc/" + name + "/stat");
        std::string line;
        std::getline(in, line);
        const std::size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        int parent = 0;
        rest >> state >> parent;
        if (parent == getpid() && line.substr(open + 1, close - open - 1) == "Fleetscope")
            return std::atoi(name.c_str());
    }
    return 0;
}

// Each thread's CPU so far, by its id.
std::map<std::string, double> ThreadTimes(int pid)
{
    std::map<std::string, double> times;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const std::string& tid : Entries(tasks))
        times[tid] = ThreadCpuMs(tasks + "/" + tid + "/stat");
    return times;
}

// The ArtDmx packet the plain loop sends: the sender's header, sub-universe 0, all levels 0.
std::vector<uint8_t> PlainPacket()
{
    std::vector<uint8_t> p(FRAME_BYTES, 0);
    const char id[] = "Art-Net";
    std::copy(id, id + 8, p.begin());
    p[9] = 0x50;   // OpDmx, little-endian
    p[11] = 14;    // protocol version
    p[16] = 0x02;  // 512 channels, big-endian
    return p;
}

class Sender {
public:
    explicit Sender(const netsvc::testing::BackgroundProgram& program) : m_program(program) {}
    std::vector<std::string> Lines(const std::string& prefix) const { return LogLines(m_program.Log(), prefix); }
    bool WaitFor(const std::string& prefix, std::size_t count, int ms) const
    {
        return PollUntil([&] { return Lines(prefix).size() >= count; }, ms);
    }
    Rect Place(const std::string& name) const { return fleetscope::testing::PlaceOf(Lines("place:"), name); }
    void Click(const Rect& r) const
    {
        Shell("xdotool mousemove " + std::to_string(r.CentreX()) + " " + std::to_string(r.CentreY()) + " click 1");
    }
    // The menu's test window, as a user opens it.
    bool Open() const
    {
        const Rect list = Place("list");
        for (int attempt = 0; attempt < 4; ++attempt) {
            Shell("xdotool mousemove " + std::to_string(list.x + 15) + " " + std::to_string(list.y - 17) + " click 1");
            std::system("sleep 0.3; xdotool key --delay 80 Right Down Return");
            if (WaitFor("place:fader1:dialog:", 1, 5000))
                return true;
        }
        return false;
    }
    bool TypeAddress(const std::string& address) const
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            Click(Place("fader1:ip0"));
            std::system(fleetscope::testing::AddressKeysCommand(address).c_str());
            if (WaitFor("fader1:target:" + address, 1, 3000))
                return true;
        }
        return false;
    }
    bool Enable() const
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            Click(Place("fader1:enable"));
            if (WaitFor("fader1:status: Status: Artnet ACTIVE :008700", 1, 3000))
                return true;
        }
        return false;
    }

private:
    const netsvc::testing::BackgroundProgram& m_program;
};

struct Figures {
    double gapP99 = 0.0, cpuPerSecond = 0.0;
};

// The plain loop: the packet whenever 40 ms have passed, 1 ms sleeps between looks.
Figures RunPlain(NodeTestNetwork& network, const Node& node, int seconds)
{
    const int fd = SocketIn(network.Manager(), NodeTestNetwork::MANAGER_ADDRESS, 0);
    const sockaddr_in to = Address(NodeTestNetwork::NODE_ADDRESS, ARTNET_PORT);
    const std::vector<uint8_t> packet = PlainPacket();
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    auto last = Clock::now() - std::chrono::milliseconds(FRAME_INTERVAL_MS);
    while (Clock::now() < end) {
        if (Clock::now() - last >= std::chrono::milliseconds(FRAME_INTERVAL_MS)) {
            last = Clock::now();
            sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(fd);
    Figures f;
    f.gapP99 = GapP99(node.From(false));

    // A thread that only sleeps 1 ms in a loop, measured as the program's thread is.
    std::atomic<bool> stop{false};
    std::atomic<int> tid{0};
    std::thread sleeper([&] {
        tid = static_cast<int>(gettid());
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (tid == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string stat = "/proc/self/task/" + std::to_string(tid) + "/stat";
    const double before = ThreadCpuMs(stat);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    f.cpuPerSecond = (ThreadCpuMs(stat) - before) / std::chrono::duration<double>(Clock::now() - start).count();
    stop = true;
    sleeper.join();
    return f;
}

// The program's sender: opened, aimed, enabled, left sending for the run; its thread is the one
// born with the window that spent the most CPU meanwhile.
bool RunProgram(NodeTestNetwork& network, const Node& node, int seconds, const std::string& scratch, Figures& f)
{
    netsvc::testing::BackgroundProgram program;
    std::vector<std::string> args = network.Manager().ExecPrefix();
    args.push_back(FLEETSCOPE_PROGRAM);
    const Sender sender(program);
    if (!program.Start(args, scratch + "/fleetscope.log") || !sender.WaitFor("place:clear:", 1, 30000)) {
        std::printf("# bench_fleetscope_artnet: the program did not start\n");
        return false;
    }
    int pid = 0;
    PollUntil([&] { return (pid = ProgramPid()) != 0; }, 5000);
    const std::map<std::string, double> older = ThreadTimes(pid);
    if (pid == 0 || !sender.Open() || !sender.TypeAddress(NodeTestNetwork::NODE_ADDRESS) || !sender.Enable()) {
        std::printf("# bench_fleetscope_artnet: the sender could not be opened and enabled\n");
        return false;
    }
    // Settled: the first frames have come.
    PollUntil([&] { return node.From(true).size() >= 5; }, 10000);
    const std::size_t first = node.From(true).size();
    const std::map<std::string, double> before = ThreadTimes(pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const std::map<std::string, double> after = ThreadTimes(pid);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const std::vector<Clock::time_point> all = node.From(true);
    program.Stop();
    double most = 0.0;
    for (const auto& [tid, ms] : after)
        if (!older.count(tid) && before.count(tid))
            most = std::max(most, ms - before.at(tid));
    f.cpuPerSecond = most / elapsed;
    f.gapP99 =
        GapP99(std::vector<Clock::time_point>(all.begin() + static_cast<long>(std::min(first, all.size())), all.end()));
    return all.size() > first + 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY") || std::system("command -v xdotool >/dev/null 2>&1") != 0) {
        std::printf("# bench_fleetscope_artnet: no display or no xdotool (run under Xvfb)\n");
        return 0;
    }
    const int seconds = bench::IntOption(argc, argv, "--seconds", 60, 1);
    char folder[] = "/tmp/bv-fleetscope-artnet-XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    const std::string scratch = folder;
    std::filesystem::create_directory(scratch + "/run");
    ::setenv("BREVANTOR_RUNTIME_DIR", (scratch + "/run").c_str(), 1);
    ::setenv("BREVANTOR_MACHINE_REG", (scratch + "/machine.reg").c_str(), 1);
    ::setenv("BREVANTOR_USER_REG", (scratch + "/user.reg").c_str(), 1);
    ::setenv("BREVANTOR_TEST_MODE", "1", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    int status = 0;
    {
        NodeTestNetwork network;
        std::string error;
        if (!network.Create("anb", 1, &error)) {
            std::printf("# bench_fleetscope_artnet: no private network here: %s\n", error.c_str());
            std::filesystem::remove_all(scratch);
            return 0;
        }
        const int fd = SocketIn(network.Nodes(), "0.0.0.0", ARTNET_PORT);
        if (fd < 0) {
            std::printf("# bench_fleetscope_artnet: no node socket\n");
            status = 1;
        } else {
            const Node node(fd);
            const Figures plain = RunPlain(network, node, seconds);
            Figures measured;
            if (!RunProgram(network, node, seconds, scratch, measured)) {
                status = 1;
            } else {
                std::printf("BENCH artnet_test_interval_p99 %.2f ms ratio=%.3f target=1.1\n", measured.gapP99,
                            measured.gapP99 / plain.gapP99);
                // A baseline of no measurable CPU (below a clock tick) counts as one tick per run.
                const double floor = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
                std::printf("BENCH artnet_test_cpu %.2f ms/s ratio=%.3f target=1.5\n", measured.cpuPerSecond,
                            measured.cpuPerSecond / std::max(plain.cpuPerSecond, floor));
            }
        }
    }
    std::filesystem::remove_all(scratch);
    return status;
}
