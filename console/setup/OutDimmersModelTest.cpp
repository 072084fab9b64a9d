// The Outputs / Dimmers window's model on a show patched one to one with live state behind it.
#include <gtest/gtest.h>

#include <cstring>

#include "console/setup/OutDimmersModel.h"
#include "console/setup/PatchTestFixture.h"

namespace {

using patch_test::PatchFixture;

// The last character alone sets the kind, in either letter case; the digits before it decide
// whether the field flashes. "1x2C" is therefore still a Patch command, but a flashing one with
// number 0.
TEST(OutDimmerCommand, LastCharacterDecides)
{
    using K = OutDimmerCommandKind;
    struct Case {
        const char* text;
        K kind;
        bool flash;
        int number;
    } cases[] = {
        {"", K::Typing, false, 0},           {"12", K::Typing, false, 0},
        {"40*", K::Select, false, 40},       {"40d", K::Select, false, 40},
        {"512D", K::Select, false, 512},     {"513*", K::Select, true, 0},
        {"0*", K::Select, true, 0},          {"*", K::Select, true, 0},
        {"4294967301*", K::Select, true, 0},  // past 32 bits: not output 5
        {"12C", K::Patch, false, 12},        {"12.", K::Patch, false, 12},
        {"0C", K::Patch, false, 0},          {"600C", K::Patch, true, 0},
        {"4294967296c", K::Patch, true, 0},  {"C", K::Patch, true, 0},
        {"1x2C", K::Patch, true, 0},         {"12x", K::Empty, false, 0},
    };
    for (const Case& c : cases) {
        const OutDimmerCommand got = ReadOutDimmerCommand(c.text);
        EXPECT_EQ(got.kind, c.kind) << c.text;
        EXPECT_EQ(got.flash, c.flash) << c.text;
        EXPECT_EQ(got.number, c.number) << c.text;
    }
}

TEST(OutDimmerCommand, FieldNumberRefusesOverflow)
{
    EXPECT_EQ(OutDimmerFieldNumber(""), 0);
    EXPECT_EQ(OutDimmerFieldNumber("300"), 300);
    // The largest 32-bit value is still accepted. The next refused one, 4294967301, is 2^32 + 5
    // and would read as 5 if it were cut to 32 bits.
    EXPECT_EQ(OutDimmerFieldNumber("4294967295"), 4294967295LL);
    EXPECT_EQ(OutDimmerFieldNumber("4294967301"), -1);
    EXPECT_EQ(OutDimmerFieldNumber("1a"), -1);
}

TEST(OutDimmerSetup, RememberedOutputOutsideRangeIsNone)
{
    struct Case {
        int32_t stored;
        int read;
    } cases[] = {{-1, -1}, {0, 0}, {511, 511}, {512, -1}, {-2, -1}, {100000, -1}};
    for (const Case& c : cases) {
        SetupShow setup{};
        // Written as raw bytes because SetOutDimmerSelected would turn a number outside the range
        // into -1 before it could be read back.
        std::memcpy(reinterpret_cast<uint8_t*>(&setup) + 1696, &c.stored, sizeof c.stored);
        EXPECT_EQ(OutDimmerSelectedOf(setup), c.read) << c.stored;
    }
    SetupShow setup{};
    SetOutDimmerSelected(setup, 41);
    int32_t raw;
    // Reads the raw bytes, so that a setter and getter sharing a wrong offset would not pass
    // unnoticed.
    std::memcpy(&raw, reinterpret_cast<const uint8_t*>(&setup) + 1696, sizeof raw);
    EXPECT_EQ(raw, 41);
}

// The cases take a step's exact second as well as times past the last one: Medium held for 9
// seconds stays at the 4 reached at 7 seconds.
TEST(SpinAccel, StoredSpeedPicksTable)
{
    struct Case {
        uint8_t stored;
        uint32_t held;
        uint32_t increment;
    } cases[] = {
        {SPIN_SPEED_SLOW, 0, 1},   {SPIN_SPEED_SLOW, 7, 2},
        {SPIN_SPEED_MEDIUM, 2, 2}, {SPIN_SPEED_MEDIUM, 9, 4},
        {SPIN_SPEED_FAST, 1, 2},   {SPIN_SPEED_FAST, 4, 8},
        {SPIN_SPEED_FAST, 60, 24}, {7, 7, 2},  // a damaged byte reads as Slow
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpinIncrementAfter(c.stored, c.held), c.increment) << int(c.stored) << " " << c.held;
}

TEST(SpinAccel, SpeedMenuStoresOnlyThisWindowsByte)
{
    struct Case {
        int id;
        bool stored;
        uint8_t speed;
    } cases[] = {
        {ID_SPIN_SPEED_SLOW, true, SPIN_SPEED_SLOW}, {ID_SPIN_SPEED_MEDIUM, true, SPIN_SPEED_MEDIUM},
        {ID_SPIN_SPEED_FAST, true, SPIN_SPEED_FAST}, {ID_SPIN_SPEED_FAST + 1, false, 9},
        {ID_SPIN_SPEED_SLOW - 1, false, 9},
    };
    for (const Case& c : cases) {
        ProgramSetup2035 setup{};
        setup.channelEditorSpeed = 1;
        // 9 is no valid speed. It shows that a refused id writes nothing, and that the menu then
        // falls back to checking Slow.
        setup.outputsViewSpeed = 9;
        setup.effectSubmasterSpeed = 1;
        setup.reserved3439[0] = 0x5A;
        EXPECT_EQ(ChooseOutDimmerSpeed(setup, c.id), c.stored) << c.id;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&setup);
        // Checks the stored position byte by byte. The neighbours at 3436, 3438 and 3439 hold
        // values of their own, so a write that is too wide or misplaced shows.
        EXPECT_EQ(bytes[3437], c.speed) << c.id;
        EXPECT_EQ(bytes[3436], 1);
        EXPECT_EQ(bytes[3438], 1);
        EXPECT_EQ(bytes[3439], 0x5A);
        EXPECT_EQ(CheckedOutDimmerSpeedItem(setup), c.stored ? c.id : ID_SPIN_SPEED_SLOW) << c.id;
    }
}

