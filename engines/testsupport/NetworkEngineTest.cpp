/*
 * Runs a network engine as a separate process, sends it frames over the site's link and checks
 * what reaches the network. SetUp makes the namespace and the site first; the checks then read the
 * frames back from olad, a plain receiver or a packet capture and compare them with the levels
 * sent. Where a check quits the engine itself, it does so before it stops the capture, so that no
 * frame can leave after the count. The fade check instead plays one cue twice, by hand and on the
 * real clock, and takes the first run as the expected result. CpuLoad and EnginectlRun hold the
 * extra processes such checks need.
 */
#include "engines/testsupport/NetworkEngineTest.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "engines/common/contract/EngineObjectName.h"
#include "platform/InstanceLock.h"
#include "platform/Process.h"

namespace enginetest {

void NetworkEngineTest::SetUp()
{
    std::string error;
    // An offline test never calls Create, since m_onANetwork is tested first. The skip returns
    // from SetUp at once, so neither the site nor its link is made, and gtest does not run the
    // test body.
    if (m_onANetwork && !m_network.Create(m_engine.tag, &error))
        GTEST_SKIP() << "network namespaces cannot be made here, so no " << m_engine.protocol
                     << " packet may be sent: " << error;
    ASSERT_TRUE(m_site.Prepare(m_engine.tag, &error)) << error;
    ASSERT_TRUE(m_site.CreateLink(&error)) << error;
}

void NetworkEngineTest::WriteSettingsBytes(const void* bytes, std::size_t size)
{
    ASSERT_TRUE(m_site.WriteSettingsFile(m_engine.settingsFile, bytes, size)) << m_engine.settingsFile;
}

void NetworkEngineTest::StartEngine(const std::vector<std::string>& wrapper)
{
    std::string error;
    ASSERT_TRUE(m_site.StartEngine(m_engine.program, wrapper, &error)) << error;
    ASSERT_TRUE(m_site.Initialise()) << m_site.EngineLog();
}

std::vector<uint8_t> NetworkEngineTest::Slots(const std::vector<uint8_t>& packet) const
{
    // The size check comes before the iterator arithmetic, so a short packet never gives a start
    // beyond its end. With a packetSize of 530 and a levelsOffset of 18, bytes 18 to 529 come
    // back, which are 512 levels.
    if (packet.size() != m_engine.packetSize)
        return {};
    return std::vector<uint8_t>(packet.begin() + static_cast<std::ptrdiff_t>(m_engine.levelsOffset), packet.end());
}

std::vector<CapturedPacket> NetworkEngineTest::FramePackets(const std::vector<CapturedPacket>& captured) const
{
    std::vector<CapturedPacket> frames;
    for (const CapturedPacket& p : captured)
        if (m_engine.isFramePacket(p))
            frames.push_back(p);
    return frames;
}

std::string NetworkEngineTest::WaitForInfo(const std::string& text)
{
    std::string info;
    // Gives up after 200 calls and returns the last info even when the text never came, so callers
    // must look for the text again themselves. An empty text counts as found at once and asks the
    // engine nothing.
    for (int tries = 0; tries < 200 && info.find(text) == std::string::npos; ++tries)
        info = m_site.ShowInfo();
    return info;
}

void NetworkEngineTest::SendFramesOlaMustHold(int olaUniverse, int count, int firstSeed)
{
    std::string error;
    for (int i = 0; i < count; ++i) {
        // Each frame has a seed of its own: a firstSeed of 5 and a count of 3 send the seeds 5, 6
        // and 7. The next frame goes only once olad holds this one, so a frame cannot be
        // overwritten in olad before it was seen.
        const std::vector<uint8_t> levels = DistinctLevels(firstSeed + i);
        m_site.SendFrame(levels);
        std::vector<uint8_t> held;
        // A failure returns from this method only, so a caller that goes on to use the result must
        // check for it, as SendFramesThroughOla does. An empty error means that there is no
        // message to show, and the difference in levels is printed instead.
        ASSERT_TRUE(m_olad.WaitForLevels(olaUniverse, levels, 10000, &held, &error))
            << "frame " << firstSeed + i << ": " << (error.empty() ? DescribeDifference(levels, held) : error)
            << "\nengine:\n"
            << m_site.EngineLog() << "\nolad:\n"
            << m_olad.Log();
    }
}

void NetworkEngineTest::SendFramesThroughOla(int olaUniverse, int count, int firstSeed,
                                             std::vector<CapturedPacket>& packets)
{
    ASSERT_NO_FATAL_FAILURE(SendFramesOlaMustHold(olaUniverse, count, firstSeed));
    std::string error;
    // Ending the engine before the capture stops means that all it will ever send has left when
    // the packets are counted; a frame sent twice would then show up as one too many.
    EXPECT_EQ(m_site.Quit(), 0);
    std::vector<CapturedPacket> captured;
    ASSERT_TRUE(m_capture.Stop(static_cast<std::size_t>(count), captured, &error)) << error;
    // Assigned before the count is checked, so the caller has the frames that were found even when
    // their number is wrong.
    packets = FramePackets(captured);
    ASSERT_EQ(packets.size(), static_cast<std::size_t>(count)) << "one packet per frame";
}

void NetworkEngineTest::ExpectOlaToHoldTheLevelsEnginectlWrote(int olaUniverse, uint8_t level,
                                                               const std::vector<std::string>& options,
                                                               CapturedPacket& packet)
{
    const std::vector<uint8_t> levels(512, level);
    std::vector<std::string> arguments = options;
    // The steps run in this order after the caller's options. The pause of 20000 is longer than
    // the 15000 that the wait on olad may take, so the source is still live while olad is read;
    // without it, stop would follow the frame at once.
    for (const std::string& step : {std::string("start"), std::string("open"), std::string("cmd:start"),
                                    "levels:" + std::to_string(level), std::string("sleep:20000"), std::string("stop")})
        arguments.push_back(step);
    std::string error;
    EnginectlRun enginectl;
    ASSERT_TRUE(enginectl.Start(m_network, m_site, m_engine.program, arguments, &error)) << error;
    std::vector<uint8_t> held;
    // Only an EXPECT, so that the capture and enginectl's log are still read and reported when
    // olad holds other levels.
    EXPECT_TRUE(m_olad.WaitForLevels(olaUniverse, levels, 15000, &held, &error))
        << (error.empty() ? DescribeDifference(levels, held) : error) << "\nenginectl:\n"
        << enginectl.Log();
    std::vector<CapturedPacket> captured;
    // If this returns early, the destructor of enginectl still ends both enginectl and the engine
    // it started.
    ASSERT_TRUE(m_capture.Stop(1, captured, &error)) << error;
    // The pause was only there to read olad while the source was live.
    const std::string log = enginectl.Stop();

    EXPECT_NE(log.find("start result=1"), std::string::npos) << log;
    EXPECT_NE(log.find("open result=1"), std::string::npos) << log;
    const std::vector<CapturedPacket> packets = FramePackets(captured);
    // Must be fatal, because the lines below read packets[0].
    ASSERT_EQ(packets.size(), 1u) << "one packet for the one frame";
    EXPECT_FALSE(packets[0].malformed);
    EXPECT_EQ(Slots(packets[0].payload), levels);
    packet = packets[0];
}

void NetworkEngineTest::ExpectOpenAnswers(const std::vector<OpenCase>& rows)
{
    // One engine serves all the rows, so whatever a row puts in place is still there for the next
    // one unless that row's prepare replaces it. The order of the rows is therefore part of the
    // test.
    StartEngine();
    for (const OpenCase& row : rows) {
        SCOPED_TRACE(row.name);
        row.prepare(m_site);
        EXPECT_EQ(m_site.Command(ENGINE_CMD_OPEN), row.expected) << m_site.EngineLog();
        if (row.logHas) {
            EXPECT_NE(m_site.EngineLog().find(row.logHas), std::string::npos) << m_site.EngineLog();
        }
    }
    EXPECT_EQ(m_site.Quit(), 0);
}

void NetworkEngineTest::ExpectTheSecondCloseToAnswer0()
{
    // Fatal, since the answers to the two CLOSE commands mean nothing unless an output was opened
    // first.
    ASSERT_EQ(m_site.Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();
    EXPECT_EQ(m_site.Command(ENGINE_CMD_CLOSE), 1);
    EXPECT_EQ(m_site.Command(ENGINE_CMD_CLOSE), 0);
    EXPECT_EQ(m_site.Quit(), 0);
}

void NetworkEngineTest::ExpectSelfTestStopsOutputUntilTheNextOpen(const std::string& deviceText)
{
    std::vector<uint8_t> packet;
    m_site.SendFrame(DistinctLevels(1));
    // The frame must have arrived before the info is asked for, as the info is expected to report
    // a good send.
    ASSERT_TRUE(m_receiver.Receive(packet, 5000)) << m_site.EngineLog();
    const std::string sendingInfo = WaitForInfo("Status  :  OK");
    EXPECT_NE(sendingInfo.find("DMX Device :  " + deviceText), std::string::npos) << sendingInfo;
    EXPECT_NE(sendingInfo.find("Provider :  Kelmarin    UDP-DMX Network Driver"), std::string::npos) << sendingInfo;
    EXPECT_NE(sendingInfo.find("Driver version : 4.3.5.1"), std::string::npos) << sendingInfo;
    EXPECT_NE(sendingInfo.find("Status  :  OK"), std::string::npos) << sendingInfo;

    ASSERT_EQ(m_site.Command(ENGINE_CMD_SELF_TEST), 1) << m_site.EngineLog();
    m_site.SendFrame(DistinctLevels(2));
    // Waiting for the error also shows that the engine has already tried the second frame. If OPEN
    // came sooner, that frame could still be pending and go out through the new socket.
    const std::string info = WaitForInfo("Status  :  ERROR");
    EXPECT_NE(info.find("Status  :  ERROR"), std::string::npos) << "the frame after the self-test fails: " << info;

    ASSERT_EQ(m_site.Command(ENGINE_CMD_OPEN), 1) << m_site.EngineLog();
    m_site.SendFrame(DistinctLevels(3));
    ASSERT_TRUE(m_receiver.Receive(packet, 5000));
    // The receiver hands out datagrams in the order they arrived, so a second frame that had left
    // after all would be read here in place of the third and the levels would differ.
    EXPECT_EQ(Slots(packet), DistinctLevels(3)) << "the frame sent between the self-test and the open never left";
    EXPECT_EQ(m_site.Quit(), 0);

    std::vector<CapturedPacket> captured;
    std::string error;
    ASSERT_TRUE(m_capture.Stop(2, captured, &error)) << error;
    // Three frames were sent, and the one between the self-test and the second OPEN must be
    // missing.
    EXPECT_EQ(FramePackets(captured).size(), 2u);
}

bool CpuLoad::Start(const std::string& folder, std::string* error)
{
    // hardware_concurrency may answer 0 when the number is not known; one spinner is then started.
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < processors; ++i) {
        auto spinner = std::make_unique<TestProcess>();
        if (!spinner->Start({"timeout", "-s", "KILL", "900", "sh", "-c", "while :; do :; done"},
                            folder + "/load" + std::to_string(i) + ".log", {}, error)) {
            // Only spinners that did start are in the list. If the third fails, the first two are
            // stopped here and none is left running after a false.
            Stop();
            return false;
        }
        m_spinners.push_back(std::move(spinner));
    }
    return true;
}

void CpuLoad::Stop()
{
    // SIGTERM, not SIGKILL: timeout passes it on to its spinning shell and ends, where a SIGKILL
    // would end timeout alone and leave the shell spinning with no one left to stop it.
    for (auto& spinner : m_spinners)
        spinner->Stop(SIGTERM);
    // An empty list makes a further Stop do nothing, which matters because the destructor calls it
    // again after an explicit Stop.
    m_spinners.clear();
}

namespace {

// One frame line of corerun: "tick <k> state <s> current <i> next <j> levels <l1> <l2> ...".
struct FrameLine {
    uint64_t tick = 0;
    std::vector<int> levels;
};

// Reads the frame lines out of a mixed log; a line that does not begin with "tick " is passed
// over. "tick 7 state 1 current 1 next 2 levels 10 4" becomes tick 7 with the levels 10 and 4.
std::vector<FrameLine> FrameLines(const std::string& output)
{
    std::vector<FrameLine> frames;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("tick ", 0) != 0)
            continue;
        std::istringstream words(line);
        std::string word;
        FrameLine frame;
        words >> word >> frame.tick;
        // Skips the words between the tick and the levels whatever their number. A line without
        // "levels" is used up here and yields a frame with no levels.
        while (words >> word && word != "levels") {
        }
        for (int level; words >> level;)
            frame.levels.push_back(level);
        frames.push_back(frame);
    }
    return frames;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Arrival intervals (ms) of the packets around index i, for failure messages.
std::string IntervalsAround(const std::vector<int64_t>& arrivals, std::size_t i)
{
    std::ostringstream text;
    text << "arrival intervals (ms) around packet " << i << ":";
    // Each interval needs the arrival before it, so the first index is never below 1. For i = 2
    // the list starts at 1; for i = 10 it runs from 7 to 13, as far as there are arrivals.
    const std::size_t from = i > 3 ? i - 3 : 1;
    for (std::size_t k = from; k < arrivals.size() && k <= i + 3; ++k)
        text << " " << static_cast<double>(arrivals[k] - arrivals[k - 1]) / 1e6;
    return text.str();
}

}  // namespace

