// progsetup run as the run command and the tests run it: a separate program over a settings file
// of this test.
#include "console/records/ProgramSetupRecords.h"
#include "engines/common/TestFolders.h"
#include "platform/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the built progsetup program on a settings file and checks its exit code, its output and the
// file it leaves. The fixture gives each test a fresh temporary folder; Write stores a raw
// ProgramSetup2035 there, Progsetup starts the program with the given arguments, and Read loads
// the record back. The file is all that test and program share, so it must be written before the
// run and read after it.
platform::test::CapturedRun Progsetup(std::vector<std::string> args)
{
    args.insert(args.begin(), BuiltProgramFolder() + "/progsetup");
    return platform::test::RunCapturing(args);
}

class ProgSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // created.
        char pattern[] = "/tmp/bv-progsetup-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        file = folder + "/ProgramSetup.bin";
    }
    void TearDown() override { fs::remove_all(folder); }
    void Write(const ProgramSetup2035& setup)
    {
        // The stream is a temporary that closes at the end of the statement, so the bytes are on
        // file before the program starts.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(&setup), sizeof setup);
    }
    ProgramSetup2035 Read()
    {
        ProgramSetup2035 setup{};
        std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(&setup), sizeof setup);
        return setup;
    }
    std::string folder;
    std::string file;
};

// The start show is seeded only into settings that open nothing and name no show.
TEST_F(ProgSetup, TheStartShowIsSeededOnlyWhenNothingOpensAndNoShowIsNamed)
{
    const struct {
        const char* name;
        uint8_t action;
        const char* lastShow;
        const char* answer;
        uint8_t actionAfter;
        const char* lastShowAfter;
    } rows[] = {
        {"fresh", START_ACTION_NOTHING, "", "seeded\n", START_ACTION_LAST_SHOW, "Demo"},
        {"a show named", START_ACTION_NOTHING, "Gala", "kept\n", START_ACTION_NOTHING, "Gala"},
        {"another action", START_ACTION_LAST_SESSION, "", "kept\n", START_ACTION_LAST_SESSION, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ProgramSetup2035 setup{};
        setup.startAction = row.action;
        // A value in a field that seeding has no business with; finding 7 again below shows that
        // the rest of the record survives.
        setup.autoSave = 7;
        std::strcpy(setup.folders[SETUP_FOLDER_LAST_SHOW_NAME], row.lastShow);
        Write(setup);
        const auto run = Progsetup({file, "seed-start-show", "Demo"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, row.answer);
        const ProgramSetup2035 after = Read();
        EXPECT_EQ(after.startAction, row.actionAfter);
        EXPECT_STREQ(after.folders[SETUP_FOLDER_LAST_SHOW_NAME], row.lastShowAfter);
        EXPECT_EQ(after.autoSave, 7);
        EXPECT_EQ(fs::file_size(file), PROGRAM_SETUP_2035_SIZE);
    }
}

TEST_F(ProgSetup, FieldsAreSetAndPrintedAndAFileOfAnotherSizeIsLeftAlone)
{
    Write(ProgramSetup2035{});
    auto run = Progsetup({file, "set", "quitSaveShow", "1", "promptSaveShow", "1", "lastShow", "Gala"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = Progsetup({file});
    // The order is the program's own, not that of the set command: lastShow was given last but
    // prints second. Fields not set keep the zeros written above.
    EXPECT_EQ(run.out, "startAction=0\nlastShow=Gala\nautoSave=0\nquitSaveShow=1\npromptSaveShow=1\n");
    EXPECT_EQ(Progsetup({file, "set", "colour", "1"}).exitCode, 2);
    // A field without its value is a usage error, like the unknown field before it.
    EXPECT_EQ(Progsetup({file, "set", "autoSave"}).exitCode, 2);

    // Five bytes are not a whole record, so the program must fail on reading and leave all five in
    // place.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "short";
    run = Progsetup({file, "seed-start-show", "Demo"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(fs::file_size(file), 5u);
}

}  // namespace
