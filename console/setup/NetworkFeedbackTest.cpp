/*
 * Checks how transport feedback becomes OSC packets, without a network. The table tests turn each
 * code into an address text and, for the codes in range, into a packet whose length is worked out
 * independently. The queue tests drive a headless console's transport, then take its feedback
 * queue themselves and look at the packets in it. They set the feedback hook and the on switch by
 * hand where a GO or a GoTo has to announce itself.
 */
#include "console/setup/NetworkFeedback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "console/core/HeadlessConsole.h"
#include "console/setup/OscPacketBuilder.h"

namespace {

// Turns a refusal by the formatter into "(none)", so that refused codes fit in the same table as
// the texts.
std::string Address(int32_t code, uint8_t number, uint8_t value, uint16_t time, float cue)
{
    char address[OSC_PACKET_BYTES];
    if (!FormatNetworkFeedback(code, number, value, time, cue, address))
        return "(none)";
    return address;
}

TEST(NetworkFeedback, CodesFormatTheirValuesIntoTheAddress)
{
    struct Row {
        int32_t code;
        uint8_t number;
        uint8_t value;
        uint16_t time;
        float cue;
        const char* address;
    };
    // The rows also show which values an address leaves out: GO gets 9 for everything and prints
    // none of it. Cues print with one decimal, so 3.0f gives "3.0". The WAIT row expects a literal
    // "%d", so its 7 must not be filled in.
    const Row rows[] = {
        {NETFB_GO, 9, 9, 9, 9.0f, "/Brevantor/Playback/Go"},
        {NETFB_GOTO, 0, 0, 30, 12.5f, "/Brevantor/Playback/GoTo/12.5/Time/30"},
        {NETFB_NEXT, 0, 0, 0, 3.0f, "/Brevantor/Playback/Next/3.0/Time/0"},
        {NETFB_GRANDMASTER_VOLUME, 1, 42, 0, 0.0f, "/Brevantor/GrandMaster/Volume/42"},
        {NETFB_SUBMASTER_VOLUME, 3, 75, 0, 0.0f, "/Brevantor/SubMaster/3/Volume/75"},
        {NETFB_SUBMASTER_ON, 16, 0, 0, 0.0f, "/Brevantor/SubMaster/16/On"},
        {NETFB_SUBMASTER_OFF, 2, 0, 0, 0.0f, "/Brevantor/SubMaster/2/Off"},
        {NETFB_INDEPENDENT_VOLUME, 4, 255, 0, 0.0f, "/Brevantor/Independent/4/Volume/255"},
        {NETFB_CHANNEL_LEVEL, 200, 10, 0, 0.0f, "/Brevantor/Channel/200/Level/10"},
        {NETFB_RUN_MACRO, 7, 0, 0, 0.0f, "/Brevantor/RunMacro/7"},
        {NETFB_WAIT, 7, 7, 7, 7.0f, "/Brevantor/Wait/%d"},
        {0, 1, 1, 1, 1.0f, "(none)"},
        {33, 1, 1, 1, 1.0f, "(none)"},
        {-1, 1, 1, 1, 1.0f, "(none)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(Address(row.code, row.number, row.value, row.time, row.cue), row.address);
    }
}

TEST(NetworkFeedback, EveryCodeBuildsAPacketWithoutArguments)
{
    for (int32_t code = NETFB_FIRST; code <= NETFB_LAST; ++code) {
        SCOPED_TRACE(code);
        char address[OSC_PACKET_BYTES];
        // The largest number, value and time with a long cue make the addresses long, so this also
        // checks that they still fit in OSC_PACKET_BYTES.
        ASSERT_TRUE(FormatNetworkFeedback(code, 255, 255, 65535, 9999.9f, address));
        OscPacket packet{};
        ASSERT_TRUE(BuildOscPacket(address, "", 0, packet.bytes));
        // An OSC string ends with at least one zero and is padded to a multiple of 4. A
        // 22-character address takes (22 + 4) & ~3 = 24 bytes, and one of 20 takes 24 as well. The
        // 4 added below are the empty type tag string: a comma and three zeros.
        const size_t padded = (std::strlen(address) + 4) & ~size_t{3};
        EXPECT_EQ(OscPacketLength(packet.bytes), static_cast<int>(padded + 4));
    }
}

class FeedbackQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        console = std::make_unique<HeadlessConsole>();
        ASSERT_TRUE(console->Ready());
        console->AddCue(1.0f, 10);
        console->AddCue(2.0f, 10);
        console->Restart();
    }
    CueTransport& Transport() { return console->Transport(); }
    // Taking also empties the queue, so a test sees just what was queued since its previous Take.
    OscSendQueue Take()
    {
        OscSendQueue queue{};
        Transport().OscFeedback().Take(queue);
        return queue;
    }
    std::unique_ptr<HeadlessConsole> console;
};

TEST_F(FeedbackQueueTest, GoWithFeedbackOnQueuesOneTwentyEightBytePacket)
{
    Transport().Services().sendNetworkFeedback = &SendTransportNetworkFeedback;
    Transport().networkFeedbackOn.store(1);
    Transport().OnGo();
    const OscSendQueue queue = Take();
    ASSERT_EQ(queue.count, 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(queue.entries[0].bytes), "/Brevantor/Playback/Go");
    EXPECT_EQ(OscPacketLength(queue.entries[0].bytes), 28);

    // The hook stays in place, so the switch alone has to silence this second GO. The first packet
    // has already been taken, which makes the expected count 0 and not 1.
    Transport().networkFeedbackOn.store(0);
    Transport().OnGo();
    EXPECT_EQ(Take().count, 0);
}

TEST_F(FeedbackQueueTest, GotoSendsTheCueAndTheShowsGoToTime)
{
    Transport().Services().sendNetworkFeedback = &SendTransportNetworkFeedback;
    Transport().networkFeedbackOn.store(1);
    // Differs from the 10 passed to OnGoto, so "/Time/30" in the address proves that the time
    // comes from the show's setup and not from the argument.
    console->Show().setup.gotoTime = 30;
    Transport().OnGoto(12.5f, 10);
    const OscSendQueue queue = Take();
    ASSERT_GE(queue.count, 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(queue.entries[0].bytes), "/Brevantor/Playback/GoTo/12.5/Time/30");
}

TEST_F(FeedbackQueueTest, FeedbackAndNamedPacketsAddUpUntilTheThreadTakesThemAndACodeOutsideTheTableQueuesNothing)
{
    // These two refusals come first, so the count of 2 below also proves that they left nothing in
    // the queue.
    EXPECT_FALSE(SendNetworkFeedback(Transport(), 0, 0, 0, 0, 0.0f));
    EXPECT_FALSE(SendNetworkFeedback(Transport(), 33, 0, 0, 0, 0.0f));
    EXPECT_TRUE(SendNetworkFeedback(Transport(), NETFB_SUBMASTER_VOLUME, 3, 75, 0, 0.0f));
    OscPacket named{};
    ASSERT_TRUE(BuildOscPacket("/named", "/i5", 1, named.bytes));
    EXPECT_TRUE(QueueOscPacket(Transport(), named.bytes));
    const OscSendQueue queue = Take();
    ASSERT_EQ(queue.count, 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(queue.entries[0].bytes), "/Brevantor/SubMaster/3/Volume/75");
    // Compares the whole buffer, because a string comparison would stop at the address's first
    // zero and miss the type tags and the argument.
    EXPECT_EQ(std::memcmp(queue.entries[1].bytes, named.bytes, OSC_PACKET_BYTES), 0);
}

}  // namespace
