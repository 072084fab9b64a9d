// The console restarting itself as the operator meets it: a new screen size chosen in the start
// options ends the installed console with its restart action, the restarter started from an install
// folder whose name holds a blank waits for it to end and starts it again.
#include "console/app/ConsoleStartTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using consoletest::ScratchInstall;
using consoletest::ShownWindow;
using consoletest::WaitForWindow;
using consoletest::WaitUntil;

constexpr const char* OPTIONS_TITLE = "Brevantor Start Options";
// In the start dialog (240 x 234 dialog units): the options button (192, 82, 40 x 16).
constexpr double OPTIONS_BUTTON_X = 212.0 / 240, OPTIONS_BUTTON_Y = 90.0 / 234;
// In the options dialog (234 x 92): the combo's opening button at the right end of its field
// (104, 44, 120 wide), and "OK / Apply" (104, 70, 60 x 14).
constexpr double COMBO_BUTTON_X = 218.0 / 234, COMBO_BUTTON_Y = 50.0 / 92;
constexpr double OK_X = 134.0 / 234, OK_Y = 77.0 / 92;

class ConsoleRestartTest : public consoletest::InstalledConsoleTest<ConsoleRestartTest> {
public:
    static constexpr const char* MARK = "p8r";
    static constexpr const char* FOLDER = "bv restart";

protected:
    void TearDown() override { EndConsolesLeft(); }
};

// "Auto" to "1920x1080 (FULL HD)" in the start options: the warning, the first console ends with 22,
// and the restarter, given the console's own path (blank and all) and process id, starts the
// installed program again once the first has gone; the console started again shows its start
// dialog.
TEST_F(ConsoleRestartTest, ANewScreenSizeRestartsTheInstalledConsole)
{
    const std::string program = site->Prefix() + "/Brevantor";
    ASSERT_NE(program.find(' '), std::string::npos);
    // A screen of the size chosen, the console's own.
    consoletest::PrivateDisplay display(1920, 1080);
    ASSERT_TRUE(display.Ready());

    const pid_t first = site->Start();
    ASSERT_GT(first, 0);
    const auto start = WaitForWindow(consoletest::START_DIALOG_TITLE, 90000);
    ASSERT_TRUE(start.has_value()) << consoletest::ReadAll(site->ErrFile());
    // The combo's list opened, four steps down from "Auto", taken; then OK. A list that had not
    // opened yet when the keys came leaves the size as it was, OK restarts nothing and the start
    // dialog stays: the operator tries again.
    std::optional<ShownWindow> box;
    for (int attempt = 0; attempt < 3 && !box; ++attempt) {
        ASSERT_TRUE(consoletest::ClickInWindow(*start, OPTIONS_BUTTON_X, OPTIONS_BUTTON_Y));
        const auto options = WaitForWindow(OPTIONS_TITLE, 30000);
        ASSERT_TRUE(options.has_value()) << consoletest::ReadAll(site->ErrFile());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(consoletest::ClickInWindow(*options, COMBO_BUTTON_X, COMBO_BUTTON_Y));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_EQ(std::system("xdotool key --delay 80 Down Down Down Down Return"), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (!consoletest::ShownWindows(OPTIONS_TITLE).empty()) {
            ASSERT_TRUE(consoletest::ClickInWindow(*options, OK_X, OK_Y));
        }
        box = WaitForWindow("Brevantor", 10000, [](const ShownWindow& w) { return w.width < 600; });
    }
    ASSERT_TRUE(box.has_value()) << consoletest::ReadAll(site->ErrFile());
    ASSERT_TRUE(consoletest::KeysToWindow(*box, "Return"));

    const int status = consoletest::WaitStatus(first, 60000);
    const std::string err = consoletest::ReadAll(site->ErrFile());
    EXPECT_EQ(status, 22) << err;
    EXPECT_NE(err.find("box:warn:\\nBrevantor va redémarrer.\n"), std::string::npos) << err;

    // The restarter polls twice a second and waits half a second more.
    std::vector<pid_t> again;
    ASSERT_TRUE(WaitUntil(
        [&] {
            again = consoletest::ProcessesOf(program);
            again.erase(std::remove(again.begin(), again.end(), first), again.end());
            return !again.empty();
        },
        30000))
        << "the console was not started again";
    const auto restarted = WaitForWindow(consoletest::START_DIALOG_TITLE, 90000);
    ASSERT_TRUE(restarted.has_value()) << "the console started again shows no start dialog";
    ASSERT_TRUE(consoletest::KeysToWindow(*restarted, "Escape"));
    EXPECT_TRUE(WaitUntil([&] { return consoletest::ProcessesOf(program).empty(); }, 30000))
        << "the console started again did not end";
    EXPECT_TRUE(consoletest::ProcessesOf(site->Prefix() + "/Relauncher").empty()) << "the restarter still runs";
}

// The page the web action opens (the WebRed folder's "WebRedirection.html") is the one the install
// unpacked into the user's folders.
TEST_F(ConsoleRestartTest, TheWebPageTheExitActionOpensIsTheOneTheInstallUnpacked)
{
    const fs::path web = fs::path(site->UserMainFolder()) / "System" / "WebRed";
    EXPECT_TRUE(fs::is_regular_file(web / "WebRedirection.html"));
    std::vector<std::string> pages;
    for (const auto& entry : fs::directory_iterator(web))
        if (entry.path().extension() == ".html")
            pages.push_back(entry.path().filename().string());
    EXPECT_EQ(pages, std::vector<std::string>{"WebRedirection.html"});
}

}  // namespace
