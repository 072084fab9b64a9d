// The system initialisation and release as the desktop frame runs them: the real engines (the
// virtual one, the DMX USB Pro engine on a simulated FTDI bus with its call log, the sACN engine
// with a damaged settings file), the real MIDI engine on a dummy JACK server, Showlift from the
// build, the window in each size class on screen.
#include "console/desktop/DesktopGlobals.h"
#include "console/sysinit/SysInitDialog.h"

#include <wx/settings.h>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/listbox.h>

#include <algorithm>
#include <signal.h>
#include <sstream>

#include "companions/midiengine/testsupport/JackTestSupport.h"
#include "engines/testsupport/NetPeers.h"
#include "console/core/DmxInitFile.h"
#include "console/core/EngineLink.h"
#include "console/desktop/DesktopFrame.h"
#include "console/prompts/PanelkitLink.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/DialogLook.h"
#include "console/setup/MidiConsoleEndpoint.h"
#include "console/setup/MidiEngineLink.h"
#include "console/sysinit/SysInitTestFixture.h"
#include "platform/PumpedWait.h"
#include "screenpack/Facepack.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/GuiTestMain.h"
#include "ui/ResourceModule.h"
#include "ui/OwnerDraw.h"
#include "ui/OwnerDrawControls.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

namespace {

using namespace sysinit_test;
using namespace facepack;

std::vector<std::string> g_boxes;

constexpr int BOX_TEXT_ID = 1026;  // the text of every Panelkit box

wxDialog* FindModalDialog()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
            return d;
    return nullptr;
}

// Answers the next modal box with Enter through its key hook, its text kept; looks every 50 ms
// while the phase runs.
class BoxAnswerer {
public:
    explicit BoxAnswerer(std::string* text) : m_text(text)
    {
        m_timer.SetCallback([this] {
            wxDialog* box = FindModalDialog();
            if (!box || m_answered)
                return;
            m_answered = true;
            if (wxWindow* label = box->FindWindow(BOX_TEXT_ID))
                *m_text = label->GetLabel().utf8_string();
            wxKeyEvent event(wxEVT_CHAR_HOOK);
            event.m_keyCode = WXK_RETURN;
            event.SetEventObject(box);
            box->GetEventHandler()->ProcessEvent(event);
        });
        m_timer.StartEvery(50);
    }
    ~BoxAnswerer() { m_timer.Stop(); }

private:
    std::string* m_text;
    bool m_answered = false;
    ui::CallbackTimer m_timer;
};

int RecordBox(const char* cp1252Text)
{
    g_boxes.push_back(platform::Cp1252ToUtf8(cp1252Text));
    return 1;
}

int NoBox(const char*)
{
    return 0;
}
int NoStop()
{
    return 0;
}

const std::vector<std::string> kInitLines = {
    "  Checking Processor type ...",
    "        OK",
    "  Checking Memory size ...",
    "        OK",
    "  Checking Disk free size ...",
    "        OK",
    "  Checking Screen resolution ...",
    "        OK",
    "  Checking Keyboard type ...",
    "        OK",
    "  Checking Mouse type ...",
    "        OK",
    "  Checking MM Timers ...",
    "        OK",
    "  Creating Application environnement ...",
    "        OK",
    "",
    "  Opening DMX Device ...",
    "        OK",
    "  Setting DMX Params ...",
    "        OK",
    "  Clearing All Channels ...",
    "        OK",
    "",
};

const std::vector<std::string> kReleaseLines = {
    "  Clearing All Channels ...",
    "        OK",
    "  Checking DMX Params ...",
    "        OK",
    "  Closing DMX Device ...",
    "        OK",
    "",
    "  Saving Application environnement ...",
    "        OK",
    "  Releasing Application environnement ...",
    "        OK",
    "  Releasing MM Timers ...",
    "        OK",
    "  Releasing system buffers ...",
    "        OK",
    "",
};

std::string Joined(const std::vector<std::string>& lines)
{
    std::ostringstream out;
    for (const std::string& line : lines)
        out << "[" << line << "]\n";
    return out.str();
}

// One logged call of the simulated FTDI bus: its name and the bytes it wrote.
struct LoggedCall {
    std::string call;
    std::vector<uint8_t> data;
};

