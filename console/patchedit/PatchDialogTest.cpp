// The patch editor as an operator meets it: keys typed into its command field through the X
// server, Enter and a click on Restore, the grids' colours on screen, and what the opening and
// the closing leave behind (the backup file, the modified flag, the keys).
#include "console/patchedit/PatchDialog.h"

#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/ctrlsub.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/core/UiWait.h"
#include "console/devices/DeviceTemplates.h"
#include "console/patchedit/PatchGrids.h"
#include "console/patchedit/SetDeviceDialog.h"
#include "console/patchedit/UserCurveEditorDialog.h"
#include "console/prompts/PanelkitLink.h"
#include "console/records/ConsoleMessages.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/EditPopups.h"
#include "console/screen/QZNXView.h"
#include "console/screen/StaticListControls.h"
#include "console/setup/UserCurvePresets.h"
#include "console/setup/DevicePatchBackup.h"
#include "console/showfile/ShowFileOperations.h"
#include "console/showfile/ShowSectionHeader.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"
#include "console/startup/StartupTestKit.h"
#include "console/setup/PatchTestFixture.h"
#include "platform/TextCodec.h"
#include "screenpack/Facepack.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "console/screen/testsupport/ModalScript.h"
#include "ui/GuiTestMain.h"
#include "ui/OwnerDraw.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

namespace {

using namespace facepack;
using Clock = std::chrono::steady_clock;

std::vector<std::string> g_boxes;

int Record(const char* kind, const char* text, int answer)
{
    g_boxes.push_back(std::string(kind) + ":" + platform::Cp1252ToUtf8(text));
    return answer;
}
int ErrorBox(const char* text)
{
    return Record("error", text, 1);
}
int WarnBox(const char* text)
{
    return Record("warn", text, 1);
}
int InfoBox(const char* text)
{
    return Record("info", text, 1);
}
int QuestWarnBox(const char* text)
{
    return Record("questwarn", text, 1);
}

using Script = screentest::ModalScript;

class PatchDialogs : public patch_test::PatchFixture {
protected:
    void SetUp() override
    {
        if (!ui::testing::GuiAvailable())
            GTEST_SKIP() << "no display: DISPLAY is unset, window tests need Xvfb";
        if (!ui::testing::ProgramOnPath("xdotool") || !ui::testing::ProgramOnPath("import"))
            GTEST_SKIP() << "xdotool or ImageMagick's import is not installed";
        if (wxDisplayDepth() < 24)
            GTEST_SKIP() << "exact colours need 24 bits per pixel";
        PatchFixture::SetUp();
        ASSERT_EQ(LoadPackWithIds(pack, packCase.suffix, dialogIds.data(), nullptr, nullptr), "");
        ASSERT_EQ(CreateColorBrushes(), 1);
        SetListFontForClass(packCase.sizeClass);
        ASSERT_EQ(RegisterViewWindowClasses(), 1);
        ASSERT_TRUE(CreateUiWaitTimer());
        if (auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance()))
            app->SetConsoleKeysEnabled(true);
        folder = std::filesystem::temp_directory_path() / ("brv-patch-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        g_boxes.clear();
        setting.targets = targets;
        setting.autoSaveFolder = folder.string();
        setting.boxes = {ErrorBox, WarnBox, InfoBox, QuestWarnBox};
        setting.autoSaveArmed = &autoSaveArmed;
        setting.autoSaveEnabled = 1;
        setting.startChannel = 139;
    }
    void TearDown() override
    {
        DestroyUiWaitTimer();
        ui::PumpEvents(10);
        UnregisterViewWindowClasses();
        pack.Unload();
        std::filesystem::remove_all(folder);
    }
    bool Selected(int from, int to, CPatchDialog& dialog) const
    {
        for (int i = 0; i < PATCH_GRID_CELLS; ++i) {
            const bool in = i + 1 >= from && i + 1 <= to;
            if (bool(dialog.Model().dimmerMarks[i] & DIMMER_MARK_SELECTED) != in)
                return false;
        }
        return true;
    }

