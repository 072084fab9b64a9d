#pragma once
// The console's network settings: one record of 12,396 bytes, kept whole as NetworkSetup.bin in the
// user's System\ApplData folder, edited by the network page, read field by field by the network
// service (the OSC fields when it opens), the feedback, the remote control and the raw packets.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/setup/NetworkServiceLink.h"
#include "netsvc/NetworkOpenFlags.h"

inline constexpr int32_t NETWORK_MODE_DISABLED = 0;
inline constexpr int32_t NETWORK_MODE_ENABLED = 3;

// oscFlags: the feedback switch and the OSC destination (the network page sets one of the three).
inline constexpr uint32_t NETSETUP_FEEDBACK = 0x80;

inline constexpr int32_t DEFAULT_OSC_SEND_PORT = 9490;
inline constexpr int32_t DEFAULT_OSC_RECEIVE_PORT = 9491;
inline constexpr uint32_t DEFAULT_OSC_FLAGS = NETSETUP_FEEDBACK | NETOPEN_OSC_BROADCAST;

inline constexpr int NETWORK_MACHINES = 256;
inline constexpr int NETWORK_ADDRESS_TEXT = 24;

struct NetworkSetup {
    int32_t networkMode;                          // NETWORK_MODE_*
    int32_t networkOpen;                          // 1 while the console network is open
    int32_t reserved8;                            // written 0
    int32_t rawTriggerMode;                       // bit 0: a datagram on the console's own port runs GO
    int32_t remoteControlMode;                    // 0 off, 1 basic, 2 full
    int32_t reserved20;                           // written 0
    int32_t adapterIndex;                         // in the network service's adapter list
    int32_t oscSendPort;                          // low 16 bits used
    int32_t oscReceivePort;                       // low 16 bits used
    uint32_t oscFlags;                            // NETSETUP_FEEDBACK, NETOPEN_OSC_*
    char oscTargetAddress[NETWORK_ADDRESS_TEXT];  // IPv4 text of the unicast destination
    int32_t reserved64;
    char reserved68[NETWORK_ADDRESS_TEXT];
    int32_t machineCount;  // 0 to 256
    int32_t reserved96;    // written 0
    char machineAddresses[NETWORK_MACHINES][NETWORK_ADDRESS_TEXT];
    int32_t machineCountCopy;
    int32_t reserved6248;  // written 0
    char machineAddressesCopy[NETWORK_MACHINES][NETWORK_ADDRESS_TEXT];
};
static_assert(sizeof(NetworkSetup) == 12396);
static_assert(offsetof(NetworkSetup, adapterIndex) == 24 && offsetof(NetworkSetup, oscSendPort) == 28 &&
              offsetof(NetworkSetup, oscReceivePort) == 32 && offsetof(NetworkSetup, oscFlags) == 36 &&
              offsetof(NetworkSetup, oscTargetAddress) == 40 && offsetof(NetworkSetup, reserved64) == 64 &&
              offsetof(NetworkSetup, machineCount) == 92 && offsetof(NetworkSetup, machineAddresses) == 100 &&
              offsetof(NetworkSetup, machineCountCopy) == 6244 && offsetof(NetworkSetup, reserved6248) == 6248 &&
              offsetof(NetworkSetup, machineAddressesCopy) == 6252);

// The older file: no OSC fields, the machine tables from offset 28.
inline constexpr size_t OLD_NETWORK_SETUP_BYTES = 12332;
inline constexpr char NETWORK_SETUP_FILE[] = "NetworkSetup.bin";
inline constexpr char NETWORK_ERROR_TEXT[] = "    NETWORK ERROR !";
inline constexpr int NETWORK_ERROR_SHOW_MS = 700;

// The main dialog's status word: network on, and the network state bits cleared with it.
inline constexpr uint64_t STATUS_NETWORK_ON = 0x8000;
inline constexpr uint64_t STATUS_NETWORK_STATE = 0x70000;

// The console network's state of this run, beside its settings.
struct ConsoleNetworkState {
    // 1 when the start dialog found the console's ports free and an adapter; every network
    // function of the console tests it first.
    std::atomic<int32_t> NetworkAvailable{0};
};
ConsoleNetworkState& ConsoleNetwork();

// The path of the file in folder (the user's System\ApplData).
std::string NetworkSetupPath(const std::string& folder);

// Writes the whole record through a temporary file, flushed to the disk and renamed over the old
// one, so that a failure or a kill at any moment leaves the old file whole. Texts are cut at their
// fields. False on any failure.
bool WriteNetworkSetup(const NetworkSetup& setup, const std::string& folder);

// Reads a file of the older layout into setup (bytes the file lacks read as zero) and gives the
// fields it has no place for their defaults: ports 9490 and 9491, feedback on with broadcast, zero
// in offsets 40 to 91. False when the file cannot be read; setup is then unchanged.
bool ConvertOldNetworkSetup(const std::string& path, NetworkSetup& setup);

// The start-up load: a missing file is written cleared, an older one converted and rewritten, then
// the first 12,396 bytes are read. Whatever fails leaves the record cleared (network disabled).
// True when the record came from or went to the file.
bool LoadNetworkSetup(NetworkSetup& setup, const std::string& folder);

// Whether the feedback goes out: the network is usable and the page's switch is on.
bool NetworkFeedbackWanted(const NetworkSetup& setup);

class CueTransport;
// The console's transport buttons announce themselves on the network as the setup now stands
// (ConnectNetworkFeedback); called after the start-up opening and after each change of the setup.
// Nothing without a transport.
void ConnectFeedbackFromSetup(CueTransport* transport, const NetworkSetup& setup);

// Opens the console network on the adapter at start-up. True when it is open or not wanted
// (NetworkAvailable clear, networkMode 0). It opens only with a neighbour other than the router in
// the neighbour table and with settings the network service can use (OSC ports allowed, an IPv4
// target for unicast); otherwise networkOpen is 0, "    NETWORK ERROR !" shows for 700 ms and the
// result is false. statusWord (may be null) gets the network-on bit on success.
bool ApplyNetworkSetup(int32_t adapterIndex, NetworkSetup& setup, const NetworkServiceCalls& calls,
                       uint64_t* statusWord);

// The console's start-up step: the load, then the opening on the adapter the record names. The
// remote control is opened by the caller afterwards. True when the network is open or not wanted.
bool StartConsoleNetwork(NetworkSetup& setup, const std::string& folder, const NetworkServiceCalls& calls,
                         uint64_t* statusWord);

// At quit: closes the console network when it is usable, enabled and open (networkOpen 0 and the
// network bits of statusWord cleared when that worked), then writes the record whatever happened.
// True when the record was written.
bool QuitNetwork(NetworkSetup& setup, const std::string& folder, const NetworkServiceCalls& calls,
                 uint64_t* statusWord);
