// The uninstaller's window under Xvfb on a scratch install (scripts/install with its own HOME and
// store): the options and buttons used as the user would, then what the steps left on disk.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "console/screen/ColorBrushTable.h"
#include "maintenance/Tidyaway/SettingsRemoval.h"
#include "maintenance/Tidyaway/TidyawayDlg.h"
#include "maintenance/Kitbench/hostednetwork/HostedNetwork.h"
#include "maintenance/Kitbench/hostednetwork/PrivateBusTestSupport.h"
#include "maintenance/Tidyaway/TidyawayIds.h"
#include "maintenance/Tidyaway/TidyawayResources.h"
#include "netsvc/testkit/TestNetworkNamespace.h"
#include "platform/PlatformTestSupport.h"
#include "ui/GuiTestMain.h"
#include "ui/UiThread.h"

namespace tidyaway {
namespace {

namespace fs = std::filesystem;

// The tests look these two keys up through RegistryKeyExists, where 1 stands for a key that is
// still there and 0 for one that is gone.
constexpr const char* kUserKey = "HKEY_CURRENT_USER\\Software\\Kelmarin";
constexpr const char* kMachineKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmarin";

// An environment variable set for the test and put back after it.
class ScopedEnv {
public:
    // A null value unsets the variable for the scope. The old value is copied into a string before
    // the change, because the pointer from getenv may not outlive a setenv of the same name.
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // A copy would put the old value back a second time, at its own end. With no move either, a
    // holder has to construct the object in place, as emplace_back does below.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    // An empty m_old means the variable did not exist, so it is unset again; one that existed with
    // an empty text comes back as an empty text.
    ~ScopedEnv()
    {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Drives a modal run from a timer, so that it goes on inside the window's own waits and boxes:
// each stage runs on every tick until it reports done; past the limit every window is ended.
class Script {
public:
    using Stage = std::function<bool(int tick)>;
    // The timer runs from here on, but its ticks arrive only while events are handled, so the
    // stages really begin inside the modal loop. The dialog is held by reference and must outlive
    // the script.
    Script(ui::TemplateDialog& dialog, std::vector<Stage> stages) : m_dialog(dialog), m_stages(std::move(stages))
    {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
        m_timer.Start(50);
    }
    ~Script() { m_timer.Stop(); }
    bool Completed() const { return m_stage == m_stages.size(); }
    bool TimedOut() const { return m_timedOut; }

private:
    // One call of the current stage per tick, with the stage's own count starting at 0. A stage
    // that acts on tick % 10 == 0 therefore acts at once, then at ticks 10, 20 and so on, which at
    // 50 ms a tick is every half second.
    void Tick()
    {
        if (m_busy)
            return;  // a stage's own input may pump into the next tick
        m_busy = true;
        // The count covers the whole script, not one stage. m_timedOut lets the windows be ended
        // once only; if the loop still runs afterwards, later ticks go on with the stages, so
        // Completed() can become true after a timeout.
        if (++m_ticks > kLimitTicks && !m_timedOut) {
            m_timedOut = true;
            EndEverything();
        } else if (m_stage < m_stages.size() && m_stages[m_stage](m_stageTicks++)) {
            ++m_stage;
            m_stageTicks = 0;
        }
        m_busy = false;
    }
    // Boxes over the dialog are ended first and the dialog last. Those that have already ended are
    // passed over, since they can stay in the list of top-level windows for a while.
    void EndEverything()
    {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* box = dynamic_cast<ui::TemplateDialog*>(w); box && box != &m_dialog && !box->HasEnded())
                box->EndDialog(ui::IDCANCEL);
        m_dialog.EndDialog(ui::IDCANCEL);
    }

    static constexpr int kLimitTicks = 1200;  // a minute: bounds a failure only
    ui::TemplateDialog& m_dialog;
    std::vector<Stage> m_stages;
    wxTimer m_timer;
    // Index of the stage in hand; it equals the number of stages once the last one has reported
    // done.
    std::size_t m_stage = 0;
    // Goes back to 0 whenever a stage is done, so the next one acts on its first tick.
    int m_stageTicks = 0;
    int m_ticks = 0;
    bool m_busy = false;
    bool m_timedOut = false;
};

// The message box open over the dialog, if any.
ui::TemplateDialog* OpenBox(const ui::TemplateDialog& dialog)
{
    // A box counts only while it is on screen and has not ended. Without the second test, a box
    // just answered could be taken for the next one.
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* box = dynamic_cast<ui::TemplateDialog*>(w);
            box && box != &dialog && box->IsShownOnScreen() && !box->HasEnded())
            return box;
    return nullptr;
}

// Clicks the middle of the control in screen coordinates: one at (100, 200) of 80 by 24 is clicked
// at (140, 212). Events are pumped between move and click so that the window under the pointer has
// seen it arrive. This is real pointer input, so a window lying over that point would get the
// click instead.
void ClickAt(wxWindow* control)
{
    wxUIActionSimulator input;
    input.MouseMove(control->GetScreenPosition() + wxPoint(control->GetSize().x / 2, control->GetSize().y / 2));
    ui::PumpEvents(20);
    input.MouseClick();
}

// Clicks the control every half second until done() holds (an input may land before the window
// takes it).
Script::Stage ClickUntil(ui::TemplateDialog& dialog, int id, std::function<bool()> done)
{
    return [&dialog, id, done](int tick) {
        // Asked before any click: a check box that already has the wanted state would be switched
        // back by one more.
        if (done())
            return true;
        // Looked up on every tick; a control that is absent or hidden only makes the stage wait,
        // until the script's limit ends it.
        wxWindow* control = dialog.Control(id);
        if (control && control->IsShownOnScreen() && tick % 10 == 0)
            ClickAt(control);
        return false;
    };
}

// Presses key on the open box every half second until that box has ended.
Script::Stage KeyOnBox(ui::TemplateDialog& dialog, int key)
{
    // The box found is remembered across ticks. It lives behind a shared pointer because
    // std::function copies its target, and copies must see the same box.
    auto box = std::make_shared<ui::TemplateDialog*>(nullptr);
    return [&dialog, key, box](int tick) {
        // The tick that finds the box only notes it. Found at tick 3, it gets its first key at
        // tick 10 and the next at tick 20. Holding on to this one box keeps a second box, opened
        // after it, from receiving the key.
        if (*box == nullptr) {
            *box = OpenBox(dialog);
            return false;
        }
        if ((*box)->HasEnded() || !(*box)->IsShown())
            return true;
        // The simulated key goes to whichever window has the focus, so the box is raised and
        // focused before every press.
        if (tick % 10 == 0) {
            (*box)->Raise();
            (*box)->SetFocus();
            wxUIActionSimulator().Char(key);
        }
        return false;
    };
}

// The bounds come first, so a point off the screen gives false and is never read from the image.
// The match is exact in all three channels, with no tolerance.
bool PixelIs(const wxImage& shot, const wxPoint& p, const wxColour& colour)
{
    return p.x >= 0 && p.y >= 0 && p.x < shot.GetWidth() && p.y < shot.GetHeight() &&
           shot.GetRed(p.x, p.y) == colour.Red() && shot.GetGreen(p.x, p.y) == colour.Green() &&
           shot.GetBlue(p.x, p.y) == colour.Blue();
}

// The bar's far end, filled only when it stands at its range.
wxPoint BarEnd(wxWindow* bar)
{
    // In screen coordinates, to match a grab of the whole screen. For a bar 200 wide and 16 high
    // the offset is (197, 8), two pixels short of its last column.
    return bar->GetScreenPosition() + wxPoint(bar->GetSize().x - 3, bar->GetSize().y / 2);
}

// Every test gets an install of its own in a scratch folder, with a home, a prefix and two
// registry files. The environment must point there before the install runs, and it stays so while
// the dialog works in this process.
class TidyawayWindowTest : public ui::testing::GuiTest {
protected:
    void SetUp() override
    {
        ui::testing::GuiTest::SetUp();
        // A skip in the base SetUp does not leave this function by itself. Returning here keeps
        // m_folder empty, which TearDown checks before it deletes.
        if (IsSkipped())
            return;
        m_folder = platform::test::ScratchFolder() + "/" + platform::test::UniqueName("tidy-window");
        fs::create_directories(Home() + "/Desktop");
        m_env.emplace_back("HOME", Home().c_str());
        // Unset, so that the data folder falls back to the one under the scratch HOME.
        m_env.emplace_back("XDG_DATA_HOME", nullptr);
        m_env.emplace_back("BREVANTOR_MACHINE_REG", (m_folder + "/machine.reg").c_str());
        m_env.emplace_back("BREVANTOR_USER_REG", (m_folder + "/user.reg").c_str());
        // The install and the removals below must reach only the scratch folder.
        ASSERT_EQ(std::string(std::getenv("HOME")), Home());
        ASSERT_EQ(std::getenv("XDG_DATA_HOME"), nullptr);
        platform::test::RunSetting setting;
        // BREVANTOR_BIN and BREVANTOR_SOURCE have to be set for the test run. The build folder is
        // taken as the parent of the first.
        setting.setEnv = {"BREVANTOR_BUILD=" + std::string(std::getenv("BREVANTOR_BIN")) + "/.."};
        const auto run = platform::test::RunCapturing(
            {std::string(std::getenv("BREVANTOR_SOURCE")) + "/scripts/install", Prefix()}, setting);
        // Success is read from the script's text, on either output stream, and that text is shown
        // when the check fails.
        ASSERT_NE((run.out + run.err).find("installed in"), std::string::npos) << run.out << run.err;
        // A file the install did not make; the tests expect it to survive the removal.
        std::ofstream(Prefix() + "/my-notes.txt") << "mine";
        ASSERT_TRUE(CreateColorBrushes());
        // The program folder and the install directory are the same here, as for an uninstaller
        // started from its own install.
        UninstallFolderSources sources;
        sources.programFolder = Prefix();
        sources.installDirectory = Prefix();
        sources.userMainFolder = Home() + "/Brevantor";
        sources.homeFolder = Home();
        sources.desktopFolder = Home() + "/Desktop";
        const auto folders = ResolveUninstallFolders(sources);
        ASSERT_TRUE(folders.has_value());
        m_folders = *folders;
        m_places.pkexec = m_folder + "/no-pkexec";
        m_places.helper = Prefix() + "/brevantor-syshelper";
        m_places.ftdiRule = m_folder + "/rules.d/60-brevantor-ftdi.rules";
        m_places.policy = m_folder + "/actions/org.brevantor.syshelper.policy";
    }
    // Runs after a skipped or failed SetUp too, hence the test for an empty folder name. The
    // variables go back before the folder they point into is deleted, and a failed deletion is
    // ignored instead of thrown.
    void TearDown() override
    {
        TheColorBrushTable().Release();
        m_env.clear();
        std::error_code ignored;
        if (!m_folder.empty())
            fs::remove_all(m_folder, ignored);
    }
    std::string Home() const { return m_folder + "/home"; }
    std::string Prefix() const { return m_folder + "/prefix"; }
    // One file stands for the whole of the user's show data.
    bool UserDataThere() const { return fs::exists(Home() + "/Brevantor/Setup/QZVER.bin"); }

