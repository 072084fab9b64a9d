/*
 * Tests that pack a folder into a zip-format archive, nested or flat, and unpack it again, where a
 * return of 1 means success and 0 means failure. Each test builds its files in a scratch folder,
 * calls the library, then judges the result with outside tools such as Python's zipfile, unzip,
 * zipinfo and diff, or by comparing text listings taken before and after. The restore tests are
 * written once and run for three entry points through a parameter table. Refusal cases also check
 * that nothing on disk has changed, because a return of 0 alone would not show a half-done job.
 */
#include "syslib/Panelkit.h"
#include "syslib/SystemFoldersTestSupport.h"

#include "platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using panelkit::test::ReadFile;
using panelkit::test::ScratchTree;
using panelkit::test::WriteFile;
using platform::test::RunCapturing;

// The names of an archive's entries in archive order, as Python's zipfile reads them.
std::vector<std::string> EntryNames(const fs::path& archive)
{
    const auto run = RunCapturing({"/usr/bin/python3", "-c",
                                   "import zipfile,sys\n"
                                   "for n in zipfile.ZipFile(sys.argv[1]).namelist(): print(n)",
                                   archive.string()});
    // An archive that Python cannot open prints no names, so it gives the same empty list as an
    // archive without entries.
    std::vector<std::string> names;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        names.push_back(line);
    return names;
}

// What a folder holds, recursively, as "name" and "name/" lines with each file's content.
std::string Listing(const fs::path& root)
{
    std::vector<std::string> lines;
    // A missing root gets a text of its own, since an empty folder already lists as the empty
    // string.
    if (!fs::exists(root))
        return "(missing)";
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(entry.path(), root).string();
        // The link test comes first because is_directory looks through a link and would report its
        // target. The iterator does not descend into linked folders by default, so a link adds
        // just its own line.
        if (entry.is_symlink())
            lines.push_back(rel + " -> " + fs::read_symlink(entry.path()).string());
        else if (entry.is_directory())
            lines.push_back(rel + "/");
        else
            lines.push_back(rel + " = " + ReadFile(entry.path()));
    }
    // Directory order is unspecified, so two equal trees compare equal only after sorting.
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Covers the cases the archive tests tell apart: a plain file, an upper-case ZIP extension, a
// nested file and an empty folder. The content of x.ZIP is one repeated letter, which would
// deflate well, so storing it shows that the name decides and not the data.
void MakeUserFiles(const fs::path& folder)
{
    WriteFile(folder / "a.bvw", std::string(5000, 'a'));
    WriteFile(folder / "x.ZIP", std::string(3000, 'z'));
    WriteFile(folder / "Setup" / "UserSetup.bin", std::string(4000, 's'));
    fs::create_directories(folder / "Empty");
}

TEST(FolderBackup, WritesTheFolderUnderItsOwnNameFoldersBeforeTheirContents)
{
    ScratchTree scratch;
    MakeUserFiles(scratch / "UserFiles");
    const fs::path archive = scratch / "backup.bvb";
    ASSERT_EQ(QZSYS_BackupFolder(archive.c_str(), (scratch / "UserFiles").c_str()), 1);

    std::vector<std::string> names = EntryNames(archive);
    // Gives a name's position in archive order, or names.size() if it is absent, so it has to be
    // used before the sort below. A missing folder entry fails the comparison; a missing file
    // entry is caught by the full list check.
    auto at = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_LT(at("UserFiles/Setup/"), at("UserFiles/Setup/UserSetup.bin"));
    std::sort(names.begin(), names.end());
    // The folder being backed up has no entry of its own; "UserFiles/" appears only as a prefix.
    // Upper case sorts before lower case here.
    EXPECT_EQ(names, (std::vector<std::string>{"UserFiles/Empty/", "UserFiles/Setup/", "UserFiles/Setup/UserSetup.bin",
                                               "UserFiles/a.bvw", "UserFiles/x.ZIP"}));
    // unzip -t unpacks every entry in memory and checks its CRC, so this covers the data as well
    // as the names.
    EXPECT_EQ(RunCapturing({"/usr/bin/unzip", "-tq", archive.string()}).exitCode, 0);

    // zipinfo -v names each entry's method: only the already compressed file is stored.
    const std::string details = RunCapturing({"/usr/bin/zipinfo", "-v", archive.string()}).out;
    auto methodOf = [&](const std::string& name) {
        // The search starts past the archive summary and matches the name as a whole indented
        // line, so a name contained in a longer one is not taken by mistake. The first method line
        // after it belongs to that entry. If the name is not found, substr throws and the test
        // fails.
        const std::size_t entry = details.find("Central directory entry #");
        std::size_t at = details.find("\n  " + name + "\n", entry);
        at = details.find("compression method:", at);
        return details.substr(at, details.find('\n', at) - at);
    };
    EXPECT_NE(methodOf("UserFiles/x.ZIP").find("none (stored)"), std::string::npos);
    EXPECT_NE(methodOf("UserFiles/a.bvw").find("deflated"), std::string::npos);
    EXPECT_NE(methodOf("UserFiles/Setup/UserSetup.bin").find("deflated"), std::string::npos);
}

