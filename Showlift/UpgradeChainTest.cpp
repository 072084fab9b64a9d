// The old show folder steps and the dispatcher: the 24 known versions imported through the loaded
// library, each with the marks of its steps, and the shows that must come out unchanged.
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Showlift/ShowUpgrade.h"
#include "Showlift/ShowUpgradeTestSupport.h"
#include "console/records/ShowObject.h"
#include "console/showfile/ShowFileOperations.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"
#include "platform/RegistryStore.h"
#include "platform/AtomicFile.h"
#include "platform/TemporaryFile.h"

namespace upgrade_test {
namespace {

namespace fs = std::filesystem;
using namespace showlift;
using platform::test::RunCapturing;

// Step D depends on the UserMainFolder value under this key: a test below deletes the value to
// make D fail, and writes it back to let the chain go on.
constexpr char USER_SUBKEY[] = "Software\\Kelmarin\\Brevantor\\CurrentVersion";

// Gives each test a user tree of its own inside a scratch folder, with the setup folders pointing
// into it and the registry naming it as the main folder. The tests then place old folders or show
// files under Shows, run a single step or the whole chain, and compare the bytes on disk and in
// the archive that the folder conversion leaves under AutoSave.
class Chain : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The install folder is found from the library's own path: a library in /b/lib gives
        // /b/lib/../share/brevantor. It is set before SHLF_InitializeA is called.
        const std::string lib = showlift_test::LibraryPath();
        showlift_test::SetInstalled(lib.substr(0, lib.rfind('/')) + "/../share/brevantor");
        ASSERT_EQ(SHLF_InitializeA(), 1);
        ASSERT_GT(SHLF_ConstructSetupFoldersNVXA(&folders, "Gala", main.c_str()), 0);
        ASSERT_EQ(SHLF_CreateUserDirectoriesTreeA(&folders), 1);
        platform::RegistryStore::CreateKey(platform::RegHive::CurrentUser, USER_SUBKEY);
        platform::RegistryStore::WriteValue(platform::RegHive::CurrentUser, USER_SUBKEY, "UserMainFolder",
                                            platform::RegValue::FromString(main));
    }
    std::string Shows() const { return main + "/Shows"; }
    std::string AutoSave() const { return main + "/System/AutoSave"; }
    // An unreadable head gives "(none)", which equals no version text, so a comparison fails with
    // a readable message.
    std::string VersionOf(const std::string& path) const
    {
        SysIdent ident{};
        return ReadShowHead(path, ident) ? std::string(FieldView(ident.versionText, 8)) : std::string("(none)");
    }
    // Returns what unzip printed, or empty text when it exits with an error.
    std::string Unzip(const std::vector<std::string>& args) const
    {
        std::vector<std::string> all{"/usr/bin/unzip"};
        all.insert(all.end(), args.begin(), args.end());
        const auto run = RunCapturing(all);
        return run.exitCode == 0 ? run.out : std::string();
    }

    // Declared before main and outside because their initialisers use it, and members are
    // initialised in the order of their declaration.
    showlift_test::ScratchDir scratch;
    std::string main = scratch / "user";
    std::string outside = scratch / "outside";
    SetupFoldersNVX folders{};
};

// ---- The folder steps.

TEST_F(Chain, StampFolderSysIdentWritesTheLastFolderVersion)
{
    MakeOldFolder(Shows() + "/Old", FolderSpec{ERA_EARLY, "1.6.0.0"});
    ASSERT_EQ(StampFolderSysIdent(Shows() + "/Old"), 1);
    const std::vector<uint8_t> ident = ReadBytes(Shows() + "/Old/SysIdent.bin");
    ASSERT_EQ(ident.size(), 372u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ident.data()) + 16), "2.0.2.3");
    EXPECT_EQ(StampFolderSysIdent(Shows() + "/Missing"), 0);
}