    // Runs the window modally under the script; false when the script did not complete in time.
    bool RunScript(CTidyawayDlg& dialog, std::vector<Script::Stage> stages)
    {
        // The window must exist before the script starts, because the stages look up its controls.
        if (!dialog.Create(nullptr))
            return false;
        Script script(dialog, std::move(stages));
        dialog.RunModal();
        // Both are asked: a script that ran past the limit may still have finished its stages
        // afterwards.
        return script.Completed() && !script.TimedOut();
    }

    std::string m_folder;
    std::list<ScopedEnv> m_env;  // a list: an element never moves, so none puts its variable back early
    UninstallFolders m_folders;
    TidyawayPlaces m_places;
};

// Four steps is the count with both options off, and either option adds one, as the two tests
// after this show. The drivers' option has to be clicked off first; the user data option is left
// as it stands.
TEST_F(TidyawayWindowTest, BothOptionsOffRunsFourStepsThatNoCancelStops)
{
    CTidyawayDlg dialog(m_folders, m_places);
    // A lookup at each call rather than a pointer kept from here: the controls exist only after
    // RunScript has created the window.
    auto drivers = [&] { return static_cast<wxCheckBox*>(dialog.Control(IDC_TIDYAWAY_DRIVERS)); };
    bool cancelIgnored = false, barsShown = false;
    int started = 0, succeeded = 0, range = 0;
    const wxColour filled = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    ASSERT_TRUE(RunScript(dialog, {ClickUntil(dialog, IDC_TIDYAWAY_DRIVERS, [&] { return !drivers()->GetValue(); }),
                                   ClickUntil(dialog, ui::IDOK, [&] { return dialog.Busy(); }),
                                   // Mid-run: Escape and the close box.
                                   [&](int) {
                                       // Waits until a step has begun, so that Escape and the
                                       // close box arrive during the run and not before it.
                                       if (dialog.StepsStarted() < 1)
                                           return false;
                                       dialog.SetFocus();
                                       wxUIActionSimulator().Char(WXK_ESCAPE);
                                       // Lets the window handle Escape before Close follows. These
                                       // events may bring the script's next tick, which its busy
                                       // flag turns away.
                                       ui::PumpEvents(100);
                                       dialog.Close();
                                       // Ignored means both that the window is still open and that
                                       // no question was put to the user.
                                       cancelIgnored = !dialog.HasEnded() && OpenBox(dialog) == nullptr;
                                       return true;
                                   },
                                   // The closing box: the window stands at 4 of 4 on screen, beside the box.
                                   [&](int) {
                                       ui::TemplateDialog* box = OpenBox(dialog);
                                       if (box == nullptr)
                                           return false;
                                       // The bars are read while the closing box is still up,
                                       // because answering it ends the window.
                                       started = dialog.StartedBarValue();
                                       succeeded = dialog.SucceededBarValue();
                                       range = dialog.BarRange();
                                       // Box and window go to opposite corners so that the box
                                       // does not cover the bars. On a screen of 1280 by 1024, a
                                       // window of 400 by 300 moves to (880, 724).
                                       box->Move(0, 0);
                                       const wxSize screen = wxGetDisplaySize();
                                       dialog.Move(screen.x - dialog.GetSize().x, screen.y - dialog.GetSize().y);
                                       // The screen may lag behind the values, so up to 40 shots
                                       // are taken, stopping at the first that shows both bars
                                       // filled to the end.
                                       for (int attempt = 0; attempt < 40 && !barsShown; ++attempt) {
                                           ui::PumpEvents(50);
                                           const wxImage shot =
                                               ui::testing::GrabScreen(::testing::TempDir() + "tidyaway-shot.png");
                                           barsShown =
                                               shot.IsOk() &&
                                               PixelIs(shot, BarEnd(dialog.Control(IDC_TIDYAWAY_STARTED)), filled) &&
                                               PixelIs(shot, BarEnd(dialog.Control(IDC_TIDYAWAY_SUCCEEDED)), filled);
                                       }
                                       // Done whether or not the bars were seen, so that a missing
                                       // bar fails its own check below and not the whole script.
                                       return true;
                                   },
                                   KeyOnBox(dialog, WXK_RETURN)}));
    EXPECT_TRUE(cancelIgnored);
    EXPECT_EQ(dialog.FailedStep(), 0);
    EXPECT_EQ(dialog.StepsStarted(), 4);
    EXPECT_EQ(dialog.StepsSucceeded(), 4);
    EXPECT_EQ(started, 4);
    EXPECT_EQ(succeeded, 4);
    EXPECT_EQ(range, 4);
    EXPECT_TRUE(barsShown);
    // The install is gone but the user's file; the keys are gone; the show data stays.
    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(Prefix()))
        left.push_back(item.path().filename().string());
    // The comparison needs no sorting, since a single name is expected.
    EXPECT_EQ(left, std::vector<std::string>{"my-notes.txt"});
    EXPECT_EQ(RegistryKeyExists(kUserKey), 0);
    EXPECT_EQ(RegistryKeyExists(kMachineKey), 0);
    EXPECT_TRUE(UserDataThere());
}

// Two runs over one install: Escape on the question first, Return second. The order matters, as
// the second run can remove the files only if the first left them.
TEST_F(TidyawayWindowTest, TheShowsQuestionEscapedRemovesNothingAndAnsweredRunsFiveSteps)
{
    {
        CTidyawayDlg dialog(m_folders, m_places);
        auto box = [&](int id) { return static_cast<wxCheckBox*>(dialog.Control(id)); };
        bool questionLeftIdle = false;
        ASSERT_TRUE(RunScript(
            dialog,
            {ClickUntil(dialog, IDC_TIDYAWAY_DRIVERS, [&] { return !box(IDC_TIDYAWAY_DRIVERS)->GetValue(); }),
             ClickUntil(dialog, IDC_TIDYAWAY_USER_DATA, [&] { return box(IDC_TIDYAWAY_USER_DATA)->GetValue(); }),
             ClickUntil(dialog, ui::IDOK, [&] { return OpenBox(dialog) != nullptr; }), KeyOnBox(dialog, WXK_ESCAPE),
             [&](int) {
                 // After Escape on the question the window stays open and idle. Nothing else would
                 // end it, so the stage closes it itself to let RunModal return.
                 questionLeftIdle = !dialog.Busy() && dialog.StepsStarted() == 0;
                 dialog.EndDialog(ui::IDCANCEL);
                 return true;
             }}));
        EXPECT_TRUE(questionLeftIdle);
        // The list, the user's key and the show data stand for the three kinds of things a removal
        // would take.
        EXPECT_TRUE(fs::exists(Prefix() + "/InstallManifest.txt"));
        EXPECT_EQ(RegistryKeyExists(kUserKey), 1);
        EXPECT_TRUE(UserDataThere());
    }
    // A new window, so both options are set again before OK.
    CTidyawayDlg dialog(m_folders, m_places);
    auto box = [&](int id) { return static_cast<wxCheckBox*>(dialog.Control(id)); };
    // The first key answers the question, the last one the closing box. The wait for Finished()
    // between them lets the steps run to their end.
    ASSERT_TRUE(RunScript(
        dialog, {ClickUntil(dialog, IDC_TIDYAWAY_DRIVERS, [&] { return !box(IDC_TIDYAWAY_DRIVERS)->GetValue(); }),
                 ClickUntil(dialog, IDC_TIDYAWAY_USER_DATA, [&] { return box(IDC_TIDYAWAY_USER_DATA)->GetValue(); }),
                 ClickUntil(dialog, ui::IDOK, [&] { return OpenBox(dialog) != nullptr; }), KeyOnBox(dialog, WXK_RETURN),
                 [&](int) { return dialog.Finished(); }, KeyOnBox(dialog, WXK_RETURN)}));
    EXPECT_EQ(dialog.FailedStep(), 0);
    // The four steps of the plain run and one more for the user data.
    EXPECT_EQ(dialog.StepsStarted(), 5);
    EXPECT_EQ(dialog.StepsSucceeded(), 5);
    EXPECT_EQ(dialog.BarRange(), 5);
    EXPECT_FALSE(fs::exists(Home() + "/Brevantor"));
    EXPECT_FALSE(fs::exists(Prefix() + "/InstallManifest.txt"));
}

// The drivers' step through stand-ins for pkexec and the helper, which record their command and
// take away the test's rule and policy: both go, and the install's helper stays for the real
// helper's own removal (its action was there when the files went).
TEST_F(TidyawayWindowTest, TheDriversStepRunsTheHelpersRemovalsAfterTheFiles)
{
    // The scratch install makes neither of these folders, and the streams below would not create
    // them.
    fs::create_directories(m_folder + "/rules.d");
    fs::create_directories(m_folder + "/actions");
    std::ofstream(m_places.ftdiRule) << "rule";
    std::ofstream(m_places.policy) << "policy";
    const std::string calls = m_folder + "/helper.calls";
    m_places.pkexec = m_folder + "/pkexec";
    m_places.helper = m_folder + "/helper";
    // Runs its arguments as a command, so a call through it reaches the helper with the same words
    // and no password prompt.
    std::ofstream(m_places.pkexec) << "#!/bin/sh\nexec \"$@\"\n";
    // Appends the command it was given before acting on it, so the file keeps the number and order
    // of the calls.
    std::ofstream(m_places.helper) << "#!/bin/sh\necho \"$1\" >> '" << calls << "'\ncase \"$1\" in\n"
                                   << "remove-ftdi-rule) rm -f '" << m_places.ftdiRule << "' ;;\n"
                                   << "remove-policy) rm -f '" << m_places.policy << "' ;;\nesac\n";
    // A file written through a stream has no execute permission, and the scripts could not be
    // started without it.
    fs::permissions(m_places.pkexec, fs::perms::owner_all);
    fs::permissions(m_places.helper, fs::perms::owner_all);
    CTidyawayDlg dialog(m_folders, m_places);
    // The drivers' option is not clicked: it is on when the window opens, and this test needs it
    // on.
    ASSERT_TRUE(RunScript(dialog, {ClickUntil(dialog, ui::IDOK, [&] { return dialog.Busy(); }),
                                   [&](int) { return dialog.Finished(); }, KeyOnBox(dialog, WXK_RETURN)}));
    EXPECT_EQ(dialog.FailedStep(), 0);
    EXPECT_EQ(dialog.StepsSucceeded(), 5);
    EXPECT_FALSE(fs::exists(m_places.ftdiRule));
    EXPECT_FALSE(fs::exists(m_places.policy));
    std::ifstream in(calls);
    const std::string recorded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Exactly two calls, the rule before the policy; a repeated or extra call would add a line and
    // fail here.
    EXPECT_EQ(recorded, "remove-ftdi-rule\nremove-policy\n");
    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(Prefix()))
        left.push_back(item.path().filename().string());
    // A folder is listed in no fixed order, so the two names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"brevantor-syshelper", "my-notes.txt"}));
    EXPECT_TRUE(UserDataThere());
}