TEST(FolderBackup, AMissingFolderGivesAnEmptyArchive)
{
    ScratchTree scratch;
    const fs::path archive = scratch / "empty.bvb";
    // A source folder that does not exist counts as success, not as an error.
    ASSERT_EQ(QZSYS_BackupFolder(archive.c_str(), (scratch / "NoSuchFolder").c_str()), 1);
    EXPECT_TRUE(fs::exists(archive));
    EXPECT_TRUE(EntryNames(archive).empty());
}

TEST(FolderBackup, LinksInTheTreeAreNeverFollowed)
{
    ScratchTree scratch;
    ScratchTree outside;
    WriteFile(outside / "secret.txt", "secret");
    WriteFile(scratch / "UserFiles" / "a.bvw", "a");
    fs::create_symlink(outside / "secret.txt", scratch / "UserFiles" / "secret.txt");
    fs::create_directory_symlink(outside.Root(), scratch / "UserFiles" / "Outside");
    const fs::path archive = scratch / "b.bvb";
    // Links are left out without failing the backup: neither the link names nor anything behind
    // them becomes an entry.
    ASSERT_EQ(QZSYS_BackupFolder(archive.c_str(), (scratch / "UserFiles").c_str()), 1);
    EXPECT_EQ(EntryNames(archive), std::vector<std::string>{"UserFiles/a.bvw"});
}

// As root the backup runs in a child dropped to an unprivileged user, for whom the file is unreadable.
int BackupAsUnprivileged(const fs::path& archive, const fs::path& folder)
{
    // Root can read a file whatever its mode, so only another user makes the read fail. Without
    // root, the call can run directly.
    if (geteuid() != 0)
        return QZSYS_BackupFolder(archive.c_str(), folder.c_str());
    const pid_t child = fork();
    if (child == 0) {
        // The group is dropped first, because after setuid the process no longer has the right to
        // change it. Exit code 99 keeps a failed drop apart from the backup's own 0 or 1.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(99);
        // _exit carries the result to the parent without running the exit handlers or flushing the
        // output buffers copied from the test process.
        _exit(QZSYS_BackupFolder(archive.c_str(), folder.c_str()));
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives -1, which cannot pass for the expected 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FolderBackup, AnUnreadableFileDeepDownFailsAndLeavesTheEarlierArchiveAsItWas)
{
    ScratchTree scratch("/tmp");
    // The other user must be able to create files here and overwrite the archive, so that the
    // unreadable file is the cause of the failure and not the folder or archive mode.
    chmod(scratch.Root().c_str(), 0777);
    WriteFile(scratch / "UserFiles" / "Shows" / "Deep" / "locked.bvw", "locked");
    WriteFile(scratch / "UserFiles" / "Shows" / "Deep" / "open.bvw", "open");
    // This replaces the whole mode with owner write, so even the owner cannot read the file.
    fs::permissions(scratch / "UserFiles" / "Shows" / "Deep" / "locked.bvw", fs::perms::owner_write);
    const fs::path archive = scratch / "backup.bvb";
    WriteFile(archive, "the earlier backup");
    chmod(archive.c_str(), 0666);

    EXPECT_EQ(BackupAsUnprivileged(archive, scratch / "UserFiles"), 0);
    EXPECT_EQ(ReadFile(archive), "the earlier backup");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(scratch.Root()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"UserFiles", "backup.bvb"}));  // no half archive beside it
}

