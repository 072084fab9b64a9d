// bvreg run as the installer runs it: a separate program over the store files of this test.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/PlatformTestSupport.h"
#include "platform/RegistryStore.h"

namespace platform {
namespace {

using test::BvregProgram;
using test::CapturedRun;
using test::RunCapturing;

const std::string KEY = "HKEY_CURRENT_USER\\Software\\Kelmarin\\Brevantor\\CurrentVersion";

CapturedRun Bvreg(std::vector<std::string> args)
{
    args.insert(args.begin(), BvregProgram());
    return RunCapturing(args);
}

class BvregTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        unlink(RegistryStore::HivePath(RegHive::CurrentUser).c_str());
        unlink(RegistryStore::HivePath(RegHive::LocalMachine).c_str());
        ASSERT_EQ(access(BvregProgram().c_str(), X_OK), 0) << BvregProgram() << " is not built";
    }
};

TEST_F(BvregTest, WritesAndReadsBackEachOfTheFourTypes)
{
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
    RegValue v;
    ASSERT_EQ(RegistryStore::ReadValue(RegHive::CurrentUser, "Software\\Kelmarin\\Brevantor\\CurrentVersion",
                                       "ShowName", v),
              RegResult::Ok);
    EXPECT_EQ(v.AsString(), "\xC9t\xE9");
}

TEST_F(BvregTest, BadDataAndUnknownHivesAreRefusedWithUsage)
{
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
    EXPECT_FALSE(RegistryStore::KeyExists(RegHive::CurrentUser, "Software\\Kelmarin\\Brevantor\\CurrentVersion"));
}

TEST_F(BvregTest, MissingValuesAndKeysExitWithOne)
{
    EXPECT_EQ(Bvreg({"read", KEY, "Nothing"}).exitCode, 1);
    ASSERT_EQ(Bvreg({"create-key", KEY}).exitCode, 0);
    EXPECT_EQ(Bvreg({"read", KEY, "Nothing"}).exitCode, 1);
    EXPECT_EQ(Bvreg({"delete", KEY, "Nothing"}).exitCode, 1);
}

TEST_F(BvregTest, TheUninstallerRemovesValuesAndWholeKeys)
{
    ASSERT_EQ(Bvreg({"write", "HKLM\\Software\\Kelmarin\\Brevantor", "InstallDir", "sz", "/opt/b"}).exitCode, 0);
    ASSERT_EQ(Bvreg({"write", "HKLM\\Software\\Kelmarin\\Brevantor\\CurrentVersion", "V", "dword", "1"}).exitCode, 0);
    CapturedRun list = Bvreg({"list", "HKEY_LOCAL_MACHINE\\Software\\Kelmarin\\Brevantor"});
    EXPECT_EQ(list.out, "InstallDir sz\n");
    ASSERT_EQ(Bvreg({"delete", "HKLM\\Software\\Kelmarin\\Brevantor", "InstallDir"}).exitCode, 0);
    ASSERT_EQ(Bvreg({"delete-key", "HKLM\\Software\\Kelmarin"}).exitCode, 0);
    EXPECT_EQ(Bvreg({"read", "HKLM\\Software\\Kelmarin\\Brevantor\\CurrentVersion", "V"}).exitCode, 1);
    EXPECT_TRUE(RegistryStore::KeyExists(RegHive::LocalMachine, "Software"));
}

TEST_F(BvregTest, ADamagedStoreIsReportedAndLeftAsItIs)
{
    const std::string path = RegistryStore::HivePath(RegHive::CurrentUser);
    const std::string damaged = "brevantor-registry 1\nkey Software\nvalue X dword 12";
    ASSERT_TRUE(WriteFileAtomically(path, damaged.data(), damaged.size()));
    CapturedRun r = Bvreg({"write", KEY, "V", "dword", "1"});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
    std::vector<uint8_t> after;
    ASSERT_TRUE(ReadWholeFile(path, after));
    EXPECT_EQ(std::string(after.begin(), after.end()), damaged);
}

}  // namespace
}  // namespace platform
