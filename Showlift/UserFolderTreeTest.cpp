/*
 * Checks how a user folder tree is created, refreshed, cleaned and filled, working on real folders
 * in a scratch directory. One fixture calls the exports of the loaded library: it sets the install
 * folder, initializes, builds a folder record and hands that record to the export under test,
 * often in both the A and the W form. The other fixture calls the two upgrade steps directly and
 * passes the main folder through the registry store. Results are judged from the disk: file text,
 * sorted path lists, and snapshots taken before and after a call that must fail without touching
 * anything.
 */
#include "Showlift/ShowliftTestSupport.h"
#include "Showlift/UserFolderTree.h"

#include <algorithm>
#include <map>
#include <set>

#include "console/records/ShowObject.h"
#include "console/showfile/ShowFileOperations.h"
#include "toolshared/InterfaceSettings.h"

namespace showlift_test {
namespace {

namespace fs = std::filesystem;
using platform::test::RunCapturing;

// Cuts the library's file name off its path and goes up from there to the shared data folder. The
// ".." stays in the string. The expected IconFile lines are built from this same spelling and
// compared as text, so normalizing the path here alone could make them differ.
std::string InstalledSystemFiles()
{
    return LibraryPath().substr(0, LibraryPath().rfind('/')) + "/../share/brevantor";
}

std::string ReadText(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Lists paths relative to root, so trees under different main folders can be compared directly.
// The root itself is not in the list. Directory iteration has no fixed order, hence the sort:
// callers compare the lists position by position.
std::vector<std::string> TreeOf(const std::string& root)
{
    std::vector<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        paths.push_back(fs::relative(it->path(), root).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The exact bytes expected in a Desktop.ini: CRLF line ends, this key order, and a line end after
// the tip. Tests compare the whole file, so a change in any of these shows up as a failure.
std::string IniText(const std::string& iconFile, int icon, const std::string& tip)
{
    return "[.ShellClassInfo]\r\nConfirmFileOp=0\r\nNoSharing=1\r\nIconFile=" + iconFile +
           "\r\nIconIndex=" + std::to_string(icon) + "\r\nInfoTip=" + tip + "\r\n";
}

// Builds the W record from the A record by treating both as a row of equal slots. It relies on the
// narrow record being nothing but consecutive slots of SETUP_PATH_SIZE characters: slot 2, for
// example, starts at character 2 * SETUP_PATH_SIZE.
SetupFoldersNVXW WideFolders(const SetupFoldersNVX& narrow)
{
    // Zeroed first, because the copy below brings no terminator along. The zeros end each string
    // and also fill the rest of its slot, which the byte comparison with the library's own W
    // record depends on.
    SetupFoldersNVXW wide{};
    for (int slot = 0; slot < SETUP_FOLDER_SLOTS; ++slot) {
        const std::u16string text = Wide(reinterpret_cast<const char*>(&narrow) + slot * SETUP_PATH_SIZE);
        std::copy(text.begin(), text.end(), wide.paths[slot]);
    }
    return wide;
}

// The tree exports of the loaded library, both forms.
struct TreeExports {
    // Looks the functions up by exported name, so the tests run the code of the loaded library and
    // not a copy linked into the test. Taking the type from the declaration keeps each pointer in
    // step with the signature in the header.
    explicit TreeExports(const LoadedShowlift& lib)
        : init(lib.Get<decltype(&SHLF_InitializeA)>("SHLF_InitializeA")),
          constructA(lib.Get<decltype(&SHLF_ConstructSetupFoldersNVXA)>("SHLF_ConstructSetupFoldersNVXA")),
          constructW(lib.Get<decltype(&SHLF_ConstructSetupFoldersNVXW)>("SHLF_ConstructSetupFoldersNVXW")),
          createA(lib.Get<decltype(&SHLF_CreateUserDirectoriesTreeA)>("SHLF_CreateUserDirectoriesTreeA")),
          createW(lib.Get<decltype(&SHLF_CreateUserDirectoriesTreeW)>("SHLF_CreateUserDirectoriesTreeW")),
          updateA(lib.Get<decltype(&SHLF_UpdateUserDirectoriesTreeA)>("SHLF_UpdateUserDirectoriesTreeA")),
          updateW(lib.Get<decltype(&SHLF_UpdateUserDirectoriesTreeW)>("SHLF_UpdateUserDirectoriesTreeW")),
          versionFileA(lib.Get<decltype(&SHLF_WriteMainVersionFileA)>("SHLF_WriteMainVersionFileA")),
          versionFileW(lib.Get<decltype(&SHLF_WriteMainVersionFileW)>("SHLF_WriteMainVersionFileW")),
          verifyMainA(lib.Get<decltype(&SHLF_VerifyMainVersionA)>("SHLF_VerifyMainVersionA")),
          userSetupA(lib.Get<decltype(&SHLF_WriteUserSetupInfoFileA)>("SHLF_WriteUserSetupInfoFileA")),
          userSetupW(lib.Get<decltype(&SHLF_WriteUserSetupInfoFileW)>("SHLF_WriteUserSetupInfoFileW")),
          systemFilesA(lib.Get<decltype(&SHLF_CreateUserSystemFilesA)>("SHLF_CreateUserSystemFilesA")),
          systemFilesW(lib.Get<decltype(&SHLF_CreateUserSystemFilesW)>("SHLF_CreateUserSystemFilesW")),
          cleanupA(lib.Get<decltype(&SHLF_CleanupDirsTo2025A)>("SHLF_CleanupDirsTo2025A")),
          cleanupW(lib.Get<decltype(&SHLF_CleanupDirsTo2025W)>("SHLF_CleanupDirsTo2025W"))
    {
    }
    decltype(&SHLF_InitializeA) init;
    decltype(&SHLF_ConstructSetupFoldersNVXA) constructA;
    decltype(&SHLF_ConstructSetupFoldersNVXW) constructW;
    decltype(&SHLF_CreateUserDirectoriesTreeA) createA;
    decltype(&SHLF_CreateUserDirectoriesTreeW) createW;
    decltype(&SHLF_UpdateUserDirectoriesTreeA) updateA;
    decltype(&SHLF_UpdateUserDirectoriesTreeW) updateW;
    decltype(&SHLF_WriteMainVersionFileA) versionFileA;
    decltype(&SHLF_WriteMainVersionFileW) versionFileW;
    decltype(&SHLF_VerifyMainVersionA) verifyMainA;
    decltype(&SHLF_WriteUserSetupInfoFileA) userSetupA;
    decltype(&SHLF_WriteUserSetupInfoFileW) userSetupW;
    decltype(&SHLF_CreateUserSystemFilesA) systemFilesA;
    decltype(&SHLF_CreateUserSystemFilesW) systemFilesW;
    decltype(&SHLF_CleanupDirsTo2025A) cleanupA;
    decltype(&SHLF_CleanupDirsTo2025W) cleanupW;
};

// Shared start for the tests that go through the exports. The install folder is set before init
// runs; a test that switches to another install folder has to repeat both steps in that order. If
// an assertion in SetUp fails, the test body is skipped, so the bodies can use the pointers in x
// without checking them.
class UserFolderTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        install = InstalledSystemFiles();
        SetInstalled(install);
        ASSERT_TRUE(lib.Loaded());
        ASSERT_EQ(x.init(), 1);
    }
    // The record of a main folder (created) in the scratch folder.
    SetupFoldersNVX Folders(const std::string& main, const std::string& show = "Gala")
    {
        // Makes the main folder but none below it; a test that needs sub-folders creates them
        // itself or calls createA.
        fs::create_directories(main);
        SetupFoldersNVX folders{};
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The export gives 0 on failure and a positive number on success.
        EXPECT_GT(x.constructA(&folders, show.c_str(), main.c_str()), 0);
        return folders;
    }
    ScratchDir scratch;
    std::string install;
    LoadedShowlift lib;
    // Has to stay below lib: members are constructed in the order they are declared, and this one
    // reads its pointers from lib.
    TreeExports x{lib};
};

TEST_F(UserFolderTree, TheRecordNamesEveryFolderOfTheTreeInBothForms)
{
    SetupFoldersNVX folders;
    // Filled with a non-zero pattern so that bytes the export leaves alone are noticed. On a
    // zeroed record the checks for zeros after the terminators would pass whatever the export did.
    std::memset(&folders, 0x77, sizeof folders);
    // 17 is the length of "/u/Shows/Gala.bvw": 2 for "/u", 6 for "/Shows", 5 for "/Gala" and 4 for
    // ".bvw". The W form is expected to return the same number, so it counts characters and not
    // bytes.
    EXPECT_EQ(x.constructA(&folders, "Gala", "/u"), 17);
    EXPECT_STREQ(folders.showFilePath, "/u/Shows/Gala.bvw");
    EXPECT_STREQ(folders.showSubFolderPath, "/u/Shows/Gala");
    EXPECT_STREQ(folders.lastBackupFolder, "/u/System/LastBackup");
    const char* expected[] = {"/u",
                              "/u/Shows",
                              "/u/System",
                              "/u/System/AutoSave",
                              "/u/System/Generic",
                              "/u/System/LastBackup",
                              "/u/System/WebRed",
                              "/u/System/ApplData",
                              "/u/Setup",
                              "Gala"};
    // Reads the slots by position, not by field name, which pins the order of the record's first
    // ten slots. WideFolders depends on this layout too.
    for (int slot = 0; slot < 10; ++slot)
        EXPECT_STREQ(reinterpret_cast<const char*>(&folders) + slot * SETUP_PATH_SIZE, expected[slot]) << slot;
    // Bytes after each terminator are zero.
    EXPECT_EQ(folders.userMainFolder[3], '\0');
    EXPECT_EQ(folders.showSubFolderPath[SETUP_PATH_SIZE - 1], '\0');

    SetupFoldersNVXW wide;
    std::memset(&wide, 0x77, sizeof wide);
    EXPECT_EQ(x.constructW(&wide, u"Gala", u"/u"), 17);
    const SetupFoldersNVXW widened = WideFolders(folders);
    // Compares whole records, including the space behind the strings, so the W form must clear its
    // slots just as the A form does.
    EXPECT_EQ(std::memcmp(&wide, &widened, sizeof wide), 0);

    // A path that does not fit its slot fails the whole record.
    const std::string longMain = "/" + std::string(250, 'm');
    // The main folder has 251 characters here, and "/Shows/Gala.bvw" adds 15 more, which makes 266
    // for the show file path.
    EXPECT_EQ(x.constructA(&folders, "Gala", longMain.c_str()), 0);
    const SetupFoldersNVX zero{};
    // The record still held the "/u" paths from the first call, so this also shows that a failure
    // wipes the old contents and leaves no half-built record behind.
    EXPECT_EQ(std::memcmp(&folders, &zero, sizeof zero), 0);
    EXPECT_EQ(x.constructW(&wide, u"Gala", Wide(longMain).c_str()), 0);
}

TEST_F(UserFolderTree, CreateMakesEightFoldersAndNineDesktopIniFilesAndAgainOnlyRewritesThem)
{
    const std::string main = scratch / "u";
    const SetupFoldersNVX folders = Folders(main);
    ASSERT_EQ(x.createA(&folders), 1);
    const std::string icons = install + "/QZRSRC.dll";
    struct Dressed {
        const char* folder;
        int icon;
        const char* tip;
    };
    // Icons 1 to 4 stand for the main, setup, shows and system folders; the folders below System
    // share its icon and tip. The empty folder name is the main folder itself.
    const Dressed dressed[] = {{"", 1, "Brevantor Main"},
                               {"/Setup", 2, "Brevantor Setup"},
                               {"/Shows", 3, "Brevantor Shows"},
                               {"/System", 4, "Brevantor System"},
                               {"/System/AutoSave", 4, "Brevantor System"},
                               {"/System/Generic", 4, "Brevantor System"},
                               {"/System/LastBackup", 4, "Brevantor System"},
                               {"/System/WebRed", 4, "Brevantor System"},
                               {"/System/ApplData", 4, "Brevantor System"}};
    for (const Dressed& d : dressed) {
        SCOPED_TRACE(d.folder);
        EXPECT_EQ(ReadText(main + d.folder + "/Desktop.ini"), IniText(icons, d.icon, d.tip));
    }
    const std::vector<std::string> tree = TreeOf(main);
    // There is one file more than there are folders because TreeOf leaves out the root, while the
    // root's own Desktop.ini is listed.
    EXPECT_EQ(tree.size(), 17u);  // eight folders, nine Desktop.ini files

    // Again: the same tree, the Desktop.ini files written anew, a show left alone; an existing
    // Desktop.ini of another case is the one rewritten.
    std::ofstream(main + "/Shows/Gala.bvw") << "show";
    // Renamed first and then filled with "old", so the checks can tell a rewritten file from an
    // untouched one, and a second file under the standard name would show up in the tree.
    fs::rename(main + "/Setup/Desktop.ini", main + "/Setup/desktop.INI");
    std::ofstream(main + "/Setup/desktop.INI") << "old";
    ASSERT_EQ(x.createA(&folders), 1);
    std::vector<std::string> again = TreeOf(main);
    // The show file is taken out of the new list, since the first tree did not have it. What
    // remains must match apart from the renamed Desktop.ini.
    again.erase(std::remove(again.begin(), again.end(), "Shows/Gala.bvw"), again.end());
    std::vector<std::string> expectedAgain = tree;
    std::replace(expectedAgain.begin(), expectedAgain.end(), std::string("Setup/Desktop.ini"),
                 std::string("Setup/desktop.INI"));
    // The vectors are compared element by element, so after the name is swapped the list is put
    // back into the order TreeOf produces.
    std::sort(expectedAgain.begin(), expectedAgain.end());
    EXPECT_EQ(again, expectedAgain);
    EXPECT_EQ(ReadText(main + "/Setup/desktop.INI"), IniText(icons, 2, "Brevantor Setup"));
    EXPECT_EQ(ReadText(main + "/Shows/Gala.bvw"), "show");

    // The W form makes the same tree.
    const std::string mainW = scratch / "w";
    const SetupFoldersNVX foldersW = Folders(mainW);
    const SetupFoldersNVXW wide = WideFolders(foldersW);
    ASSERT_EQ(x.createW(&wide), 1);
    EXPECT_EQ(TreeOf(mainW), tree);
}

// Update works in folder order and never creates a folder. WebRed is the one left out here:
// LastBackup, which comes before it, is dressed, and ApplData, which comes after it, is not,
// although it exists. Work done before the stop stays in place, and once the folder is there a new
// call completes the tree.
TEST_F(UserFolderTree, UpdateStopsAtTheFirstMissingFolder)
{
    const std::string main = scratch / "u";
    const SetupFoldersNVX folders = Folders(main);
    for (const char* sub :
         {"/Setup", "/Shows", "/System/AutoSave", "/System/Generic", "/System/LastBackup", "/System/ApplData"})
        fs::create_directories(main + sub);
    EXPECT_EQ(x.updateA(&folders), 0);
    EXPECT_TRUE(fs::exists(main + "/System/LastBackup/Desktop.ini"));
    EXPECT_FALSE(fs::exists(main + "/System/WebRed"));
    EXPECT_FALSE(fs::exists(main + "/System/ApplData/Desktop.ini"));
    const SetupFoldersNVXW wide = WideFolders(folders);
    EXPECT_EQ(x.updateW(&wide), 0);
    fs::create_directories(main + "/System/WebRed");
    EXPECT_EQ(x.updateA(&folders), 1);
    EXPECT_TRUE(fs::exists(main + "/System/ApplData/Desktop.ini"));
}

TEST_F(UserFolderTree, CleanupKeepsDesktopIniAndSubFoldersAndRemovesReadOnlyFilesAndLinksNotTargets)
{
    const std::string main = scratch / "u";
    const SetupFoldersNVX folders = Folders(main);
    ASSERT_EQ(x.createA(&folders), 1);
    std::ofstream(scratch / "target.txt") << "keep";
    // The five folders that cleanup empties. Each gets a plain file, a read-only file, a link and
    // a nested folder, so every kind of entry is tried in every one of them.
    for (const char* sub : {"", "/System", "/System/AutoSave", "/System/Generic", "/System/LastBackup"}) {
        const std::string folder = main + sub;
        std::ofstream(folder + "/old.bin") << "old";
        std::ofstream(folder + "/locked.bin") << "locked";
        chmod((folder + "/locked.bin").c_str(), 0444);
        fs::create_symlink(scratch / "target.txt", folder + "/link.txt");
        fs::create_directories(folder + "/kept/inner");
        std::ofstream(folder + "/kept/inner/file.bin") << "inner";
    }
    // Setup and WebRed are not among the cleaned folders, so files placed there must survive.
    std::ofstream(main + "/Setup/settings.bin") << "setup";
    std::ofstream(main + "/System/WebRed/page.html") << "web";
    ASSERT_EQ(x.cleanupA(&folders), 1);
    for (const char* sub : {"", "/System", "/System/AutoSave", "/System/Generic", "/System/LastBackup"}) {
        SCOPED_TRACE(sub);
        const std::string folder = main + sub;
        EXPECT_FALSE(fs::exists(folder + "/old.bin"));
        EXPECT_FALSE(fs::exists(folder + "/locked.bin"));
        // Asks about the link itself. fs::exists follows links and would answer for target.txt,
        // which is meant to stay, so it could not show whether the link is gone.
        EXPECT_FALSE(fs::is_symlink(folder + "/link.txt"));
        EXPECT_TRUE(fs::exists(folder + "/Desktop.ini"));
        EXPECT_EQ(ReadText(folder + "/kept/inner/file.bin"), "inner");
    }
    EXPECT_EQ(ReadText(scratch / "target.txt"), "keep");
    EXPECT_EQ(ReadText(main + "/Setup/settings.bin"), "setup");
    EXPECT_EQ(ReadText(main + "/System/WebRed/page.html"), "web");
    const SetupFoldersNVXW wide = WideFolders(folders);
    // Runs on the tree the A form has just emptied, which shows that finding nothing left to
    // remove counts as success.
    EXPECT_EQ(x.cleanupW(&wide), 1);
}

TEST_F(UserFolderTree, TheVersionFileAndTheUserSetupFileHoldTheirRecords)
{
    const std::string main = scratch / "u";
    const SetupFoldersNVX folders = Folders(main);
    fs::create_directories(main + "/Setup");
    ASSERT_NE(x.versionFileA(&folders), 0);
    EXPECT_EQ(x.verifyMainA(&folders), 1);
    ASSERT_EQ(x.userSetupA(&folders), 1);

    // Returns a file as one line of hex digits, two per byte, so the offsets and sizes below are
    // twice those in the file. With 1000 bytes to a line, the 56-byte and 184-byte records are not
    // split.
    const auto dump = [](const std::string& path) {
        auto run = RunCapturing({"/usr/bin/xxd", "-p", "-c", "1000", path});
        return run.out.substr(0, run.out.find('\n'));
    };
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Two bytes, low byte first, as the records store their numbers. The year 2025 is 0x07E9 and
    // gives "e907"; March gives "0300".
    const auto hex16 = [](int v) {
        char text[5];
        std::snprintf(text, sizeof text, "%02x%02x", v & 0xFF, (v >> 8) & 0xFF);
        return std::string(text);
    };
    // tm counts years from 1900 and months from 0, so both are shifted to calendar numbers. The
    // comparison ends at the month, because the finer parts of the time may move on between
    // writing the file and reading the clock.
    const std::string year = hex16(local.tm_year + 1900) + hex16(local.tm_mon + 1);

    const std::string version = dump(main + "/Setup/QZVER.bin");
    // 112 digits are 56 bytes: 32 for the title, 8 for the version text and 16 for the time.
    ASSERT_EQ(version.size(), 112u);
    // "[Brevantor Main Folder]", zero to 32, "4.3.5.1" and a terminator, then the local time.
    EXPECT_EQ(version.substr(0, 64), "5b42726576616e746f72204d61696e20466f6c6465725d000000000000000000");
    EXPECT_EQ(version.substr(64, 16), "342e332e352e3100");
    EXPECT_EQ(version.substr(80, 8), year);

    const std::string user = dump(main + "/Setup/UserSetup.bin");
    // 368 digits are 184 bytes: a 4-byte number 1, 16 bytes of time, the 8-byte version text from
    // byte 20, and 156 zero bytes from byte 28 to the end.
    ASSERT_EQ(user.size(), 368u);
    EXPECT_EQ(user.substr(0, 8), "01000000");
    EXPECT_EQ(user.substr(8, 8), year);
    EXPECT_EQ(user.substr(40, 16), "342e332e352e3100");
    EXPECT_EQ(user.substr(56), std::string(312, '0'));

    // The W forms write the same records.
    const SetupFoldersNVXW wide = WideFolders(folders);
    // Both files are removed first, so what is found afterwards must come from the W forms.
    fs::remove(main + "/Setup/QZVER.bin");
    fs::remove(main + "/Setup/UserSetup.bin");
    ASSERT_NE(x.versionFileW(&wide), 0);
    ASSERT_EQ(x.userSetupW(&wide), 1);
    // Stops at digit 80, which is byte 40, where the time begins. The two writes happen at
    // different moments and may differ from there on.
    EXPECT_EQ(dump(main + "/Setup/QZVER.bin").substr(0, 80), version.substr(0, 80));
    EXPECT_EQ(dump(main + "/Setup/UserSetup.bin").size(), 368u);

    // Without a Setup folder nothing is written.
    fs::remove_all(main + "/Setup");
    EXPECT_EQ(x.versionFileA(&folders), 0);
    EXPECT_EQ(x.userSetupA(&folders), 0);
}

// Unpacking replaces the contents of the Generic folder: a leftover show disappears while
// Desktop.ini stays. The unpacked files are then read back through the settings and show code,
// which proves more than their presence would.
TEST_F(UserFolderTree, SystemFilesUnpackIntoTheTreeAndTheGenericShowOpens)
{
    const std::string main = scratch / "u";
    const SetupFoldersNVX folders = Folders(main);
    ASSERT_EQ(x.createA(&folders), 1);
    std::ofstream(main + "/System/Generic/stale.bvw") << "stale";
    ASSERT_EQ(x.systemFilesA(&folders), 1);
    EXPECT_FALSE(fs::exists(main + "/System/Generic/stale.bvw"));
    EXPECT_TRUE(fs::exists(main + "/System/Generic/Desktop.ini"));
    EXPECT_EQ(fs::file_size(main + "/System/ApplData/ProgramSetup.bin"), PROGRAM_SETUP_2035_SIZE);
    EXPECT_TRUE(fs::exists(main + "/System/WebRed/WebRedirection.html"));
    // The Art-Net settings are the settings module's new record, not configured, and nothing of
    // the save that made them came along.
    ArtNetInitRecord artNet{};
    std::string error;
    ASSERT_TRUE(ReadArtNetInitFile(main + "/System/ApplData/" + ARTNET_INIT_FILE_NAME, artNet, error)) << error;
    ArtNetInitRecord expected = NewArtNetInitRecord();
    expected.mode = ARTNET_MODE_NOT_CONFIGURED;
    EXPECT_EQ(std::memcmp(&artNet, &expected, sizeof artNet), 0);
    for (const auto& entry : fs::directory_iterator(main + "/System/ApplData"))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();

    // The show works on tables that are allocated separately. They have to exist before
    // CreateEmptyShow ties them to the show, and the show has to be set up before ReadShowFile
    // fills it.
    ShowTableAreas areas{};
    ASSERT_TRUE(AllocateShowTableAreas(areas));
    auto show = std::make_unique<ShowObject>();
    InitShowObject(show.get());
    CreateEmptyShow(*show, areas, nullptr, CURRENT_VERSION);
    SetupFoldersNVX generic = folders;
    // ReadShowFile is given a record and a show name, so a copy of the record is made whose shows
    // folder is the Generic folder. The original stays unchanged for the W call below.
    std::strcpy(generic.showsFolder, folders.genericFolder);
    EXPECT_EQ(ReadShowFile(*show, generic, "[Generic]"), 1);
    EXPECT_STREQ(show->identity.showName, "[Generic]");
    // Detached before the areas are freed: the show object lives until the end of the test and
    // must not go on holding tables that are gone.
    DetachShowTables(*show);
    FreeShowTableAreas(areas);

    // The W form unpacks the same.
    const SetupFoldersNVXW wide = WideFolders(folders);
    EXPECT_EQ(x.systemFilesW(&wide), 1);
}

// Every file of a folder tree with its bytes, to tell whether anything changed.
std::map<std::string, std::vector<uint8_t>> Snapshot(const std::string& root)
{
    std::map<std::string, std::vector<uint8_t>> files;
    // Folders are entered with empty contents, so a folder that appears or vanishes changes the
    // map just as a changed file does.
    for (const std::string& path : TreeOf(root))
        files[path] = fs::is_directory(root + "/" + path) ? std::vector<uint8_t>{} : ReadBytes(root + "/" + path);
    return files;
}

TEST_F(UserFolderTree, AMissingArchiveFailsAndChangesNoFolder)
{
    // An install folder with ApplData.bin and WebRed.bin but no Generic.bin.
    const std::string partial = scratch / "install";
    fs::create_directories(partial);
    fs::copy_file(install + "/ApplData.bin", partial + "/ApplData.bin");
    fs::copy_file(install + "/WebRed.bin", partial + "/WebRed.bin");
    // The fixture has already initialized with the full install folder, so the library is
    // initialized again after the switch.
    SetInstalled(partial);
    ASSERT_EQ(x.init(), 1);
    const std::string main = scratch / "u";
    const SetupFoldersNVX folders = Folders(main);
    ASSERT_EQ(x.createA(&folders), 1);
    std::ofstream(main + "/System/Generic/stale.bvw") << "stale";
    // Taken after the stale file is written. Had Generic been cleared, or one of the two archives
    // that do exist been unpacked, before the missing one was noticed, the later snapshot would
    // differ.
    const auto before = Snapshot(main);
    EXPECT_EQ(x.systemFilesA(&folders), 0);
    EXPECT_TRUE(Snapshot(main) == before);
    EXPECT_TRUE(fs::exists(main + "/System/Generic/stale.bvw"));
}

// A damaged or crafted ApplData.bin in the install folder: the restore returns 0 and leaves every
// file of the user's ApplData (and the rest of the tree) byte for byte as it was.
TEST_F(UserFolderTree, ADamagedOrCraftedSystemArchiveChangesNothing)
{
    const std::string main = scratch / "u";
    const SetupFoldersNVX folders = Folders(main);
    ASSERT_EQ(x.createA(&folders), 1);
    ASSERT_EQ(x.systemFilesA(&folders), 1);
    // Files that stand for the user's own state in ApplData. They are written after the good
    // restore and before the snapshot, so a refused archive that overwrote or removed them would
    // be caught.
    std::ofstream(main + "/System/ApplData/NetworkSetup.bin") << std::string(12396, '\x01');
    std::ofstream(main + "/System/ApplData/DmxDevDetect.bin") << "detected";
    const auto before = Snapshot(main);

    // Writes a well-formed archive of three files. Two rows append code that damages it
    // afterwards, so the cut is the single thing wrong with those archives.
    const std::string good = "import zipfile, sys\n"
                             "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                             "z.writestr('ProgramSetup.bin', b'P' * 3964)\n"
                             "z.writestr('ArtNetInit.bin', b'A' * 1024)\n"
                             "z.writestr('sACNInit.bin', b'S' * 576)\n"
                             "z.close()\n";
    // In the CRC row the data is stored uncompressed, so a byte of ProgramSetup.bin can be changed
    // in place while its recorded checksum stays; the intact ArtNetInit.bin comes first and must
    // not be written either. The overlap row sets the last directory entry's local header offset,
    // at bytes 42 to 45, to 0, so both entries point at the first item's data. The large row
    // writes 1024 blocks of 1 MiB of zeros, which compress to about a thousandth of their size.
    const struct {
        const char* name;
        std::string script;  // writes sys.argv[1]
        // Looked for as a part of the error output. Null means that the result 0 and the unchanged
        // tree are enough, whatever the message says.
        const char* reason;  // what the refusal says, when it must come before any unpacking
    } rows[] = {
        {"a bad CRC",
         "import zipfile, sys\n"
         "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED)\n"
         "z.writestr('ArtNetInit.bin', b'A' * 1024)\nz.writestr('ProgramSetup.bin', b'P' * 3964)\nz.close()\n"
         "b = bytearray(open(sys.argv[1], 'rb').read())\n"
         "i = b.index(b'P' * 100)\nb[i + 50] = 0x51\nopen(sys.argv[1], 'wb').write(b)\n",
         "CRC"},
        {"a truncated archive",
         good + "b = open(sys.argv[1], 'rb').read()\nopen(sys.argv[1], 'wb').write(b[:len(b) - 40])\n", nullptr},
        {"entries cut short before the directory",
         good + "b = bytearray(open(sys.argv[1], 'rb').read())\n"
                "d = b.index(b'PK\\x01\\x02')\nopen(sys.argv[1], 'wb').write(b[:60] + b[d:])\n",
         nullptr},
        {"overlapping entries",
         "import zipfile, sys, struct\n"
         "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED)\n"
         "z.writestr('ArtNetInit.bin', b'A' * 1024)\nz.writestr('ArtNetInit.bix', b'A' * 1024)\nz.close()\n"
         "b = bytearray(open(sys.argv[1], 'rb').read())\n"
         "d = b.rindex(b'PK\\x01\\x02')\nb[d + 42:d + 46] = struct.pack('<I', 0)\n"
         "open(sys.argv[1], 'wb').write(b)\n",
         nullptr},
        {"100,000 entries",
         "import zipfile, sys\n"
         "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
         "for i in range(100000): z.writestr('f%d' % i, '')\n"
         "z.close()\n",
         "entries"},
        {"a link entry",
         "import zipfile, sys\n"
         "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
         "z.writestr('ProgramSetup.bin', b'P' * 3964)\n"
         "l = zipfile.ZipInfo('DMXinit.bin')\nl.create_system = 3\nl.external_attr = 0o120777 << 16\n"
         "z.writestr(l, '/etc/passwd')\nz.close()\n",
         "link"},
        {"a 1 GiB bomb in 1 MB",
         "import zipfile, sys\n"
         "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
         "z.writestr('ArtNetInit.bin', b'A' * 1024)\n"
         "with z.open('ProgramSetup.bin', 'w', force_zip64=True) as f:\n"
         "    c = bytes(1 << 20)\n"
         "    for i in range(1024): f.write(c)\n"
         "z.close()\n",
         "times its size"},
    };
    const std::string crafted = scratch / "install";
    fs::create_directories(crafted);
    // Generic and WebRed are the good archives, so a failure can be blamed on ApplData.bin, which
    // the rows below write one after another, each replacing the last.
    fs::copy_file(install + "/Generic.bin", crafted + "/Generic.bin");
    fs::copy_file(install + "/WebRed.bin", crafted + "/WebRed.bin");
    SetInstalled(crafted);
    ASSERT_EQ(x.init(), 1);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(RunCapturing({"/usr/bin/env", "python3", "-c", row.script, crafted + "/ApplData.bin"}).exitCode, 0);
        // A capture has to be ended by GetCapturedStderr before the next one starts, so the two
        // calls stay together inside the loop.
        testing::internal::CaptureStderr();
        EXPECT_EQ(x.systemFilesA(&folders), 0);
        const std::string said = testing::internal::GetCapturedStderr();
        if (row.reason) {
            EXPECT_NE(said.find(row.reason), std::string::npos) << said;
        }
        // Compared with the one snapshot from before the loop, so changes made by an earlier row
        // would also show.
        EXPECT_TRUE(Snapshot(main) == before);
    }
}

// Unsafe names are rewritten, not refused: "../escape.txt" loses its step up, "/abs/x.txt" its
// leading slash and "C:\win.txt" its drive, and the call still succeeds. A link entry has no such
// harmless form and makes the call fail.
TEST_F(UserFolderTree, UnpackingKeepsEveryItemInsideItsFolder)
{
    const std::string archive = scratch / "crafted.bin";
    const std::string script = "import zipfile, sys\n"
                               "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                               "z.writestr('../escape.txt', 'a')\n"
                               "z.writestr('/abs/x.txt', 'b')\n"
                               "z.writestr('C:\\\\win.txt', 'c')\n"
                               "z.close()\n";
    ASSERT_EQ(RunCapturing({"/usr/bin/env", "python3", "-c", script, archive}).exitCode, 0);
    const std::string target = scratch / "target";
    fs::create_directories(target);
    EXPECT_EQ(UnzipArchiveToFolder(archive, target), 1);
    EXPECT_EQ(ReadText(target + "/escape.txt"), "a");
    EXPECT_EQ(ReadText(target + "/abs/x.txt"), "b");
    EXPECT_EQ(ReadText(target + "/win.txt"), "c");
    EXPECT_FALSE(fs::exists(scratch / "escape.txt"));

    const std::string linked = scratch / "linked.bin";
    // Marks the item as a Unix symbolic link: system 3 is Unix, and the upper 16 bits of the
    // attributes hold the file mode, whose 0o120000 part means a link. The item's data is the
    // link's target.
    const std::string linkScript =
        "import zipfile, sys\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
        "l = zipfile.ZipInfo('link')\nl.create_system = 3\nl.external_attr = 0o120777 << 16\n"
        "z.writestr(l, '/etc/passwd')\n"
        "z.close()\n";
    ASSERT_EQ(RunCapturing({"/usr/bin/env", "python3", "-c", linkScript, linked}).exitCode, 0);
    EXPECT_EQ(UnzipArchiveToFolder(linked, target), 0);
    EXPECT_FALSE(fs::exists(target + "/link"));
    // Needed next to the check above: fs::exists follows a link and would also say false for one
    // whose target is missing.
    EXPECT_FALSE(fs::is_symlink(target + "/link"));
    EXPECT_EQ(UnzipArchiveToFolder(scratch / "missing.bin", target), 0);
}

// Builds an older tree in which Shows/Old holds a SysIdent.bin and Shows/Plain does not.
// RefreshOldUserTree takes no argument, so the tree is named by UserMainFolder in the registry
// store, which must be written before the step runs.
class UpgradeSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetInstalled(InstalledSystemFiles());
        ASSERT_EQ(SHLF_InitializeA(), 1);
        platform::RegistryStore::CreateKey(platform::RegHive::CurrentUser,
                                           "Software\\Kelmarin\\Brevantor\\CurrentVersion");
        platform::RegistryStore::WriteValue(platform::RegHive::CurrentUser,
                                            "Software\\Kelmarin\\Brevantor\\CurrentVersion", "UserMainFolder",
                                            platform::RegValue::FromString(main));
        for (const char* sub :
             {"/Shows/Old", "/Shows/Plain", "/System/AutoSave", "/System/Generic", "/System/LastBackup"})
            fs::create_directories(main + sub);
        std::ofstream(main + "/Shows/Old/SysIdent.bin") << "ident";
    }
    ScratchDir scratch;
    // Initialized from scratch, so it has to be declared after it.
    std::string main = scratch / "old";
};

