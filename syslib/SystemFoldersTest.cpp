#include "syslib/Panelkit.h"
#include "syslib/SystemFolders.h"
#include "syslib/SystemFoldersTestSupport.h"

#include "platform/PlatformTestSupport.h"
#include "platform/RegistryStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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
        QZSYS_Release();
        RegistryStore::DeleteKey(RegHive::CurrentUser, "Software\\Kelmarin");
        if (m_hadTmp)
            setenv("TMPDIR", m_oldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    fs::path UserFolder() const { return scratch / ("brevantor-" + std::to_string(geteuid())); }
    fs::path TempFolder() const { return UserFolder() / "Brevantor"; }

    ScratchTree scratch;
    ScratchTree outside;

private:
    std::string m_oldTmp;
    bool m_hadTmp = false;
};

TEST_F(SystemFolders, InitializeEmptiesALeftoverFolderWithoutFollowingItsLinksAndReleaseRemovesIt)
{
    WriteFile(TempFolder() / "old.tmp", "old");
    WriteFile(TempFolder() / "Show" / "deep" / "cue.bin", "cue");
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

    WriteFile(TempFolder() / "work" / "unpacked.bvw", "x");
    EXPECT_EQ(QZSYS_Release(), 1);
    EXPECT_FALSE(fs::exists(TempFolder()));
}

struct RegistryCase {
    const char* what;
    std::vector<std::string> bvregArgs;  // run on the store before the call; empty: none
    bool dropKey;
    int expected;
};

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
    EXPECT_EQ(fs::exists(TempFolder()), c.expected == 1);
}

const std::string kKey = std::string("HKEY_CURRENT_USER\\") + kSubkey;

INSTANTIATE_TEST_SUITE_P(
    Values, RegisteredMainFolder,
    ::testing::Values(
        RegistryCase{"NoKey", {}, true, 0}, RegistryCase{"NoValue", {"delete", kKey, "UserMainFolder"}, false, 0},
        RegistryCase{"Number", {"write", kKey, "UserMainFolder", "dword", "7"}, false, 0},
        RegistryCase{"Expandable", {"write", kKey, "UserMainFolder", "expand_sz", "%HOME%"}, false, 0},
        RegistryCase{"Longest", {"write", kKey, "UserMainFolder", "sz", std::string(4095, 'a')}, false, 1},
        RegistryCase{"TooLong", {"write", kKey, "UserMainFolder", "sz", std::string(4096, 'a')}, false, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(SystemFolders, AUserFolderThatIsALinkIsRefusedAndLeftAlone)
{
    fs::create_directory(outside / "elsewhere");
    fs::create_directory_symlink(outside / "elsewhere", UserFolder());
    EXPECT_EQ(QZSYS_Initialize(), 0);
    EXPECT_TRUE(fs::is_empty(outside / "elsewhere"));
}

TEST_F(SystemFolders, AUserFolderOfAnotherOwnerIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    fs::create_directory(UserFolder());
    ASSERT_EQ(chown(UserFolder().c_str(), 65534, 65534), 0);
    EXPECT_EQ(QZSYS_Initialize(), 0);
    EXPECT_FALSE(fs::exists(TempFolder()));
}

TEST(DeleteFolderTree, MissingFoldersAndNonFoldersAreLeftAsSuccess)
{
    ScratchTree scratch;
    WriteFile(scratch / "file", "x");
    fs::create_symlink(scratch / "file", scratch / "link");
    EXPECT_TRUE(panelkit::DeleteFolderTree((scratch / "missing").string()));
    EXPECT_TRUE(panelkit::DeleteFolderTree((scratch / "file").string()));
    EXPECT_TRUE(panelkit::DeleteFolderTree((scratch / "link").string()));
    EXPECT_TRUE(fs::exists(scratch / "file"));
    EXPECT_TRUE(fs::is_symlink(scratch / "link"));
}

}  // namespace
