/*
 * Exercises RemoveSettingsStep against a scratch tree: the fixture creates both store parts, the
 * file type's XML and a shell script in the updater's place. The script's output file "updated"
 * shows whether it ran and with which argument. The tests cover a full removal, an updater that
 * fails, and a second run with nothing left.
 */
#include "maintenance/Tidyaway/SettingsRemoval.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/PlatformTestSupport.h"
#include "platform/RegistryStore.h"

namespace fs = std::filesystem;
using platform::RegHive;
using platform::RegistryStore;

namespace {

// A scratch store with the console's keys and a neighbour's, the file type and a stand-in for
// update-mime-database that notes its argument and ends with the code it is given.
class ScratchSettings : public ::testing::Test {
protected:
    // The user part gets a folder of its own, config, so that a test can see the folder itself go
    // once the file and its lock are deleted.
    ScratchSettings()
        : m_base(fs::path(platform::test::ScratchFolder()) / platform::test::UniqueName("tidy-settings")),
          m_machine("BREVANTOR_MACHINE_REG", (m_base / "machine.reg").string()),
          m_user("BREVANTOR_USER_REG", (m_base / "config" / "user.reg").string())
    {
    }
    void SetUp() override
    {
        fs::create_directories(m_base / "config");
        fs::create_directories(m_base / "data" / "mime" / "packages");
        std::ofstream(m_base / "data" / "mime" / "packages" / "Kelmarin-Brevantor.xml") << "<mime-info/>";
        // Machine writes are on just while the fixture fills the store. They are off again before
        // a test starts, so the step has to switch them on itself to delete the machine keys.
        RegistryStore::AllowMachineWrites(true);
        ASSERT_EQ(RegistryStore::CreateKey(RegHive::LocalMachine, "SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion"),
                  platform::RegResult::Ok);
        ASSERT_EQ(RegistryStore::CreateKey(RegHive::LocalMachine, "SOFTWARE\\Neighbour"), platform::RegResult::Ok);
        RegistryStore::AllowMachineWrites(false);
        ASSERT_EQ(RegistryStore::CreateKey(RegHive::CurrentUser, "Software\\Kelmarin\\Cuequill"),
                  platform::RegResult::Ok);
    }
    void TearDown() override
    {
        // The error code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(m_base, ignored);
    }
    // Writes the script anew at each call and returns its path. With exitCode 1 it still notes its
    // argument, then ends with 1, which RemoveSettingsStep takes as a failure.
    std::string Updater(int exitCode) const
    {
        const fs::path script = m_base / "update-mime-database";
        std::ofstream(script) << "#!/bin/sh\necho \"$1\" > '" << (m_base / "updated").string() << "'\nexit " << exitCode
                              << "\n";
        // The script is started as a program, so it needs the execute bit that ofstream does not
        // set.
        chmod(script.c_str(), 0755);
        return script.string();
    }

    // Must stay declared before the two ScopedEnv members: members are built in declaration order,
    // and both take their paths from it.
    fs::path m_base;
    platform::test::ScopedEnv m_machine;
    platform::test::ScopedEnv m_user;
};

TEST_F(ScratchSettings, RemovesTheConsolesKeysFileTypeAndUserPart)
{
    EXPECT_EQ(RegistryKeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmarin"), 1);
    EXPECT_EQ(RegistryKeyExists("HKEY_CLASSES_ROOT\\.bvw"), 0) << "a hive without a file holds no key";
    const RemovalResult result = RemoveSettingsStep((m_base / "data").string(), Updater(0));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(RegistryKeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmarin"), 0);
    // The neighbour's key shares the SOFTWARE parent, so this shows that the deletion stays within
    // the listed keys.
    EXPECT_EQ(RegistryKeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Neighbour"), 1);
    EXPECT_FALSE(fs::exists(m_base / "data" / "mime" / "packages" / "Kelmarin-Brevantor.xml"));
    std::ifstream updated(m_base / "updated");
    std::string argument;
    std::getline(updated, argument);
    EXPECT_EQ(argument, (m_base / "data" / "mime").string());
    EXPECT_FALSE(fs::exists(m_base / "config")) << "the user part, its lock and its folder";
}

TEST_F(ScratchSettings, AFailedFileTypeUpdateFailsTheStepAndKeepsTheUserPart)
{
    // Exit code 1 makes the step return before it reaches the user part.
    EXPECT_FALSE(RemoveSettingsStep((m_base / "data").string(), Updater(1)).ok);
    EXPECT_TRUE(fs::exists(m_base / "config" / "user.reg"));
}

TEST_F(ScratchSettings, ASecondRunFindsNothingAndSucceeds)
{
    ASSERT_TRUE(RemoveSettingsStep((m_base / "data").string(), Updater(0)).ok);
    // Removes the first run's trace; otherwise the last check would find it and could not tell
    // whether the second run started the script.
    fs::remove(m_base / "updated");
    EXPECT_TRUE(RemoveSettingsStep((m_base / "data").string(), Updater(0)).ok);
    EXPECT_FALSE(fs::exists(m_base / "updated")) << "no file type went, so nothing to update";
}

}  // namespace
