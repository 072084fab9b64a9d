// What a newcomer meets in the first minutes at the installed console, under a window manager of
// the test's own (openbox on an X server of the test's own): the quick help of the start options
// leaves every later window where it belongs.
#include "console/app/ConsoleStartTestSupport.h"

#include <wx/image.h>

#include "platform/InstanceLock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using consoletest::ShellOutput;

constexpr const char* OPTIONS_TITLE = "Brevantor Start Options";
constexpr const char* HELP_TITLE = "Brevantor - Quick Help";
// The start options' picture button (192, 82, 40 x 16 of the start dialog's 240 x 234 units).
constexpr double OPTIONS_BUTTON_FX = 212.0 / 240, OPTIONS_BUTTON_FY = 90.0 / 234;
// "Run  Brevantor" (8, 82, 180 x 16).
constexpr double RUN_FX = 98.0 / 240, RUN_FY = 90.0 / 234;

// A window's client area on the screen, as the X server places it inside the manager's frame.
struct Placed {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Placed&) const = default;
};

void PrintTo(const Placed& p, std::ostream* os)
{
    *os << p.width << "x" << p.height << "+" << p.x << "+" << p.y;
}

std::optional<Placed> PlacedOf(const std::string& id)
{
    const std::string info = ShellOutput("xwininfo -id " + id + " 2>/dev/null");
    Placed p;
    const auto field = [&](const char* name, int& value) {
        const std::size_t at = info.find(name);
        return at != std::string::npos && std::sscanf(info.c_str() + at + std::strlen(name), "%d", &value) == 1;
    };
    if (field("Absolute upper-left X:", p.x) && field("Absolute upper-left Y:", p.y) && field("Width:", p.width) &&
        field("Height:", p.height))
        return p;
    return std::nullopt;
}

// The visible windows of the console without a title (the splash), by X id.
std::vector<std::string> UntitledConsoleWindows()
{
    std::vector<std::string> found;
    std::istringstream ids(ShellOutput("xdotool search --onlyvisible --classname Brevantor 2>/dev/null"));
    for (std::string id; std::getline(ids, id);)
        if (ShellOutput("xdotool getwindowname " + id + " 2>/dev/null") == "\n")
            found.push_back(id);
    return found;
}

// A screenshot of an X window ("root": the whole screen) through file; invalid when none was taken.
wxImage Shot(const std::string& window, const std::string& file)
{
    if (std::system(("import -window " + window + " '" + file + "' 2>/dev/null").c_str()) != 0)
        return wxImage();
    wxImage shot(file, wxBITMAP_TYPE_PNG);
    fs::remove(file);
    return shot;
}

uint32_t RootPixel(const std::string& file, int x, int y)
{
    const wxImage shot = Shot("root", file);
    if (!shot.IsOk() || x < 0 || y < 0 || x >= shot.GetWidth() || y >= shot.GetHeight())
        return 0xFFFFFFFF;
    return (uint32_t(shot.GetRed(x, y)) << 16) | (uint32_t(shot.GetGreen(x, y)) << 8) | shot.GetBlue(x, y);
}

bool ProcessAlive(pid_t pid)
{
    return kill(pid, 0) == 0 && waitpid(pid, nullptr, WNOHANG) == 0;
}

class ConsoleFirstMinutes : public consoletest::InstalledConsoleTest<ConsoleFirstMinutes> {
public:
    static constexpr const char* MARK = "m5f";
    static constexpr const char* FOLDER = "bv first";

protected:
    void SetUp() override
    {
        if (std::system("command -v import >/dev/null && command -v openbox >/dev/null && "
                        "command -v xwininfo >/dev/null") != 0)
            GTEST_SKIP() << "ImageMagick's import, openbox and xwininfo are needed";
        InstalledConsoleTest::SetUp();
    }
    void TearDown() override { EndConsolesLeft(); }

    // The start dialog of a console just started, on the display; its X id.
    std::string StartDialog(pid_t console)
    {
        const auto start = consoletest::WaitForWindow(consoletest::START_DIALOG_TITLE, 90000);
        EXPECT_TRUE(start.has_value()) << consoletest::ReadAll(site->ErrFile());
        (void)console;
        return start ? start->id : std::string();
    }
    // A click at a fraction of the window's client area, relative to the window wherever the manager
    // put it.
    static bool ClickAt(const std::string& id, double fx, double fy)
    {
        const auto p = PlacedOf(id);
        return p && std::system(("xdotool mousemove --window " + id + " " + std::to_string(int(p->width * fx)) + " " +
                                 std::to_string(int(p->height * fy)) + " click 1")
                                    .c_str()) == 0;
    }
    // Runs the console from its start dialog; the frame's client area once the splash shows over it,
    // and whether the splash's message area was seen above the frame.
    struct RunSeen {
        std::optional<Placed> frame;
        bool splashOnTop = false;
    };
    RunSeen RunFromStartDialog(const std::string& start)
    {
        RunSeen seen;
        EXPECT_TRUE(ClickAt(start, RUN_FX, RUN_FY));
        std::optional<Placed> splash;
        consoletest::WaitUntil(
            [&] {
                const auto frame =
                    consoletest::WaitForWindow("Brevantor", 100, [](const auto& w) { return w.width > 600; });
                if (frame)
                    seen.frame = PlacedOf(frame->id);
                for (const std::string& id : UntitledConsoleWindows())
                    if (auto p = PlacedOf(id); p && p->width > 200)
                        splash = p;
                // The splash's message area (its lower quarter, light) where the frame is black inside.
                seen.splashOnTop = seen.frame && splash &&
                                   RootPixel(site->Root() + "/shot.png", splash->x + splash->width / 2,
                                             splash->y + splash->height - splash->height / 8) != 0;
                return seen.splashOnTop;
            },
            60000, 200);
        return seen;
    }
    void Quit(pid_t console)
    {
        kill(console, SIGTERM);
        consoletest::WaitStatus(console, 60000);
    }
};

// The frame and the splash without help first, then after the start options' quick help was opened
// and closed: the frame keeps its place and client size, and the splash shows above it.
TEST_F(ConsoleFirstMinutes, QuickHelpLeavesTheFrameAndTheSplashWhereTheyBelong)
{
    consoletest::PrivateDisplay display(1280, 800);
    ASSERT_TRUE(display.Ready());
    consoletest::WindowManager manager;
    ASSERT_TRUE(manager.Ready()) << "openbox did not start";

    pid_t console = site->Start();
    ASSERT_GT(console, 0);
    std::string start = StartDialog(console);
    ASSERT_FALSE(start.empty());
    const RunSeen designed = RunFromStartDialog(start);
    Quit(console);
    ASSERT_TRUE(designed.frame.has_value()) << consoletest::ReadAll(site->ErrFile());
    EXPECT_TRUE(designed.splashOnTop);

    site->ResetUserValues();
    console = site->Start();
    ASSERT_GT(console, 0);
    start = StartDialog(console);
    ASSERT_FALSE(start.empty());
    ASSERT_TRUE(ClickAt(start, OPTIONS_BUTTON_FX, OPTIONS_BUTTON_FY));
    const auto options = consoletest::WaitForWindow(OPTIONS_TITLE, 30000);
    ASSERT_TRUE(options.has_value());
    ASSERT_TRUE(consoletest::KeysToWindow(*options, "F1"));
    const auto help = consoletest::WaitForWindow(HELP_TITLE, 30000);
    ASSERT_TRUE(help.has_value()) << "no quick help";
    ASSERT_TRUE(consoletest::KeysToWindow(*help, "Escape"));
    EXPECT_TRUE(consoletest::WaitUntil([] { return consoletest::ShownWindows(HELP_TITLE).empty(); }, 10000));
    ASSERT_TRUE(consoletest::KeysToWindow(*options, "Escape"));
    EXPECT_TRUE(consoletest::WaitUntil([] { return consoletest::ShownWindows(OPTIONS_TITLE).empty(); }, 10000));
    const RunSeen afterHelp = RunFromStartDialog(start);
    Quit(console);
    ASSERT_TRUE(afterHelp.frame.has_value()) << consoletest::ReadAll(site->ErrFile());
    EXPECT_EQ(*afterHelp.frame, *designed.frame);
    EXPECT_TRUE(afterHelp.splashOnTop) << "the splash is behind the frame";
}

// The warning picture's colour: a strong yellow or orange.
bool WarningYellow(const wxImage& shot, int x, int y)
{
    const int r = shot.GetRed(x, y), g = shot.GetGreen(x, y), b = shot.GetBlue(x, y);
    return r > 200 && g > 120 && b < 90;
}

// A second console's box ("Brevantor est déjà en cours d'exécution.") is a warning: its picture
// stands left of the text, and Return closes it with status 23.
TEST_F(ConsoleFirstMinutes, TheSecondConsolesBoxShowsTheWarningPicture)
{
    platform::InstanceLock first;
    ASSERT_TRUE(first.Acquire("BrevantorInstanceMutex"));
    const pid_t console = site->Start();
    ASSERT_GT(console, 0);
    const auto box = consoletest::WaitForWindow(consoletest::BOX_TITLE, 60000);
    ASSERT_TRUE(box.has_value()) << consoletest::ReadAll(site->ErrFile());
    int yellow = 0;
    consoletest::WaitUntil(
        [&] {
            const wxImage shot = Shot(box->id, site->Root() + "/box.png");
            yellow = 0;
            // The picture's column: the box's left quarter.
            for (int y = 0; shot.IsOk() && y < shot.GetHeight(); ++y)
                for (int x = 0; x < shot.GetWidth() / 4; ++x)
                    yellow += WarningYellow(shot, x, y) ? 1 : 0;
            return yellow > 100;
        },
        10000, 200);
    EXPECT_GT(yellow, 100) << "no warning picture in the box";
    ASSERT_TRUE(consoletest::KeysToWindow(*box, "Return"));
    EXPECT_EQ(consoletest::WaitStatus(console, 30000), 23) << consoletest::ReadAll(site->ErrFile());
}

// "ArtNet - DMX Device  Setup" and "sACN  Setup" with their configurators not installed: a box says
// which program is missing, the start dialog stays, and its "Quit" ends the console with 22 having
// started nothing.
TEST_F(ConsoleFirstMinutes, AToolThatIsNotInstalledIsToldAndTheStartDialogStays)
{
    const struct {
        const char* name;
        double fy;  // the button's middle in the start dialog (234 units high)
        const char* program;
    } rows[] = {{"ArtNet", 134.0 / 234, "Nodeward"}, {"sACN", 152.0 / 234, "Streamward"}};
    // The configurators this site was installed with are taken away again.
    for (const auto& row : rows) {
        fs::remove(site->Prefix() + "/" + row.program);
        ASSERT_FALSE(fs::exists(site->Prefix() + "/" + row.program));
    }
    const pid_t console = site->Start();
    ASSERT_GT(console, 0);
    const std::string start = StartDialog(console);
    ASSERT_FALSE(start.empty());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(ClickAt(start, 0.5, row.fy));
        const std::string line = std::string(row.program) + " n'est pas installé.";
        EXPECT_TRUE(consoletest::WaitUntil(
            [&] { return consoletest::ReadAll(site->ErrFile()).find(line) != std::string::npos; }, 20000))
            << consoletest::ReadAll(site->ErrFile());
        const auto box = consoletest::WaitForWindow(
            "Brevantor", 20000, [](const consoletest::ShownWindow& w) { return w.width < 600 && w.height < 300; });
        ASSERT_TRUE(box.has_value()) << "no box";
        ASSERT_TRUE(consoletest::KeysToWindow(*box, "Return"));
        EXPECT_TRUE(consoletest::WaitUntil(
            [&] { return consoletest::ShownWindows(consoletest::START_DIALOG_TITLE).size() == 1; }, 10000));
        EXPECT_TRUE(consoletest::WaitUntil([&] { return ProcessAlive(console); }, 1000));
    }
    // "Quit" (8, 188, 224 x 16).
    ASSERT_TRUE(ClickAt(start, 0.5, 196.0 / 234));
    EXPECT_EQ(consoletest::WaitStatus(console, 60000), 22) << consoletest::ReadAll(site->ErrFile());
    EXPECT_EQ(consoletest::ReadAll(site->ErrFile()).find("cannot start"), std::string::npos);
}

// "Plugprobe" taken in the start dialog's tools ends the console and starts the USB-DMX tool from
// the install folder: its first box shows; cancelled, it ends by its own boxes.
TEST_F(ConsoleFirstMinutes, PlugprobeTakenFromTheToolsShowsItsFirstBox)
{
    const pid_t console = site->Start();
    ASSERT_GT(console, 0);
    const std::string start = StartDialog(console);
    ASSERT_FALSE(start.empty());
    // "Tools" (8, 166, 224 x 16).
    ASSERT_TRUE(ClickAt(start, 0.5, 174.0 / 234));
    const auto tools = consoletest::WaitForWindow("Brevantor - Tools", 30000);
    ASSERT_TRUE(tools.has_value()) << consoletest::ReadAll(site->ErrFile());
    // The list (8, 8, 120 x 120 of 260 x 136) has "Plugprobe" sixth: taken with the keys on the list.
    ASSERT_TRUE(ClickAt(tools->id, 68.0 / 260, 12.0 / 136));
    ASSERT_TRUE(consoletest::KeysToWindow(*tools, "Home Down Down Down Down Down Return"));
    const auto box = consoletest::WaitForWindow("USB-DMX Device Tools", 60000);
    ASSERT_TRUE(box.has_value()) << consoletest::ReadAll(site->ErrFile());
    EXPECT_TRUE(consoletest::WaitUntil([&] { return !ProcessAlive(console); }, 60000)) << "the console ended";
    // Cancel, then the interruption's OK, then No to the report: the tool ends.
    for (const char* key : {"Escape", "Return", "Escape"}) {
        const auto shown = consoletest::WaitForWindow("USB-DMX Device Tools", 20000);
        ASSERT_TRUE(shown.has_value()) << key;
        const auto gone = [&] {
            for (const auto& w : consoletest::ShownWindows("USB-DMX Device Tools"))
                if (w.id == shown->id)
                    return false;
            return true;
        };
        // A key that came before the box took the focus is sent again; an answered box is gone.
        bool answered = false;
        for (int attempt = 0; attempt < 5 && !answered; ++attempt) {
            consoletest::KeysToWindow(*shown, key);
            answered = consoletest::WaitUntil(gone, 3000);
        }
        ASSERT_TRUE(answered) << key;
    }
    EXPECT_TRUE(
        consoletest::WaitUntil([] { return consoletest::ShownWindows("USB-DMX Device Tools").empty(); }, 20000));
}

// "ArtNet - DMX Device  Setup" and "sACN  Setup" with their configurators installed: the console
// ends and the install folder's configurator comes up with its main dialog.
struct ConfiguratorRow {
    const char* name;
    double fy;  // the button's middle in the start dialog (234 units high)
    const char* program;
    const char* title;
};

class ConfiguratorStart : public ConsoleFirstMinutes, public ::testing::WithParamInterface<ConfiguratorRow> {};

TEST_P(ConfiguratorStart, TheSetupButtonEndsTheConsoleAndStartsTheInstalledConfigurator)
{
    const ConfiguratorRow& row = GetParam();
    const std::string program = site->Prefix() + "/" + row.program;
    ASSERT_TRUE(fs::exists(program));
    const pid_t console = site->Start();
    ASSERT_GT(console, 0);
    const std::string start = StartDialog(console);
    ASSERT_FALSE(start.empty());
    ASSERT_TRUE(ClickAt(start, 0.5, row.fy));
    const int status = consoletest::WaitStatus(console, 60000);
    const auto configurator = consoletest::WaitForWindow(row.title, 60000);
    std::vector<pid_t> started;
    consoletest::WaitUntil([&] { return !(started = consoletest::ProcessesOf(program)).empty(); }, 10000);
    for (pid_t pid : started)
        kill(pid, SIGTERM);
    EXPECT_TRUE(consoletest::WaitUntil([&] { return consoletest::ProcessesOf(program).empty(); }, 10000));
    EXPECT_EQ(status, 22) << consoletest::ReadAll(site->ErrFile());
    EXPECT_TRUE(configurator.has_value()) << "no configurator window\n" << consoletest::ReadAll(site->ErrFile());
    EXPECT_EQ(started.size(), 1u) << row.program << " from the install folder";
}

INSTANTIATE_TEST_SUITE_P(Tools, ConfiguratorStart,
                         ::testing::Values(ConfiguratorRow{"ArtNet", 134.0 / 234, "Nodeward", "Art-Net Configurator"},
                                           ConfiguratorRow{"sACN", 152.0 / 234, "Streamward",
                                                           "Brevantor - sACN Configurator"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Nodeward's network helper is installed beside it, with the polkit action that lets pkexec run it.
TEST_F(ConsoleFirstMinutes, TheConfiguratorsHelperIsInstalledWithItsPolkitAction)
{
    EXPECT_TRUE(fs::exists(site->Prefix() + "/brevantor-syshelper"));
    const std::string policy = consoletest::ReadAll(site->Prefix() + "/polkit/org.brevantor.syshelper.policy");
    EXPECT_NE(policy.find("<annotate key=\"org.freedesktop.policykit.exec.path\">" + site->Prefix() +
                          "/brevantor-syshelper</annotate>"),
              std::string::npos)
        << policy;
}

// Quit from the start dialog: the exit dialog (260 x 160 units) shows the start banner at its top
// and, in its text line (120 to 130 units), the program and its version; its middle stays the
// dialog's ground.
TEST_F(ConsoleFirstMinutes, TheExitDialogShowsTheBannerAndTheVersion)
{
    const pid_t console = site->Start();
    ASSERT_GT(console, 0);
    const std::string start = StartDialog(console);
    ASSERT_FALSE(start.empty());
    ASSERT_TRUE(ClickAt(start, 0.5, 196.0 / 234));
    const auto exitDialog = consoletest::WaitForWindow(consoletest::START_DIALOG_TITLE, 30000,
                                                       [](const auto& w) { return w.width * 10 > w.height * 13; });
    ASSERT_TRUE(exitDialog.has_value()) << consoletest::ReadAll(site->ErrFile());
    int beam = 0, text = 0;
    consoletest::WaitUntil(
        [&] {
            const wxImage shot = Shot(exitDialog->id, site->Root() + "/exit.png");
            if (!shot.IsOk())
                return false;
            const int w = shot.GetWidth(), h = shot.GetHeight();
            const auto rgb = [&](int x, int y) {
                return (shot.GetRed(x, y) << 16) | (shot.GetGreen(x, y) << 8) | shot.GetBlue(x, y);
            };
            const int ground = rgb(w / 2, h / 2);
            beam = text = 0;
            for (int y = 0; y < h * 64 / 160; ++y)
                for (int x = 0; x < w; ++x)
                    beam += rgb(x, y) == 0xE0B020 ? 1 : 0;
            for (int y = h * 120 / 160; y < h * 130 / 160; ++y)
                for (int x = 0; x < w; ++x)
                    text += rgb(x, y) != ground ? 1 : 0;
            return beam > 100 && text > 50;
        },
        1500, 100);
    EXPECT_GT(beam, 100) << "no banner";
    EXPECT_GT(text, 50) << "no version line";
    EXPECT_EQ(consoletest::WaitStatus(console, 60000), 22);
}

}  // namespace
