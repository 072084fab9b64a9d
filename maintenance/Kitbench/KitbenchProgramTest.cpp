// The Kitbench program on screens of the four usual sizes, each an Xvfb of the test's own, driven
// by xdotool at the places the program writes in test mode: the console's dialog black, the program
// picture on the shown page, a page button clicked, the product page's button opening the maker's
// page, Escape ending the program; and the program without an installed version. Each look polls
// the screen until the pixels are there (bounded).
#include "maintenance/Kitbench/KitbenchResources.h"
#include "maintenance/Kitbench/hostednetwork/PrivateBusTestSupport.h"

#include "netsvc/testkit/TestNetworkNamespace.h"
#include "platform/RegistryStore.h"
#include "ui/GuiTestMain.h"
#include "ui/testkit/OwnScreen.h"

#include <gtest/gtest.h>
#include <wx/image.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using kitbench::testing::MockOnPrivateBus;
using kitbench::testing::NetworkManagerOnPrivateBus;
using kitbench::testing::NO_OBJECTS;
using kitbench::testing::PowerProfilesOnPrivateBus;
using netsvc::testing::RunProgram;
using platform::RegistryStore;
using ui::testing::At;
using ui::testing::FromColorRef;
using ui::testing::OwnScreenRun;
using ui::testing::Place;
using ui::testing::Rgb;

// The fixture writes its values under this key before each test and deletes the whole key
// afterwards.
const char* const MACHINE_SUBKEY = "SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion";
const char* const PRODUCT_PAGE = "https://www.kelmarin.example/brevantor";

// Machine writes are allowed just around this one write, so code that runs later cannot change the
// machine hive by accident. The key is created first to give the value a place.
void WriteMachineValue(const char* name, const std::string& text)
{
    RegistryStore::AllowMachineWrites(true);
    RegistryStore::CreateKey(platform::RegHive::LocalMachine, MACHINE_SUBKEY);
    RegistryStore::WriteValue(platform::RegHive::LocalMachine, MACHINE_SUBKEY, name,
                              platform::RegValue::FromString(text));
    RegistryStore::AllowMachineWrites(false);
}

// The program on one screen of its own, with stand-ins for the system's tools alone on its PATH:
// systemctl and apt-config answer that the system updates itself, xdg-open writes what it was given.
class ScreenRun : public OwnScreenRun {
public:
    ScreenRun() : OwnScreenRun("kitbench-screen")
    {
        // The folder must exist before the first script is written into it.
        fs::create_directories(Folder() + "/bin");
        StandIn("systemctl", "echo active");
        StandIn("apt-config", "echo \"UU='1'\"");
        // Each argument is followed by a bar, so the number of arguments shows: one gives "a|",
        // two give "a|b|". The text goes to a second file that is then renamed, so a polling
        // reader finds either no file or the whole text. The mv is called by its full path because
        // the program's PATH holds only this folder.
        StandIn("xdg-open", "printf '%s|' \"$@\" > '" + Folder() + "/opened.new'; /bin/mv '" + Folder() +
                                "/opened.new' '" + Folder() + "/opened'");
    }
    // -noreset: the settings the program gave the server stay once its last client has gone.
    bool StartScreen(int width, int height, std::string& error)
    {
        return OwnScreenRun::StartScreen(width, height, error, ui::testing::ServerReset::Never);
    }
    // environment: more "NAME=value" entries for the program.
    bool StartProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {})
    {
        // PATH is replaced, not extended: a tool without a script in this folder cannot be found
        // by the program, which is how a test takes xset away. The caller's entries follow.
        std::vector<std::string> entries = {"PATH=" + Folder() + "/bin"};
        entries.insert(entries.end(), environment.begin(), environment.end());
        return OwnScreenRun::StartProgram("Kitbench", arguments, entries);
    }
    // Empty until the xdg-open script has run, which lets a caller poll it. The script writes no
    // newline, so one getline reads everything.
    std::string Opened() const
    {
        std::string arguments;
        std::getline(std::ifstream(Folder() + "/opened"), arguments);
        return arguments;
    }
    // An existing script of that name is overwritten. The stream is a temporary, closed at the end
    // of its statement, so the file is complete before it is made executable.
    void StandIn(const char* name, const std::string& body)
    {
        const std::string file = Folder() + "/bin/" + name;
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(file, fs::perms::owner_all);
    }
};

