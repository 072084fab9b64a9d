// The patch group's run and the patch list's typed outputs on a show patched one to one.
#include <gtest/gtest.h>

#include <cstring>

#include "console/setup/PatchEditorModel.h"
#include "console/setup/PatchListModel.h"
#include "console/setup/PatchTestFixture.h"

namespace {

using patch_test::PatchFixture;

// Adds an editor model to the shared show, so a test can act through the model or on targets
// directly and then read show.patch.
class PatchRunFixture : public PatchFixture {
protected:
    void SetUp() override
    {
        // The base must run first: it fills the targets that the model is built from.
        PatchFixture::SetUp();
        model = std::make_unique<PatchEditorModel>(targets);
        model->RefreshChannelMarks();
        model->RefreshDimmerMarks();
    }
    // The patch as bytes, to see that a refusal changed nothing.
    std::vector<uint8_t> PatchBytes() const
    {
        // Comparing raw bytes covers every field of every entry, not just the channel.
        const auto* bytes = reinterpret_cast<const uint8_t*>(show.patch);
        return {bytes, bytes + sizeof(PatchEntry) * PATCH_ENTRY_COUNT};
    }
    std::unique_ptr<PatchEditorModel> model;
};

// Each row gives a range and the fields expected to be reported as faulty. With channels 10 to 12
// the run needs three dimmers, so 510 is the last start that fits: 510, 511 and 512.
TEST(PatchGroupCheck, FieldsThatFlash)
{
    struct Case {
        int first, last, dimmer;
        bool withDimmer;
        bool flashFirst, flashLast, flashDimmer;
    } cases[] = {
        {10, 12, 510, true, false, false, false},
        {10, 12, 511, true, false, false, true},  // the run would pass dimmer 512
        {7, 7, 1, true, true, true, false},       // two channels at least
        {12, 10, 1, true, true, true, false},
        {-1, 12, 1, true, true, false, false},  // a field the parser refused
        {1, 513, 1, true, false, true, false},
        {1, 2, 0, true, false, false, true},
        {10, 12, 0, false, false, false, false},  // Unpatch reads no dimmer
        {-1, -1, -1, true, true, true, true},
    };
    for (const Case& c : cases) {
        const PatchGroupCheck check = CheckPatchGroup(c.first, c.last, c.dimmer, c.withDimmer);
        EXPECT_EQ(check.first, c.flashFirst) << c.first << " " << c.last << " " << c.dimmer;
        EXPECT_EQ(check.last, c.flashLast) << c.first << " " << c.last << " " << c.dimmer;
        EXPECT_EQ(check.dimmer, c.flashDimmer) << c.first << " " << c.last << " " << c.dimmer;
    }
}

TEST_F(PatchRunFixture, ARunMovesItsDimmersAndTheFormerChannelsKeepTheirOthers)
{
    // Entry 19 is output 20. The extra dimmer shows that a run releases all former dimmers of its
    // channels, not only the one-to-one ones.
    show.patch[19].channel = 11;  // channel 11 has dimmers 11 and 20
    // Values set on dimmers 510 and 511 before the run, so that an overwritten maximum or curve
    // would show.
    show.patch[509].maxLevel = 128;
    show.patch[510].curve = 2;
    // Channels 10, 11 and 12 go to dimmers 510, 511 and 512 in that order.
    EXPECT_EQ(model->PatchChannelRange(10, 12, 510).refusal, PatchRefusal::None);
    EXPECT_EQ(show.patch[509].channel, 10);
    EXPECT_EQ(show.patch[510].channel, 11);
    EXPECT_EQ(show.patch[511].channel, 12);
    EXPECT_EQ(show.patch[509].maxLevel, 128);  // maximum and curve stay
    EXPECT_EQ(show.patch[510].curve, 2);
    for (int d : {10, 11, 12, 20})
        EXPECT_EQ(show.patch[d - 1].channel, 0) << d;
    // 510..512's former channels lose only those dimmers.
    EXPECT_EQ(show.patch[508].channel, 509);
    // The current channel is 0-based, so 9 is channel 10, the first of the run.
    EXPECT_EQ(model->CurrentChannel(), 9);
    // Index 509 means dimmer 510 in the first array and channel 510 in the second: the dimmer now
    // belongs to the current channel, and channel 510 has lost its only dimmer.
    EXPECT_TRUE(model->dimmerMarks[509] & DIMMER_MARK_OF_CHANNEL);
    EXPECT_FALSE(model->channelMarks[509] & CHANNEL_MARK_PATCHED);
    EXPECT_NE(show.modified.load(), 0);

    EXPECT_EQ(model->UnpatchChannelRange(10, 12).refusal, PatchRefusal::None);
    for (int d : {510, 511, 512})
        EXPECT_EQ(show.patch[d - 1].channel, 0) << d;
    EXPECT_EQ(show.patch[509].maxLevel, 128);
    // Unpatching does not give dimmer 10 back to its old channel; dimmer 13 below lies outside the
    // range and keeps its own.
    EXPECT_EQ(show.patch[9].channel, 0);
    EXPECT_EQ(show.patch[12].channel, 13);
}

TEST_F(PatchRunFixture, DevicesRefuseTheRunWithThePatchUnchanged)
{
    SetDevice(30, 100, 4);  // channel 30 on addresses 100..103
    // Taken after the device is set, since that setup itself changes the patch.
    const std::vector<uint8_t> before = PatchBytes();
    struct Case {
        int first, last, dimmer;
        bool unpatch;
        PatchRefusal refusal;
        int address;
    } cases[] = {
        {28, 31, 1, false, PatchRefusal::ChannelHoldsDevice, 0}, {28, 31, 0, true, PatchRefusal::ChannelHoldsDevice, 0},
        {5, 9, 98, false, PatchRefusal::DimmerIsDevice, 100},    {5, 9, 103, false, PatchRefusal::DimmerIsDevice, 103},
        {7, 7, 1, false, PatchRefusal::RangeRefused, 0},         {10, 12, 511, false, PatchRefusal::RangeRefused, 0},
    };
    // The address expected is the first device address the run meets: five channels from dimmer 98
    // cover 98 to 102 and meet 100, while a start at 103 meets 103 at once. Range and channel
    // refusals leave it 0.
    for (const Case& c : cases) {
        const PatchOutcome outcome = c.unpatch ? model->UnpatchChannelRange(c.first, c.last)
                                               : model->PatchChannelRange(c.first, c.last, c.dimmer);
        EXPECT_EQ(outcome.refusal, c.refusal) << c.first << " " << c.dimmer;
        EXPECT_EQ(outcome.dmxAddress, c.address) << c.first << " " << c.dimmer;
        // Checked after every case, so a change is pinned to the case that made it and the next
        // one starts from the same patch.
        EXPECT_EQ(PatchBytes(), before) << c.first << " " << c.dimmer;
    }
}

// The long numbers are 2^32 + 5 and 2^64 + 1, which would come out as 5 and 1 if they wrapped.
// Signs are not separators, so -3 is refused as a whole piece.
TEST(PatchListText, PiecesThatNameOutputs)
{
    struct Case {
        const char* text;
        std::vector<int> outputs;
    } cases[] = {
        {"5,7;9 600 x", {5, 7, 9}},
        {"", {}},
        {"4294967301", {}},  // not 5: past 32 bits names nothing
        {"18446744073709551617", {}},
        {"512.1..0 513", {512, 1}},
        {"  3,,4  ", {3, 4}},
        {"12a -3 +4", {}},
        {"0007", {7}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadOutputList(c.text), c.outputs) << c.text;
}

TEST_F(PatchRunFixture, AListTextGivesTheChannelExactlyItsOutputs)
{
    // Channel 3 now has outputs 3 and 100, and the edit must release both.
    show.patch[99].channel = 3;
    EXPECT_TRUE(ApplyPatchListText(targets, 2, "5,7;9 600 x").changed);
    std::vector<int> of3;
    // Reads the table itself, so the result does not rest on PatchListOutputsText, which is
    // checked next.
    for (int i = 0; i < PATCH_GRID_CELLS; ++i)
        if (show.patch[i].channel == 3)
            of3.push_back(i + 1);
    EXPECT_EQ(of3, (std::vector<int>{5, 7, 9}));
    EXPECT_EQ(PatchListOutputsText(show.patch, 2), "5,7,9");
    EXPECT_EQ(PatchListOutputsText(show.patch, 4), "");  // output 5 moved away from channel 5
    EXPECT_NE(show.modified.load(), 0);

    // An empty text names no outputs, which is a valid edit: it unpatches the channel and still
    // reports a change.
    EXPECT_TRUE(ApplyPatchListText(targets, 2, "").changed);
    EXPECT_EQ(PatchListOutputsText(show.patch, 2), "");
}

TEST_F(PatchRunFixture, DeviceAddressesAndDeviceChannelsChangeNothing)
{
    SetDevice(30, 100, 4);
    EXPECT_EQ(PatchListChannelText(show.patch, 29), "30  DV");
    EXPECT_EQ(PatchListChannelText(show.patch, 28), "29");
    EXPECT_EQ(PatchListOutputsText(show.patch, 29), "100,101,102,103");
    // Reset after the device setup, so a nonzero value at the end could only come from the refused
    // edits.
    show.modified.store(0);
    const std::vector<uint8_t> before = PatchBytes();
    // Output 3 is allowed, yet it is not written either, because all outputs are checked before
    // the first write. Of the two device addresses the first typed, 101, is reported.
    const PatchListOutcome onAddress = ApplyPatchListText(targets, 2, "3 101 102");
    EXPECT_FALSE(onAddress.changed);
    EXPECT_EQ(onAddress.deviceAddress, 101);
    // Output 1 is no device address, so this refusal comes from channel 30 holding the device.
    EXPECT_FALSE(ApplyPatchListText(targets, 29, "1").changed);
    EXPECT_EQ(PatchBytes(), before);
    EXPECT_EQ(show.modified.load(), 0);
}

}  // namespace
