#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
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
