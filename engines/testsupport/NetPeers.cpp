/*
 * Builds the far end of a network test: sockets, a lighting daemon and a packet sniffer that take
 * what the engines send, each run behind the namespace's command prefix or on its thread.
 * PrivateNetwork::Create has to succeed first, since the other classes borrow that prefix or
 * thread. The daemon and the sniffer are each started, then polled until their own output proves
 * them live, and only then does the start call return. Results come back as text from helper
 * programs, which the small parsers at the top turn into levels and packets; a missing number
 * becomes -1.
 */
#include "engines/testsupport/NetPeers.h"

#include <arpa/inet.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

namespace enginetest {
namespace {

using Clock = std::chrono::steady_clock;

// The discard port: the capture's probes go there, where nothing answers or listens.
constexpr uint16_t PROBE_PORT = 9;
const std::string PROBE_MARK = " \u2192 9 ";

// Every OLA plugin without a configuration file starts and goes looking for hardware or
// networks; only E1.31 and Art-Net may run.
const char* const DISABLED_OLA_PLUGINS[] = {
    "dummy",    "espnet", "ftdidmx", "gpio",    "karate", "kinet",      "milinst", "opendmx", "openpixelcontrol", "osc",
    "pathport", "renard", "sandnet", "shownet", "spi",    "stageprofi", "uartdmx", "usbdmx",  "usbserial",
};

// OLA's Python client prints the universe's levels as one comma-separated line.
const char* const FETCH_SCRIPT = R"(import sys
from ola.ClientWrapper import ClientWrapper
wrapper = ClientWrapper()
def received(status, universe, data):
    if status.Succeeded():
        print('LEVELS ' + ','.join(str(b) for b in data))
    else:
        print('ERROR ' + str(status.message))
    wrapper.Stop()
wrapper.Client().FetchDmx(int(sys.argv[1]), received)
wrapper.Run()
)";

// Replaces whatever the file held. When the file cannot be opened the stream is already failed, so
// the insertion does nothing and the result is false.
bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// Keeps empty parts, so a part's index stays its column number: "a;;b" gives "a", "" and "b".
// Empty text gives no parts at all.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    // getline reports no part after a final separator, so it is added here: "a;b;" must give three
    // parts. Without it a packet line whose last column is empty would fail the column count in
    // PacketCapture::Stop.
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

// Gives -1 for empty, unreadable or out-of-range text, matching the "not present" defaults of
// CapturedPacket.
int ToInt(const std::string& text)
{
    if (text.empty())
        return -1;
    try {
        // Base 0 lets the prefix choose the base, so decimal "5568" and hexadecimal "0x5000"
        // (20480) both parse; a leading 0 alone means octal.
        return std::stoi(text, nullptr, 0);
    } catch (...) {
        return -1;
    }
}

// Takes hex pairs with or without colons between them; a single digit left at the end is ignored.
// Text that is not hex makes stoi throw, which is not caught here.
std::vector<uint8_t> HexBytes(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        if (hex[i] == ':') {
            // Stepping back one makes the loop's += 2 land just behind the colon. For "0a:1b" the
            // colon is met at i = 2, i becomes 1, then 3, and "1b" is read next.
            --i;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

}  // namespace

bool PrivateNetwork::Create(const std::string& tag, std::string* error)
{
    // Checked before anything is created, so an unprivileged run gets a plain reason and leaves
    // nothing behind.
    if (geteuid() != 0) {
        if (error)
            *error = "network namespaces need root here";
        return false;
    }
    if (!m_namespace.Create(tag, error))
        return false;
    const std::string cidr = std::string(BROADCAST_SENDER_ADDRESS) + "/24";
    return m_namespace.AddVethPair(SENDER_VETH, cidr, nullptr, "vne1", "10.201.0.2/24", error) &&
           m_namespace.Ip({"addr", "add", std::string(OLA_E131_INTERFACE_ADDRESS) + "/32", "dev", SENDER_VETH},
                          error) &&
           RunToEnd(Inside({"sysctl", "-q", "-w", "net.ipv4.conf.all.route_localnet=1",
                            std::string("net.ipv4.conf.") + SENDER_VETH + ".route_localnet=1"}),
                    error) == 0;
}

// Puts the namespace's command prefix in front of args; with empty args the result is the bare
// prefix, which OlaReceiver::Start hands on.
std::vector<std::string> PrivateNetwork::Inside(const std::vector<std::string>& args) const
{
    std::vector<std::string> full = m_namespace.ExecPrefix();
    full.insert(full.end(), args.begin(), args.end());
    return full;
}

bool PrivateNetwork::RunInside(const std::function<void()>& work, std::string* error)
{
    return m_namespace.RunInside(work, error);
}

UdpReceiver::~UdpReceiver()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// The socket is created on a thread inside the namespace and belongs to that namespace from then
// on, so Receive can later use it from any thread.
bool UdpReceiver::Open(PrivateNetwork& network, const std::string& address, uint16_t port, std::string* error)
{
    std::string problem;
    const bool entered = network.RunInside(
        [&] {
            m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            const int on = 1;
            ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            ::setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
            // Beyond the system's limit where the test may (root), else as much as it allows.
            const int buffer = 16 << 20;
            if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0)
                ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_port = htons(port);
            // The result is not looked at: address has to be a dotted IPv4 address, not a host
            // name.
            inet_pton(AF_INET, address.c_str(), &local.sin_addr);
            if (::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
                problem = "cannot bind the test receiver to " + address + ":" + std::to_string(port);
                ::close(m_fd);
                // Marks the receiver as closed, so that the destructor does not close the same
                // descriptor number again and Receive returns false at once.
                m_fd = -1;
            }
        },
        error);
    // The bind message is handed over only when the namespace was entered; otherwise error keeps
    // the reason RunInside gave.
    if (entered && m_fd < 0 && error)
        *error = problem;
    return entered && m_fd >= 0;
}

bool UdpReceiver::Receive(std::vector<uint8_t>& datagram, int timeoutMs)
{
    int64_t arrivalNs = 0;
    return Receive(datagram, arrivalNs, timeoutMs);
}

bool UdpReceiver::Receive(std::vector<uint8_t>& datagram, int64_t& arrivalNs, int timeoutMs)
{
    pollfd p{m_fd, POLLIN, 0};
    // A timeout (0) and a poll error (-1) both count as no datagram. The descriptor is tested
    // first because poll skips a negative one and would just sit out the whole timeout.
    if (m_fd < 0 || ::poll(&p, 1, timeoutMs) != 1)
        return false;
    // Room for one datagram of up to 2048 bytes; recvmsg cuts a longer one to that size. The
    // vector is shrunk to the real length below.
    datagram.resize(2048);
    iovec io{datagram.data(), datagram.size()};
    // The kernel writes a cmsghdr at the start of this buffer, so it needs that type's alignment,
    // which a plain char array does not promise.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(m_fd, &message, 0);
    if (got < 0)
        return false;
    // An empty datagram is still a datagram: it gives an empty vector and true.
    datagram.resize(static_cast<std::size_t>(got));
    arrivalNs = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec stamp;
            // Copied out rather than read through a cast pointer, because CMSG_DATA is not
            // guaranteed to be aligned for a timespec.
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            // Widened to 64 bits before multiplying; 2 s and 5 ns become 2000000005.
            arrivalNs = static_cast<int64_t>(stamp.tv_sec) * 1'000'000'000 + stamp.tv_nsec;
        }
    }
    return true;
}

