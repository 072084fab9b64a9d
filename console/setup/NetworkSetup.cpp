/*
 * Loads, converts and saves the console's network record, and opens or closes the network service
 * by it. Start-up loads the record and applies it; quitting closes the network and saves the
 * record. NetworkAvailable gates opening, closing and feedback, but not the file work. Records are
 * cut and zero-filled on their way in and out, so texts in a loaded record end within their
 * fields. The service is reached only through the table of calls passed in, whose members are
 * tested for null before use.
 */
#include "console/setup/NetworkSetup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "console/core/UiWait.h"
#include "platform/AtomicFile.h"

// Built at the first call and shared by the whole process. NetworkAvailable starts at 0, so
// nothing opens until it is set.
ConsoleNetworkState& ConsoleNetwork()
{
    static ConsoleNetworkState state;
    return state;
}

namespace {

// Leaves at least one terminating zero and clears what follows the text. In a field of 24, an
// 8-character text has bytes 8 to 23 zeroed, and 24 characters without a terminator are cut to 23.
template <size_t N> void CutText(char (&text)[N])
{
    const size_t length = strnlen(text, N - 1);
    std::memset(text + length, 0, N - length);
}

void CutTexts(NetworkSetup& setup)
{
    CutText(setup.oscTargetAddress);
    CutText(setup.reserved68);
    for (int i = 0; i < NETWORK_MACHINES; ++i) {
        CutText(setup.machineAddresses[i]);
        CutText(setup.machineAddressesCopy[i]);
    }
}

// Reads up to size bytes of a regular file (a FIFO or a device in the file's place is refused,
// never waited on); the count read, or -1.
ssize_t ReadFileStart(const std::string& path, void* data, size_t size)
{
    // O_NONBLOCK keeps the open itself from waiting on a FIFO. The type is then checked on the
    // open descriptor, so the file checked is the file read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    auto* bytes = static_cast<uint8_t*>(data);
    size_t total = 0;
    while (total < size) {
        const ssize_t got = ::read(fd, bytes + total, size - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return -1;
        }
        // The end of the file is no error: the count comes back smaller than size and the caller
        // decides whether that is enough.
        if (got == 0)
            break;
        total += static_cast<size_t>(got);
    }
    ::close(fd);
    return static_cast<ssize_t>(total);
}

bool IsIpv4Text(const char* text)
{
    in_addr address{};
    return inet_pton(AF_INET, text, &address) == 1;
}

void ShowNetworkError(const NetworkServiceCalls& calls)
{
    if (calls.startWarnBox)
        calls.startWarnBox(NETWORK_ERROR_TEXT);
    // Holds up the caller for the whole time, even when there is no box to show.
    WaitPumpingMessages(NETWORK_ERROR_SHOW_MS);
    if (calls.stopWarnBox)
        calls.stopWarnBox();
}

// What the network service needs to open with these settings: ports it allows (0 and the reserved
// ones are not) and, for unicast, a target that is an IPv4 text.
bool OscSettingsUsable(const NetworkSetup& setup, const NetworkServiceCalls& calls)
{
    // Only the low 16 bits count, so 75026 is tested as 9490 and 65536 as 0. A service without the
    // port check counts as unusable settings.
    if (!calls.isValidOscPort || !calls.isValidOscPort(setup.oscSendPort & 0xFFFF) ||
        !calls.isValidOscPort(setup.oscReceivePort & 0xFFFF))
        return false;
    if (setup.oscFlags & NETOPEN_OSC_UNICAST) {
        // One byte longer than the field, so a target that fills all 24 bytes still ends in a
        // zero.
        char target[NETWORK_ADDRESS_TEXT + 1] = {};
        std::memcpy(target, setup.oscTargetAddress, NETWORK_ADDRESS_TEXT);
        return IsIpv4Text(target);
    }
    return true;
}

// A neighbour other than the router: someone to talk to on the adapter's network.
bool HasPeerBesidesRouter(int32_t adapterIndex, const NetworkServiceCalls& calls)
{
    // Stays empty if the service writes nothing, and each non-empty neighbour then counts as a
    // peer. 16 bytes hold the longest dotted IPv4 text, 15 characters and the zero.
    char router[16] = {};
    calls.getRouterAddress(adapterIndex, router);
    const int rows = calls.getNetTableCount();
    for (int row = 0; row < rows; ++row) {
        char address[16] = {};
        calls.getNetTableAddress(adapterIndex, row, address);
        if (address[0] != '\0' && std::strcmp(address, router) != 0)
            return true;
    }
    return false;
}

// Covers just the calls that opening makes without a test of their own. The port check, the
// warning box and closing are tested where they are used.
bool ServiceBound(const NetworkServiceCalls& calls)
{
    return calls.isNetworkOpen && calls.openNetwork && calls.refreshNetwork && calls.getRouterAddress &&
           calls.getNetTableCount && calls.getNetTableAddress;
}

}  // namespace

// An empty folder gives the bare file name, which is relative to the working directory. "a" and
// "a/" both give "a/NetworkSetup.bin".
std::string NetworkSetupPath(const std::string& folder)
{
    if (folder.empty() || folder.back() == '/')
        return folder + NETWORK_SETUP_FILE;
    return folder + "/" + NETWORK_SETUP_FILE;
}

bool WriteNetworkSetup(const NetworkSetup& setup, const std::string& folder)
{
    // Works on a copy, so saving does not alter the caller's record.
    NetworkSetup copy = setup;
    CutTexts(copy);
    copy.reserved8 = 0;
    copy.reserved20 = 0;
    copy.reserved96 = 0;
    copy.reserved6248 = 0;
    // Through the platform's writer: a temporary name of its own making, never a fixed one that
    // someone could have put a link or a FIFO at.
    return platform::WriteFileAtomically(NetworkSetupPath(folder), &copy, sizeof copy);
}