// Kitbench's virtual WiFi network on NetworkManager (python3-dbusmock, on a bus of the test's own):
// a refused stop fails the first step, keeps the profile and runs no later step; otherwise the
// first step removes the profile.
TEST_F(TidyawayWindowTest, TheFirstStepRemovesTheVirtualWifiProfile)
{
    for (const char* program : {"dbus-daemon", "gdbus"})
        if (!ui::testing::ProgramOnPath(program))
            GTEST_SKIP() << program << " is needed";
    // The refused run comes first because it removes nothing and leaves the install whole for the
    // second. The other way round, there would be nothing left to refuse over.
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "stop refused" : "removed");
        kitbench::testing::NetworkManagerOnPrivateBus nm;
        std::string error;
        ASSERT_TRUE(nm.Start(m_folder, error)) << error;
        // Cuts the variable's name and the equals sign, 24 characters, leaving the bare address.
        const std::string address = nm.Environment().substr(std::strlen("DBUS_SYSTEM_BUS_ADDRESS="));
        // Declared after the bus, so it is destroyed first and the variable is back before the bus
        // goes away.
        ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", address.c_str());
        ASSERT_EQ(kitbench::CreateHostedNetwork("zepharinodu"), kitbench::WifiResult::Done) << nm.Log();
        if (refused) {
            // Refused only after the network has been created, so that the creation itself runs
            // undisturbed.
            ASSERT_TRUE(nm.Refuse("/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager",
                                  "DeactivateConnection", "o", ""));
        }
        CTidyawayDlg dialog(m_folders, m_places);
        auto drivers = [&] { return static_cast<wxCheckBox*>(dialog.Control(IDC_TIDYAWAY_DRIVERS)); };
        ASSERT_TRUE(RunScript(dialog, {ClickUntil(dialog, IDC_TIDYAWAY_DRIVERS, [&] { return !drivers()->GetValue(); }),
                                       ClickUntil(dialog, ui::IDOK, [&] { return dialog.Busy(); }),
                                       [&](int) { return dialog.Finished(); }, KeyOnBox(dialog, WXK_RETURN)}));
        // 0 means that no step failed; a refused stop is reported as step 1, with no step
        // succeeded.
        EXPECT_EQ(dialog.FailedStep(), refused ? 1 : 0);
        EXPECT_EQ(dialog.StepsSucceeded(), refused ? 0 : 4);
        // The profile list must be empty exactly when the stop was not refused.
        EXPECT_EQ(nm.Profiles() == kitbench::testing::NO_OBJECTS, !refused) << nm.Profiles();
        EXPECT_EQ(RegistryKeyExists(kUserKey), refused ? 1 : 0);
    }
}