TEST(OverrideReloadGap, WaitsForATickAfterTheChange)
{
    struct Case {
        int64_t elapsedMs;
        bool ticked;
        bool over;
    } cases[] = {
        {0, true, false},     {249, true, false},
        {250, true, true},    {250, false, false},  // a clock at one tick a second: the old frame would be taken
        {1999, false, false}, {2000, false, true},  // a stopped clock ends it all the same
    };
    for (const Case& c : cases) {
        OverrideReloadGap gap;
        // Starts at 1000 ms and tick 7 rather than at zero, so Over has to measure from the stored
        // start. Reading the absolute time would end the gap at once in the first case.
        gap.Begin(1000, 7);
        EXPECT_EQ(gap.Over(1000 + c.elapsedMs, c.ticked ? 8 : 7), c.over) << c.elapsedMs << " " << c.ticked;
    }
}

TEST(OutCellColours, FirstMatchingRowWins)
{
    // The device entry also has a channel, so with selection three conditions hold at once. The
    // rows then drop one condition after another: selected, device, patched, none.
    PatchEntry other{0, 255, 0, 0};
    PatchEntry patched{5, 255, 0, 0};
    PatchEntry device{5, 255, 0, PATCH_FLAG_DEVICE};
    struct Case {
        PatchEntry entry;
        bool selected;
        uint32_t numberFill, levelText, channelText;
    } cases[] = {
        {device, true, 0x0000C0, 0x0000FF, 0x00FFFF},
        {device, false, 0xD08888, 0xC0C0C0, 0xD0D0D0},
        {patched, false, 0x707070, 0xC0C0C0, 0xD0D0D0},
        {other, false, 0x404040, 0x909090, 0xC0C0C0},
    };
    for (const Case& c : cases) {
        const OutCellColours got = OutCellColoursOf(c.entry, c.selected);
        EXPECT_EQ(got.numberFill, c.numberFill);
        EXPECT_EQ(got.levelText, c.levelText);
        EXPECT_EQ(got.channelText, c.channelText);
        EXPECT_EQ(got.channelFill, 0x800000u);
        EXPECT_EQ(got.levelFill, 0u);
    }
    EXPECT_EQ(OutCellNumberText(7), "007");
    EXPECT_EQ(OutCellLevelText(0), "");
    EXPECT_EQ(OutCellLevelText(44), "044");
    EXPECT_EQ(OutCellChannelText(0), "");
    // A negative channel counts as not patched, just like 0.
    EXPECT_EQ(OutCellChannelText(-3), "");
}

class OutDimmersFixture : public PatchFixture {
protected:
    void SetUp() override
    {
        PatchFixture::SetUp();
        // The product wraps at 256, which gives neighbouring outputs different levels: index 300
        // holds 2100 - 8 * 256 = 52. A copy shifted by one output would show.
        for (int i = 0; i < DMX_FRAME_OUTPUTS; ++i)
            live->outputFrame[i] = static_cast<uint8_t>(i * 7);
        show.patch[40].maxLevel = 128;  // output 41
        show.patch[41].curve = 2;       // output 42
        show.setup.defaultLevel = 179;
        show.setup.defaultLevelStep = 13;
        // Built but not opened, so a test can prepare the show first; the override stays as the
        // fixture left it until Open.
        model = std::make_unique<OutDimmersModel>(targets);
    }
    // Takes the output number from 1, while Select and the patch array count from 0: Override(40)
    // belongs to Select(39).
    uint8_t Override(int output) const { return live->outputOverrideLevels[output - 1]; }
    std::unique_ptr<OutDimmersModel> model;
};

