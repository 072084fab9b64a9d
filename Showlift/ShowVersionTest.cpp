/*
 * Checks how shows are recognized and how their versions are judged, on files and folders made in
 * a scratch directory. A table of cases drives the first test: each row builds a show, then the
 * code linked into the test and the exports of a loaded library are asked about it and compared
 * with the row. The linked code and the library are each initialized before they are asked. The
 * fixture tests after it cover the wide identity, paths with no narrow form, and the main folder's
 * version file.
 */
#include "Showlift/ShowliftFrame.h"
#include "Showlift/ShowliftTestSupport.h"

#include <functional>

namespace showlift_test {
namespace {

namespace fs = std::filesystem;

// The exports of one form, found by name in a freshly loaded library.
struct VersionExports {
    // Each export is looked up by its text name, while decltype takes the type from the header's
    // declaration. A changed signature therefore reaches the pointer types by itself, but a
    // renamed export needs its string changed as well.
    explicit VersionExports(const LoadedShowlift& lib)
        : initA(lib.Get<decltype(&SHLF_InitializeA)>("SHLF_InitializeA")),
          verifyA(lib.Get<decltype(&SHLF_VerifyShowVersionA)>("SHLF_VerifyShowVersionA")),
          verifyW(lib.Get<decltype(&SHLF_VerifyShowVersionW)>("SHLF_VerifyShowVersionW")),
          remoteA(lib.Get<decltype(&SHLF_VerifyRemoteShowVersionA)>("SHLF_VerifyRemoteShowVersionA")),
          remoteW(lib.Get<decltype(&SHLF_VerifyRemoteShowVersionW)>("SHLF_VerifyRemoteShowVersionW")),
          identA(lib.Get<decltype(&SHLF_GetShowSYSIDENTA)>("SHLF_GetShowSYSIDENTA")),
          identW(lib.Get<decltype(&SHLF_GetShowSYSIDENTW)>("SHLF_GetShowSYSIDENTW")),
          mainA(lib.Get<decltype(&SHLF_VerifyMainVersionA)>("SHLF_VerifyMainVersionA")),
          mainW(lib.Get<decltype(&SHLF_VerifyMainVersionW)>("SHLF_VerifyMainVersionW"))
    {
    }
    decltype(&SHLF_InitializeA) initA;
    decltype(&SHLF_VerifyShowVersionA) verifyA;
    decltype(&SHLF_VerifyShowVersionW) verifyW;
    decltype(&SHLF_VerifyRemoteShowVersionA) remoteA;
    decltype(&SHLF_VerifyRemoteShowVersionW) remoteW;
    decltype(&SHLF_GetShowSYSIDENTA) identA;
    decltype(&SHLF_GetShowSYSIDENTW) identW;
    decltype(&SHLF_VerifyMainVersionA) mainA;
    decltype(&SHLF_VerifyMainVersionW) mainW;
};

// Rows fill this by position, and the last five members are all int, so swapping two of them would
// compile and quietly change what each row expects.
struct VersionCase {
    const char* description;
    std::function<void(const std::string& shows)> make;  // builds the show "X" in shows
    // Used for the kind, the index and the remote check. The verify and ident checks ask for X.bvw
    // whatever stands here.
    const char* name;                                    // as the dispatcher passes it
    int kind;
    int index;
    int remote;
    int verify;  // of shows/X.bvw
    int ident;   // SHLF_GetShowSYSIDENTA of shows/X.bvw
};

// A size below sizeof(SysIdent) writes a truncated identity; a larger one would read past ident.
void IdentFile(const std::string& folder, const SysIdent& ident, std::size_t size = sizeof(SysIdent))
{
    fs::create_directories(folder);
    WriteBytes(folder + "/SysIdent.bin", &ident, size);
}

const VersionCase VERSION_CASES[] = {
    {"older known show file",
     [](const std::string& s) { WriteShowHead(s + "/X.bvw", MakeIdent("BrevantorShow", "2.0.4.5")); }, "X",
     SHOW_KIND_FILE, 21, 1, 0, 1},
    {"current show file",
     [](const std::string& s) { WriteShowHead(s + "/X.bvw", MakeIdent("BrevantorShow", CURRENT_VERSION)); }, "X",
     SHOW_KIND_FILE, 23, 1, 1, 1},
    {"extension of the name is dropped",
     [](const std::string& s) { WriteShowHead(s + "/X.bvw", MakeIdent("BrevantorShow", "1.6.0.0")); }, "X.old",
     SHOW_KIND_FILE, 0, 1, 0, 1},
    {"version with a trailing blank",
     [](const std::string& s) { WriteShowHead(s + "/X.bvw", MakeIdent("BrevantorShow", "2.0.4.5 ")); }, "X",
     SHOW_KIND_FILE, -1, 0, 0, 1},
    {"version the table does not know",
     [](const std::string& s) { WriteShowHead(s + "/X.bvw", MakeIdent("BrevantorShow", "9.9.9.9")); }, "X",
     SHOW_KIND_FILE, -1, 0, 0, 1},
    {"show file with a folder ident",
     [](const std::string& s) { WriteShowHead(s + "/X.bvw", MakeIdent("BrevantorDir", CURRENT_VERSION)); }, "X",
     SHOW_KIND_FILE, -1, 0, 0, 1},
    {"first header of another name",
     [](const std::string& s) {
         // Just the last letter of the marker differs, so the whole name has to be compared for
         // this row to fail as expected.
         WriteShowHead(s + "/X.bvw", MakeIdent("BrevantorShow", CURRENT_VERSION), "BEGIN BrevantorShowFilf");
     },
     "X", SHOW_KIND_FILE, -1, 0, 0, 0},
    {"read-only show file",
     [](const std::string& s) {
         // Written first and made read-only afterwards. The content is valid and current, so the
         // missing write permission is the one reason for refusal.
         WriteShowHead(s + "/X.bvw", MakeIdent("BrevantorShow", CURRENT_VERSION));
         chmod((s + "/X.bvw").c_str(), 0444);
     },
     "X", SHOW_KIND_FILE, -1, 0, 0, 0},
    {"short show file", [](const std::string& s) { WriteBytes(s + "/X.bvw", "BEGIN", 5); }, "X", SHOW_KIND_FILE, -1, 0,
     0, 0},
    {"old show folder", [](const std::string& s) { IdentFile(s + "/X", MakeIdent("BrevantorDir", "1.9.0.5")); }, "X",
     SHOW_KIND_FOLDER, 6, 1, 0, 0},
    {"folder ident of 371 bytes beside a current file",
     [](const std::string& s) {
         // One byte short, so the folder is not a show, yet it still hides the file beside it:
         // kind none, index -1 and remote 0. verify and ident are 1 because they name X.bvw
         // directly.
         IdentFile(s + "/X", MakeIdent("BrevantorDir", "1.9.0.5"), sizeof(SysIdent) - 1);
         WriteShowHead(s + "/X.bvw", MakeIdent("BrevantorShow", CURRENT_VERSION));
     },
     "X", SHOW_KIND_NONE, -1, 0, 1, 1},
    {"folder ident of 372 bytes beside a current file",
     [](const std::string& s) {
         IdentFile(s + "/X", MakeIdent("BrevantorDir", "2.0.0.3"));
         WriteShowHead(s + "/X.bvw", MakeIdent("BrevantorShow", CURRENT_VERSION));
     },
     "X", SHOW_KIND_FOLDER, 10, 1, 1, 1},
    {"old show folder with a show-file ident",
     [](const std::string& s) { IdentFile(s + "/X", MakeIdent("BrevantorShow", "1.9.0.5")); }, "X", SHOW_KIND_FOLDER,
     -1, 0, 0, 0},
    {"folder ident that is itself a folder",
     [](const std::string& s) { fs::create_directories(s + "/X/SysIdent.bin"); }, "X", SHOW_KIND_NONE, -1, 0, 0, 0},
    {"unterminated ident",
     [](const std::string& s) { WriteShowHead(s + "/X.bvw", MakeIdent("BrevantorShow\1\1\1", CURRENT_VERSION)); }, "X",
     SHOW_KIND_FILE, -1, 0, 0, 1},
    {"nothing there", [](const std::string&) {}, "X", SHOW_KIND_NONE, -1, 0, 0, 0},
};

// googletest makes a new fixture object for each case, so each case has its own scratch member and
// starts without another row's files.
class ShowVersionChecks : public ::testing::TestWithParam<VersionCase> {
protected:
    void SetUp() override { SetInstalled(scratch / "install"); }
    ScratchDir scratch;
};

TEST_P(ShowVersionChecks, KindIndexAndEveryExportAgreeInBothForms)
{
    const VersionCase& c = GetParam();
    const std::string shows = scratch / "Shows";
    fs::create_directories(shows);
    // Builds the row's show, so the shows folder has to exist by now.
    c.make(shows);

    // The dispatcher's view, through the code linked into this test.
    ASSERT_EQ(SHLF_InitializeA(), 1);
    // Zeroed, so the folders other than showsFolder are empty.
    SetupFoldersNVX folders{};
    std::strcpy(folders.showsFolder, shows.c_str());
    EXPECT_EQ(DetectShowKind(folders, c.name), c.kind);
    EXPECT_EQ(GetShowVersionIndex(folders, c.name), c.index);

    LoadedShowlift lib;
    ASSERT_TRUE(lib.Loaded());
    VersionExports x(lib);
    // The library is initialized through its own export, in addition to the call made above for
    // the linked code.
    ASSERT_EQ(x.initA(), 1);
    // The row's name is appended unchanged, so for "X.old" the export has to drop the extension
    // itself.
    const std::string remote = shows + "/" + c.name;
    const std::string file = shows + "/X.bvw";
    EXPECT_EQ(x.remoteA(remote.c_str()), c.remote);
    EXPECT_EQ(x.remoteW(Wide(remote).c_str()), c.remote);
    // Compared as zero or not zero, while the remote checks above demand the exact value.
    EXPECT_EQ(x.verifyA(file.c_str()) != 0, c.verify != 0);
    EXPECT_EQ(x.verifyW(Wide(file).c_str()) != 0, c.verify != 0);
    SysIdent ident{};
    SysIdentW identW{};
    EXPECT_EQ(x.identA(file.c_str(), &ident) != 0, c.ident != 0);
    EXPECT_EQ(x.identW(Wide(file).c_str(), &identW) != 0, c.ident != 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShowVersionChecks, ::testing::ValuesIn(VERSION_CASES),
                         [](const ::testing::TestParamInfo<VersionCase>& info) {
                             // googletest allows letters, digits and underscores in these names,
                             // so other characters become underscores. Descriptions must still
                             // differ after that, since names have to be unique.
                             std::string name = info.param.description;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

class ShowliftIdentity : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so the tests below can call
    // the exports without checking again.
    void SetUp() override
    {
        SetInstalled(scratch / "install");
        ASSERT_TRUE(lib.Loaded());
        ASSERT_EQ(x.initA(), 1);
    }
    ScratchDir scratch;
    // Must be declared before x, which is built from it; members are initialized in the order of
    // their declaration.
    LoadedShowlift lib;
    VersionExports x{lib};
};

TEST_F(ShowliftIdentity, TheWideIdentityHoldsEveryFieldAndLeavesTheBytesAfterEachText)
{
    const std::string file = scratch / "Gala.bvw";
    // \xE9 is an accented e in Windows-1252, so the name shows whether widening maps the character
    // or just passes the byte along in some other encoding.
    const SysIdent written = MakeIdent("BrevantorShow", "2.0.4.5", "Gala \xE9t\xE9");
    WriteShowHead(file, written);
    SysIdent narrow{};
    ASSERT_EQ(x.identA(file.c_str(), &narrow), 1);
    EXPECT_EQ(std::memcmp(&narrow, &written, sizeof written), 0);

    SysIdentW wide;
    // Filled with a known byte so that a write behind a text's terminator shows up.
    std::memset(&wide, 0xAB, sizeof wide);
    ASSERT_EQ(x.identW(Wide(file).c_str(), &wide), 1);
    EXPECT_EQ(std::u16string(wide.ident), u"BrevantorShow");
    // "BrevantorShow" has 13 characters and its terminator is at 13, so 14 is the first element
    // that must keep the fill.
    EXPECT_EQ(wide.ident[14], char16_t(0xABAB));
    EXPECT_EQ(std::u16string(wide.versionText), u"2.0.4.5");
    EXPECT_EQ(std::u16string(wide.showName), u"Gala \u00E9t\u00E9");
    EXPECT_EQ(wide.reserved, 0x01020304);
    EXPECT_EQ(std::u16string(wide.comment), u"Premi\u00E8re");
    // One comparison covers created, lastModified and lastUsed, which relies on the three lying
    // next to each other in both structs.
    EXPECT_EQ(std::memcmp(&wide.created, &written.created, 3 * sizeof(SystemTime)), 0);
}

TEST_F(ShowliftIdentity, AWidePathWithoutAWindows1252FormIsTheEmptyPath)
{
    const std::u16string snowman = Wide(scratch.Path()) + u"/\u2603.bvw";
    // The file really exists under its UTF-8 name and holds a current identity, so the failures
    // below come from the path conversion and not from a missing show.
    WriteShowHead(scratch / "\xE2\x98\x83.bvw", MakeIdent("BrevantorShow", CURRENT_VERSION));
    SysIdentW wide{};
    EXPECT_EQ(x.verifyW(snowman.c_str()), x.verifyA(""));
    EXPECT_EQ(x.identW(snowman.c_str(), &wide), 0);
    EXPECT_EQ(x.remoteW(snowman.c_str()), 0);
}

TEST_F(ShowliftIdentity, MainVersionPassesOnlyTheCurrentVersionUnderItsMark)
{
    struct Row {
        const char* mark;
        const char* version;
        std::size_t size;
        int expected;
    };
    // Each failing row differs from the first in one thing: the version, the letter case of the
    // mark, or a file one byte shorter than the 56-byte record.
    const Row rows[] = {
        {"[Brevantor Main Folder]", CURRENT_VERSION, 56, 1},
        {"[Brevantor Main Folder]", "3.0.5.1", 56, 0},
        {"[Brevantor main folder]", CURRENT_VERSION, 56, 0},
        {"[Brevantor Main Folder]", CURRENT_VERSION, 55, 0},
    };
    const std::string setup = scratch / "Setup";
    fs::create_directories(setup);
    SetupFoldersNVX folders{};
    std::strcpy(folders.setupFolder, setup.c_str());
    SetupFoldersNVXW wide{};
    const std::u16string wideSetup = Wide(setup);
    // Copies the path without a terminator; the zeroed struct supplies it. Index 8 is the setup
    // folder, matching setupFolder in the narrow struct.
    std::copy(wideSetup.begin(), wideSetup.end(), wide.paths[8]);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.version) + " " + row.mark);
        MainVersionFile record{};
        std::strcpy(record.mark, row.mark);
        std::strcpy(record.versionText, row.version);
        // Replaces the previous row's file, so both forms are asked about the same bytes.
        WriteBytes(setup + "/QZVER.bin", &record, row.size);
        EXPECT_EQ(x.mainA(&folders), row.expected);
        EXPECT_EQ(x.mainW(&wide), row.expected);
    }
    // With no version file at all the answer is 0, like a failed match.
    fs::remove(setup + "/QZVER.bin");
    EXPECT_EQ(x.mainA(&folders), 0);
}

}  // namespace
}  // namespace showlift_test
