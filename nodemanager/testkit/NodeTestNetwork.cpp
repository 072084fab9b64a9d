/*
 * Builds a network of two sides joined by veth pairs, runs a Python script as the nodes on one
 * side and captures the traffic with tshark on the other. NodeTestNetwork::Create comes first,
 * because the node and the capture start their programs through the prefix of their side. Results
 * come back through files: the node's log is read afresh on each question, and tshark's printed
 * lines show progress until Stop decodes the capture file. A capture has to be started before the
 * traffic it should see, and Stop has to be told how many manager datagrams to wait for.
 */
#include "nodemanager/testkit/NodeTestNetwork.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace nodemanager::testing {

namespace {

using Clock = std::chrono::steady_clock;
// The probes of NodeCapture::Start go to this port; the capture filter lets them in and Stop drops
// them again. The searches for an arrow followed by 9 in Start and Taken spell out the same
// number, so they must change with it.
constexpr int PROBE_PORT = 9;

std::vector<std::string> Split(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, separator);)
        fields.push_back(field);
    // std::getline gives no field after a final separator, so "a;b;" would come out as two. The
    // added empty one keeps the column count right when the last column is empty; an empty line
    // gives no fields.
    if (!line.empty() && line.back() == separator)
        fields.emplace_back();
    return fields;
}

std::string SourceFolder()
{
    const char* source = std::getenv("BREVANTOR_SOURCE");
    return source ? source : ".";
}

}  // namespace

