#include "console/core/HeadlessConsole.h"
#include "ui/testkit/KeyRepeat.h"
#include "console/core/StartupAbort.h"
#include "console/core/CueTransport.h"
#include "console/core/PlaybackGuard.h"
#include "console/records/ConsoleMessages.h"
#include "console/desktop/DesktopFrame.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/maindialog/MainDialog.h"
#include "console/screen/QuitDialog.h"
#include "console/setup/NetworkSetup.h"
#include "platform/TestMode.h"
#include "console/screen/StaticListControls.h"
#include "console/maindialog/PowerStatus.h"
#include "console/maindialog/SystemFilesBackup.h"
#include "console/maindialog/testsupport/DesktopTeardown.h"
#include "console/maindialog/testsupport/EditLayerTestSupport.h"
#include "console/maindialog/testsupport/FolderTestSupport.h"
#include "console/maindialog/testsupport/MainDialogFixture.h"
#include "console/patchedit/PatchDialog.h"
#include "console/setup/DevicePatchBackup.h"
#include "console/showfile/SetupFolders.h"
#include "console/showfile/CuePagePrimitives.h"
#include "console/showfile/EffectPrimitives.h"
#include "console/showfile/ShowFileOperations.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"
#include "console/showfile/testsupport/SmallShow.h"
#include "Showlift/ShowUpgradeTestSupport.h"
#include "console/showfile/ShowPaths.h"
#include "console/prompts/PanelkitLink.h"
#include "console/showfile/dialogs/PrintShowDialog.h"
#include "console/showfile/dialogs/ShowInfoDialog.h"
#include <wx/listctrl.h>

#include "console/showfile/dialogs/NewShowDialog.h"
#include "console/showfile/dialogs/ShowManagerDialog.h"
#include "console/sysinit/ShowliftLink.h"
#include "engines/common/TestFolders.h"
#include "platform/RegistryStore.h"
#include "platform/RuntimeFolder.h"
#include "platform/UserFolders.h"
#include "console/screen/ChannelHeader.h"
#include "console/screen/ChannelView.h"
#include "console/screen/CueHeader.h"
#include "console/screen/CueView.h"
#include "console/screen/StateView.h"
#include "console/screen/ChannelsEditorDialog.h"
#include "console/screen/CueLoadDialog.h"
#include "console/setup/OutDimmersModel.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/ChannelGridRules.h"
#include "console/screen/DialogLook.h"
#include "console/screen/EffectDialogs.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/StaticListControls.h"
#include "console/views/effects/EffectsModule.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/QZNXView.h"
#include "console/screen/SliderControls.h"
#include "console/setup/MidiEngineLink.h"
#include "console/startup/StartupTestKit.h"
#include "platform/Process.h"
#include "screenpack/Facepack.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/PumpWait.h"
#include "ui/TemplatePageProbe.h"
#include "ui/GuiTestMain.h"
#include "ui/ResourceModule.h"
#include "ui/UiThread.h"

#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <gtest/gtest.h>
#include <sched.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/views/layers/LayersModule.h"
#include "console/maindialog/ChannelGridViews.h"
#include <algorithm>
#include <atomic>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace facepack;
namespace fs = std::filesystem;
using maindialog::test::FileBytes;
using maindialog::test::ReadOnlyFolder;
using maindialog::test::ScratchFolder;
using maindialog::test::WriteBytes;

std::vector<std::string> g_boxes;
int g_questAnswer = 0;

int RecordError(const char* text)
{
    g_boxes.push_back(std::string("error:") + text);
    return 1;
}

int AnswerQuestion(const char* text)
{
    g_boxes.push_back(std::string("quest:") + text);
    return g_questAnswer;
}

// The quit dialog's answer as the tests give it: the choice OK records, or Cancel; each run
// counted.
int g_quitAnswer = ui::IDCANCEL;
int32_t g_quitChoice = EXIT_ACTION_NONE;
int g_quitAsked = 0;

// What a second quit asked while the dialog is open answered (-1: none asked).
bool g_quitAgainWhileOpen = false;
int g_quitAgainAnswer = -1;

int AnswerQuitDialog(wxWindow*, int32_t& exitAction)
{
    ++g_quitAsked;
    if (g_quitAgainWhileOpen && ConsoleMainDialog() != nullptr)
        g_quitAgainAnswer = ConsoleMainDialog()->Quit(1);
    if (g_quitAnswer == ui::IDOK)
        exitAction = g_quitChoice;
    return g_quitAnswer;
}

wxImage GrabScreen()
{
    const std::string file = (fs::temp_directory_path() / ("bv-main-" + std::to_string(getpid()) + ".png")).string();
    const std::string command = "import -window root '" + file + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return wxImage();
    wxImage image(file, wxBITMAP_TYPE_PNG);
    fs::remove(file);
    return image;
}

wxColour PixelAt(const wxImage& image, wxPoint p)
{
    return wxColour(image.GetRed(p.x, p.y), image.GetGreen(p.x, p.y), image.GetBlue(p.x, p.y));
}

// Pumps until the condition holds or timeoutMs passed; whether it held.
using ui::testing::PumpUntil;

// The colour the X server shows inside the button's edges ("#RRGGBB"), once it is fill or after a
// few seconds of shots: the server draws after the toolkit asked.
std::string ColourDrawnIn(wxWindow* button, const wxColour& fill)
{
    const wxPoint inside = button->GetScreenPosition() + wxPoint(3, 3);
    wxColour seen;
    PumpUntil(
        [&] {
            const wxImage shot = GrabScreen();
            seen = shot.IsOk() ? PixelAt(shot, inside) : wxColour();
            return seen == fill;
        },
        5000);
    return seen.IsOk() ? seen.GetAsString(wxC2S_HTML_SYNTAX).ToStdString() : "(no shot)";
}

// The shared fixture with this file's boxes: errors are recorded, questions answered by
// g_questAnswer.
class MainDialogFixture : public maindialog::test::MainDialogFixture {
protected:
    void Start(const char* suffix, int sizeClass)
    {
        g_boxes.clear();
        g_questAnswer = 0;
        boxes = {&RecordError, &AnswerQuestion};
        maindialog::test::MainDialogFixture::Start(suffix, sizeClass);
    }
};

class MainDialogTest : public MainDialogFixture {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        Start("ML", 1);
    }
};

TEST_F(MainDialogTest, BuildsItsButtonsSliderAndSlotsAndWaitsForAShowWithItsControlsDisabled)
{
    for (int id : MainButtonIds) {
        SCOPED_TRACE(id);
        CXOwnerDrawButton* button = dialog->Button(id);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->IsShown());
        const bool stayEnabled = id == IDC_MAIN_SHOWS || id == IDC_MAIN_HELP || id == IDC_MAIN_QUIT;
        EXPECT_EQ(button->IsEnabled(), stayEnabled);
    }
    // The cue list and its header are disabled with the controls: a double click does nothing.
    EXPECT_FALSE(dialog->Slot(SLOT_CUE_LIST)->IsEnabled());
    EXPECT_FALSE(dialog->Slot(SLOT_CUE_HEADER)->IsEnabled());
    EXPECT_EQ(dialog->Button(IDC_MAIN_GO)->GetLabel(), "GO");
    EXPECT_EQ(dialog->Button(IDC_MAIN_GO)->ColourIndex(), 1);
    EXPECT_EQ(dialog->Button(IDC_MAIN_HELP)->ColourIndex(), 2);
    for (int id : {IDC_MAIN_GO, IDC_MAIN_RECORD, IDC_MAIN_DEVICES, IDC_MAIN_SAVE})
        EXPECT_TRUE(dialog->Button(id)->HasFrame()) << id;
    ASSERT_NE(dialog->SpeedSlider(), nullptr);
    EXPECT_EQ(dialog->SpeedSlider()->GetPos(), 10);
    EXPECT_FALSE(dialog->SpeedSlider()->IsEnabled());

    // The template's slots at their controls' places; the device editor shares the level editor's.
    const struct {
        MainSlot slot;
        int id;
    } placed[] = {{SLOT_LEVEL_EDITOR, IDC_MAIN_LEVEL_EDITOR}, {SLOT_CHANNEL_HEADER, IDC_MAIN_CHANNEL_HEADER},
                  {SLOT_CHANNEL_GRID, IDC_MAIN_CHANNEL_GRID}, {SLOT_CUE_HEADER, IDC_MAIN_CUE_HEADER},
                  {SLOT_CUE_LIST, IDC_MAIN_CUE_LIST},         {SLOT_STATUS_LINE, IDC_MAIN_STATUS_LINE},
                  {SLOT_SUB_HEADER, IDC_MAIN_SUB_HEADER},     {SLOT_SUB_VIEW, IDC_MAIN_SUB_STRIPS}};
    for (const auto& p : placed) {
        SCOPED_TRACE(p.id);
        ASSERT_NE(dialog->Slot(p.slot), nullptr);
        EXPECT_EQ(dialog->Slot(p.slot)->GetId(), p.id);
        EXPECT_EQ(dialog->Slot(p.slot)->GetParent(), dialog);
        EXPECT_TRUE(dialog->Slot(p.slot)->IsShown());
    }
    ASSERT_NE(dialog->Slot(SLOT_DEVICE_EDITOR), nullptr);
    EXPECT_FALSE(dialog->Slot(SLOT_DEVICE_EDITOR)->IsShown());
    EXPECT_EQ(dialog->Slot(SLOT_DEVICE_EDITOR)->GetRect(), dialog->Slot(SLOT_LEVEL_EDITOR)->GetRect());
    for (MainSlot overFrame : {SLOT_DEVICE_CUES, SLOT_INDEPENDENTS}) {
        ASSERT_NE(dialog->Slot(overFrame), nullptr);
        EXPECT_EQ(dialog->Slot(overFrame)->GetParent(), DesktopFrame);
    }
    // The device control window and the independents' window, made hidden, are minimised by the
    // second start-up phase.
    EXPECT_TRUE(dialog->DeviceCuesDialog().Minimised());
    // The independents' window, made hidden, is minimised by the second start-up phase.
    EXPECT_TRUE(dialog->IndependentsDialog().Minimised());
    EXPECT_EQ(dialog->Slot(SLOT_INDEPENDENTS), dialog->IndependentsDialog().Window());
    // The device control window is the slot's window.
    EXPECT_EQ(dialog->Slot(SLOT_DEVICE_CUES), dialog->DeviceCuesDialog().Window());
    EXPECT_EQ(MainConsoleContext().DeviceCuesWindowReady.load(), 1);
    for (int popup = 0; popup < POPUP_COUNT; ++popup)
        EXPECT_EQ(dialog->Popup(static_cast<MainPopup>(popup)), nullptr);

    // No output yet, the link working, the clocks and threads running, no start-up show.
    EXPECT_EQ(MainConsoleContext().StatusWord.load() & (STATUS_DMX_NO_OUTPUT | STATUS_DMX_ITEMS),
              STATUS_DMX_NO_OUTPUT | STATUS_DMX_OK);
    EXPECT_TRUE(console->Workers().Running());
    EXPECT_TRUE(console->Transport().Guard().ShowChangeInProgress());
    EXPECT_EQ(MainConsoleContext().StartupShowDone.load(), 0);
    // The dialog's flag is the one the application's key hook reads.
    EXPECT_TRUE(MainConsoleContext().ConsoleKeysEnabled.load());
    EXPECT_TRUE(ConsoleKeysEnabled());
    EXPECT_EQ(ConsoleEnd().QuitPosted.load(), 0);
    // The grid views' cell layouts were computed.
    EXPECT_GT(TheCellLayouts().ChanCellRect[0].right, TheCellLayouts().ChanCellRect[0].left);
    // No library file yet: an empty library, without a message.
    EXPECT_EQ(MainConsoleContext().DeviceTemplateLibrary.templates, LibraryBlock());
    EXPECT_EQ(MainConsoleContext().DeviceTemplateLibrary.templateCount, 0);
    EXPECT_EQ(MainConsoleContext().DeviceTemplateLibrary.path, (libraryFolder.Path() / "DeviceTemplate.bin").string());
    EXPECT_TRUE(g_boxes.empty());
    // No network settings yet: the file is written cleared, in its whole size.
    EXPECT_EQ(fs::file_size(networkFolder.Path() / "NetworkSetup.bin"), 12396u);
}

// One row of the dispatcher: what is set up, the command, and what must hold afterwards.
struct DispatchRow {
    const char* name;
    std::function<void()> before;
    std::vector<std::pair<uint64_t, int64_t>> commands;
    std::function<void()> check;
};

TEST_F(MainDialogTest, TheConsoleCommandsActOnTheStateTheyNameAndNothingElse)
{
    dialog->FinishShowOpening();
    LiveOutputState& live = console->Live();
    MacroRecord* macros = Show().macros;
    ASSERT_NE(macros, nullptr);
    auto flags = [&](int channel) { return live.channelFlags[channel].load(); };
    auto send = [&](uint64_t subCode, int64_t lParam) {
        return ui::SendUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, subCode, lParam);
    };
    const std::vector<DispatchRow> rows = {
        {"28 answered No keeps Init, then 29 shows Err",
         [] { g_questAnswer = 0; },
         {{CONSOLE_CMD_DMX_INTERFACE_BACK, 1}},
         [&] {
             EXPECT_EQ(MainConsoleContext().StatusWord.load() & STATUS_DMX_ITEMS, STATUS_DMX_INIT);
             ASSERT_EQ(g_boxes.size(), 1u);
             EXPECT_NE(g_boxes[0].find("La liaison DMX a \xE9t\xE9 interrompue."), std::string::npos);
             send(CONSOLE_CMD_DMX_INTERFACE_LOST, 1);
             EXPECT_EQ(MainConsoleContext().StatusWord.load() & STATUS_DMX_ITEMS, STATUS_DMX_ERROR);
         }},
        {"1288 twice before the runner took the first: the second is dropped",
         [&] {
             // The runner stands still, so that the first request stays pending.
             console->Workers().Stop();
             console->Transport().pendingMacro.store(nullptr);
             StoreMacroState(macros[0], MACRO_READY);
             StoreMacroState(macros[1], MACRO_READY);
             std::strcpy(macros[0].name, "first");
             std::strcpy(macros[1].name, "second");
         },
         {{CONSOLE_CMD_RUN_MACRO, reinterpret_cast<intptr_t>(&macros[0])},
          {CONSOLE_CMD_RUN_MACRO, reinterpret_cast<intptr_t>(&macros[1])}},
         [&] {
             // The poster's record is copied into the dialog's own, and that one is pending.
             const MacroRecord* pending = console->Transport().pendingMacro.load();
             ASSERT_NE(pending, nullptr);
             EXPECT_NE(pending, &macros[0]);
             EXPECT_STREQ(pending->name, "first");
             EXPECT_EQ(LoadMacroState(macros[0]), MACRO_READY);
             console->Transport().pendingMacro.store(nullptr);
             EXPECT_TRUE(console->Workers().Start());
         }},
        {"1288 with a macro that is not ready: nothing pending",
         [&] {
             console->Transport().pendingMacro.store(nullptr);
             StoreMacroState(macros[2], MACRO_RUNNING);
         },
         {{CONSOLE_CMD_RUN_MACRO, reinterpret_cast<intptr_t>(&macros[2])}},
         [&] { EXPECT_EQ(console->Transport().pendingMacro.load(), nullptr); }},
        {"8711 with 0 while editing the stage: the panels stay",
         [&] {
             live.editTarget.store(EDIT_TARGET_STAGE);
             dialog->Slot(SLOT_LEVEL_EDITOR)->Hide();
             dialog->Slot(SLOT_DEVICE_EDITOR)->Show();
         },
         {{CONSOLE_CMD_SHOW_CHANNEL_EDITOR, 0}},
         [&] {
             EXPECT_FALSE(dialog->Slot(SLOT_LEVEL_EDITOR)->IsShown());
             EXPECT_TRUE(dialog->Slot(SLOT_DEVICE_EDITOR)->IsShown());
             send(CONSOLE_CMD_SHOW_CHANNEL_EDITOR, 0xFFFFFFFF);
             EXPECT_TRUE(dialog->Slot(SLOT_LEVEL_EDITOR)->IsShown());
             EXPECT_FALSE(dialog->Slot(SLOT_DEVICE_EDITOR)->IsShown());
         }},
        {"8961 and 8962 on channels 0..511 only",
         [&] {
             for (auto& f : live.channelFlags)
                 f.store(0);
         },
         {{CONSOLE_CMD_MOVER_MARK, 511},
          {CONSOLE_CMD_MOVER_MARK, 512},
          {CONSOLE_CMD_MOVER_MARK, -1},
          {CONSOLE_CMD_MOVER_MARK, 0},
          {CONSOLE_CMD_MOVER_UNMARK, 0}},
         [&] {
             EXPECT_EQ(flags(511), CHF_MOVE_IN_BLACK);
             EXPECT_EQ(flags(0), 0);
             int marked = 0;
             for (auto& f : live.channelFlags)
                 marked += (f.load() & CHF_MOVE_IN_BLACK) != 0;
             EXPECT_EQ(marked, 1);
         }},
        {"8965 and 8966 follow the incoming device cue's move-in-black marks",
         [&] {
             for (auto& f : live.channelFlags)
                 f.store(0);
             std::memset(console->Store().incomingMoveInBlack, 0, CONSOLE_CHANNELS);
             console->Store().incomingMoveInBlack[3] = 1;
             console->Store().incomingMoveInBlack[511] = 1;
         },
         {{CONSOLE_CMD_MIB_MARKS, 0}},
         [&] {
             EXPECT_EQ(flags(3), CHF_MOVE_IN_BLACK);
             EXPECT_EQ(flags(511), CHF_MOVE_IN_BLACK);
             EXPECT_EQ(flags(4), 0);
             send(CONSOLE_CMD_MIB_UNMARKS, 0);
             EXPECT_EQ(flags(3), 0);
             EXPECT_EQ(flags(511), 0);
         }},
        {"8712 marks the selected devices that are parked; 8713 clears one device channel in range",
         [&] {
             for (auto& f : live.channelFlags)
                 f.store(0);
             for (int ch : {5, 6, 8}) {
                 console->Store().devices[ch].channel = ch + 1;
                 console->Store().devices[ch].flags = ch == 8 ? 0 : DEVSTATE_PARKED;
             }
             live.channelFlags[5].store(CHF_DEVICE | CHF_SELECTED);
             live.channelFlags[6].store(CHF_DEVICE);
             live.channelFlags[7].store(CHF_SELECTED);
             live.channelFlags[8].store(CHF_DEVICE | CHF_SELECTED);
         },
         {{CONSOLE_CMD_SNAP_MARKS, 1}},
         [&] {
             EXPECT_EQ(flags(5), CHF_DEVICE | CHF_SELECTED | CHF_SNAP_MARK);
             EXPECT_EQ(flags(6), CHF_DEVICE);
             EXPECT_EQ(flags(7), CHF_SELECTED);
             EXPECT_EQ(flags(8), CHF_DEVICE | CHF_SELECTED) << "selected, but its device is not parked";
             for (int ch : {5, 6, 8}) {
                 console->Store().devices[ch].channel = 0;
                 console->Store().devices[ch].flags = 0;
             }
             console->Store().devices[5].channel = 6;
             console->Store().devices[5].flags = DEVSTATE_PARKED;
             send(CONSOLE_CMD_SNAP_MARKS, 2);
             EXPECT_EQ(flags(5), CHF_DEVICE | CHF_SELECTED | CHF_SNAP_MARK);
             send(CONSOLE_CMD_SNAP_MARK_CLEAR, 5 + 512);
             EXPECT_EQ(flags(5), CHF_DEVICE | CHF_SELECTED | CHF_SNAP_MARK);
             send(CONSOLE_CMD_SNAP_MARK_CLEAR, 5);
             EXPECT_EQ(flags(5), CHF_DEVICE | CHF_SELECTED);
             EXPECT_EQ(Show().modified.load(), 1);
         }},
        {"8712 with 0 clears the mark of the selected device channels only",
         [&] {
             for (auto& f : live.channelFlags)
                 f.store(0);
             console->Store().devices[5].channel = 6;
             console->Store().devices[5].flags = 0;
             console->Store().devices[8].channel = 9;
             console->Store().devices[8].flags = DEVSTATE_PARKED;
             live.channelFlags[5].store(CHF_DEVICE | CHF_SELECTED | CHF_SNAP_MARK);
             live.channelFlags[6].store(CHF_DEVICE | CHF_SNAP_MARK);
             live.channelFlags[7].store(CHF_SELECTED | CHF_SNAP_MARK);
             live.channelFlags[8].store(CHF_DEVICE | CHF_SELECTED | CHF_SNAP_MARK);
         },
         {{CONSOLE_CMD_SNAP_MARKS, 0}},
         [&] {
             EXPECT_EQ(flags(5), CHF_DEVICE | CHF_SELECTED);
             EXPECT_EQ(flags(6), CHF_DEVICE | CHF_SNAP_MARK);
             EXPECT_EQ(flags(7), CHF_SELECTED | CHF_SNAP_MARK);
             EXPECT_EQ(flags(8), CHF_DEVICE | CHF_SELECTED | CHF_SNAP_MARK) << "its device is still parked";
             for (int ch : {5, 8}) {
                 console->Store().devices[ch].channel = 0;
                 console->Store().devices[ch].flags = 0;
             }
         }},
        {"655 and 656 clear every device mark",
         [&] {
             live.channelFlags[9].store(CHF_DEVICE | CHF_SELECTED);
             live.channelFlags[10].store(CHF_DEVICE);
         },
         {{655, 0}},
         [&] {
             EXPECT_EQ(flags(9), CHF_SELECTED);
             EXPECT_EQ(flags(10), 0);
         }},
        {"8193 arms the autorun icon and runs GO",
         [&] { console->Transport().ResetToFirstCue(); },
         {{CONSOLE_CMD_AUTORUN_START, 0}},
         [&] {
             EXPECT_EQ(dialog->AutorunIcon(), 2);
             EXPECT_EQ(State(), TRANSPORT_GO);
             EXPECT_EQ(Show().nextCue.load(), 1);
         }},
        {"the network service's 253 marks the network lost, 254 clears the mark and refreshes",
         [&] { MainConsoleContext().ClearStatusBits(STATUS_NETWORK_LOST); },
         {},
         [&] {
             const uint64_t others = MainConsoleContext().StatusWord.load();
             ui::SendUiMessage(ui::HandleOf(dialog), WM_RAW_UDP_EVENT, 5, NETWORK_SERVICE_LOST);
             EXPECT_EQ(MainConsoleContext().StatusWord.load(), others | STATUS_NETWORK_LOST);
             ui::SendUiMessage(ui::HandleOf(dialog), WM_RAW_UDP_EVENT, 5, 1);
             EXPECT_EQ(MainConsoleContext().StatusWord.load(), others | STATUS_NETWORK_LOST);
             ui::SendUiMessage(ui::HandleOf(dialog), WM_RAW_UDP_EVENT, 5, NETWORK_SERVICE_BACK);
             EXPECT_EQ(MainConsoleContext().StatusWord.load(), others);
         }},
        {"8192 shows the autorun armed only with the show's autorun switch; 8194 arms it and restarts the sequence",
         [&] {
             Show().setup.autorunWord = 0;
             console->Transport().StepSequenceForward();
         },
         {{CONSOLE_CMD_AUTORUN_APPLY, 0}},
         [&] {
             EXPECT_EQ(dialog->AutorunIcon(), 0);
             Show().setup.autorunWord = AUTORUN_ENABLED;
             send(CONSOLE_CMD_AUTORUN_APPLY, 0);
             EXPECT_EQ(dialog->AutorunIcon(), 1);
             ASSERT_EQ(Show().currentCue.load(), 1);
             send(CONSOLE_CMD_AUTORUN_STOP, 0);
             EXPECT_EQ(dialog->AutorunIcon(), 1);
             EXPECT_EQ(Show().currentCue.load(), 0);
             EXPECT_EQ(Show().nextCue.load(), 1);
         }},
        {"4230 with 1 reloads the pair after a cue edit; any other value does nothing",
         [&] {
             console->Transport().ResetToFirstCue();
             Show().cues.load()[1].levels[0] = 200;
         },
         {{CONSOLE_CMD_CUE_EDITED, 2}},
         [&] {
             EXPECT_EQ(live.nextCueLayer.source[0], 255);
             send(CONSOLE_CMD_CUE_EDITED, 1);
             EXPECT_EQ(live.nextCueLayer.source[0], 200);
             EXPECT_EQ(console->Transport().Views().cueRows[2].load(), 1);
             Show().cues.load()[1].levels[0] = 255;
             send(CONSOLE_CMD_CUE_EDITED, 1);
         }},
        {"76 sets the grand master from its command word",
         [] {},
         {{CONSOLE_CMD_GRAND_MASTER, 0x3201}},
         [&] {
             EXPECT_EQ(live.grandMasterPercent.load(), 50);
             send(CONSOLE_CMD_GRAND_MASTER, 0x6401);
             EXPECT_EQ(live.grandMasterPercent.load(), 100);
         }},
        {"24 with a battery at 10 % low sets only the low battery item",
         [&] {
             fs::create_directories(powerFolder.Path() / "BAT0");
             std::ofstream(powerFolder.Path() / "BAT0" / "type") << "Battery\n";
             std::ofstream(powerFolder.Path() / "BAT0" / "status") << "Discharging\n";
             std::ofstream(powerFolder.Path() / "BAT0" / "capacity") << "10\n";
             std::ofstream(powerFolder.Path() / "BAT0" / "capacity_level") << "Low\n";
             MainConsoleContext().StatusWord.fetch_or(STATUS_POWER_MAINS);
         },
         {{CONSOLE_CMD_POWER_STATUS, 0}},
         [&] { EXPECT_EQ(MainConsoleContext().StatusWord.load() & STATUS_POWER_ITEMS, STATUS_POWER_BATTERY_LOW); }},
    };
    for (const DispatchRow& row : rows) {
        SCOPED_TRACE(row.name);
        g_boxes.clear();
        row.before();
        for (const auto& [subCode, lParam] : row.commands)
            EXPECT_EQ(send(subCode, lParam), 0);
        row.check();
    }
}