// Compares the files with copies taken before the conversion. Besides the levels that must change,
// the bytes around them must stay as they were, so a conversion that starts one byte early or runs
// one byte too far is caught.
TEST_F(Chain, LevelsInPercentBecomeDmxInEveryFileThatHoldsThem)
{
    const std::string folder = Shows() + "/Old";
    MakeOldFolder(folder, FolderSpec{ERA_EARLY, "1.6.0.0"});
    const std::vector<uint8_t> cuesBefore = ReadBytes(folder + "/Cues.bin");
    const std::vector<uint8_t> groupsBefore = ReadBytes(folder + "/Groups.bin");
    const std::vector<uint8_t> subsBefore = ReadBytes(folder + "/Subs.bin");
    const std::vector<uint8_t> effectsBefore = ReadBytes(folder + "/Effects.bin");
    const std::vector<uint8_t> setupBefore = ReadBytes(folder + "/Setup.bin");
    ASSERT_EQ(ConvertFolderLevelsToDmx(folder), 1);
    const std::vector<uint8_t> cues = ReadBytes(folder + "/Cues.bin");
    ASSERT_EQ(cues.size(), cuesBefore.size());
    // Byte 8 is the first level of the first cue: a four-byte count, then four bytes of the record
    // before its levels.
    EXPECT_EQ(cues[8], 128);  // 50 percent
    for (std::size_t i = 0; i < cues.size(); ++i) {
        // Records of 4688 bytes follow the count, with 512 levels at bytes 4 to 515 of each.
        // Offset 8 gives 4, the first level; offset 520 gives 516, just past the last. For the
        // first four offsets the subtraction wraps around, which is harmless because level also
        // asks for i >= 4.
        const std::size_t inRecord = (i - 4) % 4688;
        const bool level = i >= 4 && inRecord >= 4 && inRecord < 516;
        // An assertion that ends the test at the first wrong byte, where an expectation could
        // print thousands of failures.
        ASSERT_EQ(cues[i], level ? PercentToDmx(cuesBefore[i]) : cuesBefore[i]) << i;
    }
    const std::vector<uint8_t> subs = ReadBytes(folder + "/Subs.bin");
    for (std::size_t i = 4; i < subs.size(); ++i) {
        // A page is 18 bytes and eight blocks of 530, which makes 4258. The levels fill bytes 9 to
        // 520 of each block, so the first level of the file is at 4 + 18 + 9 = 31 and the last of
        // that block at 542. The test for inPage >= 18 comes first because the subtraction after
        // it would wrap.
        const std::size_t inPage = (i - 4) % 4258;
        const bool level = inPage >= 18 && (inPage - 18) % 530 >= 9 && (inPage - 18) % 530 < 521;
        ASSERT_EQ(subs[i], level ? PercentToDmx(subsBefore[i]) : subsBefore[i]) << i;
    }
    // Groups and effects are checked on both sides of the border where their levels start: byte 25
    // of the first group and byte 13 of the first effect change, the byte before each does not.
    EXPECT_EQ(ReadBytes(folder + "/Groups.bin")[4 + 25], PercentToDmx(groupsBefore[4 + 25]));
    EXPECT_EQ(ReadBytes(folder + "/Groups.bin")[4 + 24], groupsBefore[4 + 24]);
    EXPECT_EQ(ReadBytes(folder + "/Effects.bin")[4 + 13], PercentToDmx(effectsBefore[4 + 13]));
    EXPECT_EQ(ReadBytes(folder + "/Effects.bin")[4 + 12], effectsBefore[4 + 12]);
    const std::vector<uint8_t> setup = ReadBytes(folder + "/Setup.bin");
    ASSERT_EQ(setup.size(), setupBefore.size());
    // Setup.bin has no count in front. Its byte 0 is a level, while bytes 2 and 40 stand for the
    // parts that must not be converted.
    EXPECT_EQ(setup[0], PercentToDmx(setupBefore[0]));
    EXPECT_EQ(setup[2], setupBefore[2]);
    EXPECT_EQ(setup[40], setupBefore[40]);
}

TEST_F(Chain, LevelConversionOfADamagedFolderWritesNothing)
{
    const std::string folder = Shows() + "/Old";
    MakeOldFolder(folder, FolderSpec{ERA_EARLY, "1.6.0.0"});
    std::vector<uint8_t> subs = ReadBytes(folder + "/Subs.bin");
    // Ten missing bytes leave the last page of Subs.bin incomplete. Cues.bin is sound and could be
    // converted alone, so its unchanged hash shows that one bad file holds back the others too.
    subs.resize(subs.size() - 10);
    Put(folder, "Subs.bin", subs);
    const std::string cues = Sha256(folder + "/Cues.bin");
    EXPECT_EQ(ConvertFolderLevelsToDmx(folder), 0);
    EXPECT_EQ(Sha256(folder + "/Cues.bin"), cues);
}

