#include "companions/showtransfer/ShowReceiver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "companions/showtransfer/ShowTransferCommandLine.h"
#include "companions/showtransfer/ShowTransferReport.h"
#include "companions/showtransfer/ShowTransferSocket.h"
#include "platform/AtomicFile.h"
#include "platform/TemporaryFile.h"
#include "platform/TextCodec.h"

namespace {

constexpr char PROGRAM[] = "Packetdock";

// The show file being received: a temporary file in the shows folder that becomes the show file
// only when complete. Removed when the object goes before Commit.
class IncomingShowFile {
public:
    bool IsOpen() const { return m_temp.Fd() >= 0; }
    uint64_t Written() const { return m_written; }

    // A temporary file beside the show, held until it is renamed over it: the next transfer of the
    // show removes what a killed receiver left.
    bool Create(const std::string& showPath)
    {
        m_written = 0;
        if (!m_temp.Create(showPath))
            return false;
        // The temporary file is made for its owner alone; a show file is as readable as any other.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(m_temp.Fd(), 0666 & ~mask);
        m_showPath = showPath;
        return true;
    }

    bool Write(const uint8_t* data, std::size_t size)
    {
        if (!platform::WriteAll(m_temp.Fd(), data, size))
            return false;
        m_written += size;
        return true;
    }

    // fsync, rename over the show file, fsync of the folder.
    bool Commit() { return m_temp.CommitTo(m_showPath); }

    void Discard() { m_temp.Discard(); }

private:
    platform::TemporaryFile m_temp;
    uint64_t m_written = 0;
    std::string m_showPath;
};

enum class Step { Reply, Ignore, Refuse };

class ShowReceiver {
public:
    explicit ShowReceiver(const ShowTransferCommandLine& commandLine)
        : m_commandLine(commandLine), m_limitMs(ShowTransferTimeLimitMs()), m_action(commandLine.showAction)
    {
    }

    int32_t Action() const { return m_action; }

    // The whole transfer; false (with the reason logged) on the first failure.
    bool Run() { return CheckArguments() && Listen() && AcceptPeer() && Converse(); }

private:
    bool Fail(const std::string& why)
    {
        LogTransfer(PROGRAM, why);
        return false;
    }

    bool CheckArguments()
    {
        if (!ParseDottedAddress(m_commandLine.peerAddress, m_peer))
            return Fail("the peer address \"" + m_commandLine.peerAddress + "\" is not a dotted IPv4 address");
        if (m_commandLine.showName != SHOW_TRANSFER_ANY_NAME && !IsTransferableShowName(m_commandLine.showName))
            return Fail("the offered show name \"" + m_commandLine.showName + "\" cannot name a show file");
        if (FormShowFilePath(m_commandLine.pathFormat, "x").empty())
            return Fail("the path format \"" + m_commandLine.pathFormat + "\" gives no show file path");
        return true;
    }

