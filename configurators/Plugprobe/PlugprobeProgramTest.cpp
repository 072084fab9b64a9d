// Plugprobe as the operator runs it, on the test's own display: the simulated FTDI layer and a
// umockdev test bed stand for the interface, xdotool answers each box once its test-mode line is
// written, and the report, the udev rule and the layer's call log are read back. CTest runs the
// program under umockdev-wrapper (see CMakeLists.txt), and the program inherits the bed.
#include "configurators/Plugprobe/FtdiDeviceNode.h"
#include "configurators/Plugprobe/PlugprobeMain.h"
#include "configurators/Plugprobe/PlugprobeTestSupport.h"
#include "configurators/Plugprobe/UsbDmxReport.h"
#include "platform/testsupport/ShellOutput.h"

#include "engines/ftdi/FtdiCallLog.h"
#include "engines/ftdi/FtdiSimulation.h"
#include "netsvc/testkit/TestNetworkNamespace.h"
#include "platform/AtomicFile.h"
#include "platform/PlatformTestSupport.h"
#include "platform/TextCodec.h"
#include "toolshared/OsVersionText.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using plugprobe::testing::FtdiTestBed;

// The texts are written out again here because the program keeps its own out of reach in an
// unnamed namespace. They are compared letter for letter, so a change of wording has to be made in
// both places.
const char* const kPlugIn = "Branchez l'interface USB-DMX au port USB,\npuis cliquez sur [OK].";
const char* const kNotFound =
    "Interface USB-DMX introuvable ou erreur de driver.\nVoulez-vous réinstaller les drivers ?";
const char* const kUnplug = "Débranchez l'interface USB-DMX du port USB,\npuis cliquez sur [OK].";
const char* const kInterrupted = "La procédure a été interrompue.";
const char* const kReportQuestion = "Voulez-vous générer un fichier-rapport d'erreurs ?";
const char* const kReportWritten = "fichier-rapport généré sur le bureau.";
// One device line of the simulation script; a test that needs two devices puts it in twice.
const char* const kGoodDevice = "device type=5 description=\"FT232R USB UART\" serial=A10KZP45 location=0x12\n";

using platform::testing::ShellOutput;

// The release that the found box and the report are expected to show, taken from the running
// kernel.
std::string Release()
{
    struct utsname system {};
    uname(&system);
    return system.release;
}

// A box's test-mode line: its kind and its text with line breaks written as \n.
std::string BoxLine(int kind, const std::string& text)
{
    // Kinds 1, 2 and 3 are information, warning and error. Kind 1 with "a", a line break and "b"
    // becomes box:1:a\nb, with a backslash and an n, so that each box takes exactly one line of
    // the log.
    std::string line = "box:" + std::to_string(kind) + ":";
    for (char c : text)
        line += c == '\n' ? std::string("\\n") : std::string(1, c);
    return line;
}

// Splits at each end mark and drops the mark. An empty line in the middle is kept, but a mark at
// the very end adds none: "a\r\n\r\nb\r\n" gives "a", "" and "b". Empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text, const std::string& end)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t at = text.find(end, start);
        if (at == std::string::npos)
            at = text.size();
        lines.push_back(text.substr(start, at - start));
        start = at + end.size();
    }
    return lines;
}

