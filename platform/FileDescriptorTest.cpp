/*
 * Checks the descriptor owner, the whole-buffer reads and the folder listing on real pipes, files
 * and folders. Several tests look at errno as well as the result, because callers use it to tell
 * one failure from another.
 */
#include "platform/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/FolderListing.h"
#include "platform/PlatformTestSupport.h"

namespace platform {
namespace {

using test::ScratchFolder;
using test::UniqueName;

// Makes a new file with the text and returns its path; O_EXCL makes the open fail if the name is
// already taken. The descriptor is closed on return, so each test opens the file with its own
// flags.
std::string FileHolding(const std::string& text)
{
    const std::string path = ScratchFolder() + "/" + UniqueName("descriptor");
    FileDescriptor fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    EXPECT_TRUE(WriteAll(fd.Get(), text.data(), text.size()));
    return path;
}

TEST(ReadAll, APipeFedInPiecesIsReadWhole)
{
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    FileDescriptor readEnd(ends[0]);
    // The thread owns the write end and closes it itself, while readEnd is closed by its object.
    std::thread writer([writeEnd = ends[1]] {
        for (const char* piece : {"cue ", "list ", "one"})
            EXPECT_TRUE(WriteAll(writeEnd, piece, std::char_traits<char>::length(piece)));
        close(writeEnd);
    });
    // 4 + 5 + 3 = 12 bytes, the three pieces together; a single read may return just one of them,
    // so ReadAll has to loop.
    char got[12] = {};
    EXPECT_TRUE(ReadAll(readEnd.Get(), got, sizeof got));
    writer.join();
    EXPECT_EQ(std::string(got, sizeof got), "cue list one");
}

// A caller reports a short file and a failed read differently: errno 0 or the read's error.
TEST(ReadAll, TellsAShortFileFromAFailedRead)
{
    const std::string path = FileHolding("short");
    struct Row {
        const char* name;
        int flags;
        int expectedErrno;
    } rows[] = {
        {"a file shorter than asked", O_RDONLY, 0},
        {"a descriptor open for writing only", O_WRONLY, EBADF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FileDescriptor fd(open(path.c_str(), row.flags | O_CLOEXEC));
        ASSERT_TRUE(fd.IsOpen());
        char buffer[16];
        // A value that neither row expects, so the 0 of the short file must have been set by
        // ReadAll.
        errno = -1;
        EXPECT_FALSE(ReadAll(fd.Get(), buffer, sizeof buffer));
        EXPECT_EQ(errno, row.expectedErrno);
    }
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    char buffer[16];
    // The same short file is no error for ReadUpTo, which returns the 5 bytes of "short".
    EXPECT_EQ(ReadUpTo(fd.Get(), buffer, sizeof buffer), 5);
}

TEST(FileDescriptor, AMovedDescriptorIsClosedOnceByItsLastOwner)
{
    const int raw = open(FileHolding("x").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    {
        FileDescriptor first(raw);
        FileDescriptor second(std::move(first));
        // The move leaves -1 behind, so the destructor of first closes nothing.
        EXPECT_FALSE(first.IsOpen());
        EXPECT_EQ(second.Get(), raw);
        EXPECT_EQ(fcntl(raw, F_GETFD), FD_CLOEXEC);
    }
    // F_GETFD fails on a closed descriptor, which shows that second closed it at the end of the
    // block.
    EXPECT_EQ(fcntl(raw, F_GETFD), -1);
}

TEST(FolderListing, ListsTheWholeFolderAgainAfterAnEarlierListing)
{
    const std::string folder = ScratchFolder() + "/" + UniqueName("listing");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    for (const char* name : {"Show1.bvw", "Show2.bvw", "System"})
        ASSERT_EQ(mkdir((folder + "/" + name).c_str(), 0700), 0);
    FileDescriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<std::string> first, second;
    ASSERT_TRUE(ListFolderNames(dir.Get(), first));
    // The listing works on a duplicate that shares its position with dir, so without the rewind
    // this second call would start at the end and find nothing.
    ASSERT_TRUE(ListFolderNames(dir.Get(), second));
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(first, second);

    FileDescriptor file(open(FileHolding("not a folder").c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_FALSE(ListFolderNames(file.Get(), first));
    // The errno comes from the failed fdopendir and is kept across the close of the duplicate.
    EXPECT_EQ(errno, ENOTDIR);
}

}  // namespace
}  // namespace platform