TEST_F(OutDimmersFixture, OpeningHoldsTheLastFrameAndSelectsTheRememberedOutput)
{
    // Index 300 lies on the page of 256 to 383, so Open must also turn the page to 256.
    SetOutDimmerSelected(show.setup, 300);
    EXPECT_EQ(model->Open(), live->outputFrame[300]);
    EXPECT_EQ(live->outputOverrideOn.load(), 1);
    EXPECT_EQ(std::memcmp(live->outputOverrideLevels, live->outputFrame, DMX_FRAME_OUTPUTS), 0);
    EXPECT_EQ(model->Selected(), 300);
    EXPECT_EQ(model->Page(), 256);
}

TEST_F(OutDimmersFixture, SentLevelsGoThroughThePatchEntry)
{
    model->Open();
    // 100 on output 41 stays below its maximum of 128 and passes unchanged, while 255 is cut to
    // 128. Output 42 takes its expected level from curve 2 itself, so the test does not depend on
    // the curve's shape.
    struct Case {
        int output;
        long long typed;
        int expected;
    } cases[] = {
        {40, 255, 255}, {40, 300, 44},  // low 8 bits
        {41, 255, 128},                 // its maximum
        {41, 100, 100}, {42, 200, show.curves[2].levels[200]},
    };
    for (const Case& c : cases) {
        model->Select(c.output - 1);
        EXPECT_TRUE(model->Send(c.typed));
        EXPECT_EQ(Override(c.output), c.expected) << c.output << " " << c.typed;
    }
    // Taken after the last case, so a refused value that still wrote something would change it.
    const uint8_t before = Override(42);
    model->Select(41);
    EXPECT_FALSE(model->Send(-1));  // a refused field sends nothing
    EXPECT_EQ(Override(42), before);
    // With nothing selected even a valid level is refused.
    model->Select(-1);
    EXPECT_FALSE(model->Send(10));
}

TEST_F(OutDimmersFixture, WheelSpinAndDefaultToggle)
{
    model->Open();
    model->Select(39);
    // The steps in turn: 100 + 13, then 113 + 2 with Ctrl. The next two run past the ends, 1 - 13
    // = -12 to 0 and 250 + 13 = 263 to 255.
    EXPECT_EQ(model->Wheel(100, 120, false), 113);
    EXPECT_EQ(model->Wheel(113, 120, true), 115);
    EXPECT_EQ(model->Wheel(1, -120, false), 0);
    EXPECT_EQ(model->Wheel(250, 120, false), 255);
    EXPECT_EQ(Override(40), 255);
    EXPECT_EQ(model->Spin(10, 3), 7);
    // The first press keeps 7 and sends the default 179; the second returns to 7 and does not use
    // the 179 passed in.
    EXPECT_EQ(model->ToggleDefault(7), 179);
    EXPECT_EQ(model->DefaultState(), 1);
    EXPECT_EQ(Override(40), 179);
    EXPECT_EQ(model->ToggleDefault(179), 7);
    EXPECT_EQ(model->DefaultState(), 0);
    EXPECT_EQ(Override(40), 7);
}

TEST_F(OutDimmersFixture, PagingWraps)
{
    // Back from page 0 goes to the last page, 512 - 128 = 384, and forward from there to 0. No
    // Open is needed, since paging touches the model's page alone.
    model->PageBack();
    EXPECT_EQ(model->Page(), 384);
    model->PageForward();
    EXPECT_EQ(model->Page(), 0);
}

TEST_F(OutDimmersFixture, ClosingWithoutPatchChangeKeepsTheModifiedFlag)
{
    model->Open();
    model->Select(39);
    // Sending writes the override and not the patch, so Close finds the patch equal to the
    // snapshot from Open and returns 0. The remembered selection does not count as a change
    // either.
    model->Send(255);
    EXPECT_EQ(model->Close(), 0);
    EXPECT_EQ(show.modified.load(), 0);
    EXPECT_EQ(live->outputOverrideOn.load(), 0);
    EXPECT_EQ(OutDimmerSelectedOf(show.setup), 39);
}

TEST_F(OutDimmersFixture, PatchChangeMarksModifiedAndReloads)
{
    model->Open();
    model->Select(39);
    EXPECT_TRUE(model->PatchSelected(12));
    EXPECT_EQ(show.patch[39].channel, 12);
    // Patching replaces the channel and leaves the rest of the entry, here its maximum, as it was.
    EXPECT_EQ(show.patch[39].maxLevel, 255);
    model->SuspendOverride();
    EXPECT_EQ(live->outputOverrideOn.load(), 0);
    // Set while the override is suspended. ReloadOverride has to fetch this new frame; levels kept
    // from Open would still hold 39 * 7 = 273, wrapped to 17.
    live->outputFrame[39] = 222;  // the playback's frame with the new patch
    model->ReloadOverride();
    EXPECT_EQ(Override(40), 222);
    EXPECT_EQ(live->outputOverrideOn.load(), 1);
    // The patch now differs from the snapshot taken by Open, so the modified flag stays set and
    // Close reports 1.
    EXPECT_EQ(model->Close(), 1);
    EXPECT_EQ(show.modified.load(), 1);
}

}  // namespace
