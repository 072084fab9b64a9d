#include "console/views/groups/GroupMaking.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class GroupMaking : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitLiveOutputState(*live), 1); }
    void Flags(int channel, int32_t flags) { live->channelFlags[channel].store(flags); }

    std::unique_ptr<LiveOutputState> live = std::make_unique<LiveOutputState>();
};

// Which selections block "Add ...": a selected device, even among other channels; an unselected
// device or a lone selected dimmer does not.
TEST_F(GroupMaking, OnlyASelectedDeviceBlocksTheGroup)
{
    struct Row {
        const char* name;
        int32_t first, second;
        bool blocked;
    };
    const Row rows[] = {{"NothingSelected", 0, 0, false},
                        {"ADimmer", CHF_SELECTED, 0, false},
                        {"AnUnselectedDevice", CHF_SELECTED, CHF_DEVICE, false},
                        {"ADeviceAmongDimmers", CHF_SELECTED, CHF_SELECTED | CHF_DEVICE, true},
                        {"ADeviceAlone", 0, CHF_SELECTED | CHF_DEVICE | CHF_TOUCHED, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Flags(4, row.first);
        Flags(9, row.second);
        EXPECT_EQ(SelectionHoldsDevice(*live), row.blocked);
    }
}

// Members are the selected dimmers; their levels are the layer's contribution (the output of a
// scaled layer, else its source); every other channel stays 0; the name is cut at 24 characters.
TEST_F(GroupMaking, TheGroupTakesTheSelectedDimmersWithTheLayersContribution)
{
    LevelLayer& layer = live->subMasterLayers[1];
    for (int channel : {1, 2, 3, 7}) {
        layer.source[channel] = uint8_t(10 * channel);
        layer.output[channel] = uint8_t(5 * channel);
    }
    Flags(1, CHF_SELECTED);
    Flags(2, CHF_SELECTED | CHF_TOUCHED);
    Flags(3, CHF_SELECTED | CHF_DEVICE);
    struct Row {
        const char* name;
        int32_t scaled;
        uint8_t level1, level2;
    };
    for (const Row& row : {Row{"Source", 0, 10, 20}, Row{"Scaled", 1, 5, 10}}) {
        SCOPED_TRACE(row.name);
        layer.scaled = row.scaled;
        GroupRecord group;
        GroupFromSelection(*live, &layer, "a name of more than twenty-four characters", group);
        EXPECT_STREQ(group.name, "a name of more than twen");
        EXPECT_EQ(group.members[1], 1);
        EXPECT_EQ(group.members[2], 1);
        EXPECT_EQ(group.members[3], 0) << "a device is never a member";
        EXPECT_EQ(group.members[7], 0) << "a level alone does not make a member";
        EXPECT_EQ(group.levels[1], row.level1);
        EXPECT_EQ(group.levels[2], row.level2);
        EXPECT_EQ(group.levels[3], 0);
        EXPECT_EQ(group.levels[7], 0);
    }
}

}  // namespace
