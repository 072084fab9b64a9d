// Packetpost and Packetdock, run as the consoles run them, in a network namespace of the test's
// own; each console's UI thread is a message port of the test.
#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "companions/showtransfer/ShowTransferProtocol.h"
#include "companions/showtransfer/testsupport/TransferSite.h"

namespace {

using netsvc::testing::BackgroundProgram;
using namespace showtransfertest;

constexpr char PEER[] = "127.0.0.1";  // both consoles sit on the namespace's loopback
// Upper bound in milliseconds on a wait for a result or an exit. It is shorter than the 30,000 ms
// the programs allow each wait of their own.
constexpr int WAIT_MS = 20000;

// Gives each test a fresh site with one console endpoint per side, a shows folder for each, and
// one program slot per side. A test starts the receiver, waits until it listens, starts the
// sender, then reads the results from the endpoints and the exit codes from the programs.
class ShowTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        const bool made = m_site.Create("xfer", &error);
        // A machine that cannot make network namespaces skips the test; any other failure to build
        // the site fails it.
        if (!made && m_site.MachineLacksNamespaces())
            GTEST_SKIP() << "no network namespace can be made here: " << error;
        ASSERT_TRUE(made) << error;
    }

    std::string SentPath(const std::string& name) const { return m_site.SenderShows() + "/" + name + ".bvw"; }
    std::string ReceivedPath(const std::string& name) const { return m_site.ReceiverShows() + "/" + name + ".bvw"; }

    // The next result of endpoint, as (code, argument); (0, 0) when none came.
    static std::pair<uint64_t, uint64_t> Result(ConsoleEndpoint& endpoint, int timeoutMs = WAIT_MS)
    {
        auto message = endpoint.NextResult(timeoutMs);
        // (0, 0) cannot be mistaken for an outcome, as the result codes begin at 0x2080.
        return message ? std::make_pair(message->wParam, message->lParam) : std::make_pair(uint64_t{0}, uint64_t{0});
    }

    // A receiver listening for the offered name.
    void StartListening(const std::string& offeredName = "X")
    {
        // The default name X does not tie the receiver to one show: tests that listen with it
        // still receive Gala, whereas a receiver offered Gala refuses Other and GALA.
        ASSERT_TRUE(m_site.StartReceiver(m_receiver, PEER, offeredName));
        // The listening report must come first, since a sender that connects earlier finds the
        // port closed and fails. It is taken here, so the next result a test reads is the
        // transfer's outcome.
        ASSERT_TRUE(m_site.WaitListening()) << m_receiver.Log();
    }

    // Sends name (present in the sender's shows folder) with its size and action; the results
    // of both sides come back to the caller.
    void Transfer(const std::string& name, uint32_t size, int32_t action)
    {
        // The announced size is passed apart from the file, so a test can announce 10000 bytes for
        // a file that holds 5000.
        ASSERT_TRUE(m_site.StartSender(m_sender, PEER, name, size, action));
    }

    // Declared before the two programs and therefore destroyed after them, so the site outlasts
    // the objects of the programs that run inside it.
    TransferSite m_site;
    BackgroundProgram m_receiver;
    BackgroundProgram m_sender;
};

// ---- whole transfers --------------------------------------------------------------------------

struct SizeRow {
    const char* name;
    std::size_t size;
};

// Takes the fixture's site and programs and adds a size as the parameter, so each size runs on a
// site of its own.
class TransferSizes : public ShowTransferTest, public ::testing::WithParamInterface<SizeRow> {};

TEST_P(TransferSizes, ArriveIdentical)
{
    const std::vector<uint8_t> show = PatternBytes(GetParam().size, 7);
    ASSERT_TRUE(WriteBytes(SentPath("Gala"), show));
    StartListening("Gala");
    Transfer("Gala", static_cast<uint32_t>(show.size()), SHOW_ACTION_OPEN_AND_GO);

    EXPECT_EQ(Result(m_site.Sender()), std::make_pair(uint64_t{SHOWXFER_SENT}, uint64_t{0})) << m_sender.Log();
    // The action chosen on the sender's side must come out as the argument of the receiver's
    // result, which shows that END carried it across.
    EXPECT_EQ(Result(m_site.Receiver()), std::make_pair(uint64_t{SHOWXFER_RECEIVED}, uint64_t{SHOW_ACTION_OPEN_AND_GO}))
        << m_receiver.Log();
    EXPECT_EQ(m_sender.Wait(WAIT_MS), 0);
    EXPECT_EQ(m_receiver.Wait(WAIT_MS), 0);
    EXPECT_EQ(ReadBytes(ReceivedPath("Gala")), show);
    // The exact list of entries also proves that no temporary or partial file stays beside the
    // show.
    EXPECT_EQ(FolderEntries(m_site.ReceiverShows()), std::vector<std::string>{"Gala.bvw"});
}

