/*
 * Checks that loading and writing pick the right record for each value, looking at what must stay
 * as well as at what must change. StepShow fills the records with telling numbers, Edited supplies
 * the new values, and the tests compare the records afterwards. The last test needs no show or
 * window: it runs the page choice on bare cue records.
 */
#include "console/views/cuestepeditor/CueStepMainFields.h"

#include "console/records/DeviceRecords.h"
#include "console/records/ShowObject.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"
#include "console/views/cuestepeditor/CueStepEditor.h"
#include "console/views/cuestepeditor/CueStepEditorModule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Four cues and, unless told otherwise, four device cues, each record filled with its own marks.
std::unique_ptr<ShowObject> StepShow(int deviceCues = 4)
{
    auto show = showfile_test::MakeEmptyShow();
    show->cueCount.store(4);
    show->deviceCueCount.store(deviceCues);
    for (int i = 0; i < 4; ++i) {
        CueRecord& cue = show->cues.load()[i];
        cue.number = float(i);
        // The hundreds tell the field and the last digit the record: 302 is the in delay of cue 2,
        // 201 the out time of cue 1. A value taken from the wrong place therefore shows where it
        // came from.
        cue.defaultInTime = uint16_t(100 + i);
        cue.defaultOutTime = uint16_t(200 + i);
        cue.defaultInDelay = uint16_t(300 + i);
        cue.defaultOutDelay = uint16_t(400 + i);
        cue.wait = uint16_t(500 + i);
        cue.link = 7.0f;
        std::snprintf(cue.text, sizeof cue.text, "cue %d", i);
    }
    for (int i = 0; i < deviceCues; ++i) {
        DeviceCueRecord& device = show->deviceCues.load()[i];
        device.number = float(i);
        device.inTime = uint16_t(600 + i);
        device.outTime = uint16_t(700 + i);
        device.inDelay = uint16_t(800 + i);
        device.outDelay = uint16_t(900 + i);
        device.waitTime = uint16_t(1000 + i);
        // Differs from the cues' 7, so a device link still at 9 after a write proves that the link
        // was held back.
        device.link = 9.0f;
        std::snprintf(device.name, sizeof device.name, "device %d", i);
    }
    // Cleared after the filling, so a later 1 can only come from the write under test.
    show->modified.store(0);
    return show;
}

CueStepMainValues Edited(float link, const char* text = "step")
{
    // The new times all lie below 100, under the lowest mark StepShow gives a time field, so old
    // and new values can't be confused.
    CueStepMainValues v;
    v.inTime = 30;
    v.outTime = 20;
    v.inDelay = 5;
    v.outDelay = 6;
    v.wait = 7;
    v.link = link;
    std::snprintf(v.text, sizeof v.text, "%s", text);
    return v;
}

TEST(CueStepMainFields, LoadReadsTheCueAndTheCueItLeaves)
{
    auto show = StepShow();
    CueStepMainValues v;
    LoadCueStepMain(*show, 2, v);
    EXPECT_EQ(v.inTime, 102);
    EXPECT_EQ(v.inDelay, 302);
    EXPECT_EQ(v.wait, 502);
    // 201 and 401 come from cue 1; cue 2 holds 202 and 402 in the same fields.
    EXPECT_EQ(v.outTime, 201);
    EXPECT_EQ(v.outDelay, 401);
    EXPECT_FLOAT_EQ(v.link, 7.0f);
    EXPECT_STREQ(v.text, "cue 2");
}

// The link reaches the device cue only when it names a cue number (0 <= x < 10000).
struct LinkCase {
    float link;
    float deviceLink;
};

class CueStepLinkRule : public ::testing::TestWithParam<LinkCase> {};

TEST_P(CueStepLinkRule, WritesCueKAndKMinusOneAndTheDeviceCues)
{
    auto show = StepShow();
    // Fatal on failure, since the comparisons below mean nothing after a refused write.
    ASSERT_TRUE(WriteCueStepMain(*show, 2, Edited(GetParam().link)));
    const CueRecord& cue = show->cues.load()[2];
    const CueRecord& left = show->cues.load()[1];
    EXPECT_EQ(cue.defaultInTime, 30);
    EXPECT_EQ(cue.defaultInDelay, 5);
    EXPECT_EQ(cue.wait, 7);
    EXPECT_FLOAT_EQ(cue.link, GetParam().link);
    EXPECT_STREQ(cue.text, "step");
    // The out values belong to the step that leaves the cue before it.
    EXPECT_EQ(left.defaultOutTime, 20);
    EXPECT_EQ(left.defaultOutDelay, 6);
    // Cue 2's own out values belong to the step into cue 3, so editing step 2 must leave them at
    // their marks.
    EXPECT_EQ(cue.defaultOutTime, 202);
    EXPECT_EQ(cue.defaultOutDelay, 402);
    EXPECT_EQ(left.defaultInTime, 101);
    const DeviceCueRecord& device = show->deviceCues.load()[2];
    const DeviceCueRecord& deviceLeft = show->deviceCues.load()[1];
    EXPECT_EQ(device.inTime, 30);
    EXPECT_EQ(device.inDelay, 5);
    EXPECT_EQ(device.waitTime, 7);
    EXPECT_STREQ(device.name, "step");
    EXPECT_FLOAT_EQ(device.link, GetParam().deviceLink);
    EXPECT_EQ(deviceLeft.outTime, 20);
    EXPECT_EQ(deviceLeft.outDelay, 6);
    EXPECT_EQ(device.outTime, 702);
    // Nothing else moved.
    EXPECT_EQ(show->cues.load()[3].defaultInTime, 103);
    EXPECT_EQ(show->deviceCues.load()[3].inTime, 603);
    EXPECT_EQ(show->modified.load(), 1);
}

