#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <memory>
#include <string>
#include <vector>

#include "companions/midiengine/MidiDevices.h"
#include "companions/midiengine/MidiEngineShared.h"
#include "companions/midiengine/NotepumpEngine.h"
#include "companions/midiengine/testsupport/JackTestSupport.h"
#include "engines/common/TestFolders.h"
#include "platform/PlatformTestSupport.h"

namespace {

using namespace midiengine;

struct NameRow {
    const char* portName;
    RtMidi::Api api;
    const char* product;
};

class ProductNameTest : public ::testing::TestWithParam<NameRow> {};

TEST_P(ProductNameTest, LosesTheClientAndAlsasNumbers)
{
    EXPECT_EQ(ProductNameOfPort(GetParam().portName, GetParam().api), GetParam().product);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ProductNameTest,
    ::testing::Values(NameRow{"USB MIDI 1:USB MIDI 1 MIDI 1 20:0", RtMidi::LINUX_ALSA, "USB MIDI 1 MIDI 1"},
                      NameRow{"Midi Through:Midi Through Port-0 14:0", RtMidi::LINUX_ALSA, "Midi Through Port-0"},
                      NameRow{"Keys:Port 2:3 x", RtMidi::LINUX_ALSA, "Port 2:3 x"},
                      NameRow{"peer:USB MIDI 1", RtMidi::UNIX_JACK, "USB MIDI 1"},
                      NameRow{"peer:USB MIDI 1 20:0", RtMidi::UNIX_JACK, "USB MIDI 1 20:0"},
                      NameRow{"alone", RtMidi::UNIX_JACK, "alone"}),
    [](const auto& info) { return "Row" + std::to_string(info.index); });

TEST(OwnPorts, OnlyTheEnginesClientsAreLeftOut)
{
    EXPECT_TRUE(IsOwnPort("Notepump:out1"));
    EXPECT_TRUE(IsOwnPort("Notepump-01:in2"));
    EXPECT_FALSE(IsOwnPort("Notepumper:out1"));
    EXPECT_FALSE(IsOwnPort("Notepump-x:out1"));
    EXPECT_FALSE(IsOwnPort("peer:Notepump"));
}

// The note chart's input is ours too: a chart that counted its own port would see two devices.
TEST(OwnPorts, TheNoteChartsClientIsLeftOut)
{
    EXPECT_TRUE(IsOwnPort("Tonepeg:in"));
    EXPECT_TRUE(IsOwnPort("Tonepeg-02:in"));
    EXPECT_FALSE(IsOwnPort("Tonepegs:in"));
    EXPECT_FALSE(IsOwnPort("peer:Tonepeg"));
}

TEST(ShortMessages, OnlyShortMessagesArePacked)
{
    const unsigned char note[] = {0x92, 0x3C, 0x7F};
    const unsigned char program[] = {0xC1, 0x05};
    const unsigned char sysex[] = {0xF0, 0x7E, 0xF7};
    const unsigned char data[] = {0x3C, 0x7F};
    uint32_t packed = 0;
    ASSERT_TRUE(PackShortMessage(note, 3, &packed));
    EXPECT_EQ(packed, 0x7F3C92u);
    ASSERT_TRUE(PackShortMessage(program, 2, &packed));
    EXPECT_EQ(packed, 0x05C1u);
    EXPECT_FALSE(PackShortMessage(sysex, 3, &packed));
    EXPECT_FALSE(PackShortMessage(data, 2, &packed));
}

TEST(SlotNames, AnUnterminatedNameIsCutAtItsField)
{
    MidiPortSlot slot;
    std::memset(&slot, 'A', sizeof slot);
    EXPECT_EQ(SlotName(slot), std::string(39, 'A'));
    EXPECT_EQ(ClampedPortCount(7), 4);
    EXPECT_EQ(ClampedPortCount(-1), 0);
}

// The counts of Notepump /GETNUMDEV and of Keyprobe over the peer's ports.
struct CountRow {
    const char* label;
    std::vector<std::string> sinks;    // the machine's outputs
    std::vector<std::string> sources;  // its inputs
    int notepump;
    int keyprobe;
};

class DeviceCountTest : public ::testing::TestWithParam<CountRow> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(OwnRuntimeFolders().empty());
        ASSERT_TRUE(m_server.Start());
        ASSERT_TRUE(m_peer.Open("peer", GetParam().sinks, GetParam().sources));
    }
    miditest::JackServer m_server;
    miditest::JackMidiPeer m_peer;
};

