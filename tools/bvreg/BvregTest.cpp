// bvreg run as the installer runs it: a separate program over the store files of this test.
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/PlatformTestSupport.h"
#include "platform/RegistryStore.h"
#include "platform/TextCodec.h"

namespace platform {
namespace {

using test::BvregProgram;
using test::CapturedRun;
using test::RunCapturing;

// Holds the hive as bvreg expects it on its command line. Direct RegistryStore calls take the hive
// as a separate argument and the path without this prefix.
const std::string KEY = "HKEY_CURRENT_USER\\Software\\Kelmarin\\Brevantor\\CurrentVersion";

// Takes the arguments by value, so the program's path can be put in front without changing the
// caller's list.
CapturedRun Bvreg(std::vector<std::string> args)
{
    args.insert(args.begin(), BvregProgram());
    return RunCapturing(args);
}

class BvregTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts without store files. The results are ignored because a file that does
        // not exist yet is no error here.
        unlink(RegistryStore::HivePath(RegHive::CurrentUser).c_str());
        unlink(RegistryStore::HivePath(RegHive::LocalMachine).c_str());
        // Fails with the program's path here, rather than with a puzzling exit code in the first
        // test that runs it.
        ASSERT_EQ(access(BvregProgram().c_str(), X_OK), 0) << BvregProgram() << " is not built";
    }
};