    PackCase packCase = kPackCases[0];
    ui::ResourceModule pack;
    std::vector<int32_t> dialogIds = std::vector<int32_t>(kDialogIdTableSize, 0);
    std::filesystem::path folder;
    std::atomic<int32_t> autoSaveArmed{1};
    PatchDialogSetting setting;
};

void FocusField(CPatchDialog& dialog)
{
    std::system(("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(&dialog)) + " 2>/dev/null").c_str());
    dialog.CommandField()->SetFocus();
    ui::PumpEvents(20);
}

// Types one command into the field; true once the editor heard it (the field emptied and the
// state it leads to is there), else the field is emptied for another try.
bool TypeCommand(CPatchDialog& dialog, const std::string& keys, const std::function<bool()>& heard)
{
    FocusField(dialog);
    dialog.CommandField()->ChangeValue("");
    wxUIActionSimulator().Text(keys.c_str());
    const auto until = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < until && !(heard() && dialog.CommandField()->GetValue().empty()))
        ui::PumpEvents(20);
    if (heard() && dialog.CommandField()->GetValue().empty())
        return true;
    dialog.CommandField()->ChangeValue("");
    return false;
}

// Escape in the command field ends the editor; false, for another try, while it has not.
bool CloseWithEscape(CPatchDialog& dialog)
{
    FocusField(dialog);
    wxUIActionSimulator().Char(WXK_ESCAPE);
    const auto until = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < until && !dialog.HasEnded())
        ui::PumpEvents(20);
    return dialog.HasEnded();
}

// The screen's colour at a window's client point, as "#RRGGBB"; polled until it is expected
// (bounded), since the X server may not have drawn the last paint yet.
std::string ScreenColourAt(wxWindow& window, wxPoint client, const std::string& expected)
{
    const std::string file =
        (std::filesystem::temp_directory_path() / ("brv-patch-shot-" + std::to_string(getpid()) + ".png")).string();
    const wxPoint at = window.ClientToScreen(client);
    std::string seen;
    for (int attempt = 0; attempt < 50 && seen != expected; ++attempt) {
        window.Update();
        ui::PumpEvents(40);
        if (std::system(("import -window root '" + file + "' 2>/dev/null").c_str()) != 0)
            break;
        const wxImage shot(file, wxBITMAP_TYPE_PNG);
        std::filesystem::remove(file);
        if (!shot.IsOk())
            continue;
        seen = wxColour(shot.GetRed(at.x, at.y), shot.GetGreen(at.x, at.y), shot.GetBlue(at.x, at.y))
                   .GetAsString(wxC2S_HTML_SYNTAX)
                   .utf8_string();
    }
    return seen;
}

TEST_F(PatchDialogs, TypedConnectShowsOnTheGridsAndRestoreUndoesIt)
{
    CPatchDialog dialog(setting);
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, dialogIds[CPatchDialog::TEMPLATE_ENTRY]));
    const std::string backup = dialog.BackupPath();
    EXPECT_EQ(dialog.Model().CurrentChannel(), 139);
    EXPECT_EQ(autoSaveArmed.load(), 0);

    bool backupWhileOpen = false;
    bool keysWhileOpen = true;
    std::string channelCurrent, dimmerOfChannel, dimmerFree;
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); },
                [&] {
                    backupWhileOpen = std::filesystem::file_size(backup) == DEVICE_PATCH_BACKUP_BYTES;
                    auto* app = dynamic_cast<ui::UiApp*>(wxApp::GetInstance());
                    keysWhileOpen = app && app->ConsoleKeysEnabled();
                    return true;
                });
    script.Then([] { return true; },
                [&] { return TypeCommand(dialog, "200C", [&] { return dialog.Model().CurrentChannel() == 199; }); });
    script.Then([] { return true; },
                [&] { return TypeCommand(dialog, "140*", [&] { return Selected(140, 140, dialog); }); });
    script.Then([] { return true; },
                [&] { return TypeCommand(dialog, "147T", [&] { return Selected(140, 147, dialog); }); });
    script.Then([] { return true; },
                [&] {
                    FocusField(dialog);
                    wxUIActionSimulator().Char(WXK_RETURN);
                    const auto until = Clock::now() + std::chrono::seconds(3);
                    while (Clock::now() < until && show.patch[139].channel != 200)
                        ui::PumpEvents(20);
                    return show.patch[139].channel == 200;
                });
    script.Then(
        [] { return true; },
        [&] {
            CQZNXPatchChannelView& channels = *dialog.ChannelGrid();
            CQZNXPatchDimmerView& dimmers = *dialog.DimmerGrid();
            channelCurrent = ScreenColourAt(channels, channels.CellFrame(199).GetTopLeft() + wxPoint(2, 2), "#C00000");
            dimmerOfChannel = ScreenColourAt(dimmers, dimmers.CellFrame(139).GetTopLeft() + wxPoint(2, 2), "#909090");
            dimmerFree = ScreenColourAt(dimmers, dimmers.CellFrame(199).GetTopLeft() + wxPoint(2, 2), "#303030");
            return true;
        });
    int ownerWhilePressed = -1, ownerAfter = -2, channelPageAfter = -1;
    script.Then([] { return true; },
                [&] {
                    // A right press on dimmer 300 (channel 300) lights its owner on the channels'
                    // page 257-384; the release ends the light and keeps the page.
                    dialog.Model().dimmerPage = 256;
                    dialog.Model().channelPage = 0;
                    dialog.DimmerGrid()->pageOrigin = 256;
                    dialog.DimmerGrid()->Refresh();
                    CQZNXPatchDimmerView& dimmers = *dialog.DimmerGrid();
                    FocusField(dialog);
                    wxUIActionSimulator sim;
                    sim.MouseMove(dimmers.ClientToScreen(dimmers.CellFrame(299).GetTopLeft() + wxPoint(3, 3)));
                    ui::PumpEvents(30);
                    sim.MouseDown(wxMOUSE_BTN_RIGHT);
                    auto until = Clock::now() + std::chrono::seconds(3);
                    while (Clock::now() < until && dialog.Model().ownerShown != 299)
                        ui::PumpEvents(20);
                    ownerWhilePressed = dialog.Model().ownerShown;
                    sim.MouseUp(wxMOUSE_BTN_RIGHT);
                    until = Clock::now() + std::chrono::seconds(3);
                    while (Clock::now() < until && dialog.Model().ownerShown != -1)
                        ui::PumpEvents(20);
                    ownerAfter = dialog.Model().ownerShown;
                    channelPageAfter = dialog.ChannelGrid()->pageOrigin;
                    return ownerWhilePressed == 299 && ownerAfter == -1;
                });
    int pageAfterPageUp = -1;
    script.Then([] { return true; },
                [&] {
                    // Page Up on the first page shows channels 385-512.
                    dialog.Model().channelPage = 0;
                    FocusField(dialog);
                    wxUIActionSimulator().Char(WXK_PAGEUP);
                    const auto until = Clock::now() + std::chrono::seconds(3);
                    while (Clock::now() < until && dialog.Model().channelPage != 384)
                        ui::PumpEvents(20);
                    pageAfterPageUp = dialog.ChannelGrid()->pageOrigin;
                    return pageAfterPageUp == 384;
                });
    script.Then([] { return true; },
                [&] {
                    wxWindow* restore = dialog.Control(IDC_PATCH_RESTORE);
                    wxUIActionSimulator sim;
                    sim.MouseMove(restore->GetScreenRect().GetPosition() + wxPoint(8, 6));
                    ui::PumpEvents(20);
                    sim.MouseClick();
                    const auto until = Clock::now() + std::chrono::seconds(3);
                    while (Clock::now() < until && show.patch[139].channel != 140)
                        ui::PumpEvents(20);
                    return show.patch[139].channel == 140;
                });
    script.Then([] { return true; }, [&] { return CloseWithEscape(dialog); });
    script.Start(dialog);
    dialog.RunModal();
    script.Stop();

    EXPECT_EQ(ownerWhilePressed, 299);
    EXPECT_EQ(ownerAfter, -1);
    EXPECT_EQ(channelPageAfter, 256);
    EXPECT_EQ(pageAfterPageUp, 384);
    EXPECT_TRUE(backupWhileOpen);
    EXPECT_FALSE(keysWhileOpen);
    EXPECT_EQ(channelCurrent, "#C00000");
    EXPECT_EQ(dimmerOfChannel, "#909090");
    EXPECT_EQ(dimmerFree, "#303030");
    EXPECT_EQ(show.patch[199].channel, 200);  // restored: one to one again
    EXPECT_EQ(g_boxes, std::vector<std::string>{"info:\nPatch précédent restauré."});
    EXPECT_FALSE(std::filesystem::exists(backup));
    EXPECT_EQ(show.modified.load(), 0);  // restored to what it was: nothing changed
    EXPECT_EQ(autoSaveArmed.load(), 1);
    // Restore made the channel of the last close current: the show's first editor kept none (0).
    EXPECT_EQ(PatchEditorChannelOf(show.setup), 0);
}

