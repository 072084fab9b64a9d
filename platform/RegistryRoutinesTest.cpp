/*
 * Runs the path splitter and the two value routines against real store files in a temporary
 * folder. The fixture points the store there through two environment variables, which the store
 * reads anew for each operation. The value tests fill the store through RegistryStore, call a
 * routine, then check its result and the caller's buffer or the stored value.
 */
#include "platform/RegistryRoutines.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/RuntimeFolder.h"

using platform::RegHive;
using platform::RegistryStore;
using platform::RegResult;
using platform::RegType;
using platform::RegValue;

namespace {

const std::string USER_KEY_PATH = "HKEY_CURRENT_USER\\Software\\Kelmarin\\Brevantor\\CurrentVersion";
const std::string MACHINE_KEY = "SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion";

// Each test gets store files of its own, so tests run in parallel and never touch the real ones.
class RegistryRoutinesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the template has to be a writable string and holds
        // the folder's real name afterwards.
        std::string templ = "/tmp/brevantor-registry-routines-XXXXXX";
        ASSERT_TRUE(mkdtemp(templ.data()));
        m_folder = templ;
        setenv("BREVANTOR_USER_REG", (m_folder + "/user.reg").c_str(), 1);
        setenv("BREVANTOR_MACHINE_REG", (m_folder + "/machine.reg").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("BREVANTOR_USER_REG");
        unsetenv("BREVANTOR_MACHINE_REG");
        // rmdir removes an empty folder only, and a write leaves a .lock file beside the store as
        // well as the store itself.
        if (platform::ClearFolderNoFollow(m_folder))
            rmdir(m_folder.c_str());
    }
    // The key is created first because WriteValue refuses a missing key with NoKey. Creating it
    // again for a second value changes nothing in the store.
    static void PutUser(const std::string& name, const RegValue& v)
    {
        ASSERT_EQ(RegistryStore::CreateKey(RegHive::CurrentUser, BREVANTOR_USER_SETTINGS_KEY), RegResult::Ok);
        ASSERT_EQ(RegistryStore::WriteValue(RegHive::CurrentUser, BREVANTOR_USER_SETTINGS_KEY, name, v), RegResult::Ok);
    }
    std::string m_folder;
};

struct SplitCase {
    const char* name;
    const char* path;
    RegistryRootKey root;
    const char* subkey;
};