TEST(FolderBackup, PathsOverTwoHundredSixtyCharactersFail)
{
    ScratchTree scratch;
    // With a root of 30 characters the name gets 231, and the separator brings the path to 262.
    // The root must be shorter than 261 characters, or the unsigned subtraction wraps.
    const std::string longName(261 - scratch.Root().string().size(), 'n');
    WriteFile(scratch / "UserFiles" / "a.bvw", "a");
    EXPECT_EQ(QZSYS_BackupFolder((scratch / longName).c_str(), (scratch / "UserFiles").c_str()), 0);
    EXPECT_FALSE(fs::exists(scratch / longName));
    // An entry name over 260 characters stops the backup.
    WriteFile(scratch / "Deep" / std::string(200, 'd') / std::string(70, 'f'), "x");
    // The entry name is "Deep/" plus 200, a slash and 70, which makes 276 characters, while the
    // archive's own path stays short.
    EXPECT_EQ(QZSYS_BackupFolder((scratch / "deep.bvb").c_str(), (scratch / "Deep").c_str()), 0);
    EXPECT_FALSE(fs::exists(scratch / "deep.bvb"));
}

TEST(FlatArchive, HoldsThePlainFilesOfTheFolderByTheirNamesAlone)
{
    ScratchTree scratch;
    MakeUserFiles(scratch / "UserFiles");
    // Both functions must give the same flat result: Setup, its file and Empty are left out. The
    // archive is removed after each round so the second function starts without one.
    for (auto zip : {&QZSYS_ZipAllFiles, &EXTT_ZipAllFiles}) {
        const fs::path archive = scratch / "flat.zip";
        ASSERT_EQ(zip(archive.c_str(), (scratch / "UserFiles").c_str()), 1);
        std::vector<std::string> names = EntryNames(archive);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"a.bvw", "x.ZIP"}));
        fs::remove(archive);
    }
}

using RestoreFn = int (*)(const char*, const char*);
// One restore function and the label that its test runs carry. A new row in the table below puts
// another function through all the Restore tests.
struct RestoreName {
    const char* name;
    RestoreFn fn;
};
const RestoreName kRestores[] = {
    {"RestoreFolder", &QZSYS_RestoreFolder},
    {"UnzipAllFiles", &QZSYS_UnzipAllFiles},
    {"UnzipDirectoryTree", &EXTT_UnzipDirectoryTree},
};

class Restore : public ::testing::TestWithParam<RestoreName> {};

TEST_P(Restore, AnArchiveOfZipRestoresEqualIntoAFolderWithOrWithoutItsSeparatorOverExistingFiles)
{
    ScratchTree scratch;
    MakeUserFiles(scratch / "src" / "UserFiles");
    WriteFile(scratch / "src" / "UserFiles" / "Setup" / "Nested" / "Deeper" / "cue.bin", "deep");
    const fs::path archive = scratch / "made-by-zip.zip";
    // The archive comes from the zip program, so restoring does not depend on the library's own
    // writer. Changing into src first makes the entry names begin with "UserFiles/".
    ASSERT_EQ(RunCapturing({"/bin/sh", "-c",
                            "cd '" + (scratch / "src").string() + "' && zip -qr '" + archive.string() + "' UserFiles"})
                  .exitCode,
              0);
    for (const std::string target : {"T", "T2/"}) {
        SCOPED_TRACE(target);
        const fs::path dest = scratch / target;
        // Existing files of the same names are replaced.
        WriteFile(dest / "UserFiles" / "a.bvw", "older");
        WriteFile(dest / "UserFiles" / "Setup" / "UserSetup.bin", "older");
        // Built as text so that the ending separator of "T2/" reaches the function as written.
        const std::string destText = scratch.Root().string() + "/" + target;
        ASSERT_EQ(GetParam().fn(archive.c_str(), destText.c_str()), 1);
        // diff -r exits with 0 only if both trees hold the same names and contents, so a file
        // still reading "older" fails here.
        EXPECT_EQ(RunCapturing({"/usr/bin/diff", "-r", (scratch / "src").string(), dest.string()}).exitCode, 0)
            << Listing(dest);
        EXPECT_TRUE(fs::is_directory(dest / "UserFiles" / "Empty"));
    }
}