TEST_F(PatchDialogs, AnUnwritableAutoSaveFolderRefusesTheEditor)
{
    setting.autoSaveFolder = (folder / "missing").string();
    CPatchDialog dialog(setting);
    dialog.CreateFromTemplate(nullptr, pack, dialogIds[CPatchDialog::TEMPLATE_ENTRY]);
    EXPECT_EQ(dialog.RunModal(), ui::IDCANCEL);
    EXPECT_FALSE(dialog.IsShownOnScreen());
    EXPECT_EQ(g_boxes, std::vector<std::string>{"error:Erreur.\nBackup current DevicesPatch."});
}

CSetDeviceDialog* OpenSetDevice()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* set = dynamic_cast<CSetDeviceDialog*>(window); set && set->IsShownOnScreen())
            return set;
    return nullptr;
}

CPopupDmxAddr* OpenAddressPopup()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* popup = dynamic_cast<CPopupDmxAddr*>(window); popup && popup->IsShownOnScreen())
            return popup;
    return nullptr;
}

void Focus(wxWindow& window)
{
    std::system(("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(&window)) + " 2>/dev/null").c_str());
    ui::PumpEvents(20);
}

void ClickAt(const wxPoint& onScreen, bool doubleClick = false)
{
    wxUIActionSimulator sim;
    sim.MouseMove(onScreen);
    ui::PumpEvents(30);
    if (doubleClick)
        sim.MouseDblClick();
    else
        sim.MouseClick();
}

// Clicks the dialog's control and waits (bounded) for what the click leads to; false, for another
// try, when it did not land.
bool ClickUntil(ui::TemplateDialog& dialog, int id, const std::function<bool()>& landed)
{
    Focus(dialog);
    ClickAt(dialog.Control(id)->GetScreenRect().GetPosition() + wxPoint(6, 6));
    const auto until = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < until && !landed())
        ui::PumpEvents(20);
    return landed();
}

// Ctrl+Shift+click on channel 3, a Spot of eight parameters chosen, its start typed in the popup
// over the first address, Set: the device lands on 21-28 and device cue 0 holds its homes; the
// same Set again is refused naming the channel itself.
TEST_F(PatchDialogs, ADeviceSetThroughItsDialogTakesItsAddresses)
{
    std::vector<DeviceTemplateRecord> templates = {patch_test::MakeTemplate("Par", 4),
                                                   patch_test::MakeTemplate("Spot", 8)};
    setting.templates = templates.data();
    setting.templateCount = 2;
    setting.pack = &pack;
    setting.startChannel = 0;
    CPatchDialog dialog(setting);
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, dialogIds[CPatchDialog::TEMPLATE_ENTRY]));
    std::string maxAddress;
    std::vector<std::string> firstRow;
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); },
                [&] {
                    Focus(dialog);
                    CQZNXPatchChannelView& channels = *dialog.ChannelGrid();
                    wxUIActionSimulator sim;
                    sim.MouseMove(channels.ClientToScreen(channels.CellFrame(2).GetTopLeft() + wxPoint(3, 3)));
                    ui::PumpEvents(30);
                    sim.KeyDown(WXK_CONTROL);
                    sim.KeyDown(WXK_SHIFT);
                    sim.MouseClick();
                    sim.KeyUp(WXK_SHIFT);
                    sim.KeyUp(WXK_CONTROL);
                    // The set-device dialog runs its own modal loop from the editor's handler: the
                    // next step waits for it there.
                    return true;
                });
    script.Then([&] { return OpenSetDevice() != nullptr; },
                [&] {
                    CSetDeviceDialog& set = *OpenSetDevice();
                    auto* names = dynamic_cast<wxItemContainerImmutable*>(set.Control(IDC_DEVICE_TEMPLATE));
                    names->SetSelection(1);
                    set.RunCommand(IDC_DEVICE_TEMPLATE);
                    wxListCtrl& list = *set.Parameters();
                    wxRect cell;
                    list.GetSubItemRect(0, 6, cell);
                    Focus(set);
                    ClickAt(list.ClientToScreen(cell.GetPosition() + wxPoint(cell.width / 2, cell.height / 2)), true);
                    return true;
                });
    script.Then([&] { return OpenAddressPopup() != nullptr; },
                [&] {
                    CPopupDmxAddr& popup = *OpenAddressPopup();
                    Focus(popup);
                    popup.Edit()->SetFocus();
                    popup.Edit()->SelectAll();
                    wxUIActionSimulator sim;
                    sim.Text("21");
                    sim.Char(WXK_RETURN);
                    const auto until = Clock::now() + std::chrono::seconds(3);
                    while (Clock::now() < until && OpenAddressPopup())
                        ui::PumpEvents(20);
                    return OpenAddressPopup() == nullptr;
                });
    script.Then([&] { return OpenSetDevice() != nullptr; },
                [&] {
                    CSetDeviceDialog& set = *OpenSetDevice();
                    maxAddress = set.Control(IDC_DEVICE_MAX_ADDRESS)->GetLabel().utf8_string();
                    for (int c = 0; c < 7; ++c)
                        firstRow.push_back(set.Parameters()->GetItemText(0, c).utf8_string());
                    if (firstRow.back() != "21") {  // the popup's value did not land: again
                        firstRow.clear();
                        return false;
                    }
                    Focus(set);
                    ClickAt(set.Control(IDC_DEVICE_SET)->GetScreenRect().GetPosition() + wxPoint(8, 6));
                    const auto until = Clock::now() + std::chrono::seconds(3);
                    while (Clock::now() < until && OpenSetDevice())
                        ui::PumpEvents(20);
                    return OpenSetDevice() == nullptr;
                });
    script.Then([&] { return show.devices[2].channel == 3; },
                [&] {
                    // Set again from the editor, addresses unchanged: refused with the channel's own device.
                    CSetDeviceDialog again(2, dialog.WorkingCopy(), wxRect(0, 0, 1, 1), templates.data(), 2, show.patch,
                                           0, pack, ErrorBox, WarnBox);
                    again.CreateFromTemplate(&dialog, pack, IDD_SET_DELETE_DEVICE);
                    again.RunCommand(IDC_DEVICE_SET);
                    again.EndDialog(ui::IDCANCEL);
                    Focus(dialog);
                    wxUIActionSimulator().Char(WXK_ESCAPE);
                    return true;
                });
    script.Start(dialog);
    dialog.RunModal();
    script.Stop();

    EXPECT_EQ(maxAddress, "505");
    EXPECT_EQ(firstRow, (std::vector<std::string>{"1", "P1", FormatParameterModeText(DEVPARAM_LTP | DEVPARAM_8BIT), "0",
                                                  "255", "100", "21"}));
    for (int a = 20; a < 28; ++a) {
        EXPECT_EQ(show.patch[a].channel, 3) << a;
        EXPECT_EQ(show.patch[a].flags, PATCH_FLAG_DEVICE) << a;
        EXPECT_EQ(DeviceCue(0).levels[a], 100 + a - 20) << a;
    }
    EXPECT_EQ(store->devices[2].channel, 3);
    EXPECT_EQ(g_boxes, std::vector<std::string>{"warn:Addresse(s) déjà assignée(s) à un Device.\n ( Device 3 )"});
    EXPECT_NE(show.modified.load(), 0);  // a device set counts as a change
}

