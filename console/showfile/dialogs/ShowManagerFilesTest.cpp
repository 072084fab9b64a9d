// The shows manager's file work on real folders: a rename or copy never lands on a show that is
// there, a failed copy or export leaves nothing cut, an archive may not be written into the folder
// it archives by any path, and an extraction is refused before anything is unpacked.
#include "console/showfile/dialogs/ShowManagerFiles.h"

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <minizip/zip.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <set>

#include "console/showfile/ShowFileCounters.h"
#include "console/showfile/ShowFileOperations.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"
#include "engines/common/TestFolders.h"

namespace {

using namespace showfile_test;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The time the tests pass to every rename and copy; the lastModified stamp in the resulting file
// is then compared with it.
constexpr SystemTime LATER{2027, 1, 5, 2, 21, 10, 5, 0};

bool SameTime(const SystemTime& a, const SystemTime& b)
{
    // Compares the raw bytes, so a match needs every field equal. That works only while SystemTime
    // has no padding, whose bytes could differ between equal times.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every path below root with its bytes: what a refused command must leave alone.
std::map<std::string, Bytes> Snapshot(const fs::path& root)
{
    // Keyed by the full path, so an entry added, removed or renamed shows up just as a changed
    // byte does. A folder is held as an empty byte list, and file times take no part in the
    // comparison.
    std::map<std::string, Bytes> out;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        out[entry.path().string()] = entry.is_regular_file() ? ReadBytes(entry.path()) : Bytes{};
    return out;
}

// Offsets at which two equally long files differ.
std::vector<std::size_t> DifferingOffsets(const Bytes& a, const Bytes& b)
{
    // The loop ends at the shorter length, so a longer tail would go unreported: compare the sizes
    // first, as the rename test does.
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            out.push_back(i);
    return out;
}

std::size_t SysIdentPayloadOffset(const Bytes& bytes)
{
    // The identity follows the first header ("BEGIN ...", no payload) and its own header.
    return 2 * sizeof(ShowSectionHeader);
}

SysIdent IdentityOf(const ShowObject& show, const fs::path& path)
{
    SysIdent identity{};
    // A failed read is recorded but does not stop the test, since ASSERT cannot be used in a
    // function that returns a value. The caller then goes on with whatever identity holds, which
    // starts zeroed.
    EXPECT_EQ(ReadShowFileSysIdent(show, platform::Utf8ToCp1252(path.string()).c_str(), &identity), 1) << path;
    TerminateSysIdentTexts(identity);
    return identity;
}

// Each test starts from its own folder tree with two shows in it, Gala and Hamlet, written by the
// same WriteNewShowFile call. The tests compare the Shows folder with exactly these two names, so
// a show added in SetUp changes their expected sets.
class ShowManagerFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the shows are written, so that their times come from the fixed clock.
        // TearDown passes null so that this clock does not stay set for later tests.
        SetShowClock(FixedClock);
        for (const char* name : {"Gala", "Hamlet"}) {
            // Reset in each pass, so that Hamlet is written from an empty show and not from what
            // writing Gala left in the object.
            ResetToEmptyShow(*m_show);
            SetupFoldersNVX folders = m_tree.Folders();
            ASSERT_EQ(WriteNewShowFile(*m_show, folders, name), 1) << name;
        }
    }
    void TearDown() override { SetShowClock(nullptr); }

    fs::path ShowFile(const std::string& name) const { return m_tree.Shows() / (name + ".bvw"); }
    std::set<std::string> ShowFiles() const
    {
        // Every entry counts, whatever its extension, so a temporary file left behind fails the
        // comparison too. The set removes the dependence on directory_iterator's unspecified
        // order, and it keeps names that differ only in case apart.
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(m_tree.Shows()))
            out.insert(entry.path().filename().string());
        return out;
    }

    TempFolderTree m_tree;
    std::unique_ptr<ShowObject> m_show = MakeEmptyShow();
};

