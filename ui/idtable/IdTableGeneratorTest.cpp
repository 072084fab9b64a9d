// The id-table generator refuses every clash that would make a name or a number mean two things,
// and writes one constant per name for a sound table. It runs as the build runs it.
#include <algorithm>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "platform/testsupport/OutputFilesRun.h"

namespace {

namespace fs = std::filesystem;

// Runs the built generator as a separate process on small tables and checks its exit code, error
// text and generated files. The fixture gives each test a folder of its own, and Run writes the
// table there, starts the program and reads back whatever it left as an Outcome. One test follows
// a sound table into the header and source, the parameterised one takes a list of broken tables
// with a fragment of the expected message, and the last shows that a declared clash passes.
struct Outcome {
    int exitCode = -1;
    std::string errors;
    std::string header;
    std::string source;
};

class IdTableGenerator : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A parameterised test's name holds a '/': one folder level, so that TearDown removes it all.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        // The process number and the test's name keep test processes running at the same time out
        // of each other's folders.
        m_dir = fs::temp_directory_path() / ("brv-idtable-" + std::to_string(getpid()) + "-" + name);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    Outcome Run(const std::string& table)
    {
        fs::path in = m_dir / "Test.ids", header = m_dir / "TestIds.h", source = m_dir / "TestIds.cpp",
                 errors = m_dir / "errors.txt";
        // The unnamed stream closes at the end of this statement, so the table is on disk before
        // the generator starts.
        std::ofstream(in) << table;
        Outcome o;
        const int code = platform::test::RunWithOutputFiles(
            {IDTABLE_GENERATOR, in.string(), header.string(), source.string(), "test/TestIds.h"}, {},
            (m_dir / "output.txt").string(), errors.string(), 60000);
        // Anything outside 0 to 127 becomes -1, so a run that did not end with an ordinary exit
        // code cannot pass for a refusal, which is 1.
        o.exitCode = code >= 0 && code < 128 ? code : -1;
        o.errors = Read(errors);
        o.header = Read(header);
        o.source = Read(source);
        return o;
    }