TEST_F(Chain, AnEarlyFolderBecomesAShowFileArchivedAndRemoved)
{
    const std::string folder = Shows() + "/Gala";
    MakeOldFolder(folder, FolderSpec{ERA_EARLY, "2.0.2.3"});
    std::vector<uint8_t> effects = ReadBytes(folder + "/Effects.bin");
    // The size before the repair. The archive checked at the end holds this file at 2476 bytes,
    // which is the count and two records of 1236.
    ASSERT_EQ(effects.size(), 2216u);
    const std::vector<uint8_t> setupBefore = ReadBytes(folder + "/Setup.bin");
    // A sub-folder and a link, neither a plain file: they must stay out of the archive and must
    // not prevent the removal of the folder.
    fs::create_directories(folder + "/Sub");
    fs::create_symlink("/etc/hostname", folder + "/Link");
    ASSERT_EQ(ConvertShowFolderToFile(folders, "Gala"), 1);
    EXPECT_FALSE(fs::exists(folder));
    const std::vector<uint8_t> bytes = ReadBytes(Shows() + "/Gala.bvw");
    ExpectWalksAs(bytes, LAYOUT_2029);
    EXPECT_EQ(VersionOf(Shows() + "/Gala.bvw"), "2.0.2.5");
    const std::vector<uint8_t> connect = SectionPayload(bytes, "ConnectBuffer");
    EXPECT_EQ(connect, std::vector<uint8_t>(384, 0));
    // Bytes 40 to 551 of Setup.bin, 512 in all, become a section of their own.
    EXPECT_EQ(SectionPayload(bytes, "ChannelState"),
              std::vector<uint8_t>(setupBefore.begin() + 40, setupBefore.begin() + 552));
    const std::vector<uint8_t> setup = SectionPayload(bytes, "SetupShow");
    ASSERT_EQ(setup.size(), 1700u);
    // Of the old setup the section takes over byte 0 and the 22 bytes from 4. An early folder has
    // nothing to offer for byte 40 onwards, so that part is zero, unlike in the middle folder
    // further down.
    EXPECT_EQ(setup[0], setupBefore[0]);
    EXPECT_EQ(std::memcmp(setup.data() + 4, setupBefore.data() + 4, 22), 0);
    EXPECT_TRUE(std::all_of(setup.begin() + 40, setup.end(), [](uint8_t b) { return b == 0; }));
    std::vector<uint8_t> layer(8196, 0);
    EXPECT_EQ(SectionPayload(bytes, "LayerChannels"), layer);
    const std::vector<uint8_t> rgb = SectionPayload(bytes, "RGBData");
    // A four-byte count and one record of 556 bytes, with the name at byte 528 of the record.
    ASSERT_EQ(rgb.size(), 560u);
    EXPECT_STREQ(reinterpret_cast<const char*>(rgb.data()) + 4 + 528, "RGB 000");
    // The archive holds the folder's plain files under bare names, after their repair.
    const std::string listing = Unzip({"-Z1", AutoSave() + "/Gala.bak"});
    EXPECT_EQ(listing, "ChTGroups.bin\nCues.bin\nEffects.bin\nExtensions.bin\nGroups.bin\nLayerChan.bin\nMacros.bin\n"
                       "NetCmds.bin\nPatch.bin\nRGBData.bin\nSetup.bin\nSubs.bin\nSysIdent.bin\nVSeq.bin\n");
    const std::string setupSize = Unzip({"-Zl", AutoSave() + "/Gala.bak", "Setup.bin"});
    // The spaces around the number keep it from matching as part of a longer one.
    EXPECT_NE(setupSize.find(" 2552 "), std::string::npos) << setupSize;
    const std::string effectsSize = Unzip({"-Zl", AutoSave() + "/Gala.bak", "Effects.bin"});
    EXPECT_NE(effectsSize.find(" 2476 "), std::string::npos) << effectsSize;
}

// An upgrade killed while it wrote the show file and its archive left their temporary files; the
// upgrade run after it removes them as it writes the same files.
TEST_F(Chain, TheUpgradeAfterAKilledOneRemovesItsTemporaryFiles)
{
    const std::string folder = Shows() + "/Gala";
    MakeOldFolder(folder, FolderSpec{ERA_EARLY, "2.0.2.3"});
    // The child reports through this pipe that both files exist, so the parent does not kill it
    // too early.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // A real process is needed here: SIGKILL ends it without running destructors, so its temporary
    // files stay behind as they would after a killed upgrade.
    const pid_t killed = fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        // What the killed run held: both files part-written, as its writers make them.
        platform::TemporaryFile show, archive;
        const bool made = show.Create(Shows() + "/Gala.bvw") && archive.Create(AutoSave() + "/Gala.bak") &&
                          platform::WriteAll(show.Fd(), "BVW part", 8) && platform::WriteAll(archive.Fd(), "PK", 2);
        const char done = made ? 'y' : 'n';
        if (write(ready[1], &done, 1) != 1)
            _exit(1);
        // Keeps both objects alive until the signal arrives. Should pause return, _exit leaves
        // without destructors or exit handlers, so the child does not clean up the scratch folder
        // it shares with the parent.
        pause();
        _exit(0);
    }
    // With the parent's copy of the write end closed, a child that dies early makes the read
    // return 0 instead of blocking it for good.
    close(ready[1]);
    char done = 0;
    ASSERT_EQ(read(ready[0], &done, 1), 1);
    close(ready[0]);
    kill(killed, SIGKILL);
    // Once the child is reaped its descriptors are closed, so no living process holds the two
    // files when the conversion starts.
    waitpid(killed, nullptr, 0);
    ASSERT_EQ(done, 'y');
    const auto temporaries = [&] {
        std::vector<std::string> found;
        for (const std::string& in : {Shows(), AutoSave()})
            for (const auto& entry : fs::directory_iterator(in))
                if (entry.path().filename().string().find(".tmp-") != std::string::npos)
                    found.push_back(entry.path().string());
        return found;
    };
    // Shows that the leftovers are really there; otherwise the empty list expected after the
    // conversion would prove nothing.
    ASSERT_EQ(temporaries().size(), 2u);

    ASSERT_EQ(ConvertShowFolderToFile(folders, "Gala"), 1);
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    EXPECT_EQ(VersionOf(Shows() + "/Gala.bvw"), "2.0.2.5");
}