// Every sub-code the console command message gives the main dialog, and every main button, has
// exactly one owner: a module or one of the dialog's handler groups.
TEST_F(MainDialogTest, EverySubCodeAndEveryMainButtonHasExactlyOneOwner)
{
    const uint64_t handled[] = {
        CONSOLE_CMD_QUIT,
        CONSOLE_CMD_ENGINE_RESTART,
        CONSOLE_CMD_CONTINUE_STARTUP,
        CONSOLE_CMD_AUTOSAVE,
        CONSOLE_CMD_POWER_STATUS,
        CONSOLE_CMD_DMX_INTERFACE_BACK,
        CONSOLE_CMD_DMX_INTERFACE_LOST,
        CONSOLE_CMD_MINIMIZE_STATE,
        CONSOLE_CMD_CHRONO,
        CONSOLE_CMD_MANUAL_XF_OFF,
        CONSOLE_CMD_REFRESH_LEVEL_EDITOR,
        CONSOLE_CMD_CHECK_MODE,
        CONSOLE_CMD_BAL_MODE,
        CONSOLE_CMD_GRAND_MASTER_PANEL,
        CONSOLE_CMD_GRAND_MASTER,
        CONSOLE_CMD_KEY,
        CONSOLE_CMD_TAP_TEMPO,
        CONSOLE_CMD_DEVICE_CUES_KEY,
        CONSOLE_CMD_STORE_SUBPAGE,
        CONSOLE_CMD_SUBPAGE_MENU,
        CONSOLE_CMD_SUBPAGE_MARK_CLEAR,
        CONSOLE_CMD_STRIP_SELECT,
        CONSOLE_CMD_CUE_DELETED,
        CONSOLE_CMD_LOAD_CUE,
        CONSOLE_CMD_DEVICES_REMOVED,
        CONSOLE_CMD_DEVICES_REMOVED_TOO,
        CONSOLE_CMD_SETUP_CHANGED,
        CONSOLE_CMD_AUDIO_CONTROL,
        CONSOLE_CMD_ABORT,
        CONSOLE_CMD_RUN_MACRO,
        CONSOLE_CMD_EFFECT_CHANGED,
        CONSOLE_CMD_EFFECT_DELETED,
        CONSOLE_CMD_VSEQ_CHANGED,
        CONSOLE_CMD_VSEQ_DELETED,
        CONSOLE_CMD_CUE_SHEET,
        CONSOLE_CMD_CUE_SHEET_ACTIONS,
        CONSOLE_CMD_CUE_EDITED,
        CONSOLE_CMD_VSEQ_REC_START,
        CONSOLE_CMD_VSEQ_REC_STOP,
        CONSOLE_CMD_VSEQ_REC_CANCEL,
        CONSOLE_CMD_AUTORUN_APPLY,
        CONSOLE_CMD_AUTORUN_START,
        CONSOLE_CMD_AUTORUN_STOP,
        CONSOLE_CMD_DEVICE_VIEW,
        CONSOLE_CMD_SHOW_CHANNEL_EDITOR,
        CONSOLE_CMD_SNAP_MARKS,
        CONSOLE_CMD_SNAP_MARK_CLEAR,
        CONSOLE_CMD_MOVER_MARK,
        CONSOLE_CMD_MOVER_UNMARK,
        CONSOLE_CMD_MIB_MARKS,
        CONSOLE_CMD_MIB_UNMARKS,
        // The core's own posts to the dialog: the transport's commands and the display refresh.
        CONSOLE_CMD_RUN_TRANSPORT,
        CONSOLE_CMD_REFRESH_DISPLAY,
    };
    const CommandTable& table = dialog->Commands();
    EXPECT_TRUE(table.Clashes().empty()) << ::testing::PrintToString(table.Clashes());
    for (uint64_t subCode : handled)
        EXPECT_NE(table.SubCodeOwner(subCode), nullptr) << subCode;
    EXPECT_EQ(table.SubCodes().size(), std::size(handled)) << "a sub-code the console does not send has an owner";
    for (int id : MainButtonIds)
        EXPECT_NE(table.ButtonOwner(id), nullptr) << id;
    // Besides the main buttons, the menu entries the dialog runs (ids from 32768 on).
    size_t mainButtons = 0;
    for (const auto& row : table.Buttons())
        mainButtons += row.first < 32768 ? 1 : 0;
    EXPECT_EQ(mainButtons, static_cast<size_t>(MAIN_BUTTON_COUNT));
    EXPECT_EQ(table.ButtonOwner(IDM_LAYER_EDITOR)->Name(), "Layers");
    // GO, Hold and Back are the transport's; a slot's sub-code is its module's.
    for (int id : {IDC_MAIN_GO, IDC_MAIN_HOLD, IDC_MAIN_BACK})
        EXPECT_EQ(table.ButtonOwner(id)->Name(), "Transport") << id;
    EXPECT_EQ(table.SubCodeOwner(CONSOLE_CMD_STORE_SUBPAGE)->module, &dialog->SubPages());
    // The header's modes, the strips' selections and the four channel buttons are the dialog's own.
    for (uint64_t subCode : {CONSOLE_CMD_CHECK_MODE, CONSOLE_CMD_BAL_MODE, CONSOLE_CMD_STRIP_SELECT})
        EXPECT_EQ(table.SubCodeOwner(subCode)->Name(), "Channels") << subCode;
    for (int id : {IDC_MAIN_CLEAR, IDC_MAIN_PARK, IDC_MAIN_GROUPS, IDC_MAIN_OUTPUTS})
        EXPECT_EQ(table.ButtonOwner(id)->Name(), "Channels") << id;
}

TEST_F(MainDialogTest, AnEngineRestartThatDoesNotBringTheEngineBackShowsTheLinkLost)
{
    // No engine program here: the restart runs its dialog and fails at the engine's start.
    dialog->FinishShowOpening();
    PlaybackGuard& guard = console->Transport().Guard();
    const struct {
        const char* name;
        uint64_t subCode;
    } rows[] = {{"the restart command", CONSOLE_CMD_ENGINE_RESTART},
                {"the interface back, answered yes", CONSOLE_CMD_DMX_INTERFACE_BACK}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MainConsoleContext().SetDmxStatusItem(STATUS_DMX_OK);
        g_questAnswer = 1;
        EXPECT_EQ(ui::SendUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, row.subCode, 1), 0);
        EXPECT_EQ(MainConsoleContext().StatusWord.load() & STATUS_DMX_ITEMS, STATUS_DMX_ERROR);
        EXPECT_EQ(MainConsoleContext().StatusWord.load() & STATUS_DMX_NO_OUTPUT, 0u);
        EXPECT_EQ(MainConsoleContext().EngineRestartRunning.load(), 0);
        EXPECT_FALSE(guard.ShowChangeInProgress());
    }
}

TEST_F(MainDialogTest, ASubCodeOfAPanelStillToComePrintsItsSlotAndChangesNothing)
{
    dialog->FinishShowOpening();
    LiveOutputState& live = console->Live();
    live.channelFlags[2].store(CHF_SELECTED);
    const uint64_t word = MainConsoleContext().StatusWord.load();
    const int32_t current = Show().currentCue.load(), next = Show().nextCue.load();
    for (uint64_t subCode : {768ull, 12345ull}) {
        SCOPED_TRACE(subCode);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ui::SendUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, subCode, 7), 0);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        // An unknown sub-code is ignored without a word.
        EXPECT_EQ(printed, subCode == 12345 ? "" : "slot:" + std::to_string(subCode) + "\n");
        EXPECT_EQ(MainConsoleContext().StatusWord.load(), word);
        EXPECT_EQ(live.channelFlags[2].load(), CHF_SELECTED);
        EXPECT_EQ(Show().currentCue.load(), current);
        EXPECT_EQ(Show().nextCue.load(), next);
        EXPECT_EQ(State(), TRANSPORT_IDLE);
    }
}

TEST_F(MainDialogTest, GoClickedRunsTheFadeToItsEndThenHoldGoAndBackFollowTheClicks)
{
    dialog->FinishShowOpening();
    Settle(50);
    ASSERT_EQ(Show().currentCue.load(), 0);
    ASSERT_EQ(Show().nextCue.load(), 1);
    ::testing::internal::CaptureStderr();
    Click(IDC_MAIN_GO);
    EXPECT_EQ(State(), TRANSPORT_GO);
    // Cue 1 fades in over 3 s; then it is current and cue 2 next.
    EXPECT_TRUE(PumpUntil([&] { return Show().currentCue.load() == 1 && State() == TRANSPORT_IDLE; }, 8000));
    EXPECT_EQ(Show().nextCue.load(), 2);
    EXPECT_EQ(console->Live().currentCueLayer.source[0], 255);
    // The display refresh after the ticks draws the cue list: cue 1 "Xo", cue 2 "Xi".
    EXPECT_TRUE(PumpUntil(
        [&] {
            const CQZNXCueView* list = dialog->CueList().List();
            return list && list->IsEnabled() && std::string(list->ShownPicture().rows[1].number) == "1.0" &&
                   std::string(list->ShownPicture().rows[2].number) == "2.0" &&
                   std::string(list->ShownPicture().rows[1].label) == "Xo";
        },
        8000));
    // Cue 2's fade and the way back are made long enough that no click finds them ended, however
    // slowly the clicks come (under the thread check a click takes a good part of a second).
    {
        TransportAccess access(console->Transport().Guard());
        Show().cues.load()[2].defaultInTime = 6000;
        Show().setup.defaultBackTime = 100;
    }
    Click(IDC_MAIN_GO);
    EXPECT_EQ(State(), TRANSPORT_GO);
    Click(IDC_MAIN_HOLD);
    EXPECT_EQ(State(), TRANSPORT_GO | TRANSPORT_PAUSED);
    Click(IDC_MAIN_GO);
    EXPECT_EQ(State(), TRANSPORT_GO);
    Click(IDC_MAIN_BACK);
    EXPECT_EQ(State(), TRANSPORT_BACK);
    EXPECT_EQ(Show().currentCue.load(), 1);
    EXPECT_TRUE(PumpUntil([&] { return State() == TRANSPORT_IDLE; }, 60000));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("transport:1:0:1\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("transport:0:1:2\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("transport:3:1:2\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("transport:4:1:1\n"), std::string::npos) << printed;
}

TEST_F(MainDialogTest, SpaceBackspaceAndPauseActOnTheirReleaseAndAHeldSpaceGivesOneGo)
{
    const ui::testing::KeyRepeatOn repeats;
    dialog->FinishShowOpening();
    dialog->Button(IDC_MAIN_QUIT)->SetFocus();
    Settle(100);
    wxUIActionSimulator sim;
    // Space held: the press auto-repeats, GO is drawn pressed and runs once on the release.
    CXOwnerDrawButton* go = dialog->Button(IDC_MAIN_GO);
    sim.KeyDown(WXK_SPACE);
    ASSERT_TRUE(PumpUntil([&] { return (go->ItemStateNow() & ODS_SELECTED) != 0; }, 2000));
    if (startuptest::ScreenshotToolsPresent() && wxDisplayDepth() == 24) {
        const wxColour pressed = ui::FromColorRef(TheGridPaintTable().fill[SHADE_PRESSED][go->ColourIndex()]);
        EXPECT_EQ(ColourDrawnIn(go, pressed), pressed.GetAsString(wxC2S_HTML_SYNTAX).ToStdString());
    }
    sim.KeyDown(WXK_SPACE);
    sim.KeyDown(WXK_SPACE);
    Settle(100);
    EXPECT_EQ(State(), TRANSPORT_IDLE);
    sim.KeyUp(WXK_SPACE);
    ASSERT_TRUE(PumpUntil([&] { return State() == TRANSPORT_GO; }, 2000));
    Settle(100);
    EXPECT_FALSE(dialog->Button(IDC_MAIN_GO)->ShownPressed());
    EXPECT_EQ(Show().currentCue.load(), 0);
    EXPECT_EQ(Show().nextCue.load(), 1);
    // Pause holds the fade, Backspace fades back.
    sim.KeyDown(WXK_PAUSE);
    ASSERT_TRUE(PumpUntil([&] { return dialog->Button(IDC_MAIN_HOLD)->ShownPressed(); }, 2000));
    EXPECT_EQ(State(), TRANSPORT_GO);
    sim.KeyUp(WXK_PAUSE);
    EXPECT_TRUE(PumpUntil([&] { return State() == (TRANSPORT_GO | TRANSPORT_PAUSED); }, 2000));
    sim.KeyDown(WXK_BACK);
    ASSERT_TRUE(PumpUntil([&] { return dialog->Button(IDC_MAIN_BACK)->ShownPressed(); }, 2000));
    sim.KeyUp(WXK_BACK);
    EXPECT_TRUE(PumpUntil([&] { return State() == TRANSPORT_BACK; }, 2000));
    Settle(100);
    EXPECT_FALSE(dialog->Button(IDC_MAIN_BACK)->ShownPressed());
}

TEST_F(MainDialogTest, AThousandTransportKeysAgainstTheRunningTickLeaveAConsistentSequence)
{
    dialog->FinishShowOpening();
    const auto key = [&](int code, bool press) {
        ui::SendUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_KEY,
                          code | KEY_FLAG_FIRST | (press ? KEY_FLAG_PRESS : 0));
    };
    const uint64_t ticksBefore = console->Clock().ticksRun.load();
    for (int i = 0; i < 1000; ++i) {
        const int code = i % 3 == 0 ? VK_SPACE : i % 3 == 1 ? VK_PAUSE : VK_BACK;
        key(code, true);
        key(code, false);
        if (i % 50 == 0)
            ui::PumpEvents(15);
    }
    EXPECT_TRUE(PumpUntil([&] { return console->Clock().ticksRun.load() > ticksBefore + 2; }, 3000));
    // Whatever the mix did, the indexes stay inside the cue list and the state is one of the designed.
    const int32_t state = State();
    EXPECT_TRUE(state == 0 || state == 1 || state == 3 || state == 4 || state == 6) << state;
    EXPECT_GE(Show().currentCue.load(), -1);
    EXPECT_LT(Show().currentCue.load(), Show().cueCount.load());
    EXPECT_LT(Show().nextCue.load(), Show().cueCount.load());
    for (int id : {IDC_MAIN_GO, IDC_MAIN_HOLD, IDC_MAIN_BACK})
        EXPECT_FALSE(dialog->Button(id)->ShownPressed()) << id;
}

// Ctrl+F2 held down: the key repeats its down without the first-press flag. Independent 2 in
// toggle mode latches once and stays latched; the next first press releases it.
TEST_F(MainDialogTest, CtrlFKeysPlayTheIndependentsAndARepeatedDownLeavesAToggleAsItIs)
{
    dialog->FinishShowOpening();
    MainConsoleContext().ConsoleKeysEnabled.store(true);
    IndependentMasters* independents = dialog->IndependentsDialog().Masters();
    ASSERT_NE(independents, nullptr);
    independents->SetToggleMode(1, true, nullptr);
    if (CIndependentsDialog* window = dialog->IndependentsDialog().Window())
        window->Panel(1)->SetToggleMode(true);
    const auto key = [&](int64_t flags) {
        ui::SendUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_KEY,
                          (VK_F1 + 1) | KEY_FLAG_CTRL | flags);
    };
    key(KEY_FLAG_FIRST | KEY_FLAG_PRESS);
    for (int repeat = 0; repeat < 5; ++repeat)
        key(KEY_FLAG_PRESS);
    key(KEY_FLAG_FIRST);
    EXPECT_TRUE(PumpUntil([&] { return independents->Panel(1).state == INDEP_STATE_ON; }, 2000));
    Settle(100);
    EXPECT_EQ(independents->Panel(1).state, INDEP_STATE_ON);
    EXPECT_TRUE(independents->Held(1));
    key(KEY_FLAG_FIRST | KEY_FLAG_PRESS);
    EXPECT_TRUE(PumpUntil([&] { return independents->Panel(1).state == INDEP_STATE_OFF; }, 2000));
    EXPECT_FALSE(independents->Held(1));
}

// A thousand real clicks on GO, Hold and Back in turn while the playback clock ticks, a click on a
// channel of the grid before each Back: the three commands run, the grid takes its clicks while the
// display refresh draws it, the sequence stays consistent (ThreadSanitizer runs this test too).
TEST_F(MainDialogTest, AThousandGoHoldAndBackClicksAgainstTheRunningTickLeaveAConsistentSequence)
{
    if (access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "xdotool is not installed";
    dialog->FinishShowOpening();
    MouseAway();
    const int ids[] = {IDC_MAIN_GO, IDC_MAIN_HOLD, IDC_MAIN_BACK};
    wxPoint middles[3];
    for (int i = 0; i < 3; ++i) {
        const wxRect rect = dialog->Button(ids[i])->GetScreenRect();
        middles[i] = rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2);
    }
    auto* grid = dynamic_cast<CQZNXChannelView*>(dialog->Slot(SLOT_CHANNEL_GRID));
    ASSERT_NE(grid, nullptr);
    const auto cellMiddle = [grid](int channel) {
        const CellRect& r = grid->CellFrame(channel);
        return grid->ClientToScreen(wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    };
    // The clicks come from xdotool, one program for all of them, while this thread takes them.
    std::vector<std::string> args{"/usr/bin/xdotool"};
    for (int i = 0; i < 1000; ++i) {
        if (i % 3 == 2) {
            const wxPoint cell = cellMiddle(i / 3 % 16);
            args.insert(args.end(),
                        {"mousemove", std::to_string(cell.x), std::to_string(cell.y), "click", "--delay", "0", "1"});
        }
        const wxPoint at = middles[i % 3];
        args.insert(args.end(), {"mousemove", std::to_string(at.x), std::to_string(at.y), "click", "--delay", "0", "1",
                                 "sleep", "0.01"});
    }
    const uint64_t ticksBefore = console->Clock().ticksRun.load();
    ::testing::internal::CaptureStderr();
    platform::ChildProcess clicks;
    ASSERT_TRUE(clicks.Spawn(args));
    const bool clicked = PumpUntil([&] { return !clicks.IsRunning(); }, 300000);
    if (!clicked) {
        clicks.Kill();
        clicks.Wait(-1);
    }
    EXPECT_TRUE(clicked);
    EXPECT_EQ(clicks.ExitCode(), 0);
    // The last clicks, a Back and then a GO, run when everything before them has: on a loaded machine
    // the toolkit may still hold a backlog of the clicks when xdotool ends (under the thread check
    // each click and its redraw take a good part of a second). Once the X server has handed over
    // every click and the toolkit has handled them, the last GO's fade runs to its end; a click
    // the toolkit did not take as one (a press and release it saw apart) may leave the fade held,
    // which is a state at rest too.
    const auto inputHandled = [] {
        ui::PumpEvents(10);
        return !ui::DisplayInputPending();
    };
    const auto atRest = [&] {
        const int state = State();
        return state == TRANSPORT_IDLE || state == TRANSPORT_BACK || (state & TRANSPORT_PAUSED) != 0;
    };
    EXPECT_TRUE(PumpUntil([&] { return inputHandled() && atRest(); }, 600000))
        << "state " << State() << " after " << console->Clock().ticksRun.load() - ticksBefore << " ticks";
    Settle(200);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_GT(console->Clock().ticksRun.load(), ticksBefore + 2);
    // GO, Hold and Back each ran: a fade, a held fade and a fade back were seen.
    for (const char* state : {"transport:1:", "transport:3:", "transport:4:"})
        EXPECT_NE(printed.find(state), std::string::npos) << state;
    EXPECT_NE(printed.find("grid:click:cursor="), std::string::npos) << "the grid took no click";
    EXPECT_GE(Show().currentCue.load(), -1);
    EXPECT_LT(Show().currentCue.load(), Show().cueCount.load());
    EXPECT_LT(Show().nextCue.load(), Show().cueCount.load());
    for (int id : ids)
        EXPECT_FALSE(dialog->Button(id)->ShownPressed()) << id;
}

TEST_F(MainDialogTest, WithoutAShowTheTransportKeysAndCommandsDoNothing)
{
    dialog->Button(IDC_MAIN_QUIT)->SetFocus();
    Settle(100);
    wxUIActionSimulator sim;
    sim.Char(WXK_SPACE);
    sim.Char(WXK_BACK);
    Settle(300);
    Click(IDC_MAIN_GO);
    EXPECT_EQ(State(), TRANSPORT_IDLE);
    EXPECT_EQ(Show().currentCue.load(), 0);
    EXPECT_FALSE(dialog->Button(IDC_MAIN_GO)->ShownPressed());
}

// What the system release found: the worker threads' journal when it ran.
const std::unique_ptr<HeadlessConsole>* g_releasedConsole = nullptr;
std::vector<std::string> g_journalAtRelease;
int g_releases = 0;

int RecordRelease(wxWindow*)
{
    ++g_releases;
    if (g_releasedConsole != nullptr && *g_releasedConsole != nullptr)
        g_journalAtRelease = (*g_releasedConsole)->Workers().Journal();
    return 1;
}

TEST_F(MainDialogTest, TheQuitButtonCopiesTheSystemFilesStopsTheThreadsAndAgreesOnce)
{
    ScratchFolder files;
    const fs::path network = files.Path() / "Network", devices = libraryFolder.Path(), backup = files.Path() / "Backup";
    for (const fs::path& folder : {network, backup})
        fs::create_directories(folder);
    WriteBytes(network / "ArtNetInit.bin", std::vector<uint8_t>(1024, 0x31));
    WriteBytes(network / "sACNInit.bin", std::vector<uint8_t>(900, 0x32));
    WriteBytes(backup / "DeviceTemplate.bin", std::vector<uint8_t>(5000, 0x33));
    SetSystemFileFolders({network.string(), devices.string(), backup.string()});
    const SystemInitSlot before = CurrentSystemInitSlot();
    g_releases = 0;
    g_journalAtRelease.clear();
    g_releasedConsole = &console;
    SetSystemInitSlot({nullptr, &RecordRelease});
    g_quitAnswer = ui::IDOK;
    g_quitChoice = EXIT_ACTION_NONE;
    SetQuitDialogRunner(&AnswerQuitDialog);
    Click(IDC_MAIN_QUIT);
    SetQuitDialogRunner(nullptr);
    EXPECT_EQ(ConsoleEnd().QuitPosted.load(), 1);
    EXPECT_TRUE(PumpUntil([] { return DesktopFrame == nullptr; }, 15000));
    SetSystemInitSlot(before);
    g_releasedConsole = nullptr;
    EXPECT_EQ(ConsoleMainDialog(), nullptr);
    EXPECT_FALSE(console->Workers().Running());
    // Every thread had ended, in the stopping order, when the system release ran.
    const std::vector<std::string> stopped = {
        "clock stopped",          "stopped PlaybackClock 32", "stopped AudioMeter 32", "stopped DisplayRefresh 32",
        "stopped StatusClock 32", "stopped MidiOut 32",       "stopped OscSend 32",    "stopped MacroRunner 32"};
    ASSERT_EQ(g_releases, 1);
    ASSERT_GE(g_journalAtRelease.size(), stopped.size());
    EXPECT_EQ(std::vector<std::string>(g_journalAtRelease.end() - static_cast<std::ptrdiff_t>(stopped.size()),
                                       g_journalAtRelease.end()),
              stopped);
    EXPECT_EQ(console->Workers().Journal(), g_journalAtRelease);
    for (const char* name : {"ArtNetInit.bin", "sACNInit.bin"})
        EXPECT_EQ(FileBytes(backup / name), FileBytes(network / name)) << name;
    // The library was written at quit (its header and no template), and its copy is that file.
    const std::vector<uint8_t> library = FileBytes(devices / "DeviceTemplate.bin");
    ASSERT_EQ(library.size(), static_cast<size_t>(DEVICE_LIBRARY_HEADER_SIZE));
    EXPECT_EQ(FileBytes(backup / "DeviceTemplate.bin"), library);
    EXPECT_EQ(MainConsoleContext().DeviceTemplateLibrary.templateCount, 0);
    EXPECT_TRUE(MainConsoleContext().DeviceTemplateLibrary.path.empty());
    // No folder tree is in force here: the quit's previous-session copy of the open show cannot be
    // written, and says so; nothing else fails.
    EXPECT_EQ(g_boxes, std::vector<std::string>{std::string("error:") + SESSION_SAVE_ERROR});
}

TEST_F(MainDialogTest, AReadOnlyBackupFolderGivesTheErrorBoxAndKeepsTheOldCopies)
{
    ScratchFolder files;
    const fs::path backup = files.Path() / "Backup";
    fs::create_directories(backup);
    WriteBytes(files.Path() / "ArtNetInit.bin", std::vector<uint8_t>(1024, 0x31));
    WriteBytes(files.Path() / "sACNInit.bin", std::vector<uint8_t>(900, 0x32));
    WriteBytes(files.Path() / "DeviceTemplate.bin", std::vector<uint8_t>(5000, 0x33));
    const std::vector<uint8_t> old(77, 0x44);
    for (const char* name : {"ArtNetInit.bin", "sACNInit.bin", "DeviceTemplate.bin"})
        WriteBytes(backup / name, old);
    SetSystemFileFolders({files.Path().string(), files.Path().string(), backup.string()});
    dialog->OpenPopup(POPUP_CHRONO);
    {
        ReadOnlyFolder readOnly(backup);
        dialog->SaveSystemFilesAtQuit();
    }
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], std::string("error:") + "Erreur.\nSauvegarde fichiers syst\xE8me.");
    for (const char* name : {"ArtNetInit.bin", "sACNInit.bin", "DeviceTemplate.bin"})
        EXPECT_EQ(FileBytes(backup / name), old) << name;
    // The windows over the frame are gone.
    EXPECT_EQ(dialog->Slot(SLOT_DEVICE_CUES), nullptr);
    EXPECT_EQ(dialog->Slot(SLOT_INDEPENDENTS), nullptr);
    EXPECT_EQ(dialog->Popup(POPUP_CHRONO), nullptr);
}

TEST_F(MainDialogTest, ABackupFolderThatIsALinkGivesTheErrorBoxAndNothingIsWrittenWhereItPoints)
{
    ScratchFolder files;
    const fs::path elsewhere = files.Path() / "Elsewhere";
    const fs::path backup = files.Path() / "Backup";
    fs::create_directories(elsewhere);
    ASSERT_EQ(symlink(elsewhere.c_str(), backup.c_str()), 0);
    WriteBytes(files.Path() / "ArtNetInit.bin", std::vector<uint8_t>(1024, 0x31));
    WriteBytes(files.Path() / "sACNInit.bin", std::vector<uint8_t>(900, 0x32));
    WriteBytes(files.Path() / "DeviceTemplate.bin", std::vector<uint8_t>(5000, 0x33));
    SetSystemFileFolders({files.Path().string(), files.Path().string(), backup.string()});
    dialog->SaveSystemFilesAtQuit();
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], std::string("error:") + "Erreur.\nSauvegarde fichiers syst\xE8me.");
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(MainDialogTest, TheDialogIsPlacedCentredOrAtItsCorner)
{
    const wxSize size = dialog->GetSize();
    DesktopFrame->SetClientSize(DesktopFrame->GetClientSize() + wxSize(200, 100));
    Settle(100);
    const wxSize larger = DesktopFrame->GetClientSize();
    const wxPoint largerCentre((larger.x - size.x) / 2, (larger.y - size.y) / 2);
    MoveMainDialog(-1, -1);
    EXPECT_EQ(dialog->GetPosition(), largerCentre);
    MoveMainDialog(-1, 10);
    EXPECT_EQ(dialog->GetPosition(), wxPoint(-1, 10));
    MoveMainDialog(30, 40);
    EXPECT_EQ(dialog->GetPosition(), wxPoint(30, 40));
}

