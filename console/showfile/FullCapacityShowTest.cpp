// A show with every table at its capacity: about a quarter of a gigabyte on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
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

// A show of about 4 MB: count cues, each a pattern of its own seeded by version.
void FillCues(ShowObject& show, int count, uint32_t version)
{
    for (int i = 0; i < count; ++i) {
        CueRecord& cue = show.cues.load()[i];
        FillPattern(&cue, sizeof cue, version * 100000u + static_cast<uint32_t>(i));
        cue.number = static_cast<float>(i);
        SetText(cue.text, "Cue " + std::to_string(i));
        for (TimeGroup& group : cue.timeGroups)
            SetText(group.name, "TG");
    }
    show.cueCount.store(count);
}

std::vector<fs::path> TemporaryFilesIn(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos)
            found.push_back(entry.path());
    return found;
}

// Saves killed at random moments while they write: the show on disk is always one whole version,
// and the save after them leaves none of their temporary files in the folder.
TEST_F(FullCapacityShow, KilledSavesLeaveTheShowWholeAndTheNextSaveRemovesTheirTemporaryFiles)
{
    constexpr int CUES_FOR_4_MB = 4 * 1024 * 1024 / static_cast<int>(sizeof(CueRecord));
    constexpr int KILLS = 150;
    const auto budget = std::chrono::seconds(20);
    ASSERT_TRUE(BuildShowPaths("Hamlet", m_tree.Folders()));
    InitSysIdent(*m_show, m_tree.Folders());
    const fs::path path = m_tree.Shows() / "Hamlet.bvw";
    std::vector<uint8_t> versions[2];
    for (uint32_t v : {1u, 0u}) {
        FillCues(*m_show, CUES_FOR_4_MB, v);
        ASSERT_EQ(WriteShowFile(*m_show, m_tree.Folders()), 1);
        versions[v] = ReadBytes(path);
    }
    ASSERT_GT(versions[0].size(), 4000000u);

    std::mt19937 random(20261219);
    int killedMidway = 0;
    int runs = 0;
    const auto start = std::chrono::steady_clock::now();
    for (; runs < KILLS && std::chrono::steady_clock::now() - start < budget; ++runs) {
        FillCues(*m_show, CUES_FOR_4_MB, static_cast<uint32_t>(runs % 2));
        const std::vector<fs::path> leftBefore = TemporaryFilesIn(m_tree.Shows());
        const auto isThisSaves = [&](const fs::path& p) {
            return p != path && std::find(leftBefore.begin(), leftBefore.end(), p) == leftBefore.end();
        };
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            _exit(WriteShowFile(*m_show, m_tree.Folders()) == 1 ? 0 : 1);
        // Killed once its temporary file holds part of the show, a random part.
        const uintmax_t killAt = std::uniform_int_distribution<uintmax_t>(1, versions[0].size())(random);
        int status = 0;
        bool ended = false;
        while (!ended) {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(m_tree.Shows(), error))
                if (isThisSaves(entry.path()) && entry.file_size(error) >= killAt && !error)
                    kill(child, SIGKILL);
            ended = waitpid(child, &status, WNOHANG) == child;
        }
        killedMidway += WIFSIGNALED(status) ? 1 : 0;
        const std::vector<uint8_t> onDisk = ReadBytes(path);
        ASSERT_TRUE(onDisk == versions[0] || onDisk == versions[1]) << "after run " << runs;
    }
    EXPECT_GE(runs, 20) << "too few saves in the time allowed";
    EXPECT_GT(killedMidway, runs / 4) << "the kills came too late to land inside a save";

    FillCues(*m_show, CUES_FOR_4_MB, 1);
    ASSERT_EQ(WriteShowFile(*m_show, m_tree.Folders()), 1);
    EXPECT_TRUE(ReadBytes(path) == versions[1]);
    EXPECT_TRUE(TemporaryFilesIn(m_tree.Shows()).empty()) << TemporaryFilesIn(m_tree.Shows()).front();
}

}  // namespace