std::vector<LoggedCall> ReadCallLog(const std::string& path)
{
    std::vector<LoggedCall> calls;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string ns, pid, call, status, args, data;
        if (!(fields >> ns >> pid >> call >> status >> args >> data))
            continue;
        LoggedCall entry{call, {}};
        if (data != "-")
            for (std::size_t i = 0; i + 1 < data.size(); i += 2)
                entry.data.push_back(static_cast<uint8_t>(std::stoi(data.substr(i, 2), nullptr, 16)));
        calls.push_back(entry);
    }
    return calls;
}

// The widget messages (label, data) written by the calls from first on: 0x7E label lenLo lenHi
// data 0xE7.
struct WidgetMessage {
    int call;  // index of the call that wrote it
    uint8_t label;
    std::vector<uint8_t> data;
};

std::vector<WidgetMessage> WidgetMessages(const std::vector<LoggedCall>& calls)
{
    std::vector<WidgetMessage> messages;
    for (std::size_t c = 0; c < calls.size(); ++c) {
        if (calls[c].call != "Write")
            continue;
        const std::vector<uint8_t>& bytes = calls[c].data;
        for (std::size_t i = 0; i + 4 < bytes.size();) {
            if (bytes[i] != 0x7E) {
                ++i;
                continue;
            }
            const std::size_t length = bytes[i + 2] | (bytes[i + 3] << 8);
            if (i + 4 + length >= bytes.size() || bytes[i + 4 + length] != 0xE7)
                break;
            messages.push_back({static_cast<int>(c), bytes[i + 1],
                                std::vector<uint8_t>(bytes.begin() + static_cast<long>(i) + 4,
                                                     bytes.begin() + static_cast<long>(i + 4 + length))});
            i += 5 + length;
        }
    }
    return messages;
}

bool IsZeroFrame(const WidgetMessage& m)
{
    return m.label == 6 && m.data.size() == 513 &&
           std::all_of(m.data.begin(), m.data.end(), [](uint8_t b) { return b == 0; });
}

int FirstCall(const std::vector<LoggedCall>& calls, const std::string& name, int from = 0)
{
    for (std::size_t i = static_cast<std::size_t>(from); i < calls.size(); ++i)
        if (calls[i].call == name)
            return static_cast<int>(i);
    return -1;
}

