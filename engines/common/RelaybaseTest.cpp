/*
 * Checks the library's entry points without a screen: a dialog call then returns OK with nobody to
 * answer it and writes its caption or texts and a dialog number to standard error. The fixture
 * opens the library for each test and closes it afterwards. The dialog tests initialize first and
 * start capturing only after that, so output from starting up stays out of the log they search.
 */
#include "engines/common/RelaybaseEntryPoints.h"

#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

namespace {

// The engines load the library by file, as the test does.
class RelaybaseLibraryTest : public ::testing::Test, protected RelaybaseEntryPoints {
protected:
    void SetUp() override
    {
        unsetenv("BREVANTOR_ENGINE_DIALOGS");  // the headless road: dialogs are logged, not shown
        std::string error;
        ASSERT_TRUE(OpenRelaybase(error)) << error;
    }
    void TearDown() override
    {
        // Runs also when SetUp failed; the handle is null if the library could not be opened.
        if (m_handle)
            dlclose(m_handle);
    }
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
    // The third argument is the status: 0 is logged as ERROR.
    EXPECT_EQ(
        m_info(0, SCREEN_SIZE_MH, 0, "Brevantor DMX Engine\nDMX Device :  VIRTUAL  DMX  INTERFACE", "Provider :  ----"),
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
    // Class 7 gives dialog 144, where SCREEN_SIZE_MH gives 148. The last 0 picks the plain
    // caption, which the search for the dash and spaces right before Quit tells from Critical
    // Quit.
    m_warn(0, 7, 0);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("dialog 144"), std::string::npos) << log;
    EXPECT_NE(log.find("-    Quit"), std::string::npos) << log;
    m_release();
}