void NetworkEngineTest::ExpectOnePacketPerTickOfAFade(int ticks, const std::vector<std::string>& corerunOptions,
                                                      bool underLoad)
{
    // chrt tries a trivial command under the real-time FIFO policy, and an exit code other than 0
    // means that it is not allowed here. The probe comes first, so a skip leaves no process or
    // socket behind.
    if (underLoad && RunToEnd({"chrt", "-f", "1", "true"}) != 0)
        GTEST_SKIP() << "no real-time scheduling here: under a full load the output timing is only best effort";
    std::string error;
    // Opened before corerun starts, because a datagram sent to a port that nobody has bound yet
    // would be lost and the count would be one short.
    ASSERT_TRUE(m_receiver.Open(m_network, PrivateNetwork::RECEIVER_ADDRESS, m_engine.port, &error)) << error;

    // Four channels fade up from black to four levels in longer than the run, so that the
    // levels move on every few ticks, each channel at its own pace.
    const std::string show = "channels 1 2 3 4\n"
                             "cue 1 " +
                             std::to_string(ticks + 50) +
                             " 1=255 2=100 3=17 4=200\n"
                             "restart\n"
                             "go\n";
    const std::string handScript = m_site.Folder() + "/byhand.txt";
    const std::string clockScript = m_site.Folder() + "/onclock.txt";
    // The run by hand goes 20 ticks further, since the run on the clock may overshoot. For ticks =
    // 100 it computes 120 ticks, and a clock run that ends anywhere from 100 to 120 can be
    // compared.
    std::ofstream(handScript) << show << "tick " << ticks + 20 << "\n";
    std::ofstream(clockScript) << "engine " << m_engine.program << "\n" << show << "run-ticks " << ticks << "\n";
    const std::string corerun = ProgramFolder() + "/corerun";
    std::string handOutput;
    ASSERT_EQ(RunToEnd({corerun, handScript}, &handOutput), 0) << handOutput;
    const std::vector<FrameLine> byHand = FrameLines(handOutput);
    // One line per tick is what lets byHand[i] stand for tick i + 1 in the comparisons below.
    ASSERT_EQ(byHand.size(), static_cast<std::size_t>(ticks + 20)) << handOutput;

    CpuLoad load;
    if (underLoad) {
        ASSERT_TRUE(load.Start(m_site.Folder(), &error)) << error;
    }
    // Read now because load.Stop empties the list before the summary is printed.
    const std::size_t spinners = load.Spinners();

    // corerun stops its engine at its end; one left behind by a failed run is stopped by the
    // pid its instance lock holds.
    struct EngineLeftBehind {
        const char* program;
        // Runs on every return from here on, failed assertions included. console is declared later
        // and so is destroyed earlier, which means that corerun's own handling comes first.
        ~EngineLeftBehind()
        {
            const pid_t pid = platform::InstanceLock::HolderPid(EngineObjectName(ENGINE_INSTANCE_NAME));
            if (pid > 0)
                platform::StopProcessByPid(pid, program, 9);
        }
    } engineLeftBehind{m_engine.program};
    std::vector<std::string> args = {corerun};
    args.insert(args.end(), corerunOptions.begin(), corerunOptions.end());
    args.push_back(clockScript);
    const std::string logPath = m_site.Folder() + "/corerun.log";
    TestProcess console;
    ASSERT_TRUE(console.Start(m_network.Inside(args), logPath, m_site.Environment(), &error)) << error;

    std::vector<std::vector<uint8_t>> packets;
    std::vector<int64_t> arrivals;
    int others = 0;
    // Takes one datagram and answers false only when none came in time, so the end of the stream
    // and datagrams of another size also count as traffic. packets and arrivals grow together, and
    // one index serves both.
    const auto take = [&](int timeoutMs) {
        std::vector<uint8_t> datagram;
        int64_t arrival = 0;
        if (!m_receiver.Receive(datagram, arrival, timeoutMs))
            return false;
        // Tested before the size, or the end of the stream would be counted among the others or
        // taken for a frame.
        if (EndsStream(datagram))
            return true;  // the end of the stream, after the last frame
        if (datagram.size() == m_engine.packetSize) {
            packets.push_back(datagram);
            arrivals.push_back(arrival);
        } else {
            ++others;
        }
        return true;
    };
    // The run lasts ticks tenths of a second; a console that never ends it is stopped after a minute more.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ticks * 100 + 60000);
    // The short wait lets the loop notice the end of corerun within about a tenth of a second even
    // when no packets come.
    while (console.Running() && std::chrono::steady_clock::now() < deadline)
        take(100);
    // Running has already collected the exit code when it answers false, so WaitExit(0) returns it
    // without waiting.
    const int exitCode = console.Running() ? console.Stop() : console.WaitExit(0);
    // Datagrams may still be queued in the socket after corerun has ended; they are read until 300
    // ms pass with nothing new.
    while (take(300)) {
    }
    load.Stop();
    const std::string log = ReadWholeFile(logPath);
    ASSERT_EQ(exitCode, 0) << log;

    const std::vector<FrameLine> onClock = FrameLines(log);
    // The run on the clock must print a single frame line, whose tick number tells how many ticks
    // were really played.
    ASSERT_EQ(onClock.size(), 1u) << log;
    const std::size_t ticksRun = onClock[0].tick;
    ASSERT_GE(ticksRun, static_cast<std::size_t>(ticks)) << log;
    // Keeps the indexes into byHand below within its bounds.
    ASSERT_LE(ticksRun, byHand.size()) << log;
    EXPECT_EQ(others, 0) << "datagrams of another size than a frame's";
    EXPECT_EQ(packets.size(), ticksRun) << "one packet per tick; " << log;
    for (std::size_t i = 0; i < std::min(packets.size(), ticksRun); ++i) {
        const std::vector<uint8_t> slots = Slots(packets[i]);
        const std::vector<int> got = {slots[0], slots[1], slots[2], slots[3]};
        if (got != byHand[i].levels) {
            ADD_FAILURE() << "packet " << i << " holds levels " << ::testing::PrintToString(got) << ", tick " << i + 1
                          << " computed " << ::testing::PrintToString(byHand[i].levels) << "; "
                          << IntervalsAround(arrivals, i);
            // One lost or doubled packet shifts all that follow, so only the first difference
            // tells anything.
            break;
        }
    }
    EXPECT_EQ(onClock[0].levels, byHand[ticksRun - 1].levels) << "the last tick's levels";
    if (!arrivals.empty()) {
        std::vector<double> intervals;
        for (std::size_t k = 1; k < arrivals.size(); ++k)
            intervals.push_back(static_cast<double>(arrivals[k] - arrivals[k - 1]) / 1e6);
        std::sort(intervals.begin(), intervals.end());
        const auto at = [&](double p) { return intervals[static_cast<std::size_t>(p * (intervals.size() - 1))]; };
        // The timing is printed for the reader only; no assertion depends on it.
        std::printf("%zu packets for %zu ticks%s; intervals p50 %.2f ms, p99 %.2f ms, worst %.2f ms\n", packets.size(),
                    ticksRun, underLoad ? (", " + std::to_string(spinners) + " spinners").c_str() : "", at(0.5),
                    at(0.99), intervals.back());
    }
}

