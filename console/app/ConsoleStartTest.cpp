// The console program as an operator starts it: a scratch install made by scripts/install, its
// settings store changed with bvreg, the program run under Xvfb and its boxes answered with typed
// keys (xdotool). Each failure ends with its exit status and its box.
#include "console/app/ConsoleStartTestSupport.h"

#include "console/core/EngineLink.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/DialogLook.h"
#include "engines/common/TestFolders.h"
#include "platform/InstanceLock.h"
#include "platform/SecondUserTestSupport.h"

#include <wx/gdicmn.h>
#include <wx/image.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <cstdio>
#include <optional>
#include <set>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using consoletest::Answer;
using consoletest::ConsoleRun;
using consoletest::ScratchInstall;

// Each expected text is one whole line of the console's standard error: "box:", the kind of box,
// then its message. The doubled backslash puts a literal backslash and n in the string, so a box
// of several lines is still one line there. The tests add a real line break before they search, so
// a text must match up to the end of its line.
const char* const TEXT_1010 = "box:error:Brevantor est introuvable, a été supprimé\\nou n'a pas été correctement "
                              "installé.\\n\\nRéinstallez Brevantor avec le programme de Setup original.";
const char* const TEXT_1020 = "box:error:Erreur de chargement des ressources de l'application.\\nAffichage "
                              "insuffisant (1024 x 768),\\nDll ou police de caractères manquants.\\nSi l'erreur "
                              "persiste, réinstallez Brevantor.";
const char* const TEXT_1021 = "box:questwarn:Erreur  MIDI-USB.\\nDébranchez puis rebranchez les dispositifs "
                              "MIDI-USB,\\net redémarrez Brevantor.\\nSi l'erreur persiste, redémarrez Windows."
                              "\\n\\nContinuer quand même ?";
const char* const TEXT_1023 = "box:warn:Brevantor est déjà en cours d'exécution.\\nRéactivez-le.";

// One scratch install serves the whole suite, and SetUp puts back only the user's values. A test
// that hides an installed file must therefore bring it back itself, or the tests after it start
// from a broken install.
class ConsoleStartTest : public consoletest::InstalledConsoleTest<ConsoleStartTest> {
public:
    // Followed by this process's id, it becomes the namespace in the environment that the started
    // programs inherit; ExpectNothingNamedLeft searches /dev/shm for it.
    static constexpr const char* MARK = "p8a";
    // The blank in the name makes every path into the install hold one.
    static constexpr const char* FOLDER = "bv start";
};

// The rows fill this by position, so a field added or moved here means changing each row.
struct StartFailure {
    const char* name;
    // What is changed in the scratch install before the start (bvreg arguments or a file removed).
    std::vector<std::vector<std::string>> bvreg;
    // A name relative to the install's folder, renamed with ".hidden" for the length of the run;
    // null hides nothing.
    const char* removeFromInstall;
    // Given in the order the windows appear, since AnswerWindows works through them one after the
    // other.
    std::vector<Answer> answers;
    // The exit status, which is the end code on standard error less 1000: 10 goes with 1010.
    int status;
    const char* boxLine;  // null: no box
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace; a
// failing row is then shown by its name and not as raw bytes.
void PrintTo(const StartFailure& c, std::ostream* os)
{
    *os << c.name;
}

// GoogleTest counts this as a suite of its own: it sets up and tears down its own install through
// the static site pointer inherited from ConsoleStartTest.
class StartFailures : public ConsoleStartTest, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(StartFailures, EndWithTheirStatusAndBox)
{
    const StartFailure& c = GetParam();
    // The settings are changed after SetUp has reset them and before the console reads them; a
    // failed bvreg stops the row, as the start would then test something else.
    for (const auto& args : c.bvreg)
        ASSERT_EQ(site->Bvreg(args), 0);
    if (c.removeFromInstall)
        site->HideInstallFile(c.removeFromInstall);
    // Run returns once the console has ended. One still running after 90 seconds is killed and
    // gives status -1, which matches no row.
    ConsoleRun run = site->Run(c.answers);
    // The file comes back before the checks, so a failing row does not spoil the install for the
    // next one.
    if (c.removeFromInstall)
        site->RestoreInstallFile(c.removeFromInstall);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.boxLine)
        EXPECT_NE(run.err.find(std::string(c.boxLine) + "\n"), std::string::npos) << run.err;
    else
        EXPECT_EQ(run.err.find("box:"), std::string::npos) << run.err;
    // Status 20, for example, must come with "Brevantor: end code 1020", so the log and the exit
    // status are held to the same number.
    EXPECT_NE(run.err.find("Brevantor: end code " + std::to_string(1000 + c.status)), std::string::npos) << run.err;
}

