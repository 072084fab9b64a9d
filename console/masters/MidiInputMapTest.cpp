// The MIDI controller map's pure parts: the packed message, the controller percent and the
// endless-encoder steps.
#include "console/masters/MidiInputMap.h"

#include <gtest/gtest.h>

namespace {

TEST(MidiInputMap, PackedMessagesAreReadAndWhatNoPortSendsIsRefused)
{
    struct Case {
        const char* what;
        int64_t packed;
        bool taken;
        MidiInputMessage message;
    };
    // The packed value reads from its low end: 0x406590 has status 0x90 (kind 0x90, channel 0),
    // then 0x65 = 101 and 0x40 = 64. The refused cases each break one rule, apart from -1, which
    // sets all the bits.
    const Case cases[] = {
        {"note-on 101, channel 1, velocity 64", 0x406590, true, {0x90, 0, 101, 64}},
        {"note-on, velocity 0, channel 10", 0x006599, true, {0x90, 9, 101, 0}},
        {"control 110 at 65, channel 16", 0x416EBF, true, {0xB0, 15, 110, 65}},
        {"note-off 81", 0x005180, true, {0x80, 0, 81, 0}},
        {"data1 over 127", 0x00FF8090, false, {}},
        {"data2 over 127", 0x806590, false, {}},
        {"bits above 23", 0x01406590, false, {}},
        {"a status without its top bit", 0x406510, false, {}},
        {"negative", -1, false, {}},
    };
    for (const Case& c : cases) {
        // Filled with 0x11, which is no valid kind, so that a write made on a refused message
        // shows up in the check below.
        MidiInputMessage m{0x11, 0x11, 0x11, 0x11};
        EXPECT_EQ(UnpackMidiInput(c.packed, m), c.taken) << c.what;
        if (!c.taken) {
            EXPECT_EQ(m.kind, 0x11) << c.what << ": left as it was";
            continue;
        }
        EXPECT_EQ(m.kind, c.message.kind) << c.what;
        EXPECT_EQ(m.channel, c.message.channel) << c.what;
        EXPECT_EQ(m.data1, c.message.data1) << c.what;
        EXPECT_EQ(m.data2, c.message.data2) << c.what;
    }
}

TEST(MidiInputMap, ControllerPercentsRoundAsTheFadersShowThem)
{
    // The halves round up before truncation: 64 gives 50.39 + 0.5 = 50.89, so 50, and 65 gives
    // 51.18 + 0.5 = 51.68, so 51. 200 and -5 test the clamp at both ends.
    const std::pair<int, int> cases[] = {{0, 0},    {1, 1},    {63, 50},   {64, 50},   {65, 51},
                                         {100, 79}, {126, 99}, {127, 100}, {200, 100}, {-5, 0}};
    for (auto [value, percent] : cases)
        EXPECT_EQ(MidiValuePercent(value), percent) << value;
}

TEST(MidiInputMap, EndlessEncoderStepsOfEachMode)
{
    struct Case {
        int32_t mode;
        int value;
        int step;
    };
    // Mode 3 changes sign between 64 and 65: 64 stays 64, while 65 becomes 65 - 128 = -63. Modes 4
    // and -1 stand for the unknown ones and give no step.
    const Case cases[] = {
        {0, 0, 0},    {0, 5, 5}, {0, 127, 127}, {1, 64, 0},   {1, 65, 1},   {1, 60, -4}, {2, 0, -64},
        {2, 127, 63}, {3, 1, 1}, {3, 64, 64},   {3, 65, -63}, {3, 127, -1}, {4, 65, 0},  {-1, 65, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeEndlessEncoder(c.mode, c.value), c.step) << "mode " << c.mode << " value " << c.value;
}

TEST(MidiInputMap, WheelStepsInPercentBecomeDmxSteps)
{
    EXPECT_EQ(LevelWheelDmxStep(-63, true), -63);
    EXPECT_EQ(LevelWheelDmxStep(10, false), 25);
    // -1 x 255 / 100 is -2.55, cut toward 0 to -2; rounding down would give -3.
    EXPECT_EQ(LevelWheelDmxStep(-1, false), -2);
    EXPECT_EQ(LevelWheelDmxStep(100, false), 255);
}

}  // namespace