TEST_P(Restore, OurOwnBackupRestoresIntoAFolderNotYetMade)
{
    ScratchTree scratch;
    MakeUserFiles(scratch / "UserFiles");
    const fs::path archive = scratch / "backup.bvb";
    ASSERT_EQ(QZSYS_BackupFolder(archive.c_str(), (scratch / "UserFiles").c_str()), 1);
    // Neither "new" nor "place" exists, so the restore has to create more than one level.
    ASSERT_EQ(GetParam().fn(archive.c_str(), (scratch / "new" / "place").c_str()), 1);
    EXPECT_EQ(Listing(scratch / "new" / "place" / "UserFiles"), Listing(scratch / "UserFiles"));
}

// Crafted archives, written by Python; each is refused whole.
struct Crafted {
    // Serves as the trace label and as the archive's file name.
    const char* what;
    const char* script;  // writes the archive named by sys.argv[1]
};

// Most scripts first write a harmless a.bvw, so a restore that unpacks before checking everything
// would replace the "mine" in the destination. The two size cases patch the uncompressed size at
// offset 22 of local headers and 24 of central ones: 8 MiB is declared as 1000 bytes, and 64
// entries of 4096 bytes each claim almost 4 GiB, about 256 GiB together. Those scripts close z
// themselves and set it to None so the shared ending skips it. Four backslashes here reach the
// entry name as one.
const Crafted kCrafted[] = {
    {"Traversal", "z.writestr('UserFiles/a.bvw', 'a')\nz.writestr('UserFiles/../../evil.txt', 'evil')"},
    {"AbsolutePath", "z.writestr('UserFiles/a.bvw', 'a')\nz.writestr('/tmp/brevantor-evil.txt', 'evil')"},
    {"BackslashName", "z.writestr('UserFiles/a.bvw', 'a')\nz.writestr('UserFiles\\\\..\\\\..\\\\evil.txt', 'evil')"},
    {"DrivePrefix", "z.writestr('UserFiles/a.bvw', 'a')\nz.writestr('C:evil.txt', 'evil')"},
    {"SymlinkEntry", "z.writestr('UserFiles/a.bvw', 'a')\n"
                     "i = zipfile.ZipInfo('UserFiles/link')\ni.create_system = 3\ni.external_attr = 0o120777 << 16\n"
                     "z.writestr(i, '/etc')\nz.writestr('UserFiles/link/passwd', 'evil')"},
    {"ZipBombLyingSize",
     "z.writestr('UserFiles/a.bvw', 'a')\n"
     "z.writestr('UserFiles/bomb.bin', b'\\0' * (8 << 20), compress_type=zipfile.ZIP_DEFLATED)\n"
     "z.close()\nd = bytearray(open(sys.argv[1], 'rb').read())\n"
     "import struct\n"
     "for sig in (b'PK\\x03\\x04', b'PK\\x01\\x02'):\n"
     "    at = 0\n"
     "    while (at := d.find(sig, at)) >= 0:\n"
     "        off = 22 if sig == b'PK\\x03\\x04' else 24\n"
     "        if struct.unpack_from('<I', d, at + off)[0] == 8 << 20: struct.pack_into('<I', d, at + off, 1000)\n"
     "        at += 4\n"
     "open(sys.argv[1], 'wb').write(d)\nz = None"},
    {"ZipBombBeyondFreeSpace",
     "z.writestr('UserFiles/a.bvw', 'a')\n"
     "for k in range(64): z.writestr('UserFiles/huge%d.bin' % k, b'\\0' * 4096, compress_type=zipfile.ZIP_DEFLATED)\n"
     "z.close()\nd = bytearray(open(sys.argv[1], 'rb').read())\n"
     "import struct\n"
     "for sig in (b'PK\\x03\\x04', b'PK\\x01\\x02'):\n"
     "    at = 0\n"
     "    while (at := d.find(sig, at)) >= 0:\n"
     "        off = 22 if sig == b'PK\\x03\\x04' else 24\n"
     "        if struct.unpack_from('<I', d, at + off)[0] == 4096: struct.pack_into('<I', d, at + off, 0xFFFFFFF0)\n"
     "        at += 4\n"
     "open(sys.argv[1], 'wb').write(d)\nz = None"},
    {"HundredThousandEntries", "for k in range(100000): z.writestr('UserFiles/f%d' % k, '')"},
};