// 0 and 9999 lie inside the range and reach the device cue. From 10005 upwards the cue still takes
// the new link, but the device cue keeps its 9.
INSTANTIATE_TEST_SUITE_P(Links, CueStepLinkRule,
                         ::testing::Values(LinkCase{0.0f, 0.0f}, LinkCase{3.0f, 3.0f}, LinkCase{9999.0f, 9999.0f},
                                           LinkCase{10005.0f, 9.0f}, LinkCase{100002.0f, 9.0f},
                                           LinkCase{400000.0f, 9.0f}));

TEST(CueStepMainFields, AMissingDeviceCueIsLeftAlone)
{
    // With two device cues, index 2 is the first one past the list while index 1 is still inside,
    // so one write meets both cases.
    auto show = StepShow(2);
    ASSERT_TRUE(WriteCueStepMain(*show, 2, Edited(3.0f)));
    EXPECT_EQ(show->deviceCues.load()[1].outTime, 20);
    EXPECT_EQ(show->deviceCues.load()[1].inTime, 601);
    // The record past the list is not touched.
    EXPECT_EQ(show->deviceCues.load()[2].inTime, 0);
}

TEST(CueStepMainFields, ACueOutsideTheListWritesNothing)
{
    auto show = StepShow();
    // 4 equals the count and is the first index past the end, 9 lies further out, and -1 lies
    // below the list.
    for (int index : {4, 9, -1}) {
        EXPECT_FALSE(WriteCueStepMain(*show, index, Edited(3.0f))) << index;
        // For index 4 the cue before it does exist, so an out time still at 203 shows that cue k
        // is checked before cue k-1 is written.
        EXPECT_EQ(show->cues.load()[3].defaultOutTime, 203);
        EXPECT_EQ(show->modified.load(), 0);
    }
}

TEST(CueStepMainFields, TheTextKeepsTwentyCharactersAndNothingBehindThem)
{
    auto show = StepShow();
    // Fills the old text up to its terminator, so any characters left behind the new text would
    // show as x.
    std::memset(show->cues.load()[2].text, 'x', sizeof show->cues.load()[2].text - 1);
    // All 24 letters fit into the values' 25 bytes, so the cut after "t" happens in the write and
    // not in Edited.
    ASSERT_TRUE(WriteCueStepMain(*show, 2, Edited(0.0f, "abcdefghijklmnopqrstuvwx")));
    const CueRecord& cue = show->cues.load()[2];
    EXPECT_EQ(std::string(cue.text), "abcdefghijklmnopqrst");
    for (std::size_t i = 20; i < sizeof cue.text; ++i)
        EXPECT_EQ(cue.text[i], 0) << i;
    // Clear All: an empty text in both records.
    ASSERT_TRUE(WriteCueStepMain(*show, 2, Edited(0.0f, "")));
    EXPECT_EQ(show->cues.load()[2].text[0], 0);
    EXPECT_EQ(show->deviceCues.load()[2].name[0], 0);
}

struct ActionsCase {
    uint16_t mask;
    int32_t midi;
    int32_t net;
    int page;
};

TEST(CueStepEditorModule, TheActionsCellOpensThePageOfTheCuesActions)
{
    // The row 1, 2, 3 has every kind of action and checks the order of preference. 0x8000 checks
    // that the highest bit of the mask counts like the lowest.
    const ActionsCase cases[] = {
        {0, 0, 0, CXCueViewParamSheet::PAGE_AUTOSUB},      {1, 2, 3, CXCueViewParamSheet::PAGE_AUTOSUB},
        {0, 1, 1, CXCueViewParamSheet::PAGE_MIDI},         {0, 0, 2, CXCueViewParamSheet::PAGE_NETWORK},
        {0x8000, 0, 0, CXCueViewParamSheet::PAGE_AUTOSUB},
    };
    for (const ActionsCase& c : cases) {
        CueRecord cue{};
        cue.autoSubMask = c.mask;
        cue.midiMessageCount = c.midi;
        cue.netMessageCount = c.net;
        // The streamed values identify the failing row, and the loop goes on to the remaining
        // ones.
        EXPECT_EQ(CueStepEditorModule::ActionsPageOf(cue), c.page) << c.mask << " " << c.midi << " " << c.net;
    }
}

}  // namespace
