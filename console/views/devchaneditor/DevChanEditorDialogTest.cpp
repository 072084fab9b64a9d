// The device channel editor as an operator meets it, in each screen pack: a PAR's rows typed into
// and stepped with Shift and Ctrl through the X server, the refused values, a Spot's 16-bit rows,
// the refused fine half, the sub-function written to the shown device only, the held spinner's
// acceleration on a stepped clock, a palette, and the device menu's commands and greying.
#include "console/views/devchaneditor/DevChanEditorDialog.h"
#include "console/views/devchaneditor/DevChanEditorModule.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackClock.h"
#include "console/devices/DeviceChannelCommands.h"
#include "console/devices/DevicePalettes.h"
#include "console/devices/testsupport/EditorDevices.h"
#include "console/records/ConsoleStore.h"
#include "console/records/LiveOutputState.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/SliderControls.h"
#include "console/screen/testsupport/ModalScript.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "ui/DrawingObjects.h"
#include "ui/GuiTestMain.h"
#include "ui/PumpWait.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace facepack;
using namespace devchantest;

std::vector<std::string> g_boxes;
int ErrorBox(const char* text)
{
    g_boxes.push_back("error:" + platform::Cp1252ToUtf8(text));
    return 1;
}

class DevChanEditor : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(InitLiveOutputState(*live), 1);
        ASSERT_EQ(InitConsoleStore(*store), 1);
        LayEditorDevices(*store);
        store->editFrame.store(store->currentLevels.levels);
        live->editTarget.store(17);
        for (int ch : {0, 1, 2, 3, 6, 7})
            live->channelFlags[ch].store(CHF_DEVICE);
        transport = std::make_unique<CueTransport>(*live, *store);
        transport->AttachShow(show.get());
        context.live = live.get();
        context.store = store.get();
        context.transport = transport.get();
        context.boxes.errorBox = &ErrorBox;
        g_boxes.clear();
        frame = new wxFrame(nullptr, wxID_ANY, "devchan", wxDefaultPosition, wxSize(500, 400));
        panel = new CNXDevChanEditorDialog(context);
        ASSERT_TRUE(panel->Create(frame, pack, wxPoint(0, 0), wxSize(-1, -1)));
        panel->SetSize(panel->GetBestSize().x > 0 ? panel->GetSize() : wxSize(300, 200));
        frame->SetClientSize(panel->GetSize());
        screentest::MoveToBottomRightCorner(*frame, GetParam().sizeClass);
        frame->Show();
        panel->Show();
        ui::testing::PumpUntil([&] { return frame->IsShownOnScreen(); }, 5000);
    }
    void TearDown() override
    {
        if (frame != nullptr)
            frame->Destroy();
        ui::PumpEvents(20);
        transport.reset();
        PackDialogTest::TearDown();
    }
    void Select(std::initializer_list<int> channels)
    {
        for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
            live->channelFlags[ch].fetch_and(~CHF_SELECTED);
        for (int ch : channels)
            live->channelFlags[ch].fetch_or(CHF_SELECTED);
    }
    uint8_t* Frame() { return store->currentLevels.levels; }
    // Keys into a row's value field through the X server; true once the row shows want.
    bool Keys(int row, const char* keys, int want)
    {
        frame->Raise();
        std::system(
            ("timeout 10 xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(frame)) + " 2>/dev/null")
                .c_str());
        wxTextCtrl* field = panel->ValueField(row);
        field->SetFocus();
        ui::PumpEvents(20);
        std::system(("timeout 10 xdotool key --clearmodifiers " + std::string(keys) + " 2>/dev/null").c_str());
        return ui::testing::PumpUntil([&] { return panel->RowPosition(row) == want; }, 5000);
    }

    std::unique_ptr<LiveOutputState> live = std::make_unique<LiveOutputState>();
    std::unique_ptr<ConsoleStore> store = std::make_unique<ConsoleStore>();
    std::unique_ptr<ShowObject> show = showfile_test::MakeEmptyShow();
    std::unique_ptr<CueTransport> transport;
    std::atomic<int32_t> quit{0};
    ConsoleContext context{quit};
    wxFrame* frame = nullptr;
    CNXDevChanEditorDialog* panel = nullptr;
};

TEST_P(DevChanEditor, APARsRowsWriteTypedAndSteppedValuesToEverySelectedDevice)
{
    Select({0, 2, 4});
    panel->LoadDevice(0);
    EXPECT_EQ(panel->DeviceButton()->GetLabel(), "1");
    EXPECT_EQ(panel->FindWindow(IDC_DEVED_NAME)->GetLabel(), "Acme < PAR");
    EXPECT_EQ(panel->Rows(), 4);
    EXPECT_TRUE(panel->ParameterList(3)->IsShown());
    EXPECT_EQ(panel->ParameterList(0)->GetCount(), 5u);
    panel->SelectRowParameter(0, 1);  // Red
    uint8_t before[DEVICE_OUTPUTS];
    std::memcpy(before, Frame(), DEVICE_OUTPUTS);
    // Typed: "200" and Enter.
    ASSERT_TRUE(Keys(0, "ctrl+a 2 0 0 Return", 200));
    EXPECT_EQ(Frame()[1], 200);
    EXPECT_EQ(Frame()[21], 200);
    // Shift+Up: the maximum; Ctrl+Up: the home.
    ASSERT_TRUE(Keys(0, "shift+Up", 255));
    EXPECT_EQ(Frame()[1], 255);
    EXPECT_EQ(Frame()[21], 255);
    ASSERT_TRUE(Keys(0, "ctrl+Up", 0));
    EXPECT_EQ(Frame()[1], 0);
    // "300" is out of range: nothing written, the row keeps its value.
    Frame()[1] = Frame()[21] = 7;
    panel->ValueField(0)->ChangeValue("300");
    panel->OnEnter(0);
    EXPECT_EQ(Frame()[1], 7);
    EXPECT_EQ(Frame()[21], 7);
    EXPECT_EQ(panel->ValueField(0)->GetValue(), "0");
    // Channel 5 was selected without a device: nothing else in the frame moved.
    Frame()[1] = before[1];
    Frame()[21] = before[21];
    EXPECT_EQ(std::memcmp(before, Frame(), DEVICE_OUTPUTS), 0);
    // A channel outside the console loads nothing.
    panel->LoadDevice(512);
    panel->LoadDevice(-1);
    EXPECT_EQ(panel->Channel(), 0);
}

TEST_P(DevChanEditor, ASpotsSixteenBitRowsRefuseTheFineHalfAndAcceleratePerTwoSeconds)
{
    Select({1, 6});
    panel->LoadDevice(1);
    EXPECT_EQ(panel->Rows(), 4);
    const int shown[] = {0, 2, 4, 5};
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(panel->RowParameter(r), shown[r]) << r;
    EXPECT_TRUE(panel->RowIsSixteenBit(0));
    EXPECT_TRUE(panel->RowIsSixteenBit(1));
    EXPECT_FALSE(panel->RowIsSixteenBit(2));
    EXPECT_TRUE(panel->FindWindow(IDC_DEVED_16BIT1)->IsShown());
    EXPECT_FALSE(panel->FindWindow(IDC_DEVED_16BIT3)->IsShown());
    // "Pan Fine" on row 1: the lamp blinks, Pan comes back.
    panel->SelectRowParameter(0, 1);
    EXPECT_EQ(panel->LampBlinks(), 1);
    EXPECT_EQ(panel->RowParameter(0), 0);
    EXPECT_EQ(panel->ParameterList(0)->GetSelection(), 0);
    // "Star" on the Gobo row, with 7 selected too: the shown device only.
    Frame()[34] = 3;
    panel->SelectRowSubFunction(2, 1);
    EXPECT_EQ(Frame()[14], 40);
    EXPECT_EQ(Frame()[34], 3);
    EXPECT_EQ(store->devices[1].subFunctionChoice[4], 1);
    // Held on a stepped clock: 1, 4, 16 ... 8192 every two seconds, on both Spots.
    int64_t now = 0;
    panel->SetClock([&now] { return now; });
    Frame()[10] = Frame()[11] = 0;
    panel->SelectRowParameter(0, 0);
    int position = panel->RowPosition(0);
    for (int step : {1, 4, 16, 64, 256, 1024, 4096, 8192}) {
        panel->SpinRow(0, 1, false, false);
        EXPECT_EQ(panel->RowPosition(0), position + step) << step;
        position = panel->RowPosition(0);
        EXPECT_EQ(Frame()[10] * 256 + Frame()[11], position);
        EXPECT_EQ(Frame()[30] * 256 + Frame()[31], position);
        now += 2000;
    }
    panel->OnConsoleCommand(CONSOLE_CMD_SPIN_RELEASED, 0);
    panel->SpinRow(0, -1, false, false);
    EXPECT_EQ(panel->RowPosition(0), position - 1);
    // The encoders: raw increments kept within the range, steps of the row's step size.
    panel->AddToParameter(0, 1'000'000);
    EXPECT_EQ(panel->RowPosition(0), 65535);
    panel->SetRowStepIndex(0, 2);
    panel->StepParameter(0, -1);
    EXPECT_EQ(panel->RowPosition(0), 65535 - 16);
    panel->AddToParameter(7, 5);
    panel->StepParameter(-1, 1);
    // Typed into a 16-bit row: five characters at most.
    panel->ValueField(0)->ChangeValue("100000");
    panel->OnEnter(0);
    EXPECT_EQ(panel->RowPosition(0), 65535 - 16);
    panel->ValueField(0)->ChangeValue("32768");
    panel->OnEnter(0);
    EXPECT_EQ(Frame()[10], 128);
    EXPECT_EQ(Frame()[11], 0);
}

TEST_P(DevChanEditor, APaletteWritesItsKindsOnTheShownDeviceAndIsKeptInTheShow)
{
    DevicePaletteRecord warm{};
    std::snprintf(warm.paletteName, sizeof warm.paletteName, "Warm");
    warm.family = 255;
    warm.entryCount = 2;
    warm.entryKind[0] = KIND_RED;
    warm.entryValue[0] = 200;
    warm.entryKind[1] = KIND_AMBER;
    warm.entryValue[1] = 90;
    const int index = AppendDevicePalette(*show, warm);
    ASSERT_GT(index, 0);
    Select({0, 2});
    panel->LoadDevice(0);
    uint8_t before[DEVICE_OUTPUTS];
    std::memcpy(before, Frame(), DEVICE_OUTPUTS);
    show->modified.store(0);
    panel->TakePalette(index);
    EXPECT_EQ(Frame()[1], 200);
    EXPECT_EQ(Frame()[4], 90);
    EXPECT_EQ(Frame()[21], before[21]) << "the other selected PAR keeps its values";
    EXPECT_EQ(panel->FindWindow(IDC_DEVED_PALETTE_NAME)->GetLabel(), "Warm");
    EXPECT_EQ(show->devices[0].paletteChoice, index);
    EXPECT_EQ(store->devices[0].paletteChoice, index);
    EXPECT_NE(show->modified.load(), 0);
    // The empty entry writes nothing and empties the name.
    std::memcpy(before, Frame(), DEVICE_OUTPUTS);
    panel->TakePalette(0);
    EXPECT_EQ(std::memcmp(before, Frame(), DEVICE_OUTPUTS), 0);
    EXPECT_EQ(panel->FindWindow(IDC_DEVED_PALETTE_NAME)->GetLabel(), "");
}

TEST_P(DevChanEditor, TheDeviceMenuParksCopiesAndPastesTheShownDevice)
{
    Select({0});
    panel->LoadDevice(0);
    Frame()[0] = 11;
    panel->RunMenuCommand(ID_DEVMENU_PARK);
    EXPECT_TRUE(IsDeviceParked(*store, 0));
    EXPECT_EQ(store->deviceParkLevels[0], 11);
    EXPECT_FALSE(panel->ParameterList(0)->IsEnabled());
    EXPECT_FALSE(panel->DeviceButton()->IsEnabled());
    // Parked: Home, Copy and Paste are refused; a second Park only blinks.
    panel->RunMenuCommand(ID_DEVMENU_COPY);
    EXPECT_EQ(store->deviceClipboard.valid, 0);
    panel->RunMenuCommand(ID_DEVMENU_PARK);
    EXPECT_EQ(panel->LampBlinks(), 1);
    panel->OnConsoleCommand(CONSOLE_CMD_ENABLE_EDITOR, 0);
    EXPECT_TRUE(panel->ParameterList(0)->IsEnabled());
    panel->RunMenuCommand(ID_DEVMENU_RELEASE);
    EXPECT_FALSE(IsDeviceParked(*store, 0));
    // Copy 1, Paste 3: equal outputs; on the Spot: refused.
    for (int k = 0; k < 5; ++k)
        Frame()[k] = static_cast<uint8_t>(50 + k);
    panel->RunMenuCommand(ID_DEVMENU_COPY);
    panel->LoadDevice(2);
    panel->RunMenuCommand(ID_DEVMENU_PASTE);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(Frame()[20 + k], 50 + k) << k;
    EXPECT_EQ(panel->RowPosition(0), 50) << "the rows follow the pasted outputs";
    panel->LoadDevice(1);
    uint8_t before[DEVICE_OUTPUTS];
    std::memcpy(before, Frame(), DEVICE_OUTPUTS);
    panel->RunMenuCommand(ID_DEVMENU_PASTE);
    EXPECT_EQ(std::memcmp(before, Frame(), DEVICE_OUTPUTS), 0);
    // Move Table: the PAR and the two Pans have none; the Spot opens the editor.
    std::vector<int> opened;
    panel->moveEditorRunner = [&opened](const MoveEditorContext& context) { opened.push_back(context.channel); };
    panel->RunMenuCommand(ID_DEVMENU_MOVE_TABLE);
    for (int ch : {0, 7}) {
        panel->LoadDevice(ch);
        panel->RunMenuCommand(ID_DEVMENU_MOVE_TABLE);
    }
    EXPECT_EQ(opened, std::vector<int>{2});
    EXPECT_EQ(g_boxes, (std::vector<std::string>{"error:\nPan - Tilt introuvables sur ce Device.",
                                                 "error:\nPan - Tilt introuvables sur ce Device."}));
}

// A damaged device record read from a show: a count past 64, an address past 511, a universe past
// the second and names without their terminators are shown bounded and never written past the
// frame.
TEST_P(DevChanEditor, ADamagedDeviceIsShownBoundedAndWritesNothingOutside)
{
    LiveDeviceRecord& damaged = store->devices[9];
    damaged = store->devices[0];
    damaged.channel = 10;
    damaged.parameterCount = 200;
    damaged.addresses[1] = 900;
    std::memset(damaged.manufacturer, 'M', sizeof damaged.manufacturer);
    std::memset(damaged.model, 'X', sizeof damaged.model);
    std::memset(damaged.parameters[1].name, 'N', sizeof damaged.parameters[1].name);
    damaged.shownParameters[0] = 1;
    damaged.shownParameters[1] = 500;
    damaged.subFunctionChoice[1] = 4000;
    damaged.paletteChoice = 77;
    live->channelFlags[9].store(CHF_DEVICE | CHF_SELECTED);
    Select({9});
    uint8_t before[DEVICE_OUTPUTS];
    std::memcpy(before, Frame(), DEVICE_OUTPUTS);
    panel->LoadDevice(9);
    EXPECT_EQ(panel->Rows(), 4);
    EXPECT_EQ(panel->ParameterList(0)->GetCount(), 64u);
    EXPECT_EQ(panel->FindWindow(IDC_DEVED_NAME)->GetLabel(), std::string(32, 'M') + " < " + std::string(32, 'X'));
    EXPECT_EQ(panel->RowParameter(0), 1);
    EXPECT_EQ(panel->RowParameter(1), -1);
    panel->SpinRow(0, 1, true, false);
    panel->AddToParameter(0, 5);
    EXPECT_EQ(std::memcmp(before, Frame(), DEVICE_OUTPUTS), 0) << "address 900 lies outside the universe";
    damaged.universe = 7;
    damaged.addresses[1] = 1;
    panel->LoadDevice(9);
    panel->SpinRow(0, 1, true, false);
    EXPECT_EQ(std::memcmp(before, Frame(), DEVICE_OUTPUTS), 0) << "universe 7 lies outside the frame";
}

// The MIDI device controls' entries the module fills: nothing while the editor is hidden; shown,
// a step is one row step in its sign whatever its size, an addition moves by its value, and the
// row's step size advances and wraps (eight sizes on a 16-bit row, four on another). They go with
// the editor's window.
TEST_P(DevChanEditor, TheModulesDeviceControlEntriesActOnlyWhileTheEditorIsShown)
{
    const ui::ResourceSource* source = &pack;
    DevChanEditorModule module(context, source);
    ViewPlace place;
    place.parent = frame;
    place.size = panel->GetSize();
    place.shown = false;
    auto* editor = dynamic_cast<CNXDevChanEditorDialog*>(module.Make(place));
    ASSERT_NE(editor, nullptr);
    panel->Hide();
    const DeviceControlHooks& controls = context.DeviceControls;
    ASSERT_TRUE(controls.addToParameter && controls.stepParameter && controls.advanceRowStep);
    Select({1});
    editor->LoadDevice(1);
    const auto pan = [&] { return Frame()[10] * 256 + Frame()[11]; };
    const int start = pan();
    controls.stepParameter(0, 3);
    controls.addToParameter(0, 5);
    controls.advanceRowStep(0);
    EXPECT_EQ(pan(), start);
    EXPECT_EQ(editor->RowStepIndex(0), 0);

    editor->Show();
    const int position = editor->RowPosition(0);
    const struct {
        const char* what;
        std::function<void()> call;
        int moved;
    } rows[] = {
        {"step of 3 is one step up", [&] { controls.stepParameter(0, 3); }, 1},
        {"step of -2 is one step down", [&] { controls.stepParameter(0, -2); }, 0},
        {"add 5", [&] { controls.addToParameter(0, 5); }, 5},
        {"add -2", [&] { controls.addToParameter(0, -2); }, 3},
        {"step size 4, one step up", [&] { controls.advanceRowStep(0), controls.stepParameter(0, 1); }, 7},
    };
    for (const auto& row : rows) {
        row.call();
        EXPECT_EQ(editor->RowPosition(0), position + row.moved) << row.what;
        EXPECT_EQ(pan(), position + row.moved) << row.what;
    }
    EXPECT_EQ(editor->FindWindow(IDC_DEVED_STEP1)->GetLabel(), "2");
    // Pan is 16-bit: eight sizes; the Gobo row four.
    for (int i = 0; i < 7; ++i)
        controls.advanceRowStep(0);
    EXPECT_EQ(editor->RowStepIndex(0), 0);
    for (int i = 0; i < 4; ++i)
        controls.advanceRowStep(2);
    EXPECT_EQ(editor->RowStepIndex(2), 0);
    controls.advanceRowStep(4);
    controls.stepParameter(-1, 1);

    module.DestroyWindow();
    ui::PumpEvents(20);
    EXPECT_FALSE(controls.addToParameter || controls.stepParameter || controls.advanceRowStep);
}

// The palette choice in each class: at the editor's top-left corner, the show's palettes listed
// with the device's own chosen, its frame drawn on screen in colour entry 14, the console keys off
// while it is open; choosing an entry closes it with OK and that index.
TEST_P(DevChanEditor, ThePaletteChoiceOpensOverTheEditorsCornerAndAnswersTheChosenIndex)
{
    const wxPoint corner = panel->GetScreenPosition();
    CPaletteSelectDialog choice({"", "Warm", "Cold"}, 2, corner);
    ASSERT_TRUE(choice.CreateFromTemplate(panel, pack, CPaletteSelectDialog::TEMPLATE_ID));
    const std::string file = "/tmp/brv-devchan-pal-" + std::to_string(getpid()) + GetParam().suffix + ".png";
    const std::string frameColour = ui::FromColorRef(FramePalette[14]).GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
    wxPoint placed;
    std::vector<std::string> listed;
    int shownChoice = -1;
    bool keysWhileOpen = true;
    std::string seen;
    screentest::ModalScript script;
    script.Then([&] { return choice.IsShownOnScreen(); },
                [&] {
                    placed = choice.GetScreenPosition();
                    for (unsigned i = 0; i < choice.List()->GetCount(); ++i)
                        listed.push_back(choice.List()->GetString(i).utf8_string());
                    shownChoice = choice.List()->GetSelection();
                    keysWhileOpen = ui::ExchangeConsoleKeysEnabled(false);
                });
    script.Then([] { return true; },
                [&] {
                    const wxImage shot = ui::testing::GrabScreen(file);
                    const wxPoint p = choice.ClientToScreen(wxPoint(0, 0));
                    if (!shot.IsOk() || p.x >= shot.GetWidth() || p.y >= shot.GetHeight())
                        return false;
                    seen = wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y))
                               .GetAsString(wxC2S_HTML_SYNTAX)
                               .utf8_string();
                    return seen == frameColour;
                });
    script.Then([] { return true; },
                [&] {
                    choice.List()->SetSelection(1);
                    wxCommandEvent event(wxEVT_COMBOBOX, IDC_PALETTE_SELECT_LIST);
                    event.SetEventObject(choice.List());
                    event.SetInt(1);
                    choice.List()->GetEventHandler()->ProcessEvent(event);
                });
    script.Start(choice, 20000);
    EXPECT_EQ(choice.RunModal(), ui::IDOK);
    EXPECT_EQ(choice.Chosen(), 1);
    EXPECT_EQ(placed, corner);
    EXPECT_EQ(listed, (std::vector<std::string>{"", "Warm", "Cold"}));
    EXPECT_EQ(shownChoice, 2);
    EXPECT_FALSE(keysWhileOpen);
    EXPECT_EQ(seen, frameColour);
    std::remove(file.c_str());
}

// The screen in each class: the device button's lamp fills its face (green as after a paste, red as
// after a refused one), and every row's controls lie inside the panel.
TEST_P(DevChanEditor, TheLampsShowOnScreenAtTheButtonsPlaces)
{
    Select({1});
    panel->LoadDevice(1);
    for (int r = 0; r < CNXDevChanEditorDialog::kRows; ++r)
        for (wxWindow* control :
             {static_cast<wxWindow*>(panel->ParameterList(r)), static_cast<wxWindow*>(panel->ValueField(r)),
              static_cast<wxWindow*>(panel->Spinner(r))})
            EXPECT_TRUE(wxRect(panel->GetClientSize()).Contains(control->GetRect())) << r;
    CXLightButton* button = panel->DeviceButton();
    button->SetLamp(LAMP_GREEN);
    button->Refresh();
    const wxPoint face = button->GetScreenPosition() + wxPoint(3, 3);
    const std::string file = "/tmp/brv-devchan-" + std::to_string(getpid()) + GetParam().suffix + ".png";
    std::string seen;
    const auto shows = [&](const char* want) {
        const wxImage shot = ui::testing::GrabScreen(file);
        if (!shot.IsOk() || face.x >= shot.GetWidth() || face.y >= shot.GetHeight())
            return false;
        seen = wxColour(shot.GetRed(face.x, face.y), shot.GetGreen(face.x, face.y), shot.GetBlue(face.x, face.y))
                   .GetAsString(wxC2S_HTML_SYNTAX)
                   .utf8_string();
        return seen == want;
    };
    EXPECT_TRUE(ui::testing::PumpUntil([&] { return shows("#00FF00"); }, 8000)) << seen;
    button->SetLamp(LAMP_RED);
    button->Refresh();
    EXPECT_TRUE(ui::testing::PumpUntil([&] { return shows("#FF0000"); }, 8000)) << seen;
    std::remove(file.c_str());
}

