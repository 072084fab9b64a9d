// The start-up splash as an operator meets it: the real detection process and engines, simulated
// FTDI devices, the shipped DMXinit.bin, clicks on its buttons and on the rescan dialog's, and
// screenshots of its lamp.
#include "console/startup/SplashDialog.h"

#include <wx/statbmp.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "console/core/DmxInitFile.h"
#include "console/core/EngineLink.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/DialogLook.h"
#include "engines/common/contract/DetectResult.h"
#include "console/screen/UiImageTable.h"
#include "console/startup/DmxDetectLaunch.h"
#include "console/startup/DmxDevRescanDialog.h"
#include "console/startup/StartupTestKit.h"
#include "engines/common/TestFolders.h"
#include "platform/PlatformTestSupport.h"
#include "platform/RuntimeFolder.h"
#include "engines/common/contract/DetectProcInitBlock.h"
#include "platform/RegistryStore.h"
#include "screenpack/Facepack.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "toolshared/InterfaceSettings.h"
#include "ui/GuiTestMain.h"
#include "ui/OwnerDraw.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

namespace {

namespace fs = std::filesystem;
using namespace facepack;

// Each line of such a script describes one simulated device, so two lines stand for two devices
// plugged in together.
const char* const TWO_DEVICES = "device type=0 description=\"A\"\ndevice type=5 description=\"DMX USB PRO\"\n";
const char* const ONE_OPEN_DMX = "device type=0 description=\"FT232BM\"\n";
const char* const UNSUPPORTED_DEVICE = "device type=7 description=\"Quad RS232-HS\"\n";

std::string LabelOf(wxWindow* window)
{
    // A missing control yields a readable text, so the comparison fails with a message instead of
    // the test crashing on a null pointer.
    return window ? window->GetLabel().utf8_string() : std::string("<none>");
}

std::string ProgramOf(pid_t pid)
{
    // The link names the program the process really runs. If it cannot be read, for example
    // because the process has ended, the error code is set and the result is an empty string.
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).filename().string();
}

CDmxDevRescanDialog* ShownRescanDialog()
{
    // The dialog is created inside the detection call, which gives the test no pointer to it, so
    // it is looked for among the top-level windows. The result may be null and is good only while
    // the dialog exists; the steps therefore ask again instead of keeping it.
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<CDmxDevRescanDialog*>(window); dialog && dialog->IsShown())
            return dialog;
    return nullptr;
}

using startuptest::Click;
using startuptest::ProcessRuntimeFolder;

// Steps run from a timer while the splash's modal loop runs: each waits for its condition, acts once.
class Script : public startuptest::DialogScript {
public:
    Script() : DialogScript("splash", [] { return ShownRescanDialog(); }) {}
};