// The rows with an unknown root still expect the text after the backslash, because the splitter
// fills the subkey before it looks the root name up.
const SplitCase SPLIT_CASES[] = {
    {"the console's user key", "HKEY_CURRENT_USER\\Software\\Kelmarin\\Brevantor\\CurrentVersion", RegHive::CurrentUser,
     "Software\\Kelmarin\\Brevantor\\CurrentVersion"},
    {"machine key", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmarin", RegHive::LocalMachine, "SOFTWARE\\Kelmarin"},
    {"classes root", "HKEY_CLASSES_ROOT\\.bvw", RegHive::ClassesRoot, ".bvw"},
    {"current config", "HKEY_CURRENT_CONFIG\\System", RegHive::CurrentConfig, "System"},
    {"a root name alone", "HKEY_USERS", RegHive::Users, ""},
    {"a root name with its backslash", "HKEY_USERS\\", RegHive::Users, ""},
    {"only the first backslash splits", "HKEY_USERS\\a\\\\b\\", RegHive::Users, "a\\\\b\\"},
    {"root name in lower case", "hkey_current_user\\Software", std::nullopt, "Software"},
    {"root name with a trailing letter", "HKEY_USERSX\\Software", std::nullopt, "Software"},
    {"short root name", "HKCU\\Software", std::nullopt, "Software"},
    {"leading backslash", "\\Software", std::nullopt, "Software"},
    {"empty path", "", std::nullopt, ""},
};

TEST_F(RegistryRoutinesTest, SplitGivesTheRootKeyAndTheSubkeyOfEachPath)
{
    for (const SplitCase& c : SPLIT_CASES) {
        SCOPED_TRACE(c.name);
        char subkey[REGISTRY_PATH_CAPACITY];
        // The fill holds no terminator, so the string comparison below also shows that the
        // splitter wrote one, even for an empty subkey.
        std::memset(subkey, 'X', sizeof subkey);
        EXPECT_EQ(SplitRegistryPath(c.path, subkey), c.root);
        EXPECT_STREQ(subkey, c.subkey);
    }
}

TEST_F(RegistryRoutinesTest, APathLongerThan260CharactersNamesNoKey)
{
    // "HKEY_USERS\" takes 11 characters, so 249 more make exactly 260, the longest path accepted;
    // one more reaches REGISTRY_PATH_CAPACITY and is refused.
    std::string longest = "HKEY_USERS\\" + std::string(260 - 11, 'k');
    std::string tooLong = longest + "k";
    std::string subkey;
    EXPECT_EQ(SplitRegistryPath(longest, subkey), RegHive::Users);
    EXPECT_EQ(subkey.size(), 249u);
    EXPECT_EQ(SplitRegistryPath(tooLong, subkey), std::nullopt);
    EXPECT_EQ(SplitRegistryPath(nullptr, nullptr), std::nullopt);
}

TEST_F(RegistryRoutinesTest, ReadsAPlainTextValue)
{
    PutUser("InstallPath", RegValue::FromString("/opt/brevantor"));
    char out[260] = {};
    EXPECT_EQ(ReadRegistryString(USER_KEY_PATH.c_str(), "InstallPath", out, sizeof out), 1);
    EXPECT_STREQ(out, "/opt/brevantor");
}

TEST_F(RegistryRoutinesTest, ReadsFromTheMachinePart)
{
    // Machine writes are off by default and the switch is shared by the whole process, so it is
    // turned off again once the value is stored.
    RegistryStore::AllowMachineWrites(true);
    ASSERT_EQ(RegistryStore::CreateKey(RegHive::LocalMachine, MACHINE_KEY), RegResult::Ok);
    ASSERT_EQ(
        RegistryStore::WriteValue(RegHive::LocalMachine, MACHINE_KEY, "ProgramFolder", RegValue::FromString("/opt/b")),
        RegResult::Ok);
    RegistryStore::AllowMachineWrites(false);
    char out[64] = {};
    // The value was stored as "ProgramFolder"; names are folded to lower case for the lookup, so
    // this spelling finds it too.
    EXPECT_EQ(ReadRegistryString(("HKEY_LOCAL_MACHINE\\" + MACHINE_KEY).c_str(), "programfolder", out, sizeof out), 1);
    EXPECT_STREQ(out, "/opt/b");
}

TEST_F(RegistryRoutinesTest, EveryFailureReturnsZeroAndLeavesTheBufferUntouched)
{
    PutUser("Expandable", RegValue::FromString("%HOME%", RegType::ExpandString));
    PutUser("Number", RegValue::FromDword(7));
    // These bytes look like a terminated text, so it is the type check that has to refuse them.
    PutUser("Bytes", RegValue::FromBinary({'a', 'b', 0}));
    // FromString stores no terminator, so one byte is added for it: 1023 + 1 = 1024 just fits
    // REGISTRY_TEXT_CAPACITY, while 1024 + 1 = 1025 does not.
    PutUser("LongestFitting", RegValue::FromString(std::string(1023, 'x')));
    PutUser("TooLong", RegValue::FromString(std::string(1024, 'x')));
    // The last three rows ask for "Number", which exists under the user key, but their paths fail
    // earlier: at the key lookup, at the root name, and at a hive that has no file.
    const struct {
        const char* name;
        std::string path;
        const char* value;
    } rows[] = {
        {"expandable text", USER_KEY_PATH, "Expandable"},
        {"dword", USER_KEY_PATH, "Number"},
        {"binary", USER_KEY_PATH, "Bytes"},
        {"text of 1024 characters", USER_KEY_PATH, "TooLong"},
        {"missing value", USER_KEY_PATH, "Nothing"},
        {"missing key", "HKEY_CURRENT_USER\\Software\\Kelmarin\\Nothing", "Number"},
        {"lower-case root", "hkey_current_user\\Software\\Kelmarin\\Brevantor\\CurrentVersion", "Number"},
        {"hive without a store", "HKEY_USERS\\Software", "Number"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Larger than REGISTRY_TEXT_CAPACITY, so the text of 1024 characters is refused by that
        // limit and not for want of room here.
        char out[2048];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(ReadRegistryString(row.path.c_str(), row.value, out, sizeof out), 0);
        EXPECT_EQ(out[0], '#');
        EXPECT_EQ(out[sizeof out - 1], '#');
    }
    char out[2048];
    EXPECT_EQ(ReadRegistryString(USER_KEY_PATH.c_str(), "LongestFitting", out, sizeof out), 1);
    EXPECT_EQ(std::strlen(out), 1023u);
}

TEST_F(RegistryRoutinesTest, ATextLongerThanTheCallersBufferIsRefusedNotCut)
{
    PutUser("Folder", RegValue::FromString("/home/operator/Brevantor"));
    // The stored text has 24 characters and needs 25 bytes with its terminator.
    char out[8];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(ReadRegistryString(USER_KEY_PATH.c_str(), "Folder", out, sizeof out), 0);
    EXPECT_EQ(out[0], '#');
}

TEST_F(RegistryRoutinesTest, WritesAUserDwordIntoTheExistingKey)
{
    // Starts as a text so that the checks below show the write replacing the type along with the
    // data.
    PutUser("MainIntrfPos", RegValue::FromString("old text"));
    EXPECT_EQ(WriteUserSettingDword("MainIntrfPos", 0x00010002), 1);
    RegValue v;
    ASSERT_EQ(RegistryStore::ReadValue(RegHive::CurrentUser, BREVANTOR_USER_SETTINGS_KEY, "MainIntrfPos", v),
              RegResult::Ok);
    EXPECT_EQ(v.type, RegType::Dword);
    EXPECT_EQ(v.data.size(), 4u);
    EXPECT_EQ(v.AsDword(), 0x00010002u);
}

TEST_F(RegistryRoutinesTest, WritingAUserDwordNeverCreatesTheKey)
{
    // No PutUser call comes first, so the store file does not exist and loads as an empty hive;
    // the write then finds no key and gives 0.
    EXPECT_EQ(WriteUserSettingDword("PopupSubsPos", 5), 0);
    EXPECT_FALSE(RegistryStore::KeyExists(RegHive::CurrentUser, BREVANTOR_USER_SETTINGS_KEY));
}

}  // namespace
