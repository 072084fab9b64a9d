#pragma once
// Real peers for the network engines' tests, all inside a private network namespace so that
// nothing the engines send (broadcasts included) leaves the machine:
//   PrivateNetwork  the namespace, its loopback and one veth pair;
//   OlaReceiver     OLA's olad as sACN and Art-Net receiver, run as the unprivileged olad user
//                   with its own configuration, read back through OLA's Python client;
//   PacketCapture   tshark capturing on one interface, decoded with its E1.31 and Art-Net
//                   dissectors.
// Every process is stopped by its pid and every file removed when its object goes, also when a
// test fails.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engines/testsupport/TestProcess.h"
#include "netsvc/testkit/TestNetworkNamespace.h"

namespace enginetest {

class PrivateNetwork {
public:
    // Addresses inside the namespace. The engines send from SENDER_ADDRESS on the loopback (OLA
    // holds the protocol ports on every address, so the engine's own bind must be to another
    // one); OLA's E1.31 side needs an interface that is not the loopback: the veth end
    // OLA_E131_INTERFACE_ADDRESS, reached through route_localnet. The veth pair also carries
    // the directed broadcast BROADCAST_ADDRESS from BROADCAST_SENDER_ADDRESS.
    static constexpr const char* RECEIVER_ADDRESS = "127.0.0.1";
    static constexpr const char* SENDER_ADDRESS = "127.0.0.2";
    static constexpr const char* OLA_E131_INTERFACE_ADDRESS = "127.0.1.1";
    static constexpr const char* BROADCAST_SENDER_ADDRESS = "10.201.0.1";
    static constexpr const char* BROADCAST_ADDRESS = "10.201.0.255";
    static constexpr const char* SENDER_VETH = "vne0";

    // False with the reason when namespaces cannot be made here (not root, no ip netns).
    bool Create(const std::string& tag, std::string* error);
    const std::string& Name() const { return m_namespace.Name(); }
    // args run inside the namespace.
    std::vector<std::string> Inside(const std::vector<std::string>& args) const;
    // Runs work on a thread inside the namespace (sockets made there stay there).
    bool RunInside(const std::function<void()>& work, std::string* error);

private:
    netsvc::testing::TestNetworkNamespace m_namespace;
};

class OlaReceiver {
public:
    ~OlaReceiver();

    // Starts olad inside the network with only its E1.31 and Art-Net plugins, configuration in
    // folder/ola, and the input ports patched as portPatches says ("11-1-I-0 = 5": E1.31 input
    // port 0 to universe 5, which then listens to sACN universe 5; "2-1-I-0 = 1": Art-Net input
    // port 0 to universe 1, listening to port address 1). Returns once both plugins run.
    bool Start(const PrivateNetwork& network, const std::string& folder, const std::vector<std::string>& portPatches,
               std::string* error);
    // olad with its Art-Net plugin alone, on the interface of address inside another network (inside:
    // the command prefix that runs a program there), net 0 and this subnet; patches as above.
    bool StartArtNet(const std::vector<std::string>& inside, const std::string& folder, const std::string& address,
                     int subnet, const std::vector<std::string>& portPatches, std::string* error);

    // The 512 levels olad holds for universe (empty until a source sent any).
    bool FetchLevels(int universe, std::vector<uint8_t>& levels, std::string* error);
    // Polls until the universe holds expected; false after timeoutMs. last gets what it held.
    bool WaitForLevels(int universe, const std::vector<uint8_t>& expected, int timeoutMs, std::vector<uint8_t>* last,
                       std::string* error);
    std::string Log() const { return m_olad.Log(); }

private:
    // Each plugin's configuration text; an empty one is disabled (and not waited for).
    struct OlaPlugins {
        std::string e131;
        std::string artnet;
    };
    bool Launch(const std::vector<std::string>& inside, const std::string& folder, const OlaPlugins& plugins,
                const std::vector<std::string>& portPatches, std::string* error);
    std::vector<std::string> Inside(const std::vector<std::string>& args) const;

    TestProcess m_olad;
    std::vector<std::string> m_inside;
    std::string m_folder;
};

// One captured datagram, decoded.
struct CapturedPacket {
    double time = 0;  // capture timestamp, seconds since the epoch
    int udpPayloadLength = 0;
    std::string source;  // "a.b.c.d"
    std::string destination;
    int srcPort = 0, dstPort = 0;
    bool malformed = false;  // a dissector marked the packet malformed
    // sACN
    std::string cid;
    int universe = -1, sequence = -1, priority = -1, slotCount = -1;
    std::string sourceName;
    // Art-Net
    int opcode = -1, portAddress = -1, artLength = -1, artSequence = -1;
    std::vector<uint8_t> payload;  // the UDP payload
};

class PacketCapture {
public:
    ~PacketCapture();
    // Captures UDP ports 5568 and 6454 on interface inside the network into folder; returns
    // once a probe datagram (UDP port 9, left out of the decoded packets) has shown up in the
    // capture, so that nothing the test sends afterwards can come before the capture is live.
    bool Start(PrivateNetwork& network, const std::string& interface, const std::string& folder, std::string* error);
    // The same, the probes sent to probeAddress: an interface of another network than the
    // namespace's own veth pair (a link to a second namespace).
    bool Start(PrivateNetwork& network, const std::string& interface, const std::string& folder,
               const std::string& probeAddress, std::string* error);
    // Waits until the capture has taken at least expected packets (at most 10 s: the capture
    // holds packets back a little before it writes them), ends it and decodes it.
    bool Stop(std::size_t expected, std::vector<CapturedPacket>& packets, std::string* error);

private:
    // The test's own packets taken so far, probes left out.
    std::size_t PacketsTaken() const;
    // The test's packets the capture file holds so far, probes left out.
    std::size_t PacketsInFile() const;
    bool ProbeTaken() const;
    bool SendProbe(PrivateNetwork& network, const std::string& interface, std::string* error);

    TestProcess m_tshark;
    std::string m_probeAddress;
    std::string m_file;
};

// A plain UDP socket of the test inside the network, bound to one address and port, that takes
// the engine's packets in place of a receiver (sharing the port as the engines do). The kernel
// stamps every datagram as it arrives (SO_TIMESTAMPNS), and the receive buffer holds minutes of
// frames, so neither the stamps nor the count depend on when the test gets to read them.
class UdpReceiver {
public:
    ~UdpReceiver();
    bool Open(PrivateNetwork& network, const std::string& address, uint16_t port, std::string* error);
    // The next datagram within timeoutMs; false when none came.
    bool Receive(std::vector<uint8_t>& datagram, int timeoutMs);
    // The same, with the kernel's arrival time (CLOCK_REALTIME, ns; 0 when none was given).
    bool Receive(std::vector<uint8_t>& datagram, int64_t& arrivalNs, int timeoutMs);

private:
    int m_fd = -1;
};

// The levels as text "slot:level" of the first differences, for failure messages.
std::string DescribeDifference(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& got);

}  // namespace enginetest
