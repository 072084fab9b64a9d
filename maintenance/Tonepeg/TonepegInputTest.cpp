// The receiver on a dummy JACK server with peers standing in for the devices.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "companions/midiengine/testsupport/JackTestSupport.h"
#include "engines/common/TestFolders.h"
#include "maintenance/Tonepeg/TonepegInput.h"
#include "maintenance/Tonepeg/TonepegNotes.h"

namespace tonepeg {
namespace {

struct Received {
    std::atomic<int> lastNote{-1};
    std::atomic<int> noteOns{0};
};

void CountNoteOns(double, std::vector<unsigned char>* message, void* data)
{
    auto* received = static_cast<Received*>(data);
    const int note = NoteOnNumber(*message);
    if (note >= 0) {
        received->lastNote = note;
        ++received->noteOns;
    }
}

bool WaitForNoteOns(const Received& received, int count, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (received.noteOns.load() < count) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct StartRow {
    const char* label;
    std::vector<std::string> peerSources;  // one peer each, registered in this order
    ReceiverStart start;
    const char* openedPort;
};

class ReceiverStartTest : public ::testing::TestWithParam<StartRow> {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(OwnRuntimeFolders().empty());
        ASSERT_TRUE(m_server.Start());
        for (std::size_t i = 0; i < GetParam().peerSources.size(); ++i) {
            m_peers.push_back(std::make_unique<miditest::JackMidiPeer>());
            ASSERT_TRUE(m_peers.back()->Open("peer" + std::to_string(i), {}, {GetParam().peerSources[i]}));
        }
    }
    miditest::JackServer m_server;
    std::vector<std::unique_ptr<miditest::JackMidiPeer>> m_peers;
};

// An excluded port standing first is not the device: the device opened is the counted one, found by
// its name, and its notes arrive.
TEST_P(ReceiverStartTest, OpensTheCountedInputByName)
{
    Received received;
    TonepegInput input;
    ASSERT_EQ(input.Start(&CountNoteOns, &received), GetParam().start);
    EXPECT_EQ(input.OpenedPort(), GetParam().openedPort);
    if (GetParam().start != ReceiverStart::Opened)
        return;
    const std::size_t device = m_peers.size() - 1;
    for (std::size_t i = 0; i < m_peers.size(); ++i) {
        if (i != device) {
            ASSERT_TRUE(m_peers[i]->Send(0, {0x90, 61, 100}));
        }
    }
    // A connection made just now may join the server's graph a cycle later, after a note sent
    // at once: the device plays again until one arrives.
    bool arrived = false;
    for (int attempt = 0; attempt < 40 && !arrived; ++attempt) {
        ASSERT_TRUE(m_peers[device]->Send(0, {0x90, 72, 100}));
        arrived = WaitForNoteOns(received, 1, 500);
    }
    ASSERT_TRUE(arrived);
    EXPECT_EQ(received.lastNote.load(), 72);
    EXPECT_EQ(m_peers[device]->SourceConnections(0), 1);
    input.Stop();
    EXPECT_EQ(m_peers[device]->SourceConnections(0), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReceiverStartTest,
    ::testing::Values(StartRow{"None", {}, ReceiverStart::NoDevice, ""},
                      StartRow{"OnlyExcluded", {"Midi Through Port-0"}, ReceiverStart::NoDevice, ""},
                      StartRow{"One", {"keys"}, ReceiverStart::Opened, "peer0:keys"},
                      StartRow{"ExcludedFirst", {"Midi Through Port-0", "keys"}, ReceiverStart::Opened, "peer1:keys"},
                      StartRow{"Two", {"keys", "pads"}, ReceiverStart::TooManyDevices, ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ReceiverMessages, EachFailedStartHasItsBox)
{
    EXPECT_STREQ(ReceiverStartMessage(ReceiverStart::NoDevice), "Aucun dispositif MIDI trouv\xe9.");
    EXPECT_STREQ(ReceiverStartMessage(ReceiverStart::TooManyDevices), "Ne branchez qu'un seul dispositif MIDI.");
    EXPECT_STREQ(ReceiverStartMessage(ReceiverStart::OpenFailed), "Erreur MIDI.");
}

}  // namespace
}  // namespace tonepeg