// Runs the body with z open for writing and returns what Python printed as errors. Callers require
// an empty text, so a broken script cannot pass as a refused archive.
std::string CraftArchive(const fs::path& archive, const char* body)
{
    const std::string script =
        std::string("import zipfile, sys\nz = zipfile.ZipFile(sys.argv[1], 'w')\n") + body + "\nif z: z.close()\n";
    return RunCapturing({"/usr/bin/python3", "-c", script, archive.string()}).err;
}

TEST_P(Restore, CraftedArchivesAreRefusedWholeAndChangeNothing)
{
    ScratchTree scratch;
    // Two levels deep so that climbing out stays visible: "UserFiles/../../evil.txt" under Dest
    // lands in Parent, which the listing covers. The checks for files in the scratch root and in
    // /tmp look beyond it.
    const fs::path dest = scratch / "Parent" / "Dest";
    WriteFile(dest / "UserFiles" / "a.bvw", "mine");
    for (const Crafted& c : kCrafted) {
        SCOPED_TRACE(c.what);
        const fs::path archive = scratch / (std::string(c.what) + ".zip");
        ASSERT_EQ(CraftArchive(archive, c.script), "");
        const std::string before = Listing(scratch / "Parent");
        EXPECT_EQ(GetParam().fn(archive.c_str(), dest.c_str()), 0);
        EXPECT_EQ(Listing(scratch / "Parent"), before);
        EXPECT_FALSE(fs::exists("/tmp/brevantor-evil.txt"));
        EXPECT_FALSE(fs::exists(scratch / "evil.txt"));
    }
}

TEST_P(Restore, ALinkPlantedInTheDestinationIsNeverWrittenThrough)
{
    ScratchTree scratch;
    ScratchTree outside;
    WriteFile(outside / "a.bvw", "outside");
    const fs::path archive = scratch / "plain.zip";
    ASSERT_EQ(CraftArchive(archive, "z.writestr('UserFiles/a.bvw', 'new')\nz.writestr('UserFiles/b.bvw', 'b')"), "");
    // The first round puts a link where the archive needs a folder, the second where it needs a
    // file. In the second, b.bvw has no obstacle, yet it must not appear either, since the refusal
    // covers the whole archive.
    for (const bool folderLink : {true, false}) {
        SCOPED_TRACE(folderLink ? "a link in a folder's place" : "a link in a file's place");
        const fs::path dest = scratch / "Parent" / (folderLink ? "D1" : "D2");
        fs::create_directories(dest);
        if (folderLink) {
            fs::create_directory_symlink(outside.Root(), dest / "UserFiles");
        } else {
            fs::create_directories(dest / "UserFiles");
            fs::create_symlink(outside / "a.bvw", dest / "UserFiles" / "a.bvw");
        }
        const std::string before = Listing(scratch / "Parent");
        EXPECT_EQ(GetParam().fn(archive.c_str(), dest.c_str()), 0);
        EXPECT_EQ(Listing(scratch / "Parent"), before);
        // The listing of Parent shows only a link's target path, so the content behind it is
        // checked separately.
        EXPECT_EQ(Listing(outside.Root()), "a.bvw = outside\n");
    }
}

TEST_P(Restore, AMissingArchiveOrOverlongPathFails)
{
    ScratchTree scratch;
    EXPECT_EQ(GetParam().fn((scratch / "missing.zip").c_str(), (scratch / "T").c_str()), 0);
    // A failed open must not leave a newly made destination behind.
    EXPECT_FALSE(fs::exists(scratch / "T"));
    const std::string longDest = scratch.Root().string() + "/" + std::string(261, 'd');
    EXPECT_EQ(GetParam().fn((scratch / "missing.zip").c_str(), longDest.c_str()), 0);
}

// The label becomes the last part of each test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(AllNames, Restore, ::testing::ValuesIn(kRestores),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
