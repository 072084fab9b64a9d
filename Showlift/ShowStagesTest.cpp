// The six stages on real files: their section lists, the stage edge cases, and a show that stays
// byte for byte what it was whenever a stage fails.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "Showlift/ShowUpgrade.h"
#include "Showlift/ShowUpgradeTestSupport.h"
#include "console/records/DeviceRecords.h"
#include "platform/SecondUserTestSupport.h"

namespace upgrade_test {
namespace {

namespace fs = std::filesystem;
using namespace showlift;

// A user tree of the library's making, with the library initialised.
class UserTree : public ::testing::Test {
protected:
    // The order matters: the installed folder is set before the library initialises, and folders
    // must be filled from main before the directory tree can be made from it. The ASSERTs stop a
    // test whose tree is incomplete.
    void SetUp() override
    {
        const std::string lib = showlift_test::LibraryPath();
        // Takes the folder of the library file and steps sideways from it: /x/lib/name.so gives
        // /x/lib/../share/brevantor.
        showlift_test::SetInstalled(lib.substr(0, lib.rfind('/')) + "/../share/brevantor");
        ASSERT_EQ(SHLF_InitializeA(), 1);
        ASSERT_GT(SHLF_ConstructSetupFoldersNVXA(&folders, "Gala", main.c_str()), 0);
        ASSERT_EQ(SHLF_CreateUserDirectoriesTreeA(&folders), 1);
    }
    std::string Shows() const { return main + "/Shows"; }
    std::string ShowFile(const std::string& name = "Gala") const { return Shows() + "/" + name + ".bvw"; }
    std::string AutoSave() const { return main + "/System/AutoSave"; }
    // Reads the version back from disk. An unreadable head gives "(none)", so a failed comparison
    // shows that reading went wrong rather than an empty text.
    std::string VersionOf(const std::string& path) const
    {
        SysIdent ident{};
        return ReadShowHead(path, ident) ? std::string(FieldView(ident.versionText, 8)) : std::string("(none)");
    }

