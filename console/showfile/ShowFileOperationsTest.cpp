/*
 * Runs the show file operations against real files in a temporary folder tree and checks both what
 * lands on disk and what stays in memory. Before each test the fixture fixes the show clock and
 * writes a new show "Hamlet", so the tests start from one known file and a folder set that points
 * at it. Stamps are told apart by year: 2026 from the fixed clock, 2027 once a test switches to
 * the later one. The parameterized tests at the end mark the show with one value, save it, mark it
 * with another and see which parts a partial open brings back.
 */
#include "console/showfile/ShowFileOperations.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "console/records/LiveOutputState.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"
#include "console/showfile/ShowPaths.h"

namespace {

using namespace showfile_test;
namespace fs = std::filesystem;

// Differs from the fixture's clock in the year, 2027 against 2026, and the year is all that the
// tests compare.
SystemTime LaterClock()
{
    return SystemTime{2027, 1, 5, 8, 9, 10, 11, 12};
}

// Owns the folder tree and the show object for one test. gtest builds a new fixture for each test,
// so files and folder names left by one test do not reach the next.
class ShowFileOperations : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock has to be in place before the show is written, because the new identity takes
        // its creation time from it; later checks expect 2026 there.
        SetShowClock(FixedClock);
        ASSERT_EQ(WriteNewShowFile(*m_show, Folders(), "Hamlet"), 1);
    }
    // The clock hook is not part of the fixture and would outlive it, so it is taken out here,
    // whichever clock the test set last.
    void TearDown() override { SetShowClock(nullptr); }

    SetupFoldersNVX& Folders() { return m_tree.Folders(); }

    // Returns files and folders alike, by bare name, so a stray temporary file would show up in
    // the comparisons as well.
    std::vector<std::string> FilesIn(const fs::path& folder) const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // Directory order is unspecified, so the names are sorted to compare with a fixed list.
        // The order is by byte value: "LSChanST.bin" comes before "[LastBackup].bin" because 'L'
        // is 0x4C and '[' is 0x5B.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Copies the identity straight from byte 128 of the file, without the reader under test. A
    // missing or short file yields an all-zero identity, whose year 0 fails the year checks
    // instead of reading past the buffer.
    SysIdent IdentityInFile(const fs::path& path) const
    {
        SysIdent identity{};
        const std::vector<uint8_t> bytes = ReadBytes(path);
        if (bytes.size() >= 128 + sizeof identity)
            std::memcpy(&identity, bytes.data() + 128, sizeof identity);
        return identity;
    }

    TempFolderTree m_tree;
    std::unique_ptr<ShowObject> m_show = MakeEmptyShow();
};

TEST_F(ShowFileOperations, ShowPathsAreBuiltFromTheShowsFolderAndTheName)
{
    // These fields were filled by WriteNewShowFile during SetUp, not by this test.
    EXPECT_STREQ(Folders().showName, "Hamlet");
    EXPECT_EQ(std::string(Folders().showFilePath), (m_tree.Shows() / "Hamlet.bvw").string());
    EXPECT_EQ(std::string(Folders().showSubFolderPath), (m_tree.Shows() / "Hamlet").string());
}