TEST_F(ShowManagerFiles, RenameStampsTheIdentityAndChangesNothingElse)
{
    // Both are read before the rename, because the file is no longer found under its old name
    // afterwards.
    const Bytes before = ReadBytes(ShowFile("Gala"));
    const SysIdent old = IdentityOf(*m_show, ShowFile("Gala"));

    ASSERT_EQ(RenameShowFile(*m_show, m_tree.Folders(), "Gala", "Fest", LATER), ShowFileResult::DONE);

    EXPECT_EQ(ShowFiles(), (std::set<std::string>{"Fest.bvw", "Hamlet.bvw"}));
    const Bytes after = ReadBytes(ShowFile("Fest"));
    // Has to be an ASSERT: DifferingOffsets looks only at the common length, so its answer means
    // nothing for files of unequal size.
    ASSERT_EQ(after.size(), before.size());
    const std::size_t identity = SysIdentPayloadOffset(before);
    // Differences are allowed only in the half-open range from the identity's first byte to its
    // first byte plus sizeof(SysIdent). The section headers before it and everything after it must
    // be the same byte for byte.
    for (std::size_t offset : DifferingOffsets(before, after))
        EXPECT_TRUE(offset >= identity && offset < identity + sizeof(SysIdent)) << "byte " << offset;
    const SysIdent renamed = IdentityOf(*m_show, ShowFile("Fest"));
    EXPECT_STREQ(renamed.showName, "Fest");
    EXPECT_TRUE(SameTime(renamed.created, old.created));
    EXPECT_TRUE(SameTime(renamed.lastModified, LATER));
    EXPECT_TRUE(SameTime(renamed.lastUsed, LATER));
}

// The name dialog refuses a taken name; the file operation refuses it again, for a show made
// while the dialog was open and for one that differs only in case.
TEST_F(ShowManagerFiles, RenameOntoAShowOfAnyCaseIsRefusedAndTouchesNothing)
{
    // Taken over the whole tree, not just the Shows folder, so a stray file beside it would be
    // noticed as well.
    const auto before = Snapshot(m_tree.Root());
    // On a case-sensitive file system only "Gala" names an existing file. "gala" and "GALA" are
    // refused only if the lookup itself ignores case.
    for (const char* taken : {"Gala", "gala", "GALA"})
        EXPECT_EQ(RenameShowFile(*m_show, m_tree.Folders(), "Hamlet", taken, LATER), ShowFileResult::TAKEN) << taken;
    EXPECT_EQ(Snapshot(m_tree.Root()), before);
}

// A change of case only is the show's own name: allowed.
TEST_F(ShowManagerFiles, RenameToAnotherCaseOfItsOwnName)
{
    // The search for a taken name ignores case and so meets Gala.bvw itself; that file must not
    // count as a clash when it is the one being renamed.
    ASSERT_EQ(RenameShowFile(*m_show, m_tree.Folders(), "Gala", "GALA", LATER), ShowFileResult::DONE);
    EXPECT_EQ(ShowFiles(), (std::set<std::string>{"GALA.bvw", "Hamlet.bvw"}));
}

TEST_F(ShowManagerFiles, ARefusedRenameLeavesBothShowsAsTheyWere)
{
    // Puts the other show on disk in lower case, so that the request for "Fest" below clashes only
    // when case is ignored.
    fs::rename(ShowFile("Gala"), m_tree.Shows() / "fest.bvw");
    const auto before = Snapshot(m_tree.Root());
    EXPECT_EQ(RenameShowFile(*m_show, m_tree.Folders(), "Hamlet", "Fest", LATER), ShowFileResult::TAKEN);
    // The target is free on disk; the name itself is what is refused. It is also among the
    // unusable names in ImportedNamesPassTheShowNameRules.
    EXPECT_EQ(RenameShowFile(*m_show, m_tree.Folders(), "Hamlet", "[LastBackup]", LATER), ShowFileResult::REFUSED);
    // Here the new name is free and valid, so the absent source alone decides the result.
    EXPECT_EQ(RenameShowFile(*m_show, m_tree.Folders(), "Nobody", "Other", LATER), ShowFileResult::NOT_FOUND);
    EXPECT_EQ(Snapshot(m_tree.Root()), before);
}

