// CHF_SUBMASTER_OWNED as the output stage keeps it: while the stage is edited, a channel whose
// level a submaster gave is marked; a parked channel takes its park level, which no submaster
// gave, so it is never marked, whatever the submasters hold and whatever it showed before.
#include "console/core/OutputFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "console/records/DeviceRecords.h"

namespace {

struct OwnedRow {
    const char* name;
    int channel;  // index 0..511
    bool parked;
    uint8_t submaster;  // submaster 1's level on the channel
    uint8_t cue;        // the stage's level
    bool markedBefore;
    bool owned;
};

void PrintTo(const OwnedRow& row, std::ostream* os)
{
    *os << row.name << " (channel " << row.channel << (row.parked ? " parked" : "") << ", submaster " << +row.submaster
        << ", cue " << +row.cue << ")";
}

class SubmasterOwned : public testing::TestWithParam<OwnedRow> {};

TEST_P(SubmasterOwned, FollowsTheMergeButNeverMarksAParkedChannel)
{
    const OwnedRow& row = GetParam();
    auto state = std::make_unique<LiveOutputState>();
    InitLiveOutputState(*state);
    std::vector<PatchEntry> patch(PATCH_ENTRY_COUNT);
    for (int i = 0; i < PATCH_ENTRY_COUNT; ++i)
        patch[i] = PatchEntry{static_cast<int16_t>(i + 1), 255, 0, 0};
    state->patchTable.store(patch.data());
    state->editTarget.store(EDIT_TARGET_STAGE);
    state->subMasterLayers[0].source[row.channel] = row.submaster;
    ScaleLevelLayer(state->subMasterLayers[0], 100);
    state->currentCueLayer.source[row.channel] = row.cue;
    state->parkLevels[row.channel] = 40;
    if (row.parked)
        SetChannelFlagBits(*state, row.channel, CHF_PARKED);
    if (row.markedBefore)
        SetChannelFlagBits(*state, row.channel, CHF_SUBMASTER_OWNED);
    // The channel after it is owned by a submaster: the merge flag a parked channel could inherit.
    const int next = (row.channel + 1) % CONSOLE_CHANNELS;
    state->subMasterLayers[1].source[next] = 255;
    ScaleLevelLayer(state->subMasterLayers[1], 100);

    uint8_t deviceFrame[DEVICE_OUTPUTS] = {};
    uint8_t overrides[4][DEVICE_OUTPUTS] = {};
    uint8_t* overrideBlock[4] = {overrides[0], overrides[1], overrides[2], overrides[3]};
    const FrameHandoff noSink;
    for (int frame = 1; frame <= 2; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        ComputeOutputFrame(*state, deviceFrame, overrideBlock, noSink);
        EXPECT_EQ((LoadChannelFlags(*state, row.channel) & CHF_SUBMASTER_OWNED) != 0, row.owned);
        EXPECT_EQ((LoadChannelFlags(*state, row.channel) & CHF_PARKED) != 0, row.parked) << "other bits stay";
        EXPECT_NE(LoadChannelFlags(*state, next) & CHF_SUBMASTER_OWNED, 0);
    }
    EXPECT_EQ(state->channelLevels[row.channel], row.parked ? 40 : std::max(row.submaster, row.cue));
}

INSTANTIATE_TEST_SUITE_P(Rows, SubmasterOwned,
                         testing::Values(OwnedRow{"SubmasterAboveTheStage", 0, false, 200, 100, false, true},
                                         OwnedRow{"ParkedUnderAWinningSubmaster", 0, true, 200, 100, false, false},
                                         OwnedRow{"ParkedLosesTheMarkItHad", 0, true, 200, 100, true, false},
                                         OwnedRow{"ParkedMarkedWithoutASubmaster", 17, true, 0, 100, true, false},
                                         OwnedRow{"ParkedInTheMiddleOfABlock", 250, true, 255, 0, true, false},
                                         OwnedRow{"ParkedLastChannel", 511, true, 200, 0, true, false},
                                         OwnedRow{"StageAboveTheSubmasterLosesTheMark", 17, false, 50, 100, true,
                                                  false}),
                         [](const testing::TestParamInfo<OwnedRow>& info) { return std::string(info.param.name); });

}  // namespace
