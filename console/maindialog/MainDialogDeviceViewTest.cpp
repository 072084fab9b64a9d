// The device view of the main dialog: a device's console channel at the stage brings the device
// channel editor forward in the level editor's place (never at another target, never for a channel
// outside the console), and Clear's home of the devices waits for a device fade's end.
#include "console/core/CueTransport.h"
#include "console/core/PlaybackGuard.h"
#include "console/devices/testsupport/EditorDevices.h"
#include "console/maindialog/testsupport/MainDialogFixture.h"
#include "console/records/ConsoleMessages.h"
#include "console/records/LiveOutputState.h"

#include <gtest/gtest.h>

namespace {

using namespace maindialog::test;

class MainDialogDeviceView : public MainDialogFixture {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        Start("ML", 1);
        if (dialog == nullptr)
            return;
        dialog->FinishShowOpening();
        // The clock runs: the devices are laid between two ticks.
        TransportAccess access(console->Transport().Guard());
        devchantest::LayEditorDevices(console->Store());
        for (int ch : {0, 1, 2, 3, 6, 7})
            console->Live().channelFlags[ch].store(CHF_DEVICE);
    }
    void Send(uint64_t subCode, int64_t lParam)
    {
        ui::SendUiMessage(ui::HandleOf(dialog), WM_CONSOLE_COMMAND, subCode, lParam);
    }
};

TEST_F(MainDialogDeviceView, ADevicesChannelAtTheStageBringsTheDeviceEditorForward)
{
    wxWindow* levelEditor = dialog->Slot(SLOT_LEVEL_EDITOR);
    wxWindow* deviceEditor = dialog->Slot(SLOT_DEVICE_EDITOR);
    ASSERT_NE(levelEditor, nullptr);
    ASSERT_NE(deviceEditor, nullptr);
    ASSERT_NE(dialog->DeviceChannelEditor(), nullptr);
    EXPECT_EQ(deviceEditor->GetRect(), levelEditor->GetRect());
    const struct {
        const char* what;
        int target;
        int64_t channel;
        bool shown;
    } rows[] = {
        {"at Sub 2: nothing", 2, 0, false},
        {"past the console: nothing", EDIT_TARGET_STAGE, 512, false},
        {"below the console: nothing", EDIT_TARGET_STAGE, -1, false},
        {"channel 1 at the stage", EDIT_TARGET_STAGE, 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        dialog->SetEditTarget(row.target, 0);
        deviceEditor->Hide();
        levelEditor->Show();
        Send(CONSOLE_CMD_DEVICE_VIEW, row.channel);
        EXPECT_EQ(deviceEditor->IsShown(), row.shown);
        EXPECT_EQ(levelEditor->IsShown(), !row.shown);
    }
    // The level editor's opening on a device channel at the stage does the same.
    deviceEditor->Hide();
    levelEditor->Show();
    dialog->OpenChannelLevelEditor(1);
    EXPECT_TRUE(deviceEditor->IsShown());
    EXPECT_FALSE(levelEditor->IsShown());
}

TEST_F(MainDialogDeviceView, ClearHomesTheDevicesOnlyWhileNoDeviceFadeRuns)
{
    ConsoleStore& store = console->Store();
    // The tick reads the device levels: the test reads and writes them between two ticks.
    const auto spotPan = [&] {
        TransportAccess access(console->Transport().Guard());
        return store.currentLevels.levels[10];
    };
    dialog->SetEditTarget(EDIT_TARGET_STAGE, 0);
    {
        TransportAccess access(console->Transport().Guard());
        store.currentLevels.levels[10] = 7;  // the Spot's Pan, home 128
    }
    // A device fade held paused: the tick leaves it as it is (a running one it would step on).
    store.transportState.store(DEVCUE_PAUSED);
    Click(facepack::IDC_MAIN_CLEAR);
    EXPECT_EQ(spotPan(), 7);
    store.transportState.store(DEVCUE_IDLE);
    Click(facepack::IDC_MAIN_CLEAR);
    EXPECT_EQ(spotPan(), 128);
}

}  // namespace