OlaReceiver::~OlaReceiver()
{
    // olad is stopped before its configuration folder is removed, as it works out of that folder
    // while it runs.
    m_olad.Stop();
    RemoveTree(m_folder + "/ola");
}

bool OlaReceiver::Start(const PrivateNetwork& network, const std::string& folder,
                        const std::vector<std::string>& portPatches, std::string* error)
{
    OlaPlugins plugins;
    // Both plugins get a configuration text, so Launch enables both and waits for both.
    plugins.e131 = std::string("enabled = true\nip = ") + PrivateNetwork::OLA_E131_INTERFACE_ADDRESS + "\n";
    plugins.artnet = std::string("enabled = true\nip = ") + PrivateNetwork::RECEIVER_ADDRESS +
                     "\nuse_loopback = true\nalways_broadcast = true\nnet = 0\nsubnet = 0\n";
    return Launch(network.Inside({}), folder, plugins, portPatches, error);
}

bool OlaReceiver::StartArtNet(const std::vector<std::string>& inside, const std::string& folder,
                              const std::string& address, int subnet, const std::vector<std::string>& portPatches,
                              std::string* error)
{
    // e131 stays empty, which makes Launch write a disabled E1.31 configuration and leave that
    // plugin out of its readiness test.
    OlaPlugins plugins;
    plugins.artnet = "enabled = true\nip = " + address + "\nnet = 0\nsubnet = " + std::to_string(subnet) + "\n";
    return Launch(inside, folder, plugins, portPatches, error);
}