// The program itself: started from a folder that is not the install's, or from an install whose list
// is gone, it shows the system error and ends with 1, having removed nothing.
struct StartCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    // Starts the copy in the build folder instead of the installed one.
    bool fromBuild;
    bool manifestRemoved;
};

// Inherits the window fixture for its scratch install, which is made anew for each case.
class TidyawayStartTest : public TidyawayWindowTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(TidyawayStartTest, StopsWithTheSystemError)
{
    if (!ui::testing::ProgramOnPath("xdotool"))
        GTEST_SKIP() << "xdotool is needed";
    // Set before the start, since a child process takes its environment at that moment.
    ScopedEnv testMode("BREVANTOR_TEST_MODE", "1");
    const StartCase& c = GetParam();
    if (c.manifestRemoved)
        fs::remove(Prefix() + "/InstallManifest.txt");
    const std::string program =
        c.fromBuild ? std::string(std::getenv("BREVANTOR_BIN")) + "/Tidyaway" : Prefix() + "/Tidyaway";
    netsvc::testing::BackgroundProgram run;
    ASSERT_TRUE(run.Start({program}, m_folder + "/tidyaway.log"));
    // The doubled backslash is a backslash and an n in the log, not a line break: the box's text
    // is expected on one line.
    ASSERT_TRUE(run.WaitForLog("box:error:Erreur système.\\nLe programme va s'arrêter.", 20000)) << run.Log();
    // The box takes the key once it has the focus: pressed again until the program ends.
    int code = -1;
    // A code of -1 is read as still running. The loop ends with the first real exit code or after
    // 20 tries, and then -1 fails the check below.
    for (int attempt = 0; attempt < 20 && code == -1; ++attempt) {
        // The result is ignored on purpose: when no window is found or the 5 seconds run out, the
        // next round tries again.
        std::system("timeout 5 xdotool search --onlyvisible --name 'Brevantor Uninstaller' windowfocus --sync key "
                    "Return >/dev/null 2>&1");
        code = run.Wait(1000);
    }
    EXPECT_EQ(code, 1) << run.Log();
    EXPECT_EQ(RegistryKeyExists(kUserKey), 1);
    EXPECT_TRUE(fs::exists(Prefix() + "/Tidyaway"));
    EXPECT_TRUE(UserDataThere());
}

// The first case keeps the install whole and starts the wrong copy; the second starts the right
// copy with its list removed.
INSTANTIATE_TEST_SUITE_P(Cases, TidyawayStartTest,
                         ::testing::Values(StartCase{"FromTheBuild", true, false},
                                           StartCase{"WithoutTheList", false, true}),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tidyaway
