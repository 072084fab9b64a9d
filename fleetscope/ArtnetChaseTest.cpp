// The Art-Net test sender's frames by mode, frame after frame.
#include <gtest/gtest.h>

#include <vector>

#include "fleetscope/ArtnetChase.h"

namespace fleetscope {
namespace {

// Controls for one mode with the rest at its defaults, so the user levels are 0 unless a test sets
// them.
ChaseControls Controls(int mode, int slider = 0)
{
    ChaseControls controls;
    controls.mode = mode;
    controls.sliderValue = slider;
    return controls;
}

// The channels (1 to 512) at a level above 0.
std::vector<int> Lit(const DmxFrame& frame)
{
    std::vector<int> lit;
    for (int c = 1; c <= DMX_CHANNELS; ++c)
        if (frame[c] != 0)
            lit.push_back(c);
    return lit;
}

TEST(ArtnetChase, ARunChaseLightsOneChannelAFrameFromOneToTheLastAndStartsAgain)
{
    ChaseGenerator chase;
    int shown = -1;
    // One frame more than there are channels: frame 512 lights channel 512, and frame 513 has to
    // be back at channel 1.
    for (int k = 1; k <= DMX_CHANNELS + 1; ++k) {
        EXPECT_FALSE(chase.Fill(Controls(CHASE_RUN, 200), shown));
        const int channel = k > DMX_CHANNELS ? 1 : k;
        ASSERT_EQ(Lit(chase.Frame()), std::vector<int>{channel}) << "frame " << k;
        ASSERT_EQ(chase.Frame()[channel], 200);
    }
}

TEST(ArtnetChase, RgbRampsEveryThirdChannelInTurn)
{
    ChaseGenerator chase;
    int shown = -1;
    // The first lit channel of each phase; the fourth entry checks that the cycle returns to
    // channel 1 after the third.
    const int firsts[] = {1, 2, 3, 1};
    for (int phase = 0; phase < 4; ++phase) {
        // One phase is 256 calls, level 0 included. The generator is kept across phases, so call
        // 257 has to start the next colour at 0.
        for (int level = 0; level <= 255; ++level) {
            EXPECT_TRUE(chase.Fill(Controls(CHASE_RGB), shown));
            EXPECT_EQ(shown, level);
            const DmxFrame& f = chase.Frame();
            for (int c = 1; c <= DMX_CHANNELS; ++c)
                ASSERT_EQ(f[c], (c - firsts[phase]) % 3 == 0 && c >= firsts[phase] ? level : 0)
                    << "phase " << phase << " level " << level << " channel " << c;
        }
    }
}

TEST(ArtnetChase, OddEvenStartsOddAtFullAndSharesTheRisingLevelWithDynamic)
{
    ChaseGenerator chase;
    int shown = -1;
    chase.Fill(Controls(CHASE_ODD_EVEN), shown);
    EXPECT_EQ(chase.Frame()[1], 255);
    EXPECT_EQ(chase.Frame()[2], 0);
    EXPECT_EQ(chase.Frame()[511], 255);
    EXPECT_EQ(chase.Frame()[512], 0);
    // The odd/even call showed 0 and left the rising level at 1; nine dynamic calls then show 1 to
    // 9 and leave it at 10.
    for (int i = 0; i < 9; ++i)
        chase.Fill(Controls(CHASE_DYNAMIC), shown);
    EXPECT_EQ(shown, 9);
    chase.Fill(Controls(CHASE_ODD_EVEN), shown);
    EXPECT_EQ(chase.Frame()[2], 10) << "the even channels go on from the shared level";
    // The falling level belongs to odd/even alone: the dynamic calls did not move it, so it has
    // gone down by one, from 255 to 254.
    EXPECT_EQ(chase.Frame()[1], 254);
}

TEST(ArtnetChase, StaticAndUserDefinedTakeTheControlsLevels)
{
    ChaseGenerator chase;
    int shown = -1;
    chase.Fill(Controls(CHASE_STATIC, 255), shown);
    // Lit looks at channels 1 to 512, so entry 0, which the fill sets too, is not counted.
    EXPECT_EQ(Lit(chase.Frame()).size(), 512u);
    ChaseControls user = Controls(CHASE_USER_DEFINED);
    user.levels[512] = 255;
    user.levels[7] = 0x1FF;  // the low byte is sent
    chase.Fill(user, shown);
    EXPECT_EQ(Lit(chase.Frame()), (std::vector<int>{7, 512}));
    EXPECT_EQ(chase.Frame()[7], 0xFF);
}

// A node's address text and the target expected after it was split into fields and joined again.
struct AddressRow {
    const char* text;
    const char* target;
};

TEST(ArtnetChase, TheAddressFieldsComeFromTheNodesAddressOrAre255)
{
    const AddressRow rows[] = {{"", "255.255.255.255"}, {"10.209.0.2", "10.209.0.2"}};
    for (const AddressRow& row : rows)
        EXPECT_EQ(TargetText(TargetFields(row.text)), row.target) << row.text;
    // The highest subnet and uni fill the byte exactly; the second pair shows that the subnet is
    // the high half.
    EXPECT_EQ(UniverseByte(15, 15), 0xFF);
    EXPECT_EQ(UniverseByte(1, 2), 0x12);
}

}  // namespace
}  // namespace fleetscope