// The sizes sit on the block boundaries: 0 bytes need no BLOCK, 8192 fill one exactly, 8193 need a
// second one with a single byte of data, and 1 MiB takes 1,048,576 / 8192 = 128 full blocks.
INSTANTIATE_TEST_SUITE_P(Sizes, TransferSizes,
                         ::testing::Values(SizeRow{"Empty", 0}, SizeRow{"OneByte", 1}, SizeRow{"OneFullBlock", 8192},
                                           SizeRow{"OneBlockAndOneByte", 8193}, SizeRow{"OneMebibyte", 1 << 20}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShowTransferTest, EachMessageTravelsWholeAndIsAnsweredByAnAck)
{
    const std::string capture = m_site.Folder() + "/transfer.pcapng";
    BackgroundProgram tshark;
    // With -w alone tshark would print no packets; -P brings the listing back and -l flushes it
    // line by line, which the waits on its log depend on. The capture runs inside the site's
    // namespace, where lo is the interface the two programs use.
    ASSERT_TRUE(tshark.Start({"ip", "netns", "exec", m_site.Network().Name(), "tshark", "-l", "-P", "-i", "lo", "-f",
                              "tcp port 9493", "-w", capture},
                             m_site.Folder() + "/tshark.log"));
    // tshark says it captures a moment before it does: knock on the closed port (no payload, so
    // out of the decoded view) until a knock shows in its live listing.
    bool live = false;
    // The knocks come before the receiver starts, so they meet a closed port and cannot be taken
    // for a sender. Each turn waits up to 100 ms for the listing, about ten seconds in all.
    for (int knock = 0; knock < 100 && !live; ++knock) {
        const int probe = m_site.Connect(PEER, PEER);
        if (probe >= 0)
            close(probe);
        live = tshark.WaitForLog("9493", 100);
    }
    ASSERT_TRUE(live) << tshark.Log();

    // One byte over a block makes the smallest show with two BLOCKs, so the exchange has four
    // messages and four replies.
    ASSERT_TRUE(WriteBytes(SentPath("Gala"), PatternBytes(8193, 3)));
    StartListening();
    Transfer("Gala", 8193, SHOW_ACTION_STORE);
    ASSERT_EQ(Result(m_site.Receiver()).first, SHOWXFER_RECEIVED) << m_receiver.Log();
    ASSERT_EQ(m_sender.Wait(WAIT_MS), 0);
    // tshark lists a packet a moment after it takes it, and drops what it has not listed when
    // interrupted: wait for the fourth reply in its listing.
    auto repliesListed = [&] {
        const std::string log = tshark.Log();
        std::size_t count = 0;
        // Of the segments in this exchange just the replies carry four bytes of payload, so
        // counting " Len=4 " counts replies.
        for (std::size_t at = log.find(" Len=4 "); at != std::string::npos; at = log.find(" Len=4 ", at + 1))
            ++count;
        return count;
    };
    // Up to 200 waits of 50 ms, about ten seconds. Running out is not an error here; the
    // comparison of the decoded segments then reports what is absent.
    for (int wait = 0; wait < 200 && repliesListed() < 4; ++wait)
        usleep(50000);
    // SIGINT lets tshark finish the capture file before it exits, so that the second run can read
    // it.
    tshark.Stop(SIGINT, WAIT_MS);

    std::string decoded;
    // The filter on tcp.len drops handshakes, bare TCP acknowledgements and the knocks, and leaves
    // the segments that carry protocol bytes.
    ASSERT_EQ(netsvc::testing::RunProgram({"tshark", "-r", capture, "-Y", "tcp.len > 0", "-T", "fields", "-e",
                                           "tcp.dstport", "-e", "tcp.len", "-e", "tcp.payload"},
                                          &decoded),
              0)
        << decoded;
    // Each line: destination port, segment length, payload in hex. The sender's four messages
    // (BEGIN, two BLOCKs, END) go to port 9493, and each is answered with one ACK.
    struct Segment {
        bool toReceiver;
        int length;
        std::string payloadStart;
    };
    // Each start is the four-byte header as it travels, low byte first: magic 0x515A gives 5a51
    // and BEGIN 0x2000 gives 0020, so ACK 0x2006 shows as 0620. The second BLOCK is 8,200 bytes
    // long too, though it holds one byte of data. A whole BLOCK fits one segment because the
    // loopback interface has a far larger MTU than Ethernet.
    const Segment expected[] = {
        {true, 88, "5a510020"},   {false, 4, "5a510620"}, {true, 8200, "5a510120"}, {false, 4, "5a510620"},
        {true, 8200, "5a510120"}, {false, 4, "5a510620"}, {true, 8, "5a510220"},    {false, 4, "5a510620"},
    };
    std::istringstream lines(decoded);
    std::string line;
    std::size_t index = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0])))
            continue;  // tshark's own notes come on the same stream
        SCOPED_TRACE(line);
        // Guards the table access against surplus segments; too few are caught by the count after
        // the loop.
        ASSERT_LT(index, std::size(expected)) << decoded;
        std::istringstream fields(line);
        int port = 0, length = 0;
        std::string payload;
        fields >> port >> length >> payload;
        // Separators between the bytes are taken out, so the comparison holds whether or not
        // tshark prints them.
        payload.erase(std::remove(payload.begin(), payload.end(), ':'), payload.end());
        // A reply goes to the sender's own port, so the destination port alone tells the
        // direction.
        EXPECT_EQ(port == SHOW_TRANSFER_PORT, expected[index].toReceiver);
        EXPECT_EQ(length, expected[index].length);
        EXPECT_EQ(payload.substr(0, 8), expected[index].payloadStart);
        // For a reply the whole payload is compared, as a reply is the header and nothing more.
        if (!expected[index].toReceiver) {
            EXPECT_EQ(payload, "5a510620");
        }
        ++index;
    }
    EXPECT_EQ(index, std::size(expected)) << decoded << tshark.Log();
}

