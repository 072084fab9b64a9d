// The installed console and a peer on a network of their own, for runs that listen to the
// console's network feedback with real programs on the peer (oscdump, tshark).
#pragma once

#include "netsvc/testkit/TestNetworkNamespace.h"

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

}  // namespace consoletest