// Gives a test its own folders with the detection program and two engines, and settings in which
// no network interface is configured and no USB device is present. What the detection finds then
// depends on the FTDI script the test writes. The splash runs on the pack, id tables and images
// held here, so the fixture must outlive it.
class SplashTest : public ui::testing::GuiTest {
public:
    // The pack (size class) the splash is built from.
    virtual PackCase Pack() const { return kPackCases[2]; }

protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        if (std::system("command -v import >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ImageMagick's import is not installed";
        folders.Make("splash", {"Linkscout", "DrivexV", "DrivexO"});
        // A fatal failure inside Make returns from Make alone, so it has to be asked for here
        // before the folders are used.
        if (HasFatalFailure())
            return;
        // The network interfaces are not configured; the USB devices are the script's.
        std::string error;
        ArtNetInitRecord artnet = NewArtNetInitRecord();
        artnet.mode = ARTNET_MODE_NOT_CONFIGURED;
        ASSERT_TRUE(WriteArtNetInitFile(folders.applData + "/" + ARTNET_INIT_FILE_NAME, artnet, error)) << error;
        WriteFtdiScript("");
        // DMXinit.bin as the installation ships it, from the system archive.
        const std::string archive = BuiltProgramFolder() + "/../share/brevantor/ApplData.bin";
        // With -p unzip writes the entry to its standard output, which the shell redirects into
        // the settings folder. A later test can therefore damage this copy without touching the
        // archive.
        ASSERT_EQ(std::system(("unzip -p '" + archive + "' DMXinit.bin > '" + InitPath() + "'").c_str()), 0);
        // The shell creates the target file even when unzip delivers nothing, so the size is
        // checked as well as the exit status.
        ASSERT_EQ(fs::file_size(InitPath()), DMX_INIT_FILE_SIZE);

        ASSERT_EQ(LoadPackWithIds(pack, Pack().suffix, dialogIds.data(), bitmapIds.data(), iconIds.data()), "");
        ASSERT_EQ(CreateColorBrushes(), 1);
        // The images come out of the pack and are found by the ids filled in above, so this has to
        // follow the loading of the pack.
        ASSERT_EQ(LoadUiImages(pack, bitmapIds.data(), iconIds.data()), 1);
        // Holds pointers to the fixture's pack and to the storage of dialogIds, so that vector
        // must not be resized from here on.
        screen = {&pack, dialogIds.data(), Pack().sizeClass};
        SetEngineDialogsOnScreen(false);
        SetEngineReplyTimeoutMs(3000);
    }

    void TearDown() override
    {
        // The engine is a separate process started from the install folder, so it is ended before
        // that folder is removed. The images are released before the pack they were loaded from,
        // and the folders go last.
        KillEngine();
        ui::PumpEvents(20);
        ReleaseUiImages();
        pack.Unload();
        folders.Remove();
    }

    std::string InitPath() const { return folders.applData + "/" + DMX_INIT_FILE_NAME; }
    // The stream is a temporary, so the file is written and closed when the statement ends. An
    // earlier script is replaced, which lets a test change the devices while the splash is
    // running.
    void WriteFtdiScript(const std::string& text) { std::ofstream(folders.scratch + "/ftdi.script") << text; }

    wxImage Shoot(wxWindow* window) { return startuptest::ShootWindow(window, folders.scratch + "/shot.png"); }
    static bool LampShows(const wxImage& shot, wxWindow* lamp, int picture)
    {
        return startuptest::LampShows(shot, lamp, picture);
    }

    ui::ResourceModule pack;
    // The three tables are filled through plain pointers, so they need their full length before
    // the pack is loaded.
    std::vector<int32_t> dialogIds = std::vector<int32_t>(kDialogIdTableSize, 0);
    std::vector<int32_t> bitmapIds = std::vector<int32_t>(kBitmapIdTableSize, 0);
    std::vector<int32_t> iconIds = std::vector<int32_t>(kIconIdTableSize, 0);
    StartupScreen screen;
    startuptest::StartupFolders folders;
};

class SplashInEachSize : public SplashTest, public ::testing::WithParamInterface<PackCase> {
public:
    PackCase Pack() const override { return GetParam(); }
};

TEST_P(SplashInEachSize, NothingConfiguredStartsTheVirtualEngineAndShowsItsDevice)
{
    CSplashDialog splash(screen);
    ASSERT_TRUE(splash.Create(nullptr));
    wxImage shot;
    Script script;
    // rfind with position 0 tests whether the label starts with this text. The splash sets the
    // device text and the lamp without handling events in between, then pauses for 1500 ms; a
    // timer step that sees the text therefore finds the lamp set as well.
    script.Then([&] { return LabelOf(splash.Control(IDC_SPLASH_MESSAGES)).rfind("\nDMX Device", 0) == 0; },
                [&] { shot = Shoot(&splash); });
    // The steps must be started before RunModal, which does not return until the splash has ended.
    script.Start(splash);
    EXPECT_EQ(splash.RunModal(), ui::IDOK);
    EXPECT_EQ(LabelOf(splash.Control(IDC_SPLASH_MESSAGES)), "\nDMX Device :\nVIRTUAL  DMX  INTERFACE");
    EXPECT_EQ(splash.DetectResult(), 10);
    EXPECT_EQ(TheEngineInterface().CurrentInterfaceType, DMX_INTERFACE_VIRTUAL);
    EXPECT_STREQ(TheEngineInterface().CurrentDmxInit.engineProgram, "DrivexV.exe");
    EXPECT_EQ(TheEngineInterface().CurrentDmxDetect.detectResult, 10);
    // The settings name the program "DrivexV.exe", while the file in the install folder is
    // "DrivexV"; the path is expected without the extension.
    EXPECT_EQ(EngineProgramPath(), folders.install + "/DrivexV");
    ASSERT_TRUE(EngineRunning());
    EXPECT_EQ(ProgramOf(EnginePid()), "DrivexV");
    ASSERT_TRUE(shot.IsOk()) << "no screenshot while the device showed";
    EXPECT_TRUE(LampShows(shot, splash.Control(IDC_SPLASH_DMX_LAMP), DMX_LAMP_OK));
    EXPECT_FALSE(splash.Control(ui::IDCANCEL)->IsShown());
    // The whole splash picture shows: the red frame of its bitmap at its top and bottom rows, where
    // the picture control centres it.
    const wxImage bitmap = ui::LoadBitmapResource(pack, IDB_SPLASH).ConvertToImage();
    ASSERT_TRUE(bitmap.IsOk());
    wxWindow* picture = nullptr;
    // The picture control is recognised by its position, as the child placed at the dialog's
    // origin.
    for (wxWindow* child : splash.GetChildren())
        if (child->GetPosition() == wxPoint(0, 0))
            picture = child;
    ASSERT_NE(picture, nullptr);
    EXPECT_GE(picture->GetSize().y, bitmap.GetHeight()) << "the picture is cropped";
    // For a control 200 high and a bitmap 180 high the picture starts at row 10 and ends at row
    // 189. With equal heights it starts at row 0.
    const int top = std::max(0, (picture->GetSize().y - bitmap.GetHeight()) / 2);
    const wxColour frame(0xC0, 0x00, 0x00);
    const int middle = picture->GetSize().x / 2;
    EXPECT_EQ(wxColour(shot.GetRed(middle, top), shot.GetGreen(middle, top), shot.GetBlue(middle, top)), frame);
    // Limited to the control's last row, so that a cropped picture is not looked for below the
    // control.
    const int bottom = std::min(top + bitmap.GetHeight() - 1, picture->GetSize().y - 1);
    EXPECT_EQ(wxColour(shot.GetRed(middle, bottom), shot.GetGreen(middle, bottom), shot.GetBlue(middle, bottom)),
              frame);
    splash.Destroy();
}

INSTANTIATE_TEST_SUITE_P(Packs, SplashInEachSize, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

// The detection gets its start block: the splash's window for its choice dialog and the size
// class; the block is gone once the detection has ended.
TEST_F(SplashTest, TheDetectionReadsTheSplashsWindowAndTheSizeClassInItsStartBlock)
{
    const std::string copy = folders.scratch + "/block.copy";
    const std::string block = platform::ObjectPath(DETECT_PROC_INIT_BLOCK_NAME, ".shm");
    ASSERT_FALSE(block.empty());
    fs::remove(folders.install + "/Linkscout");
    // A shell script takes the place of the detection program and copies the block while it runs.
    // It exits with 10 only if the copy succeeded, so the result checked below also shows that the
    // block existed at that time.
    std::ofstream(folders.install + "/Linkscout")
        << "#!/bin/sh\ncp '" << block << "' '" << copy << "' && exit 10\nexit 1\n";
    // A file made by ofstream is not executable, and without this the script could not be started.
    fs::permissions(folders.install + "/Linkscout", fs::perms::owner_all);
    CSplashDialog splash(screen);
    ASSERT_TRUE(splash.Create(nullptr));
    EXPECT_EQ(DetectDmxInterface(&splash, screen), 10);
    EXPECT_FALSE(fs::exists(block)) << "the block outlived the detection";
    std::ifstream in(copy, std::ios::binary);
    DetectProcInitBlock seen{};
    // Reading the full structure fails on a shorter copy, so this also checks that the block is at
    // least as large as the structure.
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(&seen), sizeof seen));
    EXPECT_EQ(seen.ownerWindow, ui::NativeWindowId(&splash));
    EXPECT_EQ(seen.screenSizeClass, Pack().sizeClass);
    EXPECT_TRUE(std::all_of(seen.reserved, seen.reserved + 52, [](uint8_t b) { return b == 0; }));
    splash.Destroy();
}

// Without a usable install folder the detection does not run: 0xFFFF, and the splash's system error.
TEST_F(SplashTest, WithoutAUsableInstallFolderTheDetectionDoesNotRun)
{
    // The long folder has 251 characters, and "/Linkscout" adds 10, which makes 261, one over the
    // limit.
    const struct {
        const char* name;
        std::optional<std::string> installFolder;
    } rows[] = {
        {"no install folder", std::nullopt},
        {"a folder whose program path is over 260 characters", "/" + std::string(250, 'i')},
        {"a folder without Linkscout", folders.scratch + "/user"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        using platform::RegistryStore;
        if (row.installFolder)
            RegistryStore::WriteValue(platform::RegHive::LocalMachine, startuptest::MACHINE_KEY, "InstallDirectory",
                                      platform::RegValue::FromString(*row.installFolder));
        else
            RegistryStore::DeleteValue(platform::RegHive::LocalMachine, startuptest::MACHINE_KEY, "InstallDirectory");
        EXPECT_EQ(DetectDmxInterface(nullptr, screen), DETECT_NOT_RUN);
    }
    // The registry still holds the last row's value, so this splash runs with the folder that has
    // no Linkscout.
    CSplashDialog splash(screen);
    ASSERT_TRUE(splash.Create(nullptr));
    Script script;
    // ShowMessage sets the text and the error lamp before it shows Quit, so both are in place when
    // this step clicks.
    script.Then([&] { return splash.Control(ui::IDCANCEL)->IsShown(); }, [&] { Click(splash.Control(ui::IDCANCEL)); });
    script.Start(splash);
    EXPECT_EQ(splash.RunModal(), ui::IDCANCEL);
    EXPECT_EQ(splash.DetectResult(), DETECT_NOT_RUN);
    EXPECT_EQ(LabelOf(splash.Control(IDC_SPLASH_MESSAGES)), "\nErreur Système.\nLe programme va s'arrêter.");
    EXPECT_EQ(EnginePid(), -1);
    splash.Destroy();
}

// Two devices: the rescan dialog; one is unplugged, "Rescan DMX": seven dots half a second apart,
// then the detection again finds the Open DMX device and its engine starts.
TEST_F(SplashTest, TwoDevicesThenOneLeftAfterARescanStartsTheOpenDmxEngine)
{
    WriteFtdiScript(TWO_DEVICES);
    CSplashDialog splash(screen);
    ASSERT_TRUE(splash.Create(nullptr));
    std::string question;
    std::vector<std::string> waitTexts;  // each text the wait showed, in turn
    std::chrono::steady_clock::time_point clicked, gone;
    Script script;
    // The watch looks at the wait line again and again and records a text only when it differs
    // from the last one. Empty texts are left out, since the line is empty until the wait begins.
    script.Watch([&] {
        if (CDmxDevRescanDialog* rescan = ShownRescanDialog()) {
            const std::string text = LabelOf(rescan->Control(IDC_DMX_SCAN_LINE2));
            if (!text.empty() && (waitTexts.empty() || waitTexts.back() != text))
                waitTexts.push_back(text);
        }
    });
    script.Then([] { return ShownRescanDialog() != nullptr; },
                [&] {
                    CDmxDevRescanDialog* rescan = ShownRescanDialog();
                    question = LabelOf(rescan->Control(IDC_DMX_SCAN_LINE1));
                    // The script must be rewritten before the click, because the click leads to
                    // the next detection, which reads it. The time is taken just before the click,
                    // so that the whole wait lies inside the measured span.
                    WriteFtdiScript(ONE_OPEN_DMX);
                    clicked = std::chrono::steady_clock::now();
                    Click(rescan->Control(ui::IDOK));
                });
    script.Then([] { return ShownRescanDialog() == nullptr; }, [&] { gone = std::chrono::steady_clock::now(); });
    script.Start(splash);
    EXPECT_EQ(splash.RunModal(), ui::IDOK);
    EXPECT_EQ(question, "Plusieurs interfaces DMX détectées.\nNe branchez qu'une seule interface sur le port USB ou "
                        "sur le port Ethernet,\nPuis cliquez sur  [Rescan DMX]  pour réessayer, ou  [Cancel]  pour "
                        "quitter.");
    // Each half second one more dot; the seventh is drawn as the dialog ends.
    std::vector<std::string> expected;
    // The list starts without a dot and ends with six of them, which makes seven texts; the last
    // has 11 + 6 * 5 = 41 characters.
    for (std::string text = "Please Wait"; expected.size() < 7; text += "    .")
        expected.push_back(text);
    EXPECT_EQ(waitTexts, expected);
    // Only a lower bound is checked, as a busy machine may take longer than the waits themselves.
    EXPECT_GE(gone - clicked,
              std::chrono::milliseconds(CDmxDevRescanDialog::DOT_COUNT * CDmxDevRescanDialog::DOT_PAUSE_MS))
        << "seven half-second waits";
    EXPECT_EQ(splash.DetectResult(), 11);
    EXPECT_EQ(TheEngineInterface().CurrentInterfaceType, DMX_INTERFACE_OPEN_DMX);
    ASSERT_TRUE(EngineRunning());
    EXPECT_EQ(ProgramOf(EnginePid()), "DrivexO");
    EXPECT_EQ(LabelOf(splash.Control(IDC_SPLASH_MESSAGES)), "\nDMX Device :\nZENODAR OPEN DMX USB");
    splash.Destroy();
}

struct GiveUpCase {
    const char* name;
    const char* devices;
    const char* question;  // the start of the rescan dialog's text
    const char* message;
};

// googletest finds this by its name and prints the case's name instead of the bytes of the
// structure.
void PrintTo(const GiveUpCase& c, std::ostream* os)
{
    *os << c.name;
}

class SplashGiveUp : public SplashTest, public ::testing::WithParamInterface<GiveUpCase> {};

// Cancel in the rescan dialog: the splash says why, shows the error lamp and Quit; Quit ends it.
TEST_P(SplashGiveUp, CancelShowsTheReasonAndQuitEndsTheSplash)
{
    WriteFtdiScript(GetParam().devices);
    CSplashDialog splash(screen);
    ASSERT_TRUE(splash.Create(nullptr));
    std::string question;
    wxImage shot;
    Script script;
    script.Then([] { return ShownRescanDialog() != nullptr; },
                [&] {
                    question = LabelOf(ShownRescanDialog()->Control(IDC_DMX_SCAN_LINE1));
                    Click(ShownRescanDialog()->Control(ui::IDCANCEL));
                });
    // Quit alone is not enough: the rescan dialog must also be gone, or it could cover the splash
    // in the screenshot.
    script.Then([&] { return splash.Control(ui::IDCANCEL)->IsShown() && !ShownRescanDialog(); },
                [&] {
                    shot = Shoot(&splash);
                    Click(splash.Control(ui::IDCANCEL));
                });
    script.Start(splash);
    EXPECT_EQ(splash.RunModal(), ui::IDCANCEL);
    // Only the beginning of the question is compared, so the case needs to give no more than its
    // first line.
    EXPECT_EQ(question.rfind(GetParam().question, 0), 0u) << question;
    EXPECT_EQ(LabelOf(splash.Control(IDC_SPLASH_MESSAGES)), GetParam().message);
    EXPECT_EQ(EnginePid(), -1) << "no engine was started";
    ASSERT_TRUE(shot.IsOk());
    EXPECT_TRUE(LampShows(shot, splash.Control(IDC_SPLASH_DMX_LAMP), DMX_LAMP_ERROR));
    splash.Destroy();
}

// The first case leads to kind 2. The second has no interface type but a kind other than 0, which
// is what separates the unsupported message from the system error.
INSTANTIATE_TEST_SUITE_P(
    RescanCancelled, SplashGiveUp,
    ::testing::Values(GiveUpCase{"several", TWO_DEVICES, "Plusieurs interfaces DMX détectées.",
                                 "\nPlusieurs interfaces détectées. Une seule est supportée.\nNe branchez que celle à "
                                 "utiliser, puis redémarrez le programme."},
                      GiveUpCase{"unsupported", UNSUPPORTED_DEVICE, "Erreur de détection d'interface DMX.",
                                 "\nInterface DMX inconnue ou non supportée.\nLe programme va s'arrêter."}),
    [](const auto& info) { return std::string(info.param.name); });

// A detection program that ends with a code the console does not know: the virtual engine.
TEST_F(SplashTest, AnUnknownDetectionResultStartsTheVirtualEngine)
{
    fs::remove(folders.install + "/Linkscout");
    std::ofstream(folders.install + "/Linkscout") << "#!/bin/sh\nexit 7\n";
    fs::permissions(folders.install + "/Linkscout", fs::perms::owner_all);
    // The script that replaces the detection writes no record, and the splash gives a loading
    // error without one, so the test supplies it. The structure is zeroed first, which leaves the
    // unused bytes defined in the file.
    DmxDevDetectRecord detect{};
    std::strcpy(detect.deviceText, "VIRTUAL  DMX  INTERFACE");
    detect.detectResult = 7;
    std::ofstream(folders.applData + "/" + DMX_DETECT_FILE_NAME, std::ios::binary)
        .write(reinterpret_cast<const char*>(&detect), sizeof detect);
    CSplashDialog splash(screen);
    ASSERT_TRUE(splash.Create(nullptr));
    Script script;
    // The script has no steps, because this run needs no click: the splash ends by itself once the
    // engine has started.
    script.Start(splash);
    EXPECT_EQ(splash.RunModal(), ui::IDOK);
    EXPECT_EQ(splash.DetectResult(), 7);
    // Code 7 gives kind 0 together with type 0, the same outcome as code 10, so loading goes on.
    EXPECT_EQ(splash.OutcomeKind(), 0);
    EXPECT_EQ(TheEngineInterface().CurrentInterfaceType, DMX_INTERFACE_VIRTUAL);
    ASSERT_TRUE(EngineRunning());
    EXPECT_EQ(ProgramOf(EnginePid()), "DrivexV");
    splash.Destroy();
}

struct DamagedInitCase {
    const char* name;
    // Receives the path of the test's own DMXinit.bin and changes it before the splash is created.
    std::function<void(const std::string& path)> damage;
};

void PrintTo(const DamagedInitCase& c, std::ostream* os)
{
    *os << c.name;
}

class SplashLoadingError : public SplashTest, public ::testing::WithParamInterface<DamagedInitCase> {};

// A DMXinit.bin that cannot be used: the loading error, Quit, and no engine.
TEST_P(SplashLoadingError, ShowsTheLoadingErrorAndStartsNoEngine)
{
    GetParam().damage(InitPath());
    CSplashDialog splash(screen);
    ASSERT_TRUE(splash.Create(nullptr));
    Script script;
    script.Then([&] { return splash.Control(ui::IDCANCEL)->IsShown(); }, [&] { Click(splash.Control(ui::IDCANCEL)); });
    script.Start(splash);
    EXPECT_EQ(splash.RunModal(), ui::IDCANCEL);
    EXPECT_EQ(LabelOf(splash.Control(IDC_SPLASH_MESSAGES)),
              "\nErreur de chargement DMXEngine.\nLe programme va s'arrêter.");
    EXPECT_EQ(splash.Lamp(), DMX_LAMP_ERROR);
    EXPECT_EQ(EnginePid(), -1) << "no engine was started";
    splash.Destroy();
}

// The shipped file has 840 bytes, so 839 and 841 miss its size by one on either side. The last two
// cases keep the size and change the engine's name, so they get past a size check and fail on the
// name.
INSTANTIATE_TEST_SUITE_P(
    DamagedSettings, SplashLoadingError,
    ::testing::Values(DamagedInitCase{"missing", [](const std::string& path) { fs::remove(path); }},
                      DamagedInitCase{"short", [](const std::string& path) { fs::resize_file(path, 839); }},
                      DamagedInitCase{"long", [](const std::string& path) { fs::resize_file(path, 841); }},
                      DamagedInitCase{"no engine name",
                                      [](const std::string& path) {
                                          // Opened for reading and writing, which keeps the
                                          // contents; opening for writing alone would empty the
                                          // file.
                                          std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
                                          file.seekp(offsetof(DmxInitRecord, engineProgram));
                                          // A zero as the first byte makes the name an empty
                                          // string, whatever follows it.
                                          file.put('\0');
                                      }},
                      DamagedInitCase{"an engine that is none of ours",
                                      [](const std::string& path) {
                                          std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
                                          file.seekp(offsetof(DmxInitRecord, engineProgram));
                                          // The text has 12 characters; the thirteenth byte is its
                                          // terminating zero, which cuts off what is left of the
                                          // former name.
                                          file.write("../../bin/sh", 13);
                                      }}),
    [](const auto& info) {
        // googletest accepts only letters, digits and underscores in these names, so "no engine
        // name" becomes "no_engine_name".
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// Builds the rescan dialog directly, without a detection, so it needs the pack and the brushes but
// no folders, images or engine.
class RescanDialogInEachSize : public ui::testing::GuiTest, public ::testing::WithParamInterface<PackCase> {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        if (std::system("command -v import >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ImageMagick's import is not installed";
        ASSERT_EQ(LoadPackWithIds(pack, GetParam().suffix, dialogIds.data(), nullptr, nullptr), "");
        ASSERT_EQ(CreateColorBrushes(), 1);
    }
    void TearDown() override
    {
        ui::PumpEvents(10);
        pack.Unload();
    }
    ui::ResourceModule pack;
    std::vector<int32_t> dialogIds = std::vector<int32_t>(kDialogIdTableSize, 0);
};

// The question in the console's colours: its ground is the scheme's dialog colour, its texts the
// detection's case; Cancel gives up at once.
TEST_P(RescanDialogInEachSize, ShowsTheQuestionInTheConsolesColoursAndCancelGivesUp)
{
    CDmxDevRescanDialog rescan(DETECT_RESULT_FAILED);
    ASSERT_TRUE(rescan.CreateFromTemplate(nullptr, pack, dialogIds[CDmxDevRescanDialog::TEMPLATE_ENTRY]));
    EXPECT_EQ(rescan.GetTitle().utf8_string(), "Brevantor  -  DMX Device Scan");
    // The line break belongs to the comparison, so the first line must end right after the full
    // stop.
    EXPECT_EQ(LabelOf(rescan.Control(IDC_DMX_SCAN_LINE1)).rfind("Erreur de détection d'interface DMX.\n", 0), 0u);
    ui::CtlColors expected;
    ASSERT_TRUE(DefaultDialogCtlColor(expected, ui::CTLCOLOR_DLG));
    wxImage shot;
    const std::string file = ::testing::TempDir() + "/brv-rescan-" + std::to_string(getpid()) + ".png";
    // The timer fires inside the dialog's modal loop. It clicks Cancel whether or not the
    // screenshot succeeded, so a failed picture does not keep RunModal waiting; the check after
    // the loop then reports it.
    ui::CallbackTimer driver([&] {
        if (!rescan.IsShown() || shot.IsOk())
            return;
        const std::string command =
            "import -window " + std::to_string(ui::NativeWindowId(&rescan)) + " '" + file + "' 2>/dev/null";
        if (std::system(command.c_str()) == 0)
            shot = wxImage(file, wxBITMAP_TYPE_PNG);
        std::filesystem::remove(file);
        Click(rescan.Control(ui::IDCANCEL));
    });
    driver.StartOnce(500);
    EXPECT_EQ(rescan.RunModal(), ui::IDCANCEL);
    driver.Stop();
    ASSERT_TRUE(shot.IsOk());
    // Between the two texts and the buttons, at the left edge: the dialog's ground.
    const wxWindow* line2 = rescan.Control(IDC_DMX_SCAN_LINE2);
    const wxWindow* ok = rescan.Control(ui::IDOK);
    // With the second text ending at row 100 and the button starting at row 120, the pixel is
    // taken at row 110, three pixels from the left edge.
    const wxPoint at(3, (line2->GetRect().GetBottom() + ok->GetRect().GetTop()) / 2);
    // Checked first, because reading a pixel outside the image is not allowed.
    ASSERT_TRUE(wxRect(shot.GetSize()).Contains(at));
    EXPECT_EQ(wxColour(shot.GetRed(at.x, at.y), shot.GetGreen(at.x, at.y), shot.GetBlue(at.x, at.y)), expected.back);
    rescan.Destroy();
}

INSTANTIATE_TEST_SUITE_P(Packs, RescanDialogInEachSize, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

TEST(SplashOutcome, EachDetectionResultLeadsWhereTheConsoleGoesOn)
{
    // The types do not follow from the codes by subtraction: 13 gives 3, but 15 gives 4 and 19
    // gives 5. The codes 7 and 0 stand for unknown results and share the outcome of 10. Code 32
    // has no type but kind 1, so it differs from 1 and DETECT_NOT_RUN in the message it leads to.
    const struct {
        int result;
        SplashOutcome outcome;
    } rows[] = {
        {1, {0, SPLASH_NO_TYPE}},
        {DETECT_NOT_RUN, {0, SPLASH_NO_TYPE}},
        {2, {2, SPLASH_NO_TYPE}},
        {10, {0, 0}},
        {11, {1, 1}},
        {12, {1, 2}},
        {13, {1, 3}},
        {15, {1, 4}},
        {19, {1, 5}},
        {32, {1, SPLASH_NO_TYPE}},
        {7, {0, 0}},
        {0, {0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.result);
        EXPECT_EQ(SplashOutcomeOf(row.result), row.outcome);
    }
}

}  // namespace