    showlift_test::ScratchDir scratch;
    // Built from scratch, so it must stay declared after it: members are initialised in
    // declaration order.
    std::string main = scratch / "user";
    SetupFoldersNVX folders{};
};

// One conversion: the layout the show is written in, the layout it must walk as afterwards, and
// the version text it must then carry.
struct StageRow {
    int stage;
    FileLayoutId in;
    FileLayoutId out;
    const char* version;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StageRow; otherwise failures print the row as raw bytes.
void PrintTo(const StageRow& row, std::ostream* os)
{
    *os << "stage " << row.stage;
}

using StageFn = int (*)(const SetupFoldersNVX&, std::string_view);
// Takes the stage number counted from 1, so stage 1 is entry 0. The number must be 1 to 6.
StageFn StageOf(int stage)
{
    constexpr StageFn stages[] = {ConvertShowStage1, ConvertShowStage2, ConvertShowStage3,
                                  ConvertShowStage4, ConvertShowStage5, ConvertShowStage6};
    return stages[stage - 1];
}

class Stage : public UserTree, public ::testing::WithParamInterface<StageRow> {};

TEST_P(Stage, WritesTheNextLayoutKeepingCountsAndStampsItsVersion)
{
    const StageRow& row = GetParam();
    // One spec serves all six rows. The nonzero counts let the checks below tell a kept table from
    // an emptied one.
    ShowSpec spec;
    spec.counts = {{"Cues", 3},         {"Groups", 2},  {"SubMasters", 2}, {"ChannelTimes", 2},  {"OSCMessages", 2},
                   {"AutoOnlyCues", 2}, {"RGBData", 2}, {"DmxDevices", 0}, {"DevicePalettes", 0}};
    WriteShowFile(ShowFile(), row.in, spec);
    ASSERT_EQ(StageOf(row.stage)(folders, "Gala"), 1);
    const std::vector<uint8_t> bytes = ReadBytes(ShowFile());
    const Counts counts = ExpectWalksAs(bytes, row.out);
    EXPECT_EQ(counts.at("Cues"), 3u);
    EXPECT_EQ(counts.at("Groups"), 2u);
    EXPECT_EQ(counts.at("SubMasters"), 2u);
    EXPECT_EQ(VersionOf(ShowFile()), row.version);
    // After a successful stage the working file must be gone from AutoSave, since its content has
    // replaced the show.
    EXPECT_FALSE(fs::exists(AutoSave() + "/Gala.bvw"));
    // Stage 6 derives one device cue from each of the three cues, and leaves one palette although
    // the spec asked for none.
    if (row.stage == 6) {
        EXPECT_EQ(counts.at("DeviceCues"), 3u);
        EXPECT_EQ(counts.at("DeviceSubMasters"), 16u);
        EXPECT_EQ(counts.at("DevicePalettes"), 1u);
    }
}

// Each row's output layout is the next row's input. Stage 3 has the same layout on both sides, so
// its version text is what shows that it ran. The last argument names the cases Stage1 to Stage6.
INSTANTIATE_TEST_SUITE_P(Stages, Stage,
                         ::testing::Values(StageRow{1, LAYOUT_2029, LAYOUT_2035, "2.0.3.5"},
                                           StageRow{2, LAYOUT_2035, LAYOUT_2041, "2.0.4.1"},
                                           StageRow{3, LAYOUT_2041, LAYOUT_2041, "2.0.4.3"},
                                           StageRow{4, LAYOUT_2041, LAYOUT_2045, "2.0.4.5"},
                                           StageRow{5, LAYOUT_2045, LAYOUT_3051, "3.0.5.1"},
                                           StageRow{6, LAYOUT_3051, LAYOUT_4351, "4.3.5.1"}),
                         [](const auto& info) { return "Stage" + std::to_string(info.param.stage); });

TEST_F(UserTree, StageOneOfAnEmptyShowGivesEmptyTablesAndOneAutoOnlyCue)
{
    ShowSpec spec;
    spec.counts = {{"Cues", 0}, {"SubMasters", 0}};
    WriteShowFile(ShowFile(), LAYOUT_2029, spec);
    ASSERT_EQ(ConvertShowStage1(folders, "Gala"), 1);
    const std::vector<uint8_t> bytes = ReadBytes(ShowFile());
    for (const WalkedSection& s : WalkShow(bytes)) {
        if (s.name == "Cues" || s.name == "SubMasters") {
            // Four bytes are the count alone, with no records behind it.
            EXPECT_EQ(s.length, 4u) << s.name;
        }
        if (s.name == "AutoOnlyCues") {
            // 156 bytes are the 4-byte count and one record of 152 bytes.
            EXPECT_EQ(s.length, 156u);
        }
    }
    // The expected payload is a little-endian count of 1 followed by a record of zeros, so the
    // added cue must carry no leftover data.
    EXPECT_EQ(SectionPayload(bytes, "AutoOnlyCues"), [] {
        std::vector<uint8_t> p(156, 0);
        p[0] = 1;
        return p;
    }());
}

TEST_F(UserTree, StageOneWidensTheSubmasterSlots)
{
    ShowSpec spec;
    spec.counts = {{"SubMasters", 2}};
    std::vector<uint8_t> bytes = MakeShowBytes(Layout(LAYOUT_2029), spec);
    // Marks one byte in the first slot of each old page. Past the 4-byte count, a page takes 4258
    // bytes: 18 bytes of its own, then 8 slots of 530. Byte 521 of slot 0 is thus at payload
    // offset 543 for page 0 and 4801 for page 1.
    for (const WalkedSection& s : WalkShow(bytes))
        if (s.name == "SubMasters")
            for (int page = 0; page < 2; ++page)
                bytes[s.payloadOffset + 4 + page * 4258 + 18 + 521] = 200;
    WriteBytes(ShowFile(), bytes.data(), bytes.size());
    ASSERT_EQ(ConvertShowStage1(folders, "Gala"), 1);
    const std::vector<uint8_t> pages = SectionPayload(ReadBytes(ShowFile()), "SubMasters");
    ASSERT_EQ(pages.size(), 4 + 2 * sizeof(SubMasterPage));
    for (int page = 0; page < 2; ++page) {
        SubMasterPage p;
        // Copied into a real object because the pages start 4 bytes into a byte vector, where the
        // alignment of SubMasterPage is not guaranteed.
        std::memcpy(&p, pages.data() + 4 + page * sizeof p, sizeof p);
        EXPECT_EQ(p.slots[0].state, 200u);
        // The old page held 8 slots and the new one holds 16, so slots 8 to 15 have no source and
        // must be zero throughout.
        for (int slot = 8; slot < 16; ++slot) {
            const auto* raw = reinterpret_cast<const uint8_t*>(&p.slots[slot]);
            EXPECT_TRUE(std::all_of(raw, raw + sizeof p.slots[slot], [](uint8_t b) { return b == 0; })) << slot;
        }
    }
}

TEST_F(UserTree, StageFourFoldsChannelTimesIntoTheCueTheyLeadTo)
{
    ShowSpec spec;
    spec.counts = {{"Cues", 2}, {"ChannelTimes", 1}};
    std::vector<uint8_t> bytes = MakeShowBytes(Layout(LAYOUT_2041), spec);
    for (const WalkedSection& s : WalkShow(bytes)) {
        if (s.name == "Cues")
            for (int c = 0; c < 2; ++c) {
                // The cue number is the float that opens each 4764-byte record. The cues become 1
                // and 2, the numbers that the channel-time record below refers to.
                const float number = float(c + 1);
                std::memcpy(bytes.data() + s.payloadOffset + 4 + c * 4764, &number, 4);
            }
        if (s.name == "ChannelTimes") {
            // Overwrites the first record behind the count with a known one: from cue 1 to cue 2,
            // channels 5 and 6 as members, first time 30.
            ChannelTimeRecord rec{};
            std::strcpy(rec.text, "Bow");
            rec.fromCue = 1;
            rec.toCue = 2;
            rec.members[5] = rec.members[6] = 1;
            rec.times[0] = 30;
            std::memcpy(bytes.data() + s.payloadOffset + 4, &rec, sizeof rec);
        }
    }
    WriteBytes(ShowFile(), bytes.data(), bytes.size());
    ASSERT_EQ(ConvertShowStage4(folders, "Gala"), 1);
    const std::vector<uint8_t> cues = SectionPayload(ReadBytes(ShowFile()), "Cues");
    ASSERT_EQ(cues.size(), 4 + 2 * sizeof(CueRecord9632));
    auto cue = std::make_unique<CueRecord9632[]>(2);
    std::memcpy(cue.get(), cues.data() + 4, 2 * sizeof(CueRecord9632));
    // The record leads to cue 2, so the group belongs to the second cue and the first one gets
    // none.
    EXPECT_EQ(cue[0].timeGroupCount, 0);
    EXPECT_EQ(cue[1].timeGroupCount, 1);
    EXPECT_STREQ(cue[1].timeGroups[0].name, "Bow");
    EXPECT_EQ(cue[1].timeGroups[0].inTime, 30);
    // Group numbers in timeGroupOf count from 1 and 0 means no group, so channels 5 and 6 hold 1
    // and the other 510 hold 0.
    for (int ch = 0; ch < 512; ++ch)
        EXPECT_EQ(cue[1].timeGroupOf[ch], ch == 5 || ch == 6 ? 1 : 0) << ch;
}

TEST_F(UserTree, StageSixMakesOneDeviceCuePerCueAndInstallsTheLibraryConnectBlock)
{
    ShowSpec spec;
    spec.counts = {{"Cues", 3}, {"DmxDevices", 0}, {"DevicePalettes", 0}};
    std::vector<uint8_t> show = MakeShowBytes(Layout(LAYOUT_3051), spec);
    // Each cue's text ends before its field does; the pattern stays behind the terminator.
    const char* const texts[] = {"Prologue", "Storm at sea", "Bow"};
    // The text sits at byte 9478 of each 9636-byte cue, so cue 1 has it at payload offset 4 + 9636
    // + 9478 = 19118.
    for (const WalkedSection& s : WalkShow(show))
        if (s.name == "Cues")
            for (int c = 0; c < 3; ++c)
                std::memcpy(show.data() + s.payloadOffset + 4 + c * 9636 + 9478, texts[c], std::strlen(texts[c]) + 1);
    WriteBytes(ShowFile(), show.data(), show.size());
    // Must be read before the stage runs, because the stage replaces the file and the expected
    // device cues are built from the old cues.
    const std::vector<uint8_t> before = SectionPayload(ReadBytes(ShowFile()), "Cues");
    ASSERT_EQ(ConvertShowStage6(folders, "Gala"), 1);
    const std::vector<uint8_t> bytes = ReadBytes(ShowFile());
    const std::vector<uint8_t> deviceCues = SectionPayload(bytes, "DeviceCues");
    // 4 bytes of count and 3 device cues of 10232 bytes: 4 + 30696 = 30700.
    ASSERT_EQ(deviceCues.size(), 30700u);
    // Every byte of each device cue: the cue's number, text and five times, the record mode 3, zeros.
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(texts[c]);
        const uint8_t* cue = before.data() + 4 + c * 9636;
        std::vector<uint8_t> expected(10232, 0);
        std::memcpy(expected.data(), cue, 4);
        // Copies the text without its terminator into a zeroed buffer. The rest of the field is
        // therefore expected to be zero, which fails a stage that carries over the pattern behind
        // the terminator.
        std::memcpy(expected.data() + 9732, texts[c], std::strlen(texts[c]));
        // The five times are 2 bytes each, 10 bytes in all, and move from offset 9504 to 9758.
        std::memcpy(expected.data() + 9758, cue + 9504, 10);
        const int32_t three = 3;
        std::memcpy(expected.data() + 10228, &three, 4);
        const uint8_t* made = deviceCues.data() + 4 + c * 10232;
        // ASSERT ends the test at the first differing byte; EXPECT could report up to 10232
        // failures for a single cue.
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(made[i], expected[i]) << "byte " << i;
    }
    const std::vector<uint8_t> connect = SectionPayload(bytes, "ConnectBuffer");
    // The form of std::equal with four iterators also compares the lengths, so a block that is cut
    // short fails too.
    EXPECT_TRUE(std::equal(connect.begin(), connect.end(), LibraryConnectBlock().begin(), LibraryConnectBlock().end()));
    const std::vector<uint8_t> cues = SectionPayload(bytes, "Cues");
    // The stage changes the cue as well: the 32-bit value at its offset 9592 must now be 3, the
    // same mode the device cue ends with.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(std::memcmp(deviceCues.data() + 4 + c * 10232, before.data() + 4 + c * 9636, 4), 0) << c;
        int32_t kind = 0;
        std::memcpy(&kind, cues.data() + 4 + c * 9636 + 9592, 4);
        EXPECT_EQ(kind, 3);
    }
    const std::vector<uint8_t> states = SectionPayload(bytes, "ChannelState");
    // 2048 bytes are 512 channel states widened to 4 bytes each.
    ASSERT_EQ(states.size(), 2048u);
}

TEST_F(UserTree, StageFiveWidensThePatch)
{
    WriteShowFile(ShowFile(), LAYOUT_2045, ShowSpec{});
    ASSERT_EQ(ConvertShowStage5(folders, "Gala"), 1);
    const std::vector<uint8_t> patch = SectionPayload(ReadBytes(ShowFile()), "Patch");
    // 1024 entries of 8 bytes, where the old patch had 512 entries of 4.
    ASSERT_EQ(patch.size(), 8192u);
    // Entry 600, bytes 4800 to 4807, lies beyond the 512 old entries, so nothing could have been
    // converted into it and it must be zero.
    EXPECT_TRUE(std::all_of(patch.begin() + 600 * 8, patch.begin() + 601 * 8, [](uint8_t b) { return b == 0; }));
}

// A damaged show: whatever fails, the show stays byte for byte what it was.
struct DamageRow {
    // Becomes part of the test name, so it must differ from the other names of the same stage even
    // after punctuation and spaces turn into underscores.
    const char* name;
    int stage;
    FileLayoutId layout;
    // Edits the show's bytes in memory, before they are written to disk.
    std::function<void(std::vector<uint8_t>&)> damage;
    bool removeAutoSave = false;
};

void PrintTo(const DamageRow& row, std::ostream* os)
{
    *os << "stage " << row.stage << ", " << row.name;
}

class DamagedShow : public UserTree, public ::testing::WithParamInterface<DamageRow> {};

// Renames the first section called from, leaving its size and payload alone, so that the header
// name is the sole thing wrong. The 32-byte name field starts 64 bytes before the payload; it is
// cleared first so that no tail of a longer old name remains. The new name must fit in 32 bytes.
void RenameSection(std::vector<uint8_t>& bytes, const std::string& from, const std::string& to)
{
    for (const WalkedSection& s : WalkShow(bytes))
        if (s.name == from) {
            std::memset(bytes.data() + s.payloadOffset - 64, 0, 32);
            std::memcpy(bytes.data() + s.payloadOffset - 64, to.data(), to.size());
            return;
        }
}

// Replaces the count that opens the payload but adds or removes no records, so the count no longer
// agrees with the data behind it.
void SetCount(std::vector<uint8_t>& bytes, const std::string& section, uint32_t count)
{
    for (const WalkedSection& s : WalkShow(bytes))
        if (s.name == section) {
            std::memcpy(bytes.data() + s.payloadOffset, &count, 4);
            return;
        }
}

TEST_P(DamagedShow, FailsTheStageAndLeavesTheShowUnchanged)
{
    const DamageRow& row = GetParam();
    ShowSpec spec;
    spec.counts = {{"Cues", 2}, {"DmxDevices", 0}, {"DevicePalettes", 0}};
    std::vector<uint8_t> bytes = MakeShowBytes(Layout(row.layout), spec);
    row.damage(bytes);
    WriteBytes(ShowFile(), bytes.data(), bytes.size());
    // SetUp has already made this folder, so it has to be removed here, just before the stage
    // needs it for its working file.
    if (row.removeAutoSave)
        fs::remove_all(AutoSave());
    // The hash is taken after the damage: the stage must keep the damaged file as it found it, not
    // restore a good one.
    const std::string before = Sha256(ShowFile());
    EXPECT_EQ(StageOf(row.stage)(folders, "Gala"), 0);
    EXPECT_EQ(Sha256(ShowFile()), before);
}

// Builds five kinds of damage for each of the six stages, 30 rows in all, each on the layout its
// stage reads. Stages 3 and 4 share LAYOUT_2041.
std::vector<DamageRow> DamageRows()
{
    std::vector<DamageRow> rows;
    for (int stage = 1; stage <= 6; ++stage) {
        const FileLayoutId layout = stage == 1   ? LAYOUT_2029
                                    : stage == 2 ? LAYOUT_2035
                                    : stage <= 4 ? LAYOUT_2041
                                    : stage == 5 ? LAYOUT_2045
                                                 : LAYOUT_3051;
        rows.push_back({"no Groups", stage, layout, [](auto& b) { RenameSection(b, "Groups", "Effects"); }});
        // Keeps the count and 1000 bytes of the first cue. Even the shortest cue record, 4688
        // bytes, is longer than that, so the cut falls inside a record in all six layouts.
        rows.push_back({"cut inside a record", stage, layout, [](auto& b) {
                            for (const WalkedSection& s : WalkShow(b))
                                if (s.name == "Cues")
                                    b.resize(s.payloadOffset + 4 + 1000);
                        }});
        rows.push_back({"no AutoSave folder", stage, layout, [](auto&) {}, true});
        // One more than CAP_CUES, which is 4096.
        rows.push_back({"cues over capacity", stage, layout, [](auto& b) { SetCount(b, "Cues", 4097); }});
        // Minus one when read as signed and 4294967295 when unsigned, far above CAP_GROUPS.
        rows.push_back({"negative count", stage, layout, [](auto& b) { SetCount(b, "Groups", 0xFFFFFFFF); }});
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Stages, DamagedShow, ::testing::ValuesIn(DamageRows()), [](const auto& info) {
    // GoogleTest accepts letters, digits and underscores in these names: "no Groups" at stage 1
    // becomes Stage1_no_Groups. The cast is needed because isalnum is undefined for negative char
    // values.
    std::string name = "Stage" + std::to_string(info.param.stage) + "_";
    for (const char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

// Hands the tree below path, path included, to the account.
void GiveTree(const std::string& path, const platform::test::TemporaryAccount& account)
{
    // The recursive iterator visits what is below path but not path itself, hence the separate
    // call. lchown changes a symbolic link itself instead of its target.
    ASSERT_EQ(lchown(path.c_str(), account.Uid(), account.Gid()), 0) << path;
    for (const auto& entry : fs::recursive_directory_iterator(path))
        ASSERT_EQ(lchown(entry.path().c_str(), account.Uid(), account.Gid()), 0) << entry.path();
}

TEST_F(UserTree, AFailedCopyBackLeavesTheShowAndKeepsTheFinishedFileInAutoSave)
{
    // The show's folder refuses new files: the atomic replacement cannot make its temporary file.
    // Root writes into a read-only folder, so as root the stage runs as an account of the test's
    // making, on a user tree of its own.
    const bool root = geteuid() == 0;
    platform::test::TemporaryAccount account;
    platform::test::SharedStickyFolder shared;
    std::string user = main;
    SetupFoldersNVX theirs = folders;
    if (root) {
        std::string why;
        ASSERT_TRUE(account.Create(why)) << why;
        ASSERT_FALSE(shared.Path().empty());
        user = shared.Path() + "/user";
        ASSERT_GT(SHLF_ConstructSetupFoldersNVXA(&theirs, "Gala", user.c_str()), 0);
        ASSERT_EQ(SHLF_CreateUserDirectoriesTreeA(&theirs), 1);
    }
    const std::string shows = user + "/Shows";
    const std::string show = shows + "/Gala.bvw";
    // The show must be written before the tree is handed over and the folder locked: it then
    // belongs to the account too, and its folder still accepts new files.
    WriteShowFile(show, LAYOUT_2045, ShowSpec{});
    if (root)
        GiveTree(user, account);
    const std::string before = Sha256(show);
    ASSERT_EQ(chmod(shows.c_str(), 0555), 0);
    const auto stageFails = [&] { return ConvertShowStage5(theirs, "Gala") == 0; };
    const bool failed = root ? account.Run(stageFails) : stageFails();
    // Write permission comes back before the checks, so that a failed check cannot leave a folder
    // whose content an ordinary user is unable to delete.
    chmod(shows.c_str(), 0755);
    EXPECT_TRUE(failed);
    EXPECT_EQ(Sha256(show), before);
    EXPECT_TRUE(fs::exists(user + "/System/AutoSave/Gala.bvw"));
}

TEST_F(UserTree, AStageWhoseAutoSaveIsOnAnotherFileSystemCopiesItsFileOver)
{
    // A writable array, because mkdtemp replaces the six X characters in place.
    char templ[] = "/dev/shm/showlift-autosave-XXXXXX";
    if (!mkdtemp(templ))
        GTEST_SKIP() << "no /dev/shm";
    struct stat shm {};
    struct stat shows {};
    // Differing device numbers prove two file systems. A rename cannot cross them, so the stage
    // has to copy its finished file.
    const bool apart = stat(templ, &shm) == 0 && stat(Shows().c_str(), &shows) == 0 && shm.st_dev != shows.st_dev;
    SetupFoldersNVX elsewhere = folders;
    // Clears the whole field first, so that no tail of the longer old path stays behind the new
    // one and the text remains terminated.
    std::memset(elsewhere.autoSaveFolder, 0, sizeof elsewhere.autoSaveFolder);
    std::memcpy(elsewhere.autoSaveFolder, templ, std::strlen(templ));
    WriteShowFile(ShowFile(), LAYOUT_2045, ShowSpec{});
    const int result = ConvertShowStage5(elsewhere, "Gala");
    // Looked up before the folder is deleted. The deletion in turn comes before the skip and the
    // checks, so neither can leave the folder behind.
    const bool tempLeft = fs::exists(std::string(templ) + "/Gala.bvw");
    fs::remove_all(templ);
    if (!apart)
        GTEST_SKIP() << "/dev/shm is on the show's file system";
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(tempLeft);
    ExpectWalksAs(ReadBytes(ShowFile()), LAYOUT_3051);
}

TEST_F(UserTree, GenericAndLastBackupAddressTheirSystemFolders)
{
    StageFileSet files;
    // The special names match in any letter case. The show path takes the fixed spelling
    // [Generic], while the working file keeps the name as it was passed in.
    ASSERT_TRUE(MakeStageFileSet(folders, "[generic]", files));
    EXPECT_EQ(files.showFile, main + "/System/Generic/[Generic].bvw");
    EXPECT_EQ(files.tempFile, AutoSave() + "/[generic].bvw");
    ASSERT_TRUE(MakeStageFileSet(folders, "[LASTBACKUP]", files));
    EXPECT_EQ(files.showFile, main + "/System/LastBackup/[LastBackup].bvw");
    ASSERT_TRUE(MakeStageFileSet(folders, "Gala", files));
    EXPECT_EQ(files.showFile, ShowFile());
    // A name that climbs out of the Shows folder must be refused.
    EXPECT_FALSE(MakeStageFileSet(folders, "../Gala", files));

    // The stamp follows the same file, so these two upgrade like any other show.
    ShowSpec spec;
    spec.version = "2.0.4.5";
    WriteShowFile(main + "/System/Generic/[Generic].bvw", LAYOUT_2045, spec);
    // Stamping changes the version text without converting anything, so the file keeps its
    // LAYOUT_2045 content here.
    EXPECT_EQ(StampShowVersion(folders, "[Generic]", "3.0.5.1"), 1);
    EXPECT_EQ(VersionOf(main + "/System/Generic/[Generic].bvw"), "3.0.5.1");
}

}  // namespace
}  // namespace upgrade_test