// ---- the sender's side ------------------------------------------------------------------------

TEST_F(ShowTransferTest, ANakToEndStillCountsAsSentOnTheSendersSide)
{
    // socat stands for a receiver that takes BEGIN and answers the END with a NAK.
    const std::string script = m_site.Folder() + "/nak-to-end.sh";
    {
        std::ofstream out(script);
        // Z and Q are the bytes 5A 51 of the magic; \006 and \007 followed by a blank (0x20) are
        // the commands 0x2006 and 0x2007, low byte first. The script reads the 88 bytes of BEGIN
        // and the 8 of END, so it fits a show of size 0 only: a BLOCK in between would be taken
        // for the END.
        out << "head -c 88 >/dev/null\nprintf 'ZQ\\006 '\nhead -c 8 >/dev/null\nprintf 'ZQ\\007 '\n";
    }
    BackgroundProgram socat;
    ASSERT_TRUE(socat.Start({"ip", "netns", "exec", m_site.Network().Name(), "socat", "TCP-LISTEN:9493,reuseaddr",
                             "EXEC:/bin/sh " + script},
                            m_site.Folder() + "/socat.log"));
    std::string listening;
    // socat does not report to the console port, so the list of listening sockets is polled until
    // 9493 shows up in it.
    for (int i = 0; i < 500 && listening.find("9493") == std::string::npos; ++i) {
        listening.clear();
        netsvc::testing::RunProgram({"ip", "netns", "exec", m_site.Network().Name(), "ss", "-Hltn"}, &listening);
        usleep(10000);
    }
    ASSERT_NE(listening.find("9493"), std::string::npos) << socat.Log();

    ASSERT_TRUE(WriteBytes(SentPath("Gala"), {}));
    Transfer("Gala", 0, SHOW_ACTION_OPEN);
    // SENT is expected although the last reply was a NAK: once the show's bytes are across, the
    // sender's result does not depend on the answer to END.
    EXPECT_EQ(Result(m_site.Sender()).first, SHOWXFER_SENT) << m_sender.Log();
    EXPECT_EQ(m_sender.Wait(WAIT_MS), 0);
}