bool ConvertOldNetworkSetup(const std::string& path, NetworkSetup& setup)
{
    uint8_t old[OLD_NETWORK_SETUP_BYTES] = {};
    if (ReadFileStart(path, old, sizeof old) < 0)
        return false;
    NetworkSetup converted{};
    // The first seven 32-bit fields, up to adapterIndex, lie alike in both layouts. From old
    // offset 28 on, everything sits 64 bytes later in the new record: machineCount moves from 28
    // to 92. Each table takes 256 * 24 = 6144 bytes, so the first ends at 36 + 6144 = 6180 and the
    // second at 6188 + 6144 = 12332, the old file's size.
    std::memcpy(&converted, old, 28);
    std::memcpy(&converted.machineCount, old + 28, 4);
    std::memcpy(&converted.reserved96, old + 32, 4);
    std::memcpy(converted.machineAddresses, old + 36, sizeof converted.machineAddresses);
    std::memcpy(&converted.machineCountCopy, old + 6180, 4);
    std::memcpy(&converted.reserved6248, old + 6184, 4);
    std::memcpy(converted.machineAddressesCopy, old + 6188, sizeof converted.machineAddressesCopy);
    converted.oscSendPort = DEFAULT_OSC_SEND_PORT;
    converted.oscReceivePort = DEFAULT_OSC_RECEIVE_PORT;
    converted.oscFlags = DEFAULT_OSC_FLAGS;
    CutTexts(converted);
    setup = converted;
    return true;
}

bool LoadNetworkSetup(NetworkSetup& setup, const std::string& folder)
{
    setup = NetworkSetup{};
    const std::string path = NetworkSetupPath(folder);
    // A link in the record's place is never followed: the cleared record replaces it, as a missing
    // file's place is filled.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) {
        return WriteNetworkSetup(setup, folder);
    }
    if (!S_ISREG(info.st_mode))
        return false;
    // Size alone marks the older layout. The converted record goes to the file and is read back
    // below, so both layouts end in the same full-size read.
    if (static_cast<size_t>(info.st_size) < sizeof(NetworkSetup)) {
        NetworkSetup converted{};
        if (!ConvertOldNetworkSetup(path, converted) || !WriteNetworkSetup(converted, folder))
            return false;
    }
    NetworkSetup read{};
    // Read into a local first, so a short or failed read leaves setup cleared and not half filled.
    if (ReadFileStart(path, &read, sizeof read) != static_cast<ssize_t>(sizeof read))
        return false;
    CutTexts(read);
    setup = read;
    return true;
}

bool NetworkFeedbackWanted(const NetworkSetup& setup)
{
    return ConsoleNetwork().NetworkAvailable.load(std::memory_order_relaxed) != 0 &&
           (setup.oscFlags & NETSETUP_FEEDBACK) != 0;
}

bool ApplyNetworkSetup(int32_t adapterIndex, NetworkSetup& setup, const NetworkServiceCalls& calls,
                       uint64_t* statusWord)
{
    if (ConsoleNetwork().NetworkAvailable.load(std::memory_order_relaxed) == 0 ||
        setup.networkMode == NETWORK_MODE_DISABLED)
        return true;
    if (!ServiceBound(calls)) {
        setup.networkOpen = 0;
        ShowNetworkError(calls);
        return false;
    }
    if (!calls.isNetworkOpen()) {
        // The order matters: each step runs only if those before it succeeded, so the service is
        // neither refreshed nor opened without a peer and usable settings.
        const bool opened = calls.getNetTableCount() > 0 && HasPeerBesidesRouter(adapterIndex, calls) &&
                            OscSettingsUsable(setup, calls) && calls.refreshNetwork() &&
                            calls.openNetwork(adapterIndex, &setup);
        if (!opened) {
            setup.networkOpen = 0;
            ShowNetworkError(calls);
            return false;
        }
        setup.networkOpen = 1;
    }
    // Also reached when the network was already open. The state bits go and other bits stay:
    // 0x50001 becomes 0x8001.
    if (statusWord)
        *statusWord = (*statusWord & ~STATUS_NETWORK_STATE) | STATUS_NETWORK_ON;
    return true;
}

bool StartConsoleNetwork(NetworkSetup& setup, const std::string& folder, const NetworkServiceCalls& calls,
                         uint64_t* statusWord)
{
    // The result can be ignored: a failed load leaves the record cleared, its networkMode 0 means
    // disabled, and the next call returns true without opening anything.
    LoadNetworkSetup(setup, folder);
    return ApplyNetworkSetup(setup.adapterIndex, setup, calls, statusWord);
}

bool QuitNetwork(NetworkSetup& setup, const std::string& folder, const NetworkServiceCalls& calls, uint64_t* statusWord)
{
    // closeNetwork comes last, so it is called only on a network that reports itself open. If it
    // fails, networkOpen and the status word keep their values.
    if (ConsoleNetwork().NetworkAvailable.load(std::memory_order_relaxed) != 0 &&
        setup.networkMode != NETWORK_MODE_DISABLED && calls.isNetworkOpen && calls.closeNetwork &&
        calls.isNetworkOpen() && calls.closeNetwork()) {
        setup.networkOpen = 0;
        if (statusWord)
            *statusWord &= ~(STATUS_NETWORK_ON | STATUS_NETWORK_STATE);
    }
    // Saved after the closing, so a network that closed properly is stored with networkOpen 0.
    return WriteNetworkSetup(setup, folder);
}