TEST_F(Chain, ConvertedEffectsAreLeftAlone)
{
    const std::string folder = Shows() + "/Gala";
    MakeOldFolder(folder, FolderSpec{ERA_LATE, "2.0.2.3"});
    // Two records of 1236 bytes, the size to which the repair brings older effects: 4 + 2 * 1236 =
    // 2476. They must reach the show file byte for byte and not be widened a second time.
    Put(folder, "Effects.bin", Counted(2, 1236, 4, 5));
    const std::vector<uint8_t> effects = ReadBytes(folder + "/Effects.bin");
    ASSERT_EQ(effects.size(), 2476u);
    ASSERT_EQ(ConvertShowFolderToFile(folders, "Gala"), 1);
    EXPECT_EQ(SectionPayload(ReadBytes(Shows() + "/Gala.bvw"), "Effects"), effects);
}

TEST_F(Chain, AMiddleFolderKeepsHalfItsIndependentsAndItsSetupBlock)
{
    const std::string folder = Shows() + "/Gala";
    MakeOldFolder(folder, FolderSpec{ERA_MIDDLE, "2.0.0.5"});
    const std::vector<uint8_t> ext = ReadBytes(folder + "/Extensions.bin");
    const std::vector<uint8_t> setupBefore = ReadBytes(folder + "/Setup.bin");
    ASSERT_EQ(ConvertShowFolderToFile(folders, "Gala"), 1);
    const std::vector<uint8_t> bytes = ReadBytes(Shows() + "/Gala.bvw");
    // The section is 2128 bytes, twice the 1064 that the folder's Extensions.bin supplies from
    // byte 512. The first half is copied and the second stays zero.
    std::vector<uint8_t> independents(2128, 0);
    std::copy(ext.begin() + 512, ext.begin() + 512 + 1064, independents.begin());
    EXPECT_EQ(SectionPayload(bytes, "Independents"), independents);
    EXPECT_EQ(SectionPayload(bytes, "ParkLevels"), std::vector<uint8_t>(512, 0));
    const std::vector<uint8_t> setup = SectionPayload(bytes, "SetupShow");
    // The setup block starts at byte 552 of Setup.bin. Its bytes from 4 land at 44 in the section,
    // but those at 1612 land at 596, so the two pieces move by different distances and each needs
    // its own check.
    EXPECT_EQ(std::memcmp(setup.data() + 44, setupBefore.data() + 552 + 4, 264), 0);
    EXPECT_EQ(std::memcmp(setup.data() + 596, setupBefore.data() + 552 + 1612, 4), 0);
}

TEST_F(Chain, AFolderWithCountsBeyondItsFilesIsLeftWhole)
{
    struct Row {
        const char* file;
        uint32_t count;
    };
    // The excess is small in some rows and large in others, so both a count just past the records
    // present and one far past them must be refused.
    for (const Row& row : {Row{"Cues.bin", 4097}, Row{"Cues.bin", 3}, Row{"VSeq.bin", 2}, Row{"Subs.bin", 513}}) {
        SCOPED_TRACE(std::string(row.file) + " " + std::to_string(row.count));
        const std::string folder = Shows() + "/Gala";
        // Each row starts from a fresh folder, because the row before it left one with a wrong
        // count.
        fs::remove_all(folder);
        MakeOldFolder(folder, FolderSpec{ERA_LATE, "2.0.2.3"});
        std::vector<uint8_t> bytes = ReadBytes(folder + "/" + row.file);
        // The count is the first four bytes of the file; the records after it stay as they are.
        std::memcpy(bytes.data(), &row.count, 4);
        Put(folder, row.file, bytes);
        // These hashes show that the refusal comes before anything in the folder is rewritten, not
        // only before the show file appears.
        const std::string setup = Sha256(folder + "/Setup.bin");
        const std::string effects = Sha256(folder + "/Effects.bin");
        EXPECT_EQ(ConvertShowFolderToFile(folders, "Gala"), 0);
        EXPECT_FALSE(fs::exists(Shows() + "/Gala.bvw"));
        EXPECT_EQ(Sha256(folder + "/Setup.bin"), setup);
        EXPECT_EQ(Sha256(folder + "/Effects.bin"), effects);
    }
}

// ---- The dispatcher.

TEST_F(Chain, ACurrentShowIsLeftUntouchedAndUnknownIndexesFail)
{
    // Index 23 is the last of the 24 versions, for which the dispatcher returns 1 without running
    // a step. The modification time is compared as well as the hash, since a rewrite with equal
    // bytes would change only the time. Indexes 24 and -1 lie just outside the range.
    ShowSpec spec;
    spec.counts = {{"DmxDevices", 0}};
    WriteShowFile(Shows() + "/Gala.bvw", LAYOUT_4351, spec);
    const std::string before = Sha256(Shows() + "/Gala.bvw");
    const auto mtime = fs::last_write_time(Shows() + "/Gala.bvw");
    EXPECT_EQ(UpgradeShow(folders, "Gala.bvw", 23), 1);
    EXPECT_EQ(Sha256(Shows() + "/Gala.bvw"), before);
    EXPECT_EQ(fs::last_write_time(Shows() + "/Gala.bvw"), mtime);
    EXPECT_EQ(UpgradeShow(folders, "Gala.bvw", 24), 0);
    EXPECT_EQ(UpgradeShow(folders, "Gala.bvw", -1), 0);
}

