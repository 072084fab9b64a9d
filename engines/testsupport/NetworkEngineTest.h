#pragma once
// The test fixture the network engines' tests share: a site for the engine, its settings file,
// and the real peers (olad, tshark, a plain receiver) inside a private network namespace, torn
// down in the right order; and the checks that read the same for sACN and Art-Net.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engines/testsupport/EngineTestSite.h"
#include "engines/testsupport/NetPeers.h"
#include "engines/testsupport/TestProcess.h"

namespace enginetest {

// What the shared checks need to know of an engine and its packets.
struct NetworkEngineUnderTest {
    const char* program;       // "DrivexS"
    const char* tag;           // names the site and the namespace
    const char* protocol;      // for skip messages: "sACN"
    const char* settingsFile;  // the settings record's file name in the settings folder
    uint16_t port;             // the protocol's UDP port, on both ends
    std::size_t packetSize;    // bytes of one frame's packet
    std::size_t levelsOffset;  // where slot 1 sits in it
    // Which captured packets are the engine's frames (and not olad's own traffic).
    bool (*isFramePacket)(const CapturedPacket& packet);
    // Which datagrams end the engine's stream for the receivers (no frames: sent once at CLOSE or
    // at the engine's end); null when the protocol has none.
    bool (*endsStream)(const std::vector<uint8_t>& payload) = nullptr;
};

class NetworkEngineTest : public ::testing::Test {
protected:
    // onANetwork: the test sends packets, so it needs a namespace of its own and skips where
    // none can be made.
    NetworkEngineTest(const NetworkEngineUnderTest& engine, bool onANetwork)
        : m_engine(engine), m_onANetwork(onANetwork)
    {
    }

    void SetUp() override;

    // Writes the engine's settings file whole.
    // A good record, saved through the settings module into a fresh file.
    template <class SettingsRecord> void WriteSettings(const SettingsRecord& record)
    {
        ASSERT_TRUE(m_site.SaveSettings(record));
    }
    void WriteSettingsBytes(const void* bytes, std::size_t size);
    void StartEngine(const std::vector<std::string>& wrapper = {});
    void StartEngineInside() { StartEngine(m_network.Inside({})); }

    // The 512 levels of one frame's packet; empty when the packet has not the frame's size.
    std::vector<uint8_t> Slots(const std::vector<uint8_t>& packet) const;
    // The engine's frames among the captured packets.
    std::vector<CapturedPacket> FramePackets(const std::vector<CapturedPacket>& captured) const;
    bool EndsStream(const std::vector<uint8_t>& payload) const
    {
        return m_engine.endsStream != nullptr && m_engine.endsStream(payload);
    }
    // SHOW_INFO until the logged info line holds text (the output thread notes a send a moment
    // after the packet left); the last line seen.
    std::string WaitForInfo(const std::string& text);

    // Sends count frames, DistinctLevels(firstSeed + i), to the engine running inside the network
    // and opened; olad must hold each frame whole on olaUniverse before the next goes.
    void SendFramesOlaMustHold(int olaUniverse, int count, int firstSeed);
    // The same, then ends the engine and hands back the captured frame packets, one per frame.
    void SendFramesThroughOla(int olaUniverse, int count, int firstSeed, std::vector<CapturedPacket>& packets);

    // enginectl, the console's side of the link, starts the engine, opens it (options go before
    // the steps, for example a detection record), writes one frame with every slot at level and
    // pauses; olad, started and patched by the test, must then hold exactly those 512 levels on
    // olaUniverse, and the running capture must hold one well-formed packet carrying them,
    // handed back for the family's own checks.
    void ExpectOlaToHoldTheLevelsEnginectlWrote(int olaUniverse, uint8_t level, const std::vector<std::string>& options,
                                                CapturedPacket& packet);