// The old version file sits directly in the main folder here, while the current tree keeps its own
// in Setup. With it present, the tree gets the earlier icons: 12 where createA gives the main
// folder 1, 9 where Shows gets 3, and 15 where System gets 4.
TEST_F(UpgradeSteps, StepDDressesAnOldTreeWithTheIconsOfItsTime)
{
    std::ofstream(main + "/QZVER.bin") << "old version file";
    ASSERT_EQ(RefreshOldUserTree(), 1);
    const std::string icons = InstalledSystemFiles() + "/QZRSRC.dll";
    EXPECT_EQ(ReadText(main + "/Desktop.ini"), IniText(icons, 12, "Brevantor Main Folder"));
    EXPECT_EQ(ReadText(main + "/Shows/Desktop.ini"), IniText(icons, 9, "Brevantor System Folder"));
    EXPECT_EQ(ReadText(main + "/Shows/Old/Desktop.ini"), IniText(icons, 9, "Brevantor System Folder"));
    // A sub-folder of Shows counts as a show folder by its SysIdent.bin, so Plain is passed over
    // without making the step fail.
    EXPECT_FALSE(fs::exists(main + "/Shows/Plain/Desktop.ini"));
    for (const char* sub : {"/System", "/System/AutoSave", "/System/Generic", "/System/LastBackup"})
        EXPECT_EQ(ReadText(main + sub + "/Desktop.ini"), IniText(icons, 15, "Brevantor Show")) << sub;
}

TEST_F(UpgradeSteps, StepDWithoutTheOldVersionFileDoesNothingAndStepADressesAShowFolder)
{
    // Returns 1 although nothing is done, so a tree without the old version file does not look
    // like a failed upgrade to the caller.
    EXPECT_EQ(RefreshOldUserTree(), 1);
    EXPECT_FALSE(fs::exists(main + "/Desktop.ini"));
    EXPECT_EQ(WriteShowFolderDesktopIni(main + "/Shows/Old"), 1);
    EXPECT_EQ(ReadText(main + "/Shows/Old/Desktop.ini"),
              IniText(InstalledSystemFiles() + "/QZRSRC.dll", 3, "Brevantor Shows"));
    // A missing folder is a failure for step A, unlike the missing version file for step D.
    EXPECT_EQ(WriteShowFolderDesktopIni(main + "/Shows/Missing"), 0);
}

}  // namespace
}  // namespace showlift_test
