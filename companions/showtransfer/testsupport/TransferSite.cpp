/*
 * Builds a private network with two consoles' folders and message endpoints, starts the transfer
 * programs in it, and offers a hand-driven client for the same protocol. Create has to succeed
 * before the rest is used: the folder names, the endpoint ids and the command prefix all come from
 * it. A test can then start the programs and read their results from the endpoints, or call
 * Connect and exchange built messages through SendAll and ReadUpTo. One process-wide counter feeds
 * both the endpoint ids and the log file names.
 */
#include "companions/showtransfer/testsupport/TransferSite.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "companions/showtransfer/ShowTransferProtocol.h"
#include "platform/Process.h"
#include "platform/RuntimeFolder.h"
#include "platform/ThreadMessage.h"

namespace showtransfertest {
namespace {

std::atomic<uint32_t> g_endpointCount{0};

// Appends the lowest bytes of value, least significant first, whatever the host's byte order:
// 0x1234 in 2 bytes becomes 34 12. Higher bits are dropped.
void PutLE(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

bool ConsoleEndpoint::Open()
{
    // An id no real thread of a test run holds at the same time: this process's id and a count.
    m_id = (static_cast<uint32_t>(getpid()) << 8 | (g_endpointCount++ & 0xFF)) & 0x7FFFFFFF;
    // The port's name comes from the id, so m_id must be set first. For process 1000 and count 3
    // the id is 1000 * 256 + 3 = 256003; the mask keeps it positive as a signed 32-bit number.
    return m_port.Bind(platform::ThreadPortName(m_id));
}

std::optional<platform::PortMessage> ConsoleEndpoint::NextResult(int timeoutMs)
{
    // Messages of other kinds are taken off the port and dropped, so a caller cannot read them
    // later.
    for (;;) {
        auto message = m_port.Receive(timeoutMs);
        if (!message || message->msg == WM_SHOW_TRANSFER_RESULT)
            return message;
    }
}

TransferSite::~TransferSite()
{
    // The folder name is still empty when Create stopped before making the folder. Otherwise the
    // contents go first, since rmdir removes only an empty folder.
    if (!m_folder.empty()) {
        platform::ClearFolderNoFollow(m_folder);
        rmdir(m_folder.c_str());
    }
}

bool TransferSite::Create(const std::string& tag, std::string* error)
{
    // Returning before the namespace is made leaves its name unset, which is how
    // MachineLacksNamespaces() tells a reason to skip from a real failure.
    if (geteuid() != 0) {
        *error = "network namespaces need root here";
        return false;
    }
    // The namespace first: it is the one part that a machine may not offer.
    if (!m_network.Create(tag, error))
        return false;
    // mkdtemp replaces the six X in place, so the string holds the real path afterwards.
    std::string folder = "/tmp/bvt-transfer-" + tag + "-XXXXXX";
    if (!mkdtemp(folder.data())) {
        *error = "cannot make a scratch folder";
        return false;
    }
    // Stored before the next steps, because SenderShows() and ReceiverShows() build on it and the
    // destructor must find the folder even if one of them fails.
    m_folder = folder;
    if (mkdir(SenderShows().c_str(), 0755) != 0 || mkdir(ReceiverShows().c_str(), 0755) != 0) {
        *error = "cannot make the shows folders";
        return false;
    }
    if (!m_sender.Open() || !m_receiver.Open()) {
        *error = "cannot open the consoles' endpoints";
        return false;
    }
    return true;
}

// Puts the namespace's prefix before the program's full path and its arguments. args must hold at
// least the program name, as front() and begin() + 1 rely on it.
std::vector<std::string> TransferSite::Inside(const std::vector<std::string>& args) const
{
    std::vector<std::string> full = m_network.ExecPrefix();
    full.push_back(ProgramFolder() + "/" + args.front());
    full.insert(full.end(), args.begin() + 1, args.end());
    return full;
}

bool TransferSite::StartReceiver(netsvc::testing::BackgroundProgram& program, const std::string& peer,
                                 const std::string& offeredName)
{
    // The arguments follow the order StartSender uses, with zeros where that one passes size and
    // action. The path goes over with its %s still unfilled. The counter gives each start its own
    // log, so a second run does not overwrite the first.
    return program.Start(Inside({"Packetdock", std::to_string(m_receiver.Id()), peer, offeredName, "0", "0",
                                 PathFormat(ReceiverShows())}),
                         m_folder + "/Packetdock-" + std::to_string(g_endpointCount++) + ".log");
}

bool TransferSite::StartSender(netsvc::testing::BackgroundProgram& program, const std::string& peer,
                               const std::string& name, uint32_t size, int32_t action)
{
    return program.Start(Inside({"Packetpost", std::to_string(m_sender.Id()), peer, name, std::to_string(size),
                                 std::to_string(action), PathFormat(SenderShows())}),
                         m_folder + "/Packetpost-" + std::to_string(g_endpointCount++) + ".log");
}

bool TransferSite::WaitListening(int timeoutMs)
{
    // Only the first result counts: a different one is consumed and gives false at once, without
    // waiting out the time.
    auto result = m_receiver.NextResult(timeoutMs);
    return result && result->wParam == SHOWXFER_LISTENING;
}

int TransferSite::Connect(const std::string& from, const std::string& to)
{
    int fd = -1;
    // A socket stays in the network namespace where it was created, so the descriptor remains
    // usable after RunInside returns. The caller owns it and must close it.
    m_network.RunInside([&] {
        int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{}, peer{};
        // The local port stays 0, so the kernel picks a free one and only the source address is
        // fixed.
        local.sin_family = peer.sin_family = AF_INET;
        inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        inet_pton(AF_INET, to.c_str(), &peer.sin_addr);
        peer.sin_port = htons(SHOW_TRANSFER_PORT);
        timeval limit{10, 0};
        // Lets a recv on this socket fail after 10 seconds of silence, which is what ends ReadUpTo
        // when the peer neither sends nor closes.
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
            connect(s, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0)
            fd = s;
        else if (s >= 0)
            close(s);
    });
    return fd;
}

std::string ProgramFolder()
{
    const char* bin = std::getenv("BREVANTOR_BIN");
    return bin ? bin : platform::ExecutableFolder() + "/../bin";
}

std::vector<uint8_t> PatternBytes(std::size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    // The same seed gives the same bytes again, so a test can rebuild what it expects. Adding 1
    // keeps seed 0 from starting at 0, a state the shifts below could never leave; it starts at 1,
    // becomes 270369 (0x42021), and the first byte is 0x21.
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return bytes;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A file that cannot be opened gives nullopt, while an empty file gives an empty vector.
std::optional<std::vector<uint8_t>> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        closedir(dir);
    }
    // readdir promises no order, so sorting lets tests compare lists directly. A folder that
    // cannot be opened gives an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> RawMessage(uint16_t magic, uint16_t command)
{
    std::vector<uint8_t> out;
    PutLE(out, magic, 2);
    PutLE(out, command, 2);
    return out;
}

std::vector<uint8_t> BeginMessage(const std::string& nameField, uint32_t size)
{
    std::vector<uint8_t> out = RawMessage(SHOWXFER_MAGIC, SHOWXFER_BEGIN);
    std::vector<uint8_t> name(SHOWXFER_NAME_SIZE, 0);
    // A longer name is cut at the field's size, a shorter one is padded with zeros. A name that
    // fills the field gets no terminating zero.
    std::copy_n(nameField.begin(), std::min(nameField.size(), name.size()), name.begin());
    out.insert(out.end(), name.begin(), name.end());
    PutLE(out, size, 4);
    return out;
}

std::vector<uint8_t> BlockMessage(uint32_t dataLength, uint8_t fill)
{
    std::vector<uint8_t> out = RawMessage(SHOWXFER_MAGIC, SHOWXFER_BLOCK);
    // The length is written as given, even above the block's data size, while the data part keeps
    // its fixed size. A test can thus announce more than the block holds.
    PutLE(out, dataLength, 4);
    std::vector<uint8_t> data(SHOWXFER_BLOCK_DATA_SIZE, 0);
    std::fill_n(data.begin(), std::min<std::size_t>(dataLength, data.size()), fill);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> EndMessage(int32_t action)
{
    std::vector<uint8_t> out = RawMessage(SHOWXFER_MAGIC, SHOWXFER_END);
    PutLE(out, static_cast<uint32_t>(action), 4);
    return out;
}

bool SendAll(int fd, const std::vector<uint8_t>& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that would end the test process.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::vector<uint8_t> ReadUpTo(int fd, std::size_t size)
{
    std::vector<uint8_t> out(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = recv(fd, out.data() + got, size - got, 0);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // Cut to what arrived, so a result shorter than size means the peer closed, an error occurred
    // or the receive limit passed.
    out.resize(got);
    return out;
}

}  // namespace showtransfertest