void NetworkEngineTest::ExpectCloseToStopTheOutputAfterAFailedOpen(const std::function<void(EngineTestSite&)>& spoil)
{
    std::vector<uint8_t> packet;
    // The first frame proves that the output was open and working before the settings are spoilt.
    m_site.SendFrame(DistinctLevels(1));
    ASSERT_TRUE(m_receiver.Receive(packet, 5000)) << m_site.EngineLog();

    spoil(m_site);
    EXPECT_EQ(m_site.Command(ENGINE_CMD_OPEN), 0) << m_site.EngineLog();
    EXPECT_EQ(m_site.Command(ENGINE_CMD_CLOSE), 1) << "the output of the good OPEN is still open\n"
                                                   << m_site.EngineLog();
    m_site.SendFrame(DistinctLevels(2));
    // Only the engine's end tells that it has taken the frame, or never will: the capture then
    // holds all that left.
    EXPECT_EQ(m_site.Quit(), 0);
    // The engine has ended, so a timeout of 0 is enough to empty the queue. Datagrams that end the
    // stream are allowed here, frames are not.
    while (m_receiver.Receive(packet, 0))
        EXPECT_TRUE(EndsStream(packet)) << "a frame left after CLOSE: " << DescribeDifference({}, packet);

    std::vector<CapturedPacket> captured;
    std::string error;
    ASSERT_TRUE(m_capture.Stop(1, captured, &error)) << error;
    const std::vector<CapturedPacket> frames = FramePackets(captured);
    ASSERT_EQ(frames.size(), 1u) << "only the frame before the failed OPEN left";
    EXPECT_EQ(Slots(frames[0].payload), DistinctLevels(1));
}

