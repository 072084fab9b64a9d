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
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/core/UiWait.h"
#include "console/devices/DeviceTemplates.h"
#include "console/patchedit/PatchGrids.h"
#include "console/patchedit/PatchGroupDialog.h"
#include "console/patchedit/PatchListDialog.h"
#include "console/screen/StaticListControls.h"
#include "console/patchedit/SetDeviceDialog.h"
#include "console/patchedit/UserCurveEditorDialog.h"
#include "console/patchedit/testsupport/PatchWindowFixture.h"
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
int g_questionAnswer = 1;  // the questions' answer: 1 Yes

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
    return Record("questwarn", text, g_questionAnswer);
}

using Script = screentest::ModalScript;
using patch_test::Focus;

class PatchDialogs : public patch_test::PatchWindowFixture {
protected:
    void SetUp() override
    {
        PatchWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        folder = std::filesystem::temp_directory_path() / ("brv-patch-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        g_boxes.clear();
        g_questionAnswer = 1;
        setting.targets = targets;
        setting.autoSaveFolder = folder.string();
        setting.boxes = {ErrorBox, WarnBox, InfoBox, QuestWarnBox};
        setting.autoSaveArmed = &autoSaveArmed;
        setting.autoSaveEnabled = 1;
        setting.startChannel = 139;
    }
    void TearDown() override
    {
        PatchWindowFixture::TearDown();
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

    std::filesystem::path folder;
    PatchDialogSetting setting;
};

void FocusField(CPatchDialog& dialog)
{
    std::system(
        ("timeout 10 xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(&dialog)) + " 2>/dev/null")
            .c_str());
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

// The shown, not yet ended dialog of a kind (a nested modal one the editor opened).
template <class T> T* ShownDialog()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<T*>(window); dialog && dialog->IsShownOnScreen() && !dialog->HasEnded())
            return dialog;
    return nullptr;
}

// An act that clicks host's control until opened() holds: the click's handler runs a modal loop
// of its own, so the act never pumps after its click and clicks again only when two seconds went
// by without the dialog.
std::function<bool()> ClickOpens(ui::TemplateDialog& host, int id, std::function<bool()> opened)
{
    auto last = std::make_shared<Clock::time_point>();
    return [&host, id, opened, last] {
        if (opened())
            return true;
        if (Clock::now() - *last > std::chrono::seconds(2)) {
            Focus(host);
            ClickAt(host.Control(id)->GetScreenRect().GetPosition() + wxPoint(6, 6));
            *last = Clock::now();
        }
        return false;
    };
}

// Types text into a field of a shown dialog by the keyboard; false, for another try, when the
// field does not show it.
bool TypeInto(ui::TemplateDialog& dialog, wxTextCtrl& field, const std::string& text)
{
    Focus(dialog);
    field.SetFocus();
    field.ChangeValue("");
    ui::PumpEvents(20);
    wxUIActionSimulator().Text(text.c_str());
    const auto until = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < until && field.GetValue().utf8_string() != text)
        ui::PumpEvents(20);
    return field.GetValue().utf8_string() == text;
}

struct GroupRun {
    const char* first;
    const char* last;
    const char* dimmer;
    bool shift;           // Shift+Enter: Unpatch
    const char* flashed;  // refused: the fields that flash; nullptr when the dialog ends
};

// The editor's Patch Group ... clicked, the run typed and Enter (or Shift+Enter) pressed; a
// refused run closes the group dialog with Escape after its flash.
void AddGroupRun(Script& script, CPatchDialog& editor, const GroupRun& run, std::vector<std::string>& flashed)
{
    script.Then([] { return true; },
                ClickOpens(editor, IDC_PATCH_GROUP, [] { return ShownDialog<CPatchGroupDialog>() != nullptr; }));
    script.Then([] { return ShownDialog<CPatchGroupDialog>() != nullptr; },
                [run, &flashed] {
                    CPatchGroupDialog& group = *ShownDialog<CPatchGroupDialog>();
                    const std::pair<int, const char*> fields[] = {{IDC_PATCH_GROUP_FIRST_CHANNEL, run.first},
                                                                  {IDC_PATCH_GROUP_LAST_CHANNEL, run.last},
                                                                  {IDC_PATCH_GROUP_FIRST_DIMMER, run.dimmer}};
                    for (const auto& [id, text] : fields)
                        if (!TypeInto(group, *group.Field(id), text))
                            return false;
                    wxUIActionSimulator sim;
                    if (run.shift)
                        sim.KeyDown(WXK_SHIFT);
                    sim.Char(WXK_RETURN);
                    if (run.shift)
                        sim.KeyUp(WXK_SHIFT);
                    const auto until = Clock::now() + std::chrono::seconds(5);
                    while (Clock::now() < until && !group.HasEnded() && group.Flashed().empty())
                        ui::PumpEvents(20);
                    if (!group.HasEnded() && group.Flashed().empty())
                        return false;  // Enter did not land: typed again
                    flashed.push_back(group.HasEnded() ? "" : group.Flashed());
                    if (!group.HasEnded())
                        group.EndDialog(ui::IDCANCEL);
                    return true;
                });
    script.Then([] { return ShownDialog<CPatchGroupDialog>() == nullptr; }, [] {});
}

// Patch Group from the editor: 10 to 12 from 510, refused runs and devices, then Shift+Enter
// unpatches 10 to 12.
TEST_F(PatchDialogs, PatchGroupRunsTypedInItsDialog)
{
    setting.pack = &pack;
    show.patch[100].channel = 510;  // channel 510 has dimmers 101 and 510
    show.patch[509].maxLevel = 128;
    SetDevice(30, 100, 4);  // channel 30's device on 100..103 (dimmer 101 goes to it)
    show.patch[104].channel = 510;
    CPatchDialog dialog(setting);
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, dialogIds[CPatchDialog::TEMPLATE_ENTRY]));
    const GroupRun runs[] = {
        {"10", "12", "510", false, ""}, {"10", "12", "511", false, "D"}, {"7", "7", "1", false, "FL"},
        {"28", "31", "1", false, ""},   {"5", "9", "98", false, ""},
    };
    std::vector<std::string> flashed;
    std::vector<uint8_t> afterRun;
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); }, [] {});
    AddGroupRun(script, dialog, runs[0], flashed);
    script.Then([&] { return show.patch[509].channel == 10; },
                [&] {
                    const auto* bytes = reinterpret_cast<const uint8_t*>(show.patch);
                    afterRun.assign(bytes, bytes + sizeof(PatchEntry) * PATCH_ENTRY_COUNT);
                });
    for (int i = 1; i < 5; ++i)
        AddGroupRun(script, dialog, runs[i], flashed);
    std::vector<uint8_t> afterRefusals;
    script.Then([&] { return flashed.size() == 5; },
                [&] {
                    const auto* bytes = reinterpret_cast<const uint8_t*>(show.patch);
                    afterRefusals.assign(bytes, bytes + sizeof(PatchEntry) * PATCH_ENTRY_COUNT);
                });
    AddGroupRun(script, dialog, {"10", "12", "", true, ""}, flashed);
    script.Then([&] { return show.patch[509].channel == 0; }, [&] { return CloseWithEscape(dialog); });
    script.Start(dialog);
    dialog.RunModal();
    script.Stop();

    EXPECT_EQ(flashed, (std::vector<std::string>{"", "D", "FL", "", "", ""}));
    EXPECT_EQ(afterRefusals, afterRun);  // the refusals changed nothing
    EXPECT_EQ(g_boxes,
              (std::vector<std::string>{
                  "warn:Circuit(s) connecté(s) à un Device.\nUtilisez [ Set / Delete Device ]\n( Ctrl+Shift+Clic )",
                  "warn:Addresse(s) déjà assignée(s) à un Device.\n ( dmx Addr 100 )"}));
    for (int d : {510, 511, 512})
        EXPECT_EQ(show.patch[d - 1].channel, 0) << d;  // unpatched again by Shift+Enter
    EXPECT_EQ(show.patch[509].maxLevel, 128);
    EXPECT_EQ(show.patch[104].channel, 510);  // the former channel kept its other dimmer
    EXPECT_EQ(show.patch[508].channel, 509);
    EXPECT_EQ(show.patch[9].channel, 0);  // the run's own dimmers went with the run
    EXPECT_EQ(show.patch[12].channel, 13);
    ASSERT_EQ(afterRun.size(), sizeof(PatchEntry) * PATCH_ENTRY_COUNT);
    PatchEntry run[3];
    std::memcpy(run, afterRun.data() + 509 * sizeof(PatchEntry), sizeof run);
    EXPECT_EQ(run[0].channel, 10);
    EXPECT_EQ(run[1].channel, 11);
    EXPECT_EQ(run[2].channel, 12);
}

// The patch list's double-clicked cell, its typed text and Enter: a step per typed list, waiting
// for the patch to show it.
void AddListEdit(Script& script, int row, const std::string& text, std::function<bool()> applied)
{
    script.Then([] { return ShownDialog<CPatchListDialog>() != nullptr; },
                [row] {
                    CPatchListDialog& list = *ShownDialog<CPatchListDialog>();
                    if (list.Popup().IsOpen())
                        return true;
                    CXReportList& report = *list.List();
                    report.EnsureVisible(row);
                    ui::PumpEvents(20);
                    wxRect cell;
                    report.GetSubItemRect(row, 1, cell);
                    Focus(list);
                    ClickAt(report.ClientToScreen(cell.GetPosition() + wxPoint(cell.width / 2, cell.height / 2)), true);
                    const auto until = Clock::now() + std::chrono::seconds(3);
                    while (Clock::now() < until && !list.Popup().IsOpen())
                        ui::PumpEvents(20);
                    return list.Popup().IsOpen();
                });
    script.Then([] { return true; },
                [text, applied] {
                    CPatchListDialog& list = *ShownDialog<CPatchListDialog>();
                    if (!list.Popup().IsOpen())
                        return false;
                    wxTextCtrl& field = *list.Popup().Edit();
                    Focus(list);
                    field.SetFocus();
                    field.SelectAll();
                    ui::PumpEvents(20);
                    wxUIActionSimulator sim;
                    if (text.empty())
                        sim.Char(WXK_DELETE);
                    else
                        sim.Text(text.c_str());
                    auto until = Clock::now() + std::chrono::seconds(3);
                    while (Clock::now() < until && field.GetValue().utf8_string() != text)
                        ui::PumpEvents(20);
                    if (field.GetValue().utf8_string() != text)
                        return false;
                    sim.Char(WXK_RETURN);
                    until = Clock::now() + std::chrono::seconds(3);
                    while (Clock::now() < until && !applied())
                        ui::PumpEvents(20);
                    return applied();
                });
}

std::string ListCell(int row, int column)
{
    return ShownDialog<CPatchListDialog>()->List()->GetItemText(row, column).utf8_string();
}

// List ... from the editor: channel 3 typed "5,7;9 600 x", an empty text, a number past 32 bits,
// a device address and a device row; the editor's marks redrawn at the close.
TEST_F(PatchDialogs, PatchListTextsTypedOverTheirCells)
{
    setting.pack = &pack;
    setting.startChannel = 2;
    SetDevice(30, 100, 4);
    show.patch[199].channel = 3;  // channel 3 on outputs 3 and 200
    CPatchDialog dialog(setting);
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, dialogIds[CPatchDialog::TEMPLATE_ENTRY]));
    std::vector<std::string> cells;
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); }, [] {});
    script.Then([] { return true; },
                ClickOpens(dialog, IDC_PATCH_LIST, [] { return ShownDialog<CPatchListDialog>() != nullptr; }));
    script.Then([] { return ShownDialog<CPatchListDialog>() != nullptr; },
                [&] {
                    cells = {ListCell(2, 0), ListCell(2, 1), ListCell(29, 0), ListCell(29, 1)};
                });
    AddListEdit(script, 2, "5,7;9 600 x", [&] { return ListCell(2, 1) == "5,7,9"; });
    script.Then([] { return true; }, [&] { cells.push_back(ListCell(4, 1)); });
    AddListEdit(script, 5, "", [&] { return show.patch[5].channel == 0 && ListCell(5, 1).empty(); });
    AddListEdit(script, 2, "9 4294967301", [&] { return ListCell(2, 1) == "9"; });
    AddListEdit(script, 2, "8 101", [&] { return g_boxes.size() == 1; });
    bool closedByScroll = false;
    script.Then([] { return true; },
                [&] {
                    // A popup open over a cell goes when the list scrolls under it.
                    CPatchListDialog& list = *ShownDialog<CPatchListDialog>();
                    if (!list.Popup().IsOpen()) {
                        wxRect cell;
                        list.List()->GetSubItemRect(3, 1, cell);
                        Focus(list);
                        ClickAt(list.List()->ClientToScreen(cell.GetPosition() + wxPoint(cell.width / 2, 2)), true);
                        const auto until = Clock::now() + std::chrono::seconds(3);
                        while (Clock::now() < until && !list.Popup().IsOpen())
                            ui::PumpEvents(20);
                        return false;
                    }
                    wxRect cell;
                    list.List()->GetSubItemRect(10, 1, cell);
                    wxUIActionSimulator().MouseMove(list.List()->ClientToScreen(cell.GetPosition() + wxPoint(4, 2)));
                    ui::PumpEvents(30);
                    std::system("xdotool click 5 2>/dev/null");
                    const auto until = Clock::now() + std::chrono::seconds(3);
                    while (Clock::now() < until && list.Popup().IsOpen())
                        ui::PumpEvents(20);
                    closedByScroll = !list.Popup().IsOpen();
                    return closedByScroll;
                });
    script.Then([] { return true; },
                [&] {
                    // Enter on the device channel's row: the warning, no popup.
                    CPatchListDialog& list = *ShownDialog<CPatchListDialog>();
                    if (list.Popup().IsOpen())
                        list.Popup().Window()->Destroy();
                    list.List()->SelectRow(29);
                    Focus(list);
                    list.List()->SetFocus();
                    ui::PumpEvents(20);
                    wxUIActionSimulator().Char(WXK_RETURN);
                    const auto until = Clock::now() + std::chrono::seconds(3);
                    while (Clock::now() < until && g_boxes.size() < 2)
                        ui::PumpEvents(20);
                    return g_boxes.size() == 2;
                });
    script.Then([] { return true; },
                [&] {
                    CPatchListDialog& list = *ShownDialog<CPatchListDialog>();
                    Focus(list);
                    wxUIActionSimulator().Char(WXK_ESCAPE);
                    const auto until = Clock::now() + std::chrono::seconds(3);
                    while (Clock::now() < until && !list.HasEnded())
                        ui::PumpEvents(20);
                    return list.HasEnded();
                });
    script.Then([] { return ShownDialog<CPatchListDialog>() == nullptr; }, [&] { return CloseWithEscape(dialog); });
    script.Start(dialog);
    dialog.RunModal();
    script.Stop();

    EXPECT_EQ(cells, (std::vector<std::string>{"3", "3,200", "30  DV", "100,101,102,103", ""}));
    EXPECT_TRUE(closedByScroll);
    EXPECT_EQ(show.patch[2].channel, 0);
    EXPECT_EQ(show.patch[199].channel, 0);
    EXPECT_EQ(show.patch[7].channel, 8);  // the refused list changed nothing
    for (int o : {5, 7})
        EXPECT_EQ(show.patch[o - 1].channel, 0) << o;
    EXPECT_EQ(show.patch[8].channel, 3);  // the number past 32 bits named no output (not 5)
    EXPECT_EQ(g_boxes,
              (std::vector<std::string>{"warn:Addresse(s) déjà assignée(s) à un Device.\n ( dmx Addr 101 )",
                                        "warn:Pour patcher un Device, utilisez la fenêtre principale  [ Patch]."}));
    // 644 at the close: the editor's marks follow the list's patch.
    EXPECT_FALSE(dialog.Model().channelMarks[4] & CHANNEL_MARK_PATCHED);
    EXPECT_FALSE(dialog.Model().dimmerMarks[5] & DIMMER_MARK_PATCHED);
    EXPECT_TRUE(dialog.Model().dimmerMarks[8] & DIMMER_MARK_PATCHED);
}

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
                std::system(("timeout 10 xdotool mousemove --sync " + std::to_string(at.x) + " " +
                             std::to_string(at.y) + " click --repeat 2 --delay 80 1")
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

// The list's right-click menu opened over a row and one of its entries chosen by the keyboard:
// Down until the entry is lit, then Return. The menu runs a loop of its own from the list's
// handler: the click's act never pumps after the click, the keys' act runs inside the menu's loop.
void AddMenuChoice(Script& script, int row, int place, std::shared_ptr<int> lit, std::shared_ptr<bool> open)
{
    auto last = std::make_shared<Clock::time_point>();
    script.Then([] { return ShownDialog<CPatchListDialog>() != nullptr; },
                [row, open, lit, last] {
                    if (*open)
                        return true;
                    if (Clock::now() - *last < std::chrono::seconds(2))
                        return false;
                    CPatchListDialog& list = *ShownDialog<CPatchListDialog>();
                    wxRect cell;
                    list.List()->GetSubItemRect(row, 1, cell);
                    Focus(list);
                    wxUIActionSimulator sim;
                    sim.MouseMove(list.List()->ClientToScreen(cell.GetPosition() + wxPoint(4, cell.height / 2)));
                    ui::PumpEvents(30);
                    *lit = -1;
                    sim.MouseClick(wxMOUSE_BTN_RIGHT);
                    *last = Clock::now();
                    return false;
                });
    script.Then([] { return true; },
                [place, lit, open] {
                    wxUIActionSimulator sim;
                    for (int presses = 0; presses < 8 && *lit != place; ++presses) {
                        sim.Char(WXK_DOWN);
                        const int before = *lit;
                        const auto until = Clock::now() + std::chrono::milliseconds(800);
                        while (Clock::now() < until && *lit == before)
                            ui::PumpEvents(20);
                    }
                    if (*lit != place)
                        return false;
                    *open = false;
                    sim.Char(WXK_RETURN);
                    return true;
                });
}

// The patch list opened from the editor's List ... button, its menu watched: open set once the
// menu has opened, lit the entry lit last.
void AddListOpenWatchingItsMenu(Script& script, CPatchDialog& dialog, std::shared_ptr<int> lit,
                                std::shared_ptr<bool> open)
{
    script.Then([&dialog] { return dialog.IsShownOnScreen(); }, [] {});
    script.Then([] { return true; },
                ClickOpens(dialog, IDC_PATCH_LIST, [] { return ShownDialog<CPatchListDialog>() != nullptr; }));
    script.Then([] { return ShownDialog<CPatchListDialog>() != nullptr; },
                [lit, open] {
                    CPatchListDialog& list = *ShownDialog<CPatchListDialog>();
                    list.Bind(wxEVT_MENU_OPEN, [open](wxMenuEvent& event) {
                        *open = true;
                        event.Skip();
                    });
                    list.Bind(wxEVT_MENU_HIGHLIGHT, [lit](wxMenuEvent& event) {
                        *lit = event.GetMenuId();
                        event.Skip();
                    });
                });
}

// The menu's Restore Prev. chosen after a typed list; Restore again without the backup file,
// Clear All answered No and then Yes, Set 1:1: the editor clears the devices on the list's word.
TEST_F(PatchDialogs, PatchListMenuRestoresAndClears)
{
    setting.pack = &pack;
    setting.startChannel = 0;
    SetDevice(30, 100, 4);
    CPatchDialog dialog(setting);
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, dialogIds[CPatchDialog::TEMPLATE_ENTRY]));
    auto lit = std::make_shared<int>(-1);
    auto open = std::make_shared<bool>(false);
    std::vector<long> selected;
    std::vector<std::string> outputs;
    Script script;
    AddListOpenWatchingItsMenu(script, dialog, lit, open);
    AddListEdit(script, 4, "9", [&] { return show.patch[8].channel == 5; });
    // Restore Prev.: the patch of the editor's opening, row 0 selected.
    AddMenuChoice(script, 4, 3, lit, open);
    script.Then([&] { return show.patch[8].channel == 9 && g_boxes.size() == 1; },
                [&] {
                    CPatchListDialog& list = *ShownDialog<CPatchListDialog>();
                    selected.push_back(list.List()->SelectedRow());
                    outputs.push_back(ListCell(4, 1));
                    list.List()->SelectRow(6);
                    std::filesystem::remove(dialog.BackupPath());
                });
    // The other choices as the menu gives them: Restore Prev. without the backup (the error, the
    // selection kept), Clear All answered No (nothing changes), then Yes.
    script.Then([] { return true; },
                [&] {
                    CPatchListDialog& list = *ShownDialog<CPatchListDialog>();
                    list.RunMenuCommand(PATCH_LIST_MENU_RESTORE);
                    selected.push_back(list.List()->SelectedRow());
                    g_questionAnswer = 0;
                    list.RunMenuCommand(PATCH_LIST_MENU_CLEAR_ALL);
                    selected.push_back(list.List()->SelectedRow());
                    outputs.push_back(ListCell(6, 1));
                    g_questionAnswer = 1;
                    list.RunMenuCommand(PATCH_LIST_MENU_CLEAR_ALL);
                    selected.push_back(list.List()->SelectedRow());
                    outputs.push_back(ListCell(6, 1));
                    list.RunMenuCommand(PATCH_LIST_MENU_ONE_TO_ONE);
                    outputs.push_back(ListCell(6, 1));
                    outputs.push_back(ListCell(29, 0));
                });
    // The editor clears the devices on the list's 655 and 656, while the list is still open.
    script.Then([&] { return show.devices[29].channel == 0 && store->devices[29].channel == 0; },
                [&] { ShownDialog<CPatchListDialog>()->EndDialog(ui::IDCANCEL); });
    script.Then([] { return ShownDialog<CPatchListDialog>() == nullptr; }, [&] { return CloseWithEscape(dialog); });
    script.Start(dialog);
    dialog.RunModal();
    script.Stop();

    EXPECT_EQ(selected, (std::vector<long>{0, 6, 6, 0}));
    EXPECT_EQ(outputs, (std::vector<std::string>{"5", "7", "", "7", "30"}));
    EXPECT_EQ(g_boxes, (std::vector<std::string>{"info:\nPatch précédent restauré.",
                                                 "error:Erreur.\nRestore previous DevicesPatch.",
                                                 "questwarn:Cette fonction effacera tout le Patch et tous les Devices.",
                                                 "questwarn:Cette fonction effacera tout le Patch et tous les Devices.",
                                                 "questwarn:\nCette fonction effacera tous les Devices."}));
    for (int o = 0; o < PATCH_GRID_CELLS; ++o) {
        ASSERT_EQ(show.patch[o].channel, o + 1) << o;
        ASSERT_EQ(show.patch[o].flags, 0u) << o;
    }
}

// Each entry of the list's right-click menu taken from a real right click over the selected row 7:
// a completed choice selects row 0, a question answered No or a failed restore keeps row 7, as the
// list's row colours on the screen show.
TEST_F(PatchDialogs, PatchListMenuEntriesTakenWithTheMouseAndKeys)
{
    setting.pack = &pack;
    setting.startChannel = 0;
    SetDevice(30, 100, 4);
    show.patch[6].channel = 9;  // the opening's patch: output 7 on channel 9
    CPatchDialog dialog(setting);
    ASSERT_TRUE(dialog.CreateFromTemplate(nullptr, pack, dialogIds[CPatchDialog::TEMPLATE_ENTRY]));
    constexpr int ROW = 6;
    const char* const LIT = "#808080";
    const char* const UNLIT = "#303030";
    struct Round {
        const char* what;
        int place;   // the entry's place in the menu
        int answer;  // the question's answer
        bool withBackup;
        std::size_t boxes;     // the boxes shown once it is done
        long selected;         // the row selected after it
        std::string channel7;  // channel 7's outputs after it
        int output7;           // output 7's channel after it
    };
    const Round rounds[] = {
        {"Clear All answered No", 1, 0, true, 1, ROW, "", 9},
        {"Clear All", 1, 1, true, 2, 0, "", 0},
        {"Set 1:1 answered No", 2, 0, true, 3, ROW, "", 0},
        {"Set 1:1", 2, 1, true, 4, 0, "7", 7},
        {"Restore Prev.", 3, 1, true, 5, 0, "", 9},
        {"Restore Prev. without its backup", 3, 1, false, 6, ROW, "", 9},
    };
    const std::vector<std::string> boxes = {
        "questwarn:Cette fonction effacera tout le Patch et tous les Devices.",
        "questwarn:Cette fonction effacera tout le Patch et tous les Devices.",
        "questwarn:\nCette fonction effacera tous les Devices.",
        "questwarn:\nCette fonction effacera tous les Devices.",
        "info:\nPatch précédent restauré.",
        "error:Erreur.\nRestore previous DevicesPatch.",
    };
    struct Seen {
        long selected = -2;
        std::string channel7;
        int output7 = -1;
        std::string firstRow, row;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    auto lit = std::make_shared<int>(-1);
    auto open = std::make_shared<bool>(false);
    const auto rowColour = [](int row, const char* expected) {
        CXReportList& report = *ShownDialog<CPatchListDialog>()->List();
        wxRect cell;
        report.GetSubItemRect(row, 1, cell);
        return ScreenColourAt(report, cell.GetTopLeft() + wxPoint(cell.width - 4, cell.height / 2), expected);
    };
    Script script;
    AddListOpenWatchingItsMenu(script, dialog, lit, open);
    for (const Round& round : rounds) {
        script.Then([] { return true; },
                    [&] {
                        g_questionAnswer = round.answer;
                        if (!round.withBackup)
                            std::filesystem::remove(dialog.BackupPath());
                        ShownDialog<CPatchListDialog>()->List()->SelectRow(ROW);
                        // The row is lit before the menu opens over it.
                        return rowColour(ROW, LIT) == LIT;
                    });
        AddMenuChoice(script, ROW, round.place, lit, open);
        script.Then([&] { return g_boxes.size() == round.boxes; },
                    [&] {
                        const long selected = ShownDialog<CPatchListDialog>()->List()->SelectedRow();
                        const bool first = selected == 0;
                        seen.push_back({selected, ListCell(ROW, 1), show.patch[6].channel,
                                        rowColour(0, first ? LIT : UNLIT), rowColour(ROW, first ? UNLIT : LIT)});
                    });
    }
    script.Then([] { return true; }, [&] { ShownDialog<CPatchListDialog>()->EndDialog(ui::IDCANCEL); });
    script.Then([] { return ShownDialog<CPatchListDialog>() == nullptr; }, [&] { return CloseWithEscape(dialog); });
    script.Start(dialog, 240000);
    dialog.RunModal();
    script.Stop();

    ASSERT_EQ(seen.size(), std::size(rounds));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const Round& round = rounds[i];
        const bool first = round.selected == 0;
        EXPECT_EQ(seen[i],
                  (Seen{round.selected, round.channel7, round.output7, first ? LIT : UNLIT, first ? UNLIT : LIT}))
            << round.what << ": row " << seen[i].selected << " selected, channel 7 \"" << seen[i].channel7
            << "\", output 7 on " << seen[i].output7 << ", row 1 " << seen[i].firstRow << ", row 7 " << seen[i].row;
    }
    EXPECT_EQ(g_boxes, boxes);
}

// The patch list in each size class on the screen made for it: its columns' widths grow with
// the class, the selected first row and the rows under it in their colours on the screen, and
// the list and the group dialog in their frames.
TEST_P(PatchEditorInEachSize, ThePatchListColumnsGrowWithTheClass)
{
    const startuptest::ClassScreen screen = startuptest::kClassScreens[GetParam().sizeClass];
    if (!OnItsOwnScreen(screen))
        return;
    PatchEditorModel model(targets);
    PatchListSetting listSetting;
    listSetting.model = &model;
    listSetting.boxes = setting.boxes;
    listSetting.pack = &pack;
    listSetting.screenSizeClass = GetParam().sizeClass;
    CPatchListDialog list(listSetting);
    ASSERT_TRUE(list.CreateFromTemplate(nullptr, pack, dialogIds[CPatchListDialog::TEMPLATE_ENTRY]));
    std::vector<int> widths;
    std::string firstRow, secondRow;
    std::vector<std::string> frames;
    wxPoint reportPlace;
    Script script;
    script.Then([&] { return list.IsShownOnScreen(); },
                [&] {
                    CXReportList& report = *list.List();
                    widths = {report.GetColumnWidth(0), report.GetColumnWidth(1)};
                    wxRect cell;
                    report.GetSubItemRect(0, 1, cell);
                    firstRow =
                        ScreenColourAt(report, cell.GetTopLeft() + wxPoint(cell.width - 4, cell.height / 2), "#808080");
                    report.GetSubItemRect(1, 1, cell);
                    secondRow =
                        ScreenColourAt(report, cell.GetTopLeft() + wxPoint(cell.width - 4, cell.height / 2), "#303030");
                    frames.push_back(ScreenColourAt(list, wxPoint(1, list.GetClientSize().y / 2), "#C00000"));
                    reportPlace = report.GetPosition();
                    list.EndDialog(ui::IDCANCEL);
                });
    script.Start(list);
    list.RunModal();
    script.Stop();

    CPatchGroupDialog group;
    ASSERT_TRUE(group.CreateFromTemplate(nullptr, pack, dialogIds[CPatchGroupDialog::TEMPLATE_ENTRY]));
    Script groupScript;
    groupScript.Then([&] { return group.IsShownOnScreen(); },
                     [&] {
                         frames.push_back(ScreenColourAt(group, wxPoint(1, group.GetClientSize().y / 2), "#C00000"));
                         group.EndDialog(ui::IDCANCEL);
                     });
    groupScript.Start(group);
    group.RunModal();
    groupScript.Stop();
    EXPECT_GT(reportPlace.x, 2);  // inside the frame, at its template place
    EXPECT_GT(reportPlace.y, 2);
    // Both dialogs in their frame of two pixels, palette entry 12.
    EXPECT_EQ(frames, (std::vector<std::string>{"#C00000", "#C00000"}));

    const int channelWidths[] = {72, 81, 90, 99};
    const int outputWidths[] = {264, 297, 330, 363};
    EXPECT_EQ(widths, (std::vector<int>{channelWidths[GetParam().sizeClass], outputWidths[GetParam().sizeClass]}));
    EXPECT_EQ(firstRow, "#808080");
    EXPECT_EQ(secondRow, "#303030");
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
