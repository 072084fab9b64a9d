// The direct mover as an operator meets it, in each screen pack: only the devices with pan and
// tilt listed, the panel standing on its anchor with its frame on screen, "Max" clicked through the
// X server putting the coarse and fine maxima on a 16-bit Spot, Escape giving back the bytes from
// before, no device chosen writing nothing, and the encoders' steps limited to the device's range.
#include "console/views/devicecues/MoverDirectDialog.h"
#include "console/views/devicecues/MoverDirectPanel.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/core/HeadlessConsole.h"
#include "console/core/PlaybackClock.h"
#include "console/records/ShowObject.h"
#include "console/devices/testsupport/EditorDevices.h"
#include "console/records/ConsoleStore.h"
#include "console/records/LiveOutputState.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "screenpack/FacepackIds.h"
#include "ui/DrawingObjects.h"
#include "ui/GuiTestMain.h"
#include "ui/PumpWait.h"
#include "ui/WindowHandle.h"

#include <wx/combobox.h>
#include <wx/frame.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace facepack;
using devchantest::LayDevice;
using devchantest::Param;
using ui::testing::PumpUntil;

// Outputs (0-based): the Spot on 2 at 10-13 (pan, pan fine, tilt, tilt fine), the Wash on 3 at
// 20-21 in the second universe (8-bit pan, tilt), the Spot on 4 at 30-33.
constexpr int SPOT_PAN = 10, WASH_PAN = UNIVERSE_OUTPUTS + 20;

void LaySpot(ConsoleStore& store, int channel, int first)
{
    LayDevice(store, channel, "Acme", "Spot", 0, first,
              {{"Pan", PARAM_KIND_PAN, DEVPARAM_16BIT_COARSE, 128, 5, 200},
               {"Pan Fine", PARAM_KIND_PAN_FINE, DEVPARAM_16BIT_FINE, 7, 1, 99},
               {"Tilt", PARAM_KIND_TILT, DEVPARAM_16BIT_COARSE, 100, 3, 240},
               {"Tilt Fine", PARAM_KIND_TILT_FINE, DEVPARAM_16BIT_FINE, 0, 2, 77},
               {"Dimmer", 2}});
}

class MoverDirect : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(InitLiveOutputState(*live), 1);
        ASSERT_EQ(InitConsoleStore(*store), 1);
        LayDevice(*store, 1, "Acme", "PAR", 0, 0, {{"Dimmer", 2}, {"Red", devchantest::KIND_RED}});
        LaySpot(*store, 2, 10);
        LayDevice(*store, 3, "Acme", "Wash", 1, 20, {{"Pan", PARAM_KIND_PAN, 0, 10}, {"Tilt", PARAM_KIND_TILT, 0, 20}});
        LaySpot(*store, 4, 30);
        for (int i = 0; i < DEVICE_OUTPUTS; ++i)
            Frame()[i] = static_cast<uint8_t>(i * 7 + 3);
        transport = std::make_unique<CueTransport>(*live, *store);
        context.live = live.get();
        context.store = store.get();
        context.transport = transport.get();
        owner = new wxFrame(nullptr, wxID_ANY, "mover", wxDefaultPosition, wxSize(200, 60));
        screentest::MoveToBottomRightCorner(*owner, GetParam().sizeClass);
        owner->Show();
        ASSERT_TRUE(PumpUntil([&] { return owner->IsShownOnScreen(); }, 5000));
        anchor = wxRect(owner->GetScreenPosition() + wxPoint(60, 10), wxSize(40, 20));
        panel = std::make_unique<MoverDirectPanel>(context);
        panel->Open(owner, anchor, &pack);
        ASSERT_TRUE(panel->IsOpen());
        dialog = panel->Dialog();
        ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }, 5000));
    }
    void TearDown() override
    {
        panel.reset();
        if (owner != nullptr)
            owner->Destroy();
        ui::PumpEvents(20);
        transport.reset();
        PackDialogTest::TearDown();
    }
    uint8_t* Frame() { return store->currentLevels.levels; }
    // The list's item chosen as the toolkit reports a choice.
    void Choose(int item)
    {
        wxComboBox* list = dialog->DeviceList();
        list->SetSelection(item);
        wxCommandEvent event(wxEVT_COMBOBOX, IDC_MOVER_DEVICE);
        event.SetEventObject(list);
        event.SetInt(item);
        list->GetEventHandler()->ProcessEvent(event);
    }
    // A click at the button's centre through the X server.
    void Click(int id)
    {
        const wxPoint p = dialog->FindWindow(id)->GetScreenRect().GetPosition() +
                          wxPoint(dialog->FindWindow(id)->GetSize().x / 2, dialog->FindWindow(id)->GetSize().y / 2);
        std::system(("timeout 10 xdotool mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y) +
                     " click 1 2>/dev/null")
                        .c_str());
    }
    void PressEscape()
    {
        dialog->Raise();
        std::system(
            ("timeout 10 xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(dialog)) + " >/dev/null 2>&1")
                .c_str());
        dialog->SetFocus();
        ui::PumpEvents(20);
        std::system("timeout 10 xdotool key --clearmodifiers Escape >/dev/null 2>&1");
    }
    std::string Shown(int id) { return dialog->FindWindow(id)->GetLabel().utf8_string(); }

    std::unique_ptr<LiveOutputState> live = std::make_unique<LiveOutputState>();
    std::unique_ptr<ConsoleStore> store = std::make_unique<ConsoleStore>();
    std::unique_ptr<CueTransport> transport;
    std::atomic<int32_t> quit{0};
    ConsoleContext context{quit};
    wxFrame* owner = nullptr;
    wxRect anchor;
    std::unique_ptr<MoverDirectPanel> panel;
    CMoverDirectDialog* dialog = nullptr;
};

// The PAR has no pan and tilt: only the Spots and the Wash are listed. The panel stands centred
// on the anchor, its bottom on the anchor's top, and its frame (colour entry 0) is on screen at
// the client area's corner.
TEST_P(MoverDirect, ListsOnlyPanTiltDevicesAndStandsOnTheAnchorWithItsFrame)
{
    wxComboBox* list = dialog->DeviceList();
    ASSERT_EQ(list->GetCount(), 3u);
    EXPECT_EQ(list->GetString(0).utf8_string(), "[2]  Acme < Spot");
    EXPECT_EQ(list->GetString(1).utf8_string(), "[3]  Acme < Wash");
    EXPECT_EQ(list->GetString(2).utf8_string(), "[4]  Acme < Spot");
    EXPECT_EQ(list->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(dialog->Selected(), -1);
    for (int id : {IDC_MOVER_PAN_MIN, IDC_MOVER_PAN_MAX, IDC_MOVER_PAN_HOME, IDC_MOVER_TILT_MIN, IDC_MOVER_TILT_MAX,
                   IDC_MOVER_TILT_HOME, IDC_MOVER_PAN, IDC_MOVER_TILT})
        EXPECT_NE(dialog->FindWindow(id), nullptr) << id;
    const wxRect placed = dialog->GetRect();
    EXPECT_EQ(placed.x, anchor.x + anchor.width / 2 - placed.width / 2);
    EXPECT_EQ(placed.y, anchor.y - placed.height);

    const std::string file = "/tmp/brv-mover-" + std::to_string(getpid()) + GetParam().suffix + ".png";
    const std::string want = ui::FromColorRef(FramePalette[0]).GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
    std::string seen;
    const bool framed = PumpUntil(
        [&] {
            const wxPoint p = dialog->ClientToScreen(wxPoint(1, 1));
            const wxImage shot = ui::testing::GrabScreen(file);
            if (!shot.IsOk() || p.x >= shot.GetWidth() || p.y >= shot.GetHeight())
                return false;
            seen = wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y))
                       .GetAsString(wxC2S_HTML_SYNTAX)
                       .utf8_string();
            return seen == want;
        },
        10000);
    EXPECT_TRUE(framed) << seen << " for " << want;
    std::remove(file.c_str());
}

// "Max" on the Spot: the coarse maximum and the fine parameter's maximum; Escape closes the panel
// and the Spot's four bytes are back as they were before it was chosen.
TEST_P(MoverDirect, SpotMaxPutsCoarseAndFineMaximaAndEscapeGivesBackTheBytesBefore)
{
    uint8_t before[DEVICE_OUTPUTS];
    std::memcpy(before, Frame(), DEVICE_OUTPUTS);
    Choose(0);
    EXPECT_EQ(dialog->Selected(), 1);
    EXPECT_TRUE(dialog->Is16Bit());
    EXPECT_EQ(dialog->CurrentPan(), before[SPOT_PAN] << 8 | before[SPOT_PAN + 1]);
    EXPECT_EQ(Shown(IDC_MOVER_PAN), std::to_string(dialog->CurrentPan()));
    Click(IDC_MOVER_PAN_MAX);
    ASSERT_TRUE(PumpUntil([&] { return Frame()[SPOT_PAN] == 200; }, 8000));
    EXPECT_EQ(Frame()[SPOT_PAN + 1], 99);
    EXPECT_EQ(Shown(IDC_MOVER_PAN), std::to_string(200 * 256 + 99));
    Click(IDC_MOVER_TILT_HOME);
    ASSERT_TRUE(PumpUntil([&] { return Frame()[SPOT_PAN + 2] == 100; }, 8000));
    EXPECT_EQ(Frame()[SPOT_PAN + 3], 0);
    EXPECT_EQ(Shown(IDC_MOVER_TILT), std::to_string(100 * 256));
    // The other Spot and the Wash are untouched.
    EXPECT_EQ(Frame()[30], before[30]);
    EXPECT_EQ(Frame()[WASH_PAN], before[WASH_PAN]);

    PressEscape();
    ASSERT_TRUE(PumpUntil([&] { return !panel->IsOpen(); }, 8000));
    EXPECT_EQ(std::memcmp(before, Frame(), DEVICE_OUTPUTS), 0);
}

// With no device chosen the six buttons and the encoders write nothing, nor does closing.
TEST_P(MoverDirect, NoDeviceChosenWritesNothing)
{
    uint8_t before[DEVICE_OUTPUTS];
    std::memcpy(before, Frame(), DEVICE_OUTPUTS);
    for (int id : {IDC_MOVER_PAN_MIN, IDC_MOVER_PAN_MAX, IDC_MOVER_PAN_HOME, IDC_MOVER_TILT_MIN, IDC_MOVER_TILT_MAX,
                   IDC_MOVER_TILT_HOME})
        Click(id);
    ui::PumpEvents(50);
    EXPECT_FALSE(panel->StepPanTilt(false, 5));
    EXPECT_EQ(std::memcmp(before, Frame(), DEVICE_OUTPUTS), 0);
    EXPECT_EQ(Shown(IDC_MOVER_PAN), "0");
    panel->Close();
    EXPECT_FALSE(panel->IsOpen());
    EXPECT_EQ(std::memcmp(before, Frame(), DEVICE_OUTPUTS), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryClass, MoverDirect, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

// The encoders' steps, without the screen: limited to the device's range, the device removed or
// reaching past the frame writes nothing, and the last of two Pans gives the button values while
// the first gives the output.
class MoverDirectSteps : public MoverDirect {};

TEST_P(MoverDirectSteps, EncoderStepsStayInTheDevicesRangeAndInsideTheFrame)
{
    // The Wash (8-bit) at pan 254: +2 gives 255.
    Frame()[WASH_PAN] = 254;
    Choose(1);
    EXPECT_FALSE(dialog->Is16Bit());
    EXPECT_TRUE(panel->StepPanTilt(false, 2));
    EXPECT_EQ(Frame()[WASH_PAN], 255);
    EXPECT_EQ(Shown(IDC_MOVER_PAN), "255");
    EXPECT_TRUE(panel->StepPanTilt(true, -1000));
    EXPECT_EQ(Frame()[WASH_PAN + 1], 0);
    // The Spot (16-bit): limited to 65535, both bytes.
    Choose(0);
    EXPECT_TRUE(panel->StepPanTilt(false, 70000));
    EXPECT_EQ(Frame()[SPOT_PAN], 255);
    EXPECT_EQ(Frame()[SPOT_PAN + 1], 255);
    EXPECT_EQ(dialog->CurrentPan(), 65535);
    EXPECT_TRUE(panel->StepPanTilt(false, -65535 + 0x1234));
    EXPECT_EQ(Frame()[SPOT_PAN], 0x12);
    EXPECT_EQ(Frame()[SPOT_PAN + 1], 0x34);

    // The device removed while chosen: nothing is written, closing neither.
    uint8_t before[DEVICE_OUTPUTS];
    std::memcpy(before, Frame(), DEVICE_OUTPUTS);
    store->devices[1].channel = 0;
    panel->StepPanTilt(false, 5);
    dialog->RunAxisButton(IDC_MOVER_PAN_MAX);
    panel->Close();
    EXPECT_EQ(std::memcmp(before, Frame(), DEVICE_OUTPUTS), 0);
}

TEST_P(MoverDirectSteps, ASixteenBitPairAtTheFramesEndAndTwoPansAreHandledSafely)
{
    // A 16-bit device whose pan lies on the frame's last output: its fine byte would leave the
    // frame, so that axis writes nothing; its tilt, inside, is written.
    LayDevice(*store, 9, "Acme", "Edge", 1, 508,
              {{"Tilt", PARAM_KIND_TILT, DEVPARAM_16BIT_COARSE, 0, 0, 255},
               {"Tilt Fine", PARAM_KIND_TILT_FINE, DEVPARAM_16BIT_FINE, 0, 0, 255},
               {"Pan Fine", PARAM_KIND_PAN_FINE, DEVPARAM_16BIT_FINE},
               {"Pan", PARAM_KIND_PAN, DEVPARAM_16BIT_COARSE, 0, 0, 255}});
    // Two Pans: the buttons take the last one's maximum, the output is the first one's.
    LayDevice(*store, 10, "Acme", "Twin", 0, 100,
              {{"Pan", PARAM_KIND_PAN, 0, 0, 0, 50}, {"Pan", PARAM_KIND_PAN, 0, 0, 0, 60}, {"Tilt", PARAM_KIND_TILT}});
    // A 16-bit device whose Tilt is its last parameter: the fine half of a button's value reads 0.
    LayDevice(*store, 11, "Acme", "Tail", 0, 200,
              {{"Pan Fine", PARAM_KIND_PAN_FINE, DEVPARAM_16BIT_FINE, 0, 0, 44},
               {"Pan", PARAM_KIND_PAN, DEVPARAM_16BIT_COARSE, 0, 0, 255},
               {"Tilt", PARAM_KIND_TILT, DEVPARAM_16BIT_COARSE, 0, 0, 222}});
    panel->Open(owner, anchor, &pack);
    dialog = panel->Dialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->DeviceList()->GetCount(), 6u);
    Choose(5);  // the Tail
    dialog->RunAxisButton(IDC_MOVER_TILT_MAX);
    EXPECT_EQ(Frame()[202], 222);
    EXPECT_EQ(Frame()[203], 0);
    EXPECT_EQ(dialog->CurrentTilt(), 222 * 256);
    panel->Close();
    panel->Open(owner, anchor, &pack);
    dialog = panel->Dialog();
    ASSERT_NE(dialog, nullptr);
    uint8_t before[DEVICE_OUTPUTS];
    std::memcpy(before, Frame(), DEVICE_OUTPUTS);
    Choose(3);  // the Edge
    ASSERT_EQ(dialog->Selected(), 8);
    dialog->RunAxisButton(IDC_MOVER_PAN_MAX);
    EXPECT_EQ(std::memcmp(before, Frame(), DEVICE_OUTPUTS), 0);
    dialog->RunAxisButton(IDC_MOVER_TILT_MAX);
    EXPECT_EQ(Frame()[UNIVERSE_OUTPUTS + 508], 255);
    EXPECT_EQ(Frame()[UNIVERSE_OUTPUTS + 509], 255);
    Choose(4);  // the Twin
    dialog->RunAxisButton(IDC_MOVER_PAN_MAX);
    EXPECT_EQ(Frame()[100], 60);
    EXPECT_EQ(Frame()[101], before[101]);
    // Choosing another device leaves the first where it was put; closing restores the Twin only.
    panel->Close();
    EXPECT_EQ(Frame()[100], before[100]);
    EXPECT_EQ(Frame()[UNIVERSE_OUTPUTS + 508], 255);
}

// The panel's buttons, encoder steps, device changes and closing while the playback tick runs
// device-cue fades over the same outputs (the thread check's case).
TEST_P(MoverDirectSteps, ButtonsAndStepsRunBetweenTicksWhileDeviceCuesFade)
{
    HeadlessConsole console;
    ASSERT_TRUE(console.Ready());
    LaySpot(console.Store(), 2, 10);
    LayDevice(console.Store(), 3, "Acme", "Wash", 0, 20, {{"Pan", PARAM_KIND_PAN}, {"Tilt", PARAM_KIND_TILT}});
    for (float number : {1.0f, 2.0f, 3.0f})
        console.AddCue(number, 3);
    DeviceCueRecord cue{};
    for (float number : {1.0f, 2.0f, 3.0f}) {
        cue.number = number;
        cue.inTime = 3;
        std::memset(cue.levels, static_cast<int>(number * 60), sizeof cue.levels);
        ASSERT_GE(InsertDeviceCue(console.Show(), cue), 0);
    }
    std::atomic<int32_t> quitFlag{0};
    ConsoleContext busy{quitFlag};
    busy.live = &console.Live();
    busy.store = &console.Store();
    busy.transport = &console.Transport();
    MoverDirectPanel mover(busy);
    ASSERT_TRUE(console.StartThreads());
    const uint64_t ticks = console.Clock().ticksRun.load();
    for (int round = 0; round < 6; ++round) {
        mover.Open(owner, anchor, &pack);
        CMoverDirectDialog* panel = mover.Dialog();
        ASSERT_NE(panel, nullptr);
        for (int i = 0; i < 60; ++i) {
            if (i % 20 == 0)
                console.Transport().Go();
            panel->SelectItem(i % 2);
            panel->RunAxisButton(i % 3 == 0 ? IDC_MOVER_PAN_MAX : IDC_MOVER_TILT_MIN);
            mover.StepPanTilt(i % 2 == 0, i - 30);
            console.PumpMessages(0);
        }
        mover.Close();
    }
    EXPECT_TRUE(PumpUntil([&] { return console.Clock().ticksRun.load() > ticks + 2; }, 5000));
    console.StopThreads();
}

INSTANTIATE_TEST_SUITE_P(OneClass, MoverDirectSteps, ::testing::Values(kPackCases[0]),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
