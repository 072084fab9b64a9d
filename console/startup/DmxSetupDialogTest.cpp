// The DMX setup, its prompt and the engine restart as an operator meets them: real engines (DrivexP
// on a simulated DMX USB Pro widget whose call log shows what reached the device, DrivexV), the
// shipped DMXinit.bin, real drags and clicks through the X server, and screenshots of the status
// picture.
#include "console/startup/DmxDevSetupDialog.h"
#include "platform/testsupport/ShellOutput.h"

#include <wx/statbmp.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

#include "console/core/DmxInitFile.h"
#include "console/core/EngineLink.h"
#include "console/core/PlaybackGuard.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/DialogLook.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/SliderControls.h"
#include "console/screen/UiImageTable.h"
#include "console/startup/DmxDevRescanDialog.h"
#include "console/startup/DmxEngRestartDialog.h"
#include "console/startup/SplashDialog.h"
#include "console/startup/StartupTestKit.h"
#include "engines/common/TestFolders.h"
#include "engines/common/contract/DetectResult.h"
#include "platform/RegistryStore.h"
#include "screenpack/Facepack.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "toolshared/InterfaceSettings.h"
#include "ui/GuiTestMain.h"
#include "ui/OwnerDraw.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

namespace {

namespace fs = std::filesystem;
using namespace facepack;
using startuptest::Click;

constexpr int RECORD_SIZE = sizeof(DmxInitRecord);

std::string LabelOf(wxWindow* window)
{
    return window ? window->GetLabel().utf8_string() : std::string("<none>");
}

std::string ProgramOf(pid_t pid)
{
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).filename().string();
}

template <class Dialog> Dialog* Shown()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<Dialog*>(window); dialog && dialog->IsShown())
            return dialog;
    return nullptr;
}

bool ConsoleKeysOn()
{
    auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance());
    return app && app->ConsoleKeysEnabled();
}

// Steps run from a timer while a dialog's modal loop runs: each waits for its condition, acts once.
// A test that goes wrong never hangs: past the limit every dialog ends with Cancel.
class Script : public startuptest::DialogScript {
public:
    Script() : DialogScript("dialog", [] { return Shown<CDmxDevSetupPromptDialog>(); }) {}
};

// One message of the widget protocol among the bytes written to the device, with the time of the
// write that carried its start.
struct WidgetMessage {
    uint8_t label = 0;
    std::vector<uint8_t> data;
    uint64_t ns = 0;
};

struct LoggedWrite {
    uint64_t ns = 0;
    bool ok = true;
    std::vector<uint8_t> bytes;
};

// The Write calls of the simulated device's call log ("<ns> <pid> <call> <status> <args> <hex data>").
std::vector<LoggedWrite> WritesIn(const std::string& logPath)
{
    std::vector<LoggedWrite> writes;
    std::ifstream in(logPath);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string ns, pid, call, status, args, data;
        if (!(fields >> ns >> pid >> call >> status >> args >> data) || call != "Write")
            continue;
        LoggedWrite w;
        w.ns = std::stoull(ns);
        w.ok = status == "0";
        if (data != "-")
            for (std::size_t i = 0; i + 1 < data.size(); i += 2)
                w.bytes.push_back(static_cast<uint8_t>(std::stoi(data.substr(i, 2), nullptr, 16)));
        writes.push_back(std::move(w));
    }
    return writes;
}

// The messages of the successful writes: 0x7E, label, length (little-endian), data, 0xE7.
std::vector<WidgetMessage> MessagesOf(const std::vector<LoggedWrite>& writes)
{
    std::vector<WidgetMessage> messages;
    for (const LoggedWrite& w : writes) {
        if (!w.ok)
            continue;
        const std::vector<uint8_t>& b = w.bytes;
        std::size_t i = 0;
        while (i + 4 < b.size() && b[i] == 0x7E) {
            const std::size_t length = b[i + 2] | (b[i + 3] << 8);
            if (i + 4 + length >= b.size())
                break;
            messages.push_back({b[i + 1], std::vector<uint8_t>(b.begin() + i + 4, b.begin() + i + 4 + length), w.ns});
            i += 5 + length;
        }
    }
    return messages;
}

// Whether the shot's pixel at (x, y) has a colour (0x00BBGGRR).
bool PixelIs(const wxImage& shot, int x, int y, uint32_t colorRef)
{
    if (!shot.IsOk() || x < 0 || y < 0 || x >= shot.GetWidth() || y >= shot.GetHeight())
        return false;
    return wxColour(shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y)) == ui::FromColorRef(colorRef);
}

// Whether some pixel inside rect has the colour.
bool AnyPixelIs(const wxImage& shot, const wxRect& rect, uint32_t colorRef)
{
    const wxRect area = rect.Intersect(wxRect(shot.GetSize()));
    for (int y = area.y; y < area.GetBottom(); ++y)
        for (int x = area.x; x < area.GetRight(); ++x)
            if (PixelIs(shot, x, y, colorRef))
                return true;
    return false;
}

// A time in the widget's units of 10.67 us, as it takes BREAK and MARK AFTER BREAK.
int WidgetUnits(int microseconds)
{
    return static_cast<int>(microseconds / 10.67 + 0.5);
}

class DmxSetupTest : public ui::testing::GuiTest {
public:
    virtual PackCase Pack() const { return kPackCases[2]; }

protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        if (std::system("command -v import >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "ImageMagick's import is not installed";
        folders.Make("dmxsetup", {"DrivexV", "DrivexP"});
        if (HasFatalFailure())
            return;
        // One DMX USB Pro widget; its call log.
        std::ofstream(LogPath()).flush();
        WriteFtdiScript("");
        // DMXinit.bin as the installation ships it.
        const std::string archive = BuiltProgramFolder() + "/../share/brevantor/ApplData.bin";
        ASSERT_EQ(std::system(("unzip -p '" + archive + "' DMXinit.bin > '" + InitPath() + "'").c_str()), 0);
        ASSERT_EQ(fs::file_size(InitPath()), DMX_INIT_FILE_SIZE);
        m_shippedFile = FileBytes();

        ASSERT_EQ(LoadPackWithIds(pack, Pack().suffix, dialogIds.data(), bitmapIds.data(), iconIds.data()), "");
        ASSERT_EQ(CreateColorBrushes(), 1);
        ASSERT_EQ(LoadUiImages(pack, bitmapIds.data(), iconIds.data()), 1);
        context.screen = {&pack, dialogIds.data(), Pack().sizeClass};
        context.playback = &playback;
        context.statusWord = &statusWord;
        SetEngineDialogsOnScreen(false);
        SetEngineReplyTimeoutMs(3000);
    }

    void TearDown() override
    {
        KillEngine();
        ui::PumpEvents(20);
        ReleaseUiImages();
        pack.Unload();
        folders.Remove();
    }

    std::string InitPath() const { return folders.applData + "/" + DMX_INIT_FILE_NAME; }
    std::string LogPath() const { return folders.scratch + "/ftdi-calls.log"; }
    void WriteFtdiScript(const std::string& extra)
    {
        std::ofstream(folders.scratch + "/ftdi.script")
            << "device type=5 description=\"DMX USB PRO\" serial=EN055555\nlog " << LogPath() << "\n"
            << extra;
    }
    std::vector<char> FileBytes() const
    {
        std::ifstream in(InitPath(), std::ios::binary);
        return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // The engine of a family runs, its device open and output started, as after the start-up;
    // adjustable (when set) replaces the family's adjustable bits of the shipped record.
    void StartFamily(int type, std::optional<int32_t> adjustable = std::nullopt)
    {
        std::string error;
        TheEngineInterface().CurrentInterfaceType = type;
        ASSERT_TRUE(ReadDmxInitRecord(InitPath(), type, TheEngineInterface().CurrentDmxInit, error)) << error;
        if (adjustable)
            TheEngineInterface().CurrentDmxInit.adjustable = *adjustable;
        TheEngineInterface().CurrentDmxDetect = {};
        std::strcpy(TheEngineInterface().CurrentDmxDetect.deviceText, "VIRTUAL  DMX  INTERFACE");
        std::strcpy(TheEngineInterface().CurrentDmxDetect.modelText, "DMX USB PRO");
        const std::string engine = EngineProgramFileName(TheEngineInterface().CurrentDmxInit.engineProgram);
        ASSERT_FALSE(engine.empty());
        SetEngineProgramPath(folders.install + "/" + engine);
        ASSERT_EQ(StartEngine(Pack().sizeClass), 1);
        ASSERT_EQ(OpenEngineDevice(), 1);
        ASSERT_EQ(SendEngineCommand(ENGINE_CMD_START), 1);
        m_startRecord = TheEngineInterface().CurrentDmxInit;
    }

    wxImage Shoot(wxWindow* window) { return startuptest::ShootWindow(window, folders.scratch + "/shot.png"); }
    static bool LampShows(const wxImage& shot, wxWindow* lamp, int picture)
    {
        return startuptest::LampShows(shot, lamp, picture);
    }

    // A real drag of a slider's thumb to a position. On a loaded display a press can reach the
    // window before the pointer's move to the thumb, and then grabs nothing: the drag is made again
    // until the thumb lands (a few times at most; the test's check says if it never does).
    static void DragTo(CSliderLabel* slider, int position)
    {
        for (int attempt = 0; attempt < 4 && slider->GetPos() != position; ++attempt) {
            const wxRect thumb = slider->GetThumbRect();
            const wxPoint from =
                slider->ClientToScreen(thumb.GetPosition() + wxSize(thumb.width / 2, thumb.height / 2));
            const wxPoint to =
                slider->ClientToScreen(wxPoint(slider->CoordinateOf(position), from.y - slider->GetScreenPosition().y));
            wxUIActionSimulator sim;
            sim.MouseMove(from);
            ui::PumpEvents(30 + 50 * attempt);
            sim.MouseDown();
            ui::PumpEvents(30 + 50 * attempt);
            for (int step = 1; step <= 5; ++step) {
                sim.MouseMove(from.x + (to.x - from.x) * step / 5, from.y);
                ui::PumpEvents(20);
            }
            sim.MouseUp();
            ui::PumpEvents(30 + 50 * attempt);
        }
    }

    // The prompt's OK once it shows; its caption and text are kept.
    void AnswerPrompt(Script& script, bool ok = true)
    {
        // Shot once it has painted: a prompt just mapped on a loaded machine may not have drawn its
        // frame yet (it is asked to paint again once watched, in case its first paint came before).
        script.Then(
            [this] {
                auto* prompt = Shown<CDmxDevSetupPromptDialog>();
                if (prompt == nullptr)
                    return false;
                if (m_promptWatched != prompt) {
                    m_promptWatched = prompt;
                    m_promptPainted = false;
                    prompt->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
                        m_promptPainted = true;
                        event.Skip();
                    });
                    prompt->Refresh();
                }
                return m_promptPainted;
            },
            [this, ok] {
                auto* prompt = Shown<CDmxDevSetupPromptDialog>();
                promptCaption = prompt->GetTitle().utf8_string();
                promptText = LabelOf(prompt->Control(IDC_DMX_PROMPT_TEXT));
                if (!promptShot.IsOk()) {
                    promptShot = Shoot(prompt);
                    promptTextRect = prompt->Control(IDC_DMX_PROMPT_TEXT)->GetRect();
                }
                Click(prompt->Control(ok ? ui::IDOK : ui::IDCANCEL));
            });
    }

    wxWindow* m_promptWatched = nullptr;
    bool m_promptPainted = false;
    ui::ResourceModule pack;
    std::vector<int32_t> dialogIds = std::vector<int32_t>(kDialogIdTableSize, 0);
    std::vector<int32_t> bitmapIds = std::vector<int32_t>(kBitmapIdTableSize, 0);
    std::vector<int32_t> iconIds = std::vector<int32_t>(kIconIdTableSize, 0);
    PlaybackGuard playback;
    std::atomic<uint64_t> statusWord{0};
    DmxSetupContext context;
    std::string promptCaption, promptText;
    wxImage promptShot;
    wxRect promptTextRect;
    startuptest::StartupFolders folders;
    std::vector<char> m_shippedFile;
    DmxInitRecord m_startRecord{};
};

class DmxSetupInEachSize : public DmxSetupTest, public ::testing::WithParamInterface<PackCase> {
public:
    PackCase Pack() const override { return GetParam(); }
};

// DrivexP on its widget: the channel count, BREAK dragged to 17 (170 us), "Set values ...", the
// prompt's OK; a blackout, then MAB, BREAK and rate each at least a pause apart reach the widget,
// "Succeeded !", output back on, and record 2 of DMXinit.bin rewritten with every other byte kept.
TEST_P(DmxSetupInEachSize, BreakDraggedTo170IsSentAfterMabThenTheRateAndKeptInTheSettingsFile)
{
    StartFamily(DMX_INTERFACE_DMX_USB_PRO);
    const std::size_t writesBefore = WritesIn(LogPath()).size();
    CDmxDevSetupDialog dialog(context);
    ASSERT_TRUE(dialog.Create(nullptr));
    std::string channels, breakValue, breakWhileSending;
    bool stoppedWhileSending = false, statusWhileSending = false;
    wxImage sentShot, doneShot;
    Script script;
    script.Watch([&] {
        if (LabelOf(dialog.Control(IDC_DMX_SETUP_LINE4)) == "Setting BREAK time ..." && breakWhileSending.empty()) {
            breakWhileSending = "seen";
            stoppedWhileSending = playback.ShowChangeInProgress();
            statusWhileSending = (statusWord.load() & STATUS_DMX_NO) != 0;
        }
    });
    script.Then([&] { return dialog.IsShown(); },
                [&] {
                    channels = LabelOf(dialog.Control(IDC_DMX_SETUP_LINE3));
                    DragTo(dialog.Control<CSliderLabel>(IDC_DMX_SETUP_BREAK_SLIDER), 17);
                    breakValue = LabelOf(dialog.Control(IDC_DMX_SETUP_BREAK_VALUE));
                    Click(dialog.Control(ui::IDOK));
                });
    AnswerPrompt(script);
    script.Then([&] { return LabelOf(dialog.Control(IDC_DMX_SETUP_LINE4)) == "Succeeded !"; },
                [&] {
                    doneShot = Shoot(&dialog);
                    Click(dialog.Control(ui::IDCANCEL));
                });
    script.Start(dialog);
    EXPECT_EQ(dialog.RunModal(), ui::IDCANCEL);
    EXPECT_EQ(channels, "512  channels");
    EXPECT_EQ(breakValue, "170");
    EXPECT_EQ(promptCaption, "DMX Device Setup  -  DMX USB PRO");
    EXPECT_EQ(promptText, DMX_SETUP_PROMPT_TEXT);
    EXPECT_EQ(dialog.LastApply(), DmxSetupApply::Succeeded);
    EXPECT_TRUE(stoppedWhileSending) << "output ran while the timing changed";
    EXPECT_TRUE(statusWhileSending) << "no \"DMX :  No\" while the timing changed";
    EXPECT_FALSE(playback.ShowChangeInProgress());
    EXPECT_EQ(statusWord.load() & STATUS_DMX_NO, 0u);
    ASSERT_TRUE(doneShot.IsOk());
    EXPECT_TRUE(LampShows(doneShot, dialog.Control(IDC_DMX_SETUP_PICTURE), DMX_LAMP_OK));
    // The setup's frame (two pixels, colour 12); the prompt's (two pixels, colour 37) round its
    // ground and text in the prompt colours.
    const wxSize client = dialog.GetClientSize();
    EXPECT_TRUE(PixelIs(doneShot, 1, client.y / 2, FramePalette[12]));
    EXPECT_TRUE(PixelIs(doneShot, client.x - 2, client.y / 3, FramePalette[12]));
    ASSERT_TRUE(promptShot.IsOk());
    EXPECT_TRUE(PixelIs(promptShot, 1, promptShot.GetHeight() / 2, FramePalette[37]));
    EXPECT_TRUE(PixelIs(promptShot, 3, promptShot.GetHeight() - 3, TheColorBrushTable().Prompt(SCHEME_DIALOG).back));
    EXPECT_TRUE(AnyPixelIs(promptShot, promptTextRect, TheColorBrushTable().Prompt(SCHEME_STATIC).text))
        << "no text in the prompt's text colour";

    // On the widget: a frame of zeros, then MAB, BREAK and rate, each a pause after the last.
    std::vector<LoggedWrite> writes = WritesIn(LogPath());
    writes.erase(writes.begin(), writes.begin() + static_cast<std::ptrdiff_t>(writesBefore));
    std::vector<WidgetMessage> sent = MessagesOf(writes);
    sent.erase(std::remove_if(sent.begin(), sent.end(), [](const WidgetMessage& m) { return m.label == 3; }),
               sent.end());  // the settings read at the start
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].label, 6);
    EXPECT_EQ(sent[0].data, std::vector<uint8_t>(513, 0)) << "start code and 512 zeros";
    const DmxInitRecord& r = dialog.Record();
    const int mab = WidgetUnits(r.markAfterBreak), brk = WidgetUnits(170);
    // Label 4: user configuration size (2 bytes), BREAK, MAB, rate.
    EXPECT_EQ(sent[1].label, 4);
    EXPECT_EQ(sent[1].data[3], mab);
    EXPECT_EQ(sent[2].label, 4);
    EXPECT_EQ(sent[2].data[2], brk);
    EXPECT_EQ(sent[2].data[3], mab);
    EXPECT_EQ(sent[3].label, 4);
    EXPECT_EQ(sent[3].data, (std::vector<uint8_t>{0, 0, static_cast<uint8_t>(brk), static_cast<uint8_t>(mab),
                                                  static_cast<uint8_t>(r.frameRate)}));
    for (std::size_t i = 1; i < sent.size(); ++i)
        EXPECT_GE(sent[i].ns - sent[i - 1].ns, 300'000'000u) << "message " << i << " came without its pause";

    // The settings: record 2 with BREAK 170 at 112; the dialog's record everywhere it counts.
    EXPECT_EQ(r.breakTime, 170);
    EXPECT_EQ(std::memcmp(&TheEngineInterface().CurrentDmxInit, &r, sizeof r), 0);
    const std::vector<char> file = FileBytes();
    ASSERT_EQ(file.size(), DMX_INIT_FILE_SIZE);
    int32_t storedBreak = 0;
    std::memcpy(&storedBreak, file.data() + 2 * RECORD_SIZE + 112, 4);
    EXPECT_EQ(storedBreak, 170);
    EXPECT_EQ(std::memcmp(file.data() + 2 * RECORD_SIZE, &r, sizeof r), 0);
    for (std::size_t i = 0; i < file.size(); ++i) {
        const bool inRecord2 = i >= 2 * RECORD_SIZE && i < 3 * RECORD_SIZE;
        if (!inRecord2 && file[i] != m_shippedFile[i]) {
            ADD_FAILURE() << "byte " << i << " outside record 2 changed";
            break;
        }
    }
}

// The console's keys are off while the setup is open and back once it is gone.
TEST_F(DmxSetupTest, TheConsoleKeysRestWhileTheSetupIsOpen)
{
    StartFamily(DMX_INTERFACE_VIRTUAL);
    auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance());
    ASSERT_NE(app, nullptr);
    app->SetConsoleKeysEnabled(true);  // as the main dialog leaves them
    {
        CDmxDevSetupDialog dialog(context);
        ASSERT_TRUE(dialog.Create(nullptr));
        bool offWhileShown = false;
        Script script;
        script.Then([&] { return dialog.IsShown(); },
                    [&] {
                        offWhileShown = !ConsoleKeysOn();
                        Click(dialog.Control(ui::IDCANCEL));
                    });
        script.Start(dialog);
        EXPECT_EQ(dialog.RunModal(), ui::IDCANCEL);
        EXPECT_TRUE(offWhileShown);
    }
    EXPECT_TRUE(ConsoleKeysOn()) << "the console's keys stay off after the setup";
}

INSTANTIATE_TEST_SUITE_P(Packs, DmxSetupInEachSize, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

struct AdjustableCase {
    const char* name;
    int32_t adjustable;
    std::vector<int> shown;   // buttons and sliders on screen
    std::vector<int> hidden;  // ... and off it
};

void PrintTo(const AdjustableCase& c, std::ostream* os)
{
    *os << c.name;
}

class DmxSetupAdjustable : public DmxSetupTest, public ::testing::WithParamInterface<AdjustableCase> {};

// What a family lets the operator set decides what the dialog shows; whatever it shows, "Set
// values ..." sends all three values of the record.
TEST_P(DmxSetupAdjustable, OnlyTheSettingsOfTheFamilyShowAndAllThreeAreSent)
{
    StartFamily(DMX_INTERFACE_DMX_USB_PRO, GetParam().adjustable);
    const std::size_t writesBefore = WritesIn(LogPath()).size();
    CDmxDevSetupDialog dialog(context);
    ASSERT_TRUE(dialog.Create(nullptr));
    std::vector<int> shown, hidden;
    Script script;
    script.Then([&] { return dialog.IsShown(); },
                [&] {
                    for (int id : GetParam().shown)
                        if (!dialog.Control(id) || !dialog.Control(id)->IsShown())
                            hidden.push_back(id);
                    for (int id : GetParam().hidden)
                        if (dialog.Control(id) && dialog.Control(id)->IsShown())
                            shown.push_back(id);
                    if (GetParam().adjustable) {
                        Click(dialog.Control(ui::IDOK));
                    } else {
                        // Enter with no "Set values ..." on screen applies nothing (a prompt would
                        // keep the click on Close from landing).
                        dialog.Raise();
                        wxUIActionSimulator().Char(WXK_RETURN);
                        Click(dialog.Control(ui::IDCANCEL));
                    }
                });
    if (GetParam().adjustable) {
        AnswerPrompt(script);
        script.Then([&] { return dialog.LastApply() != DmxSetupApply::NotRun; },
                    [&] { Click(dialog.Control(ui::IDCANCEL)); });
    }
    script.Start(dialog);
    EXPECT_EQ(dialog.RunModal(), ui::IDCANCEL);
    EXPECT_TRUE(hidden.empty()) << "a control that should show is hidden: " << ::testing::PrintToString(hidden);
    EXPECT_TRUE(shown.empty()) << "a control that should be hidden shows: " << ::testing::PrintToString(shown);
    std::vector<LoggedWrite> writes = WritesIn(LogPath());
    writes.erase(writes.begin(), writes.begin() + static_cast<std::ptrdiff_t>(writesBefore));
    std::vector<WidgetMessage> timing = MessagesOf(writes);
    timing.erase(std::remove_if(timing.begin(), timing.end(), [](const WidgetMessage& m) { return m.label != 4; }),
                 timing.end());
    if (!GetParam().adjustable) {
        EXPECT_TRUE(timing.empty());
        EXPECT_EQ(FileBytes(), m_shippedFile);
    } else {
        EXPECT_EQ(dialog.LastApply(), DmxSetupApply::Succeeded);
        ASSERT_EQ(timing.size(), 3u) << "MAB, BREAK and rate";
        const DmxInitRecord& r = dialog.Record();
        EXPECT_EQ(timing[2].data, (std::vector<uint8_t>{0, 0, static_cast<uint8_t>(WidgetUnits(r.breakTime)),
                                                        static_cast<uint8_t>(WidgetUnits(r.markAfterBreak)),
                                                        static_cast<uint8_t>(r.frameRate)}));
    }
}

const std::vector<int> kRateControls = {IDC_DMX_SETUP_RATE_SLIDER, IDC_DMX_SETUP_RATE_VALUE, IDC_DMX_SETUP_RATE_DEFAULT,
                                        IDC_DMX_SETUP_RATE_MIN, IDC_DMX_SETUP_RATE_UNIT};
const std::vector<int> kMabControls = {IDC_DMX_SETUP_MAB_SLIDER, IDC_DMX_SETUP_MAB_VALUE, IDC_DMX_SETUP_MAB_DEFAULT,
                                       IDC_DMX_SETUP_MAB_MAX, IDC_DMX_SETUP_MAB_UNIT};
const std::vector<int> kBreakControls = {IDC_DMX_SETUP_BREAK_SLIDER, IDC_DMX_SETUP_BREAK_VALUE,
                                         IDC_DMX_SETUP_BREAK_DEFAULT, IDC_DMX_SETUP_BREAK_VALUE_FRAME};

std::vector<int> Joined(std::initializer_list<std::vector<int>> lists)
{
    std::vector<int> all;
    for (const auto& list : lists)
        all.insert(all.end(), list.begin(), list.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Bits, DmxSetupAdjustable,
    ::testing::Values(AdjustableCase{"none",
                                     0,
                                     {IDC_DMX_SETUP_DRIVER_INFO, ui::IDCANCEL, IDC_DMX_SETUP_BREAK_FRAME},
                                     Joined({kRateControls, kBreakControls, kMabControls, {ui::IDOK}})},
                      AdjustableCase{"break_only", DMX_ADJUSTABLE_BREAK,
                                     Joined({kBreakControls, {IDC_DMX_SETUP_DRIVER_INFO, ui::IDOK, ui::IDCANCEL}}),
                                     Joined({kRateControls, kMabControls})}),
    [](const auto& info) { return std::string(info.param.name); });

// The widget refuses the BREAK: "Error !" with the error picture, the rate never sent, DMXinit.bin
// and the console's record as they were, and output still stopped.
TEST_F(DmxSetupTest, AFailedBreakStopsTheApplyAndKeepsOutputStoppedAndTheFileUnchanged)
{
    // Writes before the BREAK: START's timing, the settings read, the blackout, the MAB.
    WriteFtdiScript("fail call=Write status=4 after=4 times=1\n");
    StartFamily(DMX_INTERFACE_DMX_USB_PRO);
    const std::size_t writesBefore = WritesIn(LogPath()).size();
    CDmxDevSetupDialog dialog(context);
    ASSERT_TRUE(dialog.Create(nullptr));
    wxImage shot;
    Script script;
    script.Then([&] { return dialog.IsShown(); },
                [&] {
                    DragTo(dialog.Control<CSliderLabel>(IDC_DMX_SETUP_BREAK_SLIDER), 17);
                    Click(dialog.Control(ui::IDOK));
                });
    AnswerPrompt(script);
    script.Then([&] { return LabelOf(dialog.Control(IDC_DMX_SETUP_LINE4)) == "Error !"; },
                [&] {
                    shot = Shoot(&dialog);
                    Click(dialog.Control(ui::IDCANCEL));
                });
    script.Start(dialog);
    EXPECT_EQ(dialog.RunModal(), ui::IDCANCEL);
    EXPECT_EQ(dialog.LastApply(), DmxSetupApply::Failed);
    ASSERT_TRUE(shot.IsOk());
    EXPECT_TRUE(LampShows(shot, dialog.Control(IDC_DMX_SETUP_PICTURE), DMX_LAMP_ERROR));
    std::vector<LoggedWrite> writes = WritesIn(LogPath());
    writes.erase(writes.begin(), writes.begin() + static_cast<std::ptrdiff_t>(writesBefore));
    ASSERT_FALSE(writes.empty());
    EXPECT_FALSE(writes.back().ok) << "the refused BREAK is the last write: no rate after it";
    std::vector<WidgetMessage> timing = MessagesOf(writes);
    EXPECT_EQ(std::count_if(timing.begin(), timing.end(), [](const WidgetMessage& m) { return m.label == 4; }), 1)
        << "only the MAB went through";
    EXPECT_EQ(FileBytes(), m_shippedFile) << "DMXinit.bin changed after a failure";
    EXPECT_EQ(std::memcmp(&TheEngineInterface().CurrentDmxInit, &m_startRecord, sizeof m_startRecord), 0);
    EXPECT_TRUE(playback.ShowChangeInProgress()) << "output came back on an interface in an unknown state";
    EXPECT_NE(statusWord.load() & STATUS_DMX_NO, 0u);
}

// The prompt's Cancel sends nothing and writes nothing.
TEST_F(DmxSetupTest, CancelInThePromptSendsNothing)
{
    StartFamily(DMX_INTERFACE_DMX_USB_PRO);
    CDmxDevSetupDialog dialog(context);
    ASSERT_TRUE(dialog.Create(nullptr));
    std::size_t writesBefore = 0;
    Script script;
    script.Then([&] { return dialog.IsShown(); },
                [&] {
                    writesBefore = WritesIn(LogPath()).size();
                    Click(dialog.Control(ui::IDOK));
                });
    AnswerPrompt(script, false);
    script.Then([&] { return dialog.LastApply() == DmxSetupApply::Refused; },
                [&] { Click(dialog.Control(ui::IDCANCEL)); });
    script.Start(dialog);
    EXPECT_EQ(dialog.RunModal(), ui::IDCANCEL);
    EXPECT_EQ(WritesIn(LogPath()).size(), writesBefore);
    EXPECT_EQ(FileBytes(), m_shippedFile);
    EXPECT_FALSE(playback.ShowChangeInProgress());
}

// The virtual engine takes every value: "Succeeded !" and the file rewritten; a Default key puts
// its slider back to the record's default.
TEST_F(DmxSetupTest, TheVirtualEngineTakesEveryValueAndDefaultRestoresTheDefault)
{
    StartFamily(DMX_INTERFACE_VIRTUAL);
    CDmxDevSetupDialog dialog(context);
    ASSERT_TRUE(dialog.Create(nullptr));
    std::string afterDrag, afterDefault;
    bool stillOpen = false;
    Script script;
    script.Then([&] { return dialog.IsShown(); },
                [&] {
                    auto* rate = dialog.Control<CSliderLabel>(IDC_DMX_SETUP_RATE_SLIDER);
                    DragTo(rate, 25);
                    afterDrag = LabelOf(dialog.Control(IDC_DMX_SETUP_RATE_VALUE));
                    Click(dialog.Control(IDC_DMX_SETUP_RATE_DEFAULT));
                });
    script.Then([&] { return LabelOf(dialog.Control(IDC_DMX_SETUP_RATE_VALUE)) != afterDrag; },
                [&] {
                    afterDefault = LabelOf(dialog.Control(IDC_DMX_SETUP_RATE_VALUE));
                    DragTo(dialog.Control<CSliderLabel>(IDC_DMX_SETUP_MAB_SLIDER), 7);
                    Click(dialog.Control(ui::IDOK));
                });
    AnswerPrompt(script);
    // Esc while the values go out does not close the dialog halfway.
    script.Then([&] { return LabelOf(dialog.Control(IDC_DMX_SETUP_LINE4)) == "Setting MAB time ..."; },
                [&] {
                    dialog.Raise();
                    wxUIActionSimulator().Char(WXK_ESCAPE);
                });
    script.Then([&] { return dialog.LastApply() != DmxSetupApply::NotRun; },
                [&] {
                    stillOpen = dialog.IsShown() && !dialog.HasEnded();
                    Click(dialog.Control(ui::IDCANCEL));
                });
    script.Start(dialog);
    EXPECT_EQ(dialog.RunModal(), ui::IDCANCEL);
    EXPECT_TRUE(stillOpen) << "Esc ended the dialog while it set the engine";
    EXPECT_EQ(afterDrag, "25");
    EXPECT_EQ(afterDefault, std::to_string(m_startRecord.frameRateDefault));
    EXPECT_EQ(LabelOf(dialog.Control(IDC_DMX_SETUP_LINE4)), "Succeeded !");
    EXPECT_EQ(dialog.Record().markAfterBreak, 70);
    EXPECT_EQ(dialog.Record().frameRate, m_startRecord.frameRateDefault);
    DmxInitRecord stored{};
    std::string error;
    ASSERT_TRUE(ReadDmxInitRecord(InitPath(), DMX_INTERFACE_VIRTUAL, stored, error)) << error;
    EXPECT_EQ(stored.markAfterBreak, 70);
}

// The quick help of the DMX dialogs: F1 asks for page 18 through the frame's route.
TEST_F(DmxSetupTest, F1AsksForTheDmxHelpPage)
{
    StartFamily(DMX_INTERFACE_VIRTUAL);
    static std::vector<int> asked;
    asked.clear();
    const QuickHelpRoute before = GetQuickHelpRoute();
    SetQuickHelpRoute([](wxWindow* window, int page) {
        if (window)
            asked.push_back(page);
    });
    auto pressF1 = [](ui::TemplateDialog& dialog) {
        Script script;
        script.Then([&] { return dialog.IsShown(); },
                    [&] {
                        for (int attempt = 0; attempt < 5 && asked.empty(); ++attempt) {
                            dialog.Raise();
                            dialog.SetFocus();
                            ui::PumpEvents(100);
                            wxUIActionSimulator().Char(WXK_F1);
                            ui::PumpEvents(300);
                        }
                        dialog.EndDialog(ui::IDCANCEL);
                    });
        script.Start(dialog);
        dialog.RunModal();
    };
    {
        CDmxDevSetupDialog setup(context);
        ASSERT_TRUE(setup.Create(nullptr));
        pressF1(setup);
    }
    EXPECT_EQ(asked, std::vector<int>{DMX_SETUP_HELP_PAGE}) << "setup dialog";
    asked.clear();
    {
        CDmxDevRescanDialog rescan(DETECT_RESULT_SEVERAL);
        ASSERT_TRUE(rescan.CreateFromTemplate(nullptr, pack, dialogIds[CDmxDevRescanDialog::TEMPLATE_ENTRY]));
        pressF1(rescan);
    }
    EXPECT_EQ(asked, std::vector<int>{DMX_SETUP_HELP_PAGE}) << "rescan dialog";
    SetQuickHelpRoute(before);
}

// What a command prints, its exit code kept apart.
std::string Output(const std::string& command, int* status = nullptr)
{
    std::string text = platform::testing::ShellOutput(command, status);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// "Driver Info ...": the engine shows its own information dialog, owned by the setup dialog so that
// it stays over it; closing it leaves the setup as it was.
TEST_F(DmxSetupTest, DriverInfoShowsTheEnginesDialogOverTheSetup)
{
    if (std::system("command -v xdotool >/dev/null 2>&1 && command -v xprop >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool or xprop is not installed";
    SetEngineDialogsOnScreen(true);
    StartFamily(DMX_INTERFACE_VIRTUAL);
    CDmxDevSetupDialog dialog(context);
    ASSERT_TRUE(dialog.Create(nullptr));
    std::string infoWindow, owner;
    Script script;
    script.Then([&] { return dialog.IsShown(); }, [&] { Click(dialog.Control(IDC_DMX_SETUP_DRIVER_INFO)); });
    // The engine's window, looked for at every tick without holding up this dialog.
    script.Then(
        [&] {
            infoWindow = Output("xdotool search --onlyvisible --name '^DMX Engine Info$' 2>/dev/null | head -1");
            return !infoWindow.empty();
        },
        [&] {
            owner = Output("xprop -id " + infoWindow + " WM_TRANSIENT_FOR 2>/dev/null");
            // Its OK, as the operator presses it.
            Output("xdotool windowfocus --sync " + infoWindow + " key --clearmodifiers Return 2>/dev/null");
        });
    script.Then([&] { return Output("xdotool search --onlyvisible --name '^DMX Engine Info$' 2>/dev/null").empty(); },
                [&] { Click(dialog.Control(ui::IDCANCEL)); });
    script.Start(dialog);
    EXPECT_EQ(dialog.RunModal(), ui::IDCANCEL);
    ASSERT_FALSE(infoWindow.empty()) << "the engine showed no information dialog";
    char expected[32];
    std::snprintf(expected, sizeof expected, "window id # 0x%llx",
                  static_cast<unsigned long long>(ui::NativeWindowId(&dialog)));
    EXPECT_NE(owner.find(expected), std::string::npos) << owner;
    EXPECT_EQ(SendEngineCommand(ENGINE_CMD_CHANNEL_COUNT), 1) << "the engine does not answer after its dialog";
}

// The restart on the screen of each size class (the test runs again on an X server of its own of
// that size): a new virtual engine and every step answered, the dialog in the middle of the screen
// in its frame of colour 36 and with the device's name; with the program gone, the result says
// the engine did not start.
class DmxEngRestartInEachSize : public DmxSetupTest, public ::testing::WithParamInterface<PackCase> {
public:
    PackCase Pack() const override { return GetParam(); }

protected:
    void SetUp() override
    {
        if (startuptest::OnOwnScreen())
            DmxSetupTest::SetUp();
    }
    void TearDown() override
    {
        if (startuptest::OnOwnScreen())
            DmxSetupTest::TearDown();
    }
};

TEST_P(DmxEngRestartInEachSize, TheRestartBringsUpANewEngineAndTellsWhenItCannot)
{
    if (!startuptest::ScreenshotToolsPresent())
        GTEST_SKIP() << "screenshots need Xvfb and ImageMagick's import";
    const startuptest::ClassScreen screen = startuptest::kClassScreens[GetParam().sizeClass];
    if (startuptest::RanOnItsOwnScreen(screen))
        return;
    ASSERT_EQ(wxGetDisplaySize(), wxSize(screen.width, screen.height));
    StartFamily(DMX_INTERFACE_VIRTUAL);
    const pid_t first = EnginePid();
    std::string device;
    CDmxEngRestartDialog dialog(context.screen);
    ASSERT_TRUE(dialog.Create(nullptr));
    Script script;
    wxImage shot;
    wxRect placed;
    // A window just mapped may not have painted yet on a loaded machine: the shot waits for its
    // first paint (the handler sees it before the dialog's own, which it lets run).
    bool painted = false;
    dialog.Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        painted = true;
        event.Skip();
    });
    script.Watch([&] {
        if (device.empty() && dialog.IsShown() && painted) {
            device = LabelOf(dialog.Control(IDC_DMX_RESTART_DEVICE));
            placed = dialog.GetScreenRect();
            shot = Shoot(&dialog);
        }
    });
    script.Start(dialog);
    EXPECT_EQ(dialog.RunModal(), ui::IDCANCEL);
    EXPECT_EQ(device, "VIRTUAL  DMX  INTERFACE");
    EXPECT_EQ(placed.GetPosition(), wxPoint((screen.width - placed.width) / 2, (screen.height - placed.height) / 2));
    // Its frame: four pixels of colour 36 on each side.
    ASSERT_TRUE(shot.IsOk());
    EXPECT_EQ(shot.GetSize(), placed.GetSize());
    const int w = shot.GetWidth(), h = shot.GetHeight();
    for (int inset = 0; inset < 4; ++inset) {
        SCOPED_TRACE(inset);
        EXPECT_TRUE(PixelIs(shot, inset, h / 2, FramePalette[36]));
        EXPECT_TRUE(PixelIs(shot, w - 1 - inset, h / 2, FramePalette[36]));
        EXPECT_TRUE(PixelIs(shot, w / 2, inset, FramePalette[36]));
        EXPECT_TRUE(PixelIs(shot, w / 2, h - 1 - inset, FramePalette[36]));
    }
    EXPECT_FALSE(PixelIs(shot, 4, h / 2, FramePalette[36]));
    const EngineRestartResult& done = dialog.Result();
    EXPECT_TRUE(done.Succeeded());
    ASSERT_TRUE(EngineRunning());
    EXPECT_NE(EnginePid(), first);
    EXPECT_EQ(ProgramOf(EnginePid()), "DrivexV");
    EXPECT_EQ(ProgramOf(first), "") << "the first engine is still running";

    fs::remove(folders.install + "/DrivexV");
    const EngineRestartResult failed = RunDmxEngRestartDialog(nullptr, context.screen);
    EXPECT_TRUE(failed.ran);
    EXPECT_FALSE(failed.engineStarted);
    EXPECT_FALSE(failed.Succeeded());
    EXPECT_FALSE(EngineRunning());
}

INSTANTIATE_TEST_SUITE_P(Packs, DmxEngRestartInEachSize, ::testing::ValuesIn(kPackCases),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return PackCaseName(info.param); });

}  // namespace