TEST_F(Chain, AShowFileOfAFolderVersionFailsAtTheFolderConversionUnchanged)
{
    ShowSpec spec;
    spec.version = "2.0.2.3";
    WriteShowFile(Shows() + "/Gala.bvw", LAYOUT_2029, spec);
    const std::string before = Sha256(Shows() + "/Gala.bvw");
    EXPECT_EQ(GetShowVersionIndex(folders, "Gala.bvw"), 14);
    EXPECT_EQ(UpgradeShow(folders, "Gala.bvw", 14), 0);
    EXPECT_EQ(Sha256(Shows() + "/Gala.bvw"), before);
}

TEST_F(Chain, AStoppedChainCarriesTheVersionOfItsLayoutAndResumesThere)
{
    ShowSpec spec;
    spec.version = "2.0.2.9";
    spec.counts = {{"ChannelTimes", 4097}};
    WriteShowFile(Shows() + "/Gala.bvw", LAYOUT_2029, spec);
    EXPECT_EQ(UpgradeShow(folders, "Gala.bvw", 17), 0);
    EXPECT_EQ(VersionOf(Shows() + "/Gala.bvw"), "2.0.4.3");
    ExpectWalksAs(ReadBytes(Shows() + "/Gala.bvw"), LAYOUT_2041);
    EXPECT_EQ(SHLF_VerifyShowVersionA((Shows() + "/Gala.bvw").c_str()), 0);
    EXPECT_EQ(GetShowVersionIndex(folders, "Gala.bvw"), 20);

    // With the channel times cut down to what fits, the chain goes on from where it stopped.
    std::vector<uint8_t> bytes = ReadBytes(Shows() + "/Gala.bvw");
    for (const WalkedSection& s : WalkShow(bytes))
        if (s.name == "ChannelTimes") {
            // The count, the section's length and the bytes themselves have to agree. The new
            // length is 4 + 4096 * 556 = 2277380, stored 32 bytes before the payload, and the
            // erase removes the 556 bytes of the last entry.
            const uint32_t count = 4096;
            std::memcpy(bytes.data() + s.payloadOffset, &count, 4);
            const uint32_t length = 4 + 4096 * 556;
            std::memcpy(bytes.data() + s.payloadOffset - 32, &length, 4);
            bytes.erase(bytes.begin() + s.payloadOffset + 4 + 4096 * 556, bytes.begin() + s.payloadOffset + s.length);
            // The erase moves all later sections, so the offsets found by the walk no longer hold
            // for them.
            break;
        }
    WriteBytes(Shows() + "/Gala.bvw", bytes.data(), bytes.size());
    EXPECT_EQ(UpgradeShow(folders, "Gala.bvw", 20), 1);
    EXPECT_EQ(SHLF_VerifyShowVersionA((Shows() + "/Gala.bvw").c_str()), 1);
}

TEST_F(Chain, AChainStoppedBeforeItsFolderStampResumesThereAndConvertsTheLevelsOnce)
{
    const std::string folder = Shows() + "/Gala";
    MakeOldFolder(folder, FolderSpec{ERA_EARLY, "1.9.0.2"});
    ASSERT_EQ(ReadBytes(folder + "/Cues.bin")[8], 50);
    // An old tree that step D cannot dress while the main folder is not in the user store.
    std::ofstream(main + "/QZVER.bin") << "old";
    platform::RegistryStore::DeleteValue(platform::RegHive::CurrentUser, USER_SUBKEY, "UserMainFolder");
    EXPECT_EQ(UpgradeShow(folders, "Gala", 4), 0);
    // Nothing claims what was not done: the folder keeps its old version and its percent levels.
    EXPECT_EQ(GetShowVersionIndex(folders, "Gala"), 4);
    // Step C had already succeeded, but it writes its result to separate files, so Cues.bin itself
    // still holds percent.
    EXPECT_EQ(ReadBytes(folder + "/Cues.bin")[8], 50);
    EXPECT_EQ(ReadText(main + "/Desktop.ini").find("IconIndex=12\r\n"), std::string::npos);

    platform::RegistryStore::WriteValue(platform::RegHive::CurrentUser, USER_SUBKEY, "UserMainFolder",
                                        platform::RegValue::FromString(main));
    // Enters at index 4 again, so C stages anew from the percent levels. The value 128 below shows
    // one conversion of 50 percent.
    EXPECT_EQ(UpgradeShow(folders, "Gala", GetShowVersionIndex(folders, "Gala")), 1);
    const std::vector<uint8_t> cues = SectionPayload(ReadBytes(Shows() + "/Gala.bvw"), "Cues");
    ASSERT_GE(cues.size(), 4u + 9636);
    EXPECT_EQ(cues[4 + 4], 128);
    EXPECT_NE(ReadText(main + "/Desktop.ini").find("IconIndex=12\r\n"), std::string::npos);
    const std::string listing = Unzip({"-Z1", AutoSave() + "/Gala.bak"});
    EXPECT_NE(listing.find("Cues.bin\n"), std::string::npos);
    // The staged files carry the ending .dmx and must be gone by the time the folder is archived.
    EXPECT_EQ(listing.find(".dmx"), std::string::npos) << listing;
}