TEST_F(MainDialogTest, OnlyTheStopwatchOpenCountsAsAnOpenEditor)
{
    EXPECT_EQ(IsAnyEditorOpen(dialog), 0);
    dialog->OpenPopup(POPUP_GROUP);
    dialog->OpenPopup(POPUP_TAP_TEMPO);
    EXPECT_EQ(IsAnyEditorOpen(dialog), 0);
    dialog->OpenPopup(POPUP_CHRONO);
    EXPECT_EQ(IsAnyEditorOpen(dialog), 1);
}

// Sub-code 48 as the Misc page will post it: 1 makes the one stopwatch over the desktop frame
// (again: the old one goes), 2 destroys it; one that Escape closed is found gone.
TEST_F(MainDialogTest, SubCodeFortyEightOpensOneStopwatchOverTheFrameAndClosesIt)
{
    const ui::WindowHandle self = ui::HandleOf(dialog);
    ASSERT_TRUE(ui::PostUiMessage(self, WM_CONSOLE_COMMAND, CONSOLE_CMD_CHRONO, 1));
    ASSERT_TRUE(PumpUntil([&] { return dialog->Popup(POPUP_CHRONO) != nullptr; }, 5000));
    wxWindow* first = dialog->Popup(POPUP_CHRONO);
    EXPECT_EQ(first->GetParent(), static_cast<wxWindow*>(DesktopFrame));
    EXPECT_EQ(static_cast<wxTopLevelWindow*>(first)->GetTitle(), "Chrono    ||   [ 00 : 00 : 00 ]");
    EXPECT_EQ(IsAnyEditorOpen(dialog), 1);
    const ui::WindowHandle firstHandle = ui::HandleOf(first);
    ASSERT_TRUE(ui::PostUiMessage(self, WM_CONSOLE_COMMAND, CONSOLE_CMD_CHRONO, 1));
    ASSERT_TRUE(PumpUntil([&] { return ui::WindowFromHandle(firstHandle) == nullptr; }, 5000));
    ASSERT_NE(dialog->Popup(POPUP_CHRONO), nullptr);
    int stopwatches = 0;
    for (wxWindow* child : DesktopFrame->GetChildren())
        stopwatches += child->IsShown() && dynamic_cast<wxTopLevelWindow*>(child) != nullptr &&
                       static_cast<wxTopLevelWindow*>(child)->GetTitle().StartsWith("Chrono");
    EXPECT_EQ(stopwatches, 1);
    ASSERT_TRUE(ui::PostUiMessage(self, WM_CONSOLE_COMMAND, CONSOLE_CMD_CHRONO, 2));
    ASSERT_TRUE(PumpUntil([&] { return dialog->Popup(POPUP_CHRONO) == nullptr; }, 5000));
    EXPECT_EQ(IsAnyEditorOpen(dialog), 0);
    // Closed by Escape: gone for the dialog too.
    ASSERT_TRUE(ui::PostUiMessage(self, WM_CONSOLE_COMMAND, CONSOLE_CMD_CHRONO, 1));
    ASSERT_TRUE(PumpUntil([&] { return dialog->Popup(POPUP_CHRONO) != nullptr; }, 5000));
    auto* chrono = dynamic_cast<ui::TemplateDialog*>(dialog->Popup(POPUP_CHRONO));
    ASSERT_NE(chrono, nullptr);
    chrono->RunCommand(ui::IDCANCEL);
    ASSERT_TRUE(PumpUntil([&] { return dialog->Popup(POPUP_CHRONO) == nullptr; }, 5000));
    EXPECT_EQ(IsAnyEditorOpen(dialog), 0);
}

// A saved position whose other half says "centred" centres both ways.
class MainDialogPlacement : public MainDialogFixture {};

TEST_F(MainDialogPlacement, ASavedCornerWithOneHalfCentredCentresBothWays)
{
    desktop.MainIntrfPos = PackMainPosition(32, 0xFFFF);
    Start("ML", 1);
    const wxSize client = DesktopFrame->GetClientSize();
    const wxSize size = dialog->GetSize();
    EXPECT_EQ(dialog->GetPosition(), wxPoint((client.x - size.x) / 2, (client.y - size.y) / 2));
    desktop.MainIntrfPos = MAIN_POSITION_CENTRED;
}

// The port lists the MIDI link kept from before are cleared when the dialog opens (no engine runs
// here: the close commands go to a running engine only).
TEST_F(MainDialogPlacement, TheMidiLinksPortListsAreClearedWhenTheDialogOpens)
{
    MidiEngineLink link;
    link.pendingOutputs.count = 2;
    std::snprintf(link.pendingOutputs.slots[0].deviceName, sizeof link.pendingOutputs.slots[0].deviceName, "%s",
                  "Out A");
    link.pendingInputs.count = 1;
    midiLink = &link;
    Start("ML", 1);
    EXPECT_EQ(link.pendingOutputs.count, 0);
    EXPECT_EQ(link.pendingOutputs.slots[0].deviceName[0], 0);
    EXPECT_EQ(link.pendingInputs.count, 0);
    EXPECT_EQ(console->Transport().midiStatusFlags.load(), 0);
}

// Without the console's records the start ends with 1040 through the frame's shutdown.
TEST_F(MainDialogPlacement, WithoutTheConsoleStoreTheStartEndsWithCode1040)
{
    withoutStore = true;
    Start("ML", 1);
    EXPECT_TRUE(PumpUntil([] { return DesktopFrame == nullptr; }, 8000));
    EXPECT_EQ(ConsoleEnd().ConsoleErrorCode.load(), CONSOLE_ERROR_CREATE_FAILED);
    EXPECT_EQ(ConsoleEnd().QuitPosted.load(), 1);
    EXPECT_EQ(ConsoleMainDialog(), nullptr);
    EXPECT_FALSE(console->Workers().Running());
}

// The fourth worker thread (the status clock) refused at its start: the start ends with 1040
// through the frame's shutdown, and the three threads made before it are stopped, in the stopping
// order, before the system release runs.
TEST_F(MainDialogPlacement, AWorkerThreadRefusedAtItsStartEndsTheStartWithCode1040BeforeTheRelease)
{
    const SystemInitSlot before = CurrentSystemInitSlot();
    g_releases = 0;
    g_journalAtRelease.clear();
    SetSystemInitSlot({nullptr, &RecordRelease});
    refusedThread = 4;
    // The frame's shutdown may already run while the start settles.
    g_releasedConsole = &console;
    Start("ML", 1);
    EXPECT_TRUE(PumpUntil([] { return DesktopFrame == nullptr; }, 15000));
    SetSystemInitSlot(before);
    g_releasedConsole = nullptr;
    EXPECT_EQ(ConsoleEnd().ConsoleErrorCode.load(), CONSOLE_ERROR_CREATE_FAILED);
    EXPECT_EQ(ConsoleEnd().QuitPosted.load(), 1);
    EXPECT_EQ(ConsoleMainDialog(), nullptr);
    EXPECT_FALSE(console->Workers().Running());
    ASSERT_EQ(g_releases, 1);
    const std::vector<std::string> expected = {
        "created DisplayRefresh", "created AudioMeter",       "created PlaybackClock", "clock started",
        "clock stopped",          "stopped PlaybackClock 32", "stopped AudioMeter 32", "stopped DisplayRefresh 32"};
    EXPECT_EQ(g_journalAtRelease, expected);
    EXPECT_EQ(console->Workers().Journal(), expected);
}

// The library file of another program version is refused at start-up with the load error.
TEST_F(MainDialogPlacement, ALibraryOfAnotherVersionGivesTheLoadErrorAndAnEmptyLibrary)
{
    std::vector<uint8_t> header(DEVICE_LIBRARY_HEADER_SIZE, 0);
    std::memcpy(header.data(), DEVICE_LIBRARY_FILE_TEXT, sizeof DEVICE_LIBRARY_FILE_TEXT - 1);
    std::memcpy(header.data() + 32, "1.9.0-other", 11);
    WriteBytes(libraryFolder.Path() / "DeviceTemplate.bin", header);
    Start("ML", 1);
    EXPECT_TRUE(PumpUntil([] { return !g_boxes.empty(); }, 3000));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "error:Erreur.\nChargement Dmx Device Template Library.");
    EXPECT_EQ(MainConsoleContext().DeviceTemplateLibrary.templateCount, 0);
}

// The start action of the program settings in the second start-up phase.
struct StartActionCase {
    const char* name;
    uint8_t action;
    const char* lastShow;     // folders[0]
    const char* windowsShow;  // lastShowNameAlt
    uint32_t startOptions;
    std::vector<std::string> boxes;
    int32_t startupShowDone;
};

void PrintTo(const StartActionCase& c, std::ostream* os)
{
    *os << c.name;
}

class StartupShow : public MainDialogFixture, public ::testing::WithParamInterface<StartActionCase> {};

TEST_P(StartupShow, TheStartActionDecidesWhatTheSecondPhaseOpens)
{
    const StartActionCase& c = GetParam();
    programSetup.startAction = c.action;
    programSetup.sound = SOUND_ON;
    std::snprintf(programSetup.folders[SETUP_FOLDER_LAST_SHOW_NAME], PROGRAM_SETUP_PATH_SIZE, "%s", c.lastShow);
    std::snprintf(programSetup.lastShowNameAlt, PROGRAM_SETUP_PATH_SIZE, "%s", c.windowsShow);
    startOptions = c.startOptions;
    Start("ML", 1);
    Settle(200);
    desktop.StartOptions = 0;
    EXPECT_EQ(g_boxes, c.boxes);
    EXPECT_EQ(MainConsoleContext().StartupShowDone.load(), c.startupShowDone);
    // No show either way: the controls stay disabled, no output marked, the sounds' item set.
    EXPECT_FALSE(dialog->ControlsEnabled());
    EXPECT_FALSE(dialog->Button(IDC_MAIN_GO)->IsEnabled());
    EXPECT_NE(MainConsoleContext().StatusWord.load() & STATUS_DMX_NO_OUTPUT, 0u);
    EXPECT_NE(MainConsoleContext().StatusWord.load() & STATUS_SOUNDS_ON, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, StartupShow,
    ::testing::Values(
        StartActionCase{"nothing", START_ACTION_NOTHING, "Show1", "", 0, {}, 0},
        StartActionCase{"last_show_without_a_name", START_ACTION_LAST_SHOW, "", "Other", 0, {}, 0},
        // No such show: the version check refuses it, then the opening fails.
        StartActionCase{"last_show_named",
                        START_ACTION_LAST_SHOW,
                        "Show1",
                        "",
                        0,
                        {std::string("error:") + SHOW_VERSION_ERROR, std::string("error:") + SHOW_OPEN_ERROR},
                        0},
        StartActionCase{
            "windows_paths_name_empty", START_ACTION_LAST_SHOW, "Show1", "", START_OPTION_WINDOWS_PATHS, {}, 0},
        // No "[LastBackup].bin": the opening's error once.
        StartActionCase{"last_session_named",
                        START_ACTION_LAST_SESSION,
                        "Show1",
                        "",
                        0,
                        {std::string("error:") + SHOW_OPEN_ERROR},
                        0},
        StartActionCase{"another_action", 7, "Show1", "", 0, {}, 1}),
    [](const ::testing::TestParamInfo<StartActionCase>& info) { return std::string(info.param.name); });

// Each size class on the screen it is made for: the test runs again on an X server of its own of
// that size, the frame over the whole screen.
class MainDialogInEachSize : public MainDialogFixture, public ::testing::WithParamInterface<PackCase> {
protected:
    void SetUp() override
    {
        if (!startuptest::OnOwnScreen())
            return;
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        desktop.MainIntrfPos = MAIN_POSITION_CENTRED;
        startOptions = START_OPTION_FULL_SCREEN;
        Start(GetParam().suffix, GetParam().sizeClass);
    }
    // False when the test ends here: no screenshot tools (skipped), or this run only started the
    // one on the class's own screen.
    bool OnItsOwnScreen(const startuptest::ClassScreen& screen)
    {
        if (!startuptest::ScreenshotToolsPresent()) {
            [] { GTEST_SKIP() << "screenshots need Xvfb and ImageMagick's import"; }();
            return false;
        }
        return !startuptest::RanOnItsOwnScreen(screen);
    }
    // The screen once shown says what the test waits for (the frame raised before each look), or
    // the last look after 30; an empty image when a look fails.
    wxImage ShotWhen(const std::function<bool(const wxImage&)>& shown)
    {
        wxImage shot;
        for (int attempt = 0; attempt < 30; ++attempt) {
            DesktopFrame->Raise();
            Settle(60);
            shot = GrabScreen();
            if (!shot.IsOk() || shown(shot))
                break;
        }
        return shot;
    }
};

TEST_P(MainDialogInEachSize, TheScreenShowsTheButtonsGoInItsColourAndFrameAndTheSlots)
{
    const startuptest::ClassScreen screen = startuptest::kClassScreens[GetParam().sizeClass];
    if (!OnItsOwnScreen(screen))
        return;
    ASSERT_EQ(wxGetDisplaySize(), wxSize(screen.width, screen.height));
    ASSERT_EQ(wxDisplayDepth(), 24);
    // The dialog fits its screen and stands in its middle.
    ASSERT_LE(pageSize.x, screen.width);
    ASSERT_LE(pageSize.y, screen.height);
    EXPECT_EQ(DesktopFrame->GetClientSize(), wxSize(screen.width, screen.height));
    EXPECT_EQ(dialog->GetScreenPosition(), wxPoint((screen.width - pageSize.x) / 2, (screen.height - pageSize.y) / 2));
    dialog->FinishShowOpening();
    MouseAway();
    EXPECT_EQ(dialog->GetSize(), pageSize);
    int shown = 0;
    for (wxWindow* child : dialog->GetChildren())
        if (dynamic_cast<CXOwnerDrawButton*>(child) != nullptr && child->IsShown())
            ++shown;
    EXPECT_EQ(shown, MAIN_BUTTON_COUNT);

    const GridPaintTable& paint = TheGridPaintTable();
    CXOwnerDrawButton* go = dialog->Button(IDC_MAIN_GO);
    const wxPoint goAt = go->GetScreenPosition();
    const wxColour goFill = ui::FromColorRef(paint.fill[SHADE_NORMAL][1]);
    const wxColour frame = ui::FromColorRef(paint.frameNormal);
    const wxColour slotFill = ui::FromColorRef(SLOT_FILL_COLOUR);
    const wxImage shot = ShotWhen([&](const wxImage& image) {
        return PixelAt(image, goAt + wxPoint(3, 3)) == goFill && PixelAt(image, goAt - wxPoint(1, 1)) == frame;
    });
    ASSERT_TRUE(shot.IsOk());
    EXPECT_EQ(PixelAt(shot, goAt + wxPoint(3, 3)), goFill);
    EXPECT_EQ(PixelAt(shot, goAt + wxPoint(go->GetSize().x - 4, go->GetSize().y - 4)), goFill);
    EXPECT_EQ(PixelAt(shot, goAt - wxPoint(1, 1)), frame);
    EXPECT_EQ(PixelAt(shot, goAt + wxPoint(go->GetSize().x + 1, go->GetSize().y + 1)), frame);
    // A grey button beside it in its own colour.
    CXOwnerDrawButton* hold = dialog->Button(IDC_MAIN_HOLD);
    EXPECT_EQ(PixelAt(shot, hold->GetScreenPosition() + wxPoint(3, 3)),
              ui::FromColorRef(paint.fill[SHADE_NORMAL][hold->ColourIndex()]));
    // The page header and the strips' panel hold their slots' places.
    for (MainSlot slot : {SLOT_SUB_HEADER, SLOT_SUB_VIEW}) {
        SCOPED_TRACE(slot);
        wxWindow* window = dialog->Slot(slot);
        ASSERT_NE(window, nullptr);
        EXPECT_NE(PixelAt(shot, window->GetScreenPosition() + wxPoint(3, 3)), slotFill);
    }
    // The channel grid and its header are built: they hold their slots' places.
    EXPECT_NE(dynamic_cast<CQZNXChannelView*>(dialog->Slot(SLOT_CHANNEL_GRID)), nullptr);
    EXPECT_NE(dynamic_cast<CQZNXChannelHeader*>(dialog->Slot(SLOT_CHANNEL_HEADER)), nullptr);
    EXPECT_NE(PixelAt(shot, dialog->Slot(SLOT_CHANNEL_GRID)->GetScreenPosition() + wxPoint(3, 3)), slotFill);
    // So are the cue list and its header.
    EXPECT_NE(dynamic_cast<CQZNXCueView*>(dialog->Slot(SLOT_CUE_LIST)), nullptr);
    EXPECT_NE(dynamic_cast<CQZNXCueHeader*>(dialog->Slot(SLOT_CUE_HEADER)), nullptr);
    EXPECT_NE(PixelAt(shot, dialog->Slot(SLOT_CUE_LIST)->GetScreenPosition() + wxPoint(3, 3)), slotFill);
    // So is the status panel, black between its icons.
    ASSERT_NE(dynamic_cast<CQZNXStateView*>(dialog->Slot(SLOT_STATUS_LINE)), nullptr);
    EXPECT_EQ(PixelAt(shot, dialog->Slot(SLOT_STATUS_LINE)->GetScreenPosition() + wxPoint(1, 1)), *wxBLACK);
    // The level editor is built on 1524's place, in scheme 1's dialog colour.
    auto* editor = dynamic_cast<CNXChannelsEditorDialog*>(dialog->Slot(SLOT_LEVEL_EDITOR));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetRect(), dialog->Slot(SLOT_DEVICE_EDITOR)->GetRect());
    const wxColour editorBack = ui::FromColorRef(TheColorBrushTable().At(1, SCHEME_DIALOG).back);
    EXPECT_EQ(PixelAt(shot, editor->GetScreenPosition() + wxPoint(1, 1)), editorBack);
    EXPECT_EQ(PixelAt(shot, editor->GetScreenPosition() + editor->GetSize() - wxSize(2, 2)), editorBack);
}

// A point of the dialog that no child window covers (two pixels clear of each), in screen pixels;
// the dialog's own background shows there.
std::optional<wxPoint> UncoveredPoint(wxWindow* dialog)
{
    const wxSize size = dialog->GetClientSize();
    for (int y = 4; y < size.y - 4; y += 3)
        for (int x = 4; x < size.x - 4; x += 3) {
            bool covered = false;
            for (wxWindow* child : dialog->GetChildren())
                covered = covered || (child->IsShown() && child->GetRect().Inflate(2).Contains(x, y));
            if (!covered)
                return dialog->ClientToScreen(wxPoint(x, y));
        }
    return std::nullopt;
}

TEST_P(MainDialogInEachSize, TheDialogsBackgroundIsTheConsolesDialogColour)
{
    const startuptest::ClassScreen screen = startuptest::kClassScreens[GetParam().sizeClass];
    if (!OnItsOwnScreen(screen))
        return;
    ui::CtlColors colors;
    ASSERT_TRUE(DefaultDialogCtlColor(colors, ui::CTLCOLOR_DLG));
    ASSERT_EQ(colors.back, wxColour(0, 0, 0));
    dialog->FinishShowOpening();
    MouseAway();
    const std::optional<wxPoint> ground = UncoveredPoint(dialog);
    ASSERT_TRUE(ground.has_value());
    const wxImage shot = ShotWhen([&](const wxImage& image) { return PixelAt(image, *ground) == colors.back; });
    ASSERT_TRUE(shot.IsOk());
    EXPECT_EQ(PixelAt(shot, *ground).GetAsString(wxC2S_HTML_SYNTAX), colors.back.GetAsString(wxC2S_HTML_SYNTAX))
        << "at " << ground->x << "," << ground->y;
}

// The part of after that differs from before, outside skip: its bounding box (empty: none).
wxRect ChangedBox(const wxImage& before, const wxImage& after, const wxRect& skip, int rightmost = -1)
{
    int left = after.GetWidth(), top = after.GetHeight(), right = -1, bottom = -1;
    const int width = rightmost < 0 ? after.GetWidth() : std::min(after.GetWidth(), rightmost + 1);
    for (int y = 0; y < after.GetHeight(); ++y)
        for (int x = 0; x < width; ++x)
            if (!skip.Contains(x, y) && PixelAt(before, {x, y}) != PixelAt(after, {x, y})) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? wxRect() : wxRect(wxPoint(left, top), wxPoint(right, bottom));
}

int Distance(const wxColour& a, const wxColour& b)
{
    return std::abs(a.Red() - b.Red()) + std::abs(a.Green() - b.Green()) + std::abs(a.Blue() - b.Blue());
}

// The rows of text of a menu drawn in box: for each, how far its strongest ink stands from the
// menu's ground (the box's commonest colour). Rows of two pixels or less are separators.
std::vector<int> MenuTextRowsInk(const wxImage& shot, const wxRect& box)
{
    std::map<uint32_t, int> counts;
    for (int y = box.y; y <= box.GetBottom(); ++y)
        for (int x = box.x; x <= box.GetRight(); ++x)
            ++counts[PixelAt(shot, {x, y}).GetRGB()];
    const auto commonest = std::max_element(counts.begin(), counts.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; });
    wxColour ground;
    ground.SetRGB(commonest->first);
    std::vector<int> rows;
    int runStart = -1, runInk = 0;
    for (int y = box.y + 2; y <= box.GetBottom() - 1; ++y) {
        int ink = 0;
        for (int x = box.x + 6; x <= box.GetRight() - 6; ++x)
            ink = std::max(ink, Distance(PixelAt(shot, {x, y}), ground));
        if (ink > 90) {
            if (runStart < 0)
                runStart = y, runInk = 0;
            runInk = std::max(runInk, ink);
        } else if (runStart >= 0) {
            if (y - runStart > 2)
                rows.push_back(runInk);
            runStart = -1;
        }
    }
    return rows;
}

// "Shows ..." clicked: its menu opens whole on the screen at the button, one row of text for each
// entry, "Open Partial ..." fainter than every other entry (grey); Escape closes it, choosing
// nothing.
TEST_P(MainDialogInEachSize, AClickOnShowsOpensTheShowMenuWholeWithItsGreyEntry)
{
    const startuptest::ClassScreen screen = startuptest::kClassScreens[GetParam().sizeClass];
    if (!OnItsOwnScreen(screen))
        return;
    dialog->FinishShowOpening();
    MouseAway();
    wxWindow* shows = dialog->FindWindow(IDC_MAIN_SHOWS);
    ASSERT_NE(shows, nullptr);
    const wxRect button = shows->GetScreenRect();
    CXOwnerDrawButton* go = dialog->Button(IDC_MAIN_GO);
    const wxPoint goAt = go->GetScreenPosition();
    const wxColour goFill = ui::FromColorRef(TheGridPaintTable().fill[SHADE_NORMAL][1]);
    const wxImage before =
        ShotWhen([&](const wxImage& image) { return PixelAt(image, goAt + wxPoint(3, 3)) == goFill; });
    ASSERT_TRUE(before.IsOk());

    std::map<std::string, bool> enabled;
    bool opened = false;
    bool closed = false;
    wxImage open;
    wxRect menuBox;
    int looks = 0;
    wxTimer look;
    wxStopWatch lookingFor;
    // Inside the menu's own loop: the screen is looked at until the menu is drawn (bounded in
    // time), then Escape closes it. The timer is one-shot and armed again after each look: a
    // screenshot can take longer than the period under a thread check, and a repeating timer
    // would then keep the toolkit from ever painting the menu.
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        const wxImage shot = GrabScreen();
        // Only what changed up to the menu's right edge, which meets the button's: the status
        // panel's clock and icons to the right change by themselves meanwhile.
        const wxRect box =
            shot.IsOk() ? ChangedBox(before, shot, wxRect(button).Inflate(3), button.GetRight() + 20) : wxRect();
        ++looks;
        if ((box.height > 60 && MenuTextRowsInk(shot, box).size() == 10) || lookingFor.Time() >= 60000) {
            open = shot;
            menuBox = box;
            wxUIActionSimulator().Char(WXK_ESCAPE);
        } else {
            look.StartOnce(100);
        }
    });
    dialog->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
        if (!opened && event.GetMenu() != nullptr) {
            for (const wxMenuItem* item : event.GetMenu()->GetMenuItems())
                if (!item->IsSeparator())
                    enabled[item->GetItemLabelText().utf8_string()] = item->IsEnabled();
            lookingFor.Start();
            look.StartOnce(100);
        }
        opened = true;
        event.Skip();
    });
    dialog->Bind(wxEVT_MENU_CLOSE, [&](wxMenuEvent& event) {
        closed = true;
        event.Skip();
    });
    // A click that reaches the button before it can take it is given again.
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        wxUIActionSimulator sim;
        sim.MouseMove(button.GetPosition() + wxPoint(button.width / 2, button.height / 2));
        Settle(50);
        sim.MouseClick();
        PumpUntil([&] { return opened; }, 5000);
    }
    ASSERT_TRUE(opened) << "the click on Shows opened no menu";
    ASSERT_TRUE(PumpUntil([&] { return closed && !look.IsRunning(); }, 90000)) << "the menu did not close";
    std::map<std::string, bool> expected;
    for (const ShowMenuEntry& entry : dialog->ShowsMenuEntries())
        if (entry.command != 0)
            expected[entry.text] = entry.command != IDM_SHOW_OPEN_PARTIAL;
    EXPECT_EQ(enabled, expected);

    ASSERT_TRUE(open.IsOk());
    ASSERT_GT(menuBox.height, 60) << "no menu on the screen after " << looks << " looks";
    // Whole on the screen, right-aligned with the button, hanging from its bottom or moved up only
    // as far as the screen's bottom edge makes it.
    EXPECT_TRUE(wxRect(0, 0, screen.width, screen.height).Contains(menuBox));
    EXPECT_LE(std::abs(menuBox.GetRight() - button.GetRight()), 20)
        << "menu " << menuBox.x << "," << menuBox.y << " " << menuBox.width << "x" << menuBox.height << ", button "
        << button.x << "," << button.y << " " << button.width << "x" << button.height;
    EXPECT_TRUE(menuBox.y >= button.GetBottom() - 2 || menuBox.GetBottom() >= screen.height - 2)
        << "menu " << menuBox.x << "," << menuBox.y << " " << menuBox.width << "x" << menuBox.height << ", button "
        << button.x << "," << button.y << " " << button.width << "x" << button.height;
    const std::vector<int> rows = MenuTextRowsInk(open, menuBox);
    ASSERT_EQ(rows.size(), 10u) << "rows of text in the menu";
    for (size_t i = 0; i < rows.size(); ++i)
        if (i != 3) {
            EXPECT_LT(rows[3], rows[i]) << "\"Open Partial ...\" is not fainter than entry " << i;
        }
    EXPECT_EQ(MainConsoleContext().Show(), &console->Show()) << "Escape chose an entry";
}

INSTANTIATE_TEST_SUITE_P(Packs, MainDialogInEachSize, ::testing::ValuesIn(kPackCases),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return PackCaseName(info.param); });