// The user curve drawn from a preset, a freehand line over it kept as the highest yellow per
// column, then cleared: OK leaves curve 4 all zeros.
TEST_F(PatchDialogs, TheUserCurveIsDrawnFromAPresetByHandAndCleared)
{
    show.curves[4].levels[3] = 9;
    CUserCurveEditorDialog editor(show, pack, nullptr);
    ASSERT_TRUE(editor.CreateFromTemplate(nullptr, pack, IDD_USER_CURVE_EDITOR));
    CurveValues preset{}, drawn{};
    auto clickButton = [&](int id, const std::function<bool()>& landed) { return ClickUntil(editor, id, landed); };
    Script script;
    script.Then([&] { return editor.IsShownOnScreen(); },
                [&] {
                    EXPECT_EQ(editor.Values()[3], 9);  // the show's curve at opening
                    dynamic_cast<wxTextCtrl*>(editor.Control(IDC_CURVE_MIN))->ChangeValue("10");
                    dynamic_cast<wxTextCtrl*>(editor.Control(IDC_CURVE_MAX))->ChangeValue("200");
                    return clickButton(IDC_CURVE_DRAW, [&] { return editor.Values()[255] == 200; });
                });
    script.Then([] { return true; },
                [&] {
                    preset = editor.Values();
                    CQZNXUserCurveView& view = *editor.View();
                    Focus(editor);
                    wxUIActionSimulator sim;
                    sim.MouseMove(view.ClientToScreen(wxPoint(20, 100)));
                    ui::PumpEvents(30);
                    sim.MouseDown();
                    for (int x = 24; x <= 60; x += 4) {
                        sim.MouseMove(view.ClientToScreen(wxPoint(x, 100)));
                        ui::PumpEvents(10);
                    }
                    sim.MouseUp();
                    return clickButton(IDC_CURVE_NORMALIZE, [&] { return editor.Values()[40] == 155; });
                });
    script.Then([] { return true; },
                [&] {
                    drawn = editor.Values();
                    return clickButton(IDC_CURVE_CLEAR, [&] { return editor.Values()[255] == 0; });
                });
    script.Then([] { return true; }, [&] { return clickButton(ui::IDOK, [&] { return editor.HasEnded(); }); });
    script.Start(editor);
    editor.RunModal();
    script.Stop();

    EXPECT_EQ(preset[0], 10);
    EXPECT_EQ(preset[1], 11);
    EXPECT_EQ(preset[255], 200);
    for (int x = 20; x <= 60; ++x)
        EXPECT_EQ(drawn[x], 155) << x;
    EXPECT_EQ(drawn[70], preset[70]);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(show.curves[4].levels[i], 0) << i;
    EXPECT_EQ(show.modified.load(), 1);
}

// Clear All and Set 1:1 each ask Panelkit's question first; the operator answers it from the
// keyboard. Only a Yes changes the patch and tells the main dialog that the devices are gone.
struct QuestionCase {
    const char* name;
    int button;
    const char* question;
    int key;
    bool changes;
    uint64_t told;  // the sub-code the main dialog gets on a Yes
};

void PrintTo(const QuestionCase& c, std::ostream* os)
{
    *os << c.name;
}

// Stands in for the main dialog: keeps the console commands posted to it.
class CommandReceiver : public wxFrame {
public:
    CommandReceiver() : wxFrame(nullptr, wxID_ANY, "receiver", wxPoint(0, 0), wxSize(10, 10))
    {
        Bind(ui::EVT_UI_MESSAGE, [this](ui::UiMessageEvent& event) {
            if (event.Id() == WM_CONSOLE_COMMAND)
                commands.push_back(event.WParam());
        });
    }
    std::vector<uint64_t> commands;
};

constexpr int BOX_TEXT_ID = 1026;  // the text of every Panelkit box

// The Panelkit box running over the editor, if one is.
wxDialog* OpenQuestionBox(const wxWindow& editor)
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* box = dynamic_cast<wxDialog*>(window);
            box && box != &editor && box->IsModal() && box->FindWindow(BOX_TEXT_ID))
            return box;
    return nullptr;
}

class PatchQuestions : public PatchDialogs, public ::testing::WithParamInterface<QuestionCase> {
protected:
    void SetUp() override
    {
        PatchDialogs::SetUp();
        if (IsSkipped())
            return;
        std::string error;
        ASSERT_TRUE(LoadPanelkit(ui::testing::LibraryDir() + "/libPanelkit.so", &error)) << error;
        ASSERT_EQ(InitPanelkitBoxes("Brevantor", ui::kNoWindow, 0), 1);
        receiver = new CommandReceiver();
        setting.boxes.questWarnBox = &PanelkitQuestBox;
        setting.mainDialog = ui::HandleOf(receiver);
    }
    void TearDown() override
    {
        if (receiver)
            receiver->Destroy();
        UnloadPanelkit();
        PatchDialogs::TearDown();
    }

    CommandReceiver* receiver = nullptr;
};