    // One row of OPEN's answers: what the test puts in place (settings file, detection record,
    // user store), then the answer OPEN must give.
    struct OpenCase {
        const char* name;
        std::function<void(EngineTestSite&)> prepare;
        int32_t expected;
        const char* logHas = nullptr;  // a reason the engine's log must give
    };
    // Starts the engine, runs the rows in order against it, and ends it.
    void ExpectOpenAnswers(const std::vector<OpenCase>& rows);
    // OPEN answers 1, then CLOSE answers 1 and a second CLOSE 0; the engine runs, its settings
    // and detection record in place.
    void ExpectTheSecondCloseToAnswer0();

    // One frame goes out, a self-test drops the output socket so that the next frame fails (and
    // the info says so), and output resumes with the next OPEN. The engine runs inside the
    // network with its settings and detection record in place, OPEN answered; a receiver on
    // the receiver address takes the packets.
    void ExpectSelfTestStopsOutputUntilTheNextOpen(const std::string& deviceText);

    // corerun, the console core on its real playback clock, plays a fade through the engine
    // running inside the network for ticks ticks, at the default speed (10 ticks a second); a
    // receiver of the test's own on the receiver address takes the packets. The engine's
    // settings must be in place; corerunOptions go before the script (a detection record).
    // Every tick must reach the wire as exactly one packet, in order, and the levels must step
    // through the fade exactly as the same fade ticked by hand does. underLoad: busy threads on
    // every processor for the whole run.
    void ExpectOnePacketPerTickOfAFade(int ticks, const std::vector<std::string>& corerunOptions, bool underLoad);

    // After a good OPEN and one frame out, an OPEN that fails on settings spoilt by spoil answers
    // 0; CLOSE must then still close the output (answer 1) and the next frame must not leave.
    // The engine runs inside the network with its settings and detection record in place, OPEN
    // answered; a receiver on the receiver address takes the packets, tshark captures on lo.
    void ExpectCloseToStopTheOutputAfterAFailedOpen(const std::function<void(EngineTestSite&)>& spoil);

    // Members in the order they must be torn down in reverse: the capture and olad first, then
    // the engine, and the namespace last.
    PrivateNetwork m_network;
    EngineTestSite m_site;
    OlaReceiver m_olad;
    PacketCapture m_capture;
    UdpReceiver m_receiver;
    const NetworkEngineUnderTest m_engine;

private:
    const bool m_onANetwork;
};

// One engine's fixture: offline (opening only reads and binds, so the machine's own loopback
// serves), or on a network of its own for the tests that put packets on it.
template <const NetworkEngineUnderTest& ENGINE, bool ON_A_NETWORK> class EngineFixture : public NetworkEngineTest {
protected:
    EngineFixture() : NetworkEngineTest(ENGINE, ON_A_NETWORK) {}
};

// Busy threads on every processor for as long as the object lives: one spinning process per
// processor, each started and stopped by its own pid, also when the test fails (and ended by
// the system after a quarter of an hour should the test itself be killed).
class CpuLoad {
public:
    bool Start(const std::string& folder, std::string* error);
    std::size_t Spinners() const { return m_spinners.size(); }
    void Stop();
    ~CpuLoad() { Stop(); }

private:
    std::vector<std::unique_ptr<TestProcess>> m_spinners;
};

// enginectl, the console's side of the link, run inside the network against the test's site. It
// starts the engine itself; the steps end in a pause long enough for the test to read olad while
// the source is still live, after which the test ends both.
class EnginectlRun {
public:
    ~EnginectlRun() { Stop(); }
    bool Start(const PrivateNetwork& network, const EngineTestSite& site, const std::string& program,
               const std::vector<std::string>& arguments, std::string* error);
    // The same run through prefix (a namespace's exec prefix) with environment added, logging to
    // logPath: for a site of the caller's own.
    bool Start(const std::vector<std::string>& prefix, const std::vector<std::string>& environment,
               const std::string& logPath, const std::string& program, const std::vector<std::string>& arguments,
               std::string* error);
    // Ends enginectl, then the engine it started (by the pid it printed); what enginectl printed.
    std::string Stop();
    std::string Log() const { return m_enginectl.Log(); }

private:
    TestProcess m_enginectl;
    std::string m_program;
};

}  // namespace enginetest