// Gives each test a bed, a home and a desktop of its own. A test attaches devices and calls
// Simulate first, then Start, then one Answer per box in the order the boxes come, and Exit last.
// The environment set here reaches the program because it is inherited at the start.
class PlugprobeProgram : public ::testing::Test {
protected:
    FtdiTestBed bed;
    std::string scratch = platform::test::ScratchFolder() + "/" + platform::test::UniqueName("plugprobe");
    std::string home = scratch + "/home";
    std::string desktop = home + "/Bureau";
    std::string script = scratch + "/ftdi.script";
    std::string callLog = scratch + "/ftdi.calls";
    std::string log = scratch + "/plugprobe.log";
    netsvc::testing::BackgroundProgram program;
    // How many box lines have been taken so far, and so also the index of the next one in Boxes().
    std::size_t answered = 0;

    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display || std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool and a display are needed";
        if (!bed.Usable())
            GTEST_SKIP() << "umockdev's preload is missing: run the program under umockdev-wrapper, as CTest does";
        fs::create_directories(desktop);
        fs::create_directories(home + "/.config");
        // The desktop is named through the XDG user folders file, under a name other than Desktop,
        // so the report lands in it only if the program reads that file. XDG_CONFIG_HOME is unset
        // below, as it would lead away from this home.
        std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n";
        // Makes an empty call log, so that the file is there to be handed over when the program
        // runs as another user.
        std::ofstream(callLog).flush();
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::setenv("BREVANTOR_TEST_MODE", "1", 1);
        ::setenv(ftdi::FTDI_SIMULATION_ENV, script.c_str(), 1);
    }
    void TearDown() override
    {
        // The program is stopped before its files are removed. googletest calls TearDown after a
        // skip in SetUp too, so this also runs when nothing was started.
        program.Stop(9, 2000);
        ::unsetenv(ftdi::FTDI_SIMULATION_ENV);
        std::error_code error;
        // With the error_code form a folder that cannot be removed does not throw out of the
        // teardown.
        fs::remove_all(scratch, error);
    }

    // The log line goes last and names the file that the purge test reads back. The script has to
    // be written before Start, since the program gets only its path.
    void Simulate(const std::string& text) { std::ofstream(script) << text << "log " << callLog << "\n"; }
    std::string Program() const { return std::string(std::getenv("BREVANTOR_BIN")) + "/Plugprobe"; }

    // The program, behind prefix (a private mount namespace's set-up) when there is one.
    void Start(const std::string& mountSetUp = "")
    {
        std::vector<std::string> args = {Program()};
        // sh takes the argument after the command text as $0, so the program's path needs no
        // quoting inside that text. exec puts the program in the shell's place, so that its exit
        // code is the one seen here, and private propagation keeps the mounts away from the rest
        // of the machine.
        if (!mountSetUp.empty())
            args = {"unshare", "-m", "--propagation", "private", "sh", "-c", mountSetUp + " && exec \"$0\"", Program()};
        ASSERT_TRUE(program.Start(args, log));
    }

    std::vector<std::string> Lines() const
    {
        // Only box and wait lines are kept. A place line follows its wait line by itself and would
        // otherwise pass for the effect of a key press in Answer.
        std::vector<std::string> lines;
        std::istringstream in(program.Log());
        for (std::string line; std::getline(in, line);)
            if (line.rfind("box:", 0) == 0 || line.rfind("wait:", 0) == 0)
                lines.push_back(line);
        return lines;
    }
    // Leaves the wait lines out, so that the count and index in answered refer to boxes alone.
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> boxes;
        for (const std::string& line : Lines())
            if (line.rfind("box:", 0) == 0)
                boxes.push_back(line);
        return boxes;
    }
    // The name is anchored at both ends, so only windows with exactly this caption match. When
    // there is none, the command prints nothing and the list is empty.
    std::vector<std::string> VisibleBoxWindows() const
    {
        return SplitLines(ShellOutput("xdotool search --onlyvisible --name '^USB-DMX Device Tools$' 2>/dev/null"),
                          "\n");
    }

    // Waits for the next box, checks its line, and presses key in it. A key that reached no box
    // (the window not yet focused, or the closing wait window) is sent again until the next line
    // shows the answer; a box once answered is gone, so no key ever answers two boxes.
    ::testing::AssertionResult Answer(int kind, const std::string& text, const char* key)
    {
        // The 30 seconds cover both halves, the wait for the box and the pressing of the key. The
        // first half has to outlast the program's wait window of 5 seconds.
        const auto giveUp = Clock::now() + std::chrono::seconds(30);
        while (Boxes().size() <= answered) {
            // Wait gives -1 while the program still runs, so any other value means that no further
            // box can come.
            if (Clock::now() > giveUp || program.Wait(0) != -1)
                return ::testing::AssertionFailure() << "no box " << answered + 1 << ":\n" << program.Log();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The count goes up before the line is compared, so the messages below number the boxes
        // from 1.
        const std::string line = Boxes()[answered++];
        if (line != BoxLine(kind, text))
            return ::testing::AssertionFailure() << "box " << answered << " is " << line << "\n" << program.Log();
        // Every line comes before its window, so while no new line is written the windows of that
        // caption are this box and, at most, the wait window on its way out (which ignores keys).
        const std::size_t before = Lines().size();
        while (Clock::now() < giveUp) {
            // Wait lines count here as well as boxes, because OK in the plug-in box brings up the
            // wait window and not a box. The last box of a run has no line after it, and there the
            // program's end is the sign.
            if (Lines().size() > before || program.Wait(0) != -1)
                return ::testing::AssertionSuccess();
            const std::vector<std::string> windows = VisibleBoxWindows();
            if (!windows.empty())
                std::system(("xdotool windowfocus --sync " + windows.back() + " key " + key + " 2>/dev/null").c_str());
            // The answer shows as the next line, or the program's end.
            const auto settle = Clock::now() + std::chrono::seconds(2);
            // Looks for up to 2 seconds before the key is sent again. Sending it sooner could put
            // a second press on its way while the first is still being handled.
            while (Clock::now() < settle && Lines().size() == before && program.Wait(0) == -1)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return ::testing::AssertionFailure() << "box " << answered << " took no " << key << "\n" << program.Log();
    }

    // Gives the program up to 20 seconds to end after its last box.
    int Exit() { return program.Wait(20000); }

    // The wait window's icon on the screen: its place from the test-mode line, then screenshots of
    // that place until they hold the icon's grey plug and green cable (bounded).
    ::testing::AssertionResult WaitIconShown()
    {
        // Four seconds stay below the 5000 ms for which the wait window is up; a later screenshot
        // could no longer show the icon.
        const auto giveUp = Clock::now() + std::chrono::seconds(4);
        std::string place;
        while (place.empty() && Clock::now() < giveUp) {
            const std::string text = program.Log();
            // The prefix has 11 characters, so place:1000:10,20,32,32 gives "10,20,32,32", cut off
            // at the line's end.
            if (const std::size_t at = text.find("place:1000:"); at != std::string::npos)
                place = text.substr(at + 11, text.find('\n', at) - at - 11);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        int x = 0, y = 0, width = 0, height = 0;
        if (std::sscanf(place.c_str(), "%d,%d,%d,%d", &x, &y, &width, &height) != 4 || width <= 0)
            return ::testing::AssertionFailure() << "no icon place: " << program.Log();
        // Width and height come first and the offset after them, as ImageMagick wants it:
        // 10,20,32,32 becomes 32x32+10+20.
        const std::string crop =
            std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
        std::string pixels;
        while (Clock::now() < giveUp) {
            // The txt output lists every pixel with its colour, and a depth of 8 gives two hex
            // digits per channel, the form of the two colours searched for. It is repeated because
            // a window can be on the screen before it is painted.
            pixels = ShellOutput("import -window root -crop " + crop + " -depth 8 txt:- 2>/dev/null");
            if (pixels.find("#C0C0C0") != std::string::npos && pixels.find("#00A000") != std::string::npos)
                return ::testing::AssertionSuccess();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return ::testing::AssertionFailure() << "the icon at " << crop << " is not painted";
    }

    // The file is read as Windows-1252 and turned into UTF-8, so that it can be compared with the
    // texts of this source.
    std::string Report() const
    {
        std::string text;
        platform::ReadWholeFile(desktop + "/" + plugprobe::USB_DMX_REPORT_NAME, text);
        return platform::Cp1252ToUtf8(text);
    }

    // Sets up both things the good runs need: the bound converter with its node, and the module
    // folder that tells of a loaded driver. The simulated FTDI layer is separate and gets its
    // devices from Simulate.
    void AttachGoodConverter()
    {
        bed.AddDevice("1-1", "0403", "6001", 1, 5, "ftdi_sio");
        bed.LoadKernelDriver();
    }
    // The text comes from the program's own FoundBoxText; the release and the product text of
    // kGoodDevice are the parts this test supplies.
    std::string GoodFoundText() const
    {
        return plugprobe::FoundBoxText("    ftdi_sio    /    " + Release() + "\n", true, "FT232R USB UART");
    }
};

// The whole good path: the node check and the probe both succeed, so the found box is of kind 1
// and no retry is asked. The report is then compared with one built here from the same simulation
// script.
TEST_F(PlugprobeProgram, OneGoodDeviceIsDetectedAndReported)
{
    AttachGoodConverter();
    Simulate(std::string("library present version=1.5.0\n") + kGoodDevice);
    Start();
    ASSERT_TRUE(Answer(1, kPlugIn, "Return"));
    // The icon is looked at only where ImageMagick's import is installed. It has to be done before
    // the next Answer, while the wait window is still up.
    if (std::system("command -v import >/dev/null 2>&1") == 0) {
        EXPECT_TRUE(WaitIconShown());
    }
    ASSERT_TRUE(Answer(1, GoodFoundText(), "Return"));
    ASSERT_TRUE(Answer(2, kReportQuestion, "Return"));
    ASSERT_TRUE(Answer(1, kReportWritten, "Return"));
    EXPECT_EQ(Exit(), 0) << program.Log();

    // The report line for line, its two date lines by pattern.
    const std::vector<std::string> lines = SplitLines(Report(), "\r\n");
    // Lines are picked by index below, so a report that is too short has to stop the test here.
    ASSERT_GE(lines.size(), 6u) << Report();
    const std::regex dateLine(R"(\S.* \d{4}  -  \d{2}:\d{2}:\d{2})");
    EXPECT_TRUE(std::regex_match(lines[4], dateLine)) << lines[4];
    // The report ends with the date line, "End Of Report" and a row of 40 equal signs, which puts
    // the date third from the end.
    EXPECT_EQ(lines[lines.size() - 3], lines[4]) << "the closing date line";
    // The expected report needs a driver in this process too, made from the same script text that
    // the program was given.
    ftdi::FtdiSimulationScript simulated;
    std::string error;
    ASSERT_TRUE(ftdi::ParseFtdiSimulationScript(std::string("library present version=1.5.0\n") + kGoodDevice, simulated,
                                                error));
    auto driver = ftdi::MakeSimulatedFtdiDriver(simulated);
    plugprobe::UsbDmxReportSources sources;
    // The time of the run cannot be known beforehand, so the date line is taken from the report
    // itself, after its form and its repetition have been checked.
    sources.dateLine = lines[4];
    char name[256];
    // A result of 1 means that the name was filled in; otherwise the expected report is built
    // without one.
    sources.haveOsName = toolshared::BuildWindowsVersionText(name, sizeof name) == 1;
    sources.osName = sources.haveOsName ? name : "";
    sources.driver = driver.get();
    sources.kernelHasFtdiDriver = true;
    sources.kernelRelease = Release();
    std::vector<std::string> expected = SplitLines(plugprobe::BuildUsbDmxReport(sources), "\r\n");
    // BuildUsbDmxReport gives the body only, so the four closing lines of the written file are
    // added here: an empty line, the date, the end mark and the rule.
    for (const std::string& closing : {std::string(), lines[4], std::string("End Of Report"), std::string(40, '=')})
        expected.push_back(closing);
    EXPECT_EQ(lines, expected);
    EXPECT_NE(Report().find("Description : FT232R USB UART\r\n"), std::string::npos);
}

// The bed holds one converter but the simulated layer lists two, so the node is found while the
// probe stops at its count. The box is then the retry question of kind 2, and Escape declines it.
TEST_F(PlugprobeProgram, TwoSimulatedDevicesFailTheProbeAndTheReportCountsThem)
{
    AttachGoodConverter();
    Simulate(std::string(kGoodDevice) + kGoodDevice);
    Start();
    ASSERT_TRUE(Answer(1, kPlugIn, "Return"));
    ASSERT_TRUE(Answer(2, plugprobe::FoundBoxText("    ftdi_sio    /    " + Release() + "\n", false, ""), "Escape"));
    ASSERT_TRUE(Answer(2, kInterrupted, "Return"));
    ASSERT_TRUE(Answer(2, kReportQuestion, "Return"));
    ASSERT_TRUE(Answer(1, kReportWritten, "Return"));
    EXPECT_EQ(Exit(), 1) << program.Log();
    // The report counts the devices for itself and writes the 2 as an error between empty lines.
    EXPECT_NE(Report().find("\r\nNumDev [ERROR]  2\r\n\r\n"), std::string::npos) << Report();
}

// Purge is made to fail with status 4, and the layer's call log shows what the probe did next.
TEST_F(PlugprobeProgram, ADeviceThatDoesNotPurgeIsClosedAndNotDetected)
{
    AttachGoodConverter();
    Simulate(std::string(kGoodDevice) + "fail call=Purge status=4\n");
    Start();
    ASSERT_TRUE(Answer(1, kPlugIn, "Return"));
    ASSERT_TRUE(Answer(2, plugprobe::FoundBoxText("    ftdi_sio    /    " + Release() + "\n", false, ""), "Escape"));
    ASSERT_TRUE(Answer(2, kInterrupted, "Return"));
    // The report is declined, so the call log holds the probe's calls and none of the report's.
    ASSERT_TRUE(Answer(2, kReportQuestion, "Escape"));
    EXPECT_EQ(Exit(), 1) << program.Log();
    std::vector<ftdi::FtdiLoggedCall> calls;
    ASSERT_TRUE(ftdi::ReadFtdiCallLog(callLog, calls));
    std::vector<std::string> names;
    // A failed call gets an exclamation mark, so order and result can be compared in one list.
    for (const auto& call : calls)
        names.push_back(call.call + (call.status == ftdi::FtdiStatus::Ok ? "" : "!"));
    // Close comes after the failed Purge and succeeds, which shows that the handle was given back
    // on the failing path.
    EXPECT_EQ(names, (std::vector<std::string>{"CreateDeviceList", "GetDeviceList", "Open", "Purge!", "Close"}));
    EXPECT_FALSE(fs::exists(desktop + "/" + plugprobe::USB_DMX_REPORT_NAME));
}

// An absent library shows up twice. The probe fails without a message of its own, leaving only the
// retry box, and the report offer then ends with the library's error box and no file.
TEST_F(PlugprobeProgram, WithoutTheLibraryTheReportOfferEndsWithItsError)
{
    AttachGoodConverter();
    Simulate("library absent\n");
    Start();
    ASSERT_TRUE(Answer(1, kPlugIn, "Return"));
    ASSERT_TRUE(Answer(2, plugprobe::FoundBoxText("    ftdi_sio    /    " + Release() + "\n", false, ""), "Escape"));
    ASSERT_TRUE(Answer(2, kInterrupted, "Return"));
    ASSERT_TRUE(Answer(2, kReportQuestion, "Return"));
    ASSERT_TRUE(Answer(3, "Erreur : libftdi1.", "Return"));
    EXPECT_EQ(Exit(), 1) << program.Log();
    EXPECT_FALSE(fs::exists(desktop + "/" + plugprobe::USB_DMX_REPORT_NAME));
}

// No device: the rule goes in through the helper, in a mount namespace of the test's whose /etc
// and /usr/bin are overlays (the rules folder and a recording udevadm), then the loop asks again.
TEST_F(PlugprobeProgram, NoDeviceInstallsTheUdevRuleAndAsksAgain)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the helper runs without pkexec only as root";
    // No device is attached to the bed either, so the node check fails and the run takes the path
    // to the helper.
    Simulate("");
    for (const char* folder : {"etc-up", "etc-work", "bin-up", "bin-work"})
        fs::create_directories(scratch + "/" + folder);
    const std::string calls = scratch + "/udevadm.calls";
    std::ofstream(scratch + "/bin-up/udevadm") << "#!/bin/sh\necho \"$*\" >> '" << calls << "'\n";
    fs::permissions(scratch + "/bin-up/udevadm", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    // Each overlay shows the machine's folder with the scratch folder laid over it. What the
    // helper writes below /etc lands in etc-up, and udevadm is found in bin-up first. overlayfs
    // needs the empty work folder on the same file system as the upper one.
    Start("mount -t overlay overlay -o lowerdir=/etc,upperdir=" + scratch + "/etc-up,workdir=" + scratch +
          "/etc-work /etc && mount -t overlay overlay -o lowerdir=/usr/bin,upperdir=" + scratch +
          "/bin-up,workdir=" + scratch + "/bin-work /usr/bin");
    ASSERT_TRUE(Answer(1, kPlugIn, "Return"));
    ASSERT_TRUE(Answer(2, kNotFound, "Return"));
    ASSERT_TRUE(Answer(1, kUnplug, "Return"));
    // The plug-in box coming a second time shows that the loop went round after the helper ran;
    // Escape cancels it and ends the run.
    ASSERT_TRUE(Answer(1, kPlugIn, "Escape"));
    ASSERT_TRUE(Answer(2, kInterrupted, "Return"));
    ASSERT_TRUE(Answer(2, kReportQuestion, "Escape"));
    EXPECT_EQ(Exit(), 1) << program.Log();
    std::string rule, shared, recorded;
    // Read from the upper folder, because the overlay on /etc can be seen only inside the
    // program's mount namespace.
    platform::ReadWholeFile(scratch + "/etc-up/udev/rules.d/60-brevantor-ftdi.rules", rule);
    platform::ReadWholeFile(
        std::string(std::getenv("BREVANTOR_BIN")) + "/../share/brevantor/udev/60-brevantor-ftdi.rules", shared);
    platform::ReadWholeFile(calls, recorded);
    EXPECT_FALSE(rule.empty());
    // The rule has to be the shipped file unchanged, and the check before this one keeps two empty
    // texts from passing as equal.
    EXPECT_EQ(rule, shared);
    const std::vector<std::string> called = SplitLines(recorded, "\n");
    // First the rules are read again and then the trigger is sent; the other way round the events
    // would be handled under the old rules.
    ASSERT_EQ(called.size(), 2u) << recorded;
    EXPECT_EQ(called[0], "control --reload");
    EXPECT_EQ(called[1].rfind("trigger", 0), 0u);
}

// A desktop the program may not write: the error box, and nothing left there.
TEST_F(PlugprobeProgram, AReadOnlyDesktopGivesTheWriteErrorAndLeavesNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a read-only mount needs root";
    AttachGoodConverter();
    Simulate(kGoodDevice);
    // Mode bits do not stop root, so a read-only mount is used. The folder is first bound onto
    // itself, which makes it a mount of its own, and only that mount is then made read-only,
    // inside the namespace.
    Start("mount --bind " + desktop + " " + desktop + " && mount -o remount,bind,ro " + desktop);
    ASSERT_TRUE(Answer(1, kPlugIn, "Return"));
    ASSERT_TRUE(Answer(1, GoodFoundText(), "Return"));
    ASSERT_TRUE(Answer(2, kReportQuestion, "Return"));
    ASSERT_TRUE(Answer(3, "Erreur : écriture fichier.", "Return"));
    // The device was found and opened, so the exit code is 0 in spite of the report's error.
    EXPECT_EQ(Exit(), 0) << program.Log();
    EXPECT_TRUE(fs::is_empty(desktop));
}

}  // namespace

namespace {

// The program run as an ordinary user (nobody), as an operator starts it: access() lets root
// everything, so only a user id of its own tells whether the check honours the node's mode.
class PlugprobeUnprivileged : public PlugprobeProgram {
protected:
    // Serves as both the user id and the group id.
    static constexpr const char* kUser = "65534";
    // The runtime folder that was set before the test, put back by TearDown when there was one.
    std::string runtimeKept;

    void SetUp() override
    {
        PlugprobeProgram::SetUp();
        // A skip inside the base SetUp returns from that function only, so it has to be asked for
        // here before going on.
        if (IsSkipped())
            return;
        if (geteuid() != 0)
            GTEST_SKIP() << "changing to another user id needs root";
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "setpriv (util-linux) is missing";
        // Kept before the variable is set anew below. The program gets a runtime folder inside
        // scratch, which StartAsUser hands over to the user together with the rest.
        if (const char* runtime = std::getenv("BREVANTOR_RUNTIME_DIR"))
            runtimeKept = runtime;
        fs::create_directories(scratch + "/run");
        ::setenv("BREVANTOR_RUNTIME_DIR", (scratch + "/run").c_str(), 1);
    }
    // The variable is restored before the base class stops the program and removes the scratch
    // folder in which the test's own runtime folder lies.
    void TearDown() override
    {
        if (!runtimeKept.empty())
            ::setenv("BREVANTOR_RUNTIME_DIR", runtimeKept.c_str(), 1);
        PlugprobeProgram::TearDown();
    }
    // The user's own: its home, the simulation's script and call log; the test bed and the
    // folders above them only readable.
    ::testing::AssertionResult StartAsUser()
    {
        // Has to run after Simulate and AddDevice, since files made later would still belong to
        // root. On the bed, a+rX adds reading for all and passage through folders but no right to
        // write, so what sets the mode cases apart, whether the user may write to the node, stays
        // as it was.
        const std::string own = "chown -R " + std::string(kUser) + ":" + kUser + " " + scratch + " && chmod o+x " +
                                platform::test::ScratchFolder() + " && chmod -R a+rX " + bed.Root();
        if (std::system(own.c_str()) != 0)
            return ::testing::AssertionFailure() << "cannot hand the folders over: " << own;
        // The supplementary groups are cleared as well, since the program would otherwise keep
        // root's and could get at files through them.
        if (!program.Start({"setpriv", "--reuid=" + std::string(kUser), "--regid=" + std::string(kUser),
                            "--clear-groups", Program()},
                           log))
            return ::testing::AssertionFailure() << "cannot start the program";
        return ::testing::AssertionSuccess();
    }
};

// The converter's /dev/bus/usb node as the kernel leaves it (root's alone) or opened to the user
// (as the uaccess rule does); the same user and bed otherwise.
struct NodeModeCase {
    const char* name;
    // The permission bits given to the converter's node; found tells whether a user who is neither
    // its owner nor in its group gets through with them.
    mode_t mode;
    bool found;
};
void PrintTo(const NodeModeCase& c, std::ostream* out)
{
    *out << c.name;
}

// Joins the unprivileged fixture with a parameter, so each mode gets a bed and a program run of
// its own.
class PlugprobeNodeMode : public PlugprobeUnprivileged, public ::testing::WithParamInterface<NodeModeCase> {};

// The converter, its driver and the simulated layer are good in each case, so only the node's mode
// can change the path: the found box when the user may read and write it, the not-found box
// otherwise.
TEST_P(PlugprobeNodeMode, TheUserFindsTheInterfaceOnlyThroughANodeItMayOpen)
{
    const NodeModeCase& c = GetParam();
    bed.AddDevice("1-1", "0403", "6001", 1, 5, "ftdi_sio", c.mode);
    bed.LoadKernelDriver();
    Simulate(kGoodDevice);
    ASSERT_TRUE(StartAsUser());
    ASSERT_TRUE(Answer(1, kPlugIn, "Return"));
    if (c.found) {
        ASSERT_TRUE(Answer(1, GoodFoundText(), "Return"));
        ASSERT_TRUE(Answer(2, kReportQuestion, "Escape"));
        EXPECT_EQ(Exit(), 0) << program.Log();
        return;
    }
    // The probe would succeed here too, but a node without access counts as not found. Escape
    // declines the new installation, so neither pkexec nor the helper is started.
    ASSERT_TRUE(Answer(2, kNotFound, "Escape"));
    ASSERT_TRUE(Answer(2, kInterrupted, "Return"));
    ASSERT_TRUE(Answer(2, kReportQuestion, "Escape"));
    EXPECT_EQ(Exit(), 1) << program.Log();
}

// The user falls under the last digit of the mode: 0 gives nothing and 4 only reading, which is
// not enough because the check wants reading and writing; 6 gives both.
INSTANTIATE_TEST_SUITE_P(Nodes, PlugprobeNodeMode,
                         ::testing::Values(NodeModeCase{"RootsAlone", 0600, false},
                                           NodeModeCase{"ReadOnly", 0644, false},
                                           NodeModeCase{"OpenToTheUser", 0666, true}),
                         [](const ::testing::TestParamInfo<NodeModeCase>& info) {
                             // The name becomes part of the test's name, where googletest allows
                             // only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

}  // namespace