// The show life cycle over a folder tree of the test's own, with the show upgrade library loaded as
// the console loads it (the version it checks against from the test's settings store). The show
// dialogs are stood in for by the prompts: each command takes the name the test gives.
class ShowLifeCycle : public MainDialogFixture {
protected:
    static constexpr char VERSION[] = "4.3.5.1";
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        root = tree.Path();
        setenv("BREVANTOR_MACHINE_REG", (root / "machine.reg").c_str(), 1);
        using platform::RegistryStore;
        const char* key = "SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion";
        RegistryStore::AllowMachineWrites(true);
        RegistryStore::CreateKey(platform::RegHive::LocalMachine, key);
        RegistryStore::WriteValue(platform::RegHive::LocalMachine, key, "Version",
                                  platform::RegValue::FromString(VERSION));
        RegistryStore::WriteValue(platform::RegHive::LocalMachine, key, "InstallDirectory",
                                  platform::RegValue::FromString(root.string()));
        std::string error;
        ASSERT_TRUE(LoadShowlift(BuiltLibraryFolder() + "/libShowlift.so", &error)) << error;
        SetupFolderTrees& trees = ConsoleSetupFolders();
        trees = {};
        auto set = [](char* field, const fs::path& folder) {
            fs::create_directories(folder);
            std::snprintf(field, SETUP_PATH_SIZE, "%s", folder.c_str());
        };
        set(trees.SetupFoldersMain.userMainFolder, root);
        set(trees.SetupFoldersMain.showsFolder, Shows());
        set(trees.SetupFoldersMain.systemFolder, root / "System");
        set(trees.SetupFoldersMain.autoSaveFolder, root / "System/AutoSave");
        set(trees.SetupFoldersMain.lastBackupFolder, LastBackup());
        set(trees.SetupFoldersMain.applDataFolder, root / "System/ApplData");
        trees.SetupFoldersAlt = trees.SetupFoldersMain;
        trees.CurrentSetupFolders = &trees.SetupFoldersMain;
        versionText = VERSION;
        programSetup.quitSaveShow = 1;
        ShowNamePrompts prompts;
        prompts.newShowName = [this](std::string& name) { return Take(name); };
        prompts.openShowName = [this](std::string& name) { return Take(name); };
        prompts.saveAsName = [this](std::string& name) { return Take(name); };
        prompts.previousSession = [] { return true; };
        SetShowNamePrompts(prompts);
    }
    void TearDown() override
    {
        MainDialogFixture::TearDown();
        SetShowNamePrompts({});
        UnloadShowlift();
        ConsoleSetupFolders() = {};
        unsetenv("BREVANTOR_MACHINE_REG");
    }
    // The console as it starts with nothing to open: the core's own show let go.
    void StartWithoutAShow()
    {
        Start("ML", 1);
        ASSERT_NE(dialog, nullptr);
        MainConsoleContext().BeginShowChange();
        dialog->CloseShow();
        ASSERT_EQ(Current(), nullptr);
    }
    bool Take(std::string& name)
    {
        if (nextName.empty())
            return false;
        name = nextName;
        return true;
    }
    void Command(int command, const std::string& name = {})
    {
        nextName = name;
        dialog->RunShowsCommand(command);
        nextName.clear();
    }
    fs::path Shows() const { return root / "Shows"; }
    fs::path LastBackup() const { return root / "System/LastBackup"; }
    std::string Title() const { return DesktopFrame->GetTitle().utf8_string(); }
    std::string CurrentName() const
    {
        const SetupFoldersNVX& folders = *ConsoleSetupFolders().CurrentSetupFolders;
        return std::string(FieldView(folders.showName, sizeof folders.showName));
    }
    ShowObject* Current() const { return MainConsoleContext().Show(); }
    bool ErrorShown(const char* text) const
    {
        return std::find(g_boxes.begin(), g_boxes.end(), std::string("error:") + text) != g_boxes.end();
    }
    // A show made as New makes it, and left marked modified.
    void MakeGala()
    {
        Command(IDM_SHOW_NEW, "Gala");
        ASSERT_NE(Current(), nullptr);
        ASSERT_EQ(CurrentName(), "Gala");
        Current()->modified.store(1);
        g_boxes.clear();
    }

    ScratchFolder tree;
    fs::path root;
    std::string nextName;
};

TEST_F(ShowLifeCycle, NewWritesTheEmptyShowAndRunsItWithTheControlsEnabled)
{
    StartWithoutAShow();
    Command(IDM_SHOW_NEW, "Gala");
    EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
    EXPECT_EQ(fs::file_size(Shows() / "Gala.bvw"), 107368u);
    ASSERT_NE(Current(), nullptr);
    EXPECT_EQ(Current(), dialog->OwnShow());
    EXPECT_EQ(Current()->modified.load(), 0);
    EXPECT_EQ(Title().rfind("Brevantor    -    Gala    [ ", 0), 0u) << Title();
    EXPECT_TRUE(dialog->ControlsEnabled());
    EXPECT_FALSE(MainConsoleContext().ShowChangeInProgress());
    EXPECT_EQ(MainConsoleContext().StatusWord.load() & (STATUS_SHOW_FILE_ITEMS | STATUS_DMX_NO_OUTPUT), 0u);
    // Cancelled, nothing changes.
    Command(IDM_SHOW_NEW);
    EXPECT_EQ(CurrentName(), "Gala");
}

// A GoTo word of an unknown type or of no time opens as the default word, written into the file
// at once; a show that opens as it stands is not written.
TEST_F(ShowLifeCycle, OpenRepairsTheGoToWordInTheFileAtOnce)
{
    // Leaving a show writes only the previous-session copy: the show file is the open's alone.
    programSetup.quitSaveShow = 0;
    StartWithoutAShow();
    const struct {
        uint8_t type;
        uint16_t time;
        bool rewritten;
    } rows[] = {{3, 40, true}, {1, 0, true}, {2, 40, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.type) + "/" + std::to_string(row.time));
        Command(IDM_SHOW_NEW, "Gala");
        ASSERT_NE(Current(), nullptr);
        Current()->setup.gotoType = row.type;
        Current()->setup.gotoTime = row.time;
        ASSERT_EQ(WriteShowFile(*Current(), *ConsoleSetupFolders().CurrentSetupFolders), 1);
        const std::vector<uint8_t> before = FileBytes(Shows() / "Gala.bvw");
        Command(IDM_SHOW_OPEN, "Gala");
        ASSERT_NE(Current(), nullptr) << (g_boxes.empty() ? "" : g_boxes.back());
        EXPECT_EQ(Current()->setup.gotoType, row.rewritten ? 0 : row.type);
        EXPECT_EQ(Current()->setup.gotoTime, row.rewritten ? 50 : row.time);
        const std::vector<uint8_t> after = FileBytes(Shows() / "Gala.bvw");
        EXPECT_EQ(after != before, row.rewritten);
        // What the file holds now opens as it stands.
        Command(IDM_SHOW_OPEN, "Gala");
        EXPECT_EQ(FileBytes(Shows() / "Gala.bvw"), after);
    }
}

// An opening that fails leaves no show: the title without one, the controls disabled, the tick
// held; the show menu still offers what needs no show.
TEST_F(ShowLifeCycle, AShowThatCannotBeOpenedLeavesTheConsoleWithoutAShow)
{
    StartWithoutAShow();
    MakeGala();
    const struct {
        const char* name;
        std::function<void()> spoil;
        std::vector<std::string> boxes;
    } rows[] = {
        {"truncated",
         [&] { fs::resize_file(Shows() / "Gala.bvw", fs::file_size(Shows() / "Gala.bvw") / 2); },
         {std::string("error:") + SHOW_OPEN_ERROR}},
        {"another version",
         [&] {
             std::vector<uint8_t> bytes = FileBytes(Shows() / "Gala.bvw");
             const auto at = std::search(bytes.begin(), bytes.end(), VERSION, VERSION + std::strlen(VERSION));
             ASSERT_NE(at, bytes.end());
             std::memcpy(&*at, "2.0.4.5", 7);
             WriteBytes(Shows() / "Gala.bvw", bytes);
         },
         {std::string("error:") + SHOW_VERSION_ERROR, std::string("error:") + SHOW_OPEN_ERROR}},
        {"a folder of the name",
         [&] { fs::create_directories(Shows() / "Folder.bvw"); },
         {std::string("error:") + SHOW_VERSION_ERROR, std::string("error:") + SHOW_OPEN_ERROR}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        programSetup.quitSaveShow = 1;
        Command(IDM_SHOW_NEW, "Gala");
        ASSERT_NE(Current(), nullptr);
        row.spoil();
        g_boxes.clear();
        // Leaving the show writes only the previous-session copy, not over the spoilt file.
        programSetup.quitSaveShow = 0;
        Command(IDM_SHOW_OPEN, std::string(row.name) == std::string("a folder of the name") ? "Folder" : "Gala");
        EXPECT_EQ(g_boxes, row.boxes);
        EXPECT_EQ(Current(), nullptr);
        EXPECT_EQ(Title(), "Brevantor");
        EXPECT_FALSE(dialog->ControlsEnabled());
        EXPECT_TRUE(MainConsoleContext().ShowChangeInProgress());
        for (const ShowMenuEntry& entry : dialog->ShowsMenuEntries())
            if (entry.command != 0) {
                EXPECT_EQ(entry.enabled, entry.command == IDM_SHOW_NEW || entry.command == IDM_SHOW_OPEN ||
                                             entry.command == IDM_SHOW_OPEN_PREVIOUS ||
                                             entry.command == IDM_SHOW_IMPORT_ASCII)
                    << entry.text;
            }
        // Nothing to leave now: the next show comes without a save.
        fs::remove(Shows() / "Gala.bvw");
    }
}

// The show menu's entries as the show and the start option of Windows paths have them.
TEST_F(ShowLifeCycle, TheShowMenuGreysWhatNeedsAShowOrTheMainFolders)
{
    StartWithoutAShow();
    auto enabled = [&] {
        std::string text;
        for (const ShowMenuEntry& entry : dialog->ShowsMenuEntries())
            text += entry.command == 0 ? "|" : (entry.enabled ? "1" : "0");
        return text;
    };
    // New, Open | Previous, Partial | Import, Export | PDF | Backup, Restore | Manager
    EXPECT_EQ(enabled(), "11|10|10|0|00|0");
    MakeGala();
    EXPECT_EQ(enabled(), "11|10|11|1|11|1");
    DesktopFrame->Desktop().StartOptions = START_OPTION_WINDOWS_PATHS;
    EXPECT_EQ(enabled(), "11|10|11|1|00|0");
    DesktopFrame->Desktop().StartOptions = 0;
}

// Leaving a show stops when its save (or the previous-session copy) cannot be written: the show
// stays open and marked modified, its file whole, and nothing new is made.
TEST_F(ShowLifeCycle, LeavingAShowStopsWhenItsSaveFails)
{
    StartWithoutAShow();
    const struct {
        const char* name;
        int32_t quitSaveShow;
        bool showsFolderReadOnly;
        const char* box;
    } rows[] = {
        {"save", 1, true, SHOW_SAVE_ERROR},
        {"previous session", 0, false, SESSION_SAVE_ERROR},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        programSetup.quitSaveShow = 1;
        MakeGala();
        ShowObject* gala = Current();
        const std::vector<uint8_t> before = FileBytes(Shows() / "Gala.bvw");
        programSetup.quitSaveShow = row.quitSaveShow;
        {
            ReadOnlyFolder locked(row.showsFolderReadOnly ? Shows() : LastBackup());
            Command(IDM_SHOW_NEW, "Other");
        }
        EXPECT_TRUE(ErrorShown(row.box));
        EXPECT_EQ(Current(), gala);
        EXPECT_EQ(CurrentName(), "Gala");
        EXPECT_EQ(gala->modified.load(), 1);
        EXPECT_TRUE(dialog->ControlsEnabled());
        EXPECT_EQ(FileBytes(Shows() / "Gala.bvw"), before);
        EXPECT_FALSE(fs::exists(Shows() / "Other.bvw"));
    }
}

// With "Quit : Save Show" off, leaving a show writes the previous-session copy and not its file;
// that copy is what "Open Previous Session ..." brings back, with no file in the shows folder.
TEST_F(ShowLifeCycle, ThePreviousSessionCopyIsWrittenOnLeavingAndOpensAgain)
{
    StartWithoutAShow();
    MakeGala();
    CueRecord cue{};
    cue.number = 1.0f;
    ASSERT_EQ(InsertCue(*Current(), cue), 1);
    const std::vector<uint8_t> before = FileBytes(Shows() / "Gala.bvw");
    programSetup.quitSaveShow = 0;
    Command(IDM_SHOW_NEW, "Other");
    EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
    EXPECT_EQ(FileBytes(Shows() / "Gala.bvw"), before);
    EXPECT_TRUE(fs::exists(LastBackup() / "Gala.bvw"));
    EXPECT_EQ(CurrentName(), "Other");

    fs::remove(Shows() / "Gala.bvw");
    Command(IDM_SHOW_OPEN_PREVIOUS);
    ASSERT_NE(Current(), nullptr) << (g_boxes.empty() ? "" : g_boxes.back());
    EXPECT_EQ(CurrentName(), "Gala");
    EXPECT_EQ(Current()->cueCount.load(), 2);
    EXPECT_EQ(Title(), "Brevantor    -    ");
    EXPECT_EQ(g_boxes, std::vector<std::string>{std::string("quest:") + SAVE_SESSION_QUESTION});
    EXPECT_FALSE(fs::exists(Shows() / "Gala.bvw"));
}

// The main dialog's own console commands, as they reach it.
class ConsoleCommandsSeen : public wxEventFilter {
public:
    ConsoleCommandsSeen() { wxEvtHandler::AddFilter(this); }
    ~ConsoleCommandsSeen() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override
    {
        if (auto* message = dynamic_cast<ui::UiMessageEvent*>(&event);
            message != nullptr && message->Id() == WM_CONSOLE_COMMAND && event.GetEventObject() == ConsoleMainDialog())
            codes.push_back(message->WParam());
        return Event_Skip;
    }
    std::vector<uint64_t> codes;
};

class QuitSteps : public ShowLifeCycle {
protected:
    void SetUp() override
    {
        ShowLifeCycle::SetUp();
        g_quitAnswer = ui::IDCANCEL;
        g_quitChoice = EXIT_ACTION_NONE;
        g_quitAsked = 0;
        g_quitAgainWhileOpen = false;
        g_quitAgainAnswer = -1;
        SetQuitDialogRunner(&AnswerQuitDialog);
        const fs::path network = root / "Network", backup = root / "Backup";
        for (const fs::path& folder : {network, backup})
            fs::create_directories(folder);
        WriteBytes(network / "ArtNetInit.bin", std::vector<uint8_t>(1024, 0x31));
        WriteBytes(network / "sACNInit.bin", std::vector<uint8_t>(900, 0x32));
        SetSystemFileFolders({network.string(), libraryFolder.Path().string(), backup.string()});
    }
    void TearDown() override
    {
        SetQuitDialogRunner(nullptr);
        ShowLifeCycle::TearDown();
    }
    // The library's file as the start-up found it: each quit writes it and lets it go.
    void KeepLibraryPath() { libraryPath = MainConsoleContext().DeviceTemplateLibrary.path; }
    void RestoreLibraryPath() { MainConsoleContext().DeviceTemplateLibrary.path = libraryPath; }

    std::string libraryPath;
};

// Cancel leaves everything as it was: no file written, the show open and played, the exit action
// kept; the Quit button's refusal then refreshes the editor.
TEST_F(QuitSteps, CancelSavesAndClosesNothingAndTheButtonRefreshesTheEditor)
{
    StartWithoutAShow();
    MakeGala();
    const std::vector<uint8_t> before = FileBytes(Shows() / "Gala.bvw");
    DesktopFrame->Desktop().ExitAction = EXIT_ACTION_RESTART;
    ConsoleCommandsSeen seen;
    Click(IDC_MAIN_QUIT);
    EXPECT_TRUE(PumpUntil(
        [&] { return std::count(seen.codes.begin(), seen.codes.end(), CONSOLE_CMD_REFRESH_LEVEL_EDITOR) > 0; }, 5000));
    EXPECT_EQ(g_quitAsked, 1);
    EXPECT_EQ(ConsoleEnd().QuitPosted.load(), 0);
    EXPECT_EQ(DesktopFrame->Desktop().ExitAction, EXIT_ACTION_RESTART);
    EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
    EXPECT_EQ(FileBytes(Shows() / "Gala.bvw"), before);
    EXPECT_FALSE(fs::exists(LastBackup() / "Gala.bvw"));
    EXPECT_NE(Current(), nullptr);
    EXPECT_FALSE(MainConsoleContext().ShowChangeInProgress());
    EXPECT_NE(DesktopFrame, nullptr);
}

// The settings decide the show's save at the quit; the previous-session copy is written at every
// quit. With the dialog's choice recorded, the console ends up without a show, the tick held, and
// a second quit is refused without a dialog.
TEST_F(QuitSteps, TheSettingsDecideTheSaveAndTheConsoleIsLeftReadyToEnd)
{
    const struct {
        const char* name;
        int32_t quitSaveShow, promptSaveShow;
        int32_t modified;
        int answer;  // to the question
        std::vector<std::string> boxes;
        bool showWritten;
    } rows[] = {
        {"no save", 0, 1, 1, 1, {}, false},
        {"saved without a question", 1, 0, 1, 0, {}, true},
        {"modified, No", 1, 1, 1, 0, {std::string("quest:") + SAVE_MODIFIED_QUESTION}, false},
        {"modified, Yes", 1, 1, 1, 1, {std::string("quest:") + SAVE_MODIFIED_QUESTION}, true},
        {"not modified, No", 1, 1, 0, 0, {std::string("quest:") + SAVE_CURRENT_QUESTION}, false},
    };
    StartWithoutAShow();
    KeepLibraryPath();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row quits again on the same dialog.
        ConsoleEnd().QuitPosted.store(0);
        RestoreLibraryPath();
        programSetup.quitSaveShow = 1;
        programSetup.promptSaveShow = 0;
        fs::remove(LastBackup() / "Gala.bvw");
        fs::remove(Shows() / "Gala.bvw");
        MakeGala();
        CueRecord cue{};
        cue.number = 7.0f;
        ASSERT_EQ(InsertCue(*Current(), cue), 1);
        Current()->modified.store(row.modified);
        const std::vector<uint8_t> before = FileBytes(Shows() / "Gala.bvw");
        programSetup.quitSaveShow = row.quitSaveShow;
        programSetup.promptSaveShow = row.promptSaveShow;
        g_questAnswer = row.answer;
        g_quitAnswer = ui::IDOK;
        g_quitChoice = EXIT_ACTION_POWER_OFF;
        g_quitAsked = 0;
        EXPECT_EQ(dialog->Quit(1), 1);
        EXPECT_EQ(g_quitAsked, 1);
        EXPECT_EQ(DesktopFrame->Desktop().ExitAction, EXIT_ACTION_POWER_OFF);
        EXPECT_EQ(g_boxes, row.boxes);
        EXPECT_EQ(FileBytes(Shows() / "Gala.bvw") != before, row.showWritten);
        EXPECT_TRUE(fs::exists(LastBackup() / "Gala.bvw"));
        EXPECT_EQ(ConsoleEnd().QuitPosted.load(), 1);
        EXPECT_TRUE(MainConsoleContext().ShowChangeInProgress());
        EXPECT_EQ(Current(), nullptr);
        EXPECT_EQ(Title(), "Brevantor");
        EXPECT_EQ(MainConsoleContext().SubPageCaption[0], 0);
        EXPECT_EQ(dialog->SubPageChangedMark(), 1);
        // A second request during or after the quit: nothing, no dialog.
        EXPECT_EQ(dialog->Quit(1), 0);
        EXPECT_EQ(dialog->Quit(0), 0);
        EXPECT_EQ(g_quitAsked, 1);
        g_boxes.clear();
    }
}

// The network service's calls as the quit makes them, counted.
int g_remoteCloses = 0, g_networkCloses = 0;

// The remote control, the console network and its status items closed once by the quit, and the
// settings written with the network shown closed; without the network available it is left alone.
TEST_F(QuitSteps, TheQuitClosesTheRemoteControlAndTheNetworkAndWritesItsSettings)
{
    const struct {
        const char* name;
        int32_t available;
        int networkCloses;
        int32_t openAfter;
    } rows[] = {{"network available", 1, 1, 0}, {"no network", 0, 0, 1}};
    StartWithoutAShow();
    KeepLibraryPath();
    NetworkServiceCalls calls;
    calls.isNetworkOpen = [] { return 1; };
    calls.closeNetwork = [] {
        ++g_networkCloses;
        return 1;
    };
    calls.closeRemoteControl = [] {
        ++g_remoteCloses;
        return 1;
    };
    const NetworkServiceCalls* before = MainConsoleContext().networkCalls;
    MainConsoleContext().networkCalls = &calls;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ConsoleEnd().QuitPosted.store(0);
        RestoreLibraryPath();
        g_remoteCloses = g_networkCloses = 0;
        ConsoleNetwork().NetworkAvailable.store(row.available);
        ::NetworkSetup& setup = MainConsoleContext().NetworkSetup;
        setup.networkMode = NETWORK_MODE_ENABLED;
        setup.networkOpen = 1;
        MainConsoleContext().SetStatusBits(STATUS_NET_ON | STATUS_REMOTE_MODE2 | STATUS_AUTOSAVE_ON);
        fs::remove(NetworkSetupPath(networkFolder.Path().string()));
        EXPECT_EQ(dialog->Quit(0), 1);
        EXPECT_EQ(g_remoteCloses, 1);
        EXPECT_EQ(g_networkCloses, row.networkCloses);
        const uint64_t status = MainConsoleContext().StatusWord.load();
        EXPECT_EQ(status & STATUS_REMOTE_ITEMS, 0u);
        EXPECT_EQ((status & STATUS_NET_ON) != 0, row.networkCloses == 0);
        EXPECT_NE(status & STATUS_AUTOSAVE_ON, 0u);
        const std::vector<uint8_t> written = FileBytes(NetworkSetupPath(networkFolder.Path().string()));
        ASSERT_EQ(written.size(), sizeof(::NetworkSetup));
        int32_t open = -1;
        std::memcpy(&open, written.data() + offsetof(::NetworkSetup, networkOpen), sizeof open);
        EXPECT_EQ(open, row.openAfter);
        MainConsoleContext().ClearStatusBits(~uint64_t{0});
    }
    ConsoleNetwork().NetworkAvailable.store(0);
    MainConsoleContext().networkCalls = before;
}

// A quit asked while the quit dialog is open (a key, the frame's close) is refused without a
// second dialog; the first quit then goes on.
TEST_F(QuitSteps, AQuitAskedWhileTheDialogIsOpenIsRefused)
{
    StartWithoutAShow();
    programSetup.quitSaveShow = 0;
    MakeGala();
    g_quitAnswer = ui::IDOK;
    g_quitAgainWhileOpen = true;
    EXPECT_EQ(dialog->Quit(1), 1);
    EXPECT_EQ(g_quitAgainAnswer, 0);
    EXPECT_EQ(g_quitAsked, 1);
    EXPECT_EQ(Current(), nullptr);
}

// A quit without the dialog (the general setup's restart) keeps the exit action its caller set.
TEST_F(QuitSteps, AQuitWithoutTheDialogKeepsTheCallersExitAction)
{
    StartWithoutAShow();
    programSetup.quitSaveShow = 0;
    MakeGala();
    DesktopFrame->Desktop().ExitAction = EXIT_ACTION_RESTART;
    EXPECT_EQ(dialog->Quit(0), 1);
    EXPECT_EQ(g_quitAsked, 0);
    EXPECT_EQ(DesktopFrame->Desktop().ExitAction, EXIT_ACTION_RESTART);
    EXPECT_EQ(Current(), nullptr);
    EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
}

// Auto-save rewrites a modified show once per request while armed; a show already saved, or
// auto-save off, is not written. Each rewrite is one rename over the file.
TEST_F(ShowLifeCycle, AutoSaveRewritesAModifiedShowOnceWhileArmed)
{
    programSetup.autoSave = 1;
    StartWithoutAShow();
    MakeGala();
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, Shows().c_str(), IN_MOVED_TO), 0);
    auto renames = [&] {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + got;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                if (event->len > 0 && std::string(event->name) == "Gala.bvw")
                    ++count;
                at += sizeof(inotify_event) + event->len;
            }
        return count;
    };
    dialog->OnConsoleCommand(CONSOLE_CMD_AUTOSAVE, 0);
    EXPECT_EQ(renames(), 1);
    EXPECT_EQ(Current()->modified.load(), 0);
    Current()->modified.store(1);
    dialog->OnConsoleCommand(CONSOLE_CMD_AUTOSAVE, 0);
    dialog->OnConsoleCommand(CONSOLE_CMD_AUTOSAVE, 0);
    EXPECT_EQ(renames(), 1);
    Current()->modified.store(1);
    MainConsoleContext().AutoSaveArmed.store(0);
    dialog->OnConsoleCommand(CONSOLE_CMD_AUTOSAVE, 0);
    EXPECT_EQ(renames(), 0);
    EXPECT_EQ(Current()->modified.load(), 1);
    EXPECT_EQ(MainConsoleContext().StatusWord.load() & STATUS_AUTOSAVING, 0u);
    close(watch);
}

// The show notifies the status panel: a change marks SAVE and, with auto-save armed, the panel's
// request saves the show silently, which marks it saved again. The panel's menu items lead to
// their setup pages.
TEST_F(ShowLifeCycle, AChangeReachesTheStatusPanelWhoseRequestSavesTheShow)
{
    programSetup.autoSave = 1;
    StartWithoutAShow();
    MakeGala();
    auto* line = dynamic_cast<CQZNXStateView*>(dialog->Slot(SLOT_STATUS_LINE));
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(Current()->notifyWindow.load(), reinterpret_cast<ConsoleWindow>(uintptr_t(ui::HandleOf(line))));
    MainConsoleContext().AutoSaveArmed.store(1);
    ASSERT_TRUE(PostConsoleMessage(Current()->notifyWindow.load(), WM_CONSOLE_COMMAND, CONSOLE_CMD_DATA_CHANGED,
                                   DATA_CHANGED_MODIFIED));
    EXPECT_TRUE(PumpUntil([&] { return Current()->modified.load() == 0; }, 8000)) << "no auto-save came";
    EXPECT_TRUE(PumpUntil([&] { return (MainConsoleContext().StatusWord.load() & STATUS_SHOW_SAVED) != 0; }, 8000));
    EXPECT_EQ(MainConsoleContext().StatusWord.load() & STATUS_SHOW_NOT_SAVED, 0u);
    EXPECT_EQ(dialog->Button(IDC_MAIN_SAVE)->FrameColour(), TheGridPaintTable().frameNormal);
    // Without auto-save the change stays marked, SAVE in its highlight frame.
    MainConsoleContext().AutoSaveArmed.store(0);
    PostConsoleMessage(Current()->notifyWindow.load(), WM_CONSOLE_COMMAND, CONSOLE_CMD_DATA_CHANGED,
                       DATA_CHANGED_MODIFIED);
    EXPECT_TRUE(PumpUntil([&] { return (MainConsoleContext().StatusWord.load() & STATUS_SHOW_NOT_SAVED) != 0; }, 8000));
    EXPECT_EQ(dialog->Button(IDC_MAIN_SAVE)->FrameColour(), TheGridPaintTable().frameHighlighted);

    ::testing::internal::CaptureStderr();
    for (int item : {IDM_STATUS_AUTOSAVE, IDM_STATUS_NETWORK, IDM_STATUS_MIDI, IDM_STATUS_SHOW})
        line->OnRButtonDown(wxPoint(2, 2), item);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    const size_t program = printed.find("slot:setup:1001\n"), network = printed.find("slot:setup:1005\n"),
                 midi = printed.find("slot:setup:1004\n");
    EXPECT_NE(program, std::string::npos) << printed;
    EXPECT_NE(network, std::string::npos) << printed;
    EXPECT_NE(midi, std::string::npos) << printed;
    EXPECT_TRUE(program < network && network < midi) << printed;
    EXPECT_NE(printed.find("SHOW :  Not Saved"), std::string::npos) << printed;
}

