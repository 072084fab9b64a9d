// The snap table's operations, the snap slots of a working record, the snap override and its
// refusal of damaged copies, the device submaster entries and the loader's checks.
#include "console/devices/SnapTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/devices/DeviceSubMLoaderRules.h"
#include "console/devices/DeviceSubMasters.h"
#include "console/devices/testsupport/SnapFixtures.h"

namespace {

using namespace snaptest;

// Looks at raw bytes rather than fields, so reserved bytes and padding have to be zero as well.
bool AllZero(const void* bytes, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < size; ++i)
        if (p[i])
            return false;
    return true;
}

// Runs one table through append, find, overwrite and remove; each step relies on the records the
// step before it left behind.
TEST(SnapTables, AppendOverwriteRemoveAndFindKeepTheTableInOrder)
{
    SnapWorld w;
    ShowObject& show = *w.show;
    EXPECT_EQ(AppendSnapTable(show, Snap("Alpha", 1, {{KIND_RED, 1, 10}})), 0);
    EXPECT_EQ(show.modified.load(), 1);
    EXPECT_EQ(AppendSnapTable(show, Snap("Beta", 1, {{KIND_RED, 1, 20}})), 1);
    EXPECT_EQ(AppendSnapTable(show, Snap("Gamma", 1, {{KIND_RED, 1, 30}})), 2);

    // A name differing only in case is another name.
    EXPECT_EQ(FindSnapTableByName(show, "Beta"), 1);
    EXPECT_EQ(FindSnapTableByName(show, "beta"), -1);
    // A prefix is no match either: the comparison covers the terminator.
    EXPECT_EQ(FindSnapTableByName(show, "Bet"), -1);

    // Overwrite keeps the stored name.
    show.modified.store(0);
    // The incoming record has its own name, channel, slot and times. All but the name must arrive
    // in record 1, which shows that the name alone is held back.
    EXPECT_TRUE(OverwriteSnapTable(show, 1, Snap("Renamed", 2, {{KIND_GOBO, 16, 40}}, 5, 6)));
    EXPECT_EQ(show.modified.load(), 1);
    EXPECT_STREQ(show.snaps[1].name, "Beta");
    EXPECT_EQ(show.snaps[1].channel, 2);
    EXPECT_EQ(show.snaps[1].values[0], 40);
    EXPECT_EQ(show.snaps[1].sustain, 6);

    // Removing record 0 of three moves Beta and Gamma to 0 and 1 and leaves index 2 as the freed
    // record, which must be zero throughout.
    EXPECT_TRUE(RemoveSnapTable(show, 0));
    EXPECT_EQ(show.snapCount, 2);
    EXPECT_STREQ(show.snaps[0].name, "Beta");
    EXPECT_STREQ(show.snaps[1].name, "Gamma");
    EXPECT_TRUE(AllZero(&show.snaps[2], sizeof(DeviceSnapRecord)));

    // Indexes outside the count change nothing.
    show.modified.store(0);
    // The count is now 2, so index 2 is the first one outside. The modified flag, reset just
    // above, staying 0 shows that a refused call returns before it marks the show.
    EXPECT_FALSE(OverwriteSnapTable(show, 2, Snap("X", 1, {})));
    EXPECT_FALSE(RemoveSnapTable(show, -1));
    EXPECT_FALSE(RemoveSnapTable(show, 2));
    EXPECT_EQ(show.modified.load(), 0);
}

// Fills the table to its capacity, the one state in which an append is refused for lack of room.
TEST(SnapTables, AFullTableRefusesTheNextAndDeletingTheLastZeroesIt)
{
    SnapWorld w;
    ShowObject& show = *w.show;
    for (int i = 0; i < SNAP_TABLE_CAPACITY; ++i)
        ASSERT_EQ(AppendSnapTable(show, Snap(("S" + std::to_string(i)).c_str(), 1, {{KIND_RED, 1, 1}})), i);
    EXPECT_EQ(AppendSnapTable(show, Snap("One too many", 1, {})), -1);
    EXPECT_EQ(show.snapCount, SNAP_TABLE_CAPACITY);

    // Here the number of records to move is 1024 - 1023 - 1 = 0, so only the zeroing and the new
    // count take effect, and the neighbour S1022 must be untouched.
    EXPECT_TRUE(RemoveSnapTable(show, SNAP_TABLE_CAPACITY - 1));
    EXPECT_EQ(show.snapCount, SNAP_TABLE_CAPACITY - 1);
    EXPECT_TRUE(AllZero(&show.snaps[SNAP_TABLE_CAPACITY - 1], sizeof(DeviceSnapRecord)));
    EXPECT_STREQ(show.snaps[SNAP_TABLE_CAPACITY - 2].name, "S1022");
}