    bool Listen()
    {
        m_listener = TransferSocket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        // Lets a new receiver bind past an earlier transfer's TIME_WAIT; Linux still refuses a
        // second listener on the port while one listens.
        const int on = 1;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(SHOW_TRANSFER_PORT);
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        if (!m_listener.IsOpen() || setsockopt(m_listener.Fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
            bind(m_listener.Fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
            listen(m_listener.Fd(), 1) != 0)
            return Fail("cannot listen on port " + std::to_string(SHOW_TRANSFER_PORT) + ": " + std::strerror(errno));
        PostShowTransferResult(m_commandLine.uiThreadId, SHOWXFER_LISTENING);
        return true;
    }

    // Takes the first connection from the peer console; any other caller is closed unanswered.
    bool AcceptPeer()
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(m_limitMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p{m_listener.Fd(), POLLIN, 0};
            const int ready = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return Fail("no connection from " + m_commandLine.peerAddress + " in time");
            sockaddr_in caller{};
            socklen_t length = sizeof caller;
            TransferSocket connection(
                accept4(m_listener.Fd(), reinterpret_cast<sockaddr*>(&caller), &length, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!connection.IsOpen())
                continue;  // the caller went before it was taken
            if (caller.sin_family != AF_INET || caller.sin_addr.s_addr != m_peer.s_addr) {
                char text[INET_ADDRSTRLEN] = "?";
                inet_ntop(AF_INET, &caller.sin_addr, text, sizeof text);
                LogTransfer(PROGRAM, std::string("closed a connection from ") + text + ", not the peer console");
                continue;
            }
            SetNoDelay(connection.Fd());
            m_connection = std::move(connection);
            m_listener.Close();
            return true;
        }
    }

    bool Converse()
    {
        MessageBuffer buffer;
        for (;;) {
            switch (ReadMessage(m_connection.Fd(), buffer, m_limitMs)) {
            case ReadResult::PeerClosed:
                // Only a show that came whole counts; a close before END leaves the old one.
                return m_ended || Fail("the sender closed before the show was complete");
            case ReadResult::Failed:
                // After a complete END the show is in place; how the connection ends changes nothing.
                return m_ended || Fail("the connection failed or fell silent during the transfer");
            case ReadResult::NotProtocol:
                Reply(SHOWXFER_NAK);
                return Fail("a message without the show-transfer magic");
            case ReadResult::Message:
                break;
            }
            std::string why;
            switch (Handle(buffer, why)) {
            case Step::Ignore:
                break;
            case Step::Reply:
                if (!Reply(SHOWXFER_ACK))
                    return m_ended || Fail("cannot send the reply");
                break;
            case Step::Refuse:
                m_file.Discard();
                Reply(SHOWXFER_NAK);
                // A show already stored stays received, whatever the sender says afterwards.
                return m_ended || Fail(why);
            }
        }
    }

    Step Handle(const MessageBuffer& buffer, std::string& why)
    {
        switch (buffer.Header().command) {
        case SHOWXFER_BEGIN: {
            ShowTransferBegin begin;
            std::memcpy(&begin, buffer.bytes, sizeof begin);
            return OnBegin(begin, why);
        }
        case SHOWXFER_BLOCK: {
            ShowTransferBlock block;
            std::memcpy(&block, buffer.bytes, sizeof block);
            return OnBlock(block, why);
        }
        case SHOWXFER_END: {
            ShowTransferEnd end;
            std::memcpy(&end, buffer.bytes, sizeof end);
            return OnEnd(end, why);
        }
        default:
            return Step::Ignore;
        }
    }

    Step OnBegin(const ShowTransferBegin& begin, std::string& why)
    {
        if (m_begun) {
            why = "a second BEGIN";
            return Step::Refuse;
        }
        m_begun = true;
        const void* terminator = std::memchr(begin.showName, 0, sizeof begin.showName);
        if (!terminator) {
            why = "a BEGIN whose name has no terminator";
            return Step::Refuse;
        }
        const std::string name(begin.showName, static_cast<const char*>(terminator) - begin.showName);
        if (!IsTransferableShowName(name)) {
            why = "a BEGIN with the unusable name \"" + name + "\"";
            return Step::Refuse;
        }
        if (m_commandLine.showName != SHOW_TRANSFER_ANY_NAME && name != m_commandLine.showName) {
            why = "a BEGIN for \"" + name + "\", not the offered \"" + m_commandLine.showName + "\"";
            return Step::Refuse;
        }
        const std::string path = FormShowFilePath(m_commandLine.pathFormat, name);
        if (path.empty() || !m_file.Create(path)) {
            why = "cannot create a file for the show \"" + name + "\" beside " + path + ": " + std::strerror(errno);
            return Step::Refuse;
        }
        m_size = begin.fileSize;
        return Step::Reply;
    }

    Step OnBlock(const ShowTransferBlock& block, std::string& why)
    {
        if (!m_file.IsOpen()) {
            why = "a BLOCK while no show file is open";
            return Step::Refuse;
        }
        if (block.dataLength == 0 || block.dataLength > SHOWXFER_BLOCK_DATA_SIZE) {
            why = "a BLOCK of " + std::to_string(block.dataLength) + " bytes (1 to 8192)";
            return Step::Refuse;
        }
        // Data beyond the announced size would never make a complete show; refusing it also
        // keeps a sender from filling the disk.
        if (m_file.Written() + block.dataLength > m_size) {
            why = "a BLOCK beyond the announced " + std::to_string(m_size) + " bytes";
            return Step::Refuse;
        }
        if (!m_file.Write(block.data, block.dataLength)) {
            why = std::string("cannot write the show file: ") + std::strerror(errno);
            return Step::Refuse;
        }
        return Step::Reply;
    }

    Step OnEnd(const ShowTransferEnd& end, std::string& why)
    {
        if (!m_file.IsOpen()) {
            why = "an END while no show file is open";
            return Step::Refuse;
        }
        if (m_file.Written() != m_size) {
            why = "an END after " + std::to_string(m_file.Written()) + " of " + std::to_string(m_size) + " bytes";
            return Step::Refuse;
        }
        if (!m_file.Commit()) {
            why = std::string("cannot store the show file: ") + std::strerror(errno);
            return Step::Refuse;
        }
        m_ended = true;
        m_action = end.showAction;
        return Step::Reply;
    }

    bool Reply(uint16_t command)
    {
        const ShowTransferReply reply{SHOWXFER_MAGIC, command};
        return SendWhole(m_connection.Fd(), &reply, sizeof reply, m_limitMs);
    }

    const ShowTransferCommandLine& m_commandLine;
    const int m_limitMs;
    int32_t m_action;
    in_addr m_peer{};
    TransferSocket m_listener;
    TransferSocket m_connection;
    IncomingShowFile m_file;
    bool m_begun = false;
    bool m_ended = false;
    uint32_t m_size = 0;
};

}  // namespace

int RunShowReceiver(const std::vector<std::string>& arguments)
{
    ShowTransferCommandLine commandLine;
    if (!TakeShowTransferCommandLine(PROGRAM, arguments, commandLine))
        return 1;
    bool received;
    int32_t action;
    {
        ShowReceiver receiver(commandLine);
        received = receiver.Run();
        action = receiver.Action();
    }  // the sockets are closed and a partial file removed before the console hears of the outcome
    PostShowTransferResult(commandLine.uiThreadId, received ? SHOWXFER_RECEIVED : SHOWXFER_RECV_FAILED,
                           received ? action : 0);
    return received ? 0 : 1;
}
