/*
 * Finds out which DMX interface can be used (sACN, an Art-Net node or a USB device with an FTDI
 * chip) and writes the answer to a file. RunDetection resets the record, runs the three probes,
 * and hands their numbers to DecideDetectResult, which picks the family and classifies a single
 * USB device. The probes share one convention: negative for an error, zero for nothing found,
 * positive for something found. They also share the DetectSession, filling in its settings,
 * adapters and record as they go, so the reset has to come before them and the decision after.
 */
#include "engines/detect/DetectProcess.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engines/artnet/ArtNetSettings.h"
#include "engines/detect/ArtPollReply.h"
#include "engines/detect/DetectRecord.h"
#include "engines/common/contract/DetectResult.h"
#include "engines/sacn/SacnSettings.h"
#include "platform/LastError.h"
#include "platform/TextCodec.h"

namespace detect {
namespace {

void Log(const std::string& line)
{
    std::fprintf(stderr, "Linkscout: %s\n", line.c_str());
}

std::string SettingsPath(const DetectSession& session, const char* fileName)
{
    return session.applDataFolder + "/" + fileName;
}

// Refreshes the adapter and neighbour lists in the session; both network probes call it for
// themselves. If the adapter scan fails, the neighbour table is not read, so the logged text
// belongs to the step that failed.
bool ScanAdaptersAndArpTable(DetectSession& session)
{
    std::string error;
    if (!netsvc::ScanNetworkAdapters(session.adapters, &error) ||
        !netsvc::ReadNeighbourTable(session.neighbours, &error)) {
        Log(error);
        return false;
    }
    return true;
}

// Owns one IPv4 UDP descriptor and closes it on destruction. Copying is disabled because two
// owners would close the same descriptor. A failed socket() leaves -1, which callers must check
// with Valid().
class Socket {
public:
    Socket() : m_fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() { Close(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Fd() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    bool SetFlag(int option)
    {
        int on = 1;
        return setsockopt(m_fd, SOL_SOCKET, option, &on, sizeof on) == 0;
    }
    // The address is expected in network byte order and used as it is, while the port comes in
    // host order and is converted here.
    bool Bind(uint32_t address, uint16_t port)
    {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = address;
        local.sin_port = htons(port);
        return bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    }
    bool Close()
    {
        if (m_fd < 0)
            return true;
        int result = close(m_fd);
        // Cleared even when close() reports an error: the number may already belong to another
        // file, and a second close from the destructor would hit that one. A repeated call returns
        // true.
        m_fd = -1;
        return result == 0;
    }

private:
    int m_fd;
};

// sACN output needs its adapter: the named adapter and the adapter of the local address must both
// be there and up.
bool MatchSacnLocalAdapter(const DetectSession& session)
{
    const SacnInitRecord& s = session.sacnSettings;
    const std::optional<std::string> name = SettingsText(s.adapterName);
    const std::optional<std::string> local = SettingsText(s.localAddressText);
    // An empty optional means that the text has no end inside its field, so it cannot be compared
    // with anything.
    if (!name || !local) {
        Log("the sACN adapter name or local address runs past its field");
        return false;
    }
    const std::string& adapterName = *name;
    const std::string& localText = *local;
    // The flags are set independently, so the name and the address may be matched by different
    // entries of the adapter list. Each matching entry has to be up.
    bool namedUp = false;
    bool addressUp = false;
    for (const netsvc::NetworkAdapter& adapter : session.adapters) {
        if (adapter.name == adapterName && adapter.up)
            namedUp = true;
        if (adapter.hasIpv4 && netsvc::Ipv4Text(adapter.address) == localText && adapter.up)
            addressUp = true;
    }
    if (!namedUp || !addressUp)
        Log("sACN adapter \"" + adapterName + "\" with " + localText + " is not there or not up");
    return namedUp && addressUp;
}

bool TestSacnBind(const DetectSession& session, bool broadcast)
{
    uint32_t local = 0;
    const std::string localText = SettingsText(session.sacnSettings.localAddressText).value_or(std::string());
    if (!netsvc::ParseIpv4(localText, local))
        return false;
    // A trial only: nothing is sent, and the socket is closed again at once. It shows whether the
    // address and port can be taken and, for broadcast mode, whether the broadcast option is
    // granted.
    Socket probe;
    if (!probe.Valid() || (broadcast && !probe.SetFlag(SO_BROADCAST)))
        return false;
    bool bound = probe.Bind(local, sacn::SACN_PORT);
    // Logged before Close(), which could overwrite errno.
    if (!bound)
        Log("sACN bind on " + localText + ":5568 failed: " + std::strerror(errno));
    // Close() stands first so that it runs whether or not the bind worked; both must succeed.
    return probe.Close() && bound;
}

// The ArtPoll goes out from the local address, port 6454. The sending socket stays open for the
// poll: a node that answers straight back to that address and port reaches this socket rather than
// the listening one, so both are read.
bool SendArtPoll(Socket& sender, uint32_t local, uint32_t broadcast)
{
    // The listening socket already holds port 6454 on every address.
    if (!sender.Valid() || !sender.SetFlag(SO_BROADCAST) || !sender.SetFlag(SO_REUSEADDR) ||
        !sender.Bind(local, artnet::ARTNET_PORT))
        return false;
    uint8_t poll[ARTPOLL_SIZE];
    BuildArtPoll(poll);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = broadcast;
    to.sin_port = htons(artnet::ARTNET_PORT);
    ssize_t sent = sendto(sender.Fd(), poll, sizeof poll, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // The packet has 14 bytes, so only a complete send passes; an error returns -1 and fails the
    // same test.
    return sent > 13;
}

// One datagram from a poll socket: kept only when it is an ArtPollReply from the node.
void OnArtNetSocketRead(DetectSession& session, int fd, uint32_t nodeAddress)
{
    uint8_t datagram[ARTNET_MAX_DATAGRAM];
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    // MSG_DONTWAIT keeps the round from hanging if the datagram that poll() announced is gone by
    // now, for instance dropped for a bad checksum.
    ssize_t size = recvfrom(fd, datagram, sizeof datagram, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromSize);
    // Other nodes may answer the same broadcast, so a datagram from any address but the configured
    // one is dropped without a log line. A size of zero or less covers both an empty datagram and
    // a failed read.
    if (size <= 0 || fromSize < sizeof from || from.sin_family != AF_INET || from.sin_addr.s_addr != nodeAddress)
        return;
    ArtPollReplyFields reply;
    if (!ParseArtPollReply(datagram, static_cast<size_t>(size), reply)) {
        Log("ignored a datagram of " + std::to_string(size) + " bytes from the node: not a whole ArtPollReply");
        return;
    }
    // Stores the sender's address from the socket; the one claimed inside the reply may differ.
    StoreArtPollReply(reply, from.sin_addr.s_addr, session.artNetSettings, session.record);
    session.nodeFound = true;
}

// Waits one round for the node's reply, reading every datagram that arrives meanwhile.
void WaitPollRound(DetectSession& session, const int (&fds)[2], uint32_t nodeAddress)
{
    using Clock = std::chrono::steady_clock;
    // Fixed once per round, so unrelated traffic cannot prolong it. The steady clock keeps it
    // independent of changes to the system time.
    auto deadline = Clock::now() + std::chrono::milliseconds(session.pollRoundMs);
    while (!session.nodeFound) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The cast drops fractions, so less than one millisecond left ends the round.
        if (left <= 0)
            return;
        pollfd watch[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        int ready = poll(watch, 2, static_cast<int>(left));
        // An interrupted wait is no error: the loop goes round again with the time that remains.
        // In that case ready is -1, and the ready > 0 test below keeps the sockets from being
        // read.
        if (ready < 0 && errno != EINTR)
            return;
        for (const pollfd& w : watch)
            if (ready > 0 && (w.revents & POLLIN) && !session.nodeFound)
                OnArtNetSocketRead(session, w.fd, nodeAddress);
    }
}

// Asks the configured node to identify itself and returns 1 if it answered, otherwise 0. Trouble
// with adapters, sockets or sending also gives 0, not -1, so an impossible poll counts as no node
// and does not fail the whole detection as a broken sACN setup does.
int PollArtNetNode(DetectSession& session)
{
    session.nodeFound = false;
    if (!ScanAdaptersAndArpTable(session))
        return 0;
    // The settings hold addresses as four bytes each. Copying them unchanged keeps network order,
    // the form that the socket calls need.
    uint32_t local = 0, mask = 0, node = 0;
    std::memcpy(&local, session.artNetSettings.localAddress, 4);
    std::memcpy(&mask, session.artNetSettings.localMask, 4);
    std::memcpy(&node, session.artNetSettings.nodeAddress, 4);
    uint32_t broadcast = netsvc::DirectedBroadcast(local, mask);
    // A node beyond the subnet would not be reached by the directed broadcast, so the poll is
    // given up before any socket is opened.
    if (!netsvc::SameSubnet(local, node, mask)) {
        Log("Art-Net node " + netsvc::Ipv4Text(node) + " is outside the local subnet of " + netsvc::Ipv4Text(local));
        return 0;
    }
    Socket listener;
    // The listener is bound before the ArtPoll goes out, so a quick reply already finds a socket.
    // SO_REUSEADDR has to be set on both sockets before their binds, or the sender could not share
    // the port.
    if (!listener.Valid() || !listener.SetFlag(SO_REUSEADDR) || !listener.Bind(INADDR_ANY, artnet::ARTNET_PORT)) {
        Log(std::string("cannot listen on Art-Net port 6454: ") + std::strerror(errno));
        return 0;
    }
    Socket sender;
    if (!SendArtPoll(sender, local, broadcast)) {
        Log("ArtPoll to " + netsvc::Ipv4Text(broadcast) + " from " + netsvc::Ipv4Text(local) +
            " failed: " + std::strerror(errno));
        return 0;
    }
    const int fds[2] = {listener.Fd(), sender.Fd()};
    // The poll is sent once; further rounds only extend the wait. With 3 rounds of 1000 ms, for
    // example, a silent node would cost about three seconds, while an answer ends the loop early.
    for (int round = 0; round < session.pollRounds && !session.nodeFound; ++round)
        WaitPollRound(session, fds, node);
    if (!sender.Close() || !listener.Close())
        return 0;
    return session.nodeFound ? 1 : 0;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Returns 1 if sACN output is set up and its port can be bound, 0 if it is not set up or switched
// off, and -1 if it is wanted but cannot work. DecideDetectResult turns that -1 into a failed
// detection whatever the other probes found.
int DetectSacn(DetectSession& session)
{
    if (session.applDataFolder.empty())
        return -1;
    std::string path = SettingsPath(session, SACN_INIT_FILE_NAME);
    // No settings file means sACN was not set up, which is not an error; a file that exists but
    // cannot be read is one.
    if (!IsRegularFile(path))
        return 0;
    std::string error;
    if (!ReadSacnInitFile(path, session.sacnSettings, error)) {
        Log(error);
        return -1;
    }
    // Checked before the adapters, so a missing adapter does not matter while sACN is switched
    // off.
    if (session.sacnSettings.enabled == 0)
        return 0;
    if (!ScanAdaptersAndArpTable(session) || !MatchSacnLocalAdapter(session))
        return -1;
    bool bound = false;
    if (session.sacnSettings.mode == SACN_MODE_UNICAST)
        bound = TestSacnBind(session, false);
    else if (session.sacnSettings.mode == SACN_MODE_BROADCAST)
        bound = TestSacnBind(session, true);
    else
        Log("sACN mode " + std::to_string(session.sacnSettings.mode) + " cannot be used");
    if (!bound)
        return -1;
    // Written only after all checks have passed, so a failed probe leaves no sACN text in the
    // record.
    StoreNetworkDeviceText(session.record, SACN_INTERFACE_TEXT);
    return 1;
}

// Unlike the sACN probe, this one has no separate test for a missing file: if the settings cannot
// be read, the result is -1. Only a readable file whose mode says "not configured" gives 0.
int DetectArtNetNode(DetectSession& session)
{
    std::string error;
    if (session.applDataFolder.empty() ||
        !ReadArtNetInitFile(SettingsPath(session, ARTNET_INIT_FILE_NAME), session.artNetSettings, error)) {
        Log(error.empty() ? "no user main folder for ArtNetInit.bin" : error);
        return -1;
    }
    if (session.artNetSettings.mode == ARTNET_MODE_NOT_CONFIGURED)
        return 0;
    return PollArtNetNode(session);
}

// Loads the library just to count. An absent library means no USB device, while one that is there
// but unusable is an error and gives -1.
int CountFtdiDevices(DetectSession& session)
{
    ftdi::FtdiLoad load = session.loadFtdi();
    if (load.result == ftdi::FtdiLoadResult::Absent)
        return 0;
    if (load.result != ftdi::FtdiLoadResult::Loaded) {
        Log("FTDI library unusable: " + load.detail);
        return -1;
    }
    uint32_t count = 0;
    if (load.driver->CreateDeviceList(count) != ftdi::FtdiStatus::Ok)
        return 0;
    return static_cast<int>(count);
}

// Identifies the one USB device that was counted. The library is loaded and listed again, so the
// device may have gone or been joined by another since then; any count but 1 is a failure.
int ClassifyFtdiDevice(DetectSession& session)
{
    ftdi::FtdiLoad load = session.loadFtdi();
    if (load.result != ftdi::FtdiLoadResult::Loaded)
        return DETECT_RESULT_FAILED;
    uint32_t count = 0;
    ftdi::FtdiDeviceNode node{};
    // The count must be 1 before GetDeviceList runs, because node has room for one entry only. It
    // is checked once more after the call.
    if (load.driver->CreateDeviceList(count) != ftdi::FtdiStatus::Ok || count != 1 ||
        load.driver->GetDeviceList(&node, count) != ftdi::FtdiStatus::Ok || count != 1)
        return DETECT_RESULT_FAILED;
    std::string description = platform::FieldText(node.description, sizeof node.description);
    int result = DETECT_RESULT_UNSUPPORTED;
    std::string model;
    if (node.type == static_cast<uint32_t>(ftdi::FtdiChipType::Ft232BM)) {
        result = DETECT_RESULT_OPEN_DMX;
        model = MODEL_OPEN_DMX;
    } else if (node.type != static_cast<uint32_t>(ftdi::FtdiChipType::Ft232R)) {
        result = DETECT_RESULT_UNSUPPORTED;
    } else if (description == AMBIGUOUS_FT232R_DESCRIPTION) {
        // This description does not tell an Open DMX cable from a Pro cable, so the operator
        // decides. The text is kept in the session as well.
        session.chosenDeviceText = description;
        // Without a dialog callback a default choice is used, which ends as unsupported.
        InterfaceChoice choice = session.choose ? session.choose(description) : InterfaceChoice{};
        // The row number is also the index into INTERFACE_CHOICE_ROWS, so these range checks keep
        // the lookup within 1 to 5. Row 0, no selection and a cancelled dialog fall through with
        // the result still unsupported.
        if (choice.accepted && choice.row >= 1 && choice.row <= 3) {
            result = DETECT_RESULT_OPEN_DMX;
            model = INTERFACE_CHOICE_ROWS[choice.row];
        } else if (choice.accepted && (choice.row == 4 || choice.row == 5)) {
            result = DETECT_RESULT_PRO_CABLE;
            model = INTERFACE_CHOICE_ROWS[choice.row];
        }
    } else {
        result = DETECT_RESULT_DMX_USB_PRO;
        model = description == PRO_MK2_DESCRIPTION ? MODEL_DMX_USB_PRO_MK2 : MODEL_DMX_USB_PRO;
    }
    // The model is empty when no supported interface was recognised, and then no device details
    // are stored.
    if (!model.empty())
        StoreFtdiDeviceInfo(session.record, node.type, model);
    return result;
}

int DecideDetectResult(DetectSession& session, int sacn, int artNet, int ftdiCount)
{
    int result = DETECT_RESULT_FAILED;
    // Errors must be sorted out first, since the sum further down could hide them: -1 for Art-Net
    // and 2 for FTDI would add up to 1 and look like a single device.
    if (sacn < 0 || artNet < 0 || ftdiCount < 0) {
        result = DETECT_RESULT_FAILED;
    } else if (sacn == 1 && artNet > 0 && ftdiCount > 0) {
        result = DETECT_RESULT_SEVERAL;
    } else if (sacn == 1 && artNet == 0 && ftdiCount == 0) {
        result = DETECT_RESULT_SACN;
    } else if (sacn == 0 && artNet == 0 && ftdiCount == 0) {
        StoreDeviceText(session.record, VIRTUAL_INTERFACE_TEXT);
        result = DETECT_RESULT_VIRTUAL;
    } else if (artNet + ftdiCount > 1) {
        // Art-Net and FTDI take precedence over sACN; two of them together are ambiguous.
        result = DETECT_RESULT_SEVERAL;
    } else if (artNet == 1) {
        result = DETECT_RESULT_ARTNET;
    } else {
        // What remains here is exactly one USB device and no node, with or without sACN.
        result = ClassifyFtdiDevice(session);
    }
    // These results name no usable interface, so whatever the probes stored, such as the sACN
    // text, is removed and cannot be taken for a finding.
    if (result == DETECT_RESULT_FAILED || result == DETECT_RESULT_SEVERAL || result == DETECT_RESULT_UNSUPPORTED)
        ResetDetectRecord(session.record);
    return result;
}

int RunDetection(DetectSession& session)
{
    // Clears what an earlier run left in the session, as the probes and the decision add to the
    // record only when they find something.
    ResetDetectRecord(session.record);
    session.chosenDeviceText.clear();
    int sacn = DetectSacn(session);
    int artNet = DetectArtNetNode(session);
    int ftdiCount = CountFtdiDevices(session);
    int result = DecideDetectResult(session, sacn, artNet, ftdiCount);
    Log("sACN " + std::to_string(sacn) + ", Art-Net " + std::to_string(artNet) + ", FTDI " + std::to_string(ftdiCount) +
        " -> " + std::to_string(result));
    // The result counts only if it could be written: when saving fails, the caller gets FAILED
    // even after a successful detection. With an empty folder there is no path to write to, and
    // the sACN and Art-Net probes have already returned -1.
    if (session.applDataFolder.empty() ||
        !WriteDetectRecord(SettingsPath(session, DETECT_RECORD_FILE_NAME), session.record, result)) {
        Log("cannot write " + std::string(DETECT_RECORD_FILE_NAME) + " in \"" + session.applDataFolder + "\"" +
            (session.applDataFolder.empty() ? std::string() : ": " + platform::LastErrorText()));
        return DETECT_RESULT_FAILED;
    }
    return result;
}

}  // namespace detect