// Counts instead of searching, so a test can tell a new line from an earlier one of the same kind:
// "wifi:state:A", "box:1:x", "wifi:state:B" gives 2 for "wifi:state:". With position 0, rfind
// matches only at the line's start.
int LinesStarting(const std::string& log, const std::string& prefix)
{
    int count = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        count += line.rfind(prefix, 0) == 0;
    return count;
}

// The program picture as it stands on a page, centred in its control: the lamp above the bench.
bool ShowsProgramPicture(const wxImage& shot, const Place& picture)
{
    // The picture is 32 by 32, so its centre is column 16, row 16. Six rows up is row 10, inside
    // the lamp's disc around 15.5, 10.5; four rows down is row 20, inside the bench top, which
    // covers rows 19 to 22. Moving either shape in DrawWorkbench means moving these offsets too.
    return At(shot, picture.cx(), picture.cy() - 6) == FromColorRef(kitbench::PROGRAM_LAMP_COLOUR) &&
           At(shot, picture.cx(), picture.cy() + 4) == Rgb{192, 192, 192};
}

class KitbenchProgram : public ui::testing::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skip in the base class returns only from its own SetUp, so this one has to stop by
        // itself.
        if (IsSkipped())
            return;
        // These checks come before the registry is written. A skip leaves SetUp at once, and the
        // test body is then not run.
        for (const char* program : {"Xvfb", "xdotool", "import"})
            if (!ui::testing::ProgramOnPath(program))
                GTEST_SKIP() << program << " is needed";
        WriteMachineValue("Version", "4.3.5.1");
        WriteMachineValue("MakerProductPageAddress", PRODUCT_PAGE);
    }
    // Runs after a failed or skipped test as well, so the key does not outlast the test that
    // needed it.
    void TearDown() override
    {
        RegistryStore::AllowMachineWrites(true);
        RegistryStore::DeleteKey(platform::RegHive::LocalMachine, MACHINE_SUBKEY);
        RegistryStore::AllowMachineWrites(false);
    }
};