TEST_F(Chain, AFolderStampedBeforeItsLevelsWereCommittedHasThemCommittedAtTheFolderConversion)
{
    const std::string folder = Shows() + "/Gala";
    MakeOldFolder(folder, FolderSpec{ERA_EARLY, "1.9.0.2"});
    // A stop between B's stamp and its commit: the converted files wait beside their own.
    ASSERT_EQ(StageFolderLevelsToDmx(folder), 1);
    ASSERT_EQ(StampFolderSysIdent(folder), 1);
    ASSERT_TRUE(fs::exists(folder + "/Cues.bin.dmx"));
    EXPECT_EQ(ReadBytes(folder + "/Cues.bin")[8], 50);
    // The stamp alone moves the folder to index 14, so the chain enters at E and no longer runs C
    // or B. The commit has to happen inside the folder conversion, or the show would keep its
    // percent levels.
    EXPECT_EQ(GetShowVersionIndex(folders, "Gala"), 14);
    EXPECT_EQ(UpgradeShow(folders, "Gala", 14), 1);
    const std::vector<uint8_t> cues = SectionPayload(ReadBytes(Shows() + "/Gala.bvw"), "Cues");
    ASSERT_GE(cues.size(), 4u + 9636);
    EXPECT_EQ(cues[4 + 4], 128);
    EXPECT_EQ(Unzip({"-Z1", AutoSave() + "/Gala.bak"}).find(".dmx"), std::string::npos);

    // A stage that was never committed is dropped by the next one, which starts again from percent.
    const std::string other = Shows() + "/Other";
    MakeOldFolder(other, FolderSpec{ERA_EARLY, "1.9.0.2"});
    ASSERT_EQ(StageFolderLevelsToDmx(other), 1);
    ASSERT_EQ(StageFolderLevelsToDmx(other), 1);
    ASSERT_EQ(CommitFolderLevels(other), 1);
    EXPECT_EQ(ReadBytes(other + "/Cues.bin")[8], 128);
    EXPECT_FALSE(fs::exists(other + "/Cues.bin.dmx"));
    // With nothing staged a commit succeeds and changes nothing, so repeating it does no harm.
    EXPECT_EQ(CommitFolderLevels(other), 1);
    EXPECT_EQ(ReadBytes(other + "/Cues.bin")[8], 128);
}

TEST_F(Chain, UpgradeAllShowsCountsTheShowsThatEndCurrent)
{
    ShowSpec current;
    current.counts = {{"DmxDevices", 0}};
    // Both shows are already current. They count all the same, because UpgradeShow returns 1 for a
    // show that needs no step.
    WriteShowFile(Shows() + "/One.bvw", LAYOUT_4351, current);
    WriteShowFile(Shows() + "/Two.bvw", LAYOUT_4351, current);
    std::ofstream(Shows() + "/Notes.txt") << "not a show";
    std::ofstream(Shows() + "/One.txt") << "names One.bvw when its extension is taken away";
    ShowSpec broken;
    broken.version = "2.0.4.5";
    std::vector<uint8_t> bytes = MakeShowBytes(Layout(LAYOUT_2045), broken);
    // The missing last 100 bytes make the upgrade fail. The show is left out of the count, keeps
    // its version, and does not stop the others from being counted.
    bytes.resize(bytes.size() - 100);
    WriteBytes(Shows() + "/Broken.bvw", bytes.data(), bytes.size());
    // A name Windows-1252 cannot hold is no show, whatever it holds.
    WriteShowFile(Shows() + "/\xE2\x82\xAC\xE6\x97\xA5.bvw", LAYOUT_4351, current);
    // Only One.bvw and Two.bvw count. One.txt is passed over by its ending, since its name without
    // extension would lead to One.bvw and count that show twice. The last name contains a
    // character outside Windows-1252 and is dropped while the folder is being listed.
    EXPECT_EQ(SHLF_Enum_UpgradeAllShowsA(&folders), 2);
    EXPECT_EQ(VersionOf(Shows() + "/Broken.bvw"), "2.0.4.5");
}

TEST_F(Chain, TheWideFormsConvertTheirPathsAndDoTheSameWork)
{
    const std::string source = outside + "/Gala";
    MakeOldFolder(source, FolderSpec{ERA_LATE, "2.0.2.3"});
    // Zeroed first, so each path copied in below is followed by a terminator.
    SetupFoldersNVXW wide{};
    for (int slot = 0; slot < SETUP_FOLDER_SLOTS; ++slot) {
        const std::u16string text = showlift_test::Wide(SetupSlot(folders, slot));
        std::copy(text.begin(), text.end(), wide.paths[slot]);
    }
    EXPECT_EQ(SHLF_ImportAndFullUpgradeOneShowW(&wide, showlift_test::Wide(source).c_str()), 1);
    EXPECT_EQ(SHLF_VerifyShowVersionA((Shows() + "/Gala.bvw").c_str()), 1);
    // The import has already brought the show up to date, so this run counts it without a step to
    // do.
    EXPECT_EQ(SHLF_Enum_UpgradeAllShowsW(&wide), 1);
    // A lone surrogate is not valid UTF-16. The path narrows to empty text, and the import is
    // refused before it looks for a show.
    EXPECT_EQ(SHLF_ImportAndFullUpgradeOneShowW(&wide, u"/tmp/\xD800"), 0);
    EXPECT_EQ(SHLF_ImportAndFullUpgradeOneShowW(nullptr, u"/tmp/x"), 0);
    EXPECT_EQ(SHLF_Enum_UpgradeAllShowsA(nullptr), 0);
}