// "Save As Version" takes the first free number; loaded, the console goes on with the version.
TEST_F(ShowLifeCycle, SaveAsVersionTakesTheNextFreeNumberUpToNinetyNine)
{
    StartWithoutAShow();
    MakeGala();
    fs::copy_file(Shows() / "Gala.bvw", Shows() / "Gala_[ v01 ].bvw");
    fs::copy_file(Shows() / "Gala.bvw", Shows() / "Gala_[ v02 ].bvw");
    g_questAnswer = 1;
    dialog->RunSaveAsCommand(IDM_SAVE_AS_VERSION);
    EXPECT_EQ(g_boxes,
              std::vector<std::string>{std::string("quest:") + "Spectacle courant enregistr\xe9 comme version  "
                                                               "[ v03 ].\nCharger cette version ?"});
    EXPECT_TRUE(fs::exists(Shows() / "Gala_[ v03 ].bvw"));
    EXPECT_EQ(CurrentName(), "Gala_[ v03 ]");
    EXPECT_EQ(Current()->modified.load(), 0);
    EXPECT_EQ(Title().rfind("Brevantor    -    Gala_[ v03 ]", 0), 0u) << Title();

    Command(IDM_SHOW_NEW, "Full");
    for (int n = 1; n <= 99; ++n) {
        char name[64];
        std::snprintf(name, sizeof name, "Full_[ v%02d ].bvw", n);
        fs::copy_file(Shows() / "Gala.bvw", Shows() / name, fs::copy_options::overwrite_existing);
    }
    g_boxes.clear();
    dialog->RunSaveAsCommand(IDM_SAVE_AS_VERSION);
    EXPECT_EQ(g_boxes, std::vector<std::string>{std::string("error:") + SHOW_COPY_ERROR});
    EXPECT_EQ(CurrentName(), "Full");
}

// SAVE with and without the prompt: the show file replaced whole (a new file renamed over it) or
// not at all; a failed save leaves the old file and the show marked modified.
TEST_F(ShowLifeCycle, SaveWritesTheShowAsThePromptAnswersAndAFailureLosesNothing)
{
    StartWithoutAShow();
    const struct {
        const char* name;
        int32_t prompt;
        int answer;
        bool readOnly;
        bool written;
        std::vector<std::string> boxes;
    } rows[] = {
        {"no prompt", 0, 0, false, true, {}},
        {"prompt, no", 1, 0, false, false, {std::string("quest:") + SAVE_MODIFIED_QUESTION}},
        {"prompt, yes", 1, 1, false, true, {std::string("quest:") + SAVE_MODIFIED_QUESTION}},
        {"no room", 0, 0, true, false, {std::string("error:") + SHOW_SAVE_ERROR}},
    };
    MakeGala();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Current()->modified.store(1);
        programSetup.promptSaveShow = row.prompt;
        g_questAnswer = row.answer;
        g_boxes.clear();
        const std::vector<uint8_t> before = FileBytes(Shows() / "Gala.bvw");
        struct stat was {};
        ASSERT_EQ(stat((Shows() / "Gala.bvw").c_str(), &was), 0);
        {
            std::optional<ReadOnlyFolder> locked;
            if (row.readOnly)
                locked.emplace(Shows());
            Click(IDC_MAIN_SAVE);
        }
        struct stat now {};
        ASSERT_EQ(stat((Shows() / "Gala.bvw").c_str(), &now), 0);
        EXPECT_EQ(now.st_ino != was.st_ino, row.written);
        EXPECT_EQ(g_boxes, row.boxes);
        EXPECT_EQ(Current()->modified.load(), row.written ? 0 : 1);
        if (!row.written) {
            EXPECT_EQ(FileBytes(Shows() / "Gala.bvw"), before);
        }
        EXPECT_EQ(MainConsoleContext().StatusWord.load() & STATUS_SHOW_FILE_ITEMS, 0u);
    }
}

// With Windows file paths, a show chosen in another folder is checked, converted in a folder of
// its own inside the private temporary folder and put back over the chosen file; a show of that
// name in the console's shows folder is not touched, and a file that is no show is left as it was.
// The program's private temporary folder is fixed at its first use, for the whole process: the
// tests' one is a folder of their own, made before that use and removed when the program ends.
class ProcessTempFolder {
public:
    ProcessTempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "bv-maindialog-temp-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
            setenv("BREVANTOR_TEMP_DIR", m_path.c_str(), 1);
        }
    }
    ~ProcessTempFolder()
    {
        std::error_code failed;
        if (!m_path.empty())
            fs::remove_all(m_path, failed);
    }

private:
    fs::path m_path;
};

// What lies below the private temporary folder now.
std::vector<fs::path> PrivateTempEntries()
{
    static ProcessTempFolder own;
    std::vector<fs::path> entries;
    std::error_code none;
    for (const auto& entry : fs::recursive_directory_iterator(platform::PrivateTempFolder(), none))
        entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST_F(ShowLifeCycle, AShowOpenedFromAnotherFolderIsUpgradedInPlaceAndTheShowsFolderIsUntouched)
{
    const std::vector<fs::path> tempBefore = PrivateTempEntries();
    programSetup.quitSaveShow = 0;
    StartWithoutAShow();
    MakeGala();
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    fs::copy_file(Shows() / "Gala.bvw", elsewhere / "Gala.bvw");
    CueRecord cue{};
    cue.number = 1.0f;
    ASSERT_EQ(InsertCue(*Current(), cue), 1);
    ASSERT_EQ(WriteShowFile(*Current(), ConsoleSetupFolders().SetupFoldersMain), 1);
    const std::vector<uint8_t> mainGala = FileBytes(Shows() / "Gala.bvw");
    std::ofstream(elsewhere / "Bad.bvw") << "no show";

    std::string chosen;
    ShowNamePrompts prompts;
    prompts.openFileBox = [&](const std::string&, std::string& path) {
        path = chosen;
        return true;
    };
    SetShowNamePrompts(prompts);
    DesktopFrame->Desktop().StartOptions = START_OPTION_WINDOWS_PATHS;

    chosen = (elsewhere / "Bad.bvw").string();
    g_boxes.clear();
    dialog->RunShowsCommand(IDM_SHOW_OPEN);
    EXPECT_EQ(g_boxes, std::vector<std::string>{std::string("error:") + SHOW_INVALID_ERROR});
    EXPECT_EQ(FileBytes(elsewhere / "Bad.bvw"), std::vector<uint8_t>({'n', 'o', ' ', 's', 'h', 'o', 'w'}));
    EXPECT_EQ(CurrentName(), "Gala");

    chosen = (elsewhere / "Gala.bvw").string();
    g_boxes.clear();
    dialog->RunShowsCommand(IDM_SHOW_OPEN);
    DesktopFrame->Desktop().StartOptions = 0;
    EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
    ASSERT_NE(Current(), nullptr);
    EXPECT_EQ(Current()->cueCount.load(), 1);
    EXPECT_EQ(ConsoleSetupFolders().CurrentSetupFolders, &ConsoleSetupFolders().SetupFoldersAlt);
    EXPECT_EQ(FieldView(ConsoleSetupFolders().SetupFoldersAlt.showsFolder, SETUP_PATH_SIZE), elsewhere.string());
    EXPECT_EQ(FileBytes(Shows() / "Gala.bvw"), mainGala);
    // Nothing of the conversion is left behind.
    EXPECT_EQ(PrivateTempEntries(), tempBefore) << "the conversion left files behind";
    for (const auto& entry : fs::directory_iterator(elsewhere))
        EXPECT_TRUE(entry.path().filename() == "Gala.bvw" || entry.path().filename() == "Bad.bvw") << entry.path();
}

// Runs step on the user-interface loop every 50 ms, also inside a modal loop, until it returns
// true.
class StepWhileModal {
public:
    explicit StepWhileModal(std::function<bool()> step) : m_step(std::move(step))
    {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (!m_busy && !m_done) {
                m_busy = true;
                m_done = m_step();
                m_busy = false;
            }
        });
        m_timer.Start(50);
    }
    bool Done() const { return m_done; }

private:
    std::function<bool()> m_step;
    wxTimer m_timer;
    bool m_busy = false;
    bool m_done = false;
};

std::vector<std::string> g_dialogBoxes;
int RecordDialogBox(const char* text)
{
    g_dialogBoxes.push_back(text);
    return 1;
}

// The shown dialog of a class, null when none.
template <class Dialog> Dialog* ShownOf()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<Dialog*>(window); dialog != nullptr && dialog->IsShown())
            return dialog;
    return nullptr;
}

// "Shows ..." clicked, "New ...", a name typed and Enter: the show of that name is made; the name
// of a show that exists, in another case, is refused by the dialog, which stays until cancelled.
TEST_F(ShowLifeCycle, ANewShowNamedInItsDialogIsMadeAndAnExistingNameKeepsTheDialog)
{
    StartWithoutAShow();
    ShowNamePrompts prompts;
    prompts.chooseFromMenu = [](const std::vector<ShowMenuEntry>& entries) {
        return entries.front().command == IDM_SHOW_NEW && entries.front().enabled ? IDM_SHOW_NEW : 0;
    };
    SetShowNamePrompts(prompts);
    g_dialogBoxes.clear();
    SetShowDialogBoxes({&RecordDialogBox, &RecordDialogBox, &RecordDialogBox});
    auto typeInto = [](const char* text) {
        return [text] {
            CNewShowDialog* box = ShownOf<CNewShowDialog>();
            if (box == nullptr)
                return false;
            auto* field = dynamic_cast<wxTextCtrl*>(box->FindWindow(IDC_NEW_SHOW_NAME));
            if (field == nullptr)
                return false;
            field->SetFocus();
            field->SelectAll();
            wxUIActionSimulator sim;
            sim.Text(text);
            sim.Char(WXK_RETURN);
            return true;
        };
    };
    {
        StepWhileModal step(typeInto("Gala"));
        Click(IDC_MAIN_SHOWS);
        ASSERT_TRUE(PumpUntil([&] { return Current() != nullptr; }, 10000));
        EXPECT_TRUE(step.Done());
    }
    EXPECT_EQ(fs::file_size(Shows() / "Gala.bvw"), 107368u);
    EXPECT_EQ(CurrentName(), "Gala");
    ShowObject* gala = Current();
    {
        StepWhileModal type(typeInto("gala"));
        bool cancelled = false;
        StepWhileModal cancel([&] {
            if (!type.Done() || g_dialogBoxes.empty() || ShownOf<CNewShowDialog>() == nullptr)
                return false;
            wxUIActionSimulator sim;
            sim.Char(WXK_ESCAPE);
            cancelled = true;
            return true;
        });
        Click(IDC_MAIN_SHOWS);
        ASSERT_TRUE(PumpUntil([&] { return cancelled && ShownOf<CNewShowDialog>() == nullptr; }, 10000));
    }
    EXPECT_EQ(g_dialogBoxes, std::vector<std::string>{"Ce spectacle existe d\xe9j\xe0 !\nEntrez un nouveau nom."});
    EXPECT_EQ(Current(), gala);
    EXPECT_EQ(CurrentName(), "Gala");
    SetShowDialogBoxes({});
}

// "Print to PDF ..." of the show menu: the dialog prints the current show into the folder chosen
// and stays until Close; the context's "Show Info ..." opens the information of that show.
TEST_F(ShowLifeCycle, PrintToPdfPrintsTheCurrentShowAndShowInfoOpensForIt)
{
    // The listings go through Panelkit's PDF writer.
    std::string error;
    ASSERT_TRUE(LoadPanelkit(ui::testing::LibraryDir() + "/libPanelkit.so", &error)) << error;
    struct Unload {
        ~Unload() { UnloadPanelkit(); }
    } unload;
    StartWithoutAShow();
    MakeGala();
    const fs::path listings = root / "Listings";
    fs::create_directories(listings);
    ShowNamePrompts prompts;
    prompts.chooseFolder = [&](const std::string&, std::string& folder) {
        folder = listings.string();
        return true;
    };
    SetShowNamePrompts(prompts);
    g_dialogBoxes.clear();
    SetShowDialogBoxes({&RecordDialogBox, &RecordDialogBox, &RecordDialogBox});
    auto press = [](wxWindow* dialog, int id) {
        wxWindow* button = dialog->FindWindow(id);
        if (button == nullptr)
            return false;
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(event);
        return true;
    };
    {
        bool printed = false;
        StepWhileModal step([&] {
            CPrintShowDialog* print = ShownOf<CPrintShowDialog>();
            if (print == nullptr)
                return false;
            if (!printed) {
                printed = press(print, ui::IDOK);
                return false;
            }
            return !g_dialogBoxes.empty() && press(print, ui::IDCANCEL);
        });
        Command(IDM_SHOW_PRINT_PDF);
        EXPECT_TRUE(step.Done());
    }
    EXPECT_EQ(g_dialogBoxes, std::vector<std::string>{"\nImpression termin\xe9"
                                                      "e."});
    EXPECT_TRUE(fs::is_regular_file(listings / "Gala_PRINT_Cues.pdf"));
    EXPECT_STREQ(programSetup.folders[SETUP_FOLDER_PDF], listings.c_str());

    ASSERT_TRUE(MainConsoleContext().OpenShowInfo);
    std::string title;
    {
        StepWhileModal step([&] {
            CShowInfoDialog* info = ShownOf<CShowInfoDialog>();
            if (info == nullptr)
                return false;
            title = info->FindWindow(IDC_SHOW_INFO_NAME)->GetLabel().utf8_string();
            return press(info, ui::IDCANCEL);
        });
        MainConsoleContext().OpenShowInfo(dialog);
        EXPECT_TRUE(step.Done());
    }
    EXPECT_EQ(title, "Gala");
    SetShowNamePrompts({});
    SetShowDialogBoxes({});
}

// Nothing is lost before the views exist: a show with cues, groups, devices, a second current
// page of strips, the four level presets and parked channels and outputs, opened and saved again
// by SAVE, by "Save As ..." and as the previous-session copy, differs from its file only in the
// time of its last use.
TEST_F(ShowLifeCycle, AShowOpenedAndSavedAgainKeepsEveryByteButItsLastUse)
{
    programSetup.quitSaveShow = 0;
    StartWithoutAShow();
    MakeGala();
    ShowObject& show = *Current();
    FillSmallShow(show);
    show.groups[1].levels[7] = 200;
    show.setup.levelPresets = 10 | (20 << 8) | (30 << 16) | (40 << 24);
    ASSERT_EQ(AddMainSubMasterPage(show), 1);
    show.setup.currentSubMasterPage = 2;
    for (int slot = 0; slot < SUBMASTER_STRIPS; ++slot)
        show.subMasterPages[1].slots[slot].levels[slot] = static_cast<uint8_t>(100 + slot);
    show.channelStates[5] = CHF_PARKED;
    // The channels of the two devices carry their mark, as every save from the console writes it.
    show.channelStates[4] = CHF_DEVICE;
    show.channelStates[8] = CHF_DEVICE;
    show.parkLevels[5] = 77;
    show.deviceParkLevels[9] = 66;
    show.devicesState[9] = DEVSTATE_PARKED;
    show.modified.store(0);
    ASSERT_EQ(WriteShowFile(show, *ConsoleSetupFolders().CurrentSetupFolders), 1);
    const std::vector<uint8_t> fixture = FileBytes(Shows() / "Gala.bvw");
    // Where the file keeps the time of its last use: in the show's identity.
    const auto* identity = reinterpret_cast<const uint8_t*>(&show.identity);
    const auto identityAt =
        std::search(fixture.begin(), fixture.end(), identity, identity + offsetof(SysIdent, created));
    ASSERT_NE(identityAt, fixture.end());
    const size_t usedOffset = static_cast<size_t>(identityAt - fixture.begin()) + offsetof(SysIdent, lastUsed);
    // The show object goes with the first reopening: what is compared is kept from it here.
    const int32_t presets = show.setup.levelPresets;

    auto onlyLastUseDiffers = [&](const fs::path& file) {
        const std::vector<uint8_t> saved = FileBytes(file);
        ASSERT_EQ(saved.size(), fixture.size()) << file;
        for (size_t i = 0; i < saved.size(); ++i)
            if (saved[i] != fixture[i]) {
                EXPECT_TRUE(i >= usedOffset && i < usedOffset + sizeof(SystemTime))
                    << file << " differs at " << i << ": " << int(fixture[i]) << " now " << int(saved[i]);
            }
    };
    auto reopen = [&] {
        g_boxes.clear();
        Command(IDM_SHOW_OPEN, "Gala");
        ASSERT_NE(Current(), nullptr) << (g_boxes.empty() ? "" : g_boxes.back());
        EXPECT_EQ(Current()->setup.levelPresets, presets);
    };
    {
        SCOPED_TRACE("SAVE");
        reopen();
        Click(IDC_MAIN_SAVE);
        EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
        onlyLastUseDiffers(Shows() / "Gala.bvw");
        WriteBytes(Shows() / "Gala.bvw", fixture);
    }
    {
        SCOPED_TRACE("Save As");
        reopen();
        ShowNamePrompts prompts;
        prompts.saveAsName = [](std::string& name) {
            name = "Gala copy";
            return true;
        };
        SetShowNamePrompts(prompts);
        g_questAnswer = 1;
        dialog->RunSaveAsCommand(IDM_SAVE_AS);
        g_questAnswer = 0;
        EXPECT_EQ(CurrentName(), "Gala copy");
        // The copy carries its own name; reopened, it saves as the original did.
        nextName.clear();
        ShowNamePrompts open;
        open.openShowName = [](std::string& name) {
            name = "Gala copy";
            return true;
        };
        SetShowNamePrompts(open);
        dialog->RunShowsCommand(IDM_SHOW_OPEN);
        ASSERT_NE(Current(), nullptr);
        EXPECT_EQ(Current()->setup.levelPresets, presets);
        EXPECT_EQ(Current()->subMasterPages[1].slots[3].levels[3], 103);
        EXPECT_EQ(Current()->parkLevels[5], 77);
    }
    {
        SCOPED_TRACE("previous session");
        ShowNamePrompts open;
        open.openShowName = [](std::string& name) {
            name = "Gala";
            return true;
        };
        SetShowNamePrompts(open);
        dialog->RunShowsCommand(IDM_SHOW_OPEN);
        ASSERT_NE(Current(), nullptr);
        // Leaving it with "Quit : Save Show" off writes the previous-session copy, not its file.
        dialog->RunShowsCommand(IDM_SHOW_OPEN);
        onlyLastUseDiffers(LastBackup() / "Gala.bvw");
        EXPECT_EQ(FileBytes(Shows() / "Gala.bvw"), fixture);
    }
}

