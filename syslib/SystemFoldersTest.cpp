/*
 * Runs QZSYS_Initialize and QZSYS_Release against real folders, links and registry values, then
 * looks at what is left on disk. The fixture points TMPDIR at a scratch tree and registers an
 * acceptable main folder, so a test spoils one condition and calls Initialize. The library keeps
 * its chosen folder in process-wide state, so a release has to come between one TMPDIR and the
 * next. Where the per-user name is already taken, the fallback's path is read back through
 * QZSYS_GetTempDir. The last test calls DeleteFolderTree directly and needs no fixture.
 */
#include "syslib/Panelkit.h"
#include "syslib/SystemFolders.h"
#include "syslib/SystemFoldersTestSupport.h"

#include "platform/PlatformTestSupport.h"
#include "platform/RegistryStore.h"
#include "platform/SecondUserTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using panelkit::test::ReadFile;
using panelkit::test::ScratchTree;
using panelkit::test::WriteFile;
using platform::RegHive;
using platform::RegistryStore;
using platform::RegValue;

constexpr const char* kSubkey = "Software\\Kelmarin\\Brevantor\\CurrentVersion";

// Every test has its own $TMPDIR and a registered user main folder, both gone when it ends.
class SystemFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("TMPDIR");
        // Copied at once, because the setenv below may invalidate the pointer getenv returned;
        // m_hadTmp tells an unset variable from an empty one.
        m_oldTmp = old ? old : "";
        m_hadTmp = old != nullptr;
        setenv("TMPDIR", scratch.Root().c_str(), 1);
        ASSERT_EQ(RegistryStore::CreateKey(RegHive::CurrentUser, kSubkey), platform::RegResult::Ok);
        ASSERT_EQ(RegistryStore::WriteValue(RegHive::CurrentUser, kSubkey, "UserMainFolder",
                                            RegValue::FromString("/home/show/Brevantor")),
                  platform::RegResult::Ok);
    }
    void TearDown() override
    {
        // Clears the static folder choice, so that the next test picks one under its own TMPDIR.
        // After a test that has already released, this finds both stored paths empty and does
        // nothing.
        QZSYS_Release();
        RegistryStore::DeleteKey(RegHive::CurrentUser, "Software\\Kelmarin");
        if (m_hadTmp)
            setenv("TMPDIR", m_oldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    // Must match the name PrivateUserFolder builds from TMPDIR and the effective user id.
    fs::path UserFolder() const { return scratch / ("brevantor-" + std::to_string(geteuid())); }
    fs::path TempFolder() const { return UserFolder() / "Brevantor"; }

    // As members, both trees exist before SetUp and outlive TearDown, so the release still finds
    // its folders. The second tree holds link targets that must survive.
    ScratchTree scratch;
    ScratchTree outside;

private:
    std::string m_oldTmp;
    bool m_hadTmp = false;
};

TEST_F(SystemFolders, InitializeEmptiesALeftoverFolderWithoutFollowingItsLinksAndReleaseRemovesIt)
{
    // WriteFile creates the missing parents with default permissions, for example 0755 under a
    // umask of 022, so the 0700 check further down also covers the tightening of an existing user
    // folder.
    WriteFile(TempFolder() / "old.tmp", "old");
    WriteFile(TempFolder() / "Show" / "deep" / "cue.bin", "cue");
    // Without the write bit, an ordinary owner cannot unlink cue.bin; EmptyFolderAt has to restore
    // 0700 on the folder first.
    chmod((TempFolder() / "Show" / "deep").c_str(), 0500);
    WriteFile(outside / "keep.txt", "precious");
    WriteFile(outside / "dir" / "inner.txt", "also precious");
    fs::create_symlink(outside / "keep.txt", TempFolder() / "link-to-file");
    fs::create_symlink(outside / "dir", TempFolder() / "link-to-folder");

    ASSERT_EQ(QZSYS_Initialize(), 1);
    EXPECT_TRUE(fs::is_directory(TempFolder()));
    EXPECT_TRUE(fs::is_empty(TempFolder()));
    EXPECT_EQ(std::string(QZSYS_GetTempDir()), TempFolder().string());
    EXPECT_EQ(ReadFile(outside / "keep.txt"), "precious");
    EXPECT_EQ(ReadFile(outside / "dir" / "inner.txt"), "also precious");
    struct stat st {};
    ASSERT_EQ(lstat(UserFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Gives the release a nested tree to delete, since its result reports whether the temporary
    // folder went away.
    WriteFile(TempFolder() / "work" / "unpacked.bvw", "x");
    EXPECT_EQ(QZSYS_Release(), 1);
    EXPECT_FALSE(fs::exists(TempFolder()));
}

struct RegistryCase {
    // Also becomes the test name's suffix, so it must be unique and hold only characters gtest
    // accepts in a name.
    const char* what;
    std::vector<std::string> bvregArgs;  // run on the store before the call; empty: none
    bool dropKey;
    // The return value of QZSYS_Initialize; 1 also means that the temporary folder must exist
    // afterwards.
    int expected;
};

// Inherits the fixture's SetUp, so each case starts from an acceptable value and changes it.
class RegisteredMainFolder : public SystemFolders, public ::testing::WithParamInterface<RegistryCase> {};

TEST_P(RegisteredMainFolder, InitializeNeedsAPlainTextThatFitsItsBuffer)
{
    const RegistryCase& c = GetParam();
    if (c.dropKey)
        RegistryStore::DeleteKey(RegHive::CurrentUser, kSubkey);
    if (!c.bvregArgs.empty()) {
        std::vector<std::string> args{platform::test::BvregProgram()};
        args.insert(args.end(), c.bvregArgs.begin(), c.bvregArgs.end());
        ASSERT_EQ(platform::test::RunCapturing(args).exitCode, 0);
    }
    EXPECT_EQ(QZSYS_Initialize(), c.expected);
    // The registry check comes before any folder is made, so a refusal must leave no temporary
    // folder behind.
    EXPECT_EQ(fs::exists(TempFolder()), c.expected == 1);
}

// The command line takes hive and subkey as one path, while RegistryStore takes them separately.
const std::string kKey = std::string("HKEY_CURRENT_USER\\") + kSubkey;

// The limit is 4096 bytes with the terminator: 4095 characters plus one just fit, 4096 plus one
// make 4097 and are refused. Number and Expandable fail on their type, whatever their length.
INSTANTIATE_TEST_SUITE_P(
    Values, RegisteredMainFolder,
    ::testing::Values(
        RegistryCase{"NoKey", {}, true, 0}, RegistryCase{"NoValue", {"delete", kKey, "UserMainFolder"}, false, 0},
        RegistryCase{"Number", {"write", kKey, "UserMainFolder", "dword", "7"}, false, 0},
        RegistryCase{"Expandable", {"write", kKey, "UserMainFolder", "expand_sz", "%HOME%"}, false, 0},
        RegistryCase{"Longest", {"write", kKey, "UserMainFolder", "sz", std::string(4095, 'a')}, false, 1},
        RegistryCase{"TooLong", {"write", kKey, "UserMainFolder", "sz", std::string(4096, 'a')}, false, 0}),
    [](const auto& info) { return std::string(info.param.what); });

// The fallback folder the library says it uses instead of the user folder's name.
fs::path FallbackOf(const fs::path& userFolder)
{
    // The fallback's suffix is only known at run time, so the path is worked back from the
    // exported text. The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    const fs::path temp = QZSYS_GetTempDir();
    const fs::path parent = temp.parent_path();
    EXPECT_EQ(temp.filename(), "Brevantor");
    EXPECT_EQ(parent.parent_path(), userFolder.parent_path());
    // rfind from position 0 is a prefix test: the name must begin with the user folder's name and
    // a dash.
    EXPECT_EQ(parent.filename().string().rfind(userFolder.filename().string() + "-", 0), 0u) << parent;
    return parent;
}

TEST_F(SystemFolders, AUserFolderThatIsALinkIsLeftAloneForAFolderOfOurOwn)
{
    fs::create_directory(outside / "elsewhere");
    fs::create_directory_symlink(outside / "elsewhere", UserFolder());
    ASSERT_EQ(QZSYS_Initialize(), 1);
    const fs::path fallback = FallbackOf(UserFolder());
    EXPECT_TRUE(fs::is_directory(fs::path(QZSYS_GetTempDir())));
    // An empty target shows that nothing was created through the link.
    EXPECT_TRUE(fs::is_empty(outside / "elsewhere"));
    EXPECT_EQ(QZSYS_Release(), 1);
    EXPECT_FALSE(fs::exists(fallback));
    EXPECT_TRUE(fs::is_symlink(UserFolder()));
}

TEST_F(SystemFolders, AUserFolderOfAnotherOwnerIsLeftAloneForAFolderOfOurOwn)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    fs::create_directory(UserFolder());
    // Root could still write to this folder, so only the owner comparison in IsOwnPrivateFolder
    // turns it down.
    ASSERT_EQ(chown(UserFolder().c_str(), 65534, 65534), 0);
    ASSERT_EQ(QZSYS_Initialize(), 1);
    const fs::path fallback = FallbackOf(UserFolder());
    EXPECT_FALSE(fs::exists(TempFolder()));
    EXPECT_EQ(QZSYS_Release(), 1);
    EXPECT_FALSE(fs::exists(fallback));
}

// Another local user made the name first in a shared temporary folder (as /tmp is): a folder, a
// link or a FIFO. Nothing is written through it and nothing waits on it; our own folder takes its
// place and is gone after the release; a fallback a killed run left is swept, one in use stays.
TEST_F(SystemFolders, ANameAnotherUserTookFirstIsNeverUsed)
{
    platform::test::TemporaryAccount other;
    std::string why;
    if (!other.Create(why))
        GTEST_SKIP() << why;
    const struct {
        const char* name;
        std::function<bool(const std::string& shared, const std::string& name)> take;
    } rows[] = {
        {"a folder",
         [](const std::string& shared, const std::string& name) {
             // The chmod follows because the umask may strip bits from mkdir's mode. With the
             // folder open to everyone, permissions alone would not stop the library from using
             // it.
             return mkdir((shared + "/" + name).c_str(), 0777) == 0 && chmod((shared + "/" + name).c_str(), 0777) == 0;
         }},
        {"a link to the other user's folder",
         [](const std::string& shared, const std::string& name) {
             return mkdir((shared + "/theirs").c_str(), 0777) == 0 && chmod((shared + "/theirs").c_str(), 0777) == 0 &&
                    symlink((shared + "/theirs").c_str(), (shared + "/" + name).c_str()) == 0;
         }},
        {"a FIFO", [](const std::string& shared,
                      const std::string& name) { return mkfifo((shared + "/" + name).c_str(), 0666) == 0; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new shared folder for each row keeps the entry lists apart; the release at the end of
        // a row lets the next one choose afresh.
        platform::test::SharedStickyFolder shared;
        ASSERT_FALSE(shared.Path().empty());
        setenv("TMPDIR", shared.Path().c_str(), 1);
        const std::string name = "brevantor-" + std::to_string(geteuid());
        ASSERT_TRUE(other.Run([&] { return row.take(shared.Path(), name); }));
        // What a killed console left, and what a running one holds.
        const std::string left = shared.Path() + "/" + name + "-LEFTxx";
        ASSERT_EQ(mkdir(left.c_str(), 0700), 0);
        const std::string alive = shared.Path() + "/" + name + "-LIVExx";
        ASSERT_EQ(mkdir(alive.c_str(), 0700), 0);
        const int held = open(alive.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A flock belongs to the open file description, so it also conflicts with a separate open
        // of the folder in this same process. It is held until after the release, covering both
        // calls.
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        const std::vector<std::string> before = shared.Entries();

        ASSERT_EQ(QZSYS_Initialize(), 1);
        const fs::path fallback = FallbackOf(shared.Path() + "/" + name);
        WriteFile(fs::path(QZSYS_GetTempDir()) / "unpacked.bvw", "show");
        struct stat st {};
        ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_FALSE(fs::exists(left)) << "a folder no run holds stays";
        EXPECT_TRUE(fs::exists(alive)) << "a folder in use was removed";
        ASSERT_EQ(QZSYS_Release(), 1);
        close(held);
        EXPECT_FALSE(fs::exists(fallback));
        std::vector<std::string> after = shared.Entries();
        std::vector<std::string> expected = before;
        // The abandoned folder is the only permitted difference; both lists are sorted because the
        // order of entries carries no meaning.
        expected.erase(std::remove(expected.begin(), expected.end(), name + "-LEFTxx"), expected.end());
        std::sort(after.begin(), after.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(after, expected);
        // Only the link row creates this folder; if it exists, it must have stayed empty.
        EXPECT_TRUE(!fs::exists(shared.Path() + "/theirs") || fs::is_empty(shared.Path() + "/theirs"));
        fs::remove_all(alive);
    }
}

TEST(DeleteFolderTree, MissingFoldersAndNonFoldersAreLeftAsSuccess)
{
    ScratchTree scratch;
    WriteFile(scratch / "file", "x");
    fs::create_symlink(scratch / "file", scratch / "link");
    EXPECT_TRUE(panelkit::DeleteFolderTree((scratch / "missing").string()));
    EXPECT_TRUE(panelkit::DeleteFolderTree((scratch / "file").string()));
    EXPECT_TRUE(panelkit::DeleteFolderTree((scratch / "link").string()));
    // Success alone would not show that the file and the link were left in place.
    EXPECT_TRUE(fs::exists(scratch / "file"));
    EXPECT_TRUE(fs::is_symlink(scratch / "link"));
}

}  // namespace
