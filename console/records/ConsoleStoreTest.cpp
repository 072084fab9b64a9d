/*
 * Exercises the console store through its life: set-up, switching of the edit target, reset for a
 * show, clearing and freeing. Each test starts from its own store that SetUp has already
 * initialised, changes a few fields, makes one call and reads the fields back. The edit frame
 * pointer and the mover slots get most attention, because reset, clear and free treat them
 * differently.
 */
#include "console/records/ConsoleStore.h"

#include <gtest/gtest.h>

#include <memory>

#include "console/records/LiveOutputState.h"

namespace {

struct ConsoleStoreTest : ::testing::Test {
    std::unique_ptr<ConsoleStore> store = std::make_unique<ConsoleStore>();
    // A fatal failure here makes gtest skip the test body, so the tests may rely on an initialised
    // store.
    void SetUp() override { ASSERT_EQ(InitConsoleStore(*store), 1); }
};

}  // namespace

TEST_F(ConsoleStoreTest, InitPointsTheEditFrameAndOutputAtTheCurrentDeviceLevels)
{
    EXPECT_EQ(store->editFrame.load(), store->currentLevels.levels);
    EXPECT_EQ(store->outputSource.load(), store->currentLevels.levels);
    EXPECT_EQ(store->editTarget.load(), EDIT_TARGET_STAGE);
    EXPECT_EQ(store->wideLayer.percent, 100.0);
    EXPECT_EQ(store->overrideBlockPointer, store->overrideBlock);
    // Mover slots hold a pointer to the levels and find the mask 1024 bytes behind it, so the mask
    // has to be the block's second row.
    EXPECT_EQ(store->overrideBlock[1], store->moverMask);
    // Entry n holds 1 << n; entry 16 is the first bit above those of slots 0 to 15.
    EXPECT_EQ(store->moverBitTable[16], 0x10000);
}

TEST_F(ConsoleStoreTest, EachEditTargetCodeEditsItsDeviceLevels)
{
    const struct {
        const char* name;
        int code;
        const uint8_t* frame;
    } rows[] = {
        {"none", 0, nullptr},
        {"submaster", 1, store->currentLevels.levels},
        {"stage", 17, store->currentLevels.levels},
        {"capture", 19, store->captureLevels.levels},
        {"last independent", 27, store->currentLevels.levels},
        {"past the last", 28, nullptr},
    };
    // The rows share one store, so a null frame after a row that set one proves that the pointer
    // was really cleared.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SelectStoreEditTarget(*store, row.code, 0);
        EXPECT_EQ(store->editTarget.load(), row.code);
        EXPECT_EQ(store->editFrame.load(), row.frame);
    }
}

TEST_F(ConsoleStoreTest, CaptureWithCopyTakesTheCurrentDeviceLevels)
{
    // 1023 is the last of the 1024 device outputs, so a copy that stopped after the first universe
    // would fail.
    store->currentLevels.levels[1023] = 201;
    SelectStoreEditTarget(*store, EDIT_TARGET_CAPTURE, 1);
    EXPECT_EQ(store->captureLevels.levels[1023], 201);
}

TEST_F(ConsoleStoreTest, ANewStoreHasEveryDeviceAndMoverSlotEmpty)
{
    // The last device, parameter choice and mover slot are looked at, which catches a loop that
    // ends too early.
    const LiveDeviceRecord& device = store->devices[511];
    EXPECT_EQ(device.channel, 0);
    EXPECT_EQ(device.dimmerAddress, -1);
    EXPECT_EQ(device.panAddress, -1);
    EXPECT_EQ(device.subFunctionChoice[63], -1);
    EXPECT_EQ(device.shownParameters[0], -1);
    EXPECT_EQ(store->moverSlots[15].index, -1);
    EXPECT_EQ(store->moverSlots[15].timer.owner, &store->moverSlots[15]);
    EXPECT_EQ(store->moverSlots[15].overrideLevels, store->moverLevels);
    EXPECT_EQ(store->previewMoverSlot.markedChannelIndex, -1);
}

TEST_F(ConsoleStoreTest, ResetForShowLeavesLoadedMoversInTheirSlots)
{
    store->moverSlots[2].index = 2;
    store->moverSlots[2].table.pointCount = 40;
    // 0x4 is bit 2, the bit of slot 2.
    store->moverLoadedMask.store(0x4);
    store->devices[0].channel = 1;
    store->devicesState[5].store(DEVSTATE_PARKED);
    store->transportState.store(DEVCUE_GO);

    ResetStoreForShow(*store);

    EXPECT_EQ(store->moverSlots[2].index, 2);
    EXPECT_EQ(store->moverSlots[2].table.pointCount, 40);
    // Only the loaded bit goes; the slot keeps its index and its points.
    EXPECT_EQ(store->moverLoadedMask.load(), 0);
    EXPECT_EQ(store->devices[0].channel, 0);
    EXPECT_EQ(store->devicesState[5].load(), 0);
    EXPECT_EQ(store->transportState.load(), DEVCUE_IDLE);
    EXPECT_EQ(store->editTarget.load(), EDIT_TARGET_STAGE);
}

TEST_F(ConsoleStoreTest, ClearWithMoversEmptiesTheSlotsButKeepsTheirNumbers)
{
    store->moverSlots[2].index = 2;
    store->moverSlots[2].table.pointCount = 40;
    ClearConsoleStore(*store, true);
    EXPECT_EQ(store->moverSlots[2].index, 2);
    EXPECT_EQ(store->moverSlots[2].table.pointCount, 0);
    // Clearing leaves no edit frame, whereas a reset for a show selects the stage again.
    EXPECT_EQ(store->editFrame.load(), nullptr);
}

TEST_F(ConsoleStoreTest, FreeClearsTheStoresPointers)
{
    // The store object itself outlives this call, so its fields can still be read; the fixture's
    // pointer destroys it later.
    FreeConsoleStore(*store);
    EXPECT_EQ(store->editFrame.load(), nullptr);
    EXPECT_EQ(store->overrideBlockPointer, nullptr);
    EXPECT_EQ(store->moverSlots[0].index, -1);
}