TEST_F(ShowTransferTest, AShowFileShorterThanItsSizeFailsOnBothSides)
{
    // The file ends after 5000 of the 10000 announced bytes, so the sender cannot fill the
    // transfer, and the receiver must not keep the part it was given.
    ASSERT_TRUE(WriteBytes(SentPath("Gala"), PatternBytes(5000, 1)));
    StartListening();
    Transfer("Gala", 10000, SHOW_ACTION_STORE);
    EXPECT_EQ(Result(m_site.Sender()).first, SHOWXFER_SEND_FAILED) << m_sender.Log();
    EXPECT_EQ(Result(m_site.Receiver()).first, SHOWXFER_RECV_FAILED) << m_receiver.Log();
    EXPECT_EQ(m_sender.Wait(WAIT_MS), 1);
    EXPECT_EQ(m_receiver.Wait(WAIT_MS), 1);
    EXPECT_TRUE(FolderEntries(m_site.ReceiverShows()).empty());
}

TEST_F(ShowTransferTest, AMissingShowFileFailsOnBothSides)
{
    // Gala is never written to the sender's folder, so the sender has nothing to open while a
    // receiver is already listening.
    StartListening();
    Transfer("Gala", 100, SHOW_ACTION_STORE);
    EXPECT_EQ(Result(m_site.Sender()).first, SHOWXFER_SEND_FAILED) << m_sender.Log();
    EXPECT_EQ(Result(m_site.Receiver()).first, SHOWXFER_RECV_FAILED) << m_receiver.Log();
    EXPECT_TRUE(FolderEntries(m_site.ReceiverShows()).empty());
}

TEST_F(ShowTransferTest, UnusableSendersArgumentsFailWithoutConnecting)
{
    // The short form 127.1 would be valid to inet_aton but not to inet_pton. The last row has
    // usable arguments and fails because this test starts no receiver.
    const struct {
        const char* name;
        std::string address;
        std::string show;
    } rows[] = {
        {"an address that is not dotted IPv4", "localhost", "Gala"},
        {"a short dotted address", "127.1", "Gala"},
        {"a name that leaves the shows folder", PEER, "../Gala"},
        {"nobody listens", PEER, "Gala"},
    };
    // The show exists, so a missing file cannot be what makes a row fail.
    ASSERT_TRUE(WriteBytes(SentPath("Gala"), PatternBytes(10, 1)));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        BackgroundProgram sender;
        ASSERT_TRUE(m_site.StartSender(sender, row.address, row.show, 10, SHOW_ACTION_STORE));
        EXPECT_EQ(Result(m_site.Sender()).first, SHOWXFER_SEND_FAILED) << sender.Log();
        EXPECT_EQ(sender.Wait(WAIT_MS), 1);
    }
}

// ---- the receiver's side ----------------------------------------------------------------------

TEST_F(ShowTransferTest, AConnectionFromAnotherAddressIsDroppedAndThePeerStillSends)
{
    StartListening();
    const int stranger = m_site.Connect("127.0.0.2", PEER);
    ASSERT_GE(stranger, 0);
    ASSERT_TRUE(SendAll(stranger, BeginMessage("Gala", 0)));
    // The stranger's BEGIN is valid, so the silence comes from its address and not from its
    // message; a refused message would have brought a NAK.
    EXPECT_TRUE(ReadUpTo(stranger, 4).empty()) << "the stranger got an answer";
    close(stranger);

    const std::vector<uint8_t> show = PatternBytes(20000, 5);
    ASSERT_TRUE(WriteBytes(SentPath("Gala"), show));
    // The same receiver must still be waiting after it dropped the stranger. The show of 20000
    // bytes travels as two full blocks and one with 3616 bytes.
    Transfer("Gala", static_cast<uint32_t>(show.size()), SHOW_ACTION_OPEN);
    EXPECT_EQ(Result(m_site.Receiver()), std::make_pair(uint64_t{SHOWXFER_RECEIVED}, uint64_t{SHOW_ACTION_OPEN}))
        << m_receiver.Log();
    EXPECT_EQ(Result(m_site.Sender()).first, SHOWXFER_SENT) << m_sender.Log();
    EXPECT_EQ(ReadBytes(ReceivedPath("Gala")), show);
}