TEST_F(Chain, UpgradeAllShowsConvertsAFolderOnce)
{
    MakeOldFolder(Shows() + "/Old", FolderSpec{ERA_LATE, "2.0.2.3"});
    // The chain replaces Old by Old.bvw while the loop is still running. Names are collected
    // before the first upgrade, so the new file is not met as another show and the count stays 1.
    EXPECT_EQ(SHLF_Enum_UpgradeAllShowsA(&folders), 1);
    EXPECT_FALSE(fs::exists(Shows() + "/Old"));
    EXPECT_EQ(SHLF_VerifyShowVersionA((Shows() + "/Old.bvw").c_str()), 1);
}

TEST_F(Chain, ImportingAFolderCopiesLinksAsLinksAndLeavesTheSourceUntouched)
{
    const std::string source = outside + "/Gala";
    MakeOldFolder(source, FolderSpec{ERA_LATE, "1.9.0.2"});
    fs::create_symlink("/etc/hostname", source + "/Link");
    // The listing covers names, sizes, times and the link's target, and the hashes cover the
    // contents, so a change to the source shows up in one or the other.
    const std::string before = RunCapturing({"/bin/sh", "-c", "cd '" + source + "' && ls -l && sha256sum *.bin"}).out;
    ASSERT_EQ(SHLF_ImportAndFullUpgradeOneShowA(&folders, source.c_str()), 1);
    EXPECT_EQ(RunCapturing({"/bin/sh", "-c", "cd '" + source + "' && ls -l && sha256sum *.bin"}).out, before);
    EXPECT_TRUE(fs::exists(Shows() + "/Gala.bvw"));
    EXPECT_TRUE(fs::exists(AutoSave() + "/Gala.bak"));
    EXPECT_FALSE(fs::exists(Shows() + "/Gala"));
    // The link came along as a link: neither it nor what it names went into the archive.
    const std::string listing = Unzip({"-Z1", AutoSave() + "/Gala.bak"});
    EXPECT_NE(listing.find("Cues.bin"), std::string::npos);
    EXPECT_EQ(listing.find("Link"), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(source + "/Link"));
    // The path names neither a show folder nor a show file, so the import ends before it copies
    // anything.
    EXPECT_EQ(SHLF_ImportAndFullUpgradeOneShowA(&folders, (outside + "/Missing").c_str()), 0);
}

// ---- The 24 known versions, through the loaded library.

struct VersionRow {
    int index;
};

// Takes a version index as its parameter and runs on the user tree that Chain sets up.
class KnownVersion : public Chain, public ::testing::WithParamInterface<int> {};