bool OlaReceiver::Launch(const std::vector<std::string>& inside, const std::string& folder, const OlaPlugins& plugins,
                         const std::vector<std::string>& portPatches, std::string* error)
{
    // Kept before anything can fail: Inside and FetchLevels need both values, and the destructor
    // takes the folder to remove from m_folder.
    m_inside = inside;
    m_folder = folder;
    const passwd* olad = getpwnam("olad");
    if (!olad) {
        if (error)
            *error = "no olad user: is the ola package installed?";
        return false;
    }
    const std::string config = folder + "/ola";
    ::mkdir(config.c_str(), 0755);
    ::chmod(folder.c_str(), 0755);  // olad must reach its configuration inside the test folder
    // Each write is attempted even after one has failed, and the outcome is judged once below,
    // before olad is started.
    bool written = true;
    for (const char* plugin : DISABLED_OLA_PLUGINS)
        written &= WriteText(config + "/ola-" + plugin + ".conf", "enabled = false\n");
    written &= WriteText(config + "/ola-e131.conf", plugins.e131.empty() ? "enabled = false\n" : plugins.e131);
    // Written without the fallback used for E1.31, because both start functions fill it in. A
    // caller that left it empty would also wait in vain, since readiness always asks for ArtNet.
    written &= WriteText(config + "/ola-artnet.conf", plugins.artnet);
    std::string patches;
    for (const std::string& p : portPatches)
        patches += p + "\n";
    written &= WriteText(config + "/ola-port.conf", patches);
    // The script lies beside the ola folder, not in it: it is run by the test itself, not by olad,
    // and so keeps its owner in the chown below.
    written &= WriteText(folder + "/fetch_dmx.py", FETCH_SCRIPT);
    if (!written) {
        if (error)
            *error = "cannot write olad's configuration in " + config;
        return false;
    }
    // Must come after the files are written, so that they too pass to the olad user, and before
    // olad starts under that user.
    RunToEnd({"chown", "-R", std::to_string(olad->pw_uid) + ":" + std::to_string(olad->pw_gid), config});

    // setpriv execs olad in place, so the pid we hold is olad's own and stopping it is exact.
    const std::vector<std::string> args =
        Inside({"setpriv", "--reuid=" + std::to_string(olad->pw_uid), "--regid=" + std::to_string(olad->pw_gid),
                "--clear-groups", "olad", "-c", config, "--no-http", "--no-register-with-dns-sd", "-l", "3"});
    if (!m_olad.Start(args, folder + "/olad.log", {"HOME=" + config}, error))
        return false;

    const auto deadline = Clock::now() + std::chrono::seconds(15);
    std::string info;
    // Ready means that the device list names each enabled plugin; a merely answering olad may not
    // have brought its plugins up yet.
    const auto ready = [&] {
        return (plugins.e131.empty() || info.find("E1.31") != std::string::npos) &&
               info.find("ArtNet") != std::string::npos;
    };
    // Also ends when olad exits, so a bad configuration is reported with its log straight away
    // instead of after 15 seconds.
    while (Clock::now() < deadline && m_olad.Running()) {
        info.clear();
        if (RunToEnd(Inside({"ola_dev_info"}), &info) == 0 && ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (error)
        *error = "olad did not become ready: " + info + "\nolad log:\n" + m_olad.Log();
    return false;
}

std::vector<std::string> OlaReceiver::Inside(const std::vector<std::string>& args) const
{
    std::vector<std::string> full = m_inside;
    full.insert(full.end(), args.begin(), args.end());
    return full;
}

// Each call runs the Python client once and reads its printed line. A failed fetch prints ERROR
// instead of LEVELS, so the missing marker gives false even if the script exits with 0.
bool OlaReceiver::FetchLevels(int universe, std::vector<uint8_t>& levels, std::string* error)
{
    std::string output;
    const int code =
        RunToEnd(Inside({"/usr/bin/python3", m_folder + "/fetch_dmx.py", std::to_string(universe)}), &output);
    const std::size_t at = output.find("LEVELS ");
    if (code != 0 || at == std::string::npos) {
        if (error)
            *error = "reading universe " + std::to_string(universe) + " from olad failed: " + output;
        return false;
    }
    // 7 is the length of "LEVELS ". From "LEVELS 0,255,7" the values 0, 255 and 7 remain; a
    // universe without data leaves an empty line and so an empty levels vector.
    std::string line = output.substr(at + 7);
    line = line.substr(0, line.find('\n'));
    levels.clear();
    for (const std::string& value : Split(line, ','))
        if (!value.empty())
            levels.push_back(static_cast<uint8_t>(std::stoi(value)));
    return true;
}

// Fetches at least once, even with a timeout of 0. A fetch that fails ends the wait at once with
// false and leaves last untouched; a timeout also gives false, but last then holds the levels
// fetched last.
bool OlaReceiver::WaitForLevels(int universe, const std::vector<uint8_t>& expected, int timeoutMs,
                                std::vector<uint8_t>* last, std::string* error)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<uint8_t> levels;
    do {
        if (!FetchLevels(universe, levels, error))
            return false;
        if (levels == expected)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    if (last)
        *last = levels;
    return levels == expected;
}

PacketCapture::~PacketCapture()
{
    m_tshark.Stop(2);
}

bool PacketCapture::Start(PrivateNetwork& network, const std::string& interface, const std::string& folder,
                          std::string* error)
{
    return Start(network, interface, folder,
                 interface == "lo" ? PrivateNetwork::RECEIVER_ADDRESS : PrivateNetwork::BROADCAST_ADDRESS, error);
}

bool PacketCapture::Start(PrivateNetwork& network, const std::string& interface, const std::string& folder,
                          const std::string& probeAddress, std::string* error)
{
    m_probeAddress = probeAddress;
    // The interface name is part of the file name, so captures on different interfaces can share
    // one folder.
    m_file = folder + "/capture-" + interface + ".pcapng";
    // The filter lets probes in beside the two protocol ports, as they must show up to prove the
    // capture live. -P prints a summary line per packet although -w is writing a file, and -l
    // flushes each line; PacketsTaken and ProbeTaken depend on both.
    const std::vector<std::string> args = network.Inside(
        {"tshark", "-i", interface, "-f",
         "udp port 5568 or udp port 6454 or udp dst port " + std::to_string(PROBE_PORT), "-l", "-P", "-w", m_file});
    if (!m_tshark.Start(args, folder + "/tshark-" + interface + ".log", {}, error))
        return false;
    if (!m_tshark.WaitForLog("Capturing on", 15000)) {
        if (error)
            *error = "tshark did not start capturing: " + m_tshark.Log();
        return false;
    }
    // tshark says it captures a moment before packets really reach it: probe until one shows.
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (!ProbeTaken()) {
        if (Clock::now() >= deadline || !SendProbe(network, interface, error)) {
            // SendProbe may already have given its own reason, which is kept; the general message
            // is for a deadline that passed without one.
            if (error && error->empty())
                *error = "tshark never saw a probe: " + m_tshark.Log();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// tshark prints one summary line per packet taken, as it takes it:
//   "1 0.000000000 127.0.0.2 → 127.0.0.1 UDP 680 5568 → 5568 Len=638"; a probe's ends "→ 9 Len=14".
// Only whole lines count: a line tshark is still writing may not show its probe mark yet.
std::size_t PacketCapture::PacketsTaken() const
{
    std::string text = m_tshark.Log();
    // Cuts the text behind its last newline: "one\ntw" becomes "one\n", and a log without a
    // newline counts as empty.
    text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    std::istringstream log(text);
    std::size_t n = 0;
    for (std::string line; std::getline(log, line);)
        if (line.find(" \u2192 ") != std::string::npos && line.find(PROBE_MARK) == std::string::npos)
            ++n;
    return n;
}

std::size_t PacketCapture::PacketsInFile() const
{
    // A file still being written reads up to its last whole packet (tshark then says it was cut
    // short, which does not matter here).
    std::string output;
    // Prints one destination port per packet. The loop below takes only lines that start with a
    // digit, which leaves out tshark's own messages, and drops the probes' port 9.
    RunToEnd({"tshark", "-r", m_file, "-T", "fields", "-e", "udp.dstport"}, &output);
    std::istringstream lines(output);
    std::size_t n = 0;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) && line != std::to_string(PROBE_PORT))
            ++n;
    return n;
}

// Looks through the whole log, unfinished line included; that does no harm here, because a mark
// that is there at all proves a probe was taken.
bool PacketCapture::ProbeTaken() const
{
    return m_tshark.Log().find(PROBE_MARK) != std::string::npos;
}

bool PacketCapture::SendProbe(PrivateNetwork& network, const std::string& interface, std::string* error)
{
    bool sent = false;
    const bool entered = network.RunInside(
        [&] {
            // Made inside the namespace so that the probe leaves through its interfaces.
            // SO_BROADCAST is needed because the probe address may be a broadcast one, which
            // sendto otherwise refuses, and SO_BINDTODEVICE ties the probe to the captured
            // interface whatever the routes say.
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            const int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
            ::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, interface.c_str(), static_cast<socklen_t>(interface.size()));
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(PROBE_PORT);
            inet_pton(AF_INET, m_probeAddress.c_str(), &to.sin_addr);
            const char probe[] = "capture probe";
            // sizeof counts the closing zero byte, so 13 characters make the 14 bytes that tshark
            // shows as Len=14.
            sent = ::sendto(fd, probe, sizeof probe, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0;
            ::close(fd);
        },
        error);
    if (entered && !sent && error)
        *error = "cannot send a capture probe on " + interface;
    return entered && sent;
}

bool PacketCapture::Stop(std::size_t expected, std::vector<CapturedPacket>& packets, std::string* error)
{
    // One deadline of 10 seconds covers both waits below. Running out of it is not an error: the
    // capture is decoded as it is, so the caller has to compare the number of packets with what it
    // expected.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (PacketsTaken() < expected && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // tshark prints a packet before its buffered file holds it; on a loaded machine the end of the
    // capture could come between the two and cut it from the file: wait until the file has them.
    while (PacketsInFile() < expected && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // tshark writes what it holds and ends on SIGINT.
    m_tshark.Stop(2, 10000);
    // The order is fixed: the loop below reads the columns by position, v[0] to v[17]. A new field
    // belongs at the end, or the later indexes must move with it.
    const std::vector<std::string> fields = {
        "frame.time_epoch",
        "udp.length",
        "ip.src",
        "ip.dst",
        "udp.srcport",
        "udp.dstport",
        "_ws.malformed",
        "acn.cid",
        "acn.dmx.universe",
        "acn.dmx.seq_number",
        "acn.dmx.priority",
        "acn.dmx.count",
        "acn.dmx.source_name",
        "artnet.header.opcode",
        "artnet.output.universe",
        "artnet.output.length",
        "artnet.output.sequence",
        "udp.payload",
    };
    // The heuristic option makes tshark try its ACN dissector on UDP packets, and occurrence=f
    // keeps only a field's first value, so that each field fills exactly one column.
    std::vector<std::string> args = {
        "tshark", "-r",     m_file, "--enable-heuristic", "acn", "-o",          "acn.dmx_enable:TRUE",
        "-T",     "fields", "-E",   "separator=;",        "-E",  "occurrence=f"};
    for (const std::string& f : fields) {
        args.push_back("-e");
        args.push_back(f);
    }
    std::string output;
    if (RunToEnd(args, &output) != 0) {
        if (error)
            *error = "tshark could not read " + m_file + ": " + output;
        return false;
    }
    // Emptied only once tshark has read the file, so a failed call leaves the caller's packets as
    // they were.
    packets.clear();
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const std::vector<std::string> v = Split(line, ';');
        if (v.size() != fields.size())
            continue;  // tshark's own notes ("Running as user ...")
        CapturedPacket p;
        // Probes passed the capture filter too and are left out here, in line with both packet
        // counts.
        if (ToInt(v[5]) == PROBE_PORT)
            continue;
        p.time = std::stod(v[0]);
        // udp.length includes the 8-byte UDP header: 646 there means a payload of 638 bytes.
        p.udpPayloadLength = ToInt(v[1]) - 8;
        p.source = v[2];
        p.destination = v[3];
        p.srcPort = ToInt(v[4]);
        p.dstPort = ToInt(v[5]);
        // The column has text only when a dissector raised the mark, so its being non-empty is the
        // answer.
        p.malformed = !v[6].empty();
        p.cid = v[7];
        p.universe = ToInt(v[8]);
        p.sequence = ToInt(v[9]);
        p.priority = ToInt(v[10]);
        p.slotCount = ToInt(v[11]);
        p.sourceName = v[12];
        p.opcode = ToInt(v[13]);
        p.portAddress = ToInt(v[14]);
        p.artLength = ToInt(v[15]);
        p.artSequence = ToInt(v[16]);
        p.payload = HexBytes(v[17]);
        packets.push_back(std::move(p));
    }
    return true;
}

// Lists at most eight differing slots, numbered from 1. Slots beyond the shorter vector show only
// in the two sizes: {1,2,3} against {1,9} gives "expected 3 levels, got 2; slot 2: expected 2 got
// 9".
std::string DescribeDifference(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& got)
{
    std::ostringstream text;
    text << "expected " << expected.size() << " levels, got " << got.size();
    int shown = 0;
    for (std::size_t i = 0; i < std::min(expected.size(), got.size()) && shown < 8; ++i) {
        if (expected[i] != got[i]) {
            // The casts to int make the levels print as numbers; a uint8_t would be written as a
            // character.
            text << "; slot " << i + 1 << ": expected " << int(expected[i]) << " got " << int(got[i]);
            ++shown;
        }
    }
    return text.str();
}

}  // namespace enginetest