TEST(SnapTables, SlotsStopAtEightAndDeletingMovesTheLaterOnesUp)
{
    DeviceSnapRecord record{};
    for (int i = 0; i < SNAP_SLOTS; ++i)
        ASSERT_EQ(AddSnapSlot(record, uint8_t(10 + i), uint16_t(100 + i), uint8_t(i * 10)), SnapSlotResult::Done);
    // AddSnapSlot does not set the reserved byte, so it is marked by hand on the last slot to make
    // its move visible after the removal below.
    record.reserved[7] = 77;
    // A copy of the full record lets the refused ninth add be checked byte by byte, the count
    // included.
    const DeviceSnapRecord full = record;
    EXPECT_EQ(AddSnapSlot(record, 99, 99, 99), SnapSlotResult::Full);
    EXPECT_EQ(std::memcmp(&record, &full, sizeof record), 0);

    EXPECT_EQ(ReplaceSnapSlot(record, 2, 50, 300), SnapSlotResult::Done);
    EXPECT_EQ(record.values[2], 20);  // the value waits for the field
    EXPECT_EQ(SetSnapSlotValue(record, 2, 222), SnapSlotResult::Done);
    // Index 8 is the first past both the count and the slot arrays.
    EXPECT_EQ(ReplaceSnapSlot(record, 8, 1, 1), SnapSlotResult::BadIndex);

    // Old slot 2, holding 50, 300 and 222 after the edits above, moves to slot 1, and the marked
    // reserved byte goes from 7 to 6.
    EXPECT_EQ(RemoveSnapSlot(record, 1), SnapSlotResult::Done);
    EXPECT_EQ(record.count, 7);
    EXPECT_EQ(record.kinds[1], 50);
    EXPECT_EQ(record.addresses[1], 300);
    EXPECT_EQ(record.values[1], 222);
    EXPECT_EQ(record.reserved[6], 77);  // moved with its snap
    EXPECT_EQ(record.kinds[7], 0);
    EXPECT_EQ(record.addresses[7], 0);
    EXPECT_EQ(record.values[7], 0);
    EXPECT_EQ(record.reserved[7], 0);
    // Slot 7 still exists in the arrays but lies outside the count of 7, so it can't be removed
    // again.
    EXPECT_EQ(RemoveSnapSlot(record, 7), SnapSlotResult::BadIndex);
}

// Uses the two ends of universe 1: address 0 becomes index 512 and address 511 becomes 1023. Index
// 0 must stay unflagged, which would fail if the universe offset were left out.
TEST(SnapOverride, WriteSetsLevelsAndFlagsAndReleaseClearsOnlyTheFlags)
{
    SnapWorld w;
    ConsoleStore& store = *w.store;
    DeviceSnapRecord snap = Snap("U1", 1, {{KIND_RED, 0, 11}, {KIND_GREEN, 511, 22}});
    snap.universe = 1;
    EXPECT_EQ(WriteSnapOverride(store, snap), 2);
    EXPECT_EQ(store.secondOverrideLevels[512], 11);
    EXPECT_EQ(store.secondOverrideMask[512], 1);
    EXPECT_EQ(store.secondOverrideLevels[1023], 22);
    EXPECT_EQ(store.secondOverrideMask[1023], 1);
    EXPECT_EQ(store.secondOverrideMask[0], 0);
    EXPECT_EQ(ReleaseSnapOverride(store, snap), 2);
    EXPECT_EQ(store.secondOverrideMask[512], 0);
    EXPECT_EQ(store.secondOverrideMask[1023], 0);
    // The old level remains after the release; only the flag says whether an override is in force.
    EXPECT_EQ(store.secondOverrideLevels[512], 11);
}

// One way to spoil a good record. The function pointer takes lambdas that capture nothing, and the
// text becomes the test case's name.
struct Damage {
    const char* what;
    void (*apply)(DeviceSnapRecord&);
};

class DamagedSnap : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedSnap, IsNeverWrittenNorReleased)
{
    SnapWorld w;
    ConsoleStore& store = *w.store;
    DeviceSnapRecord snap = FlashSnap();
    GetParam().apply(snap);
    EXPECT_FALSE(SnapRecordIsSound(snap));
    // Four flags are set beforehand so that both refusals are covered: these must survive the
    // refused release, while all the later flags and every level must stay 0 after the refused
    // write.
    std::memset(store.secondOverrideMask, 1, 4);
    EXPECT_EQ(WriteSnapOverride(store, snap), -1);
    EXPECT_EQ(ReleaseSnapOverride(store, snap), -1);
    for (int i = 4; i < DEVICE_OUTPUTS; ++i)
        ASSERT_EQ(store.secondOverrideMask[i], 0) << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(store.secondOverrideMask[i], 1);
    for (int i = 0; i < DEVICE_OUTPUTS; ++i)
        ASSERT_EQ(store.secondOverrideLevels[i], 0) << i;

    // Reading the name has to work on a damaged record too. For the noNul case 32 letters are cut
    // to 31, which is below the 32 compared here.
    char name[SNAP_NAME_SIZE];
    ReadSnapName(snap, name);
    EXPECT_LT(std::strlen(name), size_t(SNAP_NAME_SIZE));
}

// count9 and address512 sit just past their limits of 8 and 511. address600 is placed in slot 1,
// so it is found only if the check goes on beyond the first slot. GoogleTest needs the generated
// names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Copies, DamagedSnap,
    ::testing::Values(Damage{"count9", [](DeviceSnapRecord& r) { r.count = 9; }},
                      Damage{"count255", [](DeviceSnapRecord& r) { r.count = 255; }},
                      Damage{"universe5", [](DeviceSnapRecord& r) { r.universe = 5; }},
                      Damage{"address600", [](DeviceSnapRecord& r) { r.addresses[1] = 600; }},
                      Damage{"address512", [](DeviceSnapRecord& r) { r.addresses[0] = 512; }},
                      Damage{"noNul", [](DeviceSnapRecord& r) { std::memset(r.name, 'A', sizeof r.name); }}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.what); });

// The address check stops at the record's count, so leftover bytes in unused slots don't make a
// record unsound.
TEST(SnapOverride, AnAddressBeyondTheCountDoesNotMakeARecordDamaged)
{
    DeviceSnapRecord snap = FlashSnap();
    snap.addresses[5] = 0xFFFF;  // unused slot
    EXPECT_TRUE(SnapRecordIsSound(snap));
}

// Covers both limits of an entry index: the fixed one, where 15 is accepted and 16 refused, and
// the show's own count, which may be lower.
TEST(DeviceSubMasterEntries, StoreLoadAndDeleteStayInsideTheTable)
{
    SnapWorld w;
    ShowObject& show = *w.show;
    const DeviceSubMasterEntry entry = SnapEntry(FlashSnap(3, 4), DEVSUB_TOGGLE);
    EXPECT_TRUE(StoreDeviceSubMasterEntry(show, 15, entry));
    EXPECT_EQ(show.modified.load(), 1);
    DeviceSubMasterEntry back{};
    EXPECT_TRUE(LoadDeviceSubMasterEntry(show, 15, back));
    EXPECT_EQ(std::memcmp(&back, &entry, sizeof back), 0);

    show.modified.store(0);
    EXPECT_FALSE(StoreDeviceSubMasterEntry(show, 16, entry));
    EXPECT_FALSE(StoreDeviceSubMasterEntry(show, -1, entry));
    show.deviceSubMasterCount = 10;  // a short table: the panels beyond it are left alone
    EXPECT_FALSE(StoreDeviceSubMasterEntry(show, 12, entry));
    EXPECT_FALSE(LoadDeviceSubMasterEntry(show, 15, back));
    EXPECT_FALSE(DeleteDeviceSubMasterEntry(show, 15));
    EXPECT_EQ(show.modified.load(), 0);
    // With the count still at 10 the delete of entry 15 would be refused again, so the full count
    // is put back first.
    show.deviceSubMasterCount = MAX_DEVICE_SUBMASTERS;

    EXPECT_TRUE(DeleteDeviceSubMasterEntry(show, 15));
    EXPECT_EQ(show.modified.load(), 1);
    EXPECT_TRUE(AllZero(&show.deviceSubMasters[15], sizeof(DeviceSubMasterEntry)));
}

// Two numberings meet here: channels start at 1 and device indexes at 0, so channel 2 is index 1.
// Index 512 and channels 0 and 513 lie just outside and must give the refusal values.
TEST(DeviceSubMLoader, PanTiltChecksAndTheDeviceCopy)
{
    SnapWorld w;
    const ConsoleStore& store = *w.store;
    EXPECT_EQ(DeviceHasPanTilt(store, 0), 0);  // PAR
    EXPECT_EQ(DeviceHasPanTilt(store, 1), 1);  // spot
    EXPECT_EQ(DeviceHasPanTilt(store, 2), 1);  // scanner
    EXPECT_EQ(DeviceHasPanTilt(store, 6), 0);  // no device
    EXPECT_EQ(DeviceHasPanTilt(store, 512), 0);
    EXPECT_EQ(DeviceChannelIndex(store, 2), 1);
    EXPECT_EQ(DeviceChannelIndex(store, 7), -1);
    EXPECT_EQ(DeviceChannelIndex(store, 0), -1);
    EXPECT_EQ(DeviceChannelIndex(store, 513), -1);

    auto copy = std::make_unique<ShowDeviceRecord>();
    EXPECT_FALSE(CopyLiveDeviceRecord(store, 512, *copy));
    ASSERT_TRUE(CopyLiveDeviceRecord(store, 1, *copy));
    EXPECT_EQ(copy->channel, 2);
    EXPECT_STREQ(copy->deviceTemplate.model, "Model 2");
    EXPECT_EQ(copy->deviceTemplate.parameterCount, 8);
    EXPECT_EQ(copy->deviceTemplate.parameters[6].kind, KIND_GOBO);
    // Parameter 6 and address 6 describe the same function, so the gobo found at kind 6 is the one
    // driven through address 16.
    EXPECT_EQ(copy->addresses[6], 16);
    EXPECT_EQ(copy->universe, 0);
}

// A time other than zero is taken as given, here 125. Zero falls back to the time of the move at
// the index, 40 for move 0, and to the show's default crossfade of 33 when the index names no
// move, as with -1 and 5.
TEST(DeviceSubMLoader, MoveTimeRule)
{
    SnapWorld w;
    w.show->setup.defaultCrossfadeTime = 33;
    EXPECT_EQ(GetMoveTime(*w.show, 125, 0), 125);
    EXPECT_EQ(GetMoveTime(*w.show, 0, 0), 40);
    EXPECT_EQ(GetMoveTime(*w.show, 0, -1), 33);
    EXPECT_EQ(GetMoveTime(*w.show, 0, 5), 33);
}

// One set of loader choices together with the refusal expected for it and the exact message text,
// line breaks included.
struct LoaderCase {
    const char* what;
    int selection;
    int channel;
    int moveTime;
    LoaderRefusal refusal;
    const char* text;
};

class MoveEntryCase : public ::testing::TestWithParam<LoaderCase> {};

TEST_P(MoveEntryCase, RefusesWithTheBoxText)
{
    SnapWorld w;
    const LoaderCase& c = GetParam();
    LoaderChoices choices;
    choices.selection = c.selection;
    choices.channel = c.channel;
    choices.moveTime = c.moveTime;
    DeviceSubMasterEntry entry;
    // The fill pattern makes the later zero check meaningful: a refused build has to clear the
    // caller's entry itself, not just leave it alone.
    std::memset(&entry, 0x5A, sizeof entry);
    EXPECT_EQ(BuildMoveEntry(*w.show, *w.store, choices, entry), c.refusal);
    EXPECT_STREQ(LoaderRefusalText(c.refusal), c.text);
    // Among the outcomes tested, only the overlong move time counts as a warning.
    EXPECT_EQ(LoaderRefusalIsWarning(c.refusal), c.refusal == LoaderRefusal::MoveTimeTooLong);
    if (c.refusal != LoaderRefusal::None)
        EXPECT_TRUE(AllZero(&entry, sizeof entry));
}

// Most cases differ from the accepted last one in a single choice, so the refusal can be traced to
// it. The time limit is tested on both sides: 5990 passes and 5991 does not; read as tenths of a
// second, 5990 is 599 seconds, the 9:59 of the message.
INSTANTIATE_TEST_SUITE_P(
    Loader, MoveEntryCase,
    ::testing::Values(
        LoaderCase{"noSelection", -1, 2, 0, LoaderRefusal::InvalidObject, "Erreur.\nObjet invalide."},
        LoaderCase{"selectionOutside", 1, 2, 0, LoaderRefusal::InvalidObject, "Erreur.\nObjet invalide."},
        LoaderCase{"noDevice", 0, 7, 0, LoaderRefusal::NotADevice, "Erreur.\nCe circuit n'est pas un Device."},
        LoaderCase{"par", 0, 1, 0, LoaderRefusal::NoPanTilt, "\nPan - Tilt introuvables sur ce Device."},
        LoaderCase{"scannerWithoutDimmer", 0, 3, 0, LoaderRefusal::NoPanTiltDimmer,
                   "Pan - Tilt - Dimmer - Intensity\nintrouvables sur ce Device."},
        LoaderCase{"time5991", 0, 2, 5991, LoaderRefusal::MoveTimeTooLong, "\nTemps Max pour DeviceMover  9:59"},
        LoaderCase{"time5990", 0, 2, 5990, LoaderRefusal::None, ""}),
    [](const ::testing::TestParamInfo<LoaderCase>& info) { return std::string(info.param.what); });