TEST_F(ShowManagerFiles, CopyAsKeepsTheSourceAndStampsTheCopy)
{
    const Bytes source = ReadBytes(ShowFile("Gala"));
    const SysIdent old = IdentityOf(*m_show, ShowFile("Gala"));
    ASSERT_EQ(CopyShowFileAs(*m_show, m_tree.Folders(), "Gala", "Gala 2", LATER), ShowFileResult::DONE);
    EXPECT_EQ(ReadBytes(ShowFile("Gala")), source);
    const SysIdent copy = IdentityOf(*m_show, ShowFile("Gala 2"));
    EXPECT_STREQ(copy.showName, "Gala 2");
    // A copy keeps the creation time of its source; only the modification time is moved to the
    // time of the copy.
    EXPECT_TRUE(SameTime(copy.created, old.created));
    EXPECT_TRUE(SameTime(copy.lastModified, LATER));
    EXPECT_EQ(ShowFiles(), (std::set<std::string>{"Gala.bvw", "Gala 2.bvw", "Hamlet.bvw"}));
}

// A source whose identity cannot be stamped (cut inside it) makes no copy at all, nor a leftover.
TEST_F(ShowManagerFiles, AFailedCopyLeavesNoCutShow)
{
    Bytes cut = ReadBytes(ShowFile("Gala"));
    // Keeps both headers whole and 100 bytes of the identity, so the failure comes from the short
    // payload and not from a damaged header.
    cut.resize(2 * sizeof(ShowSectionHeader) + 100);
    WriteBytes(ShowFile("Gala"), cut);
    EXPECT_EQ(CopyShowFileAs(*m_show, m_tree.Folders(), "Gala", "Copie", LATER), ShowFileResult::FAILED);
    EXPECT_EQ(ShowFiles(), (std::set<std::string>{"Gala.bvw", "Hamlet.bvw"}));
}

TEST_F(ShowManagerFiles, DeleteRemovesOnlyTheFile)
{
    // The file on disk is Gala.bvw: a delete finds its show without regard to case, as a rename
    // does.
    EXPECT_EQ(DeleteShowFile(m_tree.Folders(), "gala"), ShowFileResult::DONE);
    EXPECT_EQ(ShowFiles(), (std::set<std::string>{"Hamlet.bvw"}));
    EXPECT_EQ(DeleteShowFile(m_tree.Folders(), "Gala"), ShowFileResult::NOT_FOUND);
    // A folder may carry the show extension; it is not a show and must not be removed as one.
    fs::create_directory(m_tree.Shows() / "Folder.bvw");
    EXPECT_EQ(DeleteShowFile(m_tree.Folders(), "Folder"), ShowFileResult::NOT_FOUND);
}

TEST_F(ShowManagerFiles, ExportFindsAnEarlierExportOfAnyCaseAndReplacesItWhole)
{
    const fs::path exports = m_tree.Root() / "Exports";
    fs::create_directory(exports);
    EXPECT_EQ(ExportTargetTaken(exports.string(), "Gala"), "");
    ASSERT_EQ(ExportShowFile(m_tree.Folders(), "Gala", exports.string()), ShowFileResult::DONE);
    EXPECT_EQ(ReadBytes(exports / "Gala.bvw"), ReadBytes(ShowFile("Gala")));

    // Leaves an earlier export that differs from the show's name only in case, which a plain path
    // lookup would miss on a case-sensitive file system.
    fs::rename(exports / "Gala.bvw", exports / "GALA.bvw");
    EXPECT_EQ(ExportTargetTaken(exports.string(), "Gala"), (exports / "GALA.bvw").string());
    ASSERT_EQ(ExportShowFile(m_tree.Folders(), "Gala", exports.string()), ShowFileResult::DONE);
    // The new export takes over the spelling already there. Written as Gala.bvw it would leave two
    // files for one show, which the count of 1 below rules out together with any temporary file.
    EXPECT_EQ(fs::directory_iterator(exports)->path().filename(), "GALA.bvw");
    EXPECT_EQ(std::distance(fs::directory_iterator(exports), fs::directory_iterator()), 1);
}