class SysInitPhaseTest : public ui::testing::GuiTest {
public:
    virtual PackCase Pack() const { return kPackCases[1]; }

protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_FALSE(site.root.empty());
        ASSERT_TRUE(site.showliftLoaded) << site.showliftError;
        setenv("BREVANTOR_OBJECT_NAMESPACE", ("sysinit" + std::to_string(getpid())).c_str(), 1);
        ASSERT_EQ(LoadPackWithIds(pack, Pack().suffix, dialogIds.data(), bitmapIds.data(), iconIds.data()), "");
        ASSERT_EQ(CreateColorBrushes(), 1);
        SetListFontForClass(Pack().sizeClass);
        SetDesktopPack(&pack, dialogIds.data());
        site.desktop.MainTemplateRect = {0, 0, 800, 600};
        site.desktop.StartOptions = 0;
        g_boxes.clear();
        SetSysInitErrorBox(&RecordBox);
        SetEngineDialogsOnScreen(false);
        ConsoleMidiEngine().SetProgramPath(BuiltProgramFolder() + "/Notepump");
        ConsoleMidiEngine().SetBoxes({&NoBox, &NoBox, &NoStop});
        InstallSystemPhases();
    }

    void TearDown() override
    {
        if (DesktopFrame != nullptr)
            DesktopFrame->Destroy();
        ui::PumpEvents(50);
        KillEngine();
        if (ConsoleMidiEngine().Running())
            ConsoleMidiEngine().StopMidiEngine();
        ConsoleEndpoint().Close();
        ReleaseMultimediaTimers();
        SetSystemInitSlot({});
        SetSysInitErrorBox(nullptr);
        UnloadPanelkit();
        SetDesktopPack(nullptr, nullptr);
        pack.Unload();
        unsetenv("BREVANTOR_FTDI_SIMULATION");
    }

    // The dummy JACK server the MIDI engine plays on. Only a machine without jackd skips the test;
    // a server that does not start fails it. The caller returns when the test skipped or failed.
    void StartJack()
    {
        if (std::system("command -v jackd >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "jackd is not installed (packages.txt lists jackd2)";
        ASSERT_TRUE(jack.Start()) << "the dummy JACK server did not start";
    }

    void MakeFrame()
    {
        auto* frame = new CDesktopFrame(site.desktop);
        ASSERT_TRUE(frame->CreateFrame(nullptr));
        ui::PumpEvents(100);
    }

    // The family's engine from the build, started as the splash starts it.
    void StartFamilyEngine(int32_t family, const char* program)
    {
        TheEngineInterface().CurrentInterfaceType = family;
        TheEngineInterface().CurrentDmxInit = DefaultDmxInitRecords()[static_cast<std::size_t>(family)];
        TheEngineInterface().CurrentDmxDetect = {};
        std::strcpy(TheEngineInterface().CurrentDmxDetect.versionText, VERSION_TEXT);
        std::strcpy(TheEngineInterface().CurrentDmxDetect.deviceText, "TEST DMX INTERFACE");
        SetEngineProgramPath(BuiltProgramFolder() + "/" + program);
        ASSERT_EQ(StartEngine(Pack().sizeClass), 1) << program;
    }

    // Records the window's titles while a phase runs.
    void WatchTitles()
    {
        titles.clear();
        watch.SetCallback([this] {
            if (CSysInitDialog* dialog = RunningSysInitDialog()) {
                const std::string title = dialog->GetLabel().utf8_string();
                if (titles.empty() || titles.back() != title)
                    titles.push_back(title);
            }
        });
        watch.StartEvery(20);
    }

    SysInitSite site;
    miditest::JackServer jack;
    ui::ResourceModule pack;
    std::vector<int32_t> dialogIds = std::vector<int32_t>(kDialogIdTableSize, 0);
    std::vector<int32_t> bitmapIds = std::vector<int32_t>(kBitmapIdTableSize, 0);
    std::vector<int32_t> iconIds = std::vector<int32_t>(kIconIdTableSize, 0);
    std::vector<std::string> titles;
    ui::CallbackTimer watch;
};

// The whole run on the virtual engine: every check passes on the test display, the environment is
// built (the show tables, the MIDI engine, the settings), the interface opened, started and dark;
// the release undoes it all and writes the settings with the help page last shown.
TEST_F(SysInitPhaseTest, TheVirtualEngineStartsAndTheReleaseWritesTheSettings)
{
    StartJack();
    if (IsSkipped() || HasFatalFailure())
        return;
    site.WriteCurrentSetup("Gala");
    MakeFrame();
    StartFamilyEngine(DMX_INTERFACE_VIRTUAL, "DrivexV");
    WatchTitles();
    EXPECT_EQ(RunSystemInit(), 0) << Joined(LastSysInitLines());
    watch.Stop();
    EXPECT_EQ(LastSysInitLines(), kInitLines) << Joined(LastSysInitLines());
    EXPECT_EQ(titles, (std::vector<std::string>{SYSINIT_TITLE_SYSTEM, SYSINIT_TITLE_DMX}));
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_NE(GlobalShowTableAreas().cues, nullptr);
    EXPECT_NE(GlobalShowTableAreas().deviceTemplates, nullptr);
    EXPECT_TRUE(ConsoleMidiEngine().EngineAlive());
    EXPECT_EQ(ConsoleSetupFolders().CurrentSetupFolders, &ConsoleSetupFolders().SetupFoldersMain);
    EXPECT_STREQ(ConsoleSetupFolders().SetupFoldersMain.showName, "Gala");
    EXPECT_EQ(SystemInit().TimerResolution, 10);
    ASSERT_NE(EngineBlock(), nullptr);
    EXPECT_TRUE(std::all_of(EngineBlock()->levels, EngineBlock()->levels + 512, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(RunningSysInitDialog(), nullptr) << "the window outlived its phase";

    std::strcpy(site.desktop.LastHelpTopic, "Patch.html");
    std::strcpy(ConsoleSetupFolders().SetupFoldersMain.showName, "Revue");
    WatchTitles();
    EXPECT_EQ(RunSystemRelease(), 1) << Joined(LastSysInitLines());
    watch.Stop();
    EXPECT_EQ(LastSysInitLines(), kReleaseLines) << Joined(LastSysInitLines());
    EXPECT_EQ(titles, (std::vector<std::string>{SYSRELEASE_TITLE_DMX, SYSRELEASE_TITLE_SYSTEM}));
    const std::vector<uint8_t> saved = ReadBytes(site.setupPath);
    ASSERT_EQ(saved.size(), PROGRAM_SETUP_2035_SIZE);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&saved[822])), "Revue");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&saved[12])), "Patch.html");
    EXPECT_EQ(saved[0], 1) << "the other settings stay";
    EXPECT_EQ(GlobalShowTableAreas().cues, nullptr);
    EXPECT_FALSE(ConsoleMidiEngine().Running());
    EXPECT_FALSE(MidiEngineStarted());
}

// An older settings file starts the console; with the Windows-path option and no saved shows
// folder the shows are in the Documents folder; the release writes the current layout with the ten
// folders at 822 and the chosen folder at 561.
TEST_F(SysInitPhaseTest, AnOlderSettingsFileStartsAndIsWrittenInTheCurrentLayout)
{
    StartJack();
    if (IsSkipped() || HasFatalFailure())
        return;
    ProgramSetup2029 old{};
    old.autoSave = 1;
    std::strcpy(old.folders[SETUP_FOLDER_LAST_SHOW_NAME], "Gala");
    std::strcpy(old.folders[SETUP_FOLDER_PDF], "/srv/pdf");
    WriteBytes(site.setupPath, &old, sizeof old);
    site.desktop.StartOptions = START_OPTION_WINDOWS_PATHS;
    MakeFrame();
    StartFamilyEngine(DMX_INTERFACE_VIRTUAL, "DrivexV");
    ASSERT_EQ(RunSystemInit(), 0) << Joined(LastSysInitLines());
    EXPECT_EQ(fs::file_size(site.setupPath), PROGRAM_SETUP_2029_SIZE);
    EXPECT_EQ(ConsoleSetupFolders().CurrentSetupFolders, &ConsoleSetupFolders().SetupFoldersAlt);
    EXPECT_EQ(std::string(ConsoleSetupFolders().SetupFoldersAlt.showsFolder), site.documents);
    EXPECT_STREQ(ConsoleSetupFolders().SetupFoldersMain.showName, "Gala");

    ASSERT_EQ(RunSystemRelease(), 1) << Joined(LastSysInitLines());
    const std::vector<uint8_t> saved = ReadBytes(site.setupPath);
    ASSERT_EQ(saved.size(), PROGRAM_SETUP_2035_SIZE);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&saved[822])), "Gala");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&saved[822 + 9 * 261])), "/srv/pdf");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&saved[561])), site.documents);
}

// A system check that fails stops the phase there: its FAILED line, Panelkit's error box, result
// 1; the release then saves nothing and stops no MIDI engine (none was started).
TEST_F(SysInitPhaseTest, AFailedCheckStopsThePhaseWithTheBoxAndTheReleaseSavesNothing)
{
    const ProgramSetup2035 written = site.WriteCurrentSetup();
    std::string error;
    ASSERT_TRUE(LoadPanelkit(ui::testing::LibraryDir() + "/libPanelkit.so", &error)) << error;
    ASSERT_EQ(InitPanelkitBoxes("Brevantor", ui::kNoWindow, Pack().sizeClass), 1);
    SetSysInitErrorBox(nullptr);
    std::string boxText;
    BoxAnswerer answerer(&boxText);
    MakeFrame();
    StartFamilyEngine(DMX_INTERFACE_VIRTUAL, "DrivexV");
    SystemProbes probes;
    const std::string docs = site.documents;
    probes.documentsFolder = [docs] { return docs; };
    probes.disk = [] { return DiskFigures{2000000000, 4000000000, 4000000000}; };
    SetSystemProbes(probes);
    EXPECT_EQ(RunSystemInit(), 1);
    const std::vector<std::string> expected(kInitLines.begin(), kInitLines.begin() + 5);
    std::vector<std::string> withFailure = expected;
    withFailure.push_back("        FAILED");
    EXPECT_EQ(LastSysInitLines(), withFailure) << Joined(LastSysInitLines());
    EXPECT_EQ(boxText, "Erreur.\nEchec d'initialisation du système.");
    EXPECT_EQ(FindModalDialog(), nullptr) << "the box is gone";
    EXPECT_EQ(GlobalShowTableAreas().cues, nullptr);

    ConsoleEnd().ConsoleErrorCode.store(1033);
    EXPECT_EQ(RunSystemRelease(), 0) << Joined(LastSysInitLines());
    // Blackout, START and CLOSE go to the engine; nothing saved; no timer period was begun.
    const std::vector<std::string> release = LastSysInitLines();
    ASSERT_GE(release.size(), 12u) << Joined(release);
    EXPECT_EQ(std::vector<std::string>(release.begin(), release.begin() + 11),
              std::vector<std::string>(kReleaseLines.begin(), kReleaseLines.begin() + 11));
    EXPECT_EQ(release.back(), "        FAILED") << "the timers were never begun";
    const std::vector<uint8_t> bytes = ReadBytes(site.setupPath);
    ASSERT_EQ(bytes.size(), sizeof written);
    EXPECT_EQ(std::memcmp(bytes.data(), &written, sizeof written), 0) << "the settings file was rewritten";
    EXPECT_FALSE(ConsoleMidiEngine().Running());
}

// A settings file of neither layout fails the environment step (result 1) and is left as it was.
TEST_F(SysInitPhaseTest, ASettingsFileOfAnotherSizeFailsTheEnvironmentUntouched)
{
    StartJack();
    if (IsSkipped() || HasFatalFailure())
        return;
    std::vector<uint8_t> odd(3500, 0x5A);
    WriteBytes(site.setupPath, odd.data(), odd.size());
    MakeFrame();
    StartFamilyEngine(DMX_INTERFACE_VIRTUAL, "DrivexV");
    EXPECT_EQ(RunSystemInit(), 1);
    ASSERT_GE(LastSysInitLines().size(), 2u);
    EXPECT_EQ(LastSysInitLines()[LastSysInitLines().size() - 2], "  Creating Application environnement ...");
    EXPECT_EQ(LastSysInitLines().back(), "        FAILED");
    EXPECT_EQ(g_boxes.size(), 1u);
    ConsoleEnd().ConsoleErrorCode.store(1033);
    RunSystemRelease();
    EXPECT_EQ(ReadBytes(site.setupPath), odd);
}

// The DMX USB Pro engine on a simulated widget: the interface opened after the CLOSE sent first,
// the widget's parameters at START, a frame of zeros; the release's zeros, START and close.
TEST_F(SysInitPhaseTest, TheProWidgetIsOpenedStartedAndDarkThenClosed)
{
    StartJack();
    if (IsSkipped() || HasFatalFailure())
        return;
    site.WriteCurrentSetup();
    const std::string log = site.root + "/ftdi-calls.log";
    std::ofstream(site.root + "/ftdi.script")
        << "device type=5 description=\"DMX USB PRO\" serial=EN055555\nlog " << log << "\n";
    std::ofstream(log).flush();
    setenv("BREVANTOR_FTDI_SIMULATION", (site.root + "/ftdi.script").c_str(), 1);
    MakeFrame();
    StartFamilyEngine(DMX_INTERFACE_DMX_USB_PRO, "DrivexP");
    ASSERT_EQ(RunSystemInit(), 0) << Joined(LastSysInitLines());
    // The family's records reached the block before OPEN.
    ASSERT_NE(EngineBlock(), nullptr);
    EXPECT_EQ(std::memcmp(&EngineBlock()->dmxInit, &TheEngineInterface().CurrentDmxInit,
                          sizeof TheEngineInterface().CurrentDmxInit),
              0);
    EXPECT_EQ(std::memcmp(&EngineBlock()->dmxDetect, &TheEngineInterface().CurrentDmxDetect,
                          sizeof TheEngineInterface().CurrentDmxDetect),
              0);
    platform::WaitPumping(500);
    std::vector<LoggedCall> calls = ReadCallLog(log);
    const int open = FirstCall(calls, "Open");
    ASSERT_GE(open, 0) << "the widget was never opened";
    std::vector<WidgetMessage> messages = WidgetMessages(calls);
    auto firstOf = [&](auto&& match, int after) {
        for (const WidgetMessage& m : messages)
            if (m.call > after && match(m))
                return m.call;
        return -1;
    };
    const int params = firstOf([](const WidgetMessage& m) { return m.label == 4; }, open);
    ASSERT_GT(params, open) << "no parameters at START";
    EXPECT_GT(firstOf(&IsZeroFrame, params), params) << "no frame of zeros after START";
    const int mark = static_cast<int>(calls.size()) - 1;

    EXPECT_EQ(RunSystemRelease(), 1) << Joined(LastSysInitLines());
    calls = ReadCallLog(log);
    messages = WidgetMessages(calls);
    const int zeros = firstOf(&IsZeroFrame, mark);
    const int restart = firstOf([](const WidgetMessage& m) { return m.label == 4; }, mark);
    const int close = FirstCall(calls, "Close", mark + 1);
    EXPECT_GT(zeros, mark);
    EXPECT_GT(restart, mark) << "no START in the release";
    ASSERT_GT(close, restart) << "the widget was not closed after START";
    EXPECT_EQ(fs::file_size(site.setupPath), PROGRAM_SETUP_2035_SIZE);
}

// The sACN engine with a cut settings file refuses OPEN: FAILED after the open line, the box,
// result 2. The release still sends the blackout, START and CLOSE, writes no settings and leaves
// the MIDI engine as the start left it.
TEST_F(SysInitPhaseTest, TheSacnEngineWithACutSettingsFileFailsTheDmxStep)
{
    StartJack();
    if (IsSkipped() || HasFatalFailure())
        return;
    const ProgramSetup2035 written = site.WriteCurrentSetup();
    std::vector<uint8_t> cut(300, 0);
    WriteBytes(site.applData + "/" + SACN_INIT_FILE_NAME, cut.data(), cut.size());
    MakeFrame();
    StartFamilyEngine(DMX_INTERFACE_SACN, "DrivexS");
    EXPECT_EQ(RunSystemInit(), 2);
    std::vector<std::string> expected(kInitLines.begin(), kInitLines.begin() + 18);
    expected.push_back("        FAILED");
    EXPECT_EQ(LastSysInitLines(), expected) << Joined(LastSysInitLines());
    EXPECT_EQ(g_boxes, (std::vector<std::string>{"Erreur.\nEchec d'initialisation du système."}));

    ConsoleEnd().ConsoleErrorCode.store(1034);
    ASSERT_TRUE(ConsoleMidiEngine().EngineAlive());
    EXPECT_EQ(RunSystemRelease(), 0);
    // The engine takes START but refuses to close what it never opened: the release ends there.
    std::vector<std::string> release(kReleaseLines.begin(), kReleaseLines.begin() + 5);
    release.push_back("        FAILED");
    EXPECT_EQ(LastSysInitLines(), release) << Joined(LastSysInitLines());
    const std::vector<uint8_t> bytes = ReadBytes(site.setupPath);
    ASSERT_EQ(bytes.size(), sizeof written);
    EXPECT_EQ(std::memcmp(bytes.data(), &written, sizeof written), 0) << "the settings file was rewritten";
    EXPECT_TRUE(ConsoleMidiEngine().EngineAlive()) << "the release stopped the MIDI engine";
}

// The sACN engine in a private network: the initialisation's blackout reaches olad as 512 zeros on
// the settings' universe; the release's zeros, START and CLOSE all succeed.
TEST_F(SysInitPhaseTest, TheSacnEngineSendsTheBlackoutToOla)
{
    enginetest::PrivateNetwork network;
    std::string error;
    if (!network.Create("sysinit", &error))
        GTEST_SKIP() << "no private network here: " << error;
    StartJack();
    if (IsSkipped() || HasFatalFailure())
        return;
    constexpr uint16_t UNIVERSE = 7;
    // olad runs as its own user: its configuration folder must be open to it.
    char olaPattern[] = "/tmp/bv-sysinit-ola-XXXXXX";
    ASSERT_NE(mkdtemp(olaPattern), nullptr);
    const std::string olaFolder = olaPattern;
    struct RemoveAtEnd {
        std::string path;
        ~RemoveAtEnd()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } removeOla{olaFolder};
    fs::permissions(olaFolder, fs::perms::all);
    enginetest::OlaReceiver olad;
    ASSERT_TRUE(olad.Start(network, olaFolder, {"11-1-I-0 = " + std::to_string(UNIVERSE)}, &error)) << error;
    SacnInitRecord settings = NewSacnInitRecord();
    settings.universe = UNIVERSE;
    settings.enabled = 1;
    settings.validated = 1;
    settings.mode = SACN_MODE_UNICAST;
    std::strcpy(settings.localAddressText, enginetest::PrivateNetwork::SENDER_ADDRESS);
    std::strcpy(settings.unicastTargetText, enginetest::PrivateNetwork::RECEIVER_ADDRESS);
    ASSERT_TRUE(WriteSacnInitFile(site.applData + "/" + SACN_INIT_FILE_NAME, settings, error)) << error;
    // The engine the console starts runs inside the network (its link to the console goes through
    // the file system, which the network does not divide).
    fs::create_directories(site.root + "/bin");
    const std::string wrapper = site.root + "/bin/DrivexS";
    {
        std::ofstream script(wrapper);
        script << "#!/bin/sh\nexec";
        for (const std::string& arg : network.Inside({BuiltProgramFolder() + "/DrivexS"}))
            script << " '" << arg << "'";
        script << " \"$@\"\n";
    }
    fs::permissions(wrapper, fs::perms::owner_all);
    site.WriteCurrentSetup();
    MakeFrame();
    TheEngineInterface().CurrentInterfaceType = DMX_INTERFACE_SACN;
    TheEngineInterface().CurrentDmxInit = DefaultDmxInitRecords()[DMX_INTERFACE_SACN];
    TheEngineInterface().CurrentDmxDetect = {};
    std::strcpy(TheEngineInterface().CurrentDmxDetect.networkDeviceText, "Streaming ACN - DMX  INTERFACE");
    SetEngineProgramPath(wrapper);
    ASSERT_EQ(StartEngine(Pack().sizeClass), 1);
    ASSERT_EQ(RunSystemInit(), 0) << Joined(LastSysInitLines());
    std::vector<uint8_t> held;
    EXPECT_TRUE(olad.WaitForLevels(UNIVERSE, std::vector<uint8_t>(512, 0), 10000, &held, &error))
        << error << " (olad held " << held.size() << " levels)\n"
        << olad.Log();
    EXPECT_EQ(RunSystemRelease(), 1) << Joined(LastSysInitLines());
    EXPECT_EQ(LastSysInitLines(), kReleaseLines) << Joined(LastSysInitLines());
    KillEngine();
}

// An engine that does not answer OPEN in time fails the DMX step: result 2, never a success.
TEST_F(SysInitPhaseTest, AnEngineSilentAtOpenFailsTheDmxStep)
{
    StartJack();
    if (IsSkipped() || HasFatalFailure())
        return;
    site.WriteCurrentSetup();
    MakeFrame();
    StartFamilyEngine(DMX_INTERFACE_VIRTUAL, "DrivexV");
    SetEngineReplyTimeoutMs(1000);
    const pid_t engine = EnginePid();
    ASSERT_EQ(kill(engine, SIGSTOP), 0);
    const int result = RunSystemInit();
    kill(engine, SIGCONT);
    SetEngineReplyTimeoutMs(ENGINE_REPLY_TIMEOUT_MS);
    EXPECT_EQ(result, 2);
    ASSERT_GE(LastSysInitLines().size(), 2u);
    EXPECT_EQ(LastSysInitLines()[LastSysInitLines().size() - 2], "  Opening DMX Device ...");
    EXPECT_EQ(LastSysInitLines().back(), "        FAILED");
    EXPECT_EQ(g_boxes.size(), 1u);
}

// The window in each size class: made from the class's pack at its template's size, with its
// two-pixel frame in palette entry 12 on screen, the list's lines and the progress bar.
class SysInitInEachSize : public SysInitPhaseTest, public ::testing::WithParamInterface<PackCase> {
public:
    PackCase Pack() const override { return GetParam(); }
};

