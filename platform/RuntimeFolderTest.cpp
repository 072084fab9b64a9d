#include "platform/RuntimeFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PlatformTestSupport.h"

namespace platform {
namespace {

using test::ScratchFolder;
using test::UniqueName;

TEST(RuntimeFolder, IsAPrivateFolderOfOurs)
{
    const std::string& folder = RuntimeFolder();
    ASSERT_FALSE(folder.empty());
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
}

TEST(ObjectName, PrefixesTheDesignNameWithTheUser)
{
    EXPECT_EQ(ObjectName("BREVANTOR_DMX_ENGINE_MAP_BUFFER"),
              "brevantor-" + std::to_string(getuid()) + "-BREVANTOR_DMX_ENGINE_MAP_BUFFER");
    EXPECT_EQ(ObjectPath("X", ".lock"), RuntimeFolder() + "/" + ObjectName("X") + ".lock");
    EXPECT_EQ(ObjectPath("a/b"), "");
}

TEST(ClearFolderNoFollow, EmptiesTheFolderButNotWhatASymlinkPointsAt)
{
    const std::string base = ScratchFolder() + "/" + UniqueName("clear");
    const std::string inside = base + "/temp";
    const std::string outside = base + "/precious";
    ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(inside.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((inside + "/sub").c_str(), 0700), 0);
    close(open((inside + "/sub/file").c_str(), O_CREAT | O_WRONLY, 0600));
    close(open((outside + "/show.bvw").c_str(), O_CREAT | O_WRONLY, 0600));
    ASSERT_EQ(symlink(outside.c_str(), (inside + "/link").c_str()), 0);

    EXPECT_TRUE(ClearFolderNoFollow(inside));
    EXPECT_EQ(rmdir(inside.c_str()), 0) << "the folder was not emptied";
    EXPECT_EQ(access((outside + "/show.bvw").c_str(), F_OK), 0) << "the symlink was followed";
}

TEST(PrivateTempFolder, IsMadeOnFirstUse)
{
    const std::string& folder = PrivateTempFolder();
    ASSERT_FALSE(folder.empty());
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace platform
