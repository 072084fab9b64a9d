#pragma once
// How the console starts its show-transfer companions: Packetpost to send a show to a peer
// console, Packetdock to take one a peer offers. Both start from the install folder with an
// argument array (no shell), detached in a session of their own with their standard streams on
// /dev/null, and report to the console's UI thread as WM_SHOW_TRANSFER_RESULT.
#include <cstdint>
#include <string>
#include <sys/types.h>

struct ShowTransferLaunch {
    std::string installFolder;  // where Packetpost and Packetdock are
    uint32_t uiThreadId = 0;    // the console's UI thread, whose message port takes the results
    std::string peerAddress;    // the peer console, dotted IPv4
    std::string pathFormat;     // the shows folder, "/%s.bvw" (Windows-1252, as the records hold it)
};

// Starts Packetpost for showName (Windows-1252) with the size of its show file (0 when it is
// missing, the low 32 bits of a larger one) and showAction. The pid of the started program goes to
// started; false when it could not start (LastError says why).
bool StartShowSender(const ShowTransferLaunch& launch, const std::string& showName, int32_t showAction,
                     pid_t* started = nullptr);

// Starts Packetdock for the show the peer offered (offeredName; empty takes any name).
bool StartShowReceiver(const ShowTransferLaunch& launch, const std::string& offeredName, pid_t* started = nullptr);
