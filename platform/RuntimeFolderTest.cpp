#include "platform/RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/LastError.h"
#include "platform/PlatformTestSupport.h"
#include "platform/SecondUserTestSupport.h"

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

// ---- another local user against the runtime folder and the shared blocks ----------------------
//
// Without a session runtime folder, the console's runtime folder is a per-user name in a folder
// every user can write to; shared blocks were once named in /dev/shm by uid alone. Another user
// who takes those names first must not stop the console and its children from meeting.

struct Squat {
    const char* name;
    // Run as the other user in the shared folder; "" when it takes nothing.
    std::function<bool(const std::string& shared, const std::string& runName)> take;
    bool fallback;  // the console must use a private folder of its own
};

class RuntimeFolderAgainstAnotherUser : public ::testing::TestWithParam<Squat> {};

std::string LineAfter(const std::string& out, const std::string& prefix)
{
    const std::size_t at = out.find(prefix);
    if (at == std::string::npos)
        return {};
    const std::size_t end = out.find('\n', at);
    return out.substr(at + prefix.size(), end - at - prefix.size());
}

TEST_P(RuntimeFolderAgainstAnotherUser, TheConsoleAndItsChildMeetAndLeaveNoPrivateFolderBehind)
{
    const Squat& squat = GetParam();
    if (const std::string why = test::SecondUserSkipReason(); !why.empty())
        GTEST_SKIP() << why;
    test::SharedStickyFolder shared;
    ASSERT_FALSE(shared.Path().empty());
    test::TemporaryAccount other;
    std::string why;
    ASSERT_TRUE(other.Create(why)) << why;
    const std::string uid = std::to_string(getuid());
    const std::string runName = "brevantor-" + uid + "-run";
    const std::string block = UniqueName("meeting");
    // The name the block once had in /dev/shm: taken in every row.
    const std::string oldBlockName = "/dev/shm/brevantor-" + uid + "-" + block;
    test::RemoveAtEnd oldBlock({oldBlockName});
    ASSERT_TRUE(other.Run([&] {
        const int fd = open(oldBlockName.c_str(), O_CREAT | O_EXCL | O_RDWR, 0644);
        return fd >= 0 && close(fd) == 0 && squat.take(shared.Path(), runName);
    }));

    test::RunSetting setting;
    setting.setEnv = {"TMPDIR=" + shared.Path()};
    setting.unsetEnv = {"BREVANTOR_RUNTIME_DIR", "XDG_RUNTIME_DIR"};
    const test::CapturedRun run = test::RunCapturing({test::PeerProgram(), "runtime-folder", block}, setting);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string parent = LineAfter(run.out, "parent ");
    EXPECT_EQ(LineAfter(run.out, "child "), parent) << "the child was handed its parent's folder";
    if (squat.fallback)
        EXPECT_EQ(parent.rfind(shared.Path() + "/" + runName + "-", 0), 0u) << parent;
    else
        EXPECT_EQ(parent, shared.Path() + "/" + runName);
    for (const std::string& name : shared.Entries())
        EXPECT_EQ(name.rfind(runName + "-", 0), std::string::npos) << "left behind: " << name;
}