// bvreg is spawned with an argument list and no shell, so the key's backslashes need no further
// quoting.
const std::string USER_KEY = "HKEY_CURRENT_USER\\Software\\Kelmarin\\Brevantor\\CurrentVersion";

// The lambda at the end makes each row's name part of the test's name, as in
// Rows/StartFailures.EndWithTheirStatusAndBox/UserSetupZero; names must therefore be unique and
// hold only letters, digits and underscores. Different causes share a status and a box: 10 covers
// both a zero UserSetup and an absent library. The box title has two blanks and no dash, which
// keeps it apart from the start dialog's caption.
INSTANTIATE_TEST_SUITE_P(
    Rows, StartFailures,
    ::testing::Values(
        StartFailure{"UserSetupZero",
                     {{"write", USER_KEY, "UserSetup", "dword", "0"}},
                     nullptr,
                     {{"Brevantor  4.3.5.1", "Return"}},
                     10,
                     TEXT_1010},
        StartFailure{"NoLibraryInTheInstall", {}, "libPanelkit.so", {{"Brevantor  4.3.5.1", "Return"}}, 10, TEXT_1010},
        StartFailure{"GlobalScreenSizeMissing",
                     {{"delete", USER_KEY, "GlobalScreenSize"}},
                     nullptr,
                     {{"Brevantor  4.3.5.1", "Return"}},
                     20,
                     TEXT_1020},
        StartFailure{
            "UnequalScaleWithAFixedClass",
            {{"write", "HKEY_CURRENT_USER\\Control Panel\\Desktop\\WindowMetrics", "AppliedDPI", "dword", "96"},
             {"write", USER_KEY, "GlobalScreenSize", "dword", "2"}},
            nullptr,
            {{"Brevantor  4.3.5.1", "Return"}},
            20,
            TEXT_1020},
        StartFailure{"NoMidiEngineAnsweredNo", {}, "Notepump", {{"Brevantor  4.3.5.1", "alt+n"}}, 21, TEXT_1021}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleStartTest, ASecondConsoleSaysSoAndLeavesTheFirstOneItsLock)
{
    // The first console's lock, held by this process in the scratch install's runtime folder.
    platform::InstanceLock first;
    // It must be taken before the console starts. The fixture has pointed this process at the
    // scratch runtime folder, so both look for the same lock.
    ASSERT_TRUE(first.Acquire("BrevantorInstanceMutex"));
    ConsoleRun run = site->Run({{"Brevantor  4.3.5.1", "Return"}});
    EXPECT_EQ(run.status, 23) << run.err;
    EXPECT_NE(run.err.find(std::string(TEXT_1023) + "\n"), std::string::npos) << run.err;
    // The refused console must neither release the lock nor put its own pid in it: the holder is
    // still this test process.
    EXPECT_TRUE(first.Held());
    EXPECT_EQ(platform::InstanceLock::HolderPid("BrevantorInstanceMutex"), getpid());
}

TEST_F(ConsoleStartTest, AYesToTheMidiQuestionGoesOnToTheStartDialog)
{
    site->HideInstallFile("Notepump");
    // Return accepts the question where the NoMidiEngineAnsweredNo row types alt+n. The second
    // answer waits for the start dialog, which shows only if the start went on.
    ConsoleRun run = site->Run({{"Brevantor  4.3.5.1", "Return"}, {consoletest::START_DIALOG_TITLE, "Escape"}});
    site->RestoreInstallFile("Notepump");
    EXPECT_NE(run.err.find(std::string(TEXT_1021) + "\n"), std::string::npos) << run.err;
    // 22 is the status of leaving the start dialog; 21 would mean that the console had stopped at
    // the question.
    EXPECT_EQ(run.status, 22) << run.err;
}

TEST_F(ConsoleStartTest, AnEngineLeftFromAnEarlierRunEndsWhenTheStartSetsItsEvent)
{
    // The engine is started by this process from the build folder, so the console finds it already
    // running and not as its own child.
    SetEngineProgramPath(BuiltProgramFolder() + "/DrivexV");
    ASSERT_EQ(StartEngine(0), 1);
    const pid_t engine = EnginePid();
    ASSERT_GT(engine, 0);
    ConsoleRun run = site->Run({{consoletest::START_DIALOG_TITLE, "Escape"}});
    EXPECT_EQ(run.status, 22) << run.err;
    // Checked before KillEngine, so that an end within the ten seconds is not the test's own
    // doing.
    EXPECT_TRUE(WaitEngineExit(10000)) << "the engine still runs";
    // The check above is not fatal, so this is reached also when the engine has not ended.
    KillEngine();
}

// Not keys in spite of the name: AnswerWindows reads the "click FX FY" form and clicks at that
// fraction of the window, here about 41% across and 38% down.
const char* const RUN_KEYS = consoletest::RUN_CLICK;

struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// The geometry of the visible window of that exact title, when there is one.
std::optional<WindowGeometry> FindWindow(const std::string& title)
{
    // The title is used as a regular expression inside single quotes: a dot in it matches any
    // character, and it must hold no single quote. Of several matches the first is taken.
    const std::string id =
        consoletest::ShellOutput("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | head -n1");
    if (id.empty())
        return std::nullopt;
    const std::string shell = consoletest::ShellOutput("xdotool getwindowgeometry --shell " + id);
    WindowGeometry g;
    // The window's id is read but not stored, and sscanf does not count it, so a complete answer
    // gives 4. A window that closed between the two calls gives less and counts as not found.
    if (std::sscanf(shell.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &g.x, &g.y, &g.width, &g.height) != 4)
        return std::nullopt;
    return g;
}

// Asks ready() every 50 ms on the calling thread, so a predicate may write to the caller's locals
// without a lock. There is no last question at the limit, and a slow predicate can run past it.
template <class Predicate> bool WaitFor(Predicate ready, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The screen is taken by ImageMagick's import through a PNG file that is deleted once loaded. On
// failure the image is not ok, so callers check IsOk() before they read pixels. The path goes in
// single quotes and may hold blanks.
wxImage GrabScreen(const std::string& file)
{
    if (std::system(("import -window root '" + file + "' 2>/dev/null").c_str()) != 0)
        return wxImage();
    wxImage image(file, wxBITMAP_TYPE_PNG);
    fs::remove(file);
    return image;
}

// Red goes in the lowest byte: red 0x30, green 0x38 and blue 0x40 give 0x403830. The top byte
// stays 0, and x and y must lie inside the image.
uint32_t PixelAt(const wxImage& image, int x, int y)
{
    return static_cast<uint32_t>(image.GetRed(x, y)) | static_cast<uint32_t>(image.GetGreen(x, y)) << 8 |
           static_cast<uint32_t>(image.GetBlue(x, y)) << 16;
}

// The colour the main dialog's slots fill themselves with (0x00BBGGRR, as PixelAt reads).
constexpr uint32_t SLOT_FILL_PIXEL = 0x403830;

// A zombie counts as gone: it has ended and only waits to be reaped, as the console does until
// WaitStatus. The state follows the program's name, which stands in parentheses and may hold some
// itself, hence the search for the last one: in "123 (DrivexV) Z 1" the Z is two places after it.
bool ProcessGone(pid_t pid)
{
    const std::string stat = consoletest::ReadAll("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z');
}

const char* const TEXT_DISPLAY = "box:error:Affichage d'écran insuffisant.\\n(1200 x 768 x 24bpp au minimum)\\nLe "
                                 "programme va s'arrêter.";
const char* const TEXT_USER_SETUP = "box:error:Erreur de Setup Utilisateur.\\nBrevantor ne peut pas démarrer.\\n"
                                    "Réinstallez l'application.";
// Takes the full end code, not the exit status: 1026 for a console that ends with 26.
std::string ExitErrorLine(int code)
{
    return "box:error:Brevantor a provoqué une erreur,\\nou a été arrêté par l'utilisateur.\\nCode erreur  :  " +
           std::to_string(code) + ".";
}

TEST_F(ConsoleStartTest, QuitOrEscapeInTheStartDialogEndsWith22)
{
    ConsoleRun run = site->Run({{consoletest::START_DIALOG_TITLE, "Escape"}});
    EXPECT_EQ(run.status, 22) << run.err;
    // Leaving the start dialog is a normal end, so no box of any kind may appear.
    EXPECT_EQ(run.err.find("box:"), std::string::npos) << run.err;
}

TEST_F(ConsoleStartTest, AScreenOf1280x720At96PassesTheClassButNotTheDisplayCheck)
{
    // It must outlive the run: the console and xdotool both take DISPLAY from this process, and
    // the destructor sets the earlier one again. 1280 is wide enough for the 1200 x 768 the box
    // names; 720 is not high enough.
    consoletest::PrivateDisplay display(1280, 720);
    ASSERT_TRUE(display.Ready());
    ASSERT_EQ(site->Bvreg({"write", "HKEY_CURRENT_USER\\Control Panel\\Desktop", "LogPixels", "dword", "96"}), 0);
    ASSERT_EQ(
        site->Bvreg({"write", "HKEY_CURRENT_USER\\Control Panel\\Desktop\\WindowMetrics", "AppliedDPI", "dword", "96"}),
        0);
    // Two boxes follow the click, the cause and then the exit error, under the same title.
    // AnswerWindows pauses a second between answers so that the second Return does not go to the
    // first box while it closes.
    ConsoleRun run = site->Run({{consoletest::START_DIALOG_TITLE, RUN_KEYS},
                                consoletest::BoxAnswer("Return"),
                                consoletest::BoxAnswer("Return")});
    EXPECT_EQ(run.status, 26) << run.err;
    EXPECT_NE(run.err.find(std::string(TEXT_DISPLAY) + "\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(ExitErrorLine(1026) + "\n"), std::string::npos) << run.err;
}

TEST_F(ConsoleStartTest, UserSetupClearedWhileTheStartDialogIsOpenEndsWith31)
{
    // The function runs on the answering thread once the dialog shows and before the click. The
    // value is thus still good when the console starts and zero when Run is chosen; zero from the
    // outset ends with 10, as in the UserSetupZero row.
    consoletest::Answer clearThenRun{consoletest::START_DIALOG_TITLE, RUN_KEYS, [] {
                                         site->Bvreg({"write", USER_KEY, "UserSetup", "dword", "0"});
                                     }};
    ConsoleRun run = site->Run({clearThenRun, consoletest::BoxAnswer("Return"), consoletest::BoxAnswer("Return")});
    EXPECT_EQ(run.status, 31) << run.err;
    EXPECT_NE(run.err.find(std::string(TEXT_USER_SETUP) + "\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(ExitErrorLine(1031) + "\n"), std::string::npos) << run.err;
}

// Run: the start dialog, the splash with the detection (the virtual interface), the frame centred
// with the main dialog inside, DrivexV running. Quit: sub-code 2 to the frame (SIGTERM asks for it)
// stops the engine, shows the exit dialog and leaves no named object behind.
TEST_F(ConsoleStartTest, RunsToTheFrameWithItsEngineAndQuitsLeavingNothing)
{
    if (std::system("command -v import >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's import is needed";
    // Taken before the start, so that only names added by this run count as left over at the end.
    const std::set<std::string> before = consoletest::RuntimeEntries();
    // Start and not Run, because the test looks at the living program; answering its windows and
    // reaping it are then the test's own work.
    const pid_t console = site->Start();
    ASSERT_GT(console, 0);
    std::atomic<bool> running{true};
    std::thread answering([&] { consoletest::AnswerWindows({{consoletest::START_DIALOG_TITLE, RUN_KEYS}}, running); });
    pid_t engine = -1;
    // The engine's pid is kept for the check after quit: once the console is gone, it can no
    // longer be found as the console's child.
    const bool engineRuns = WaitFor([&] { return (engine = consoletest::ChildNamed(console, "DrivexV")) > 0; }, 90000);
    std::optional<WindowGeometry> frame;
    const bool frameShown = engineRuns && WaitFor(
                                              [&] {
                                                  frame = FindWindow("Brevantor");
                                                  // Boxes carry the same title as the frame, so the
                                                  // width keeps a small one from being taken for it.
                                                  return frame.has_value() && frame->width > 400;
                                              },
                                              30000);
    // The thread is stopped and joined before any check that can leave the test, since destroying
    // a joinable std::thread ends the whole program.
    running.store(false);
    answering.join();
    if (!engineRuns || !frameShown) {
        // Killed and reaped before FAIL returns, so that no console stays on the display for the
        // next test.
        kill(console, SIGKILL);
        consoletest::WaitStatus(console, 5000);
        FAIL() << "engine " << engineRuns << " frame " << frameShown << "\n" << consoletest::ReadAll(site->ErrFile());
    }
    // The frame, centred, its inside filled by the main dialog (its background, the console's
    // dialog colour, at both top corners, the slots' colour inside); black around it.
    ASSERT_EQ(CreateColorBrushes(), 1);
    ui::CtlColors colors;
    ASSERT_TRUE(DefaultDialogCtlColor(colors, ui::CTLCOLOR_DLG));
    // Packed in PixelAt's byte order, so that the two can be compared directly.
    const uint32_t dialogGround = static_cast<uint32_t>(colors.back.Red()) |
                                  static_cast<uint32_t>(colors.back.Green()) << 8 |
                                  static_cast<uint32_t>(colors.back.Blue()) << 16;
    const wxSize screen = wxGetDisplaySize();
    // One pixel of tolerance covers the halving of an odd rest: a screen of 1280 and a frame of
    // 1001 leave 279, half of which may be placed as 139 or 140.
    EXPECT_NEAR(frame->x, (screen.x - frame->width) / 2, 1);
    EXPECT_NEAR(frame->y, (screen.y - frame->height) / 2, 1);
    wxImage shot;
    // A value PixelAt cannot return, as its top byte is always 0.
    uint32_t ground = ~0u;
    // The frame can show before it is painted, so shots are taken until both colours are right.
    // The result is not used: the last shot and its ground colour stay in the locals, and the
    // checks below report what differs.
    WaitFor(
        [&] {
            shot = GrabScreen(site->Root() + "/shot.png");
            if (!shot.IsOk())
                return false;
            ground = PixelAt(shot, frame->x + 3, frame->y + 3);
            return ground == dialogGround &&
                   PixelAt(shot, frame->x + frame->width / 2, frame->y + frame->height / 3) == SLOT_FILL_PIXEL;
        },
        15000);
    ASSERT_TRUE(shot.IsOk());
    EXPECT_EQ(ground, dialogGround) << "the main dialog's background is not the dialog colour";
    EXPECT_EQ(PixelAt(shot, frame->x + frame->width / 2, frame->y + frame->height / 3), SLOT_FILL_PIXEL)
        << "no slot in the middle of the dialog";
    // Three pixels in from the right edge, to mirror the left probe: with a width of 800 the last
    // column is 799 and this reads 796.
    EXPECT_EQ(PixelAt(shot, frame->x + frame->width - 4, frame->y + 3), ground);
    // A frame at the screen's edge has no pixel outside it to read.
    if (frame->x >= 3) {
        EXPECT_EQ(PixelAt(shot, frame->x - 3, frame->y + frame->height / 2), 0u);
    }
    if (frame->y >= 3) {
        EXPECT_EQ(PixelAt(shot, frame->x + frame->width / 2, frame->y - 3), 0u);
    }

    // Quit.
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(console, SIGTERM), 0);
    bool exitDialogSeen = false;
    std::chrono::steady_clock::time_point shown, hidden;
    WaitFor(
        [&] {
            // The exit dialog has the same caption as the start dialog, which was answered before
            // the frame came, so a window of this title now is the exit dialog.
            const bool now = FindWindow("Brevantor    -    v 4.3.5.1").has_value();
            if (now && !exitDialogSeen) {
                exitDialogSeen = true;
                shown = std::chrono::steady_clock::now();
            }
            if (!now && exitDialogSeen) {
                hidden = std::chrono::steady_clock::now();
                return true;
            }
            // Covers a console that ended between two looks; hidden then keeps its initial value
            // and the check of the time shown is skipped.
            return ProcessGone(console) && exitDialogSeen;
        },
        30000);
    const int status = consoletest::WaitStatus(console, 30000);
    const auto ended = std::chrono::steady_clock::now();
    EXPECT_EQ(status, 0) << consoletest::ReadAll(site->ErrFile());
    EXPECT_TRUE(exitDialogSeen);
    if (exitDialogSeen && hidden > shown) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(hidden - shown).count();
        // Both moments are known only as finely as the polling, 50 ms plus the xdotool calls, so
        // the bounds are wide.
        EXPECT_GE(ms, 1200);
        EXPECT_LE(ms, 4000);
    }
    EXPECT_TRUE(WaitFor([&] { return ProcessGone(engine); }, 5000)) << "DrivexV still runs";
    std::printf("quit took %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(ended - asked).count()));

    // Comes last, as the console and its engine may hold their named objects until they end.
    consoletest::ExpectNothingNamedLeft(before);
}

// Another local user made the private temporary folder's name first in a shared temporary folder
// (a folder, a link, a FIFO): the console starts, runs to its frame with its engine and quits,
// nothing is written through the planted name, and the folder it used instead is gone after quit.
TEST_F(ConsoleStartTest, ATemporaryFolderNameAnotherUserTookFirstIsNeverUsed)
{
    platform::test::TemporaryAccount other;
    std::string why;
    if (!other.Create(why))
        GTEST_SKIP() << why;
    // The name planted in advance, made of the user's effective id: user 1000 gives
    // "brevantor-1000".
    const std::string name = "brevantor-" + std::to_string(geteuid());
    const struct {
        const char* what;
        std::function<bool(const std::string& shared)> take;
    } rows[] = {
        {"a folder",
         [&](const std::string& shared) {
             // mkdir's mode is cut by the umask (0777 becomes 0755 under 022), so chmod sets it
             // again to leave the folder open to this user.
             return mkdir((shared + "/" + name).c_str(), 0777) == 0 && chmod((shared + "/" + name).c_str(), 0777) == 0;
         }},
        {"a link",
         [&](const std::string& shared) {
             // The link leads to a real folder open to everyone, so anything written through it
             // would succeed and be found in "theirs".
             return mkdir((shared + "/theirs").c_str(), 0777) == 0 && chmod((shared + "/theirs").c_str(), 0777) == 0 &&
                    symlink((shared + "/theirs").c_str(), (shared + "/" + name).c_str()) == 0;
         }},
        {"a FIFO", [&](const std::string& shared) { return mkfifo((shared + "/" + name).c_str(), 0666) == 0; }},
    };
    const std::string ownTemp = std::getenv("TMPDIR");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        platform::test::SharedStickyFolder shared;
        ASSERT_FALSE(shared.Path().empty());
        ASSERT_TRUE(other.Run([&] { return row.take(shared.Path()); }));
        // Noted before the console starts and sorted, as the comparison at the end depends on the
        // order.
        std::vector<std::string> planted = shared.Entries();
        std::sort(planted.begin(), planted.end());
        // Only the console is to see the shared folder: it copies the environment when spawned,
        // and the test's own value is back before the next check can leave the test.
        setenv("TMPDIR", shared.Path().c_str(), 1);
        const pid_t console = site->Start();
        setenv("TMPDIR", ownTemp.c_str(), 1);
        ASSERT_GT(console, 0);
        std::atomic<bool> running{true};
        std::thread answering([&] {
            consoletest::AnswerWindows({{consoletest::START_DIALOG_TITLE, RUN_KEYS}}, running);
        });
        const bool engineRuns = WaitFor([&] { return consoletest::ChildNamed(console, "DrivexV") > 0; }, 90000);
        const bool frameShown = engineRuns && WaitFor(
                                                  [&] {
                                                      const auto frame = FindWindow("Brevantor");
                                                      return frame.has_value() && frame->width > 400;
                                                  },
                                                  30000);
        running.store(false);
        answering.join();
        // SIGTERM asks for an orderly quit, the only end after which the folder must be clean; a
        // console that never showed its frame is killed. Either way it is reaped before the first
        // fatal check.
        kill(console, frameShown ? SIGTERM : SIGKILL);
        const int status = consoletest::WaitStatus(console, 30000);
        const std::string err = consoletest::ReadAll(site->ErrFile());
        ASSERT_TRUE(frameShown) << err;
        EXPECT_EQ(status, 0) << err;
        // The console must say that it refused the name, which shows that it looked at the planted
        // entry and did not simply use another place.
        EXPECT_NE(err.find(shared.Path() + "/" + name + " is not a private folder of this user"), std::string::npos)
            << err;
        std::vector<std::string> left;
        // The sound library may make its own "pulse-" folder here, which is not the console's, so
        // it is left out.
        for (const std::string& entry : shared.Entries())
            if (entry.rfind("pulse-", 0) != 0)
                left.push_back(entry);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, planted) << "the folder used instead, or something written through the name, is left";
        // Only the link row has "theirs". The list above compares names in the shared folder
        // alone, so a file written through the link shows only here.
        EXPECT_TRUE(!fs::exists(shared.Path() + "/theirs") || fs::is_empty(shared.Path() + "/theirs"));
    }
}

}  // namespace