// Takes pairs with or without colons between them. In "0a:ff" the first pair is read at 0, the
// colon at 2 is stepped over and the second pair is read at 3. A single digit left at the end is
// dropped, and a pair without hex digits makes std::stoi throw.
std::vector<uint8_t> HexBytes(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        if (hex[i] == ':')
            ++i;
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

bool NodeTestNetwork::Create(const std::string& tag, int links, std::string* error)
{
    if (!m_manager.Create(tag + "m", error) || !m_nodes.Create(tag + "n", error))
        return false;
    // Waiting for the carrier matters because datagrams sent before the link is up would be lost
    // and a test would miss them.
    if (!m_manager.AddVethPair(MANAGER_LINK, std::string(MANAGER_ADDRESS) + "/24", &m_nodes, "fn0",
                               std::string(NODE_ADDRESS) + "/24", error) ||
        !m_manager.WaitForCarrier(MANAGER_LINK, error))
        return false;
    // Any count above 1 gives exactly one more link. It has its own subnet, and the node address
    // written here is repeated in NodeCapture::Start, so the two must stay the same.
    if (links > 1 && (!m_manager.AddVethPair(SECOND_MANAGER_LINK, std::string(SECOND_MANAGER_ADDRESS) + "/24", &m_nodes,
                                             "fn1", "10.209.1.2/24", error) ||
                      !m_manager.WaitForCarrier(SECOND_MANAGER_LINK, error)))
        return false;
    return true;
}

bool NodeTestNetwork::InManager(const std::function<void()>& work)
{
    return m_manager.RunInside(work);
}

bool ScriptedNode::Start(NodeTestNetwork& network, const std::string& folder, const std::string& scriptJson,
                         std::string* error)
{
    const std::string script = folder + "/node-script.json";
    // The stream is a temporary, closed at the end of this statement, so the script is completely
    // written before the program that reads it starts.
    std::ofstream(script) << scriptJson;
    m_log = folder + "/node.log";
    std::vector<std::string> args = network.Nodes().ExecPrefix();
    args.insert(args.end(), {"python3", SourceFolder() + "/nodemanager/testkit/scripted_node.py", script, m_log});
    if (!m_program.Start(args, folder + "/node-stderr.log")) {
        if (error)
            *error = "cannot start the scripted node";
        return false;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    for (;;) {
        // The log is opened anew in each round, as it may not exist yet at first. Only a first
        // line of "ready" counts as started; until then the loop goes on for up to ten seconds.
        std::ifstream in(m_log);
        std::string first;
        if (std::getline(in, first) && first == "ready")
            return true;
        if (Clock::now() > deadline) {
            if (error)
                *error = "the scripted node did not start: " + m_program.Log();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::vector<LoggedDatagram> ScriptedNode::Log() const
{
    std::vector<LoggedDatagram> datagrams;
    std::ifstream in(m_log);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = Split(line, '\t');
        // Only lines of four tab-separated fields are datagrams. This passes over the "ready" line
        // and the three-field image lines that Images reads from the same log.
        if (f.size() != 4)
            continue;
        LoggedDatagram d;
        // Any first field other than "in" counts as sent, which is what WaitForSent adds up.
        d.taken = f[0] == "in";
        d.port = std::atoi(f[1].c_str());
        d.peer = f[2];
        d.bytes = HexBytes(f[3]);
        datagrams.push_back(std::move(d));
    }
    return datagrams;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> ScriptedNode::Images() const
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> images;
    std::ifstream in(m_log);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = Split(line, '\t');
        if (f.size() == 3 && f[0] == "image")
            images.emplace_back(f[1], HexBytes(f[2]));
    }
    return images;
}

// The count covers everything sent since the node started, not since this call, so a caller
// waiting for more must add what was there before.
bool ScriptedNode::WaitForSent(std::size_t count, int timeoutMs) const
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The log is checked once before the time is, so even a timeout of 0 can succeed.
    do {
        std::size_t sent = 0;
        for (const LoggedDatagram& d : Log())
            sent += !d.taken;
        if (sent >= count)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    return false;
}

NodeCapture::~NodeCapture()
{
    // Covers a test that leaves before it calls Stop.
    m_tshark.Stop(2);
}

bool NodeCapture::Start(NodeTestNetwork& network, const std::string& link, const std::string& folder,
                        std::string* error)
{
    m_network = &network;
    m_link = link;
    // Kept for Taken, which tells the manager's packets from the answers by this source address.
    m_managerAddress = link == NodeTestNetwork::SECOND_MANAGER_LINK ? NodeTestNetwork::SECOND_MANAGER_ADDRESS
                                                                    : NodeTestNetwork::MANAGER_ADDRESS;
    m_file = folder + "/capture-" + link + ".pcapng";
    m_log = folder + "/tshark-" + link + ".log";
    std::vector<std::string> args = network.Manager().ExecPrefix();
    // With -w alone tshark prints no packet lines; -P brings them back and -l flushes each one.
    // Both the probe loop below and Taken read those lines from the log while the capture runs.
    args.insert(args.end(),
                {"tshark", "-i", link, "-f",
                 "udp port 3330 or udp port 3333 or udp port 6454 or udp dst port " + std::to_string(PROBE_PORT), "-l",
                 "-P", "-w", m_file});
    if (!m_tshark.Start(args, m_log) || !m_tshark.WaitForLog("Capturing on", 15000)) {
        if (error)
            *error = "tshark did not start capturing: " + m_tshark.Log();
        return false;
    }
    // tshark says it captures a moment before packets really reach it: probe until one shows.
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    // The blank after the 9 keeps ports such as 90 or 9000 from matching.
    while (m_tshark.Log().find("\u2192 9 ") == std::string::npos) {
        if (Clock::now() > deadline) {
            if (error)
                *error = "tshark never saw a probe: " + m_tshark.Log();
            return false;
        }
        // The socket is opened inside the manager's side so that the probe leaves over the
        // captured link. Results are not checked, since a probe that fails only costs another
        // round until the deadline.
        network.InManager([&] {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(PROBE_PORT);
            inet_pton(AF_INET, NodeTestNetwork::NODE_ADDRESS, &to.sin_addr);
            // The second link needs the node address of its own subnet; a probe to the first one
            // would not pass the interface being captured.
            if (link == NodeTestNetwork::SECOND_MANAGER_LINK)
                inet_pton(AF_INET, "10.209.1.2", &to.sin_addr);
            const char probe[] = "capture probe";
            ::sendto(fd, probe, sizeof probe, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            ::close(fd);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Summary lines of the manager's packets taken: "3 0.1 10.209.0.1 → 255.255.255.255 UDP 47 3333 → 3333
// Len=5". The nodes' answers are not counted: they come while the manager still sends, and counting
// them would end the capture before its last datagrams were written.
std::size_t NodeCapture::Taken() const
{
    // The arrow after the address picks packets sent by the manager and not those sent to it, and
    // the leading blank stops a longer address from matching by its tail.
    const std::string fromManager = " " + m_managerAddress + " \u2192 ";
    std::string text = m_tshark.Log();
    // tshark may be in the middle of a line, so everything after the last newline is cut off and
    // counted on a later call. With no newline at all, nothing is counted.
    const std::size_t lastLine = text.rfind('\n');
    text.erase(lastLine == std::string::npos ? 0 : lastLine + 1);
    std::istringstream log(text);
    std::size_t n = 0;
    for (std::string line; std::getline(log, line);)
        if (line.find(fromManager) != std::string::npos && line.find("\u2192 9 ") == std::string::npos)
            ++n;
    return n;
}

bool NodeCapture::Stop(std::size_t expected, std::vector<CapturedDatagram>& datagrams, std::string* error)
{
    // Running out of time is not an error here: what was captured is still read and returned, and
    // the caller sees from the number of datagrams that some are missing.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Taken() < expected && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m_tshark.Stop(2, 10000);  // tshark writes what it holds and ends on SIGINT
    std::string output;
    // Each packet gives one line of six columns split by semicolons, in the order the loop below
    // reads them. Only the first occurrence of a field is printed, so a repeated field cannot add
    // to a column.
    const int code = netsvc::testing::RunProgram({"tshark",
                                                  "-r",
                                                  m_file,
                                                  "-T",
                                                  "fields",
                                                  "-E",
                                                  "separator=;",
                                                  "-E",
                                                  "occurrence=f",
                                                  "-e",
                                                  "frame.time_relative",
                                                  "-e",
                                                  "ip.src",
                                                  "-e",
                                                  "ip.dst",
                                                  "-e",
                                                  "udp.srcport",
                                                  "-e",
                                                  "udp.dstport",
                                                  "-e",
                                                  "udp.payload"},
                                                 &output);
    if (code != 0) {
        if (error)
            *error = "tshark could not read " + m_file + ": " + output;
        return false;
    }
    // Cleared only after tshark has read the file, so on failure the caller's list is left as it
    // was.
    datagrams.clear();
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> v = Split(line, ';');
        if (v.size() != 6 || std::atoi(v[4].c_str()) == PROBE_PORT)
            continue;  // tshark's own notes, and the probes
        CapturedDatagram d;
        // Seconds since the first frame in the file, and probes count as frames. Use differences
        // between datagrams; the first one returned need not be at 0.
        d.time = std::atof(v[0].c_str());
        d.source = v[1];
        d.destination = v[2];
        d.srcPort = std::atoi(v[3].c_str());
        d.dstPort = std::atoi(v[4].c_str());
        d.payload = HexBytes(v[5]);
        datagrams.push_back(std::move(d));
    }
    return true;
}

}  // namespace nodemanager::testing
