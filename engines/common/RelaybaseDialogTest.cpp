// The engine dialogs on a display (CI runs the tests under Xvfb): found by their title from
// outside with xdotool, as an operator would see them, and answered with the keyboard. Keys go to
// the focused window, so each test runs again on a display of its own (xvfb-run -a), where no
// other test's window can take the focus.
#include "engines/common/RelaybaseEntryPoints.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "engines/common/TestFolders.h"
#include "platform/Process.h"
#include "platform/Timer.h"

namespace {

constexpr const char* PRIVATE_DISPLAY_VARIABLE = "RELAYBASE_DIALOG_TEST_PRIVATE_DISPLAY";

class RelaybaseDialogTest : public ::testing::Test, protected RelaybaseEntryPoints {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no display: DISPLAY is unset, the dialog tests need Xvfb";
        if (access("/usr/bin/xdotool", X_OK) != 0 || access("/usr/bin/xvfb-run", X_OK) != 0)
            GTEST_SKIP() << "xdotool or xvfb-run is not installed";
        ASSERT_FALSE(OwnRuntimeFolders().empty());
        if (!std::getenv(PRIVATE_DISPLAY_VARIABLE))
            return;  // the test body runs itself again on a display of its own
        setenv("BREVANTOR_TEST_MODE", "1", 1);
        setenv("BREVANTOR_ENGINE_DIALOGS", "screen", 1);
        std::string error;
        ASSERT_TRUE(OpenRelaybase(error)) << error;
        ASSERT_EQ(m_initialize(), 1);
    }
    // True when this run only started the test on a private display (and checked its outcome).
    bool RanOnPrivateDisplay()
    {
        if (std::getenv(PRIVATE_DISPLAY_VARIABLE))
            return false;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
        platform::ChildProcess inner;
        EXPECT_TRUE(inner.Spawn({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1280x800x24",
                                 platform::ExecutableFolder() + "/relaybase_dialog_tests", filter},
                                {std::string(PRIVATE_DISPLAY_VARIABLE) + "=1"}));
        if (!inner.Wait(60000)) {
            inner.Kill();
            inner.Wait(-1);
            ADD_FAILURE() << "the dialog test did not end on its private display";
            return true;
        }
        EXPECT_EQ(inner.ExitCode(), 0) << "the dialog test failed on its private display (output above)";
        return true;
    }

    void TearDown() override
    {
        // The library stays loaded; its release ends the toolkit thread it started.
        if (m_release)
            m_release();
    }

    // Finds our own dialog by its title (up to 10 s), focuses it and presses a key, until the dialog
    // has ended; other tests may show windows on the same display and take the focus meanwhile. A
    // dialog nobody can answer ends the test program rather than hanging it.
    std::future<int> AnswerWindow(const std::string& titlePattern, const std::string& key)
    {
        m_answered = false;
        return std::async(std::launch::async, [this, titlePattern, key] {
            int rc = -1;
            // A key is pressed again only when the dialog has not ended long after the last one,
            // so that no stray key reaches the next dialog.
            for (int attempt = 0; attempt < 3 && !m_answered; ++attempt) {
                rc = platform::RunAndWait({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--pid",
                                           std::to_string(getpid()), "--name", titlePattern, "windowfocus", "--sync",
                                           "%1"},
                                          10000);
                // The key goes to the focused dialog as typed (XTEST): the dialog may close on the
                // key press, before the release, which a key sent to the window itself then misses.
                if (rc == 0)
                    rc = platform::RunAndWait({"/usr/bin/xdotool", "key", "--clearmodifiers", key}, 10000);
                for (int i = 0; i < 500 && !m_answered; ++i)
                    platform::SleepMicros(10000);
            }
            if (!m_answered) {
                std::fprintf(stderr, "no dialog titled '%s' could be answered\n", titlePattern.c_str());
                _exit(1);
            }
            return rc;
        });
    }

    std::atomic<bool> m_answered{false};
};

TEST_F(RelaybaseDialogTest, TheCriticalWarningTitleEndsWithCriticalQuitAndCancelKeepsTheEngine)
{
    if (RanOnPrivateDisplay())
        return;
    auto answer = AnswerWindow("Critical Quit$", "Escape");
    ::testing::internal::CaptureStderr();
    const int result = m_warn(0, SCREEN_SIZE_LO, 1);
    m_answered = true;
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer.get(), 0) << "no window titled ...Critical Quit";
    EXPECT_EQ(result, RLYB_IDCANCEL);
    EXPECT_NE(log.find("dialog:warn:Brevantor DMX Engine    -    Critical Quit:Cette operation va arr\xC3\xAAter le "
                       "signal DMX.\\nContinuer ?"),
              std::string::npos)
        << log;
}

TEST_F(RelaybaseDialogTest, TheQuitWarningAnsweredWithEnterGivesOk)
{
    if (RanOnPrivateDisplay())
        return;
    auto answer = AnswerWindow("Engine    -    Quit$", "Return");
    const int result = m_warn(0, SCREEN_SIZE_HI, 0);
    m_answered = true;
    EXPECT_EQ(answer.get(), 0);
    EXPECT_EQ(result, RLYB_IDOK);
}

TEST_F(RelaybaseDialogTest, TheInfoDialogShowsTheVirtualInterfaceTextAndItsStatus)
{
    if (RanOnPrivateDisplay())
        return;
    auto answer = AnswerWindow("^DMX Engine Info$", "Return");
    ::testing::internal::CaptureStderr();
    const int result =
        m_info(0, SCREEN_SIZE_MH, 1, "Brevantor DMX Engine\nversion  4.3.5.1\n\nDMX Device :  VIRTUAL  DMX  INTERFACE",
               "Provider :  ----\nDriver version : -.-.-.-");
    m_answered = true;
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer.get(), 0);
    EXPECT_EQ(result, RLYB_IDOK);
    EXPECT_NE(log.find("dialog:info:DMX Engine Info:Brevantor DMX Engine\\nversion  4.3.5.1\\n\\nDMX Device :  "
                       "VIRTUAL  DMX  INTERFACE:Provider :  ----\\nDriver version : -.-.-.-:Status  :  OK"),
              std::string::npos)
        << log;
}

}  // namespace