TEST_F(ShowFileOperations, NamesThatAreNoShowNamesNeverBecomePaths)
{
    // SetUp left Hamlet's paths in the set, so the first name proves that a refusal clears the old
    // paths; the later ones prove that nothing is written into the empty fields.
    for (const char* name : {"../Hamlet", "a/b", "", " Hamlet", "Hamlet.", "CON"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(BuildShowPaths(name, Folders()));
        EXPECT_STREQ(Folders().showFilePath, "");
        EXPECT_STREQ(Folders().showName, "");
    }
}

TEST_F(ShowFileOperations, APathThatDoesNotFitItsFieldIsRefused)
{
    // Folder, name and the four characters of ".bvw" add up to at least SETUP_PATH_SIZE, which
    // leaves no room for the terminating zero. Two characters less give SETUP_PATH_SIZE - 2, or -
    // 1 if a separator is added, and the zero still fits.
    const std::string longName(SETUP_PATH_SIZE - std::strlen(Folders().showsFolder) - 4, 'x');
    EXPECT_FALSE(BuildShowPaths(longName, Folders()));
    EXPECT_STREQ(Folders().showFilePath, "");
    EXPECT_TRUE(BuildShowPaths(longName.substr(0, longName.size() - 2), Folders()));
}

TEST_F(ShowFileOperations, AShowReadBackHoldsWhatWasSaved)
{
    m_show->groupCount = 1;
    SetText(m_show->groups[0].name, "Front wash");
    m_show->groups[0].levels[4] = 200;
    SetText(m_show->identity.comment, "Premiere");
    ASSERT_EQ(WriteShowFile(*m_show, Folders()), 1);

    // Empties the show first, so that the values checked below can only come from the file.
    ResetToEmptyShow(*m_show);
    ASSERT_EQ(ReadShowFile(*m_show, Folders(), "Hamlet"), 1);
    EXPECT_EQ(m_show->groupCount, 1);
    EXPECT_STREQ(m_show->groups[0].name, "Front wash");
    EXPECT_EQ(m_show->groups[0].levels[4], 200);
    EXPECT_STREQ(m_show->identity.comment, "Premiere");
    // The test adds no cue and no page: 1 and 2 are the counts that the new show was saved with.
    EXPECT_EQ(m_show->cueCount.load(), 1);
    EXPECT_EQ(m_show->subMasterPageCount, 2);
}

TEST_F(ShowFileOperations, AMissingShowFileFailsTheOpen)
{
    EXPECT_EQ(ReadShowFile(*m_show, Folders(), "Macbeth"), 0);
}

TEST_F(ShowFileOperations, ReadingStampsLastUsedInMemoryOnly)
{
    SetShowClock(LaterClock);
    ASSERT_EQ(ReadShowFile(*m_show, Folders(), "Hamlet"), 1);
    EXPECT_EQ(m_show->identity.lastUsed.year, 2027);
    EXPECT_EQ(m_show->identity.created.year, 2026);
    // The file still carries 2026, so opening a show does not write to it.
    EXPECT_EQ(IdentityInFile(m_tree.Shows() / "Hamlet.bvw").lastUsed.year, 2026);
}

TEST_F(ShowFileOperations, ASaveStampsLastSavedWithChangesOnlyWhenTheShowIsModified)
{
    SetShowClock(LaterClock);
    // With the flag at 0 the save moves lastUsed to 2027 but leaves lastModified at 2026; with 1
    // it moves both.
    m_show->modified.store(0);
    ASSERT_EQ(WriteShowFile(*m_show, Folders()), 1);
    SysIdent stored = IdentityInFile(m_tree.Shows() / "Hamlet.bvw");
    EXPECT_EQ(stored.lastUsed.year, 2027);
    EXPECT_EQ(stored.lastModified.year, 2026);

    m_show->modified.store(1);
    ASSERT_EQ(WriteShowFile(*m_show, Folders()), 1);
    stored = IdentityInFile(m_tree.Shows() / "Hamlet.bvw");
    EXPECT_EQ(stored.lastModified.year, 2027);
    EXPECT_EQ(m_show->modified.load(), 1);  // the save's caller clears it
}

TEST_F(ShowFileOperations, APreviousSelectionComesBackOnlyForItsOwnShowInAnyCase)
{
    struct Row {
        const char* name;
        const char* selectionOf;
        bool restored;
    };
    const Row rows[] = {{"SameName", "Hamlet", true}, {"OtherCase", "HAMLET", true}, {"OtherShow", "Macbeth", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ChannelSelectionFile selection{};
        SetText(selection.showName, row.selectionOf);
        // Two bits more than a selection needs, to see what the read lets through: the live
        // channel state gets CHF_SELECTED alone, while the show's file block also keeps
        // CHF_PARKED.
        selection.states[9] = CHF_SELECTED | CHF_TOUCHED | CHF_PARKED;
        std::vector<uint8_t> bytes(sizeof selection);
        std::memcpy(bytes.data(), &selection, sizeof selection);
        WriteBytes(m_tree.LastBackup() / "LSChanST.bin", bytes);

        // Clears the selection restored by the row before; otherwise the "Macbeth" row could find
        // channel 9 still selected.
        ResetToEmptyShow(*m_show);
        ASSERT_EQ(ReadShowFile(*m_show, Folders(), "Hamlet"), 1);
        EXPECT_EQ(m_show->channelStates[9], row.restored ? CHF_SELECTED : 0);
        // Checked for the "Macbeth" row too: the block is filled from the file even when the
        // selection is not applied to the channels.
        ChannelSelectionFile kept;
        std::memcpy(&kept, m_show->channelStateFileBlock, sizeof kept);
        EXPECT_EQ(kept.states[9], CHF_SELECTED | CHF_PARKED);  // the touched mark is dropped
    }
}

TEST_F(ShowFileOperations, ASelectionFileOfAnotherSizeIsIgnored)
{
    // One byte short of the full 2312, which is 264 for the name plus 4 for each of 512 channels.
    WriteBytes(m_tree.LastBackup() / "LSChanST.bin", std::vector<uint8_t>(2311, 1));
    EXPECT_EQ(ReadShowFile(*m_show, Folders(), "Hamlet"), 1);
    EXPECT_EQ(m_show->channelStates[0], 0);
}

TEST_F(ShowFileOperations, SaveAsVersionTakesTheFirstFreeNumberAndTheShowKeepsItsName)
{
    // The operation renames the folder set it is given. A throwaway copy, alive until the end of
    // the statement, takes that change and keeps Folders() on "Hamlet".
    ASSERT_EQ(SaveShowCopy(*m_show, *std::make_unique<SetupFoldersNVX>(Folders()), "Hamlet_[ v01 ]"), 1);
    ASSERT_EQ(SaveShowCopy(*m_show, *std::make_unique<SetupFoldersNVX>(Folders()), "Hamlet_[ v02 ]"), 1);
    SetText(m_show->identity.comment, "Dress rehearsal");
    SetShowClock(LaterClock);

    SetupFoldersNVX copy = Folders();
    ASSERT_EQ(SaveShowAsVersion(*m_show, copy), 1);
    EXPECT_STREQ(copy.showName, "Hamlet_[ v03 ]");
    EXPECT_EQ(std::string(copy.showFilePath), (m_tree.Shows() / "Hamlet_[ v03 ].bvw").string());
    // The copy is written with an identity of its own, and the show must have its old one back
    // afterwards. Name, comment and creation year are compared on both sides: "Hamlet", "Dress
    // rehearsal" and 2026 in memory, the new name, no comment and 2027 in the file.
    EXPECT_STREQ(m_show->identity.showName, "Hamlet");
    EXPECT_STREQ(m_show->identity.comment, "Dress rehearsal");
    EXPECT_EQ(m_show->identity.created.year, 2026);
    EXPECT_STREQ(Folders().showName, "Hamlet");

    const SysIdent written = IdentityInFile(m_tree.Shows() / "Hamlet_[ v03 ].bvw");
    EXPECT_STREQ(written.showName, "Hamlet_[ v03 ]");
    EXPECT_STREQ(written.comment, "");
    EXPECT_EQ(written.created.year, 2027);
}

TEST_F(ShowFileOperations, NoVersionIsWrittenWhenAllNinetyNineExist)
{
    for (int version = 1; version <= 99; ++version) {
        char name[64];
        std::snprintf(name, sizeof name, "Hamlet_[ v%02d ].bvw", version);
        // One byte is enough, since a number counts as taken when its file exists, whatever it
        // holds.
        WriteBytes(m_tree.Shows() / name, {0});
    }
    SetupFoldersNVX copy = Folders();
    EXPECT_EQ(SaveShowAsVersion(*m_show, copy), 0);
    EXPECT_STREQ(copy.showName, "Hamlet");
    // The 99 versions plus Hamlet.bvw; a leftover temporary file would make it 101.
    EXPECT_EQ(FilesIn(m_tree.Shows()).size(), 100u);
}

TEST_F(ShowFileOperations, AVersionNameTakenByAFolderFailsTheSave)
{
    // A folder in the way of v01 makes the save fail; it does not move on to v02.
    fs::create_directory(m_tree.Shows() / "Hamlet_[ v01 ].bvw");
    SetupFoldersNVX copy = Folders();
    EXPECT_EQ(SaveShowAsVersion(*m_show, copy), 0);
    EXPECT_STREQ(m_show->identity.showName, "Hamlet");
    EXPECT_TRUE(fs::is_directory(m_tree.Shows() / "Hamlet_[ v01 ].bvw"));
}

TEST_F(ShowFileOperations, AVersionOfAVersionGetsASecondSuffix)
{
    SetupFoldersNVX copy = Folders();
    // The base name comes from the folder set, not from the identity in the show, which is still
    // "Hamlet". An existing suffix is not counted up but gets another one behind it.
    ASSERT_TRUE(BuildShowPaths("Hamlet_[ v01 ]", copy));
    ASSERT_EQ(SaveShowAsVersion(*m_show, copy), 1);
    EXPECT_STREQ(copy.showName, "Hamlet_[ v01 ]_[ v01 ]");
}

TEST_F(ShowFileOperations, ACopyUnderAnInvalidNameIsRefusedAndTheShowKeepsItsIdentity)
{
    SetupFoldersNVX copy = Folders();
    EXPECT_EQ(SaveShowCopy(*m_show, copy, "../Hamlet"), 0);
    EXPECT_STREQ(m_show->identity.showName, "Hamlet");
    // From the shows folder, "../Hamlet" would put the file directly in the root, so the root is
    // what gets listed.
    EXPECT_EQ(FilesIn(m_tree.Root()), (std::vector<std::string>{"Shows", "System"}));
}

TEST_F(ShowFileOperations, TheLastBackupLeavesOneShowCopyAndItsTwoCompanions)
{
    WriteBytes(m_tree.LastBackup() / "Macbeth.bvw", {1, 2, 3});
    // The parked bit must not reach the file: the state read back below is CHF_SELECTED alone.
    m_show->channelStates[3] = CHF_SELECTED | CHF_PARKED;
    ASSERT_EQ(WriteLastBackup(*m_show, Folders()), 1);
    EXPECT_EQ(FilesIn(m_tree.LastBackup()),
              (std::vector<std::string>{"Hamlet.bvw", "LSChanST.bin", "[LastBackup].bin"}));
    EXPECT_EQ(fs::file_size(m_tree.LastBackup() / "[LastBackup].bin"), 286u);
    EXPECT_EQ(fs::file_size(m_tree.LastBackup() / "LSChanST.bin"), 2312u);

    LastBackupInfo info{};
    ASSERT_EQ(ReadLastBackupInfo(Folders(), info), 1);
    EXPECT_STREQ(info.showName, "Hamlet");
    EXPECT_STREQ(info.versionText, PROGRAM_VERSION);
    ChannelSelectionFile selection;
    std::memcpy(&selection, ReadBytes(m_tree.LastBackup() / "LSChanST.bin").data(), sizeof selection);
    EXPECT_STREQ(selection.showName, "Hamlet");
    EXPECT_EQ(selection.states[3], CHF_SELECTED);
}

TEST_F(ShowFileOperations, TheLastBackupAlsoClearsOlderCopiesButNeverAFolder)
{
    WriteBytes(m_tree.LastBackup() / "Macbeth.bvw", {1});
    WriteBytes(m_tree.LastBackup() / "Othello.bvw", {2});
    // Carries the show file extension but is a folder, so the cleanup has to look at the entry's
    // type as well as its name.
    fs::create_directory(m_tree.LastBackup() / "Folder.bvw");
    ASSERT_EQ(WriteLastBackup(*m_show, Folders()), 1);
    EXPECT_EQ(FilesIn(m_tree.LastBackup()),
              (std::vector<std::string>{"Folder.bvw", "Hamlet.bvw", "LSChanST.bin", "[LastBackup].bin"}));
}

TEST_F(ShowFileOperations, ThePreviousSessionReopensUnderTheNameInsideTheFile)
{
    ASSERT_EQ(WriteLastBackup(*m_show, Folders()), 1);
    // A fresh folder set, so the name and paths checked below must come from the reopen.
    SetupFoldersNVX folders = TempFolderTree::MakeFolders(m_tree.Root());
    ResetToEmptyShow(*m_show);
    LastBackupInfo info{};
    ASSERT_EQ(ReadLastBackupInfo(folders, info), 1);
    ASSERT_EQ(ReadShowFileFromFolder(*m_show, info.showName, folders), 1);
    EXPECT_STREQ(folders.showName, "Hamlet");
    // The path leads to the shows folder although the file was read from the last-backup folder,
    // so the next WriteShowFile with this set goes to the shows folder.
    EXPECT_EQ(std::string(folders.showFilePath), (m_tree.Shows() / "Hamlet.bvw").string());
}

TEST_F(ShowFileOperations, ALastBackupRecordNamingAPathOutsideItsFolderIsRefused)
{
    LastBackupInfo info{};
    // Size and termination of this record are in order, which leaves the name rule as the reason
    // for the refusal.
    SetText(info.showName, "../../Shows/Hamlet");
    std::vector<uint8_t> bytes(sizeof info);
    std::memcpy(bytes.data(), &info, sizeof info);
    WriteBytes(m_tree.LastBackup() / "[LastBackup].bin", bytes);
    LastBackupInfo read{};
    EXPECT_EQ(ReadLastBackupInfo(Folders(), read), 0);
    // The reader checks the name itself and does not rely on ReadLastBackupInfo having been called
    // first.
    EXPECT_EQ(ReadShowFileFromFolder(*m_show, "../../Shows/Hamlet", Folders()), 0);
}

TEST_F(ShowFileOperations, TheIdentityAloneCanBeReadAgain)
{
    SetText(m_show->identity.comment, "changed in memory");
    ASSERT_EQ(ReadSysIdentOnly(*m_show, Folders()), 1);
    EXPECT_STREQ(m_show->identity.comment, "");
}

TEST_F(ShowFileOperations, TheTitleNamesTheShowAndItsLastWrite)
{
    const std::string title = GetShowTitleText(Folders());
    // rfind with position 0 can match only at the start, so this is a prefix test. The time comes
    // from the file system, not from the show clock, so only the frame around it can be compared.
    EXPECT_EQ(title.rfind("Hamlet    [ ", 0), 0u) << title;
    EXPECT_NE(title.find("  @  "), std::string::npos) << title;
    EXPECT_EQ(title.back(), ']');
    fs::remove(m_tree.Shows() / "Hamlet.bvw");
    EXPECT_EQ(GetShowTitleText(Folders()), "");
}

// One row of the partial open table: a part kind and, for each marked part of the show, whether
// that kind replaces it. The flags are positional, so a new one needs its value in each row and
// its own check in the test. Some kinds bring in more than their name says: Cues also replaces
// channel states and park levels, Patch also the user dimmer curve.
struct PartCase {
    const char* name;
    int kind;
    bool cues, channelStates, parkLevels, groups, pages, independents, patch, userCurve, effects, sequences, osc;
};

// gtest finds this by argument-dependent lookup and prints it for a failed case; without it the
// row would appear as raw bytes.
void PrintTo(const PartCase& c, std::ostream* os)
{
    *os << c.name << " (part kind " << c.kind << ")";
}

// Which parts of the show each partial open kind replaces.
const PartCase PART_CASES[] = {
    {"Cues", SHOW_PART_CUES, true, true, true, false, false, false, false, false, false, false, false},
    {"Groups", SHOW_PART_GROUPS, false, false, false, true, false, false, false, false, false, false, false},
    {"SubMasters", SHOW_PART_SUBMASTERS, false, false, false, false, true, false, false, false, false, false, false},
    {"Independents", SHOW_PART_INDEPENDENTS, false, true, false, false, false, true, false, false, false, false, false},
    {"Patch", SHOW_PART_PATCH, false, false, false, false, false, false, true, true, false, false, false},
    {"Effects", SHOW_PART_EFFECTS, false, false, false, false, false, false, false, false, true, false, false},
    {"Sequences", SHOW_PART_VIRTUAL_SEQUENCES, false, false, false, false, false, false, false, false, false, true,
     false},
    {"Osc", SHOW_PART_OSC_MESSAGES, false, false, false, false, false, false, false, false, false, false, true},
};

// Inherits the fixture's SetUp, so each part kind starts with its own tree and its own new
// "Hamlet".
class PartialOpen : public ShowFileOperations, public ::testing::WithParamInterface<PartCase> {
protected:
    // Marks every part of the show with one value, so that what came from the file shows.
    void Mark(uint8_t value)
    {
        // The counts are raised along with the values so that each marked entry lies inside its
        // table's used range: count 2 covers cue index 1, and 3 pages cover page index 2, behind
        // the two that a new show has.
        m_show->cueCount.store(2);
        m_show->cues.load()[1].levels[0] = value;
        m_show->channelStates[0] = value;
        m_show->parkLevels[0] = value;
        m_show->groupCount = 1;
        m_show->groups[0].levels[0] = value;
        m_show->subMasterPageCount = 3;
        m_show->subMasterPages[2].slots[0].levels[0] = value;
        m_show->independents[0].levels[0] = value;
        m_show->patch[0].maxLevel = value;
        m_show->curves[USER_DIMMER_CURVE].levels[0] = value;
        m_show->effectCount.store(1);
        m_show->effects[0].stepLevels[0][0] = value;
        m_show->virtualSeqCount.store(1);
        m_show->virtualSeqs[0].frames[0][0] = value;
        m_show->oscMessageCount = 1;
        m_show->oscMessages[0].packet[0] = value;
    }
};

TEST_P(PartialOpen, ReadsOnlyTheSectionsOfItsKind)
{
    const PartCase& row = GetParam();
    Mark(7);
    ASSERT_EQ(WriteShowFile(*m_show, Folders()), 1);
    SetupFoldersNVX source = Folders();
    // The file now holds 7 and memory 9. After a partial open of Patch, for example, the patch and
    // the user curve must read 7 and the rest must still read 9.
    Mark(9);
    ASSERT_EQ(ReadShowSections(*m_show, source, row.kind), 1);
    auto expect = [](bool fromFile) { return fromFile ? 7 : 9; };
    EXPECT_EQ(m_show->cues.load()[1].levels[0], expect(row.cues));
    EXPECT_EQ(m_show->channelStates[0], expect(row.channelStates));
    EXPECT_EQ(m_show->parkLevels[0], expect(row.parkLevels));
    EXPECT_EQ(m_show->groups[0].levels[0], expect(row.groups));
    EXPECT_EQ(m_show->subMasterPages[2].slots[0].levels[0], expect(row.pages));
    EXPECT_EQ(m_show->independents[0].levels[0], expect(row.independents));
    EXPECT_EQ(m_show->patch[0].maxLevel, expect(row.patch));
    EXPECT_EQ(m_show->curves[USER_DIMMER_CURVE].levels[0], expect(row.userCurve));
    EXPECT_EQ(m_show->effects[0].stepLevels[0][0], expect(row.effects));
    EXPECT_EQ(m_show->virtualSeqs[0].frames[0][0], expect(row.sequences));
    EXPECT_EQ(m_show->oscMessages[0].packet[0], expect(row.osc));
}

// The generator makes the row's name the end of the test name, such as ".../Cues". gtest demands
// unique names of letters, digits and underscores, which a new row has to respect.
INSTANTIATE_TEST_SUITE_P(Kinds, PartialOpen, ::testing::ValuesIn(PART_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShowFileOperations, PartsOfOlderLayoutsFailWithoutOpeningTheFile)
{
    SetupFoldersNVX source = Folders();
    fs::remove(m_tree.Shows() / "Hamlet.bvw");
    // -1 and SHOW_PART_KIND_COUNT lie just outside the valid kinds 0 to 9. The int{} casts give
    // the list one element type, without which its type could not be deduced.
    for (int kind : {int{SHOW_PART_RGB_SETTINGS}, int{SHOW_PART_AUTO_ONLY_CUES}, -1, int{SHOW_PART_KIND_COUNT}})
        EXPECT_EQ(ReadShowSections(*m_show, source, kind), 0) << kind;
}

TEST_F(ShowFileOperations, FreeingTheShowObjectLeavesTheTablesWithTheProgram)
{
    // Made with plain new because FreeShowObject deletes it; a smart pointer would delete it a
    // second time.
    auto* show = new ShowObject();
    InitShowObject(show);
    CreateEmptyShow(*show, TestTableAreas(), nullptr, PROGRAM_VERSION);
    FreeShowObject(show);
    EXPECT_NE(TestTableAreas().cues, nullptr);
    // Reads through the table after the show is gone, which shows that its memory is still there
    // and not just the pointer.
    EXPECT_EQ(TestTableAreas().cues[0].number, 0.0f);
}

}  // namespace
