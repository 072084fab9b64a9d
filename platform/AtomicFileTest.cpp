#include "platform/AtomicFile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/PlatformTestSupport.h"

namespace platform {
namespace {

using test::ScratchFolder;
using test::UniqueName;

std::string Read(const std::string& path)
{
    std::vector<uint8_t> bytes;
    return ReadWholeFile(path, bytes) ? std::string(bytes.begin(), bytes.end()) : std::string("<unreadable>");
}

int EntriesIn(const std::string& folder)
{
    int n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

TEST(AtomicFile, AWriteReplacesTheWholeFile)
{
    const std::string folder = ScratchFolder() + "/" + UniqueName("atomic");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "/ProgramSetup.bin";
    ASSERT_TRUE(WriteFileAtomically(path, "first version", 13));
    ASSERT_TRUE(WriteFileAtomically(path, "second", 6));
    EXPECT_EQ(Read(path), "second");
    EXPECT_EQ(EntriesIn(folder), 1) << "a temporary file was left behind";
}

TEST(AtomicFile, AnAbortedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    const std::string folder = ScratchFolder() + "/" + UniqueName("abort");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "/show.bvw";
    ASSERT_TRUE(WriteFileAtomically(path, "the good show", 13));
    bool ok = WriteFileAtomically(path, [](const ChunkWriter& write) {
        return write("half a sh", 9) && false;  // the producer fails midway
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(Read(path), "the good show");
    EXPECT_EQ(EntriesIn(folder), 1);
}

TEST(AtomicFile, AWriteIntoAMissingFolderFails)
{
    EXPECT_FALSE(WriteFileAtomically(ScratchFolder() + "/no/such/folder/file", "x", 1));
}

TEST(AtomicFile, TheReplacementKeepsTheRightsOfTheOldFile)
{
    const std::string path = ScratchFolder() + "/" + UniqueName("mode");
    ASSERT_TRUE(WriteFileAtomically(path, "a", 1));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WriteFileAtomically(path, "b", 1));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(AtomicFile, LeftTemporaryFilesOfOneFileGoAndEverythingElseStays)
{
    const std::string folder = ScratchFolder() + "/" + UniqueName("left");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "/user.reg";
    ASSERT_TRUE(WriteFileAtomically(path, "kept", 4));
    for (const char* name : {"user.reg.tmp-a1B2c3", "user.reg.tmp-zzzzzz", "user.reg.tmp", "user.reg.lock",
                             "other.reg.tmp-a1B2c3"})
        ASSERT_TRUE(WriteFileAtomically(folder + "/" + name, "x", 1)) << name;
    RemoveLeftTemporaryFiles(path);
    EXPECT_EQ(Read(path), "kept");
    EXPECT_EQ(EntriesIn(folder), 4) << "user.reg, user.reg.tmp, user.reg.lock and other.reg.tmp-a1B2c3 stay";
    EXPECT_EQ(Read(folder + "/user.reg.tmp-a1B2c3"), "<unreadable>");
    EXPECT_EQ(Read(folder + "/other.reg.tmp-a1B2c3"), "x");
}

TEST(ReadWholeFile, RefusesAFileLargerThanTheCap)
{
    const std::string path = ScratchFolder() + "/" + UniqueName("big");
    ASSERT_TRUE(WriteFileAtomically(path, "0123456789", 10));
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(ReadWholeFile(path, bytes, 9));
    EXPECT_TRUE(ReadWholeFile(path, bytes, 10));
    EXPECT_EQ(bytes.size(), 10u);
}

}  // namespace
}  // namespace platform