// Park, Release, Paste All and All Cues Home from the panel while the playback tick runs GO fades
// over the same device frame, park state and device cues (the thread check's case).
class DevChanEditorThreads : public DevChanEditor {};

TEST_P(DevChanEditorThreads, TheMenuCommandsRunBetweenTicksWhileGoFades)
{
    HeadlessConsole console;
    ASSERT_TRUE(console.Ready());
    LayEditorDevices(console.Store());
    console.Store().editFrame.store(console.Store().currentLevels.levels);
    console.Live().editTarget.store(17);
    for (int ch : {0, 1, 2})
        console.Live().channelFlags[ch].store(CHF_DEVICE | CHF_SELECTED);
    for (float number : {1.0f, 2.0f, 3.0f})
        console.AddCue(number, 5);
    DeviceCueRecord cue{};
    for (float number : {1.0f, 2.0f}) {
        cue.number = number;
        cue.inTime = 5;
        std::memset(cue.levels, static_cast<int>(number * 60), sizeof cue.levels);
        ASSERT_GE(InsertDeviceCue(console.Show(), cue), 0);
    }
    std::atomic<int32_t> quitFlag{0};
    ConsoleContext live{quitFlag};
    live.live = &console.Live();
    live.store = &console.Store();
    live.transport = &console.Transport();
    live.boxes.errorBox = &ErrorBox;
    auto* busy = new CNXDevChanEditorDialog(live);
    ASSERT_TRUE(busy->Create(frame, pack, wxPoint(0, 0), panel->GetSize()));
    ASSERT_TRUE(console.StartThreads());
    const uint64_t ticks = console.Clock().ticksRun.load();
    busy->LoadDevice(0);
    busy->RunMenuCommand(ID_DEVMENU_COPY_ALL);
    for (int i = 0; i < 200; ++i) {
        if (i % 20 == 0)
            console.Transport().Go();
        busy->RunMenuCommand(ID_DEVMENU_PARK);
        busy->RunMenuCommand(ID_DEVMENU_RELEASE);
        busy->RunMenuCommand(ID_DEVMENU_PASTE_ALL);
        if (i % 50 == 0)
            busy->RunMenuCommand(ID_DEVMENU_ALL_CUES_HOME);
        console.PumpMessages(0);
    }
    EXPECT_TRUE(ui::testing::PumpUntil([&] { return console.Clock().ticksRun.load() > ticks + 2; }, 5000));
    console.StopThreads();
    EXPECT_FALSE(IsDeviceParked(console.Store(), 0));
    EXPECT_EQ(console.Store().devicesState[0].load(), 0);
    busy->Destroy();
}

TEST(DeviceMenu, ItemsGreyAsTheShownDeviceAndTheCopiesAllow)
{
    const struct {
        bool parked, copied, allCopied;
        std::vector<int> grey;
    } rows[] = {
        {false, false, false, {ID_DEVMENU_PASTE, ID_DEVMENU_PASTE_ALL}},
        {false, true, true, {}},
        {true, true, true, {ID_DEVMENU_HOME, ID_DEVMENU_ALL_CUES_HOME, ID_DEVMENU_COPY, ID_DEVMENU_PASTE}},
    };
    for (const auto& row : rows) {
        std::vector<int> grey;
        for (const DeviceMenuItem& item : DeviceMenuItems(row.parked, row.copied, row.allCopied))
            if (item.command != 0 && !item.enabled)
                grey.push_back(item.command);
        EXPECT_EQ(grey, row.grey) << row.parked << row.copied << row.allCopied;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryClass, DevChanEditor, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });
// One class is enough for the threads.
INSTANTIATE_TEST_SUITE_P(OneClass, DevChanEditorThreads, ::testing::Values(kPackCases[0]),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