// A copy cut short by the file system (a file size limit here, a full disk in the field).
TEST_F(ShowManagerFiles, AFailedExportLeavesTheEarlierOneWhole)
{
    const fs::path exports = m_tree.Root() / "Exports";
    fs::create_directory(exports);
    // Contents no show could be mistaken for: 100 bytes of 7, so any write into the earlier export
    // is visible.
    WriteBytes(exports / "Gala.bvw", Bytes(100, 7));
    // The show must be larger than the limit set below, or both copies would succeed and the test
    // would prove nothing.
    ASSERT_GT(fs::file_size(ShowFile("Gala")), 4096u);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write fails with an error instead, and the code under test gets to handle it.
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The results are kept and checked only after the limit and the signal are restored. An ASSERT
    // here could leave the test with the limit still in force, and it would then hit later tests
    // and their output files.
    const ShowFileResult exported = ExportShowFile(m_tree.Folders(), "Gala", exports.string());
    const ShowFileResult copied = CopyShowFileAs(*m_show, m_tree.Folders(), "Gala", "Copie", LATER);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);
    EXPECT_EQ(exported, ShowFileResult::FAILED);
    EXPECT_EQ(copied, ShowFileResult::FAILED);
    EXPECT_EQ(ReadBytes(exports / "Gala.bvw"), Bytes(100, 7));
    EXPECT_EQ(std::distance(fs::directory_iterator(exports), fs::directory_iterator()), 1);
    EXPECT_EQ(ShowFiles(), (std::set<std::string>{"Gala.bvw", "Hamlet.bvw"}));
}

// The upgrade hands Showlift a copy in its temp folder, never the show file itself.
TEST_F(ShowManagerFiles, UpgradeWorksOnACopyInTheTempFolder)
{
    // Static because the lambdas below capture nothing and can reach only such variables. Statics
    // outlive one run of the test, so both are set afresh here.
    static std::string temp;
    static std::vector<std::string> calls;
    temp = (m_tree.Root() / "Temp").string();
    calls.clear();
    fs::create_directory(temp);
    ShowManagerLibraries libs;
    libs.tempDir = [] { return temp.c_str(); };
    libs.verifyRemoteShow = [](const char* path) {
        calls.push_back(std::string("verify ") + path);
        return 1;
    };
    libs.importAndUpgrade = [](const SetupFoldersNVX*, const char* path) {
        calls.push_back(std::string("import ") + path);
        // The path arrives without its extension; success depends on the copy already lying in the
        // temp folder when the import is called.
        return fs::is_regular_file(std::string(path) + ".bvw") ? 1 : 0;
    };
    const Bytes show = ReadBytes(ShowFile("Gala"));
    ASSERT_EQ(UpgradeShowFile(m_tree.Folders(), "gala", libs), ShowFileResult::DONE);
    // Fixes the order, verify before import, and the spelling: asked for "gala", the upgrade uses
    // the name on disk, "Gala".
    EXPECT_EQ(calls, (std::vector<std::string>{"verify " + temp + "/Gala", "import " + temp + "/Gala"}));
    EXPECT_EQ(ReadBytes(fs::path(temp) / "Gala.bvw"), show);
    EXPECT_EQ(ReadBytes(ShowFile("Gala")), show);

    libs.verifyRemoteShow = [](const char*) { return 0; };
    EXPECT_EQ(UpgradeShowFile(m_tree.Folders(), "Gala", libs), ShowFileResult::FAILED);
    libs.tempDir = [] { return ""; };
    EXPECT_EQ(UpgradeShowFile(m_tree.Folders(), "Gala", libs), ShowFileResult::FAILED);
}