TEST_P(DeviceCountTest, ExitCodeIsTheDeviceCount)
{
    const std::string notepump = BuiltProgramFolder() + "/Notepump";
    EXPECT_EQ(platform::RunAndWait({notepump, "/GETNUMDEV"}, 20000), GetParam().notepump);
    EXPECT_EQ(platform::RunAndWait({notepump, "/getnumdev"}, 20000), GetParam().notepump);
    EXPECT_EQ(platform::RunAndWait({BuiltProgramFolder() + "/Keyprobe"}, 20000), GetParam().keyprobe);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DeviceCountTest,
    ::testing::Values(
        CountRow{"OneExcludedAmongThreeOutputs", {"Microsoft GS Wavetable Synth", "A", "B"}, {"I1", "I2"}, 4, 4},
        CountRow{"NoneExcluded", {"A", "B", "C"}, {"I1", "I2"}, 5, 5}, CountRow{"NoOutputs", {}, {"I1", "I2"}, 2, 2},
        CountRow{"TwoExcluded", {"Microsoft GS Wavetable Synth", "Midi Through Port-0", "C"}, {"I1", "I2"}, 3, 4},
        CountRow{"ExcludedInputNotCounted", {"A"}, {"Midi Through Port-0", "I2"}, 2, 3}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(EngineCommandLine, TheSwitchWithMoreRunsTheEngine)
{
    ASSERT_FALSE(OwnRuntimeFolders().empty());
    miditest::JackServer server;
    ASSERT_TRUE(server.Start());
    // As the engine it needs the console's event and block: without them it exits 1 at once.
    EXPECT_EQ(platform::RunAndWait({BuiltProgramFolder() + "/Notepump", "/GETNUMDEV", "x"}, 20000), 1);
    EXPECT_EQ(platform::RunAndWait({BuiltProgramFolder() + "/Notepump"}, 20000), 1);
}

// A JACK client that counts the clients other programs open on the server while it watches.
class ClientOpenings {
public:
    ClientOpenings()
    {
        jack_status_t status{};
        m_client = jack_client_open("Watcher", JackNoStartServer, &status);
        if (m_client == nullptr)
            return;
        jack_set_client_registration_callback(
            m_client,
            [](const char*, int registered, void* self) {
                if (registered)
                    static_cast<ClientOpenings*>(self)->m_opened.fetch_add(1);
            },
            this);
        if (jack_activate(m_client) != 0) {
            jack_client_close(m_client);
            m_client = nullptr;
        }
    }
    ~ClientOpenings()
    {
        if (m_client != nullptr)
            jack_client_close(m_client);
    }
    bool Watching() const { return m_client != nullptr; }
    int Opened() const { return m_opened.load(); }

private:
    jack_client_t* m_client = nullptr;
    std::atomic<int> m_opened{0};
};

// The engine's counts and lists read the ports through one client of its own, made once: reading
// them again opens no client (a client opened per count could fail on a busy server, and was
// then counted as no devices). When the system's MIDI cannot be read, a count says it failed
// instead of giving 0, and the reads come back once a server answers again.
TEST(EngineCounts, OneClientForEveryReadAndAFailureIsNotACount)
{
    ASSERT_FALSE(OwnRuntimeFolders().empty());
    miditest::JackServer server;
    ASSERT_TRUE(server.Start());
    miditest::JackMidiPeer peer;
    ASSERT_TRUE(peer.Open("peer", {"Out A", "Microsoft GS Wavetable Synth"}, {"In A"}));
    auto block = std::make_unique<MidiEngineSharedBlock>();
    NotepumpEngine engine(block.get());
    ASSERT_EQ(engine.Command(MIDICMD_COUNT_OUTPUTS, 0), 1);

    {
        ClientOpenings openings;
        ASSERT_TRUE(openings.Watching());
        for (int i = 0; i < 50; ++i) {
            ASSERT_EQ(engine.Command(MIDICMD_COUNT_OUTPUTS, 0), 1) << i;
            ASSERT_EQ(engine.Command(MIDICMD_COUNT_INPUTS, 0), 1) << i;
            ASSERT_EQ(engine.Command(MIDICMD_COUNT_DEVICES, 0), 2) << i;
            ASSERT_EQ(engine.Command(MIDICMD_LIST_OUTPUTS, 0), 1) << i;
            ASSERT_EQ(block->outputNameCount, 2) << i;
        }
        // The watcher's own registration reaches it too; the engine's reads open nothing.
        EXPECT_LE(openings.Opened(), 1);
    }

    peer.Close();
    server.Stop();
    struct Row {
        MidiEngineCommand command;
        int32_t result;
    };
    for (const Row& row :
         {Row{MIDICMD_COUNT_OUTPUTS, MIDI_COUNT_FAILED}, Row{MIDICMD_COUNT_INPUTS, MIDI_COUNT_FAILED},
          Row{MIDICMD_COUNT_DEVICES, MIDI_COUNT_FAILED}, Row{MIDICMD_LIST_OUTPUTS, 0}, Row{MIDICMD_OPEN_OUTPUTS, 0}}) {
        SCOPED_TRACE(row.command);
        EXPECT_EQ(engine.Command(row.command, 0), row.result);
    }
    EXPECT_EQ(block->outputNameCount, 0);

    miditest::JackServer again;
    ASSERT_TRUE(again.Start());
    miditest::JackMidiPeer second;
    ASSERT_TRUE(second.Open("peer", {"Out B"}, {}));
    EXPECT_EQ(engine.Command(MIDICMD_COUNT_OUTPUTS, 0), 1);
    EXPECT_EQ(engine.Command(MIDICMD_COUNT_INPUTS, 0), 0);
}

// With no JACK server, counting the devices finds none and prints nothing of JACK's (its library
// and RtMidi used to write a dozen lines each time).
TEST(NoJackServer, CountingTheDevicesFindsNoneAndPrintsNothing)
{
    ASSERT_FALSE(OwnRuntimeFolders().empty());
    const std::string server = "bv-none-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    setenv("BREVANTOR_MIDI_API", "jack", 1);
    const std::vector<std::vector<std::string>> rows = {{BuiltProgramFolder() + "/Keyprobe"},
                                                        {BuiltProgramFolder() + "/Notepump", "/GETNUMDEV"}};
    for (const auto& args : rows) {
        SCOPED_TRACE(args[0]);
        const platform::test::CapturedRun run = platform::test::RunCapturing(args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out + run.err, "");
    }
    unsetenv("JACK_DEFAULT_SERVER");
    unsetenv("BREVANTOR_MIDI_API");
}

}  // namespace
