#pragma once
// For the node manager's tests: the manager and the scripted nodes in two network namespaces
// joined by a veth pair (a second pair on request, for the interface choice), the scripted node
// program, and a tshark capture of the node protocol's ports on the manager's side. Everything
// is removed, and every process stopped by its pid, when its object goes, also when a test fails.
// Making namespaces needs root; without it Create() fails and the test skips.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "netsvc/testkit/TestNetworkNamespace.h"

namespace nodemanager::testing {

class NodeTestNetwork {
public:
    static constexpr const char* MANAGER_LINK = "fm0";
    static constexpr const char* MANAGER_ADDRESS = "10.209.0.1";
    static constexpr const char* NODE_ADDRESS = "10.209.0.2";
    static constexpr const char* SECOND_MANAGER_LINK = "fm1";
    static constexpr const char* SECOND_MANAGER_ADDRESS = "10.209.1.1";

    // links: 1, or 2 for a manager with two interfaces.
    bool Create(const std::string& tag, int links, std::string* error);
    netsvc::testing::TestNetworkNamespace& Manager() { return m_manager; }
    netsvc::testing::TestNetworkNamespace& Nodes() { return m_nodes; }
    // Runs work on a thread inside the manager's namespace (sockets made there stay there).
    bool InManager(const std::function<void()>& work);

private:
    netsvc::testing::TestNetworkNamespace m_manager;
    netsvc::testing::TestNetworkNamespace m_nodes;
};

struct LoggedDatagram {
    bool taken = false;  // false: sent by the node
    int port = 0;        // the node's port
    std::string peer;    // "a.b.c.d:port"
    std::vector<uint8_t> bytes;
};

// scripted_node.py in the nodes' namespace, playing the nodes its JSON script describes.
class ScriptedNode {
public:
    bool Start(NodeTestNetwork& network, const std::string& folder, const std::string& scriptJson, std::string* error);
    std::vector<LoggedDatagram> Log() const;
    // The whole firmware uploads the nodes took, in order: the node's MAC ("00:50:C2:...") and the
    // data of the upload's blocks, 256 bytes each.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> Images() const;
    // Waits until the node has sent at least count datagrams; false after timeoutMs.
    bool WaitForSent(std::size_t count, int timeoutMs) const;

private:
    netsvc::testing::BackgroundProgram m_program;
    std::string m_log;
};

struct CapturedDatagram {
    double time = 0;  // seconds since the capture began
    std::string source, destination;
    int srcPort = 0, dstPort = 0;
    std::vector<uint8_t> payload;
};

// tshark on one of the manager's links, UDP 3330, 3333 and 6454.
class NodeCapture {
public:
    ~NodeCapture();
    // Returns once a probe has shown up in the capture, so nothing sent afterwards is missed.
    bool Start(NodeTestNetwork& network, const std::string& link, const std::string& folder, std::string* error);
    // Waits up to 10 s for expected datagrams from the manager, ends the capture and decodes it; the
    // packets the manager sent (source address the manager's) come first in capture order.
    bool Stop(std::size_t expected, std::vector<CapturedDatagram>& datagrams, std::string* error);

private:
    std::size_t Taken() const;
    netsvc::testing::BackgroundProgram m_tshark;
    std::string m_file;
    std::string m_log;
    NodeTestNetwork* m_network = nullptr;
    std::string m_link;
    std::string m_managerAddress;
};

std::vector<uint8_t> HexBytes(const std::string& hex);

}  // namespace nodemanager::testing
