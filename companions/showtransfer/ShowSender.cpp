/*
 * Sends one show file over a TCP connection as a BEGIN, a run of fixed-size BLOCKs and an END,
 * with a reply awaited after each message. Run chains the steps with &&, so their order is fixed
 * and the first failure ends the transfer. CheckArguments comes first because it fills m_path and
 * m_peer, which the later steps use. RunShowSender posts the outcome once the sender object, with
 * its file and socket, is gone.
 */
#include "companions/showtransfer/ShowSender.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "companions/showtransfer/ShowTransferCommandLine.h"
#include "companions/showtransfer/ShowTransferReport.h"
#include "companions/showtransfer/ShowTransferSocket.h"
#include "platform/TextCodec.h"

namespace {

constexpr char PROGRAM[] = "Packetpost";

class ShowSender {
public:
    explicit ShowSender(const ShowTransferCommandLine& commandLine)
        : m_commandLine(commandLine), m_limitMs(ShowTransferTimeLimitMs())
    {
    }
    ~ShowSender()
    {
        if (m_file >= 0)
            close(m_file);
    }

    // The whole transfer; false (with the reason logged) on the first failure.
    bool Run() { return CheckArguments() && Connect() && Announce() && OpenShowFile() && SendBlocks() && SendEnd(); }

private:
    // Returns false at all times, so a step can log its reason and fail in one statement.
    bool Fail(const std::string& why)
    {
        LogTransfer(PROGRAM, why);
        return false;
    }

    bool CheckArguments()
    {
        if (!IsTransferableShowName(m_commandLine.showName))
            return Fail("the show name \"" + m_commandLine.showName + "\" cannot name a show file");
        m_path = FormShowFilePath(m_commandLine.pathFormat, m_commandLine.showName);
        if (m_path.empty())
            return Fail("the path format \"" + m_commandLine.pathFormat + "\" gives no show file path");
        if (!ParseDottedAddress(m_commandLine.peerAddress, m_peer))
            return Fail("the peer address \"" + m_commandLine.peerAddress + "\" is not a dotted IPv4 address");
        return true;
    }

    bool Connect()
    {
        m_socket = ConnectWithLimit(m_peer, SHOW_TRANSFER_PORT, m_limitMs);
        if (!m_socket.IsOpen())
            return Fail("cannot connect to " + m_commandLine.peerAddress + ":" + std::to_string(SHOW_TRANSFER_PORT) +
                        ": " + std::strerror(errno));
        return true;
    }

    // Sends one message and waits for its reply: accepted when it carries the magic and is not
    // a NAK (replyToEnd: any reply at all).
    bool Exchange(const void* message, std::size_t size, const char* what, bool replyToEnd = false)
    {
        if (!SendWhole(m_socket.Fd(), message, size, m_limitMs))
            return Fail(std::string("cannot send ") + what + ": " + std::strerror(errno));
        // A reply is the header alone; its bytes are cleared before each wait.
        ShowTransferReply reply{};
        const std::size_t got = ReadUpTo(m_socket.Fd(), &reply, sizeof reply, m_limitMs);
        // The receiver owns the outcome of the END on its side: any answer means the file went.
        if (replyToEnd && got > 0)
            return true;
        // Silence after END also lands here: with no byte received the shortcut above does not
        // apply, and the transfer counts as failed.
        if (got != sizeof reply)
            return Fail(std::string("no reply to ") + what);
        // Any command other than NAK is taken as acceptance, provided the magic is right.
        if (reply.magic != SHOWXFER_MAGIC || reply.command == SHOWXFER_NAK)
            return Fail(std::string("the receiver refused ") + what);
        return true;
    }

    bool Announce()
    {
        // Value-initialised, so the part of the name field that the name does not fill goes out as
        // zeros; the receiver refuses a name without a terminator.
        ShowTransferBegin begin{};
        begin.header = {SHOWXFER_MAGIC, SHOWXFER_BEGIN};
        platform::CopyToField(begin.showName, sizeof begin.showName, m_commandLine.showName);
        begin.fileSize = m_commandLine.fileSize;
        return Exchange(&begin, sizeof begin, "BEGIN");
    }

    // By now the receiver has accepted BEGIN. A failure here closes the connection without an END,
    // and the receiver then drops its temporary file and keeps the old show.
    bool OpenShowFile()
    {
        // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the S_ISREG test then
        // turns away anything that is not a regular file.
        m_file = open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        if (m_file < 0 || fstat(m_file, &st) != 0 || !S_ISREG(st.st_mode))
            return Fail("cannot read the show file " + m_path);
        return true;
    }

    // Cuts the announced size into blocks of at most 8192 bytes: 20000 bytes go as 8192, 8192 and
    // 3616. A size of 0 sends no block, and END follows BEGIN directly.
    bool SendBlocks()
    {
        ShowTransferBlock block{};
        block.header = {SHOWXFER_MAGIC, SHOWXFER_BLOCK};
        uint64_t offset = 0;
        while (offset < m_commandLine.fileSize) {
            const auto length =
                static_cast<uint32_t>(std::min<uint64_t>(SHOWXFER_BLOCK_DATA_SIZE, m_commandLine.fileSize - offset));
            // The whole structure is sent whatever its length field says, so clearing it keeps
            // bytes of the previous block out of a short last one.
            std::memset(block.data, 0, sizeof block.data);
            block.dataLength = length;
            // A file shorter than announced fails the transfer: zeros would pass for the show.
            if (!ReadAt(block.data, length, offset))
                return Fail("the show file " + m_path + " is shorter than " + std::to_string(m_commandLine.fileSize) +
                            " bytes");
            if (!Exchange(&block, sizeof block, "a BLOCK"))
                return false;
            offset += length;
        }
        return true;
    }

    // Fills out completely or returns false. pread may deliver less than asked, so the loop
    // continues at offset + got; an end of file or an error before size bytes is a failure.
    bool ReadAt(uint8_t* out, std::size_t size, uint64_t offset)
    {
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = pread(m_file, out + got, size - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

    bool SendEnd()
    {
        close(m_file);
        // Keeps the destructor from closing the same number again, when it might already belong to
        // another descriptor.
        m_file = -1;
        ShowTransferEnd end{};
        end.header = {SHOWXFER_MAGIC, SHOWXFER_END};
        end.showAction = m_commandLine.showAction;
        return Exchange(&end, sizeof end, "END", true);
    }

    // A reference, so the command line must outlive the sender; RunShowSender declares it in the
    // enclosing scope.
    const ShowTransferCommandLine& m_commandLine;
    // Applies afresh to the connect, each send and each wait for a reply, not to the transfer as a
    // whole.
    const int m_limitMs;
    std::string m_path;
    in_addr m_peer{};
    TransferSocket m_socket;
    int m_file = -1;
};

}  // namespace

int RunShowSender(const std::vector<std::string>& arguments)
{
    ShowTransferCommandLine commandLine;
    // Nothing is posted on this path: the thread id to post to is itself one of the arguments.
    if (!TakeShowTransferCommandLine(PROGRAM, arguments, commandLine))
        return 1;
    bool sent;
    {
        ShowSender sender(commandLine);
        sent = sender.Run();
    }  // the file and the connection are closed before the console hears of the outcome
    PostShowTransferResult(commandLine.uiThreadId, sent ? SHOWXFER_SENT : SHOWXFER_SEND_FAILED);
    return sent ? 0 : 1;
}
