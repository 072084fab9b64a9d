// Cuequill's file work without windows: kinds, the splitting rule, the saves and conversions on
// disk, the temporary copy.
#include "Cuequill/CuequillText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/PlatformTestSupport.h"

namespace fs = std::filesystem;
using namespace cuequill;

namespace {

// Binary mode keeps CR and LF as they stand on disk, which the line-end checks rely on. A missing
// file also comes back as an empty string, so a match with "" does not prove that the file exists.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // next read sees all the bytes.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Gives a test a scratch folder of its own and a file name in it; the file itself does not exist
// until a test writes it.
class CuequillFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = platform::test::ScratchFolder() + "/" + platform::test::UniqueName("cuequill");
        fs::create_directories(folder);
        file = folder + "/SHOW.ASC";
    }
    void TearDown() override { fs::remove_all(folder); }

    // Runs work in a forked process and hands back its exit code, so only values 0 to 255 survive.
    // _exit skips the test framework's cleanup in the copy, and a failed EXPECT inside work would
    // not reach the parent, so results must travel in the code. 98 stands for a child that did not
    // exit by itself.
    static int InChild(const std::function<int()>& work)
    {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(work());
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
    }
    // Runs work in a mount namespace of its own where folder is what mountFolder made of it; 99
    // when this machine allows no such namespace.
    int InOwnMounts(const std::function<bool()>& mountFolder, const std::function<int()>& work)
    {
        return InChild([&] {
            // The child gets its own mount table, and making everything below / private keeps its
            // mounts from spreading back to the parent. The order matters: mountFolder may run
            // only after both. The mounts go away with the child, so TearDown meets the plain
            // folder.
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                !mountFolder())
                return 99;
            return work();
        });
    }

    std::string folder;
    std::string file;
};

}  // namespace

