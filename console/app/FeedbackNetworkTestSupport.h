// The installed console and a peer on a network of their own, for runs that listen to the
// console's network feedback with real programs on the peer (oscdump, tshark).
#pragma once

#include "console/app/ConsoleRunTestSupport.h"
#include "console/setup/NetworkSetup.h"
#include "netsvc/testkit/TestNetworkNamespace.h"

#include <cstdio>
#include <string>
#include <vector>

namespace consoletest {

// The console and a peer in namespaces of their own (console 10.77.5.1, peer 10.77.5.2, a router
// 10.77.5.254 that is never there), the peer in the console's neighbour table.
struct FeedbackNetwork {
    netsvc::testing::TestNetworkNamespace console;
    netsvc::testing::TestNetworkNamespace peer;
    bool Create(std::string* error)
    {
        return console.Create("fbc", error) && peer.Create("fbp", error) &&
               console.AddVethPair("con0", "10.77.5.1/24", &peer, "peer0", "10.77.5.2/24", error) &&
               console.Ip({"route", "add", "default", "via", "10.77.5.254", "dev", "con0"}, error) &&
               console.Ip(
                   {"neigh", "replace", "10.77.5.2", "lladdr", "02:00:00:00:00:09", "dev", "con0", "nud", "permanent"},
                   error);
    }
    // A program run in the peer's namespace, in the background.
    bool StartInPeer(netsvc::testing::BackgroundProgram& program, const std::vector<std::string>& args,
                     const std::string& log)
    {
        std::vector<std::string> all = peer.ExecPrefix();
        all.insert(all.end(), args.begin(), args.end());
        return program.Start(all, log);
    }
    // oscdump on the peer, listening on the console's OSC feedback port once this returns true.
    bool StartOscDump(netsvc::testing::BackgroundProgram& dump, const std::string& log)
    {
        return StartInPeer(dump, {"oscdump", "-L", std::to_string(DEFAULT_OSC_SEND_PORT)}, log) &&
               WaitFor([&] { return PeerHasUdpPort(DEFAULT_OSC_SEND_PORT); }, 20000);
    }
    bool PeerHasUdpPort(int port)
    {
        std::vector<std::string> args = peer.ExecPrefix();
        args.insert(args.end(), {"ss", "-uanH", "sport = :" + std::to_string(port)});
        std::string sockets;
        return netsvc::testing::RunProgram(args, &sockets) == 0 &&
               sockets.find(":" + std::to_string(port) + " ") != std::string::npos;
    }
    // The prefix that starts the console in its own namespace.
    std::vector<std::string> ConsolePrefix() const { return {"/usr/bin/env", "ip", "netns", "exec", console.Name()}; }
};

// The network setup with the network and its OSC feedback on, on the default ports, written into
// the ApplData folder for the run and removed when this goes.
struct OscFeedbackSetup {
    explicit OscFeedbackSetup(const std::string& applData) : path(NetworkSetupPath(applData))
    {
        NetworkSetup setup{};
        setup.networkMode = NETWORK_MODE_ENABLED;
        setup.oscSendPort = DEFAULT_OSC_SEND_PORT;
        setup.oscReceivePort = DEFAULT_OSC_RECEIVE_PORT;
        setup.oscFlags = DEFAULT_OSC_FLAGS;
        written = WriteNetworkSetup(setup, applData);
    }
    ~OscFeedbackSetup() { std::remove(path.c_str()); }
    OscFeedbackSetup(const OscFeedbackSetup&) = delete;
    OscFeedbackSetup& operator=(const OscFeedbackSetup&) = delete;
    std::string path;
    bool written = false;
};

}  // namespace consoletest