// All rows write the same value, so each must replace the data and the type of the one before.
// Reading it as "value" and "VALUE" also shows that names match without regard to case.
TEST_F(BvregTest, WritesAndReadsBackEachOfTheFourTypes)
{
    // The read column differs where output has one fixed form: dwords print in decimal, so
    // 0xFFFFFFFF comes back as 4294967295, and hex digits print in lower case.
    const struct {
        const char* type;
        const char* written;
        const char* read;
    } rows[] = {
        {"sz", "Lumi\xC3\xA8re d'\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "Lumi\xC3\xA8re d'\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"},
        {"sz", "", ""},
        {"expand_sz", "%USERPROFILE%\\Brevantor", "%USERPROFILE%\\Brevantor"},
        {"dword", "257", "257"},
        {"dword", "0xFFFFFFFF", "4294967295"},
        {"binary", "00017f80ff", "00017f80ff"},
        {"binary", "ABCD", "abcd"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " " + row.written);
        CapturedRun w = Bvreg({"write", KEY, "Value", row.type, row.written});
        ASSERT_EQ(w.exitCode, 0) << w.err;
        CapturedRun r = Bvreg({"read", KEY, "value"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, std::string(row.read) + "\n");
        CapturedRun t = Bvreg({"type", KEY, "VALUE"});
        EXPECT_EQ(t.out, std::string(row.type) + "\n");
    }
}

TEST_F(BvregTest, TextIsStoredInWindows1252)
{
    ASSERT_EQ(Bvreg({"write", KEY, "ShowName", "sz", "\xC3\x89t\xC3\xA9"}).exitCode, 0);
    // Read straight from the store, since bvreg would turn the text back into UTF-8 and hide how
    // it is kept: the two bytes C3 89 must have become the single byte C9.
    RegValue v;
    ASSERT_EQ(
        RegistryStore::ReadValue(RegHive::CurrentUser, "Software\\Kelmarin\\Brevantor\\CurrentVersion", "ShowName", v),
        RegResult::Ok);
    EXPECT_EQ(v.AsString(), "\xC9t\xE9");
}

TEST_F(BvregTest, BadDataAndUnknownHivesAreRefusedWithUsage)
{
    // The dwords fail for different reasons: 4294967296 is one more than 32 bits hold, "-1" is
    // turned away by its sign before strtoull could wrap it, and "12abc" has text left after the
    // number. "abc" has an odd count of hex digits. A read without a name matches no command and
    // ends in the usage text.
    const std::vector<std::vector<std::string>> bad = {
        {"write", KEY, "V", "dword", "4294967296"},
        {"write", KEY, "V", "dword", "-1"},
        {"write", KEY, "V", "dword", "12abc"},
        {"write", KEY, "V", "binary", "abc"},
        {"write", KEY, "V", "binary", "zz"},
        {"write", KEY, "V", "qword", "1"},
        {"read", "HKEY_USERS\\Software", "V"},
        {"read", KEY},
        {"frobnicate", KEY},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args[0] + " " + args.back());
        EXPECT_EQ(Bvreg(args).exitCode, 2);
    }
    // The data is parsed before the key is created, so a refused write leaves no empty key behind.
    EXPECT_FALSE(RegistryStore::KeyExists(RegHive::CurrentUser, "Software\\Kelmarin\\Brevantor\\CurrentVersion"));
}

TEST_F(BvregTest, MissingValuesAndKeysExitWithOne)
{
    // Here the key itself is missing; after create-key only the value is. Both end in exit code 1.
    EXPECT_EQ(Bvreg({"read", KEY, "Nothing"}).exitCode, 1);
    ASSERT_EQ(Bvreg({"create-key", KEY}).exitCode, 0);
    EXPECT_EQ(Bvreg({"read", KEY, "Nothing"}).exitCode, 1);
    EXPECT_EQ(Bvreg({"delete", KEY, "Nothing"}).exitCode, 1);
}

TEST_F(BvregTest, TheUninstallerRemovesValuesAndWholeKeys)
{
    ASSERT_EQ(Bvreg({"write", "HKLM\\Software\\Kelmarin\\Brevantor", "InstallDir", "sz", "/opt/b"}).exitCode, 0);
    ASSERT_EQ(Bvreg({"write", "HKLM\\Software\\Kelmarin\\Brevantor\\CurrentVersion", "V", "dword", "1"}).exitCode, 0);
    // Written through HKLM and listed through the long name, so both must reach the same hive. The
    // subkey's value V must not show up in the list.
    CapturedRun list = Bvreg({"list", "HKEY_LOCAL_MACHINE\\Software\\Kelmarin\\Brevantor"});
    EXPECT_EQ(list.out, "InstallDir sz\n");
    ASSERT_EQ(Bvreg({"delete", "HKLM\\Software\\Kelmarin\\Brevantor", "InstallDir"}).exitCode, 0);
    // Deletes two levels above the value, so CurrentVersion has to go with its ancestor while the
    // parent, Software, remains.
    ASSERT_EQ(Bvreg({"delete-key", "HKLM\\Software\\Kelmarin"}).exitCode, 0);
    EXPECT_EQ(Bvreg({"read", "HKLM\\Software\\Kelmarin\\Brevantor\\CurrentVersion", "V"}).exitCode, 1);
    EXPECT_TRUE(RegistryStore::KeyExists(RegHive::LocalMachine, "Software"));
}

TEST_F(BvregTest, ADamagedStoreIsReportedAndLeftAsItIs)
{
    const std::string path = RegistryStore::HivePath(RegHive::CurrentUser);
    const std::string damaged = "brevantor-registry 1\nkey Software\nvalue X dword 12";
    ASSERT_TRUE(WriteFileAtomically(path, damaged.data(), damaged.size()));
    // A write first calls CreateKey, whose IoError becomes exit code 4 before any value is set.
    CapturedRun r = Bvreg({"write", KEY, "V", "dword", "1"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
    std::vector<uint8_t> after;
    ASSERT_TRUE(ReadWholeFile(path, after));
    // Compared byte for byte, so a store that was repaired or rewritten would fail too.
    EXPECT_EQ(std::string(after.begin(), after.end()), damaged);
}

// Names and texts go to a terminal: an escape sequence in a stored name must not drive it, and a
// NUL must not cut the line short.
TEST_F(BvregTest, ControlCharactersAndNulsAreShownEscaped)
{
    const std::string key = "Software\\Kelmarin\\Brevantor\\CurrentVersion";
    // Created once before the loop so that the first row's DeleteKey finds something to delete.
    ASSERT_EQ(RegistryStore::CreateKey(RegHive::CurrentUser, key), RegResult::Ok);
    // The text with a NUL is given its length, 5, because a plain literal would end at the NUL.
    // "\x9d" and "1" are separate literals, as the hex escape would otherwise take the 1 as a
    // further digit. Byte 80 is the euro sign in Windows-1252, hence E2 82 AC on output.
    const struct {
        const char* row;
        std::string name;
        std::string text;
        const char* listed;
        const char* read;
    } rows[] = {
        {"escape sequence in the name", "A\x1b[2J", "plain", "A\\x1b[2J sz\n", "plain\n"},
        {"NUL and bell in the text", "B", std::string("x\0y\az", 5), "B sz\n", "x\\x00y\\x07z\n"},
        {"line end and DEL", "C\nD", "\x7f", "C\\x0aD sz\n", "\\x7f\n"},
        {"C1 control of an unassigned byte", "E",
         "\x9d"
         "1",
         "E sz\n", "\\x9d1\n"},
        {"Windows-1252 letters stay letters", "\xC9t\xE9", "\x80", "\xC3\x89t\xC3\xA9 sz\n", "\xE2\x82\xAC\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        // Clears the previous row's value, so the list is exactly one line.
        ASSERT_EQ(RegistryStore::DeleteKey(RegHive::CurrentUser, key), RegResult::Ok);
        ASSERT_EQ(RegistryStore::CreateKey(RegHive::CurrentUser, key), RegResult::Ok);
        ASSERT_EQ(RegistryStore::WriteValue(RegHive::CurrentUser, key, row.name, RegValue::FromString(row.text)),
                  RegResult::Ok);
        EXPECT_EQ(Bvreg({"list", KEY}).out, row.listed);
        RegValue v;
        ASSERT_EQ(RegistryStore::ReadValue(RegHive::CurrentUser, key, row.name, v), RegResult::Ok);
        // Names with a line end or an escape character are not passed on the command line. The
        // others go as UTF-8, which bvreg converts back to the stored bytes.
        if (row.name.find('\n') == std::string::npos && row.name.find('\x1b') == std::string::npos) {
            EXPECT_EQ(Bvreg({"read", KEY, Cp1252ToUtf8(row.name)}).out, row.read);
        }
    }
}

// A damaged store of one 16 MB line is refused without building copies of it: bvreg's peak
// memory stays below twice the line's size.
TEST_F(BvregTest, AStoreOfOneHugeLineIsRefusedWithLittleMemory)
{
    const std::string path = RegistryStore::HivePath(RegHive::CurrentUser);
    const std::size_t lineSize = 16u * 1000 * 1000;
    std::string text = "brevantor-registry 1\nvalue ";
    text.reserve(lineSize + 64);
    while (text.size() < lineSize)
        text += "x ";  // every space a field, had it been split
    text += "\n";
    ASSERT_TRUE(WriteFileAtomically(path, text.data(), text.size()));
    // The file now holds the text, so the test drops its own 16 MB before the measured run; clear
    // alone would keep the capacity.
    text.clear();
    text.shrink_to_fit();
    const CapturedRun r = Bvreg({"list", KEY});
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_NE(r.err.find("line longer than any setting can be"), std::string::npos) << r.err;
    // Twice the line is 32,000,000 bytes, so the peak must stay under 31,250 kB: one copy of the
    // line fits, two do not.
    EXPECT_LT(r.maxRssKb * 1024, static_cast<long>(2 * lineSize)) << "peak " << r.maxRssKb << " kB";
    RecordProperty("peak_kB", std::to_string(r.maxRssKb));
    // The checks above are EXPECTs, which do not end the test, so the big file is removed even
    // when one fails.
    unlink(path.c_str());
}

}  // namespace
}  // namespace platform