TEST(ShowManagerNames, ImportedNamesPassTheShowNameRules)
{
    // The length cases sit on either side of the 64-byte name field: 63 characters fit with the
    // closing zero, 64 do not. CON is a device name on Windows, and \xEA is a single Windows-1252
    // letter, so accented names are usable.
    const struct {
        std::string name;
        bool usable;
    } cases[] = {
        {"Gala", true},
        {"[LastBackup]", false},
        {"[lastbackup]", false},
        {" Gala", false},
        {"Gala.", false},
        {"a/b", false},
        {"CON", false},
        {std::string(63, 'x'), true},
        {std::string(64, 'x'), false},
        {"", false},
        {"F\xEAte", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsImportableShowName(c.name), c.usable) << c.name;
}

// An archive may not be written into the user folder, whatever path names it.
TEST(ShowManagerArchive, APathInsideTheUserFolderIsRefusedByAnyName)
{
    TempFolderTree tree;
    const fs::path main = tree.Root() / "Brevantor";
    const fs::path elsewhere = tree.Root() / "Elsewhere";
    fs::create_directories(main / "Shows");
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(main / "Shows", elsewhere / "link");
    // The same folder by another case of its name (a second spelling of one folder on Linux only
    // through a link: the comparison is made on the resolved path).
    fs::create_directory_symlink(main, tree.Root() / "BREVANTOR");
    // The cases need two separate tests. No folder is called "brevantor" in lower case, so only a
    // text comparison that ignores case can refuse it. The path through "link" never mentions the
    // user folder, so only resolving the links can.
    const struct {
        fs::path path;
        bool refused;
    } cases[] = {
        {main / "a.bvb", true},
        {main / "Shows" / "a.bvb", true},
        {tree.Root() / "brevantor" / "a.bvb", true},
        {tree.Root() / "BREVANTOR" / "a.bvb", true},
        {elsewhere / "link" / "a.bvb", true},
        {elsewhere / ".." / "Brevantor" / "Shows" / "a.bvb", true},
        {elsewhere / "a.bvb", false},
        {tree.Root() / "Brevantor2" / "a.bvb", true},  // the text test holds the folder's path
        {tree.Root() / "a.bvb", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ArchivePathRefused(c.path.string(), main.string()), c.refused) << c.path;
}

// A ZIP archive of the given entries (a name ending in "/" is a folder).
void MakeZip(const fs::path& path, const std::vector<std::string>& entries)
{
    // A failed ASSERT in this helper returns from the helper alone; the calling test goes on.
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const std::string& name : entries) {
        zip_fileinfo info{};
        // The entry is stored uncompressed and its name is written as given, which is how names
        // such as "../escaped.bin" get into an archive.
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0), ZIP_OK);
        // Calling back() needs a name that is not empty. A file's content is its own name; a
        // folder entry gets none.
        if (name.back() != '/') {
            ASSERT_EQ(zipWriteInFileInZip(zip, name.data(), static_cast<unsigned>(name.size())), ZIP_OK);
        }
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// Panelkit's archive calls, from the library as the console loads it.
using ArchiveCall = int (*)(const char*, const char*);
ArchiveCall PanelkitCall(const char* name)
{
    // Loaded once, at the first call, and never closed, so the function pointers handed out stay
    // valid. A missing library or function gives null, which the callers check.
    static void* library = dlopen((BuiltLibraryFolder() + "/libPanelkit.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    return library ? reinterpret_cast<ArchiveCall>(dlsym(library, name)) : nullptr;
}

ShowManagerLibraries Archives()
{
    // Only the restore call is filled in, the one library function these extraction tests supply.
    ShowManagerLibraries libs;
    libs.restoreFolder = PanelkitCall("QZSYS_RestoreFolder");
    EXPECT_NE(libs.restoreFolder, nullptr) << "libPanelkit.so beside the tests";
    return libs;
}

TEST(ShowManagerArchive, ABackupExtractsUnderTheArchiveNameEqualToItsFolder)
{
    TempFolderTree tree;
    const fs::path user = tree.Root() / "User";
    // The folder without files is there to show that the archive carries folders of their own
    // accord, not only as part of a file's path.
    fs::create_directories(user / "Shows" / "Empty");
    WriteBytes(user / "Shows" / "Gala.bvw", Bytes(3000, 9));
    WriteBytes(user / "Setup.bin", Bytes(10, 1));
    const fs::path archive = tree.Root() / "Backup1.bvb";
    const ArchiveCall backup = PanelkitCall("QZSYS_BackupFolder");
    ASSERT_NE(backup, nullptr);
    ASSERT_EQ(backup(archive.c_str(), user.c_str()), 1);
    EXPECT_EQ(ArchiveTopFolder(archive.string()), "User");

    const fs::path destination = tree.Root() / "Out";
    fs::create_directory(destination);
    // The plan is made first and then handed to ExtractArchive along with the same archive and
    // destination.
    const ExtractPlan plan = PlanExtraction(archive.string(), destination.string());
    ASSERT_EQ(plan.check, ExtractCheck::READY);
    ASSERT_TRUE(ExtractArchive(archive.string(), destination.string(), plan, Archives()));
    // The archive holds "User", but the result is named after the archive file: Backup1.bvb gives
    // "Backup1", and no "User" may remain beside it.
    EXPECT_FALSE(fs::exists(destination / "User"));
    EXPECT_EQ(ReadBytes(destination / "Backup1" / "Shows" / "Gala.bvw"), Bytes(3000, 9));
    EXPECT_EQ(ReadBytes(destination / "Backup1" / "Setup.bin"), Bytes(10, 1));
    EXPECT_TRUE(fs::is_directory(destination / "Backup1" / "Shows" / "Empty"));
}

TEST(ShowManagerArchive, ATopFolderNamedAsTheTargetStaysAsUnpacked)
{
    TempFolderTree tree;
    const fs::path archive = tree.Root() / "Backup1.bvb";
    // The top folder already has the name the result should get, so source and target of the final
    // naming are the same folder. That must not count as a clash.
    MakeZip(archive, {"Backup1/", "Backup1/a.bin"});
    const fs::path destination = tree.Root() / "Out";
    fs::create_directory(destination);
    const ExtractPlan plan = PlanExtraction(archive.string(), destination.string());
    ASSERT_EQ(plan.check, ExtractCheck::READY);
    ASSERT_TRUE(ExtractArchive(archive.string(), destination.string(), plan, Archives()));
    EXPECT_TRUE(fs::is_regular_file(destination / "Backup1" / "a.bin"));
}

// Each refusal comes before anything is unpacked: the destination and its neighbours unchanged.
TEST(ShowManagerArchive, AnExtractionThatCannotLandCleanlyIsRefusedBeforeUnpacking)
{
    // The result would be called "Backup1", yet a present "user" is a clash too, because the
    // archive's own top folder is "User". In "User/../../escaped.bin" the first step up only
    // leaves User; the second leaves the destination.
    const struct {
        const char* what;
        std::vector<std::string> entries;
        std::vector<std::string> present;  // folders already in the destination
        ExtractCheck check;
    } cases[] = {
        {"target present", {"User/", "User/a.bin"}, {"Backup1"}, ExtractCheck::TARGET_EXISTS},
        {"target present in another case", {"User/", "User/a.bin"}, {"BACKUP1"}, ExtractCheck::TARGET_EXISTS},
        {"top folder present", {"User/", "User/a.bin"}, {"user"}, ExtractCheck::TARGET_EXISTS},
        {"two top folders", {"User/a.bin", "Other/b.bin"}, {}, ExtractCheck::BAD_ARCHIVE},
        {"a file at the top", {"User/a.bin", "top.bin"}, {}, ExtractCheck::BAD_ARCHIVE},
        {"a parent step", {"User/a.bin", "User/../../escaped.bin"}, {}, ExtractCheck::BAD_ARCHIVE},
        {"a parent step first", {"../escaped.bin"}, {}, ExtractCheck::BAD_ARCHIVE},
        {"an absolute name", {"/tmp/escaped.bin"}, {}, ExtractCheck::BAD_ARCHIVE},
        {"empty", {}, {}, ExtractCheck::BAD_ARCHIVE},
    };
    for (const auto& c : cases) {
        TempFolderTree tree;
        const fs::path archive = tree.Root() / "Backup1.bvb";
        MakeZip(archive, c.entries);
        const fs::path destination = tree.Root() / "Out";
        fs::create_directory(destination);
        for (const std::string& folder : c.present)
            fs::create_directory(destination / folder);
        // Taken after the archive and the folders already present are made, so that any difference
        // later comes from the plan or the extraction.
        const auto before = Snapshot(tree.Root());
        const ExtractPlan plan = PlanExtraction(archive.string(), destination.string());
        EXPECT_EQ(plan.check, c.check) << c.what;
        // Called with the refused plan on purpose: ExtractArchive must turn it down itself and not
        // rely on its caller having looked at plan.check.
        EXPECT_FALSE(ExtractArchive(archive.string(), destination.string(), plan, Archives())) << c.what;
        EXPECT_EQ(Snapshot(tree.Root()), before) << c.what;
    }
}

}  // namespace