TEST_P(SysInitInEachSize, TheWindowShowsItsFrameStepsAndProgress)
{
    if (std::system("command -v import >/dev/null 2>&1") != 0 || wxDisplayDepth() < 24)
        GTEST_SKIP() << "screenshots need ImageMagick's import and a 24-bit display";
    auto* dialog = new CSysInitDialog(&site.desktop);
    ASSERT_TRUE(dialog->Create(nullptr, pack, dialogIds.data()));
    dialog->Show();
    // Without an engine the release stops at START: four lines.
    EXPECT_EQ(dialog->ReleaseSystem(), 0);
    EXPECT_EQ(dialog->PhaseResult(), SYSINIT_RESULT_DMX);
    EXPECT_EQ(dialog->Lines(), (std::vector<std::string>{"  Clearing All Channels ...", "        OK",
                                                         "  Checking DMX Params ...", "        FAILED"}));
    auto* gauge = dialog->Control<ui::ProgressBar>(IDC_SYSINIT_PROGRESS);
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->GetRange(), 14);
    EXPECT_EQ(gauge->GetValue(), 4);
    const wxSize expected(dialog->Units().ToPixelsX(292), dialog->Units().ToPixelsY(128));
    EXPECT_EQ(dialog->GetClientSize(), expected);
    dialog->Raise();
    for (int i = 0; i < 20; ++i)
        ui::PumpEvents(10);

    const std::string file = site.root + "/shot.png";
    ASSERT_EQ(std::system(("import -window root '" + file + "' 2>/dev/null").c_str()), 0);
    wxImage shot(file, wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(shot.IsOk());
    const uint32_t colour = FramePalette[12];
    const wxColour frame(colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF);
    const wxSize client = dialog->GetClientSize();
    auto pixel = [&](int x, int y) {
        const wxPoint p = dialog->ClientToScreen(wxPoint(x, y));
        return wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y));
    };
    for (const wxPoint& p : {wxPoint(0, client.y / 2), wxPoint(1, client.y / 2), wxPoint(client.x - 1, client.y / 3),
                             wxPoint(client.x / 2, 0), wxPoint(client.x / 2, client.y - 2)})
        EXPECT_EQ(pixel(p.x, p.y), frame) << "at " << p.x << "," << p.y;
    EXPECT_NE(pixel(2, client.y / 2), frame) << "a frame of two pixels";

    // The progress bar is filled over its whole height, 4 of 14 steps from the left.
    const wxRect bar = gauge->GetRect();
    const wxColour fill = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const int filledX = bar.x + 1 + (bar.width - 2) * 4 / 14 / 2;
    int filledRows = 0;
    for (int y = bar.y; y <= bar.GetBottom(); ++y)
        filledRows += pixel(filledX, y) == fill ? 1 : 0;
    EXPECT_GE(filledRows, bar.height - 2) << "the bar is " << filledRows << " pixels high in " << bar.height;
    EXPECT_NE(pixel(bar.GetRight() - 2, bar.y + bar.height / 2), fill) << "10 steps to go";
    // The picture shows its bitmap: the bitmap's middle at the picture's middle.
    wxWindow* picture = dialog->Control(IDC_SYSINIT_PICTURE);
    ASSERT_NE(picture, nullptr);
    const wxImage bitmap = ui::LoadBitmapResource(pack, IDB_EXTRA1).ConvertToImage();
    ASSERT_TRUE(bitmap.IsOk());
    const wxColour middle(bitmap.GetRed(bitmap.GetWidth() / 2, bitmap.GetHeight() / 2),
                          bitmap.GetGreen(bitmap.GetWidth() / 2, bitmap.GetHeight() / 2),
                          bitmap.GetBlue(bitmap.GetWidth() / 2, bitmap.GetHeight() / 2));
    const wxRect place = picture->GetRect();
    EXPECT_EQ(pixel(place.x + place.width / 2, place.y + place.height / 2), middle) << "the picture is blank";
    dialog->Destroy();
    ui::PumpEvents(20);
}

INSTANTIATE_TEST_SUITE_P(Packs, SysInitInEachSize, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
