/*
 * Exercises the patch editor model and the device backup against a test show, with no windows.
 * Tests type command text through Type or call an operation, then compare patch entries, marks and
 * anchor. Several expected values rest on the fixture's starting patch, where a dimmer sits on the
 * channel of the same number. One test races Connect against a ticking thread, and the last group
 * writes real backup files in a temporary folder and damages, reopens or measures them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "console/core/PlaybackGuard.h"
#include "console/setup/DevicePatchBackup.h"
#include "console/setup/PatchEditorModel.h"
#include "console/setup/PatchTestFixture.h"
#include "platform/FileDescriptor.h"

namespace {

using patch_test::PatchFixture;

// Brings the model to the state of a freshly opened editor: the snapshot is taken, then both
// grids' marks are built from the patch. The base SetUp has to run before targets is handed to the
// model.
class PatchEditorFixture : public PatchFixture {
protected:
    void SetUp() override
    {
        PatchFixture::SetUp();
        model = std::make_unique<PatchEditorModel>(targets);
        model->TakeSnapshot();
        model->RefreshChannelMarks();
        model->RefreshDimmerMarks();
    }
    std::vector<int> Selected() const
    {
        std::vector<int> dimmers;
        for (int i = 0; i < PATCH_GRID_CELLS; ++i) {
            if (model->dimmerMarks[i] & DIMMER_MARK_SELECTED)
                dimmers.push_back(i + 1);
        }
        return dimmers;
    }
    // Types text one character at a time, as the field hears it, emptied after each command.
    PatchCommandResult Type(const std::string& keys)
    {
        // The result returned is that of the last key alone. For 5*12T the model sees 5, 5*, 1, 12
        // and 12T, as the field is emptied after each command.
        std::string field;
        PatchCommandResult last;
        for (char c : keys) {
            field += c;
            last = model->ApplyCommandText(field);
            if (last.emptyField)
                field.clear();
        }
        return last;
    }
    std::unique_ptr<PatchEditorModel> model;
};

std::vector<int> Range(int from, int to)
{
    std::vector<int> r;
    for (int i = from; i <= to; ++i)
        r.push_back(i);
    return r;
}

// In the table 0 means none, which the checks turn into -1 by subtracting 1. In 140.A the point
// makes channel 140 current and A selects its dimmers, which is dimmer 140 in the starting patch.
TEST_F(PatchEditorFixture, TypedSequencesAgainstSelectionAnchorAndCurrentChannel)
{
    struct Case {
        const char* keys;
        std::vector<int> selected;
        int anchor;   // 1-based, 0 none
        int current;  // 1-based, 0 none
    } cases[] = {
        {"5*", {5}, 5, 0},
        {"5*12T", Range(5, 12), 12, 0},
        {"5*12T3T", Range(3, 12), 3, 0},
        {"7+", {}, 0, 0},  // no anchor: nothing
        {"5*9+", {5, 9}, 9, 0},
        {"5*9+5-", {9}, 9, 0},
        {"5*6-", {5}, 5, 0},
        {"12t", {}, 0, 0},
        {"200D140c", {}, 200, 140},  // showing a channel clears the selection
        {"140.A", {140}, 140, 140},
        {"5*U", {}, 0, 0},
        {"3C", {}, 0, 3},
    };
    for (const Case& c : cases) {
        model->ClearDimmerSelection();
        model->MakeCurrent(-1);
        Type(c.keys);
        EXPECT_EQ(Selected(), c.selected) << c.keys;
        EXPECT_EQ(model->anchor, c.anchor - 1) << c.keys;
        EXPECT_EQ(model->CurrentChannel(), c.current - 1) << c.keys;
    }
}

TEST_F(PatchEditorFixture, NumbersOutsideTheGridFlash)
{
    // Eleven digits become NO_NUMBER and a bare * gives 0, so both fail the same range test as 513
    // and 600.
    for (const char* keys : {"0*", "513C", "99999999999C", "*", "600D", "0,"}) {
        const PatchCommandResult r = Type(keys);
        EXPECT_TRUE(r.flash) << keys;
        EXPECT_TRUE(Selected().empty()) << keys;
    }
    // Digits alone wait for a command. The comma reports index 11 for channel 12, and x is no
    // command but still empties the field.
    EXPECT_FALSE(Type("12").emptyField);
    EXPECT_EQ(Type("12,").openDevice, 11);
    EXPECT_TRUE(Type("x").emptyField);
}

TEST_F(PatchEditorFixture, ConnectMovesTheSelectedDimmersToTheCurrentChannel)
{
    // The channel is typed first because C clears the dimmer selection.
    Type("200C140*147T");
    EXPECT_EQ(model->Connect().refusal, PatchRefusal::None);
    for (int o = 140; o <= 147; ++o)
        EXPECT_EQ(show.patch[o - 1].channel, 200) << o;
    EXPECT_EQ(show.patch[199].channel, 0);
    EXPECT_EQ(model->ChannelDimmersText(200), " 140,  141,  142,  143,  144,  145,  146,  147");
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(model->dimmerMarks[139] & DIMMER_MARK_OF_CHANNEL, DIMMER_MARK_OF_CHANNEL);

    // Nothing selected: the channel ends up unpatched.
    EXPECT_EQ(model->Connect().refusal, PatchRefusal::None);
    EXPECT_EQ(show.patch[139].channel, 0);
    EXPECT_EQ(model->ChannelDimmersText(200), "");
}

TEST_F(PatchEditorFixture, ConnectAndDisconnectRefuseDevices)
{
    SetDevice(2, 11, 8);
    model->RefreshChannelMarks();
    EXPECT_EQ(model->channelMarks[1], CHANNEL_MARK_PATCHED | CHANNEL_MARK_DEVICE);
    // Channel 5 holds no device, so only the selected dimmer 11 can cause the refusal, and its
    // number comes back 1-based.
    Type("5C11*");
    const PatchOutcome onDevice = model->Connect();
    EXPECT_EQ(onDevice.refusal, PatchRefusal::DimmerIsDevice);
    EXPECT_EQ(onDevice.dmxAddress, 11);
    Type("2C");
    EXPECT_EQ(model->Connect().refusal, PatchRefusal::ChannelHoldsDevice);
    EXPECT_EQ(model->Disconnect().refusal, PatchRefusal::ChannelHoldsDevice);
    model->MakeCurrent(-1);
    EXPECT_EQ(model->Connect().refusal, PatchRefusal::NoCurrentChannel);
}

// Showing rounds to the nearest percent: 1 is 0.39 and gives 0, 2 is 0.78 and gives 1. Typing
// clamps first, so 356 gives the full level and does not overflow the byte.
TEST_F(PatchEditorFixture, MaxLevelPercentBothWays)
{
    struct Case {
        uint8_t level;
        int percent;
    } shown[] = {{255, 100}, {128, 50}, {1, 0}, {2, 1}, {0, 0}};
    for (const Case& c : shown)
        EXPECT_EQ(MaxLevelPercent(c.level), c.percent) << int{c.level};
    struct Typed {
        long long percent;
        int level;
    } typed[] = {{100, 255}, {50, 128}, {0, 0}, {101, 255}, {300, 255}, {356, 255}, {-4, 0}};
    for (const Typed& t : typed)
        EXPECT_EQ(MaxLevelOfPercent(t.percent), t.level) << t.percent;

    Type("5*");
    model->SetDimmerParams(300, 4);
    EXPECT_EQ(show.patch[4].maxLevel, 255);
    EXPECT_EQ(show.patch[4].curve, 4);
    // Starting at -1 shows that LoadSelectedParams really wrote both values.
    int percent = -1;
    int curve = -1;
    ASSERT_TRUE(model->LoadSelectedParams(percent, curve));
    EXPECT_EQ(percent, 100);
    EXPECT_EQ(curve, 4);
}

TEST_F(PatchEditorFixture, UnchangedRuleKeepsTheOpeningsFlag)
{
    Type("5*");
    model->SetDimmerParams(100, 2);
    EXPECT_FALSE(model->IsPatchUnchanged());
    // Full level and curve 0 are what dimmer 5 held at the snapshot, so the bytes match again
    // while the modified flag is still 1.
    model->DefaultDimmerParams();
    EXPECT_TRUE(model->IsPatchUnchanged());
    EXPECT_EQ(show.modified.load(), 1);
    EXPECT_TRUE(model->RestoreModifiedIfUnchanged());
    EXPECT_EQ(show.modified.load(), 0);

    // The patch still matches; the device flag alone blocks the rule.
    model->deviceChanged = 1;
    EXPECT_FALSE(model->RestoreModifiedIfUnchanged());
}

TEST_F(PatchEditorFixture, ClearAllAndOneToOne)
{
    SetDevice(2, 11, 8);
    model->ClearAll();
    EXPECT_EQ(show.patch[0].channel, 0);
    EXPECT_EQ(show.devices[1].channel, 0);
    EXPECT_EQ(model->CurrentChannel(), -1);
    model->SetOneToOne();
    EXPECT_EQ(show.patch[10].channel, 11);
    EXPECT_EQ(show.patch[10].flags, 0u);
}

TEST_F(PatchEditorFixture, LiveCheckLightsTheConnectedChannelAtTheDefaultLevel)
{
    show.setup.defaultLevel = 200;
    // With Live Check off, Connect still clears the layer but sets no level for channel 7.
    Type("7C9*");
    model->Connect();
    EXPECT_EQ(live->effectLayer.source[6], 0);  // Live Check off
    SetLiveCheck(show.setup, 1);
    live->effectLayer.scaled = 1;
    live->effectLayer.percent = 50;
    Type("8C10*");
    // AfterPatchChange resets the layer first, so the percent of 50 is gone before the output is
    // worked out: 200 * 0 / 100 + 0.5 is cut to 0.
    model->Connect();
    EXPECT_EQ(live->effectLayer.source[7], 200);
    EXPECT_EQ(live->effectLayer.output[7], 0);  // the reset before it zeroed the percent
    model->ResetLiveCheck();
    EXPECT_EQ(live->effectLayer.source[7], 0);
    EXPECT_EQ(live->effectLayer.scaled, 1);
    SetPatchEditorChannel(show.setup, -1);
    EXPECT_EQ(PatchEditorChannelOf(show.setup), -1);
}

// A Connect takes turns with the tick: a tick never sees the channel between its old dimmers and
// its new ones.
TEST_F(PatchEditorFixture, AThousandConnectsAgainstARunningTickAreSeenWhole)
{
    PlaybackGuard guard;
    PatchTargets guarded = targets;
    // Set before the editor is built, because the model keeps its own copy of the targets.
    guarded.guard = &guard;
    PatchEditorModel editor(guarded);
    editor.TakeSnapshot();
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> ticks{0};
    auto connect = [&](int first) {
        editor.ClearDimmerSelection();
        editor.MakeCurrent(199);
        for (int d = first; d < first + 8; ++d)
            editor.dimmerMarks[d] |= DIMMER_MARK_SELECTED;
        editor.Connect();
    };
    // Puts channel 200 on eight dimmers before the thread starts, so that even the first tick has
    // to count eight.
    connect(139);
    std::thread tick([&] {
        while (!stop.load()) {
            if (!guard.EnterTick())
                continue;
            int patched = 0;
            for (int i = 0; i < PATCH_GRID_CELLS; ++i)
                patched += show.patch[i].channel == 200;
            if (patched != 8)
                torn.fetch_add(1);
            guard.LeaveTick();
            ticks.fetch_add(1);
        }
    });
    // Moves the channel between dimmers 300 to 307 and 140 to 147. It runs on past 1000 rounds
    // until two ticks have finished, as a count of 0 torn ticks would prove nothing if none had
    // run.
    for (int round = 0; round < 1000 || ticks.load() < 2; ++round)
        connect(round % 2 ? 139 : 299);
    stop.store(true);
    tick.join();
    EXPECT_EQ(torn.load(), 0);
}

// Pages start at 0, 128, 256 and 384. Going back from 0 gives (0 + 512 - 128) % 512 = 384, and
// cell 299 is on page 299 / 128 = 2, which starts at 256.
TEST(PatchPaging, WrapsAtBothEnds)
{
    EXPECT_EQ(PatchEditorModel::PageBack(0), 384);
    EXPECT_EQ(PatchEditorModel::PageForward(384), 0);
    EXPECT_EQ(PatchEditorModel::PageForward(128), 256);
    EXPECT_EQ(PatchEditorModel::PageOf(299), 256);
}

class BackupFixture : public PatchEditorFixture {
protected:
    void SetUp() override
    {
        PatchEditorFixture::SetUp();
        // The process id keeps test runs going on at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("patchbackup." + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        path = DevicePatchBackupPath(folder.string());
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
    std::string path;
};

TEST_F(BackupFixture, RestorePutsBackThePatchCurveAndDevices)
{
    SetDevice(2, 11, 8);
    // Taken again because the fixture's snapshot predates the device; without it the restore would
    // bring back a patch without the device flags.
    model->TakeSnapshot();
    ASSERT_TRUE(WriteDevicePatchBackup(path, show.devices));
    EXPECT_EQ(std::filesystem::file_size(path), DEVICE_PATCH_BACKUP_BYTES);
    model->ClearAll();
    show.curves[4].levels[9] = 44;
    ASSERT_TRUE(model->RestorePrevious(path));
    EXPECT_EQ(show.devices[1].channel, 2);
    EXPECT_EQ(store->devices[1].channel, 2);
    EXPECT_EQ(show.patch[10].flags, PATCH_FLAG_DEVICE);
    EXPECT_EQ(show.curves[4].levels[9], 0);
    RemoveDevicePatchBackup(path);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Each case spoils a good backup in one way; the restore must give false and leave the show's
// records alone.
TEST_F(BackupFixture, DamagedBackupsLeaveTheDevicesUnchanged)
{
    SetDevice(2, 11, 8);
    struct Case {
        const char* what;
        void (*damage)(const std::string&);
    } cases[] = {
        {"missing", [](const std::string& p) { std::filesystem::remove(p); }},
        {"empty", [](const std::string& p) { std::filesystem::resize_file(p, 0); }},
        {"a byte over", [](const std::string& p) { std::filesystem::resize_file(p, DEVICE_PATCH_BACKUP_BYTES + 1); }},
        {"a folder",
         [](const std::string& p) {
             std::filesystem::remove(p);
             std::filesystem::create_directory(p);
         }},
        {"channel of another",
         [](const std::string& p) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             // The file keeps its full length here, so the restore has to look at the record's
             // contents.
             f.seekp(sizeof(ShowDeviceRecord) * 511);
             f.put(3);
         }},
        {"cut mid-record",
         [](const std::string& p) { std::filesystem::resize_file(p, sizeof(ShowDeviceRecord) * 3 + 100); }},
        {"count 65",
         [](const std::string& p) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(sizeof(ShowDeviceRecord) * 4 + 68);
             f.put(65);
         }},
        {"universe 7",
         [](const std::string& p) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(sizeof(ShowDeviceRecord) * 1 + 156236);
             f.put(7);
         }},
    };
    for (const Case& c : cases) {
        ShowDeviceRecord other{};
        // The folder case leaves a directory at the path, so whatever is there goes before a new
        // backup is written.
        std::filesystem::remove_all(path);
        ASSERT_TRUE(WriteDevicePatchBackup(path, show.devices));
        c.damage(path);
        show.devices[1].universe = 0;
        show.devices[1].addresses[0] = 10;
        EXPECT_FALSE(RestoreDevicePatchBackup(path, show)) << c.what;
        EXPECT_EQ(show.devices[1].channel, 2) << c.what;
        EXPECT_EQ(show.devices[4].channel, other.channel) << c.what;
    }
}

TEST_F(BackupFixture, ABackupOpenForARestoreKeepsItsRecordsWhenANewOneIsWritten)
{
    SetDevice(2, 11, 8);
    ASSERT_TRUE(WriteDevicePatchBackup(path, show.devices));
    // The descriptor stays with the file it opened, so if a new backup takes over the name, the
    // old records can still be read through it.
    platform::FileDescriptor earlier(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(earlier.IsOpen());
    model->ClearAll();
    ASSERT_TRUE(WriteDevicePatchBackup(path, show.devices));
    struct stat info {};
    ASSERT_EQ(fstat(earlier.Get(), &info), 0);
    EXPECT_EQ(static_cast<size_t>(info.st_size), DEVICE_PATCH_BACKUP_BYTES);
    ShowDeviceRecord record{};
    // Skips one record to reach index 1, which held channel 2 before ClearAll.
    ASSERT_EQ(pread(earlier.Get(), &record, sizeof record, sizeof(ShowDeviceRecord)),
              static_cast<ssize_t>(sizeof record));
    EXPECT_EQ(record.channel, 2);
    EXPECT_EQ(std::filesystem::file_size(path), DEVICE_PATCH_BACKUP_BYTES);
}

// The backup holds every byte of the records, wherever the few set ones lie, while the blocks
// of the empty slots take no room on the disk: 80 MB of zeros is no work for the opening to wait on.
TEST_F(BackupFixture, AMostlyEmptyShowsBackupReadsBackWholeAndTakesOnlyItsSetBlocks)
{
    const size_t last = DEVICE_PATCH_BACKUP_BYTES - 1;
    const struct Case {
        const char* what;
        std::vector<size_t> setBytes;
    } cases[] = {
        {"all empty", {}},
        {"the first byte", {0}},
        {"the last byte", {last}},
        {"either side of a block edge", {4095, 4096, 40 * 4096 - 1}},
        {"one in a record's middle", {sizeof(ShowDeviceRecord) * 300 + 77777}},
    };
    auto* bytes = reinterpret_cast<uint8_t*>(show.devices);
    for (const Case& c : cases) {
        std::memset(bytes, 0, DEVICE_PATCH_BACKUP_BYTES);
        // The written values run from 0x5A to 0x60, so none is zero and neighbours differ: 4095 %
        // 7 is 0 and 4096 % 7 is 1, giving 0x5A and 0x5B.
        for (size_t at : c.setBytes)
            bytes[at] = static_cast<uint8_t>(0x5A + at % 7);
        std::filesystem::remove(path);
        ASSERT_TRUE(WriteDevicePatchBackup(path, show.devices)) << c.what;
        std::ifstream file(path, std::ios::binary);
        // One byte larger than the backup, so that a file that is too long shows up in gcount.
        std::vector<uint8_t> read(DEVICE_PATCH_BACKUP_BYTES + 1);
        file.read(reinterpret_cast<char*>(read.data()), static_cast<std::streamsize>(read.size()));
        ASSERT_EQ(static_cast<size_t>(file.gcount()), DEVICE_PATCH_BACKUP_BYTES) << c.what;
        EXPECT_EQ(std::memcmp(read.data(), bytes, DEVICE_PATCH_BACKUP_BYTES), 0) << c.what;
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        // st_blocks counts units of 512 bytes, so this is the room really taken on the disk, held
        // below 1 MiB.
        EXPECT_LT(static_cast<size_t>(info.st_blocks) * 512, size_t{1} << 20) << c.what;
    }
}

TEST_F(BackupFixture, AnUnwritableFolderFailsTheBackup)
{
    // The parent folder was never created, so the write fails without relying on permissions,
    // which would not stop a root user.
    EXPECT_FALSE(WriteDevicePatchBackup((folder / "missing" / DEVICE_PATCH_BACKUP_NAME).string(), show.devices));
}

}  // namespace