TEST_F(KitbenchProgram, PagesPictureAndProductPageOnEveryScreenSize)
{
    // A new run for each size gives each its own server, folder and log, so log lines of one size
    // cannot satisfy the waits of the next.
    for (const auto& [width, height] : {std::pair{1280, 800}, {1440, 900}, {1280, 1024}, {1920, 1080}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        ScreenRun run;
        std::string error;
        ASSERT_TRUE(run.StartScreen(width, height, error)) << error;
        ASSERT_TRUE(run.StartProgram({}));
        // The long wait covers the program's start. The places read below come from the log, so
        // they may be read only after this line is there.
        ASSERT_TRUE(run.WaitForLog("place:dialog:", 20000)) << run.Log();
        ASSERT_TRUE(run.WaitForLog("page:0:Kitbench  -  About", 1000)) << run.Log();
        const Place dialog = run.PlaceOf("dialog"), picture = run.PlaceOf("picture");
        // A place without width would make the clicks and pixel checks below meaningless, so the
        // test stops here.
        ASSERT_GT(dialog.w, 0);
        // The window's centred on the screen, and the console's black stands between the picture
        // and the page's text.
        EXPECT_NEAR(dialog.cx(), width / 2, 2);
        EXPECT_TRUE(run.PollScreen([&](const wxImage& s) {
            // The second pixel lies two columns to the right of the picture's control, level with
            // its middle.
            return ShowsProgramPicture(s, picture) && At(s, picture.x + picture.w + 2, picture.cy()) == Rgb{0, 0, 0};
        })) << "the About page's picture on black";

        const Place power = run.PlaceOf("power");
        // Waiting for the page's own log line proves that the click was handled before the screen
        // is looked at.
        ASSERT_TRUE(run.InputUntil([&] { run.ClickAt(power.cx(), power.cy()); }, "page:2:Kitbench  -  Power Config"))
            << run.Log();
        // The place read on the About page is used again: the picture is expected at the same spot
        // on this page.
        EXPECT_TRUE(run.PollScreen([&](const wxImage& s) { return ShowsProgramPicture(s, picture); }))
            << "the Power Config page's picture";

        // The product page's button opens the maker's page and ends the program.
        const Place product = run.PlaceOf("product"), action = run.PlaceOf("action");
        ASSERT_TRUE(
            run.InputUntil([&] { run.ClickAt(product.cx(), product.cy()); }, "page:4:Kitbench  -  Brevantor Update"))
            << run.Log();
        // The click must end the program by itself with exit code 0; no Escape is sent.
        EXPECT_EQ(run.InputUntilExit([&] { run.ClickAt(action.cx(), action.cy()); }), 0) << run.Log();
        // The script may finish after the program has ended, so its file is polled every 20
        // milliseconds for up to 10 seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (run.Opened().empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The single bar at the end shows that the address was passed as one argument and nothing
        // came after it.
        EXPECT_EQ(run.Opened(), std::string(PRODUCT_PAGE) + "|");
    }
}

TEST_F(KitbenchProgram, EscapeEndsTheProgram)
{
    ScreenRun run;
    std::string error;
    ASSERT_TRUE(run.StartScreen(1280, 800, error)) << error;
    // The argument selects the page the program opens on, here page 3, without a click.
    ASSERT_TRUE(run.StartProgram({"/3"}));
    ASSERT_TRUE(run.WaitForLog("place:dialog:", 20000)) << run.Log();
    EXPECT_NE(run.Log().find("page:3:Kitbench  -  Virtual WiFi"), std::string::npos);
    const Place dialog = run.PlaceOf("dialog");
    // The click lands six pixels inside the dialog's lower left corner before the key is sent. For
    // a dialog at 340, 200 that is 400 high, that is 346, 594.
    EXPECT_EQ(run.InputUntilExit([&] {
        run.ClickAt(dialog.x + 6, dialog.y + dialog.h - 6);
        run.Xdotool({"key", "Escape"});
    }),
              0)
        << run.Log();
}

// Without an installed version the program tells the system error before its window is shown,
// whatever page was asked for, and ends once the box is answered.
TEST_F(KitbenchProgram, WithoutAnInstalledVersionTheProgramTellsTheSystemErrorAndEnds)
{
    RegistryStore::AllowMachineWrites(true);
    // SetUp has written this value for every test, so it is taken away here, before the program
    // starts. The product page's address stays, which leaves the version as the only difference.
    RegistryStore::DeleteValue(platform::RegHive::LocalMachine, MACHINE_SUBKEY, "Version");
    RegistryStore::AllowMachineWrites(false);
    ScreenRun run;
    std::string error;
    ASSERT_TRUE(run.StartScreen(1280, 800, error)) << error;
    ASSERT_TRUE(run.StartProgram({"/1"}));
    // The doubled backslash stands for a backslash and an n in the log, where a box's text stays
    // on one line. In these tests, lines with box:1: carry the success texts and lines with box:3:
    // the errors.
    ASSERT_TRUE(run.WaitForLog("box:3:\\nErreur Syst\u00e8me.", 20000)) << run.Log();
    EXPECT_EQ(run.InputUntilExit([&] {
        // The pattern is anchored at both ends, so only a visible window titled exactly Kitbench
        // is given the focus and the Return key.
        run.Xdotool({"search", "--onlyvisible", "--name", "^Kitbench$", "windowfocus", "key", "Return"});
    }),
              0)
        << run.Log();
    EXPECT_EQ(run.Log().find("place:dialog:"), std::string::npos) << "the main window never shown";
}

// The power page's button on a desktop whose settings live in a key file, with the real xset behind
// a stand-in that writes down its arguments (or fails), and the power profile daemon on a private
// bus.
TEST_F(KitbenchProgram, ThePowerPageKeepsTheMachineAwake)
{
    // The real xset is checked by its full path because the scripts below run it from there, past
    // the program's own PATH.
    for (const char* program : {"dbus-daemon", "gdbus", "/usr/bin/xset"})
        if (!ui::testing::ProgramOnPath(program) && !fs::exists(program))
            GTEST_SKIP() << program << " is needed";
    const struct {
        const char* name;
        const char* xset;  // the stand-in's body after its log line
        // False hides the installed schemas from the program, so there are no desktop settings to
        // make.
        bool schemas;
        bool performanceOffered;
        // The daemon offers the profile but answers the Set call with an error.
        bool profileRefused;
        // The log line of the box the click must bring. The text for a refused profile and the one
        // for a failed setting differ only in the capital C of "Configuration", so the case of
        // these strings matters.
        const char* box;
    } rows[] = {
        {"configured", "exec /usr/bin/xset \"$@\"", true, true, false,
         "box:1:\\nSyst\u00e8me d'alimentation configur\u00e9."},
        {"performance not offered", "exec /usr/bin/xset \"$@\"", true, false, false,
         "box:1:\\nSyst\u00e8me d'alimentation configur\u00e9."},
        {"profile refused", "exec /usr/bin/xset \"$@\"", true, true, true,
         "box:3:\\nErreur de configuration Alimentation."},
        {"xset failing", "exit 1", true, true, false, "box:3:\\nErreur de Configuration Alimentation."},
        {"neither settings nor xset", nullptr, false, true, false, "box:3:\\nErreur Syst\u00e8me."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScreenRun run;
        std::string error;
        ASSERT_TRUE(run.StartScreen(1280, 800, error)) << error;
        // Declared after the run, so it is destroyed first, while the folder it was started in
        // still belongs to the run.
        PowerProfilesOnPrivateBus profiles;
        ASSERT_TRUE(profiles.Start(run.Folder(), error)) << error;
        // Replaces the offered profiles by "balanced" alone; the program must then report success
        // and leave the profile as it is.
        if (!row.performanceOffered) {
            ASSERT_TRUE(profiles.SetProperty("Profiles", "<[{'Profile': <'balanced'>}]>"));
        }
        if (row.profileRefused) {
            ASSERT_TRUE(
                profiles.Refuse("/net/hadess/PowerProfiles", "org.freedesktop.DBus.Properties", "Set", "ssv", ""));
        }
        const std::string xsetLog = run.Folder() + "/xset.log";
        // The arguments are logged before the row's body runs, so a failing call is written down
        // too. A row with null gets no script, and the program finds no xset on its PATH.
        if (row.xset)
            run.StandIn("xset", "echo \"$@\" >> '" + xsetLog + "'\n" + row.xset);
        const std::string config = run.Folder() + "/config";
        // The keyfile backend puts the settings into a file below the run's folder, where the test
        // can read them, and keeps them out of the tester's own desktop.
        std::vector<std::string> environment = {"GSETTINGS_BACKEND=keyfile", "XDG_CONFIG_HOME=" + config,
                                                profiles.Environment()};
        // The folder is not created, so no schema is found through it.
        if (!row.schemas)
            environment.push_back("XDG_DATA_DIRS=" + run.Folder() + "/no-schemas");
        ASSERT_TRUE(run.StartProgram({"/2"}, environment));
        ASSERT_TRUE(run.WaitForLog("place:dialog:", 20000)) << run.Log();
        const Place create = run.PlaceOf("powercreate");
        ASSERT_TRUE(run.InputUntil([&] { run.ClickAt(create.cx(), create.cy()); }, row.box)) << run.Log();
        // Return answers the box, the pause gives it time to close, and Escape then goes to the
        // main window and ends the program.
        EXPECT_EQ(run.InputUntilExit([&] {
            run.Xdotool({"search", "--onlyvisible", "--name", "^Kitbench$", "windowfocus", "key", "Return"});
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            run.Xdotool({"key", "Escape"});
        }),
                  0)
            << run.Log();

        // Derived from the expected box, so a row cannot state one outcome in its box and another
        // here.
        const bool configured = std::string(row.box).rfind("box:1:", 0) == 0;
        std::stringstream keyfile;
        // A file that was not written leaves the stream's text empty, which is what the row
        // without schemas expects.
        keyfile << std::ifstream(config + "/glib-2.0/settings/keyfile").rdbuf();
        // Presence depends on the schemas alone, not on success: the desktop's settings are made
        // before xset and the profile, so the rows where those fail still find all five lines.
        for (const char* line : {"sleep-inactive-ac-type='nothing'", "sleep-inactive-battery-timeout=3600",
                                 "idle-delay=0", "idle-activation-enabled=false", "lock-enabled=false"})
            EXPECT_EQ(keyfile.str().find(line) != std::string::npos, row.schemas) << line << " in " << keyfile.str();
        std::stringstream xsetCalls;
        xsetCalls << std::ifstream(xsetLog).rdbuf();
        if (configured) {
            // Asked of the server after the program has ended, with the real xset. This works
            // because the server is started so that it does not reset when its last client leaves.
            std::string query;
            RunProgram({"env", "DISPLAY=" + run.Display(), "/usr/bin/xset", "q"}, &query);
            EXPECT_NE(query.find("timeout:  0"), std::string::npos) << query;
            // Xvfb has no DPMS: display power saving is not asked for.
            EXPECT_EQ(xsetCalls.str(), "s off\n");
        }
        // Every row without full success keeps "balanced": a failed xset or a system error ends
        // the work before the daemon is asked, and a refused Set changes nothing.
        EXPECT_EQ(profiles.Property("ActiveProfile"),
                  configured && row.performanceOffered ? "(<'performance'>,)" : "(<'balanced'>,)");
    }
}

// The WiFi page's buttons on NetworkManager: the network made and started, then stopped and
// removed; a refused profile, a refused stop, a key that cannot be a WPA2 pass phrase, no bus.
TEST_F(KitbenchProgram, TheWifiPageMakesAndRemovesTheVirtualNetwork)
{
    for (const char* program : {"dbus-daemon", "gdbus"})
        if (!ui::testing::ProgramOnPath(program))
            GTEST_SKIP() << program << " is needed";
    enum class Case { MadeAndRemoved, AddRefused, StopRefused, ShortKey, NoBus };
    const struct {
        const char* name;
        Case what;
    } rows[] = {
        {"made and removed", Case::MadeAndRemoved},
        {"profile refused", Case::AddRefused},
        {"stop refused", Case::StopRefused},
        {"key abc1234", Case::ShortKey},
        {"no bus", Case::NoBus},
    };
    const std::string created = "box:1:\\nRouteur Virtual WiFi cr\u00e9\u00e9.";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScreenRun run;
        std::string error;
        ASSERT_TRUE(run.StartScreen(1280, 800, error)) << error;
        // Declared after the run for the same reason as the profile daemon above: it goes before
        // the run whose folder it uses.
        NetworkManagerOnPrivateBus nm;
        ASSERT_TRUE(nm.Start(run.Folder(), error)) << error;
        const std::string settings = "/org/freedesktop/NetworkManager/Settings";
        // The unsaved variant is refused because the program adds its profile in memory only;
        // refusing the plain AddConnection would not touch it.
        if (row.what == Case::AddRefused) {
            ASSERT_TRUE(nm.Refuse(settings, "org.freedesktop.NetworkManager.Settings", "AddConnectionUnsaved",
                                  "a{sa{sv}}", "o"));
        }
        // The key has seven characters, one fewer than the shortest pass phrase allowed. It is in
        // place before the program starts and is deleted at the end of the row.
        if (row.what == Case::ShortKey) {
            RegistryStore::CreateKey(platform::RegHive::CurrentUser, "Software\\Kelmarin\\Kitbench");
            RegistryStore::WriteValue(platform::RegHive::CurrentUser, "Software\\Kelmarin\\Kitbench",
                                      "HostedNetworkKey", platform::RegValue::FromString("abc1234"));
        }
        // For the case without a bus the address names a socket in the run's folder that the test
        // never creates, so connecting fails.
        ASSERT_TRUE(run.StartProgram({"/3"}, {row.what == Case::NoBus
                                                  ? "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + run.Folder() + "/no-bus"
                                                  : nm.Environment()}));
        ASSERT_TRUE(run.WaitForLog("place:dialog:", 20000)) << run.Log();
        const Place create = run.PlaceOf("wificreate"), remove = run.PlaceOf("wifidelete");
        auto answerBox = [&] {
            run.Xdotool({"search", "--onlyvisible", "--name", "^Kitbench$", "windowfocus", "key", "Return"});
        };
        // A refused profile and an unusable key share one text, since both come back as
        // CreationError. The checks after the box tell them apart.
        const char* expected = row.what == Case::NoBus ? "box:3:\\nErreur Syst\u00e8me."
                               : row.what == Case::AddRefused || row.what == Case::ShortKey
                                   ? "box:3:\\nErreur de cr\u00e9ation Virtual WiFi."
                                   : created.c_str();
        // Taken before the click, as the page may have told its state already; only a higher count
        // proves a new line.
        const int statesBefore = LinesStarting(run.Log(), "wifi:state:");
        ASSERT_TRUE(run.InputUntil([&] { run.ClickAt(create.cx(), create.cy()); }, expected)) << run.Log();
        // The page tells its state again once the box is answered (not without a bus: it keeps it).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        // Return is sent again every 300 milliseconds until the new state line appears, so a key
        // press that comes before the box is ready does no harm.
        while (row.what != Case::NoBus && LinesStarting(run.Log(), "wifi:state:") == statesBefore &&
               std::chrono::steady_clock::now() < deadline) {
            answerBox();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        ASSERT_TRUE(row.what == Case::NoBus || LinesStarting(run.Log(), "wifi:state:") > statesBefore) << run.Log();
        switch (row.what) {
        case Case::MadeAndRemoved:
        case Case::StopRefused:
            EXPECT_NE(run.Log().find("wifi:state:Virtual WiFi Activ\u00e9."), std::string::npos) << run.Log();
            // The state line alone would only show what the page says; this asks the bus whether a
            // connection is really active.
            EXPECT_NE(nm.ActiveConnections(), NO_OBJECTS);
            EXPECT_NE(nm.Log().find("\"psk\": \"zepharinodu\""), std::string::npos) << "the key by D-Bus only";
            break;
        case Case::AddRefused:
        case Case::ShortKey:
            // Creation stops at the failed step, so there is neither a profile nor an active
            // connection to find.
            EXPECT_EQ(nm.ActiveConnections(), NO_OBJECTS) << "nothing started";
            EXPECT_EQ(nm.Profiles(), NO_OBJECTS);
            break;
        case Case::NoBus:
            break;
        }
        if (row.what == Case::ShortKey) {
            // The key is checked before the bus is opened. The search text is also the beginning
            // of AddConnectionUnsaved, so it covers both calls.
            EXPECT_EQ(nm.Log().find("AddConnection"), std::string::npos) << "NetworkManager never asked";
        }
        if (row.what == Case::MadeAndRemoved || row.what == Case::StopRefused) {
            if (row.what == Case::StopRefused) {
                // Refused only from here on, so the network was made and started by a daemon that
                // accepted every call.
                ASSERT_TRUE(nm.Refuse("/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager",
                                      "DeactivateConnection", "o", ""));
            }
            const std::string removedBox = row.what == Case::StopRefused
                                               ? "box:3:\\nErreur de suppression Virtual WiFi."
                                               : "box:1:\\nRouteur Virtual WiFi supprim\u00e9.";
            ASSERT_TRUE(run.InputUntil([&] { run.ClickAt(remove.cx(), remove.cy()); }, removedBox)) << run.Log();
            if (row.what == Case::StopRefused) {
                // A refused stop ends the deletion before any profile is removed, so the profile
                // must still be there.
                EXPECT_NE(nm.Profiles(), NO_OBJECTS) << "the profile kept";
            } else {
                EXPECT_EQ(nm.Profiles(), NO_OBJECTS);
                EXPECT_EQ(nm.ActiveConnections(), NO_OBJECTS);
            }
        }
        if (row.what == Case::ShortKey)
            RegistryStore::DeleteKey(platform::RegHive::CurrentUser, "Software\\Kelmarin\\Kitbench");
    }
}

}  // namespace