// A full disk under the shows folder: a tmpfs mounted over it in a mount namespace of this
// thread's own (the save runs on it), filled up. SAVE fails and loses nothing; "New ..." stops
// with the show still open.
TEST_F(ShowLifeCycle, OnAFullShowsFolderSaveFailsAndNewStopsWithTheShowStillOpen)
{
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace can be made here";
    ASSERT_EQ(mount("tmpfs", Shows().c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
    struct Unmount {
        fs::path at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{Shows()};
    StartWithoutAShow();
    MakeGala();
    ShowObject* gala = Current();
    {
        std::ofstream filler(Shows() / "filler", std::ios::binary);
        const std::vector<char> block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }
    const std::vector<uint8_t> before = FileBytes(Shows() / "Gala.bvw");
    Click(IDC_MAIN_SAVE);
    EXPECT_EQ(g_boxes, std::vector<std::string>{std::string("error:") + SHOW_SAVE_ERROR});
    EXPECT_EQ(FileBytes(Shows() / "Gala.bvw"), before);
    EXPECT_EQ(gala->modified.load(), 1);

    g_boxes.clear();
    Command(IDM_SHOW_NEW, "Other");
    EXPECT_EQ(g_boxes, std::vector<std::string>{std::string("error:") + SHOW_SAVE_ERROR});
    EXPECT_EQ(Current(), gala);
    EXPECT_EQ(CurrentName(), "Gala");
    EXPECT_EQ(FileBytes(Shows() / "Gala.bvw"), before);
    EXPECT_FALSE(fs::exists(Shows() / "Other.bvw"));
}

// Two hundred show changes, New and Open in turn, against the running tick and a GO fade on each
// show: every change ends with its show attached and played from its start.
TEST_F(ShowLifeCycle, TwoHundredNewAndOpenChangesAgainstTheRunningTickLeaveAConsistentShow)
{
    programSetup.quitSaveShow = 0;
    StartWithoutAShow();
    MakeGala();
    CueRecord cue{};
    cue.number = 1.0f;
    cue.levels[0] = 255;
    ASSERT_EQ(InsertCue(*Current(), cue), 1);
    ASSERT_EQ(WriteShowFile(*Current(), *ConsoleSetupFolders().CurrentSetupFolders), 1);
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        if (i % 2 == 0)
            Command(IDM_SHOW_OPEN, "Gala");
        else
            Command(IDM_SHOW_NEW, "Other");
        ASSERT_NE(Current(), nullptr) << (g_boxes.empty() ? "" : g_boxes.back());
        ASSERT_FALSE(MainConsoleContext().ShowChangeInProgress());
        ASSERT_EQ(Current()->cueCount.load(), i % 2 == 0 ? 2 : 1);
        ASSERT_EQ(MainConsoleContext().transport->Show(), Current());
        if (i % 2 == 0)
            MainConsoleContext().transport->OnGo();
        ui::PumpEvents(2);
    }
    EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
}

// With an editor window open over the console, New and Open only ask for it to be closed.
TEST_F(ShowLifeCycle, NewAndOpenAskForTheEditorWindowsToBeClosedFirst)
{
    StartWithoutAShow();
    MakeGala();
    ShowObject* gala = Current();
    ASSERT_NE(dialog->OpenPopup(POPUP_CHRONO), nullptr);
    for (int command : {IDM_SHOW_NEW, IDM_SHOW_OPEN}) {
        SCOPED_TRACE(command);
        g_boxes.clear();
        Command(command, "Other");
        EXPECT_EQ(g_boxes, std::vector<std::string>{std::string("error:") + EDITORS_OPEN_WARNING});
        EXPECT_EQ(Current(), gala);
    }
    EXPECT_FALSE(fs::exists(Shows() / "Other.bvw"));
}

// A show received from another console replaces the current one without a question or a save;
// one that cannot be opened leaves no show.
TEST_F(ShowLifeCycle, AReceivedShowReplacesTheCurrentOneWithoutSavingIt)
{
    StartWithoutAShow();
    Command(IDM_SHOW_NEW, "Other");
    MakeGala();
    programSetup.promptSaveShow = 1;
    const std::vector<uint8_t> gala = FileBytes(Shows() / "Gala.bvw");
    EXPECT_EQ(dialog->OpenReceivedShow("Other"), 1);
    EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
    EXPECT_EQ(CurrentName(), "Other");
    EXPECT_EQ(FileBytes(Shows() / "Gala.bvw"), gala);
    EXPECT_FALSE(fs::exists(LastBackup() / "Gala.bvw"));
    EXPECT_EQ(dialog->OpenReceivedShow("Missing"), 0);
    EXPECT_EQ(g_boxes.back(), std::string("error:") + SHOW_OPEN_ERROR);
    EXPECT_EQ(Current(), nullptr);
}

// Start action 2 with a previous-session copy: the show it holds opens with its cues, named as
// the copy names it, the controls enabled.
TEST_F(ShowLifeCycle, StartActionTwoReopensThePreviousSessionWithItsCues)
{
    // The copy as a previous session of this version left it.
    std::unique_ptr<ShowObject> session = showfile_test::MakeEmptyShow();
    CueRecord cue{};
    cue.number = 1.0f;
    ASSERT_EQ(InsertCue(*session, cue), 1);
    std::snprintf(session->identity.ident, sizeof session->identity.ident, "%s", SYSIDENT_SHOW);
    std::snprintf(session->identity.versionText, sizeof session->identity.versionText, "%s", VERSION);
    std::snprintf(session->versionText, sizeof session->versionText, "%s", VERSION);
    std::snprintf(session->identity.showName, sizeof session->identity.showName, "%s", "Gala");
    SetupFoldersNVX folders = ConsoleSetupFolders().SetupFoldersMain;
    ASSERT_TRUE(BuildShowPaths("Gala", folders));
    session->setup = DefaultSetupShow();
    ASSERT_EQ(WriteLastBackup(*session, folders), 1);
    DetachShowTables(*session);
    LastBackupInfo info{};
    ASSERT_EQ(ReadLastBackupInfo(folders, info), 1);
    ASSERT_STREQ(info.showName, "Gala");
    ASSERT_EQ(ShowliftVerifyShowVersion((LastBackup() / "Gala.bvw").c_str()), 1);

    programSetup.startAction = START_ACTION_LAST_SESSION;
    std::snprintf(programSetup.folders[SETUP_FOLDER_LAST_SHOW_NAME], PROGRAM_SETUP_PATH_SIZE, "%s", "Gala");
    Start("ML", 1);
    ASSERT_TRUE(PumpUntil([&] { return MainConsoleContext().StartupShowDone.load() == 1; }, 10000))
        << (g_boxes.empty() ? "" : g_boxes.back());
    EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
    ASSERT_NE(Current(), nullptr);
    EXPECT_EQ(Current()->cueCount.load(), 2);
    EXPECT_EQ(CurrentName(), "Gala");
    EXPECT_TRUE(dialog->ControlsEnabled());
}

// A name that comes from the network passes the show-name rules before it names a file: a show
// outside the shows folder, or a device name, is never opened.
TEST_F(ShowLifeCycle, AReceivedNameThatFailsTheNameRulesOpensNothing)
{
    StartWithoutAShow();
    MakeGala();
    fs::copy_file(Shows() / "Gala.bvw", root / "Escape.bvw");
    fs::copy_file(Shows() / "Gala.bvw", Shows() / "COM1.bvw");
    for (const char* name : {"../Escape", "COM1", "Gala/", " Gala"}) {
        SCOPED_TRACE(name);
        Command(IDM_SHOW_OPEN, "Gala");
        ASSERT_NE(Current(), nullptr);
        g_boxes.clear();
        EXPECT_EQ(dialog->OpenReceivedShow(name), 0);
        EXPECT_EQ(g_boxes, (std::vector<std::string>{std::string("error:") + SHOW_VERSION_ERROR,
                                                     std::string("error:") + SHOW_OPEN_ERROR}));
        EXPECT_EQ(Current(), nullptr);
    }
}

}  // namespace

// "Solo on Xout" of the show opened is the one a held solo acts by; a new show brings its own
// default, never the setting of the show left.
TEST_F(ShowLifeCycle, TheOpenedShowsSoloOnXoutIsTheLiveOneAndANewShowBringsItsDefault)
{
    programSetup.quitSaveShow = 0;
    StartWithoutAShow();
    LiveOutputState& live = console->Live();
    Command(IDM_SHOW_NEW, "Gala");
    ASSERT_NE(Current(), nullptr);
    const int32_t newDefault = Current()->setup.soloOnXout;
    EXPECT_EQ(live.soloOnXout.load(), newDefault);
    const struct {
        int32_t stored;
    } rows[] = {{1}, {0}, {7}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        Current()->setup.soloOnXout = row.stored;
        ASSERT_EQ(WriteShowFile(*Current(), *ConsoleSetupFolders().CurrentSetupFolders), 1);
        live.soloOnXout.store(row.stored == 0 ? 1 : 0);
        Command(IDM_SHOW_OPEN, "Gala");
        ASSERT_NE(Current(), nullptr) << (g_boxes.empty() ? "" : g_boxes.back());
        EXPECT_EQ(live.soloOnXout.load(), row.stored);
    }
    Command(IDM_SHOW_NEW, "Other");
    ASSERT_NE(Current(), nullptr);
    EXPECT_EQ(live.soloOnXout.load(), newDefault);
}

namespace {
std::atomic<int> g_previewSteps{0};
void CountPreviewStep(void*)
{
    g_previewSteps.fetch_add(1);
}
}  // namespace

// The effect editor's preview, stepped by the tick while on, stops with the show it previews.
TEST_F(ShowLifeCycle, ClosingTheShowStopsTheTickSteppingTheEffectPreview)
{
    programSetup.quitSaveShow = 0;
    StartWithoutAShow();
    Command(IDM_SHOW_NEW, "Gala");
    ASSERT_NE(Current(), nullptr);
    // The console's own clock thread runs the ticks.
    PlaybackClock& clock = console->Clock();
    g_previewSteps.store(0);
    clock.hooks.effectTestRun = &CountPreviewStep;
    clock.effectTestRunOn.store(1);
    EXPECT_TRUE(PumpUntil([] { return g_previewSteps.load() > 0; }, 10000)) << "the tick never stepped the preview";
    Command(IDM_SHOW_NEW, "Other");
    ASSERT_NE(Current(), nullptr);
    EXPECT_EQ(clock.effectTestRunOn.load(), 0);
    const int atClose = g_previewSteps.load();
    const uint64_t ticks = clock.ticksRun.load();
    EXPECT_TRUE(PumpUntil([&] { return clock.ticksRun.load() >= ticks + 3; }, 10000));
    EXPECT_EQ(g_previewSteps.load(), atClose) << "the preview stepped after its show was closed";
    clock.hooks.effectTestRun = nullptr;
}

// With Windows file paths the boxes start in the remembered folder; the folder a box chose is the
// one the next box starts in (and the program settings keep); a remembered folder that went
// starts them in the Documents folder.
TEST_F(ShowLifeCycle, TheWindowsFileBoxesStartInTheFolderLastChosen)
{
    programSetup.quitSaveShow = 0;
    StartWithoutAShow();
    const fs::path remembered = root / "remembered";
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(remembered);
    fs::create_directories(elsewhere);
    std::snprintf(ConsoleSetupFolders().SetupFoldersAlt.showsFolder, SETUP_PATH_SIZE, "%s", remembered.c_str());
    std::vector<std::string> starts;
    std::string chosen;
    ShowNamePrompts prompts;
    prompts.saveFileBox = prompts.openFileBox = [&](const std::string& start, std::string& path) {
        starts.push_back(start);
        path = chosen;
        return !chosen.empty();
    };
    SetShowNamePrompts(prompts);
    DesktopFrame->Desktop().StartOptions = START_OPTION_WINDOWS_PATHS;

    chosen = (elsewhere / "Gala.bvw").string();
    dialog->RunShowsCommand(IDM_SHOW_NEW);
    ASSERT_NE(Current(), nullptr) << (g_boxes.empty() ? "" : g_boxes.back());
    EXPECT_TRUE(fs::exists(elsewhere / "Gala.bvw"));
    chosen.clear();
    dialog->RunShowsCommand(IDM_SHOW_OPEN);
    dialog->RunShowsCommand(IDM_SHOW_NEW);
    fs::remove_all(elsewhere);
    dialog->RunShowsCommand(IDM_SHOW_OPEN);
    DesktopFrame->Desktop().StartOptions = 0;
    EXPECT_EQ(starts, (std::vector<std::string>{remembered.string(), elsewhere.string(), elsewhere.string(),
                                                platform::UserDocumentsFolder()}));
    EXPECT_EQ(FieldView(ConsoleSetupFolders().SetupFoldersAlt.showsFolder, SETUP_PATH_SIZE), elsewhere.string());
}

// A show of an older version chosen in the Windows open box: converted, put back over the chosen
// file, opened; the show of its name in the main shows folder keeps every byte.
TEST_F(ShowLifeCycle, AnOlderShowChosenInTheWindowsBoxIsUpgradedInPlaceAndOpens)
{
    const std::vector<fs::path> tempBefore = PrivateTempEntries();
    programSetup.quitSaveShow = 0;
    StartWithoutAShow();
    MakeGala();
    const std::vector<uint8_t> mainGala = FileBytes(Shows() / "Gala.bvw");
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path older = elsewhere / "Gala.bvw";
    upgrade_test::ShowSpec spec;
    spec.version = "3.0.5.1";
    spec.counts = {{"Cues", 2}, {"DmxDevices", 0}, {"DevicePalettes", 0}, {"VirtualSeqs", 1}};
    upgrade_test::WriteShowFile(older.string(), upgrade_test::LAYOUT_3051, spec);
    ASSERT_NE(ShowliftVerifyShowVersion(older.c_str()), 1) << "the fixture is of this version already";

    ShowNamePrompts prompts;
    prompts.openFileBox = [&](const std::string&, std::string& path) {
        path = older.string();
        return true;
    };
    SetShowNamePrompts(prompts);
    DesktopFrame->Desktop().StartOptions = START_OPTION_WINDOWS_PATHS;
    dialog->RunShowsCommand(IDM_SHOW_OPEN);
    DesktopFrame->Desktop().StartOptions = 0;
    EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
    EXPECT_EQ(ShowliftVerifyShowVersion(older.c_str()), 1);
    ASSERT_NE(Current(), nullptr);
    EXPECT_EQ(Current()->cueCount.load(), 2);
    EXPECT_EQ(std::string(FieldView(Current()->identity.versionText, sizeof Current()->identity.versionText)), VERSION);
    EXPECT_EQ(FieldView(ConsoleSetupFolders().SetupFoldersAlt.showsFolder, SETUP_PATH_SIZE), elsewhere.string());
    EXPECT_EQ(FileBytes(Shows() / "Gala.bvw"), mainGala);
    EXPECT_EQ(PrivateTempEntries(), tempBefore) << "the conversion left files behind";
}

namespace {

// The patch editor from the main dialog, with an AutoSave folder of the test's own.
class MainDialogPatch : public MainDialogTest {
protected:
    void SetUp() override
    {
        MainDialogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        SetupFolderTrees& trees = ConsoleSetupFolders();
        trees = {};
        std::snprintf(trees.SetupFoldersMain.autoSaveFolder, SETUP_PATH_SIZE, "%s", autoSave.Path().c_str());
        trees.CurrentSetupFolders = &trees.SetupFoldersMain;
        dialog->FinishShowOpening();
        Settle(50);
    }
    void TearDown() override
    {
        ConsoleSetupFolders() = {};
        MainDialogTest::TearDown();
    }
    static CPatchDialog* OpenEditor()
    {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* editor = dynamic_cast<CPatchDialog*>(window); editor && editor->IsShownOnScreen())
                return editor;
        return nullptr;
    }
    // What the editor showed while it was open, read from a timer inside its modal loop; then it
    // is closed with Escape (again, should a key not land).
    struct Seen {
        bool opened = false;
        wxPoint centre;
        int currentChannel = -2;
        uintmax_t backupBytes = 0;
        bool devicesEqual = false;
    };
    void WatchEditor(Seen& seen)
    {
        watch.SetCallback([this, &seen] {
            CPatchDialog* editor = OpenEditor();
            if (!editor)
                return;
            if (!seen.opened) {
                seen.opened = true;
                seen.centre = editor->GetScreenRect().GetPosition() + editor->GetSize() / 2;
                seen.currentChannel = editor->Model().CurrentChannel();
                std::error_code error;
                seen.backupBytes = fs::file_size(editor->BackupPath(), error);
                seen.devicesEqual =
                    FileBytes(editor->BackupPath()) ==
                    std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(Show().devices),
                                         reinterpret_cast<const uint8_t*>(Show().devices) + DEVICE_PATCH_BACKUP_BYTES);
            }
            std::system(
                ("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(editor)) + " 2>/dev/null").c_str());
            wxUIActionSimulator().Char(WXK_ESCAPE);
        });
        watch.StartEvery(200);
    }
    ScratchFolder autoSave;
    ui::CallbackTimer watch;
};

TEST_F(MainDialogPatch, ThePatchButtonOpensTheEditorCentredAndItsCloseLeavesNothingBehind)
{
    if (!ui::testing::ProgramOnPath("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    Show().modified.store(0);
    Seen seen;
    WatchEditor(seen);
    ::testing::internal::CaptureStderr();
    Click(IDC_MAIN_PATCH);
    EXPECT_TRUE(PumpUntil([&] { return seen.opened && OpenEditor() == nullptr; }, 20000));
    watch.Stop();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(seen.opened);
    const wxPoint mainCentre = dialog->GetScreenRect().GetPosition() + dialog->GetSize() / 2;
    EXPECT_LE(std::abs(seen.centre.x - mainCentre.x), 2);
    EXPECT_LE(std::abs(seen.centre.y - mainCentre.y), 2);
    EXPECT_EQ(seen.backupBytes, DEVICE_PATCH_BACKUP_BYTES);
    EXPECT_TRUE(seen.devicesEqual);
    EXPECT_FALSE(fs::exists(autoSave.Path() / DEVICE_PATCH_BACKUP_NAME));
    EXPECT_EQ(Show().modified.load(), 0);  // nothing changed: no modification
    EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
    EXPECT_NE(printed.find("patch:closed\n"), std::string::npos) << printed;

    // The channel grid's menu opens it at a channel.
    Seen atChannel;
    WatchEditor(atChannel);
    dialog->CallAfter([this] { dialog->OpenPatchDialog(139); });
    EXPECT_TRUE(PumpUntil([&] { return atChannel.opened && OpenEditor() == nullptr; }, 20000));
    watch.Stop();
    EXPECT_EQ(atChannel.currentChannel, 139);
}

TEST_F(MainDialogPatch, WhileATransferRunsTheEditorIsRefused)
{
    Click(IDC_MAIN_GO);
    ASSERT_EQ(State(), TRANSPORT_GO);
    Click(IDC_MAIN_PATCH);
    Click(IDC_MAIN_HOLD);
    ASSERT_EQ(State(), TRANSPORT_GO | TRANSPORT_PAUSED);
    Click(IDC_MAIN_PATCH);
    EXPECT_EQ(OpenEditor(), nullptr);
    EXPECT_FALSE(fs::exists(autoSave.Path() / DEVICE_PATCH_BACKUP_NAME));
    const std::vector<std::string> twice(2, "error:\nFonction indisponible pendant un transfert.");
    EXPECT_EQ(g_boxes, twice);
}

TEST_F(MainDialogPatch, AnUnwritableAutoSaveFolderGivesTheBackupErrorAndNoEditor)
{
    std::snprintf(ConsoleSetupFolders().SetupFoldersMain.autoSaveFolder, SETUP_PATH_SIZE, "%s",
                  (autoSave.Path() / "missing").c_str());
    Click(IDC_MAIN_PATCH);
    EXPECT_EQ(OpenEditor(), nullptr);
    EXPECT_EQ(g_boxes, std::vector<std::string>{"error:Erreur.\nBackup current DevicesPatch."});
}

// "Devices" runs the template library dialog modally over the main dialog (no slot line), with the
// console's keys off while it is open and back after; Escape closes it (again, should a key not
// land).
TEST_F(MainDialogTest, TheDevicesButtonRunsTheTemplateLibraryDialog)
{
    if (!ui::testing::ProgramOnPath("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    dialog->FinishShowOpening();
    Settle(50);
    auto openDialog = []() -> wxDialog* {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(window);
                d && d->IsShownOnScreen() && d->GetTitle() == "Device Personality / Template Editor")
                return d;
        return nullptr;
    };
    bool opened = false;
    bool keysWhileOpen = true;
    ui::CallbackTimer watch([&] {
        wxDialog* templates = openDialog();
        if (!templates)
            return;
        if (!opened) {
            opened = true;
            keysWhileOpen = MainConsoleContext().ConsoleKeysEnabled.load();
        }
        std::system(
            ("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(templates)) + " 2>/dev/null").c_str());
        wxUIActionSimulator().Char(WXK_ESCAPE);
    });
    watch.StartEvery(200);
    ::testing::internal::CaptureStderr();
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        Click(IDC_MAIN_DEVICES);
        PumpUntil([&] { return opened; }, 5000);
    }
    EXPECT_TRUE(PumpUntil([&] { return opened && openDialog() == nullptr; }, 20000));
    watch.Stop();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(opened);
    EXPECT_FALSE(keysWhileOpen);
    EXPECT_TRUE(MainConsoleContext().ConsoleKeysEnabled.load());
    EXPECT_EQ(printed.find("slot:button:1249"), std::string::npos) << printed;
}

// "Palettes ..." runs the device palettes sheet modally (no slot line) on the empty page, with the
// console's keys and the automatic save off while it is open and back after; Escape closes it.
TEST_F(MainDialogTest, ThePalettesButtonRunsTheDevicePalettesSheet)
{
    if (!ui::testing::ProgramOnPath("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    dialog->FinishShowOpening();
    Settle(50);
    auto openSheet = []() -> wxDialog* {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(window);
                d && d->IsShownOnScreen() && d->GetTitle() == "Device Palettes")
                return d;
        return nullptr;
    };
    bool opened = false;
    bool keysWhileOpen = true;
    int32_t autoSaveWhileOpen = -1;
    // One shot, re-armed at the end of its handler: a slow focus never piles up its ticks.
    ui::CallbackTimer watch;
    watch.SetCallback([&] {
        if (wxDialog* sheet = openSheet()) {
            if (!opened) {
                opened = true;
                keysWhileOpen = MainConsoleContext().ConsoleKeysEnabled.load();
                autoSaveWhileOpen = MainConsoleContext().AutoSaveArmed.load();
            }
            std::system(
                ("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(sheet)) + " 2>/dev/null").c_str());
            wxUIActionSimulator().Char(WXK_ESCAPE);
        }
        watch.StartOnce(200);
    });
    watch.StartOnce(200);
    ::testing::internal::CaptureStderr();
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        Click(IDC_MAIN_PALETTES);
        PumpUntil([&] { return opened; }, 5000);
    }
    EXPECT_TRUE(PumpUntil([&] { return opened && openSheet() == nullptr; }, 20000));
    watch.Stop();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(opened);
    EXPECT_FALSE(keysWhileOpen);
    EXPECT_EQ(autoSaveWhileOpen, 0);
    EXPECT_TRUE(MainConsoleContext().ConsoleKeysEnabled.load());
    EXPECT_EQ(MainConsoleContext().AutoSaveArmed.load(), MainConsoleContext().AutoSaveEnabled);
    EXPECT_EQ(printed.find("slot:button:1033"), std::string::npos) << printed;
}

}  // namespace

namespace {

// The channel grid as the dialog sees it: its three fields, each operation it was asked for, and
// the level routines as the grid's layer runs them.
class RecordingGrid : public ChannelGridLink {
public:
    explicit RecordingGrid(LiveOutputState& live) : m_live(live) {}
    int CursorChannel() const override { return cursor; }
    void SetCursorChannel(int channel) override { cursor = channel; }
    int PageStart() const override { return pageStart; }
    void SetPageStart(int start) override { pageStart = start; }
    bool LayerMode() const override { return layerMode; }
    void SelectChannelRange(int channel) override { calls.push_back("range:" + std::to_string(channel)); }
    void SelectChannelsWithLevel() override { calls.push_back("with-level"); }
    void ClearSelectionAndLevels() override { calls.push_back("clear"); }
    void SelectGroup(const GroupRecord& group, int add) override { Group("select", group, add); }
    void LoadGroupLevels(const GroupRecord& group, int add) override { Group("load", group, add); }
    void SetLayerMode(int mode) override { calls.push_back("layer:" + std::to_string(mode)); }
    void ShowLastSelected() override { calls.push_back("last"); }
    void ClearCueText() override { calls.push_back("cue-text"); }
    void ShowCueText(const float* number, int which) override
    {
        char text[32];
        if (number != nullptr)
            std::snprintf(text, sizeof text, "%d:%g", which, *number);
        else
            std::snprintf(text, sizeof text, "%d:none", which);
        cueTexts.push_back(text);
    }
    void ShowEditTarget(int code) override { target = code; }
    void DrawModeCell() override { calls.push_back("mode-cell"); }
    void ShowModes(int effect, int check, int bal) override
    {
        calls.push_back("modes:" + std::to_string(effect) + std::to_string(check) + std::to_string(bal));
    }
    void FindSelectionLevelExtremes() override { ++extremes; }
    void ClearEditLevels() override { maindialog::test::ClearEditLayerAsTheGridDoes(m_live); }
    int SetSelectedChannelsCapture(int park) override
    {
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            if ((m_live.channelFlags[c].load() & (CHF_SELECTED | CHF_DEVICE)) == (CHF_SELECTED | CHF_DEVICE))
                return 0;
        for (int c = 0; c < CONSOLE_CHANNELS; ++c) {
            if ((m_live.channelFlags[c].load() & CHF_SELECTED) == 0)
                continue;
            if (park != 0)
                m_live.channelFlags[c].fetch_or(CHF_PARKED);
            else
                m_live.channelFlags[c].fetch_and(~CHF_PARKED);
            m_live.parkLevels[c] = park != 0 ? m_live.channelLevels[c] : 0;
            m_live.channelFlags[c].fetch_and(~CHF_SELECTED);
        }
        return 1;
    }

    int cursor = -1;
    int pageStart = 0;
    bool layerMode = false;
    int extremes = 0;
    int target = 0;
    std::vector<std::string> calls;
    std::vector<std::string> cueTexts;

private:
    void Group(const char* what, const GroupRecord& group, int add)
    {
        std::string members;
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            if (group.members[c] & 0x1)
                members += " " + std::to_string(c) + "@" + std::to_string(group.levels[c]);
        calls.push_back(std::string(what) + ":" + std::to_string(add) + members);
    }
    LiveOutputState& m_live;
};

int g_outputsRuns = 0;

class MainDialogChannels : public MainDialogTest {
protected:
    void SetUp() override
    {
        MainDialogTest::SetUp();
        if (IsSkipped() || dialog == nullptr)
            return;
        dialog->FinishShowOpening();
        grid = std::make_unique<RecordingGrid>(console->Live());
        dialog->SetChannelGrid(grid.get());
        LiveOutputState& live = console->Live();
        live.channelFlags[6].store(CHF_INDEPENDENT);
        live.channelFlags[8].store(CHF_DEVICE);
        dialog->SetEditTarget(EDIT_TARGET_STAGE, 0);
        g_outputsRuns = 0;
    }
    void TearDown() override
    {
        if (dialog != nullptr)
            dialog->SetChannelGrid(nullptr);
        SetOutputsWindowRunner(nullptr);
        SetShowNamePrompts({});
        MainDialogTest::TearDown();
    }
    LiveOutputState& Live() { return console->Live(); }
    std::vector<int> Selected()
    {
        std::vector<int> selected;
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            if (Live().channelFlags[c].load() & CHF_SELECTED)
                selected.push_back(c);
        return selected;
    }
    std::vector<int32_t> Flags()
    {
        std::vector<int32_t> flags;
        for (const auto& f : Live().channelFlags)
            flags.push_back(f.load());
        return flags;
    }
    // Submaster 3 at 50 % with channels 1-6 (indexes 0-5), made the edited layer.
    LevelLayer& ScaledSubmasterThree()
    {
        LevelLayer& sub = Live().subMasterLayers[2];
        {
            TransportAccess access(console->Transport().Guard());
            sub.scaled = 1;
            const uint8_t levels[] = {255, 128, 1, 2, 254, 253};
            for (int c = 0; c < 6; ++c)
                sub.source[c] = levels[c];
            ScaleLevelLayer(sub, 50);
        }
        dialog->SetEditTarget(3, 0);
        return sub;
    }
    std::unique_ptr<RecordingGrid> grid;
};

struct SelectionRow {
    const char* name;
    int target;
    int pageStart;
    int cursor;  // before
    std::vector<int> selectedBefore;
    int channel;
    int kind;
    std::vector<int> selected;
    int cursorAfter;
    int pageAfter;
    std::string printed;
};

TEST_F(MainDialogChannels, EachSelectionKindTakesTheChannelsTheTargetAllowsAndBringsTheirPage)
{
    // The device editor tells the test lines the channel it loaded.
    const std::string deviceLoaded = platform::TestMode() ? "devchan:load:8\n" : "";
    const SelectionRow rows[] = {
        {"select 300 on page 0", EDIT_TARGET_STAGE, 0, -1, {2}, 300, SELECT_ONLY, {300}, 300, 256, ""},
        {"an independent on stage: cursor only", EDIT_TARGET_STAGE, 0, -1, {2}, 6, SELECT_ONLY, {}, 6, 0, ""},
        {"a device on stage: the device view", EDIT_TARGET_STAGE, 0, -1, {}, 8, SELECT_ONLY, {8}, 8, 0, deviceLoaded},
        {"a device at Sub 5: never", 5, 0, -1, {}, 8, SELECT_ONLY, {}, 8, 0, ""},
        {"add without a cursor: nothing", EDIT_TARGET_STAGE, 0, -1, {}, 40, SELECT_ADD, {}, -1, 0, ""},
        {"add with a cursor", EDIT_TARGET_STAGE, 0, 3, {3}, 200, SELECT_ADD, {3, 200}, 200, 128, ""},
        {"remove one", EDIT_TARGET_STAGE, 0, 3, {3, 4}, 4, SELECT_REMOVE, {3}, 3, 0, ""},
        {"none from page 256", EDIT_TARGET_STAGE, 256, 3, {3, 4}, 0, SELECT_NONE, {}, 3, 0, ""},
        {"channel 512 is ignored", EDIT_TARGET_STAGE, 0, 3, {3}, 512, SELECT_ONLY, {3}, 3, 0, ""},
        {"kind 7 is ignored", EDIT_TARGET_STAGE, 0, 3, {3}, 5, 7, {3}, 3, 0, ""},
    };
    for (const SelectionRow& row : rows) {
        SCOPED_TRACE(row.name);
        dialog->SetEditTarget(row.target, 0);
        for (int c = 0; c < CONSOLE_CHANNELS; ++c)
            Live().channelFlags[c].fetch_and(~CHF_SELECTED);
        for (int c : row.selectedBefore)
            Live().channelFlags[c].fetch_or(CHF_SELECTED | CHF_TOUCHED);
        grid->pageStart = row.pageStart;
        grid->cursor = row.cursor;
        ::testing::internal::CaptureStderr();
        dialog->ApplyChannelSelection(row.channel, row.kind);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.printed);
        EXPECT_EQ(Selected(), row.selected);
        EXPECT_EQ(grid->cursor, row.cursorAfter);
        EXPECT_EQ(grid->pageStart, row.pageAfter);
        for (int c : row.selected)
            EXPECT_EQ(Live().channelFlags[c].load() & CHF_TOUCHED, CHF_TOUCHED) << c;
    }
    // The range and the channels with a level are the grid's own.
    dialog->ApplyChannelSelection(20, SELECT_RANGE);
    dialog->ApplyChannelSelection(0, SELECT_WITH_LEVEL);
    EXPECT_EQ(grid->calls, (std::vector<std::string>{"range:20", "with-level"}));
}

TEST_F(MainDialogChannels, AMaskAndAFlagListSelectWhatTheyMarkAndTheLastBecomesTheCursor)
{
    std::vector<uint8_t> mask(CONSOLE_CHANNELS, 0);
    mask[1] = mask[6] = mask[10] = 1;
    Live().channelFlags[3].fetch_or(CHF_SELECTED);
    dialog->SelectChannelsFromMask(mask.data());
    EXPECT_EQ(Selected(), (std::vector<int>{1, 10}));
    EXPECT_EQ(grid->cursor, 10);
    std::vector<int32_t> list(CONSOLE_CHANNELS, 0);
    list[6] = 1;  // not eligible, still the cursor
    list[2] = 2;  // bit 0 clear: not wanted
    dialog->SelectFlaggedChannels(list.data());
    EXPECT_EQ(Selected(), std::vector<int>{});
    EXPECT_EQ(grid->cursor, 6);
    GroupRecord group{};
    Live().channelFlags[4].fetch_or(CHF_SELECTED);
    Live().channelFlags[5].fetch_or(CHF_SELECTED);
    group.members[4] = 1;
    dialog->DeselectGroupChannels(group);
    EXPECT_EQ(Selected(), std::vector<int>{5});
}

TEST_F(MainDialogChannels, AStripsSelectionPassesItsLayerAsAGroupAndKindZeroDoesNothing)
{
    Live().subMasterLayers[3].source[2] = 50;
    Live().subMasterLayers[3].source[9] = 255;
    for (int64_t lParam : {int64_t{0 << 8 | 3}, int64_t{1 << 8 | 3}, int64_t{2 << 8 | 3}, int64_t{1 << 8 | 16}})
        ui::SendUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_STRIP_SELECT, lParam);
    EXPECT_EQ(grid->calls, (std::vector<std::string>{"select:0 2@50 9@255", "load:0 2@50 9@255"}));
}

TEST_F(MainDialogChannels, AnEditOnASubmasterAfterAPageLoadMarksThePageAndTheShowOnce)
{
    MainConsoleContext().StartupShowDone.store(1);
    dialog->LoadCurrentSubPage();
    ASSERT_EQ(dialog->SubPageChangedMark(), 0) << "the new show's current page is a valid one";
    EXPECT_STREQ(MainConsoleContext().SubPageCaption, SUBMASTER_PAGE_MAIN_NAME);
    // The stage: nothing.
    Show().modified.store(0);
    dialog->NotifyLevelsEdited();
    EXPECT_EQ(dialog->SubPageChangedMark(), 0);
    dialog->SetEditTarget(3, 0);
    // The click on the strip header that switched the target brings one edit that is not counted.
    MainConsoleContext().HeaderClickPending.store(1);
    dialog->NotifyLevelsEdited();
    EXPECT_EQ(MainConsoleContext().HeaderClickPending.load(), 0);
    EXPECT_EQ(dialog->SubPageChangedMark(), 0);
    dialog->NotifyLevelsEdited();
    EXPECT_EQ(dialog->SubPageChangedMark(), 1);
    EXPECT_EQ(Show().modified.load(), 1);
    Show().modified.store(0);
    dialog->NotifyLevelsEdited();
    EXPECT_EQ(Show().modified.load(), 0) << "marked once until the page is stored or loaded";
    // Back to the stage: the show's modified state stays as it is.
    Show().modified.store(1);
    dialog->SetEditTarget(EDIT_TARGET_STAGE, 0);
    EXPECT_EQ(Show().modified.load(), 1);
    EXPECT_EQ(Live().editTarget.load(), EDIT_TARGET_STAGE);
}

TEST_F(MainDialogChannels, CheckModeOnAndOffGivesBackTheFrameTheFlagsAndAScaledSubmasterWhole)
{
    LevelLayer& sub = ScaledSubmasterThree();
    Live().channelFlags[0].fetch_or(CHF_SELECTED | CHF_TOUCHED);
    const std::vector<uint8_t> output(sub.output, sub.output + CONSOLE_CHANNELS);
    const std::vector<uint8_t> source(sub.source, sub.source + CONSOLE_CHANNELS);
    const std::vector<int32_t> flags = Flags();
    // The frame as the last tick left it (the guard keeps the next tick out while it is read).
    auto frame = [&] {
        TransportAccess access(console->Transport().Guard());
        return std::vector<uint8_t>(Live().outputFrame, Live().outputFrame + DMX_FRAME_OUTPUTS);
    };
    ASSERT_TRUE(PumpUntil([&] { return frame()[4] == output[4]; }, 5000)) << "the tick plays sub 3";
    const std::vector<uint8_t> before = frame();
    ui::SendUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_CHECK_MODE, 0);
    EXPECT_EQ(MainConsoleContext().CheckMode.load(), 1);
    EXPECT_EQ(Selected(), std::vector<int>{});
    // The edit target stays while the check runs; so does Bal.
    dialog->SetEditTarget(EDIT_TARGET_STAGE, 0);
    EXPECT_EQ(Live().editTarget.load(), 3);
    EXPECT_EQ(grid->target, 3);
    ui::SendUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_BAL_MODE, 0);
    EXPECT_EQ(MainConsoleContext().BalMode.load(), 0);
    Live().channelFlags[20].fetch_or(CHF_SELECTED | CHF_TOUCHED);
    ui::SendUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_CHECK_MODE, 0);
    EXPECT_EQ(MainConsoleContext().CheckMode.load(), 0);
    EXPECT_EQ(Flags(), flags);
    EXPECT_EQ(grid->calls, (std::vector<std::string>{"modes:010", "modes:000"})) << "the header and grid are told";
    EXPECT_EQ(std::vector<uint8_t>(sub.source, sub.source + CONSOLE_CHANNELS), source);
    EXPECT_TRUE(PumpUntil([&] { return frame() == before; }, 5000));
    // A fader move after both rescales from the levels kept.
    {
        TransportAccess access(console->Transport().Guard());
        ScaleLevelLayer(sub, 50);
    }
    EXPECT_EQ(std::vector<uint8_t>(sub.output, sub.output + CONSOLE_CHANNELS), output);
}

TEST_F(MainDialogChannels, BalKeepsOnlyTheSelectedChannelsAndGivesTheLayerBack)
{
    LevelLayer& sub = ScaledSubmasterThree();
    const std::vector<uint8_t> output(sub.output, sub.output + CONSOLE_CHANNELS);
    const std::vector<uint8_t> source(sub.source, sub.source + CONSOLE_CHANNELS);
    Live().channelFlags[0].fetch_or(CHF_SELECTED);
    Live().channelFlags[1].fetch_or(CHF_SELECTED);
    const std::vector<int32_t> flags = Flags();
    ui::SendUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_BAL_MODE, 0);
    EXPECT_EQ(MainConsoleContext().BalMode.load(), 1);
    EXPECT_EQ(sub.source[0], 255);
    EXPECT_EQ(sub.source[1], 128);
    for (int c = 2; c < 6; ++c)
        EXPECT_EQ(sub.output[c], 0) << c;
    ui::SendUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_CHECK_MODE, 0);
    EXPECT_EQ(MainConsoleContext().CheckMode.load(), 0) << "Chk waits while Bal is on";
    ui::SendUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, CONSOLE_CMD_BAL_MODE, 0);
    EXPECT_EQ(MainConsoleContext().BalMode.load(), 0);
    EXPECT_EQ(Flags(), flags);
    EXPECT_EQ(std::vector<uint8_t>(sub.source, sub.source + CONSOLE_CHANNELS), source);
    {
        TransportAccess access(console->Transport().Guard());
        ScaleLevelLayer(sub, 50);
    }
    EXPECT_EQ(std::vector<uint8_t>(sub.output, sub.output + CONSOLE_CHANNELS), output);
}

TEST_F(MainDialogChannels, ParkFromItsMenuHoldsTheSelectionAndADeviceInItRefusesWithTheWarning)
{
    ShowNamePrompts prompts;
    int chosen = IDM_PARK;
    prompts.chooseFromMenu = [&chosen](const std::vector<ShowMenuEntry>& entries) {
        EXPECT_EQ(entries.size(), 2u);
        return chosen;
    };
    SetShowNamePrompts(prompts);
    Live().channelFlags[2].fetch_or(CHF_SELECTED);
    Live().channelFlags[8].fetch_or(CHF_SELECTED);
    const std::vector<int32_t> flags = Flags();
    Click(IDC_MAIN_PARK);
    EXPECT_EQ(g_boxes, std::vector<std::string>{"error:\nImpossible de parquer des Devices."});
    EXPECT_EQ(Flags(), flags);
    Live().channelFlags[8].fetch_and(~CHF_SELECTED);
    g_boxes.clear();
    Show().modified.store(0);
    Click(IDC_MAIN_PARK);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(Live().channelFlags[2].load() & CHF_PARKED, CHF_PARKED);
    EXPECT_EQ(Show().modified.load(), 1);
    chosen = IDM_RELEASE;
    Live().channelFlags[2].fetch_or(CHF_SELECTED);
    Click(IDC_MAIN_PARK);
    EXPECT_EQ(Live().channelFlags[2].load() & CHF_PARKED, 0);
}

void CountOutputsRun(wxWindow*, ConsoleContext&)
{
    ++g_outputsRuns;
}

TEST_F(MainDialogChannels, OutputsIsRefusedInAFadeAndRunsItsWindowWhenIdle)
{
    SetOutputsWindowRunner(&CountOutputsRun);
    Click(IDC_MAIN_GO);
    ASSERT_EQ(State(), TRANSPORT_GO);
    Click(IDC_MAIN_OUTPUTS);
    EXPECT_EQ(g_boxes, std::vector<std::string>{"error:\nFonction indisponible pendant un transfert."});
    EXPECT_EQ(g_outputsRuns, 0);
    ASSERT_TRUE(PumpUntil([&] { return State() == TRANSPORT_IDLE; }, 10000));
    Click(IDC_MAIN_OUTPUTS);
    EXPECT_EQ(g_outputsRuns, 1);
}

// The header's stage cue text follows the current cue through a GO, its fade's end in the tick and
// a Back, and is asked once per change.
TEST_F(MainDialogChannels, TheHeadersCueTextFollowsTheCueAGoAndABackMakeCurrent)
{
    ASSERT_TRUE(PumpUntil([&] { return !grid->cueTexts.empty(); }, 10000));
    EXPECT_EQ(grid->cueTexts, std::vector<std::string>{"18:0"}) << "cue 0 at the show's start";
    const struct {
        int button;
        int current;
        const char* shown;
    } steps[] = {{IDC_MAIN_GO, 1, "18:1"}, {IDC_MAIN_BACK, 0, "18:0"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.shown);
        grid->cueTexts.clear();
        Click(step.button);
        ASSERT_TRUE(
            PumpUntil([&] { return State() == TRANSPORT_IDLE && Show().currentCue.load() == step.current; }, 20000));
        ASSERT_TRUE(PumpUntil([&] { return !grid->cueTexts.empty(); }, 10000));
        ui::PumpEvents(5);
        EXPECT_EQ(grid->cueTexts, std::vector<std::string>{step.shown});
    }
}

// Each grand-master command (level, blackout, XoutBO, freeze) has the header's state cell drawn
// again from the marks it changed.
TEST_F(MainDialogChannels, AGrandMasterCommandRedrawsTheHeadersStateCell)
{
    for (int64_t word : {0x3201, 0x0102, 0x0104, 0x0108, 0x0008}) {
        SCOPED_TRACE(word);
        grid->calls.clear();
        dialog->OnConsoleCommand(CONSOLE_CMD_GRAND_MASTER, word);
        EXPECT_EQ(grid->calls, std::vector<std::string>{"mode-cell"});
    }
}

TEST_F(MainDialogChannels, ClearEmptiesTheSelectionAndGroupsOpensTheGroupWindowOverTheDialog)
{
    ::testing::internal::CaptureStderr();
    Click(IDC_MAIN_CLEAR);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(grid->calls, std::vector<std::string>{"clear"});
    auto* editor = dynamic_cast<CNXChannelsEditorDialog*>(dialog->Slot(SLOT_LEVEL_EDITOR));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->LevelField()->GetValue(), "0");
    EXPECT_EQ(printed.find("slot:"), std::string::npos) << printed;
    EXPECT_NE(dialog->DeviceChannelEditor(), nullptr);
    Click(IDC_MAIN_GROUPS);
    wxWindow* groups = dialog->Popup(POPUP_GROUP);
    ASSERT_NE(groups, nullptr);
    EXPECT_TRUE(groups->IsShown());
    EXPECT_EQ(groups->GetScreenRect().GetBottomLeft(), dialog->GetScreenRect().GetBottomLeft());
    // A second click makes it again: one window.
    Click(IDC_MAIN_GROUPS);
    EXPECT_NE(dialog->Popup(POPUP_GROUP), nullptr);
}

// The Groups Editor follows the show: a show set up fills its list, a show closed empties it, so
// that no row is left naming a group of a show that went.
TEST_F(MainDialogChannels, TheGroupsEditorsListFollowsTheShowsOpeningAndClosing)
{
    Click(IDC_MAIN_GROUPS);
    auto* editor = dynamic_cast<CGroupDialog*>(dialog->Popup(POPUP_GROUP));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->List()->GetItemCount(), 0);
    for (int i = 0; i < 2; ++i) {
        std::memset(&Show().groups[i], 0, sizeof(GroupRecord));
        Show().groups[i].name[0] = char('A' + i);
    }
    Show().groupCount = 2;
    dialog->FinishShowOpening();
    EXPECT_EQ(editor->List()->GetItemCount(), 2);
    dialog->CloseShow();
    EXPECT_EQ(editor->List()->GetItemCount(), 0);
    editor->Delete();
    editor->Modify();
    EXPECT_TRUE(g_boxes.empty());
}

// The Groups Editor sits over the desktop frame, not inside the dialog: the dialog's end takes it
// along, inside a pumped wait too, and nothing of it runs on once the dialog has gone.
TEST_F(MainDialogChannels, TheGroupsEditorGoesWithTheDialog)
{
    Show().groupCount = 1;
    Click(IDC_MAIN_GROUPS);
    wxWindow* editor = dialog->Popup(POPUP_GROUP);
    ASSERT_NE(editor, nullptr);
    const ui::WindowHandle handle = ui::HandleOf(editor);
    dialog->SetChannelGrid(nullptr);
    bool ran = false;
    ui::RunOnUiThread([&] {
        ui::TemplatePage* page = DesktopFrame->MainDialog;
        DesktopFrame->MainDialog = nullptr;
        MainDialogHandle.store(ui::kNoWindow);
        ui::DestroyWindow(page);
        ran = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return ran; }, 5000));
    dialog = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return ui::WindowFromHandle(handle) == nullptr; }, 5000));
    Settle(100);
}

// The Groups Editor the dialog opens selects through the dialog's grid, loads levels under the
// transport's guard, and hands "Cue as group ..." (528) back to the dialog's cue pick.
TEST_F(MainDialogChannels, TheGroupsEditorSelectsThroughTheGridAndAsksTheDialogForTheCuePick)
{
    GroupRecord& group = Show().groups[0];
    std::memset(&group, 0, sizeof group);
    std::strcpy(group.name, "Pair");
    group.members[10] = group.members[20] = 1;
    group.levels[10] = 10;
    group.levels[20] = 200;
    Show().groupCount = 1;
    Click(IDC_MAIN_GROUPS);
    auto* editor = dynamic_cast<CGroupDialog*>(dialog->Popup(POPUP_GROUP));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->List()->GetItemCount(), 1);
    grid->calls.clear();
    editor->OnListClick(0, true);
    EXPECT_EQ(grid->calls, (std::vector<std::string>{"select:1 10@10 20@200", "load:1 10@10 20@200"}));
    EXPECT_EQ(Show().currentGroup, 0);
    // 528 reaches the dialog's cue pick: its pick dialog opens (cancelled here).
    bool pickShown = false;
    ui::CallbackTimer cancel([&] {
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* pick = dynamic_cast<CCueLoadDialog*>(top); pick != nullptr && pick->IsModal()) {
                pickShown = true;
                pick->EndDialog(ui::IDCANCEL);
            }
    });
    cancel.StartEvery(40);
    editor->RunCommand(IDC_GROUPS_CUE_AS_GROUP);
    EXPECT_TRUE(PumpUntil([&] { return pickShown; }, 10000));
    cancel.Stop();
    EXPECT_EQ(dialog->Popup(POPUP_GROUP), nullptr);
}

}  // namespace

namespace {

TEST_F(MainDialogChannels, AShowOpenedPutsTheGridInItsLayerSettingAndAClosedOneBackInPages)
{
    Show().setup.layerSetting = 1;
    dialog->FinishShowOpening();
    EXPECT_EQ(grid->calls, (std::vector<std::string>{"layer:1", "cue-text", "last"}));
    grid->calls.clear();
    dialog->CloseShow();
    EXPECT_EQ(grid->calls, (std::vector<std::string>{"layer:0", "cue-text"}));
}

}  // namespace

namespace {

// A time or level edit of the pair being played reaches the manual crossfade at once when idle;
// in a fade, or for cues that are not the pair, the tables stay as the fade loaded them.
TEST_F(MainDialogChannels, ACueEditReloadsThePairOnlyWhenIdleAndOnThePairPlayed)
{
    CueRecord* cues = Show().cues.load();
    const int next = Show().nextCue.load();
    ASSERT_GE(next, 0);
    const int current = Show().currentCue.load();
    const CueRecord* played = current >= 0 ? &cues[current] : nullptr;
    cues[next].levels[10] = 77;
    dialog->ReloadCueLevelsIfCurrent(played, nullptr);
    EXPECT_NE(Live().manualInLevels[10], 77) << "not the pair played";
    Show().modified.store(0);
    dialog->ReloadCurrentCueLevels();
    EXPECT_EQ(Live().manualInLevels[10], 77);
    EXPECT_EQ(Show().modified.load(), 1);
    Click(IDC_MAIN_GO);
    ASSERT_EQ(State(), TRANSPORT_GO);
    CueRecord* playedNext = &cues[Show().nextCue.load()];
    playedNext->levels[11] = 66;
    dialog->ReloadCueLevelsIfCurrent(&cues[Show().currentCue.load()], playedNext);
    EXPECT_NE(Live().manualInLevels[11], 66) << "a fade keeps the tables it runs on";
}

}  // namespace

namespace {

// The two editor panels share one place: the one the channel needs comes forward and is told the
// cursor (69: channel << 16 | its level in the edited layer; 0 to the device editor).
TEST_F(MainDialogChannels, TheLevelEditorComesForwardOnItsChannelAndTheDeviceEditorIsToldNone)
{
    wxWindow* levelEditor = dialog->Slot(SLOT_LEVEL_EDITOR);
    wxWindow* deviceEditor = dialog->Slot(SLOT_DEVICE_EDITOR);
    ASSERT_NE(levelEditor, nullptr);
    ASSERT_NE(deviceEditor, nullptr);
    std::vector<std::string> told;
    auto record = [&told](const char* who) {
        return [&told, who](ui::UiMessageEvent& event) {
            if (event.Id() == WM_CONSOLE_COMMAND && event.WParam() == CONSOLE_CMD_EDITOR_CHANNEL)
                told.push_back(std::string(who) + ":" + std::to_string(event.LParam()));
            event.Skip();
        };
    };
    levelEditor->Bind(ui::EVT_UI_MESSAGE, record("level"));
    deviceEditor->Bind(ui::EVT_UI_MESSAGE, record("device"));
    Live().subMasterLayers[2].source[4] = 200;
    dialog->SetEditTarget(3, 0);
    levelEditor->Hide();
    deviceEditor->Show();
    Settle(50);
    told.clear();
    dialog->NotifyEditorChannel();
    dialog->OpenChannelLevelEditor(4);
    EXPECT_TRUE(levelEditor->IsShown());
    EXPECT_FALSE(deviceEditor->IsShown());
    grid->cursor = 4;
    dialog->NotifyEditorChannel();
    EXPECT_TRUE(PumpUntil([&] { return told.size() >= 3; }, 5000));
    const int64_t cursorWord = int64_t{4} << 16 | 200;
    EXPECT_EQ(told, (std::vector<std::string>{"device:0", "level:" + std::to_string(cursorWord),
                                              "level:" + std::to_string(cursorWord)}));
}

}  // namespace

namespace {

// Steps run from a timer while a modal loop of the main dialog runs (the effect chooser, the
// effects list): each waits for its condition, then acts once. Past the limit the modal windows
// are cancelled, so a test that goes wrong never hangs.
class ModalSteps {
public:
    void Then(std::function<bool()> ready, std::function<void()> act) { m_steps.push_back({ready, act}); }
    void Start(int limitMs = 30000)
    {
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        m_timer.SetCallback([this] { Round(); });
        m_timer.StartEvery(40);
    }
    bool Done() const { return m_next == m_steps.size(); }

private:
    void Round()
    {
        if (m_busy)
            return;
        if (std::chrono::steady_clock::now() > m_deadline) {
            m_timer.Stop();
            ADD_FAILURE() << "the modal steps stopped after " << m_next;
            for (wxWindow* top : wxTopLevelWindows)
                if (auto* modal = dynamic_cast<ui::TemplateDialog*>(top); modal != nullptr && modal->IsModal())
                    modal->EndDialog(ui::IDCANCEL);
            return;
        }
        if (m_next < m_steps.size() && m_steps[m_next].first()) {
            m_busy = true;
            m_steps[m_next++].second();
            m_busy = false;
        }
        if (Done())
            m_timer.Stop();
    }

    std::vector<std::pair<std::function<bool()>, std::function<void()>>> m_steps;
    size_t m_next = 0;
    bool m_busy = false;
    std::chrono::steady_clock::time_point m_deadline;
    ui::CallbackTimer m_timer;
};

template <class T> T* ShownWindow()
{
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* window = dynamic_cast<T*>(top); window != nullptr && window->IsShown())
            return window;
    return nullptr;
}

// The main dialog with its show opened, in each screen size: the effect commands and the editor
// they open.
class MainDialogEffects : public MainDialogFixture, public ::testing::WithParamInterface<PackCase> {
protected:
    // Each class runs on a screen of its size, in a test program of its own.
    void SetUp() override
    {
        if (!startuptest::OnOwnScreen())
            return;
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        programSetup.effectSubmasterSpeed = 0;
        programSetup.channelEditorSpeed = 1;
        programSetup.outputsViewSpeed = 2;
        Start(GetParam().suffix, GetParam().sizeClass);
        ASSERT_NE(dialog, nullptr);
        dialog->FinishShowOpening();
        Settle(50);
    }
    LiveOutputState& Live() { return console->Live(); }
    CEffectEditDialog* Editor() { return dynamic_cast<CEffectEditDialog*>(dialog->Popup(POPUP_EFFECT_EDITOR)); }
    // Types text into the focused window and waits until field shows it.
    static void Type(const char* text)
    {
        wxUIActionSimulator sim;
        sim.Text(text);
    }
    static void Key(int key)
    {
        wxUIActionSimulator sim;
        sim.Char(key);
    }
    static std::string FieldText(int id)
    {
        auto* chooser = ShownWindow<CEffectsDialog>();
        auto* edit = chooser != nullptr ? dynamic_cast<wxTextCtrl*>(chooser->Control(id)) : nullptr;
        return edit != nullptr ? edit->GetValue().ToStdString() : std::string("(none)");
    }
    // "New ...", the name typed, OK: the editor on the new effect.
    void NewEffect(const char* name)
    {
        ModalSteps steps;
        steps.Then([] { return ShownWindow<CEffectsDialog>() != nullptr; }, [name] { Type(name); });
        steps.Then([name] { return FieldText(IDC_ADD_EFFECT_NAME) == name; }, [] { Key(WXK_RETURN); });
        steps.Start();
        Click(IDC_MAIN_NEW);
        ASSERT_TRUE(PumpUntil([&] { return steps.Done() && Editor() != nullptr && Editor()->IsShown(); }, 20000));
    }
    wxColour ScreenPixel(wxPoint at)
    {
        const wxImage shot = GrabScreen();
        return shot.IsOk() && at.x < shot.GetWidth() && at.y < shot.GetHeight() ? PixelAt(shot, at) : wxColour();
    }
};

TEST_P(MainDialogEffects, NewRefusesABadNameThenOpensTheEditorAtTheDialogsCornerWithTheEffectCellLit)
{
    if (!startuptest::ScreenshotToolsPresent())
        GTEST_SKIP() << "screenshots need Xvfb and ImageMagick's import";
    if (startuptest::RanOnItsOwnScreen(startuptest::kClassScreens[GetParam().sizeClass]))
        return;
    // Chk on: "New ..." opens nothing, "List ..." neither.
    MainConsoleContext().CheckMode.store(1);
    Click(IDC_MAIN_NEW);
    Click(IDC_MAIN_LIST);
    EXPECT_EQ(ShownWindow<CEffectsDialog>(), nullptr);
    EXPECT_EQ(ShownWindow<CEffectListDialog>(), nullptr);
    EXPECT_EQ(Editor(), nullptr);
    MainConsoleContext().CheckMode.store(0);

    ModalSteps steps;
    steps.Then([] { return ShownWindow<CEffectsDialog>() != nullptr; }, [] { Type(" x"); });
    steps.Then([] { return FieldText(IDC_ADD_EFFECT_NAME) == " x"; }, [] { Key(WXK_RETURN); });
    steps.Then([] { return !g_boxes.empty(); },
               [] {
                   auto* edit = dynamic_cast<wxTextCtrl*>(ShownWindow<CEffectsDialog>()->Control(IDC_ADD_EFFECT_NAME));
                   long from = -1, to = -1;
                   edit->GetSelection(&from, &to);
                   EXPECT_EQ(from, 0);
                   EXPECT_EQ(to, 2) << "the refused name is selected";
                   Type("Chase");
               });
    steps.Then([] { return FieldText(IDC_ADD_EFFECT_NAME) == "Chase"; }, [] { Key(WXK_RETURN); });
    steps.Start();
    Click(IDC_MAIN_NEW);
    ASSERT_TRUE(PumpUntil([&] { return steps.Done() && Editor() != nullptr && Editor()->IsShown(); }, 20000));
    EXPECT_EQ(g_boxes, std::vector<std::string>{"error:Erreur.\nNom d'effet invalide."});

    CEffectEditDialog* editor = Editor();
    EXPECT_EQ(editor->GetLabel().ToStdString(), "Edit Effect - Chase");
    const wxRect main = dialog->GetScreenRect();
    const wxRect own = editor->GetScreenRect();
    EXPECT_EQ(own.GetRight(), main.GetRight());
    EXPECT_EQ(own.GetBottom(), main.GetBottom());
    EXPECT_TRUE(editor->Control(IDC_EFFECT_SET_CHANNELS)->IsEnabled());
    for (int id : {IDC_EFFECT_REC_STEP, IDC_EFFECT_INSERT_STEP, IDC_EFFECT_START, IDC_EFFECT_STOP, IDC_EFFECT_RECORD,
                   IDC_EFFECT_TYPE, IDC_EFFECT_MODE, IDC_EFFECT_TRIGGER, IDC_EFFECT_SPEED})
        EXPECT_FALSE(editor->Control(id)->IsEnabled()) << id;
    EXPECT_FALSE(dialog->Control(IDC_MAIN_NEW)->IsEnabled());
    EXPECT_FALSE(dialog->Control(IDC_MAIN_LIST)->IsEnabled());
    EXPECT_EQ(MainConsoleContext().EffectMode.load(), 1);
    // The step list's columns grow with the screen size.
    const int widths[] = {60, 68, 75, 83};
    EXPECT_EQ(editor->List()->GetColumnWidth(EFFECT_COLUMN_TIME), widths[GetParam().sizeClass]);

    // The "Effect" cell of the channel header: green inside its light frame.
    auto* header = dynamic_cast<CQZNXChannelHeader*>(dialog->Slot(SLOT_CHANNEL_HEADER));
    ASSERT_NE(header, nullptr);
    const wxRect frame = header->EffectFrame();
    const wxPoint inside = header->ClientToScreen(frame.GetPosition() + wxPoint(2, 2));
    const wxPoint edge = header->ClientToScreen(frame.GetPosition() + wxPoint(0, frame.height / 2));
    EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(inside) == wxColour(0x00, 0x80, 0x00); }, 5000))
        << ScreenPixel(inside).GetAsString(wxC2S_HTML_SYNTAX);
    EXPECT_EQ(ScreenPixel(edge), wxColour(0xD0, 0xD0, 0xD0));

    // Escape: the editor goes and the console is as it was.
    editor->Raise();
    editor->SetFocus();
    Settle(50);
    Key(WXK_ESCAPE);
    ASSERT_TRUE(PumpUntil([&] { return Editor() == nullptr; }, 5000));
    EXPECT_TRUE(dialog->Control(IDC_MAIN_NEW)->IsEnabled());
    EXPECT_TRUE(dialog->Control(IDC_MAIN_LIST)->IsEnabled());
    EXPECT_EQ(MainConsoleContext().EffectMode.load(), 0);
    EXPECT_EQ(Show().effectCount.load(), 0);
}

// The list's behaviour does not change with the screen size: one class.
class MainDialogEffectList : public MainDialogEffects {};