// Imports a show of one version and then checks the trace of each step the dispatcher should have
// run for that index, and the absence of the steps it should have passed over. A second show of
// the same version goes through the stages one by one, so that a wrong layout can be put down to a
// single stage.
TEST_P(KnownVersion, ImportsAndUpgradesToAShowTheConsoleOpens)
{
    const int index = GetParam();
    showlift_test::LoadedShowlift lib;
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    ASSERT_EQ(lib.Get<decltype(&SHLF_InitializeA)>("SHLF_InitializeA")(), 1);
    // The function types come from the header's declarations, so these calls are compiled against
    // the same signatures as direct ones.
    auto import = lib.Get<decltype(&SHLF_ImportAndFullUpgradeOneShowA)>("SHLF_ImportAndFullUpgradeOneShowA");
    auto verify = lib.Get<decltype(&SHLF_VerifyShowVersionA)>("SHLF_VerifyShowVersionA");
    ASSERT_TRUE(import && verify);
    // An old tree's marker in the main folder: step D dresses it with the old icons.
    std::ofstream(main + "/QZVER.bin") << "old";
    // Kept for indexes above 10, which pass over step D and must leave this file as it is.
    const std::string mainIniBefore = ReadText(main + "/Desktop.ini");

    // Up to index 14 a show is a folder; from 15 on it is a file.
    const bool folder = index <= 14;
    const std::string source = outside + "/Gala";
    if (folder) {
        // The eras follow the dispatcher's table: 0 to 4 need the level conversion and the old
        // tree, 5 to 10 only the old tree, 11 to 14 neither.
        const FolderEra era = index <= 4 ? ERA_EARLY : index <= 10 ? ERA_MIDDLE : ERA_LATE;
        MakeOldFolder(source, FolderSpec{era, VERSIONS[index]});
    } else {
        ShowSpec spec;
        spec.version = VERSIONS[index];
        spec.counts = {{"Cues", 2}, {"DmxDevices", 0}, {"DevicePalettes", 0}, {"VirtualSeqs", 1}};
        fs::create_directories(outside);
        WriteShowFile(source + ".bvw", LayoutOfIndex(index), spec);
    }
    // The path has no extension for either kind; the import itself finds out whether Gala is a
    // folder or Gala.bvw.
    ASSERT_EQ(import(&folders, source.c_str()), 1);

    const std::string show = Shows() + "/Gala.bvw";
    EXPECT_EQ(verify(show.c_str()), 1);
    const std::vector<uint8_t> bytes = ReadBytes(show);
    ExpectWalksAs(bytes, LAYOUT_4351);
    {
        // Passing the version check and the section walk is not enough: the console's own reader
        // must open the show too.
        SetupFoldersNVX openFolders = folders;
        auto opened = showfile_test::MakeEmptyShow();
        EXPECT_EQ(ReadShowFile(*opened, openFolders, "Gala"), 1);
    }

    // A (and D, which dresses every old show folder of the tree): the show folder's Desktop.ini
    // went into the archive.
    const std::string listing = folder ? Unzip({"-Z1", AutoSave() + "/Gala.bak"}) : std::string();
    // For a show file the listing is empty and the index is above 14, so both sides are false.
    EXPECT_EQ(listing.find("Desktop.ini") != std::string::npos, index <= 10);
    // B: the archived identity carries the last folder version.
    if (folder) {
        const std::string ident = Unzip({"-p", AutoSave() + "/Gala.bak", "SysIdent.bin"});
        ASSERT_GE(ident.size(), 24u);
        // Index 14 enters after step B, so its identity must reach the archive with the version it
        // came with.
        EXPECT_EQ(std::string(ident.c_str() + 16), index <= 13 ? "2.0.2.3" : VERSIONS[index]);
    }
    // C: 50 percent is stored as 128 after the level conversion.
    if (folder) {
        const std::vector<uint8_t> cues = SectionPayload(bytes, "Cues");
        ASSERT_GE(cues.size(), 4u + 9636);
        // From index 5 on the stored 50 is already a DMX level, and converting it again would
        // brighten the cue.
        EXPECT_EQ(cues[4 + 4], index <= 4 ? 128 : 50);
    }
    // D: the main folder's Desktop.ini of the old tree.
    const std::string mainIni = ReadText(main + "/Desktop.ini");
    if (index <= 10)
        EXPECT_NE(mainIni.find("IconIndex=12\r\n"), std::string::npos) << mainIni;
    else
        EXPECT_EQ(mainIni, mainIniBefore);
    // E: no folder left, bare names in the archive.
    EXPECT_FALSE(fs::exists(Shows() + "/Gala"));
    if (folder) {
        EXPECT_NE(listing.find("SysIdent.bin\n"), std::string::npos);
        EXPECT_EQ(listing.find('/'), std::string::npos);
    }

    // The same show again, one stage at a time, its sections walked after each.
    const std::string walk = Shows() + "/Walk.bvw";
    int stage = 1;
    if (folder) {
        // Made with the late era whatever the index, since only the stages after the folder
        // conversion are of interest here.
        MakeOldFolder(Shows() + "/Walk", FolderSpec{ERA_LATE, VERSIONS[index]});
        ASSERT_EQ(ConvertShowFolderToFile(folders, "Walk"), 1);
        ExpectWalksAs(ReadBytes(walk), LAYOUT_2029);
    } else {
        ShowSpec spec;
        spec.version = VERSIONS[index];
        spec.name = "Walk";
        spec.counts = {{"Cues", 2}, {"DmxDevices", 0}, {"DevicePalettes", 0}};
        WriteShowFile(walk, LayoutOfIndex(index), spec);
        // Indexes 15 to 17 start at stage 1, because steps F and G only stamp a version. Index 18
        // starts at stage 2 and index 22 at stage 6; index 23 gives 7, so the loop below does not
        // run.
        stage = index <= 17 ? 1 : index - 16;
    }
    using StageFn = int (*)(const SetupFoldersNVX&, std::string_view);
    constexpr StageFn stages[] = {ConvertShowStage1, ConvertShowStage2, ConvertShowStage3,
                                  ConvertShowStage4, ConvertShowStage5, ConvertShowStage6};
    // The layout expected after each stage, in the order of the stages. The second and third
    // entries are equal because stage 3 leaves the sections laid out as stage 2 made them.
    constexpr FileLayoutId after[] = {LAYOUT_2035, LAYOUT_2041, LAYOUT_2041, LAYOUT_2045, LAYOUT_3051, LAYOUT_4351};
    for (; stage <= 6; ++stage) {
        SCOPED_TRACE("stage " + std::to_string(stage));
        // Called without the version stamp that the dispatcher writes after each stage. The test
        // stops at the first failure, since each stage works on the result of the one before.
        ASSERT_EQ(stages[stage - 1](folders, "Walk"), 1);
        ExpectWalksAs(ReadBytes(walk), after[stage - 1]);
    }
}

// The upper bound of Range is left out, so the tests run from Index0 to Index23.
INSTANTIATE_TEST_SUITE_P(Versions, KnownVersion, ::testing::Range(0, 24),
                         [](const auto& info) { return "Index" + std::to_string(info.param); });

}  // namespace
}  // namespace upgrade_test