TEST_P(PatchQuestions, OnlyAYesChangesThePatch)
{
    const QuestionCase& c = GetParam();
    SetDevice(3, 21, 8);
    show.patch[9].channel = 2;  // dimmer 10 moved off one to one
    const std::vector<PatchEntry> before(show.patch, show.patch + PATCH_ENTRY_COUNT);
    show.modified.store(0);
    setting.startChannel = 0;
    CPatchDialog dialog(setting);
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, dialogIds[CPatchDialog::TEMPLATE_ENTRY]));

    std::string question;
    auto clicked = Clock::now();
    auto clickButton = [&] {
        Focus(dialog);
        ClickAt(dialog.Control(c.button)->GetScreenRect().GetPosition() + wxPoint(8, 6));
        clicked = Clock::now();
        // The question runs its own modal loop from the button's handler: the next step waits there.
        return true;
    };
    auto answered = Clock::now();
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); }, clickButton);
    script.Then([] { return true; },
                [&] {
                    wxDialog* box = OpenQuestionBox(dialog);
                    if (!box) {
                        if (Clock::now() - clicked > std::chrono::seconds(2))
                            clickButton();  // the click did not land: again
                        return false;
                    }
                    if (wxWindow* text = box->FindWindow(BOX_TEXT_ID))
                        question = text->GetLabel().utf8_string();
                    Focus(*box);
                    wxUIActionSimulator().Char(c.key);
                    answered = Clock::now();
                    return true;
                });
    script.Then([] { return true; },
                [&] {
                    if (wxDialog* box = OpenQuestionBox(dialog)) {
                        if (Clock::now() - answered > std::chrono::seconds(2)) {  // the key did not land
                            Focus(*box);
                            wxUIActionSimulator().Char(c.key);
                            answered = Clock::now();
                        }
                        return false;
                    }
                    return true;
                });
    script.Then([] { return true; }, [&] { return CloseWithEscape(dialog); });
    script.Start(dialog);
    dialog.RunModal();
    script.Stop();
    ui::PumpEvents(50);  // the posted commands

    EXPECT_EQ(question, c.question);
    if (!c.changes) {
        for (int i = 0; i < PATCH_ENTRY_COUNT; ++i)
            ASSERT_EQ(std::memcmp(&show.patch[i], &before[i], sizeof before[i]), 0) << i;
        EXPECT_EQ(show.devices[2].channel, 3);
        EXPECT_EQ(receiver->commands, std::vector<uint64_t>{});
        EXPECT_EQ(show.modified.load(), 0);
        return;
    }
    const bool oneToOne = c.told == CONSOLE_CMD_DEVICES_REMOVED_TOO;
    for (int i = 0; i < PATCH_ENTRY_COUNT; ++i) {
        ASSERT_EQ(show.patch[i].channel, oneToOne ? i + 1 : 0) << i;
        ASSERT_EQ(show.patch[i].flags & PATCH_FLAG_DEVICE, 0u) << i;
    }
    EXPECT_EQ(show.devices[2].channel, 0);
    EXPECT_EQ(receiver->commands, std::vector<uint64_t>{c.told});
    EXPECT_NE(show.modified.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PatchQuestions,
    ::testing::Values(QuestionCase{"ClearAllYesWithEnter", IDC_PATCH_CLEAR_ALL,
                                   "Cette fonction effacera tout le Patch et tous les Devices.", WXK_RETURN, true,
                                   CONSOLE_CMD_DEVICES_REMOVED},
                      QuestionCase{"ClearAllNoWithEscape", IDC_PATCH_CLEAR_ALL,
                                   "Cette fonction effacera tout le Patch et tous les Devices.", WXK_ESCAPE, false, 0},
                      QuestionCase{"OneToOneYesWithEnter", IDC_PATCH_ONE_TO_ONE,
                                   "\nCette fonction effacera tous les Devices.", WXK_RETURN, true,
                                   CONSOLE_CMD_DEVICES_REMOVED_TOO},
                      QuestionCase{"OneToOneNoWithEscape", IDC_PATCH_ONE_TO_ONE,
                                   "\nCette fonction effacera tous les Devices.", WXK_ESCAPE, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The user curve that the editor's OK leaves in curve 4 is the one the show writer then saves:
// a preset drawn from Min to Max, and a cleared curve, each read back from the written file.
struct SavedCurveCase {
    const char* name;
    int button;  // Draw or Clear
    uint8_t atZero, atOne, atFull;
};

void PrintTo(const SavedCurveCase& c, std::ostream* os)
{
    *os << c.name;
}

class SavedUserCurve : public PatchDialogs, public ::testing::WithParamInterface<SavedCurveCase> {};

// The payload of the named section of a show file's bytes; empty when the file has none.
std::vector<uint8_t> SectionPayload(const std::vector<uint8_t>& bytes, const char* name)
{
    std::size_t offset = 0;
    while (offset + sizeof(ShowSectionHeader) <= bytes.size()) {
        ShowSectionHeader header;
        std::memcpy(&header, bytes.data() + offset, sizeof header);
        const std::size_t start = offset + sizeof header;
        if (start + header.payloadLength > bytes.size())
            break;
        if (std::strncmp(header.name, name, sizeof header.name) == 0)
            return {bytes.begin() + start, bytes.begin() + start + header.payloadLength};
        offset = start + header.payloadLength;
    }
    return {};
}

TEST_P(SavedUserCurve, TheShowWriterSavesTheCurveTheEditorsOkWrote)
{
    const SavedCurveCase& c = GetParam();
    showfile_test::TempFolderTree tree;
    ASSERT_EQ(WriteNewShowFile(show, tree.Folders(), "Curve"), 1);
    show.curves[USER_DIMMER_CURVE].levels[3] = 9;  // what the editor replaces

    CUserCurveEditorDialog editor(show, pack, nullptr);
    ASSERT_TRUE(editor.CreateFromTemplate(nullptr, pack, IDD_USER_CURVE_EDITOR));
    auto clickButton = [&](int id, const std::function<bool()>& landed) { return ClickUntil(editor, id, landed); };
    Script script;
    script.Then([&] { return editor.IsShownOnScreen(); },
                [&] {
                    dynamic_cast<wxTextCtrl*>(editor.Control(IDC_CURVE_MIN))->ChangeValue("10");
                    dynamic_cast<wxTextCtrl*>(editor.Control(IDC_CURVE_MAX))->ChangeValue("200");
                    return clickButton(c.button,
                                       [&] { return editor.Values()[255] == c.atFull && editor.Values()[3] != 9; });
                });
    script.Then([] { return true; }, [&] { return clickButton(ui::IDOK, [&] { return editor.HasEnded(); }); });
    script.Start(editor);
    editor.RunModal();
    script.Stop();
    ASSERT_EQ(WriteShowFile(show, tree.Folders()), 1);

    const std::vector<uint8_t> saved =
        SectionPayload(showfile_test::ReadBytes(tree.Shows() / "Curve.bvw"), "DimmersUserCurve");
    ASSERT_EQ(saved.size(), 256u);
    EXPECT_EQ(saved[0], c.atZero);
    EXPECT_EQ(saved[1], c.atOne);
    EXPECT_EQ(saved[255], c.atFull);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(saved[i], show.curves[USER_DIMMER_CURVE].levels[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Curves, SavedUserCurve,
                         ::testing::Values(SavedCurveCase{"Linear10To200", IDC_CURVE_DRAW, 10, 11, 200},
                                           SavedCurveCase{"Cleared", IDC_CURVE_CLEAR, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The list's typed values: the popup over an Out cell, alone in Single Edit and chained down the
// rows in Serial Edit, and a right click pasting the value typed last.
class CurveListEditing : public PatchDialogs {
protected:
    void SetUp() override
    {
        PatchDialogs::SetUp();
        if (IsSkipped())
            return;
        setenv("BREVANTOR_TEST_MODE", "1", 0);
        for (int i = 0; i < 256; ++i)
            show.curves[USER_DIMMER_CURVE].levels[i] = uint8_t(i);
    }

    wxListCtrl& List() { return *editor.List(); }
    std::string OutText(long row) { return List().GetItemText(row, CUserCurveEditorDialog::OUT_COLUMN).utf8_string(); }
    wxPoint OutCellCentre(long row)
    {
        const wxRect cell = ReportCellOnScreen(List(), row, CUserCurveEditorDialog::OUT_COLUMN);
        return cell.GetPosition() + wxPoint(cell.width / 2, cell.height / 2);
    }
    // The number popup the list runs, when one is open over the row's Out cell.
    CXPOPUPTextCtrlModal* PopupOver(long row)
    {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* popup = dynamic_cast<CXPOPUPTextCtrlModal*>(window);
                popup && popup->IsShownOnScreen() && popup->IsModal() &&
                popup->GetScreenPosition() ==
                    ReportCellOnScreen(List(), row, CUserCurveEditorDialog::OUT_COLUMN).GetPosition())
                return popup;
        return nullptr;
    }
    bool AnyPopup()
    {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* popup = dynamic_cast<CXPOPUPTextCtrlModal*>(window); popup && popup->IsShownOnScreen())
                return true;
        return false;
    }
    // A double click on the row's Out cell, once no other popup is open, and again every few
    // seconds until its own is. The
    // act never pumps after the click: the popup's modal loop runs from the list's handler.
    std::function<bool()> OpenOutCell(long row)
    {
        auto clicked = std::make_shared<Clock::time_point>();
        return [this, row, clicked] {
            if (PopupOver(row))
                return true;
            if (AnyPopup())  // the one before it still closing
                return false;
            if (Clock::now() - *clicked > std::chrono::seconds(3)) {
                List().EnsureVisible(row);
                ui::PumpEvents(20);
                Focus(editor);
                // The clicks are handled once the act has returned, by the loop that then runs
                // the popup.
                const wxPoint at = OutCellCentre(row);
                std::system(("xdotool mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) +
                             " click --repeat 2 --delay 80 1")
                                .c_str());
                *clicked = Clock::now();
            }
            return false;
        };
    }
    // Types into the row's popup and ends it with the key; false, for another try, until the text
    // is in the field and the popup has ended on the key.
    std::function<bool()> Answer(long row, const std::string& text, int key)
    {
        return [this, row, text, key] {
            CXPOPUPTextCtrlModal* popup = PopupOver(row);
            if (!popup)
                return false;
            CXPOPUPEditTextCtrl& edit = *popup->Edit();
            Focus(*popup);
            edit.SetFocus();
            edit.SelectAll();
            wxUIActionSimulator sim;
            if (!text.empty()) {
                sim.Text(text.c_str());
                const auto typed = Clock::now() + std::chrono::seconds(3);
                while (Clock::now() < typed && edit.GetValue().utf8_string() != text)
                    ui::PumpEvents(20);
                if (edit.GetValue().utf8_string() != text)
                    return false;
            }
            sim.Char(key);
            const auto until = Clock::now() + std::chrono::seconds(3);
            while (Clock::now() < until && !popup->HasEnded())
                ui::PumpEvents(20);
            return popup->HasEnded();
        };
    }
    bool RightClickOutCell(long row, const std::function<bool()>& landed)
    {
        List().EnsureVisible(row);
        ui::PumpEvents(20);
        Focus(editor);
        wxUIActionSimulator sim;
        sim.MouseMove(OutCellCentre(row));
        ui::PumpEvents(30);
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
        const auto until = Clock::now() + std::chrono::seconds(3);
        while (Clock::now() < until && !landed())
            ui::PumpEvents(20);
        return landed();
    }
    void ChooseEditMode(int mode)
    {
        dynamic_cast<wxItemContainerImmutable*>(editor.Control(IDC_CURVE_EDIT_MODE))->SetSelection(mode);
        editor.RunCommand(IDC_CURVE_EDIT_MODE);
    }
    bool Stored(long row, int value) { return editor.Values()[row] == value && OutText(row) == std::to_string(value); }

    CUserCurveEditorDialog editor{show, pack, nullptr};
};

TEST_F(CurveListEditing, SingleAndSerialEditsAndARightClickPaste)
{
    ASSERT_TRUE(editor.CreateFromTemplate(nullptr, pack, IDD_USER_CURVE_EDITOR));
    std::string shownInPopup;
    ::testing::internal::CaptureStderr();
    Script script;
    // Nothing typed yet: a right click pastes 0.
    script.Then([&] { return editor.IsShownOnScreen(); },
                [&] { return RightClickOutCell(5, [&] { return Stored(5, 0); }); });
    script.Then([] { return true; }, OpenOutCell(3));
    script.Then([&] { return PopupOver(3) != nullptr; },
                [&] { shownInPopup = PopupOver(3)->Edit()->GetValue().utf8_string(); });
    script.Then([] { return true; }, Answer(3, "200", WXK_RETURN));
    // Single Edit: the popup is not opened again for the next row.
    script.Then([&] { return Stored(3, 200) && !AnyPopup(); },
                [&] {
                    EXPECT_EQ(OutText(4), "4");
                    return RightClickOutCell(100, [&] { return Stored(100, 200); });
                });
    // Serial Edit: each OK opens the next row's popup; Escape ends the chain.
    script.Then([] { return true; }, [&] { ChooseEditMode(USER_CURVE_SERIAL_EDIT); });
    script.Then([] { return true; }, OpenOutCell(10));
    script.Then([] { return true; }, Answer(10, "50", WXK_RETURN));
    script.Then([&] { return PopupOver(11) != nullptr; }, Answer(11, "", WXK_ESCAPE));
    // The chain stops when the selection reaches row 255, which keeps its value.
    script.Then([] { return true; }, OpenOutCell(253));
    script.Then([] { return true; }, Answer(253, "7", WXK_RETURN));
    script.Then([&] { return PopupOver(254) != nullptr; }, Answer(254, "9", WXK_RETURN));
    script.Then([&] { return !AnyPopup() && Stored(254, 9); },
                [&] {
                    EXPECT_NE(List().GetItemState(255, wxLIST_STATE_SELECTED), 0);
                    return RightClickOutCell(40, [&] { return Stored(40, 9); });
                });
    script.Then([] { return true; },
                [&] {
                    // The view shows the typed points: row 3 at 200, row 253 at 7, the old points gone.
                    CQZNXUserCurveView& view = *editor.View();
                    EXPECT_EQ(ScreenColourAt(view, wxPoint(3, 255 - 200), "#FFFF00"), "#FFFF00");
                    EXPECT_EQ(ScreenColourAt(view, wxPoint(3, 255 - 3), "#000000"), "#000000");
                    EXPECT_EQ(ScreenColourAt(view, wxPoint(253, 255 - 7), "#FFFF00"), "#FFFF00");
                    EXPECT_EQ(ScreenColourAt(view, wxPoint(253, 255 - 253), "#000000"), "#000000");
                    return ClickUntil(editor, ui::IDOK, [&] { return editor.HasEnded(); });
                });
    // A popup left open by a failing step would keep its loop running past the script's limit.
    ui::CallbackTimer limit([&] {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* popup = dynamic_cast<CXPOPUPTextCtrlModal*>(window); popup && popup->IsModal())
                popup->EndDialog(ui::IDCANCEL);
    });
    limit.StartEvery(50000);
    script.Start(editor);
    editor.RunModal();
    script.Stop();
    limit.Stop();
    const std::string lines = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(script.Done(), 14u) << lines;

    EXPECT_EQ(shownInPopup, "3");
    EXPECT_EQ(editor.LastEntered(), "9");
    std::vector<int> expected(256);
    for (int i = 0; i < 256; ++i)
        expected[i] = i;
    expected[3] = 200, expected[5] = 0, expected[100] = 200, expected[10] = 50;
    expected[253] = 7, expected[254] = 9, expected[40] = 9;
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(show.curves[USER_DIMMER_CURVE].levels[i], expected[i]) << i;
    // The chain as the test-mode lines tell it: no popup for row 12 after the Escape, none for 255.
    for (const char* line : {"curve:popup:10:10\ncurve:out:10:50\ncurve:popup:11:11\n",
                             "curve:popup:253:253\ncurve:out:253:7\ncurve:popup:254:254\ncurve:out:254:9\n"})
        EXPECT_NE(lines.find(line), std::string::npos) << line << " in\n" << lines;
    EXPECT_EQ(lines.find("curve:popup:12:"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("curve:popup:255:"), std::string::npos) << lines;
}

// A right click on the curve view puts the pointer on the curve's start, with Shift on its end.
TEST_F(CurveListEditing, RightClicksPutThePointerOnTheCurvesCorners)
{
    ASSERT_TRUE(editor.CreateFromTemplate(nullptr, pack, IDD_USER_CURVE_EDITOR));
    wxPoint start, end;
    const auto rightClick = [&](const wxPoint& from, bool shift, const wxPoint& corner) {
        CQZNXUserCurveView& view = *editor.View();
        Focus(editor);
        wxUIActionSimulator sim;
        sim.MouseMove(view.ClientToScreen(from));
        ui::PumpEvents(30);
        if (shift)
            sim.KeyDown(WXK_SHIFT);
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
        if (shift)
            sim.KeyUp(WXK_SHIFT);
        const wxPoint target = view.ClientToScreen(corner);
        const auto until = Clock::now() + std::chrono::seconds(3);
        while (Clock::now() < until && wxGetMousePosition() != target)
            ui::PumpEvents(20);
        return wxGetMousePosition() == target;
    };
    Script script;
    const auto pointer = [&] { return editor.View()->ScreenToClient(wxGetMousePosition()); };
    script.Then([&] { return editor.IsShownOnScreen(); },
                [&] { return rightClick(wxPoint(128, 128), false, wxPoint(0, 255)); });
    script.Then([] { return true; }, [&] { start = pointer(); });
    script.Then([] { return true; }, [&] { return rightClick(wxPoint(128, 128), true, wxPoint(255, 0)); });
    script.Then([] { return true; }, [&] { end = pointer(); });
    // And back to the start from near the end.
    script.Then([] { return true; }, [&] { return rightClick(wxPoint(250, 5), false, wxPoint(0, 255)); });
    script.Then([] { return true; }, [&] { editor.EndDialog(ui::IDCANCEL); });
    script.Start(editor);
    editor.RunModal();
    script.Stop();
    EXPECT_EQ(start, wxPoint(0, 255));
    EXPECT_EQ(end, wxPoint(255, 0));
    EXPECT_EQ(script.Done(), 6u);
}

// Each preset chosen in the list sets Min and Max and whether they may be typed in; Draw stays
// available and draws the preset from what the fields hold.
struct PresetFieldCase {
    const char* name;
    int preset;
    const char* min;
    const char* max;
    bool minEnabled, maxEnabled;
    int atZero, atFull;
};

void PrintTo(const PresetFieldCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr PresetFieldCase kPresetFieldCases[] = {
    {"Linear", USER_CURVE_LINEAR, "0", "255", true, true, 0, 255},
    {"ATan", USER_CURVE_ATAN, "0", "255", true, true, 0, 255},
    {"PAR120V", USER_CURVE_PAR120V, "0", "128", false, false, 0, 127},
    {"OldFluo", USER_CURVE_OLD_FLUO, "69", "255", true, false, 69, 254},
    {"SquareLaw", USER_CURVE_SQUARE_LAW, "0", "255", false, false, 0, 255},
    {"InvSquareLaw", USER_CURVE_INV_SQUARE_LAW, "0", "255", false, false, 0, 255},
};

TEST_F(CurveListEditing, EachPresetSetsItsRangeFields)
{
    ASSERT_TRUE(editor.CreateFromTemplate(nullptr, pack, IDD_USER_CURVE_EDITOR));
    struct Seen {
        std::string min, max;
        bool minEnabled, maxEnabled, drawEnabled;
        int atZero, atFull;
    };
    std::vector<Seen> seen;
    Script script;
    for (const PresetFieldCase& c : kPresetFieldCases) {
        script.Then(
            [&] { return editor.IsShownOnScreen(); },
            [&, c] {
                // The curve starts apart from the preset's, so that the Draw is seen.
                editor.RunCommand(IDC_CURVE_CLEAR);
                dynamic_cast<wxItemContainerImmutable*>(editor.Control(IDC_CURVE_PRESET))->SetSelection(c.preset);
                editor.RunCommand(IDC_CURVE_PRESET);
                const auto field = [&](int id) { return dynamic_cast<wxTextCtrl*>(editor.Control(id)); };
                seen.push_back({field(IDC_CURVE_MIN)->GetValue().utf8_string(),
                                field(IDC_CURVE_MAX)->GetValue().utf8_string(), field(IDC_CURVE_MIN)->IsEnabled(),
                                field(IDC_CURVE_MAX)->IsEnabled(), editor.Control(IDC_CURVE_DRAW)->IsEnabled(), -1,
                                -1});
            });
        script.Then([] { return true; },
                    [&, c] {
                        if (!ClickUntil(editor, IDC_CURVE_DRAW, [&] { return editor.Values()[255] == c.atFull; }))
                            return false;
                        seen.back().atZero = editor.Values()[0];
                        seen.back().atFull = editor.Values()[255];
                        return true;
                    });
    }
    script.Then([] { return true; }, [&] { editor.EndDialog(ui::IDCANCEL); });
    script.Start(editor);
    editor.RunModal();
    script.Stop();
    ASSERT_EQ(seen.size(), std::size(kPresetFieldCases));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const PresetFieldCase& c = kPresetFieldCases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(seen[i].min, c.min);
        EXPECT_EQ(seen[i].max, c.max);
        EXPECT_EQ(seen[i].minEnabled, c.minEnabled);
        EXPECT_EQ(seen[i].maxEnabled, c.maxEnabled);
        EXPECT_TRUE(seen[i].drawEnabled);
        EXPECT_EQ(seen[i].atZero, c.atZero);
        EXPECT_EQ(seen[i].atFull, c.atFull);
    }
}

// The editor in each size class on the screen it is made for: the test runs again on an X server
// of its own of that size, and the grids' colours are read off that screen at computed cells.
class PatchEditorInEachSize : public PatchDialogs, public ::testing::WithParamInterface<PackCase> {
protected:
    void SetUp() override
    {
        if (!startuptest::OnOwnScreen())
            return;
        packCase = GetParam();
        PatchDialogs::SetUp();
    }
    void TearDown() override
    {
        if (startuptest::OnOwnScreen())
            PatchDialogs::TearDown();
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
};

TEST_P(PatchEditorInEachSize, TheGridsShowEachKindOfCellInItsColour)
{
    const startuptest::ClassScreen screen = startuptest::kClassScreens[GetParam().sizeClass];
    if (!OnItsOwnScreen(screen))
        return;
    ASSERT_EQ(wxGetDisplaySize(), wxSize(screen.width, screen.height));
    SetDevice(2, 11, 8);        // channel 2: a device
    show.patch[2].channel = 4;  // dimmer 3 patched to another channel than its own
    show.patch[4].channel = 0;  // channel 5 and dimmer 5 free
    setting.startChannel = 0;   // channel 1 current, its dimmer 1 shown
    CPatchDialog dialog(setting);
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, dialogIds[CPatchDialog::TEMPLATE_ENTRY]));

    struct Cell {
        const char* what;
        bool channelGrid;
        int index;
        const char* colour;
    };
    const Cell cells[] = {
        {"current channel", true, 0, "#C00000"},        {"device channel", true, 1, "#A0A0D0"},
        {"patched channel", true, 3, "#606090"},        {"free channel", true, 4, "#000080"},
        {"dimmer of the channel", false, 0, "#909090"}, {"patched dimmer", false, 2, "#606060"},
        {"free dimmer", false, 4, "#303030"},
    };
    std::vector<std::string> seen;
    wxSize size;
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); },
                [&] {
                    size = dialog.GetSize();
                    for (const Cell& cell : cells) {
                        CQZNXPatchGridBase& grid = cell.channelGrid
                                                       ? static_cast<CQZNXPatchGridBase&>(*dialog.ChannelGrid())
                                                       : static_cast<CQZNXPatchGridBase&>(*dialog.DimmerGrid());
                        seen.push_back(
                            ScreenColourAt(grid, grid.CellFrame(cell.index).GetTopLeft() + wxPoint(2, 2), cell.colour));
                    }
                    dialog.EndDialog(ui::IDCANCEL);
                });
    script.Start(dialog);
    dialog.RunModal();
    script.Stop();

    EXPECT_LE(size.x, screen.width);
    EXPECT_LE(size.y, screen.height);
    ASSERT_EQ(seen.size(), std::size(cells));
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], cells[i].colour) << cells[i].what;
}

INSTANTIATE_TEST_SUITE_P(Packs, PatchEditorInEachSize, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

TEST(PatchGridTexts, DimmerLevels)
{
    struct Case {
        uint8_t level;
        const char* text;
    } cases[] = {{255, "FF"}, {128, "50"}, {1, ""}, {2, "01"}, {0, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(DimmerLevelText(c.level), c.text) << int{c.level};
}

}  // namespace