const Squat SQUATS[] = {
    {"NothingTaken", [](const std::string&, const std::string&) { return true; }, false},
    {"TheFolderMadeByTheOtherUser",
     [](const std::string& shared, const std::string& runName) {
         return mkdir((shared + "/" + runName).c_str(), 0777) == 0 &&
                chmod((shared + "/" + runName).c_str(), 0777) == 0;
     },
     true},
    {"ALinkToTheOtherUsersFolder",
     [](const std::string& shared, const std::string& runName) {
         return mkdir((shared + "/theirs").c_str(), 0777) == 0 &&
                symlink((shared + "/theirs").c_str(), (shared + "/" + runName).c_str()) == 0;
     },
     true},
    {"ALinkToAFolderOfOurs",
     [](const std::string& shared, const std::string& runName) {
         return symlink("/root", (shared + "/" + runName).c_str()) == 0;
     },
     true},
    {"AFileInThePlaceOfTheFolder",
     [](const std::string& shared, const std::string& runName) {
         const int fd = open((shared + "/" + runName).c_str(), O_CREAT | O_EXCL | O_RDWR, 0666);
         return fd >= 0 && close(fd) == 0;
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(Squats, RuntimeFolderAgainstAnotherUser, ::testing::ValuesIn(SQUATS),
                         [](const ::testing::TestParamInfo<Squat>& info) { return std::string(info.param.name); });

// A private folder whose every user died (a console killed with SIGKILL) is removed by the next
// process that needs one; one still in use stays.
TEST(RuntimeFolderFallback, AFolderNobodyUsesAnyMoreIsSweptAndOneInUseStays)
{
    if (const std::string why = test::SecondUserSkipReason(); !why.empty())
        GTEST_SKIP() << why;
    test::SharedStickyFolder shared;
    ASSERT_FALSE(shared.Path().empty());
    test::TemporaryAccount other;
    std::string why;
    ASSERT_TRUE(other.Create(why)) << why;
    const std::string runName = "brevantor-" + std::to_string(getuid()) + "-run";
    ASSERT_TRUE(other.Run([&] { return mkdir((shared.Path() + "/" + runName).c_str(), 0777) == 0; }));
    const std::string dead = shared.Path() + "/" + runName + "-DEADxx";
    const std::string alive = shared.Path() + "/" + runName + "-LIVExx";
    for (const std::string& folder : {dead, alive}) {
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        close(open((folder + "/.in-use").c_str(), O_CREAT | O_RDWR, 0600));
        close(open((folder + "/brevantor-0-left.event").c_str(), O_CREAT | O_RDWR, 0600));
    }
    const int held = open((alive + "/.in-use").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_SH), 0);

    test::RunSetting setting;
    setting.setEnv = {"TMPDIR=" + shared.Path()};
    setting.unsetEnv = {"BREVANTOR_RUNTIME_DIR", "XDG_RUNTIME_DIR"};
    const test::CapturedRun run =
        test::RunCapturing({test::PeerProgram(), "runtime-folder", UniqueName("sweep")}, setting);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    struct stat st {};
    EXPECT_NE(lstat(dead.c_str(), &st), 0) << "the unused folder stayed";
    EXPECT_EQ(lstat(alive.c_str(), &st), 0) << "a folder in use was removed";
    close(held);
}

bool HoldsNameStartingWith(const std::string& folder, const std::string& prefix)
{
    bool found = false;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            found = found || std::string(e->d_name).rfind(prefix, 0) == 0;
        closedir(dir);
    }
    return found;
}

// The private fallback records the call of its hold that refused, not "flock" with whatever errno
// was left, and leaves no folder behind: in a child whose shared temporary name is taken by a file,
// the hold's open of the new folder's mark is refused (EMFILE). exit, not _exit: the child's
// scratch folder goes with it.
TEST(RuntimeFolderFallback, AHoldThatCannotOpenItsMarkRecordsTheOpenAndLeavesNoFolder)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "the filter names the x86-64 system calls";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string shared = ScratchFolder() + "/" + UniqueName("fallback-hold");
            const std::string stem = "brevantor-" + std::to_string(getuid()) + "-temp";
            const int squat = mkdir(shared.c_str(), 0700) == 0
                                  ? open((shared + "/" + stem).c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600)
                                  : -1;
            if (squat < 0 || close(squat) != 0)
                exit(2);
            unsetenv("BREVANTOR_TEMP_DIR");
            setenv("TMPDIR", shared.c_str(), 1);
            constexpr unsigned HOLD_FLAGS = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
            if (!test::RefuseSystemCalls({{SYS_openat, EMFILE, true, HOLD_FLAGS}}))
                exit(3);
            const bool refused = PrivateTempFolder().empty();
            const bool recorded = LastError().call == "open" && LastError().code == EMFILE;
            exit(refused && recorded && !HoldsNameStartingWith(shared, stem + "-") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform
