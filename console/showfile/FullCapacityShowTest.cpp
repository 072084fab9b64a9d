// A show with every table at its capacity: about a quarter of a gigabyte on disk.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "console/showfile/ShowFileOperations.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"
#include "console/showfile/ShowPaths.h"

namespace {

using namespace showfile_test;
namespace fs = std::filesystem;

class FullCapacityShow : public ::testing::Test {
protected:
    void SetUp() override { SetShowClock(FixedClock); }
    void TearDown() override { SetShowClock(nullptr); }

    // The named show, filled to capacity, saved as the life cycle saves it.
    void SaveFullShow(const char* name)
    {
        ASSERT_TRUE(BuildShowPaths(name, m_tree.Folders()));
        InitSysIdent(*m_show, m_tree.Folders());
        FillToCapacity(*m_show);
        ASSERT_EQ(WriteShowFile(*m_show, m_tree.Folders()), 1);
    }

    TempFolderTree m_tree;
    std::unique_ptr<ShowObject> m_show = MakeEmptyShow();
};

TEST_F(FullCapacityShow, SavesOpensAndSavesAgainByteIdentically)
{
    SaveFullShow("Hamlet");
    const fs::path saved = m_tree.Shows() / "Hamlet.bvw";
    ASSERT_EQ(fs::file_size(saved), FULL_SHOW_FILE_BYTES);

    ResetToEmptyShow(*m_show);
    ASSERT_EQ(ReadShowFile(*m_show, m_tree.Folders(), "Hamlet"), 1);
    EXPECT_EQ(m_show->cueCount.load(), MAX_CUES);
    EXPECT_EQ(m_show->deviceCueCount.load(), MAX_DEVICE_CUES);
    EXPECT_EQ(m_show->virtualSeqCount.load(), MAX_VIRTUAL_SEQS);
    EXPECT_EQ(m_show->devices[MAX_SHOW_DEVICES - 1].channel, MAX_SHOW_DEVICES);

    ASSERT_EQ(WriteShowBackupCopy(*m_show, m_tree.Folders()), 1);
    EXPECT_TRUE(SameFileContent(saved, m_tree.LastBackup() / "Hamlet.bvw"));
}

// The save runs in a child process that is killed while it writes; the file it was replacing must
// come through byte for byte and still open.
TEST_F(FullCapacityShow, AKillDuringASaveLeavesTheOldFileByteIdentical)
{
    ASSERT_EQ(WriteNewShowFile(*m_show, m_tree.Folders(), "Hamlet"), 1);
    const fs::path path = m_tree.Shows() / "Hamlet.bvw";
    const std::vector<uint8_t> old = ReadBytes(path);
    FillToCapacity(*m_show);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(WriteShowFile(*m_show, m_tree.Folders()) == 1 ? 0 : 1);

    // Kill as soon as the replacement holds a megabyte: well inside a 254 MB save.
    bool killed = false;
    while (!killed) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            FAIL() << "the save ended before it could be killed";
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(m_tree.Shows(), error)) {
            if (entry.path() != path && entry.file_size(error) > (1u << 20)) {
                kill(child, SIGKILL);
                killed = true;
                break;
            }
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    EXPECT_TRUE(ReadBytes(path) == old);
    ResetToEmptyShow(*m_show);
    EXPECT_EQ(ReadShowFile(*m_show, m_tree.Folders(), "Hamlet"), 1);
    EXPECT_EQ(m_show->cueCount.load(), 1);
}

}  // namespace
