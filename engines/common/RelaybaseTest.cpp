#include "engines/common/Relaybase.h"
#include "engines/common/TestFolders.h"

#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

namespace {

// The engines load the library by file, as the test does.
class RelaybaseLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("BREVANTOR_ENGINE_DIALOGS");  // the headless road: dialogs are logged, not shown
        m_handle = dlopen((BuiltLibraryFolder() + "/libRelaybase.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_handle, nullptr) << dlerror();
        m_initialize = reinterpret_cast<RlybInitializeFn>(dlsym(m_handle, "RLYB_Initialize"));
        m_release = reinterpret_cast<RlybReleaseFn>(dlsym(m_handle, "RLYB_Release"));
        m_info = reinterpret_cast<RlybInfoDialogBoxFn>(dlsym(m_handle, "RLYB_InfoDialogBox"));
        m_warn = reinterpret_cast<RlybWarnDialogBoxFn>(dlsym(m_handle, "RLYB_WarnDialogBox"));
        ASSERT_TRUE(m_initialize && m_release && m_info && m_warn);
    }
    void TearDown() override
    {
        if (m_handle)
            dlclose(m_handle);
    }

    void* m_handle = nullptr;
    RlybInitializeFn m_initialize = nullptr;
    RlybReleaseFn m_release = nullptr;
    RlybInfoDialogBoxFn m_info = nullptr;
    RlybWarnDialogBoxFn m_warn = nullptr;
};

}  // namespace

TEST_F(RelaybaseLibraryTest, InitializeAndReleaseSucceedAndMayBeRepeated)
{
    EXPECT_EQ(m_initialize(), 1);
    EXPECT_EQ(m_initialize(), 1);
    EXPECT_EQ(m_release(), 1);
    EXPECT_EQ(m_release(), 1);
}

TEST_F(RelaybaseLibraryTest, WithoutDialogsTheCriticalWarningIsLoggedWithItsCaptionAndTakenAsOk)
{
    ASSERT_EQ(m_initialize(), 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(m_warn(0, SCREEN_SIZE_MH, 1), RLYB_IDOK);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Brevantor DMX Engine    -    Critical Quit"), std::string::npos) << log;
    EXPECT_NE(log.find("dialog 148"), std::string::npos) << log;
    m_release();
}

TEST_F(RelaybaseLibraryTest, WithoutDialogsTheInfoDialogLogsItsTextsAndStatus)
{
    ASSERT_EQ(m_initialize(), 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(m_info(0, SCREEN_SIZE_MH, 0, "Brevantor DMX Engine\nDMX Device :  VIRTUAL  DMX  INTERFACE",
                     "Provider :  ----"),
              RLYB_IDOK);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("VIRTUAL  DMX  INTERFACE"), std::string::npos) << log;
    EXPECT_NE(log.find("Status  :  ERROR"), std::string::npos) << log;
    EXPECT_NE(log.find("dialog 149"), std::string::npos) << log;
    m_release();
}

TEST_F(RelaybaseLibraryTest, AScreenSizeOutsideTheFourClassesFallsBackToTheSmallest)
{
    ASSERT_EQ(m_initialize(), 1);
    ::testing::internal::CaptureStderr();
    m_warn(0, 7, 0);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("dialog 144"), std::string::npos) << log;
    EXPECT_NE(log.find("-    Quit"), std::string::npos) << log;
    m_release();
}