TEST(CuequillLineEnds, KindByCounts)
{
    // The fifth case has three LF and two CR, a mix that fits no kind. The last has neither.
    struct Case {
        const char* text;
        LineEndKind kind;
    } const cases[] = {
        {"CUE 1\nDOWN 5\n", LINE_END_UNIX},
        {"CUE 1\rDOWN 5\r", LINE_END_MAC},
        {"CUE 1\r\nDOWN 5\r\n", LINE_END_WINDOWS},
        {"CUE 1\n\rDOWN 5", LINE_END_WINDOWS},  // as many CR as LF, wherever they stand
        {"CUE 1\r\nDOWN 5\r\nUP\n", LINE_END_UNKNOWN},
        {"CUE 1", LINE_END_UNKNOWN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DetectLineEndKind(c.text), c.kind) << c.text;
    EXPECT_STREQ(LineEndKindText(LINE_END_UNKNOWN), "Unknown / Mixed");
    EXPECT_STREQ(LineEndKindText(LINE_END_UNIX), "Unix / Linux / OSX");
    EXPECT_STREQ(LineEndKindText(LINE_END_MAC), "Mac Classic");
    EXPECT_STREQ(LineEndKindText(LINE_END_WINDOWS), "Windows / DOS");
}

// The conversions on disk: the splitting rule, lone ends inside CR LF lines kept, the last line
// without an end kept as it is.
TEST_F(CuequillFiles, ConversionsFollowTheSplittingRule)
{
    // In the first case the CR LF pairs decide the cuts, so the lone LF after B is kept inside its
    // line. The fifth holds no pair and is cut at LF, so its CR stays: "A\nB\rC\n" becomes
    // "A\r\nB\rC\r\n".
    struct Case {
        std::string before;
        std::string lineEnd;
        std::string after;
    } const cases[] = {
        {"A\r\nB\nC\r\nD", "\n", "A\nB\nC\nD"}, {"A\r\nB\rC\r\nD", "\r", "A\rB\rC\rD"},
        {"A\nB\nC", "\r\n", "A\r\nB\r\nC"},     {"A\rB\r", "\n", "A\nB\n"},
        {"A\nB\rC\n", "\r\n", "A\r\nB\rC\r\n"}, {"NO END", "\n", "NO END"},
    };
    for (const Case& c : cases) {
        WriteBytes(file, c.before);
        ASSERT_TRUE(ConvertFileLineEnds(file, c.lineEnd));
        EXPECT_EQ(ReadBytes(file), c.after);
    }
}

TEST_F(CuequillFiles, SaveWritesTheKindsLineEnds)
{
    struct Case {
        LineEndKind kind;
        std::string view;
        std::string saved;
    } const cases[] = {
        {LINE_END_UNIX, "CUE 1\nDOWN 5\nEND", "CUE 1\nDOWN 5\nEND"},
        {LINE_END_MAC, "CUE 1\nDOWN 5\n", "CUE 1\rDOWN 5\r"},
        {LINE_END_WINDOWS, "CUE 1\nDOWN 5\n", "CUE 1\r\nDOWN 5\r\n"},
        {LINE_END_UNKNOWN, "CUE 1\nDOWN 5", "CUE 1\r\nDOWN 5"},
        {LINE_END_UNIX, "", ""},
    };
    for (const Case& c : cases) {
        // The old content makes a save that writes nothing fail the comparison, above all in the
        // case of the empty text.
        WriteBytes(file, "old");
        ASSERT_TRUE(SaveDocumentText(file, c.view, c.kind));
        EXPECT_EQ(ReadBytes(file), c.saved);
    }
}

TEST_F(CuequillFiles, ReadTakesOneToAlmostEightMillionBytesUpToTheFirstNul)
{
    std::string text;
    // The length is given because the literal alone would end at its NUL: five characters, the NUL
    // and four more make 10. The return value counts all 10, while the text keeps five.
    WriteBytes(file, std::string("CUE 1\0JUNK", 10));
    EXPECT_EQ(ReadWholeTextFile(file, text), 10u);
    EXPECT_EQ(text, "CUE 1");
    WriteBytes(file, "");
    EXPECT_EQ(ReadWholeTextFile(file, text), 0u);
    // 7999999 bytes is the longest file taken; one byte more is refused.
    WriteBytes(file, std::string(TEXT_FILE_MAX_SIZE, 'x'));
    EXPECT_EQ(ReadWholeTextFile(file, text), TEXT_FILE_MAX_SIZE);
    WriteBytes(file, std::string(TEXT_BUFFER_SIZE, 'x'));
    EXPECT_EQ(ReadWholeTextFile(file, text), 0u);
    EXPECT_EQ(ReadWholeTextFile(folder + "/missing.asc", text), 0u);
}

// Every byte 1 to 255 crosses to the view and back unchanged.
TEST(CuequillTextCodec, EveryByteRoundTrips)
{
    std::string bytes;
    // CR and LF are left out because line ends do not cross unchanged: the CR LF put between the
    // two halves below comes back as a single LF.
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n')
            bytes.push_back(static_cast<char>(b));
    EXPECT_EQ(ViewTextToFile(FileTextToView(bytes + "\r\n" + bytes)), bytes + "\n" + bytes);
}

// A conversion that cannot write leaves the file as it was (the writes once truncated it first).
TEST_F(CuequillFiles, ConversionInAReadOnlyFolderLeavesTheFileWhole)
{
    WriteBytes(file, "A\r\nB\r\n");
    const int result = InOwnMounts(
        [&] {
            // A folder can be remounted read-only only where it is a mount point, so it is first
            // bound onto itself.
            return mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                   mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        },
        [&] { return ConvertFileLineEnds(file, "\n") ? 1 : 0; });
    if (result == 99)
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(result, 0);
    // The parent reads the same folder outside the child's mounts, so a change made by the child
    // would show here.
    EXPECT_EQ(ReadBytes(file), "A\r\nB\r\n");
}

// A save on a full disk fails and the old file stays whole.
TEST_F(CuequillFiles, SaveOnAFullDiskLeavesTheOldFileWhole)
{
    const std::string old = "CUE 1\r\n" + std::string(20000, 'x') + "\r\n";
    const int result = InOwnMounts(
        [&] {
            // The small disk covers the folder inside the child only, so the old file must be
            // written after this mount and compared before the child ends.
            if (mount("none", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
                return false;
            WriteBytes(file, old);
            // Fill what is left.
            std::ofstream fill(folder + "/fill", std::ios::binary);
            const std::string block(4096, 'f');
            // 64 blocks make 256 KiB, four times the disk, so a write fails and ends the loop
            // before the count does.
            for (int i = 0; i < 64 && fill.write(block.data(), block.size()); ++i) {
            }
            return true;
        },
        [&] {
            const bool saved = SaveDocumentText(file, "CUE 1\n" + std::string(60000, 'y') + "\n", LINE_END_UNIX);
            // The two faults are separate bits, so a result of 3 means both.
            return (saved ? 1 : 0) | (ReadBytes(file) == old ? 0 : 2);
        });
    if (result == 99)
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(result, 0) << "1: the save said it worked; 2: the old file changed";
}

TEST_F(CuequillFiles, TemporaryCopyIsPerUserAndNeverFollowsALink)
{
    platform::test::ScopedEnv tmp("TMPDIR", folder);
    const std::string temp = GetTempFolder();
    ASSERT_EQ(temp, folder + "/brevantor-" + std::to_string(geteuid()) + "/Cuequill");
    struct stat st {};
    // lstat looks at the name itself, so a link to a folder would not pass for the folder.
    ASSERT_EQ(lstat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string victim = folder + "/victim";
    WriteBytes(victim, "keep");
    const std::string copy = temp + "/SHOW.ASC";
    // The link stands at the copy's name before the write. A plain open for writing would follow
    // it and overwrite the victim.
    ASSERT_EQ(symlink(victim.c_str(), copy.c_str()), 0);
    ASSERT_TRUE(WriteTemporaryCopy(copy, "A\nB"));
    EXPECT_EQ(ReadBytes(victim), "keep");
    EXPECT_EQ(ReadBytes(copy), "A\r\nB");
    ASSERT_EQ(lstat(copy.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

// Someone else's name in the shared temporary folder (here a link) is never used.
TEST_F(CuequillFiles, TempFolderRefusesALinkAtTheUsersName)
{
    platform::test::ScopedEnv tmp("TMPDIR", folder);
    // The link leads to an existing folder of the same user, so the link itself is the reason for
    // the refusal. The last check shows that nothing was made through it first.
    fs::create_directories(folder + "/elsewhere");
    ASSERT_EQ(symlink((folder + "/elsewhere").c_str(), (folder + "/brevantor-" + std::to_string(geteuid())).c_str()),
              0);
    EXPECT_EQ(GetTempFolder(), "");
    EXPECT_FALSE(fs::exists(folder + "/elsewhere/Cuequill"));
}
