/*
 * Runs the whole-file writes and reads against real files in a scratch folder, covering
 * replacement, an aborted producer, access rights, the sweep of leftover temporary files, the size
 * cap and the refusal of special files. The tests of replacement and sweeping read the content
 * back through Read and count names through EntriesIn, so a temporary file that stays behind shows
 * as a wrong count. Where a link matters the checks go through lstat, since stat would follow it
 * and hide what stands at the path.
 */
#include "platform/AtomicFile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/LastError.h"
#include "platform/PlatformTestSupport.h"

namespace platform {
namespace {

using test::ScratchFolder;
using test::UniqueName;

// A failed read becomes the text "<unreadable>", so one comparison tells a missing file from an
// empty one, which gives "".
std::string Read(const std::string& path)
{
    std::vector<uint8_t> bytes;
    return ReadWholeFile(path, bytes) ? std::string(bytes.begin(), bytes.end()) : std::string("<unreadable>");
}

// Names that begin with a dot are not counted, which leaves out "." and ".."; a folder that cannot
// be opened counts as 0. Temporary files are named after their target with ".tmp-" added, so those
// of the visible targets used here are counted.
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
    // Shorter than the first content (6 bytes after 13), so bytes of the old version left at the
    // end would show in the comparison.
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
        // Nine bytes do reach the temporary file before the producer returns false, so this covers
        // a failure after a partial write; the commit is then skipped.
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
    // 0640 differs from the 0644 that a new file gets under a umask of 022, so a replacement that
    // ignored the old file would be noticed there.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WriteFileAtomically(path, "b", 1));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// What the replacement's rights are taken from: the old file itself (lstat), never what a link
// in its place points at, and never with a set-user, set-group or sticky bit.
TEST(AtomicFile, TheReplacementNeverTakesSpecialBitsOrALinksTargetRights)
{
    // A new file's mode is worked out from the process's umask; fixing it at 022 gives 0666 & ~022
    // = 0644, the value the link rows expect whatever umask the tests were started with.
    const mode_t oldMask = umask(022);
    const struct {
        const char* name;
        bool throughLink;
        mode_t oldMode;
        mode_t expected;
    } rows[] = {
        {"plain file 0600", false, 0600, 0600},      {"file 06777", false, 06777, 0777},
        {"file 01644 (sticky)", false, 01644, 0644}, {"link to a file 06777", true, 06777, 0644},
        {"link to a file 0600", true, 0600, 0644},
    };
    // A plain row keeps the old mode cut to 0777, so 06777 becomes 0777 and 01644 becomes 0644. In
    // a link row lstat finds a link and no regular file, so the old mode is not used and the
    // new-file mode 0644 applies, even where the target has 0600.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = ScratchFolder() + "/" + UniqueName("special");
        const std::string target = path + ".target";
        // In a link row the old content and mode go to the target, and path itself becomes the
        // link to it.
        const std::string old = row.throughLink ? target : path;
        ASSERT_TRUE(WriteFileAtomically(old, "old", 3));
        ASSERT_EQ(chmod(old.c_str(), row.oldMode), 0);
        if (row.throughLink) {
            ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
        }

        ASSERT_TRUE(WriteFileAtomically(path, "new", 3));
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link is replaced by the file";
        // The mask 07777 takes in the set-user, set-group and sticky bits, which 0777 would hide.
        EXPECT_EQ(st.st_mode & 07777, row.expected);
        if (row.throughLink) {
            EXPECT_EQ(Read(target), "old") << "the link's target is untouched";
            ASSERT_EQ(stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, row.oldMode);
        }
    }
    umask(oldMask);
}

TEST(AtomicFile, LeftTemporaryFilesOfOneFileGoAndEverythingElseStays)
{
    const std::string folder = ScratchFolder() + "/" + UniqueName("left");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "/user.reg";
    // Written before the leftovers are laid out, because a later write of user.reg would sweep
    // them itself.
    ASSERT_TRUE(WriteFileAtomically(path, "kept", 4));
    // Only the first two names are user.reg with the temporary suffix. The others are near misses
    // that a looser match would delete: no random part, another ending, another target.
    for (const char* name :
         {"user.reg.tmp-a1B2c3", "user.reg.tmp-zzzzzz", "user.reg.tmp", "user.reg.lock", "other.reg.tmp-a1B2c3"})
        ASSERT_TRUE(WriteFileAtomically(folder + "/" + name, "x", 1)) << name;
    RemoveLeftTemporaryFiles(path);
    EXPECT_EQ(Read(path), "kept");
    // Six files were in the folder, user.reg and the five above; two are swept, so four stay.
    EXPECT_EQ(EntriesIn(folder), 4) << "user.reg, user.reg.tmp, user.reg.lock and other.reg.tmp-a1B2c3 stay";
    EXPECT_EQ(Read(folder + "/user.reg.tmp-a1B2c3"), "<unreadable>");
    EXPECT_EQ(Read(folder + "/other.reg.tmp-a1B2c3"), "x");
}

// A write under way in another process (here a held temporary file of the same target) keeps its
// temporary file through the next write's sweep, and renames it into place afterwards.
TEST(AtomicFile, TheSweepLeavesTheTemporaryFileALiveWriterHolds)
{
    const std::string folder = ScratchFolder() + "/" + UniqueName("held");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string path = folder + "/Hamlet.bvw";
    // Kept open by this object across the next write, which stands for a writer that is still at
    // work.
    TemporaryFile live;
    ASSERT_TRUE(live.Create(path));
    ASSERT_TRUE(WriteAll(live.Fd(), "live", 4));
    // Left under a temporary name with nobody holding it once this write returns, as a killed
    // writer would leave it.
    ASSERT_TRUE(WriteFileAtomically(folder + "/Hamlet.bvw.tmp-Killed", "dead", 4));

    // This write runs the sweep with both temporary files present: the held one must survive and
    // the other must go.
    ASSERT_TRUE(WriteFileAtomically(path, "other", 5));
    EXPECT_EQ(Read(live.Path()), "live");
    EXPECT_EQ(Read(folder + "/Hamlet.bvw.tmp-Killed"), "<unreadable>") << "no writer holds it";
    // The later commit wins: "live" replaces the "other" that was put in place in between.
    ASSERT_TRUE(live.CommitTo(path));
    EXPECT_EQ(Read(path), "live");
    EXPECT_EQ(EntriesIn(folder), 1);
}

TEST(ReadWholeFile, RefusesAFileLargerThanTheCap)
{
    const std::string path = ScratchFolder() + "/" + UniqueName("big");
    ASSERT_TRUE(WriteFileAtomically(path, "0123456789", 10));
    std::vector<uint8_t> bytes;
    // The file has 10 bytes and only a size above the cap is refused, so 9 fails and 10 passes.
    EXPECT_FALSE(ReadWholeFile(path, bytes, 9));
    EXPECT_TRUE(ReadWholeFile(path, bytes, 10));
    EXPECT_EQ(bytes.size(), 10u);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// A FIFO (or device, or folder) where a whole file is expected is refused at once: a FIFO with no
// writer would otherwise hold the reader for ever.
TEST(ReadWholeFile, RefusesAnythingButARegularFileWithoutWaiting)
{
    const std::string fifo = ScratchFolder() + "/" + UniqueName("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = ScratchFolder() + "/" + UniqueName("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string link = ScratchFolder() + "/" + UniqueName("fifo-link");
    ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
    // The first four paths can be opened without blocking and are then refused by their file type,
    // the link because opening follows it to the FIFO. The missing file already fails in open, so
    // its reason is the system's own text.
    const struct {
        const char* name;
        std::string path;
        const char* reason;
    } rows[] = {
        {"FIFO without a writer", fifo, "not a regular file"},           {"link to a FIFO", link, "not a regular file"},
        {"character device", "/dev/zero", "not a regular file"},         {"folder", folder, "not a regular file"},
        {"missing file", folder + "/none", "No such file or directory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> bytes;
        std::string text;
        // Both overloads are tried; the error checked below is the one the second call left.
        EXPECT_FALSE(ReadWholeFile(row.path, bytes));
        EXPECT_FALSE(ReadWholeFile(row.path, text));
        EXPECT_EQ(LastError().object, row.path);
        EXPECT_NE(LastErrorText().find(row.reason), std::string::npos) << LastErrorText();
    }
    unlink(link.c_str());
    unlink(fifo.c_str());
    rmdir(folder.c_str());
}

}  // namespace
}  // namespace platform