// A conversation of the raw client with the receiver: every message but the last is answered
// with an ACK, the last with a NAK; the receiver fails and the old show stays as it was.
struct RefusedRow {
    // One refused conversation: the name offered to the receiver and the messages sent in order.
    // The last message is the one to be refused, and those before it must be acceptable.
    const char* name;
    const char* offeredName;
    std::vector<std::vector<uint8_t>> messages;
};

class RefusedConversations : public ShowTransferTest, public ::testing::WithParamInterface<RefusedRow> {};

TEST_P(RefusedConversations, AreAnsweredWithANakAndLeaveTheOldShow)
{
    const std::vector<uint8_t> oldShow = PatternBytes(3000, 9);
    // An earlier show under the name most rows send makes a transfer that overwrites its target
    // too soon visible.
    ASSERT_TRUE(WriteBytes(ReceivedPath("Gala"), oldShow));
    StartListening(GetParam().offeredName);
    const int client = m_site.Connect(PEER, PEER);
    ASSERT_GE(client, 0);
    const auto& messages = GetParam().messages;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE("message " + std::to_string(i));
        ASSERT_TRUE(SendAll(client, messages[i]));
        const bool last = i + 1 == messages.size();
        // Each reply is read before the next message goes out, as the protocol is stop-and-wait. A
        // refusal that comes too early or too late shows up at the message where it happens.
        EXPECT_EQ(ReadUpTo(client, 4), RawMessage(SHOWXFER_MAGIC, last ? SHOWXFER_NAK : SHOWXFER_ACK))
            << m_receiver.Log();
    }
    EXPECT_TRUE(ReadUpTo(client, 1).empty()) << "the receiver did not close after its NAK";
    close(client);
    EXPECT_EQ(Result(m_site.Receiver()), std::make_pair(uint64_t{SHOWXFER_RECV_FAILED}, uint64_t{0}));
    EXPECT_EQ(m_receiver.Wait(WAIT_MS), 1);
    // The list must hold the old show alone: neither a file under the refused name nor a leftover
    // of the unfinished transfer.
    EXPECT_EQ(FolderEntries(m_site.ReceiverShows()), std::vector<std::string>{"Gala.bvw"});
    EXPECT_EQ(ReadBytes(ReceivedPath("Gala")), oldShow);
}

// Fills all 80 bytes of the name field, so no terminator is left inside it.
const std::string UNTERMINATED_NAME(SHOWXFER_NAME_SIZE, 'a');