TEST_P(MainDialogEffectList, ListLoadsAnEffectIntoTheEditorWithItsChannelsMarked)
{
    if (startuptest::RanOnItsOwnScreen(startuptest::kClassScreens[GetParam().sizeClass]))
        return;
    // Without effects "List ..." opens nothing.
    Click(IDC_MAIN_LIST);
    EXPECT_EQ(ShownWindow<CEffectListDialog>(), nullptr);
    EffectRecord chase{};
    std::strcpy(chase.name, "Chase");
    chase.channelCount = 2;
    chase.channels[0] = 4;
    chase.channels[1] = 9;
    chase.stepCount = 1;
    chase.stepTimes[0] = 10;
    chase.speed = 40;
    int added = 0;
    ASSERT_EQ(AddEffect(Show(), chase, added), 1);

    ModalSteps steps;
    steps.Then([] { return ShownWindow<CEffectListDialog>() != nullptr; }, [] { Key(WXK_RETURN); });
    steps.Start();
    Click(IDC_MAIN_LIST);
    ASSERT_TRUE(PumpUntil([&] { return steps.Done() && Editor() != nullptr && Editor()->IsShown(); }, 20000));
    CEffectEditDialog* editor = Editor();
    EXPECT_EQ(editor->GetLabel().ToStdString(), "Edit Effect - Chase");
    EXPECT_EQ(editor->Speed(), 40);
    EXPECT_FALSE(editor->Control(IDC_EFFECT_SET_CHANNELS)->IsEnabled());
    EXPECT_TRUE(editor->Control(IDC_EFFECT_RECORD)->IsEnabled());
    EXPECT_TRUE(Live().channelFlags[4].load() & CHF_EFFECT_CHANNEL);
    EXPECT_TRUE(Live().channelFlags[9].load() & CHF_EFFECT_CHANNEL);
    EXPECT_EQ(IsAnyEditorOpen(dialog), 1);
    Key(WXK_ESCAPE);
    ASSERT_TRUE(PumpUntil([&] { return Editor() == nullptr; }, 5000));
    EXPECT_FALSE(Live().channelFlags[4].load() & CHF_EFFECT_CHANNEL);
    EXPECT_EQ(IsAnyEditorOpen(dialog), 0);
}

INSTANTIATE_TEST_SUITE_P(Packs, MainDialogEffectList, ::testing::Values(PackCase{"ML", 1}),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return PackCaseName(info.param); });
INSTANTIATE_TEST_SUITE_P(Packs, MainDialogEffects, ::testing::ValuesIn(kPackCases),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return PackCaseName(info.param); });

// The level editor at 1524's place, driven by the dialog: 8711 brings it over the device panel,
// DisableControls and EnableControls reach its 17 controls, the show's presets come in with
// RefreshChannelLevelEditor and go back with a save's copy, and a typed "U" deselects through the
// dialog's own selection.
TEST_F(MainDialogChannels, TheDialogDrivesTheLevelEditorOnItsPlace)
{
    auto* editor = dynamic_cast<CNXChannelsEditorDialog*>(dialog->Slot(SLOT_LEVEL_EDITOR));
    ASSERT_NE(editor, nullptr);
    wxWindow* deviceEditor = dialog->Slot(SLOT_DEVICE_EDITOR);
    editor->Hide();
    deviceEditor->Show();
    dialog->OnConsoleCommand(CONSOLE_CMD_SHOW_CHANNEL_EDITOR, -1);
    EXPECT_TRUE(editor->IsShown());
    EXPECT_FALSE(deviceEditor->IsShown());

    dialog->DisableControls();
    EXPECT_TRUE(PumpUntil([&] { return !editor->Control(IDC_CHANED_CCC)->IsEnabled(); }, 5000));
    for (int id : CNXChannelsEditorDialog::kControlled)
        EXPECT_FALSE(editor->Control(id)->IsEnabled()) << id;
    dialog->EnableControls();
    EXPECT_TRUE(PumpUntil([&] { return editor->Control(IDC_CHANED_CCC)->IsEnabled(); }, 5000));

    Show().setup.levelPresets = 0x000080FF;
    dialog->RefreshChannelLevelEditor();
    EXPECT_EQ(editor->Preset(0)->Level(), 255);
    EXPECT_EQ(editor->Preset(1)->Level(), 128);
    EXPECT_EQ(editor->Preset(2)->Level(), 0);
    Show().setup.levelPresets = 0;
    dialog->CopyViewsToShow(Show());
    EXPECT_EQ(Show().setup.levelPresets, 0x000080FF);

    dialog->ApplyChannelSelection(3, SELECT_ONLY);
    ASSERT_EQ(Selected(), std::vector<int>{3});
    editor->LevelField()->SetValue("U");
    EXPECT_TRUE(Selected().empty());

    // "Fast" from the spin's menu: byte 0 of the spin speeds is 2, the other speed bytes stay.
    ProgramSetup2035* setup = MainConsoleContext().programSetup;
    if (setup != nullptr) {
        setup->outputsViewSpeed = 1;
        editor->ChooseSpinSpeed(2);
        EXPECT_EQ(setup->channelEditorSpeed, 2);
        EXPECT_EQ(setup->outputsViewSpeed, 1);
        EXPECT_EQ(dialog->SpinIncrement(7), SpinAccelTables[2][7].increment);
    }
}

// The setup's modal run answered from a one-shot timer re-armed until answer returns true, bounded
// by elapsed time.
class SetupAnswer : public wxTimer {
public:
    explicit SetupAnswer(std::function<bool(CVSeqSetupDialog&)> answer) : m_answer(std::move(answer))
    {
        m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        StartOnce(30);
    }
    void Notify() override
    {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* setup = dynamic_cast<CVSeqSetupDialog*>(window); setup && setup->IsModal() && !setup->HasEnded())
                if (m_answer(*setup)) {
                    answered = true;
                    return;
                }
        if (std::chrono::steady_clock::now() < m_deadline)
            StartOnce(30);
    }
    bool answered = false;

private:
    std::function<bool(CVSeqSetupDialog&)> m_answer;
    std::chrono::steady_clock::time_point m_deadline;
};

class MainDialogVSeqTest : public MainDialogTest {
protected:
    void SetUp() override
    {
        MainDialogTest::SetUp();
        if (IsSkipped() || dialog == nullptr)
            return;
        dialog->FinishShowOpening();
        dialog->vseqEditorRunner = [this](int index) {
            edited.push_back(index);
            return ui::IDOK;
        };
    }
    VSeqModule& Recording() { return *dialog->VSeqRecorderModule(); }
    PlaybackClock& Clock() { return console->Clock(); }
    void Send(uint64_t subCode) { ui::SendUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, subCode, 0); }
    // The recorder opened as the setup's "New" with name opens it.
    void RecorderByNew(const char* name)
    {
        SetupAnswer answer([name](CVSeqSetupDialog& setup) {
            auto* field = setup.Control<CXPOPUPEditTextCtrl>(IDC_VSEQ_SETUP_NAME);
            if (field == nullptr)
                return false;
            field->SetValidatedText(name);
            setup.OnNew();
            return true;
        });
        dialog->PostCommand(32790);
        ASSERT_TRUE(PumpUntil([&] { return Recording().Recorder() != nullptr; }, 20000));
    }
    // Waits for count ticks of the dialog's own clock thread (a tick is never run beside it).
    bool Ticks(int count)
    {
        const uint64_t start = Clock().ticksRun.load();
        return PumpUntil([&] { return Clock().ticksRun.load() >= start + uint64_t(count); }, 20000);
    }
    // The recording runs for frames ticks.
    void RecordFrames(int frames)
    {
        ASSERT_EQ(Clock().recordingSequence.load(), Show().recordingSeq);
        ASSERT_TRUE(Ticks(frames));
    }
    std::vector<int> edited;
};

TEST_F(MainDialogVSeqTest, ANewRecordingIsStoredAndEditedAndTheSixtyFifthIsACreationError)
{
    RecorderByNew("Seq1");
    CVSRecDialog* recorder = Recording().Recorder();
    EXPECT_EQ(recorder->Control(IDC_VSREC_NAME)->GetLabel().utf8_string(), "Seq1");
    EXPECT_EQ(recorder->Control(IDC_VSREC_CLOCK)->GetLabel().utf8_string(), "0:00.0");
    EXPECT_EQ(dialog->VSeqRecordIndex, -1);
    EXPECT_EQ(IsAnyEditorOpen(dialog), 1);

    Send(CONSOLE_CMD_VSEQ_REC_START);
    RecordFrames(12);
    Send(CONSOLE_CMD_VSEQ_REC_STOP);
    EXPECT_EQ(Clock().recordingSequence.load(), nullptr);
    ASSERT_EQ(Show().virtualSeqCount.load(), 1);
    EXPECT_STREQ(Show().virtualSeqs[0].name, "Seq1");
    EXPECT_GE(Show().virtualSeqs[0].frameCount, 12);
    EXPECT_EQ(Show().virtualSeqs[0].frameIndex, 0);
    EXPECT_EQ(edited, std::vector<int>{0});
    EXPECT_EQ(Recording().Window(), nullptr);
    EXPECT_EQ(IsAnyEditorOpen(dialog), 0);

    // Recorded again over the second of two.
    Show().virtualSeqCount.store(2);
    SetVSeqName(Show().virtualSeqs[1], "Two");
    {
        SetupAnswer answer([](CVSeqSetupDialog& setup) {
            auto* list = setup.Control<CListBoxExtend>(IDC_VSEQ_SETUP_LIST);
            if (list == nullptr || list->Count() < 2)
                return false;
            list->SetSelection(1);
            setup.OnSelectionChanged();
            setup.OnModifyOrEdit(VSEQ_SETUP_RECORD_AGAIN);
            return true;
        });
        dialog->PostCommand(32790);
        ASSERT_TRUE(PumpUntil([&] { return Recording().Recorder() != nullptr; }, 20000));
    }
    EXPECT_EQ(dialog->VSeqRecordIndex, 1);
    Send(CONSOLE_CMD_VSEQ_REC_START);
    RecordFrames(3);
    Send(CONSOLE_CMD_VSEQ_REC_STOP);
    EXPECT_EQ(edited, (std::vector<int>{0, 1}));
    EXPECT_GE(Show().virtualSeqs[1].frameCount, 3);
    EXPECT_STREQ(Show().virtualSeqs[1].name, "Two");

    // With 64 sequences nothing is stored.
    Show().virtualSeqCount.store(MAX_VIRTUAL_SEQS);
    g_boxes.clear();
    RecorderByNew("Late");
    Send(CONSOLE_CMD_VSEQ_REC_START);
    RecordFrames(2);
    Send(CONSOLE_CMD_VSEQ_REC_STOP);
    EXPECT_EQ(Show().virtualSeqCount.load(), MAX_VIRTUAL_SEQS);
    EXPECT_EQ(g_boxes, std::vector<std::string>{"error:Erreur de cr\xE9"
                                                "ation de s\xE9quence virtuelle."});
    EXPECT_EQ(edited.size(), 2u);
}

TEST_F(MainDialogVSeqTest, TheSetupOpenedAgainMidRecordingOrTheRecorderClosedLeavesNoFrameInTheScratchRecord)
{
    RecorderByNew("Seq1");
    Send(CONSOLE_CMD_VSEQ_REC_START);
    RecordFrames(4);
    {
        SetupAnswer answer([](CVSeqSetupDialog& setup) {
            setup.EndDialog(ui::IDCANCEL);
            return true;
        });
        dialog->PostCommand(32790);
        ASSERT_TRUE(PumpUntil([&] { return answer.answered && Recording().Window() == nullptr; }, 20000));
    }
    EXPECT_EQ(Clock().recordingSequence.load(), nullptr);
    std::memset(Show().recordingSeq, 0, sizeof(VirtualSeqRecord));
    Ticks(2);
    EXPECT_EQ(Show().recordingSeq->frameIndex, 0);
    EXPECT_EQ(Show().virtualSeqCount.load(), 0);

    // The recorder's close (Esc): 5123, nothing stored, the recorder gone.
    RecorderByNew("Seq2");
    Send(CONSOLE_CMD_VSEQ_REC_START);
    RecordFrames(2);
    Recording().Recorder()->RunCommand(ui::IDCANCEL);
    ASSERT_TRUE(PumpUntil([&] { return Recording().Window() == nullptr; }, 10000));
    EXPECT_EQ(Clock().recordingSequence.load(), nullptr);
    EXPECT_EQ(Show().virtualSeqCount.load(), 0);
    EXPECT_TRUE(edited.empty());
}

TEST_F(MainDialogVSeqTest, ARecordingLeftRunningStopsItselfAtItsTwoThousandFourHundredthFrame)
{
    RecorderByNew("Long");
    Send(CONSOLE_CMD_VSEQ_REC_START);
    {
        // The first 2,398 frames stood in by the index, between ticks.
        TransportAccess access(console->Transport().Guard());
        Show().recordingSeq->frameIndex = VSEQ_MAX_FRAMES - 2;
    }
    ASSERT_TRUE(PumpUntil([&] { return Show().virtualSeqCount.load() == 1; }, 20000));
    EXPECT_EQ(Show().virtualSeqs[0].frameCount, VSEQ_MAX_FRAMES);
    char time[VSEQ_TIME_TEXT_SIZE];
    FormatVSeqTime(Show().virtualSeqs[0].frameCount, time);
    EXPECT_STREQ(time, "4:00.0");
    EXPECT_EQ(edited, std::vector<int>{0});
    EXPECT_EQ(Clock().recordingSequence.load(), nullptr);
    // The stops the tick posted meanwhile find no recording: nothing more is stored.
    Settle(100);
    EXPECT_EQ(Show().virtualSeqCount.load(), 1);
    EXPECT_EQ(edited.size(), 1u);
}

TEST_F(MainDialogVSeqTest, TheQuitEndsARunningRecordingBeforeItsRecorderGoes)
{
    RecorderByNew("Seq1");
    Send(CONSOLE_CMD_VSEQ_REC_START);
    RecordFrames(2);
    dialog->SaveSystemFilesAtQuit();
    EXPECT_EQ(Clock().recordingSequence.load(), nullptr);
    EXPECT_EQ(Clock().hooks.recorderClock, nullptr);
    EXPECT_EQ(Recording().Window(), nullptr);
    EXPECT_EQ(IsAnyEditorOpen(dialog), 0);
    const int32_t frames = Show().recordingSeq->frameIndex;
    Ticks(2);
    EXPECT_EQ(Show().recordingSeq->frameIndex, frames);
    EXPECT_EQ(Show().virtualSeqCount.load(), 0);
}

// "Layer Editor" from the setup menu: the editor runs modally on the show; after OK the grid in
// layer mode takes the stored layer, and leaves layer mode when the layer was emptied.
class MainDialogLayers : public MainDialogTest {
protected:
    static CLayerEditorDialog* OpenEditor()
    {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* editor = dynamic_cast<CLayerEditorDialog*>(window); editor && editor->IsShownOnScreen())
                return editor;
        return nullptr;
    }
    // Opens the editor through the menu's command and runs act in it once it shows; true when it
    // has closed again.
    bool RunEditor(const std::function<void(CLayerEditorDialog&)>& act)
    {
        bool acted = false;
        ui::CallbackTimer watch([&] {
            CLayerEditorDialog* editor = OpenEditor();
            if (editor == nullptr || acted)
                return;
            acted = true;
            act(*editor);
        });
        watch.StartEvery(50);
        dialog->PostCommand(IDM_LAYER_EDITOR);
        const bool closed = PumpUntil([&] { return acted && OpenEditor() == nullptr; }, 20000);
        watch.Stop();
        return closed;
    }
    CQZNXChannelView* Grid() const
    {
        auto* views = dynamic_cast<ChannelGridViews*>(&dialog->ChannelGrid());
        return views != nullptr ? views->Grid() : nullptr;
    }
};

TEST_F(MainDialogLayers, OkReloadsTheGridsLayerAndAnEmptiedLayerLeavesLayerMode)
{
    dialog->FinishShowOpening();
    Settle(50);
    ASSERT_NE(Grid(), nullptr);
    // One channel placed, the grid in layer mode.
    LayerCell& first = Show().layerCells[0];
    first = {};
    first.channel = 29;
    first.placed = 1;
    first.cellIndex = 0;
    Show().layerCellCount = 1;
    dialog->ChannelGrid().SetLayerMode(1);
    ASSERT_TRUE(dialog->ChannelGrid().LayerMode());

    ASSERT_TRUE(RunEditor([](CLayerEditorDialog& editor) {
        editor.RunCommand(IDC_LAYER_CLEAR);
        editor.Entry()->ChangeValue("1-12/20");
        editor.RunCommand(IDC_LAYER_INSERT);
        editor.RunCommand(ui::IDOK);
    }));
    ASSERT_EQ(Show().layerCellCount, 13);
    EXPECT_TRUE(dialog->ChannelGrid().LayerMode());
    EXPECT_EQ(Grid()->LayerCellCount(), 13);
    // The grid's cells are the stored ones: 001 to 012, then 020.
    for (int i = 0; i < 13; ++i) {
        const CellRect& frame = Show().layerCells[i].frameRect;
        EXPECT_EQ(Grid()->HitTest((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2), i < 12 ? i : 19)
            << i;
    }

    // Closed without OK: nothing stored, the grid as it was.
    ASSERT_TRUE(RunEditor([](CLayerEditorDialog& editor) {
        editor.RunCommand(IDC_LAYER_CLEAR);
        editor.EndDialog(ui::IDCANCEL);
    }));
    EXPECT_EQ(Show().layerCellCount, 13);
    EXPECT_EQ(Grid()->LayerCellCount(), 13);

    // Every channel deleted, then OK: the grid leaves layer mode.
    ASSERT_TRUE(RunEditor([](CLayerEditorDialog& editor) {
        editor.Entry()->ChangeValue("1-512");
        editor.RunCommand(IDC_LAYER_DELETE);
        editor.RunCommand(ui::IDOK);
    }));
    EXPECT_EQ(Show().layerCellCount, 0);
    EXPECT_FALSE(dialog->ChannelGrid().LayerMode());
    EXPECT_EQ(Grid()->LayerCellCount(), 0);
    EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
}

// The strips as sixteen slots of the test, standing in for the strips panel.
void UseTestStrips(CMainDialog& dialog, SubMasterSlot (&strips)[SUBMASTER_STRIPS])
{
    SubMasterStripCalls calls;
    calls.loadSlot = [&strips](int strip, const SubMasterSlot& slot) { strips[strip] = slot; };
    calls.saveSlot = [&strips](int strip, SubMasterSlot& slot) { slot = strips[strip]; };
    calls.clearAllStrips = [&strips] {
        for (SubMasterSlot& slot : strips)
            slot = SubMasterSlot{};
    };
    dialog.SubPages().SetStripCalls(std::move(calls));
}

// Storing the strips just loaded from their page changes nothing of the page: the show saved
// after the store differs from the show saved before it only in the times of its SysIdent.
TEST_F(ShowLifeCycle, StoringTheStripsOfTheOpenPageBeforeASaveChangesOnlyTheShowsTimes)
{
    StartWithoutAShow();
    MakeGala();
    SubMasterSlot strips[SUBMASTER_STRIPS]{};
    UseTestStrips(*dialog, strips);
    {
        SubMasterPage& page = Current()->subMasterPages[Current()->setup.currentSubMasterPage];
        page.slots[2].levels[9] = 140;
        page.slots[2].state = SUBSTATE_TOGGLE;
    }
    dialog->LoadSubMasterPage(Current()->setup.currentSubMasterPage);
    ASSERT_EQ(strips[2].levels[9], 140);
    Click(IDC_MAIN_SAVE);
    const std::vector<uint8_t> before = FileBytes(Shows() / "Gala.bvw");
    dialog->OnConsoleCommand(CONSOLE_CMD_STORE_SUBPAGE, 0);
    EXPECT_EQ(Current()->modified.load(), 1);
    Click(IDC_MAIN_SAVE);
    EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
    const std::vector<uint8_t> after = FileBytes(Shows() / "Gala.bvw");
    ASSERT_EQ(after.size(), before.size());
    // The SysIdent record: its ident with the show's name behind it (the file's first section
    // carries the ident too).
    const std::string ident = SYSIDENT_SHOW, name = "Gala";
    auto found = before.begin();
    for (;; ++found) {
        found = std::search(found, before.end(), ident.begin(), ident.end());
        ASSERT_NE(found, before.end());
        const size_t at = static_cast<size_t>(found - before.begin()) + offsetof(SysIdent, showName);
        if (at + name.size() <= before.size() && std::equal(name.begin(), name.end(), before.begin() + at))
            break;
    }
    const size_t times = static_cast<size_t>(found - before.begin()) + offsetof(SysIdent, created);
    std::vector<size_t> elsewhere;
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i] && (i < times || i >= times + 3 * sizeof(SystemTime)))
            elsewhere.push_back(i);
    EXPECT_TRUE(elsewhere.empty()) << ::testing::PrintToString(elsewhere);
}

// A show with its one page, saved automatically after the strips were edited, gains a page made
// of the strips under the first free "SubMPage_" number, and that page becomes current. Strips
// changed by cue actions alone are not stored.
TEST_F(ShowLifeCycle, AnAutomaticSaveOfAOnePageShowAddsAPageOfTheEditedStrips)
{
    programSetup.autoSave = 1;
    StartWithoutAShow();
    MakeGala();
    SubMasterSlot strips[SUBMASTER_STRIPS]{};
    UseTestStrips(*dialog, strips);
    Current()->subMasterPageCount = 1;
    Current()->setup.currentSubMasterPage = 0;
    strips[0].levels[0] = 77;
    MainConsoleContext().SubPageChanged.store(SUBPAGE_CUE_CHANGED);
    MainConsoleContext().AutoSaveArmed.store(1);
    dialog->OnConsoleCommand(CONSOLE_CMD_AUTOSAVE, 0);
    EXPECT_EQ(Current()->modified.load(), 0);
    EXPECT_EQ(Current()->subMasterPageCount, 1);

    MainConsoleContext().SubPageChanged.store(SUBPAGE_EDITED);
    Current()->modified.store(1);
    dialog->OnConsoleCommand(CONSOLE_CMD_AUTOSAVE, 0);
    EXPECT_EQ(Current()->modified.load(), 0);
    ASSERT_EQ(Current()->subMasterPageCount, 2);
    EXPECT_STREQ(Current()->subMasterPages[1].name, "SubMPage_001");
    EXPECT_EQ(Current()->subMasterPages[1].slots[0].levels[0], 77);
    EXPECT_EQ(Current()->setup.currentSubMasterPage, 1);
    EXPECT_EQ(dialog->SubPageChangedMark(), SUBPAGE_STORED);
    const std::vector<uint8_t> saved = FileBytes(Shows() / "Gala.bvw");
    const std::string name = "SubMPage_001";
    EXPECT_NE(std::search(saved.begin(), saved.end(), name.begin(), name.end()), saved.end());
}

// "Shows Manager ..." runs its dialog over the shows folder in force; once it is closed the level
// editor is refreshed, and the show in memory is still open.
TEST_F(ShowLifeCycle, TheShowsManagerRunsFromTheShowMenuAndTheEditorIsRefreshedAfter)
{
    StartWithoutAShow();
    MakeGala();
    // The refresh goes to the editor's window, not to the main dialog.
    struct EditorRefreshes : wxEventFilter {
        EditorRefreshes() { wxEvtHandler::AddFilter(this); }
        ~EditorRefreshes() override { wxEvtHandler::RemoveFilter(this); }
        int FilterEvent(wxEvent& event) override
        {
            if (auto* message = dynamic_cast<ui::UiMessageEvent*>(&event);
                message != nullptr && message->Id() == WM_CONSOLE_COMMAND &&
                message->WParam() == CONSOLE_CMD_REFRESH_EDITOR)
                ++count;
            return Event_Skip;
        }
        int count = 0;
    } seen;
    std::vector<std::string> listed;
    ModalSteps steps;
    steps.Then([] { return ShownWindow<CShowManagerDialog>() != nullptr; },
               [&] {
                   CShowManagerDialog* manager = ShownWindow<CShowManagerDialog>();
                   auto* list = manager->Control<wxListCtrl>(IDC_SHOW_LIST);
                   for (long item = 0; item < list->GetItemCount(); ++item)
                       listed.push_back(list->GetItemText(item).utf8_string());
                   manager->EndDialog(ui::IDCANCEL);
               });
    steps.Start();
    Command(IDM_SHOW_MANAGER);
    EXPECT_TRUE(steps.Done());
    EXPECT_EQ(listed, (std::vector<std::string>{"Gala"}));
    EXPECT_TRUE(PumpUntil([&] { return seen.count > 0; }, 5000));
    EXPECT_NE(Current(), nullptr);
}

}  // namespace

namespace {

// A change made while a save of the show to its own file runs, after its write (the save pumps
// messages there), is not in the file: after SAVE or the auto-save the show stays marked modified,
// the status panel says so and asks for the auto-save again, which writes it.
TEST_F(ShowLifeCycle, AChangeMadeAfterTheWriteOfASaveStaysMarkedModified)
{
    programSetup.autoSave = 1;
    StartWithoutAShow();
    MakeGala();
    ShowObject* show = Current();
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, Shows().c_str(), IN_MOVED_TO), 0);
    // True once a rename of the show file is read, waiting at most timeoutMs.
    const auto renamed = [watch](int timeoutMs) {
        alignas(inotify_event) char buffer[4096];
        pollfd ready{watch, POLLIN, 0};
        while (poll(&ready, 1, timeoutMs) == 1) {
            const ssize_t got = read(watch, buffer, sizeof buffer);
            for (char* at = buffer; got > 0 && at < buffer + got;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                if (event->len > 0 && std::string(event->name) == "Gala.bvw")
                    return true;
                at += sizeof(inotify_event) + event->len;
            }
        }
        return false;
    };
    const std::vector<std::function<void()>> saves = {
        [&] { dialog->OnSaveShow(); },
        [&] { dialog->OnConsoleCommand(CONSOLE_CMD_AUTOSAVE, 0); },
    };
    for (size_t i = 0; i < saves.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "SAVE" : "auto-save");
        MainConsoleContext().AutoSaveArmed.store(1);
        show->modified.store(1);
        // A worker thread's change (the mark is an atomic and the notice a post), made as soon as
        // the save's write has renamed the file into place.
        std::thread changer([&] {
            if (renamed(20000))
                MarkShowModified(*show);
        });
        saves[i]();
        changer.join();
        EXPECT_EQ(show->modified.load(), 1);
        // The status panel, told of the change, asks for the auto-save, which writes it.
        EXPECT_TRUE(PumpUntil([&] { return show->modified.load() == 0; }, 8000)) << "no auto-save came";
        EXPECT_TRUE(renamed(0));
        EXPECT_TRUE(PumpUntil([&] { return (MainConsoleContext().StatusWord.load() & STATUS_SHOW_SAVED) != 0; }, 8000));
    }
    close(watch);
}

}  // namespace