bool EnginectlRun::Start(const PrivateNetwork& network, const EngineTestSite& site, const std::string& program,
                         const std::vector<std::string>& arguments, std::string* error)
{
    return Start(network.Inside({}), site.Environment(), site.Folder() + "/enginectl.log", program, arguments, error);
}

bool EnginectlRun::Start(const std::vector<std::string>& prefix, const std::vector<std::string>& environment,
                         const std::string& logPath, const std::string& program,
                         const std::vector<std::string>& arguments, std::string* error)
{
    // Kept for Stop, which needs the name to end the engine and takes an empty one to mean that
    // there is nothing to end.
    m_program = program;
    std::vector<std::string> args = prefix;
    // The command line becomes the prefix, enginectl, --engine with the engine's full path, and
    // then the caller's options and steps in their order.
    for (const std::string& a :
         {ProgramFolder() + "/enginectl", std::string("--engine"), ProgramFolder() + "/" + program})
        args.push_back(a);
    args.insert(args.end(), arguments.begin(), arguments.end());
    return m_enginectl.Start(args, logPath, environment, error);
}

std::string EnginectlRun::Stop()
{
    // Reached before any Start and after an earlier Stop, so the destructor may call this again
    // without signalling a pid that is no longer ours.
    if (m_program.empty())
        return m_enginectl.Log();
    m_enginectl.Stop(15);
    const std::string log = m_enginectl.Log();
    const std::size_t pidAt = log.find(" pid=");
    // The number starts five characters after the match, the length of " pid=", and ends at the
    // first character that is not a digit: " pid=412 ok" gives 412. Without a match, -1 keeps the
    // engine step from running.
    const pid_t engine = pidAt == std::string::npos ? -1 : static_cast<pid_t>(std::stol(log.substr(pidAt + 5)));
    // The engine was started by enginectl and is not a child of the test, so it cannot be waited
    // for. Signal 0 only asks whether the pid still exists; 500 tries of 10 ms make about five
    // seconds at most.
    if (engine > 0 && platform::StopProcessByPid(engine, m_program, 15))
        for (int waited = 0; waited < 500 && ::kill(engine, 0) == 0; ++waited)
            ::usleep(10000);
    m_program.clear();
    return log;
}

}  // namespace enginetest