// Each row is refused at its BEGIN, so one message is enough. The last two rows offer Gala, to
// show that the name must match the offer exactly, including its case.
INSTANTIATE_TEST_SUITE_P(
    Names, RefusedConversations,
    ::testing::Values(
        RefusedRow{"DotDotSlash", "X", {BeginMessage("../x", 1)}}, RefusedRow{"Slash", "X", {BeginMessage("a/b", 1)}},
        RefusedRow{"Backslash", "X", {BeginMessage("a\\b", 1)}}, RefusedRow{"Colon", "X", {BeginMessage("c:Gala", 1)}},
        RefusedRow{"DotDot", "X", {BeginMessage("..", 1)}}, RefusedRow{"Dot", "X", {BeginMessage(".", 1)}},
        RefusedRow{"Empty", "X", {BeginMessage("", 1)}}, RefusedRow{"ReservedDevice", "X", {BeginMessage("NUL", 1)}},
        RefusedRow{"Unterminated", "X", {BeginMessage(UNTERMINATED_NAME, 1)}},
        RefusedRow{"NotTheOfferedName", "Gala", {BeginMessage("Other", 1)}},
        RefusedRow{"TheOfferedNameInAnotherCase", "Gala", {BeginMessage("GALA", 1)}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each row breaks one rule. BlockOver8192 announces 9000 bytes, so a block of 8193 is within the
// announced size and trips the block limit alone; BlockBeyondTheAnnouncedSize sends 11 bytes where
// 10 were announced. In the last row 8192 of 8193 bytes arrive and are acknowledged, and the END
// is what gets the NAK.
INSTANTIATE_TEST_SUITE_P(
    Protocol, RefusedConversations,
    ::testing::Values(RefusedRow{"NoMagic", "X", {RawMessage(0x1234, SHOWXFER_BEGIN)}},
                      RefusedRow{"BlockBeforeBegin", "X", {BlockMessage(10, 1)}},
                      RefusedRow{"EndBeforeBegin", "X", {EndMessage(SHOW_ACTION_STORE)}},
                      RefusedRow{"SecondBegin", "X", {BeginMessage("Gala", 10), BeginMessage("Gala", 10)}},
                      RefusedRow{"BlockOver8192", "X", {BeginMessage("Gala", 9000), BlockMessage(8193, 1)}},
                      RefusedRow{"EmptyBlock", "X", {BeginMessage("Gala", 10), BlockMessage(0, 1)}},
                      RefusedRow{"BlockBeyondTheAnnouncedSize", "X", {BeginMessage("Gala", 10), BlockMessage(11, 1)}},
                      RefusedRow{"EndShortOfTheAnnouncedSize",
                                 "X",
                                 {BeginMessage("Gala", 8193), BlockMessage(8192, 1), EndMessage(SHOW_ACTION_STORE)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShowTransferTest, ASenderKilledMidwayLeavesTheOldShow)
{
    const std::vector<uint8_t> oldShow = PatternBytes(3000, 9);
    ASSERT_TRUE(WriteBytes(ReceivedPath("Gala"), oldShow));
    StartListening("Gala");
    // A sending process that announces a megabyte, gets three blocks through, and is killed.
    const std::vector<uint8_t> begin = BeginMessage("Gala", 1 << 20), block = BlockMessage(8192, 0x55);
    pid_t sender = -1;
    std::string error;
    ASSERT_TRUE(m_site.Network().RunInside(
        [&] {
            // The child is forked inside the namespace and so stays in it, while the parent
            // returns from the lambda at once and goes on with the test.
            sender = fork();
            if (sender != 0)
                return;
            // From here on only the child runs. It leaves through _exit or a signal, so it never
            // returns into the test framework and runs none of the parent's exit handlers.
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in peer{};
            peer.sin_family = AF_INET;
            peer.sin_port = htons(SHOW_TRANSFER_PORT);
            peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            uint8_t reply[4];
            if (connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0 ||
                send(fd, begin.data(), begin.size(), 0) != static_cast<ssize_t>(begin.size()) ||
                recv(fd, reply, sizeof reply, MSG_WAITALL) != 4)
                _exit(2);
            // Three blocks bring 24,576 of the 1,048,576 announced bytes across. Waiting for each
            // reply makes sure the receiver has taken the block before the sender dies.
            for (int i = 0; i < 3; ++i)
                if (send(fd, block.data(), block.size(), 0) != static_cast<ssize_t>(block.size()) ||
                    recv(fd, reply, sizeof reply, MSG_WAITALL) != 4)
                    _exit(3);
            // SIGKILL leaves the process no chance to send an END; the kernel closes its
            // connection and the receiver finds it ended midway.
            raise(SIGKILL);
        },
        &error))
        << error;
    ASSERT_GT(sender, 0);
    int status = 0;
    ASSERT_EQ(waitpid(sender, &status, 0), sender);
    // Death by signal proves that the child got through its three blocks; an exit code of 2 points
    // to the connection or BEGIN, 3 to a block.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the sender ended early with " << WEXITSTATUS(status);

    EXPECT_EQ(Result(m_site.Receiver()).first, SHOWXFER_RECV_FAILED) << m_receiver.Log();
    EXPECT_EQ(m_receiver.Wait(WAIT_MS), 1);
    EXPECT_EQ(ReadBytes(ReceivedPath("Gala")), oldShow);
    EXPECT_EQ(FolderEntries(m_site.ReceiverShows()), std::vector<std::string>{"Gala.bvw"});
}

TEST_F(ShowTransferTest, OnlyOneReceiverListensAndANewOneBindsPastTheLastTransfer)
{
    StartListening();
    BackgroundProgram second;
    // The second receiver posts to the same endpoint as the first. Its failure must be read here,
    // before the first receiver is made to fail, or the two results could not be told apart.
    ASSERT_TRUE(m_site.StartReceiver(second, PEER, "X"));
    EXPECT_EQ(Result(m_site.Receiver()).first, SHOWXFER_RECV_FAILED) << second.Log();
    EXPECT_EQ(second.Wait(WAIT_MS), 1);

    // The first receiver refuses a BEGIN and closes first: its end of the connection waits in
    // TIME_WAIT on port 9493.
    const int client = m_site.Connect(PEER, PEER);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(SendAll(client, BeginMessage("../x", 1)));
    // Five bytes are asked for where four are expected, so the read goes on until the receiver
    // closes. The client closes after that, which leaves TIME_WAIT on the receiver's side.
    EXPECT_EQ(ReadUpTo(client, 5), RawMessage(SHOWXFER_MAGIC, SHOWXFER_NAK));
    close(client);
    EXPECT_EQ(Result(m_site.Receiver()).first, SHOWXFER_RECV_FAILED);
    EXPECT_EQ(m_receiver.Wait(WAIT_MS), 1);
    std::string waiting;
    netsvc::testing::RunProgram(
        {"ip", "netns", "exec", m_site.Network().Name(), "ss", "-Htan", "state", "time-wait", "sport", "= :9493"},
        &waiting);
    // Confirms the precondition: without a connection in TIME_WAIT on port 9493, the third
    // receiver's bind would prove nothing.
    EXPECT_NE(waiting.find("9493"), std::string::npos) << "no TIME_WAIT to bind past";

    const std::vector<uint8_t> show = PatternBytes(100, 2);
    ASSERT_TRUE(WriteBytes(SentPath("Gala"), show));
    BackgroundProgram third;
    // Must be able to bind port 9493 while the old connection still lingers there, and then take a
    // complete show.
    ASSERT_TRUE(m_site.StartReceiver(third, PEER, "Gala"));
    ASSERT_TRUE(m_site.WaitListening()) << third.Log();
    Transfer("Gala", 100, SHOW_ACTION_STORE);
    EXPECT_EQ(Result(m_site.Receiver()).first, SHOWXFER_RECEIVED) << third.Log();
    EXPECT_EQ(ReadBytes(ReceivedPath("Gala")), show);
}

TEST_F(ShowTransferTest, UnusableReceiversArgumentsFailBeforeListening)
{
    // The format is part of each row because the last one needs a path without %s, in which a show
    // name would have no place.
    const struct {
        const char* name;
        std::string address;
        std::string offered;
        std::string format;
    } rows[] = {
        {"an address that is not dotted IPv4", "peer.local", "X", TransferSite::PathFormat("/tmp")},
        {"an offered name that leaves the shows folder", PEER, "../Gala", TransferSite::PathFormat("/tmp")},
        {"a path format without a placeholder", PEER, "X", "/tmp/show.bvw"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        BackgroundProgram receiver;
        // Packetdock is started directly, as the row's own path format has to be passed. The two
        // zeros fill the size and action arguments, since the parser accepts six arguments and no
        // fewer.
        ASSERT_TRUE(receiver.Start(m_site.Inside({"Packetdock", std::to_string(m_site.Receiver().Id()), row.address,
                                                  row.offered, "0", "0", row.format}),
                                   m_site.Folder() + "/receiver.log"));
        EXPECT_EQ(Result(m_site.Receiver()).first, SHOWXFER_RECV_FAILED) << receiver.Log();
        EXPECT_EQ(receiver.Wait(WAIT_MS), 1);
    }
}

// ---- time limits (lowered for the test: the programs give each wait 30 s) -----------------------

TEST_F(ShowTransferTest, EveryWaitEndsAtTheTimeLimit)
{
    // Set before any program starts, because a child takes its environment at the start. 300 lies
    // in the accepted range of 1 to 30,000 ms.
    setenv("BREVANTOR_SHOW_TRANSFER_LIMIT_MS", "300", 1);
    // The destructor also runs when an ASSERT leaves the test early, so the short limit does not
    // leak into later tests of the same process.
    struct Unset {
        ~Unset() { unsetenv("BREVANTOR_SHOW_TRANSFER_LIMIT_MS"); }
    } unset;

    // No sender ever connects.
    StartListening();
    EXPECT_EQ(Result(m_site.Receiver()).first, SHOWXFER_RECV_FAILED);
    EXPECT_EQ(m_receiver.Wait(WAIT_MS), 1);

    // A sender connects and falls silent in the middle of a message.
    BackgroundProgram receiver;
    ASSERT_TRUE(m_site.StartReceiver(receiver, PEER, "X"));
    ASSERT_TRUE(m_site.WaitListening());
    const int client = m_site.Connect(PEER, PEER);
    ASSERT_GE(client, 0);
    const std::vector<uint8_t> begin = BeginMessage("Gala", 1);
    // Ten of BEGIN's 88 bytes are the whole header and six bytes of the name. The receiver thus
    // knows the command and waits for the remaining 78 bytes.
    ASSERT_TRUE(SendAll(client, std::vector<uint8_t>(begin.begin(), begin.begin() + 10)));
    EXPECT_EQ(Result(m_site.Receiver()).first, SHOWXFER_RECV_FAILED) << receiver.Log();
    EXPECT_EQ(receiver.Wait(WAIT_MS), 1);
    // The client stays open until the result is in, so the failure comes from the time limit and
    // not from a closed connection.
    close(client);
    EXPECT_TRUE(FolderEntries(m_site.ReceiverShows()).empty());

    // A receiver takes the connection (the kernel's backlog does) but never answers.
    int listener = -1;
    // A socket belongs to the namespace it was created in, so the listener can be used and closed
    // from outside after the lambda has returned.
    ASSERT_TRUE(m_site.Network().RunInside([&] {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(SHOW_TRANSFER_PORT);
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int on = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || listen(listener, 4) != 0) {
            close(listener);
            // An ASSERT inside the lambda would not end the test, so a failed bind or listen is
            // passed out as -1 and checked after the call.
            listener = -1;
        }
    }));
    ASSERT_GE(listener, 0);
    ASSERT_TRUE(WriteBytes(SentPath("Gala"), PatternBytes(10, 1)));
    // The sender connects and can send its BEGIN, since the kernel completes the handshake without
    // an accept. It then waits for a reply that never comes, and the limit has to end that wait.
    Transfer("Gala", 10, SHOW_ACTION_STORE);
    EXPECT_EQ(Result(m_site.Sender()).first, SHOWXFER_SEND_FAILED) << m_sender.Log();
    EXPECT_EQ(m_sender.Wait(WAIT_MS), 1);
    close(listener);
}

// ---- command lines ------------------------------------------------------------------------------

TEST_F(ShowTransferTest, AWrongCommandLineEndsWithExitCodeOneAndNoPost)
{
    const std::string format = TransferSite::PathFormat(m_site.ReceiverShows());
    // The id of a real endpoint, so that a result posted in spite of the bad command line would
    // arrive where the test looks for it.
    const std::string senderId = std::to_string(m_site.Sender().Id());
    // The rows break the count or one field's length. The name of 80 bytes is one over the limit,
    // and 5000 letters exceed Linux's PATH_MAX of 4096.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
    } rows[] = {
        {"no arguments", {}},
        {"five arguments", {senderId, PEER, "Gala", "0", "0"}},
        {"seven arguments", {senderId, PEER, "Gala", "0", "0", format, "more"}},
        {"a name of 80 bytes", {senderId, PEER, std::string(80, 'n'), "0", "0", format}},
        {"a path format beyond the system's limit", {senderId, PEER, "Gala", "0", "0", std::string(5000, 'p') + "/%s"}},
    };
    // Both programs take the same six arguments, so the same rows must be refused by each.
    for (const char* program : {"Packetpost", "Packetdock"}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(program) + ", " + row.name);
            std::vector<std::string> args = {program};
            args.insert(args.end(), row.arguments.begin(), row.arguments.end());
            EXPECT_EQ(netsvc::testing::RunProgram(m_site.Inside(args)), 1);
            // A post would have come before the exit: the port holds it already if there is one.
            EXPECT_FALSE(m_site.Sender().NextResult(0).has_value());
        }
    }
}

}  // namespace