// Checks the built entry by byte offset instead of by field, so a change in the order or size of
// the entry's members fails here even if the code still compiles.
TEST(DeviceSubMLoader, MoveEntryOfTheSpotCarriesItsLink)
{
    SnapWorld w;
    LoaderChoices choices;
    choices.selection = 0;
    choices.channel = 2;
    choices.moveTime = 0;  // empty field: the move's own time
    // Toggle is on unless switched off, as the snap entry test below shows, so it is cleared here
    // to leave auto-run as the only flag.
    choices.toggle = false;
    choices.autoRun = true;
    choices.moveInBlack = true;
    choices.homeOnEnding = true;
    DeviceSubMasterEntry entry{};
    ASSERT_EQ(BuildMoveEntry(*w.show, *w.store, choices, entry), LoaderRefusal::None);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&entry);
    // Copying the bytes out with memcpy reads a value at any offset without depending on alignment
    // or aliasing.
    auto i32 = [&](int at) {
        int32_t v;
        std::memcpy(&v, bytes + at, 4);
        return v;
    };
    auto u16 = [&](int at) {
        uint16_t v;
        std::memcpy(&v, bytes + at, 2);
        return v;
    };
    EXPECT_EQ(i32(0), DEVSUB_MOVE);
    EXPECT_EQ(i32(4), DEVSUB_AUTORUN);
    EXPECT_EQ(i32(8), 1);
    EXPECT_EQ(i32(12), 0);
    EXPECT_EQ(u16(100), 0);
    EXPECT_EQ(i32(104), int32_t(MOVERLINK_MOVE_IN_BLACK | MOVERLINK_HOME_ON_ENDING));
    EXPECT_EQ(i32(108), 2);
    // The empty time was resolved to the move's own 40 when the entry was built, so the stored
    // value is no longer 0.
    EXPECT_EQ(u16(112), 40);
    EXPECT_EQ(u16(114), 0);
    EXPECT_EQ(u16(116), 10);
    EXPECT_EQ(u16(118), 1);  // a Dimmer and a Dimmer Fine: 16-bit
    EXPECT_EQ(u16(120), 12);
    EXPECT_EQ(u16(122), 14);
    EXPECT_EQ(bytes[124], 128);
    EXPECT_EQ(bytes[125], 7);
    EXPECT_EQ(bytes[126], 100);
    EXPECT_EQ(bytes[127], 9);
    // Bytes 16 to 99 and 128 to 135 carry nothing for a move. The second range ends at 136, the
    // size of an entry.
    EXPECT_TRUE(AllZero(bytes + 16, 84));
    EXPECT_TRUE(AllZero(bytes + 128, 8));
}

// The entry holds its own copy of the snap record besides the index it came from, which is why the
// whole record is compared.
TEST(DeviceSubMLoader, SnapEntryCopiesTheWholeRecord)
{
    SnapWorld w;
    AppendSnapTable(*w.show, FlashSnap(0, 0));
    AppendSnapTable(*w.show, Snap("Auto", 2, {{KIND_GOBO, 16, 40}}, 0, 20));
    LoaderChoices choices;
    DeviceSubMasterEntry entry{};
    // Choices left at their defaults select no object, so the build is refused even though the
    // table has records.
    EXPECT_EQ(BuildSnapEntry(*w.show, choices, entry), LoaderRefusal::InvalidObject);
    // With two records in the table, 2 is the first selection past the end.
    choices.selection = 2;
    EXPECT_EQ(BuildSnapEntry(*w.show, choices, entry), LoaderRefusal::InvalidObject);
    choices.selection = 1;
    choices.autoRun = true;
    choices.allowed = false;
    ASSERT_EQ(BuildSnapEntry(*w.show, choices, entry), LoaderRefusal::None);
    EXPECT_EQ(entry.kind, DEVSUB_SNAP);
    // Toggle was not set in this test, so its flag comes from the default choices.
    EXPECT_EQ(entry.flags, DEVSUB_TOGGLE | DEVSUB_AUTORUN);
    EXPECT_EQ(entry.allowed, 0);
    EXPECT_EQ(entry.index, 1);
    EXPECT_EQ(std::memcmp(&entry.snap, &w.show->snaps[1], sizeof entry.snap), 0);
    // The move part must stay zero in a snap entry.
    EXPECT_TRUE(AllZero(&entry.move, sizeof entry.move));
}

}  // namespace