    // A file that does not exist reads as an empty text. That is the case for the header and
    // source of a refused table, as the generator writes neither.
    static std::string Read(const fs::path& p)
    {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path m_dir;
};

const char* const kHead = "namespace test\nfunction Table\nfont \"Microsoft Sans Serif\" {8 9 10 11}\n";

TEST_F(IdTableGenerator, SoundTableGivesOneConstantPerNameAndTheTemplatesOfEveryClass)
{
    Outcome o = Run(std::string(kHead) + "bitmap IDB_LOGO={10 11 12 13} entry=0 size=16x16@24\n"
                                         "dialog IDD_ASK=100 entry=0 style=popup|caption size=120,40 caption=\"Ask\"\n"
                                         "  text    -             4 4 80 10 visible \"Sure ?\"\n"
                                         "  picture IDC_SIGN=1000 90 4 {24 24 24 26} 24 visible image=IDB_LOGO\n"
                                         "  defbutton IDOK        4 20 40 14 visible \"OK\"\n"
                                         "dialog IDD_ASK_AGAIN=101 entry=1 style=popup size=120,40 controls=IDD_ASK\n"
                                         "dialog IDD_OTHER=102 style=popup size=60,20\n"
                                         "  text    IDC_SIGN      4 4 20 10 visible\n");
    ASSERT_EQ(o.exitCode, 0) << o.errors;
    EXPECT_NE(o.header.find("inline constexpr int32_t IDD_ASK = 100;"), std::string::npos) << o.header;
    EXPECT_NE(o.header.find("inline constexpr int32_t IDB_LOGO[ui::kSizeClasses] = {10, 11, 12, 13};"),
              std::string::npos);
    EXPECT_NE(o.header.find("inline constexpr int IDD_ASK_AGAIN_ENTRY = 1;"), std::string::npos);
    // A control reused in a second dialog is still one constant.
    std::size_t first = o.header.find("IDC_SIGN =");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(o.header.find("IDC_SIGN =", first + 1), std::string::npos);
    // IDOK belongs to ui and is only referred to, so the header must not define it again.
    EXPECT_EQ(o.header.find("IDOK"), std::string::npos);
    // The class that differs gets its own control array, with its own picture.
    EXPECT_NE(o.source.find("{ui::ControlKind::Picture, IDC_SIGN, 90, 4, 26, 24, 0x1, nullptr, 13}"), std::string::npos)
        << o.source;
    EXPECT_NE(o.source.find("{ui::ControlKind::DefPushButton, ui::IDOK, 4, 20, 40, 14, 0x1, \"OK\", 0}"),
              std::string::npos);
}

struct BadTable {
    const char* what;
    const char* body;
    const char* error;
};

// gtest finds this by its type and prints the description when a case fails, in place of the
// struct's raw bytes.
void PrintTo(const BadTable& t, std::ostream* os)
{
    *os << t.what;
}

class IdTableRefusal : public IdTableGenerator, public ::testing::WithParamInterface<BadTable> {};

TEST_P(IdTableRefusal, RefusesTheTableAndSaysWhy)
{
    Outcome o = Run(std::string(kHead) + GetParam().body);
    // Both checks are needed: 1 alone could come from another fault in the table, and the fragment
    // shows that the intended rule refused it.
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_NE(o.errors.find(GetParam().error), std::string::npos) << o.errors;
}

// The generator stops at the first fault it meets, so each body should hold only the one under
// test.
const BadTable kBadTables[] = {
    {"a dialog number reused as a control of another kind",
     "dialog IDD_SETUP=17000 style=popup size=10,10\n  slider IDC_RATE=17000 0 0 5 5 visible\n",
     "number 17000 is shared by IDC_RATE (control) and IDD_SETUP (dialog)"},
    {"a bitmap and an icon with one number", "bitmap IDB_A=5 size=1x1@24\nicon IDI_A=5 size=1x1@24\n",
     "number 5 is shared by"},
    {"one name with two numbers",
     "dialog IDD_A=1 style=popup size=10,10\n  edit IDC_X=10 0 0 5 5 visible\n"
     "dialog IDD_B=2 style=popup size=10,10\n  edit IDC_X=11 0 0 5 5 visible\n",
     "'IDC_X' is defined twice with different numbers"},
    {"two dialogs with one number", "dialog IDD_A=7 style=popup size=1,1\ndialog IDD_B=7 style=popup size=1,1\n",
     "dialog number 7 is both IDD_A and IDD_B"},
    {"one control twice in a dialog",
     "dialog IDD_A=1 style=popup size=10,10\n  edit IDC_X=10 0 0 5 5 visible\n  edit IDC_Y=10 0 6 5 5 visible\n",
     "control 10 twice in dialog IDD_A"},
    {"a name of the wrong kind", "dialog IDC_A=1 style=popup size=1,1\n", "a dialog name starts with IDD_"},
    {"a name used before it is defined", "dialog IDD_A=1 style=popup size=10,10\n  edit IDC_X 0 0 5 5 visible\n",
     "'IDC_X' is not defined"},
    {"a shared line without its reason", "shared 5 \"\"\n", "needs its reason"},
    {"a shared line for a number one kind uses", "shared 5 \"no\"\ndialog IDD_A=5 style=popup size=1,1\n",
     "only one kind uses it"},
    {"two entries in one table", "icon IDI_A=1 entry=3 size=1x1@24\nicon IDI_B=2 entry=3 size=1x1@24\n",
     "icon entry 3 twice"},
    {"an unknown style word", "dialog IDD_A=1 style=popup|glow size=1,1\n", "unknown style word 'glow'"},
};

INSTANTIATE_TEST_SUITE_P(Clashes, IdTableRefusal, ::testing::ValuesIn(kBadTables), [](const auto& info) {
    // gtest allows only letters, digits and underscores in a parameter name and wants each to be
    // unique, so two descriptions must not differ in punctuation alone.
    std::string name;
    for (const char* c = info.param.what; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

TEST_F(IdTableGenerator, DeclaredSharingIsAccepted)
{
    // The same dialog and slider as in the first refused table; only the "shared" line makes the
    // difference.
    Outcome o = Run(std::string(kHead) +
                    "shared 17000 \"the setup dialog numbers its first slider after itself\"\n"
                    "dialog IDD_SETUP=17000 style=popup size=10,10\n  slider IDC_RATE=17000 0 0 5 5 visible\n");
    EXPECT_EQ(o.exitCode, 0) << o.errors;
}

}  // namespace
