#pragma once
// The remote-control keypad's language and the subnet test of the consoles' own packets. Both are
// pure: the main dialog keeps the keypad's state between datagrams and acts on the result codes.
#include <cstddef>
#include <cstdint>

inline constexpr int REMOTE_CHANNELS = 512;
// The longest keypad text read; the rest of a longer one is ignored.
inline constexpr size_t REMOTE_COMMAND_MAX_TEXT = 120;
// The longest datagram taken from the remote-control receiver.
inline constexpr size_t REMOTE_COMMAND_BUFFER_BYTES = 256;

// The result codes of a keypad text. The letters give their own (101-127); the channel, level and
// master expressions give 121, 123, 128 and 161-164.
enum RemoteResult : int32_t {
    REMOTE_NOTHING = 0,
    REMOTE_GO = 101,
    REMOTE_PAUSE = 102,
    REMOTE_BACK = 103,
    REMOTE_RESTART = 108,
    REMOTE_LEVEL_SELECTION = 121,  // the level to the remote selection (marked first)
    REMOTE_CLEAR = 122,
    REMOTE_LEVEL_CONSOLE = 123,  // the level to the console's own selection
    REMOTE_SELECT_WITH_LEVEL = 124,
    REMOTE_DESELECT = 125,
    REMOTE_LEVEL_UP = 126,
    REMOTE_LEVEL_DOWN = 127,
    REMOTE_SELECTION_CHANGED = 128,
    REMOTE_SUBMASTER_LEVEL = 161,
    REMOTE_INDEPENDENT_LEVEL = 162,
    REMOTE_SUBMASTER_CHOSEN = 163,
    REMOTE_INDEPENDENT_CHOSEN = 164,
};

// The keypad's context between datagrams.
struct RemoteCommandState {
    int32_t lastChannel;                 // 0-based, -1 when none
    int32_t lastResult;                  // the code of the previous text, stored by the caller
    uint8_t selection[REMOTE_CHANNELS];  // 1 = marked by the remote control
    int32_t chosenMaster;                // submaster 1..16 or independent 1..8
    int32_t levelPercent;                // 0..100

    // Every field zero, then no last channel.
    void Clear();
    // Reads one keypad text (up to its NUL, at most REMOTE_COMMAND_MAX_TEXT characters) into the
    // state and gives its result code; 0 for anything not understood. Numbers are read
    // saturating, so a long one never wraps into a valid channel or master.
    int32_t ParseRemoteChannelCommand(const char* text);
    bool AnySelected() const;
};
static_assert(sizeof(RemoteCommandState) == 528);
static_assert(offsetof(RemoteCommandState, lastChannel) == 0 && offsetof(RemoteCommandState, lastResult) == 4 &&
              offsetof(RemoteCommandState, selection) == 8 && offsetof(RemoteCommandState, chosenMaster) == 520 &&
              offsetof(RemoteCommandState, levelPercent) == 524);

// True when address lies in local's subnet under mask and is neither that subnet's network
// address nor its broadcast address. The texts are dotted IPv4 ("192.168.1.20"); a text that is
// not one (a part over 255, missing, or anything else in it) gives false.
bool IsSameSubnet(const char* address, const char* local, const char* mask);
// The same on addresses in host order.
bool IsSameSubnet(uint32_t address, uint32_t local, uint32_t mask);
// A dotted IPv4 text in host order; false when it is not one.
bool ParseIpv4Text(const char* text, uint32_t& address);
