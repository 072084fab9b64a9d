// The move editor on screen in each size class, opened from a test host: the pad's size and
// colours, the shapes drawn by clicks, the time field, the busy rule and a stroke ended by Escape.
#include "console/views/devchaneditor/moveeditor/MoverEditorDialog.h"

#include "console/core/PlaybackGuard.h"
#include "console/devices/testsupport/SnapFixtures.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/QZNXView.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "console/views/devchaneditor/moveeditor/MoverView.h"
#include "ui/OwnerDraw.h"
#include "screenpack/FacepackIds.h"
#include "ui/PumpWait.h"

#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace facepack;

struct WindowHost : MoveEditorHost {
    snaptest::SnapWorld world;
    PlaybackGuard guard;
    std::atomic<int32_t> padState{0};
    std::vector<std::string> boxes;
    ConsoleStore& Store() override { return *world.store; }
    ShowObject* Show() override { return world.show.get(); }
    PlaybackGuard& Guard() override { return guard; }
    std::atomic<int32_t>& PadState() override { return padState; }
    void ErrorBox(const char* text) override { boxes.push_back(std::string("error:") + text); }
    void WarnBox(const char* text) override { boxes.push_back(std::string("warn:") + text); }
};

class MoverEditorWindow : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(RegisterViewWindowClasses(), 1);
        host = std::make_unique<WindowHost>();
        MoveDeviceBlock block;
        block.channel = 2;
        block.flags = MOVE_MODE_SINGLE | MOVE_FLAG_16BIT;
        block.panHome = 128;
        block.tiltHome = 100;
        block.panAddress = 12;
        block.tiltAddress = 14;
        editor = new CMoverEditorDialog(*host, block);
        ASSERT_TRUE(editor->CreateFromTemplate(nullptr, pack, IDD_DEVICE_MOVE_EDITOR));
        screentest::MoveToBottomRightCorner(*editor, GetParam().sizeClass);
        editor->Show();
        ui::PumpEvents(50);
        ASSERT_NE(editor->Pad(), nullptr);
    }
    void TearDown() override
    {
        if (editor != nullptr) {
            editor->Destroy();
        }
        ui::PumpEvents(20);
        UnregisterViewWindowClasses();
        PackDialogTest::TearDown();
    }
    void ChooseShape(int shape)
    {
        editor->Control<wxComboBox>(IDC_MOVE_SHAPE)->SetSelection(shape);
        editor->Clear();
    }
    wxString Text(int id) const { return editor->Control(id)->GetLabel(); }
    wxString Time() const { return editor->Control<wxTextCtrl>(IDC_MOVE_TIME)->GetValue(); }

    std::unique_ptr<WindowHost> host;
    CMoverEditorDialog* editor = nullptr;
};

TEST_P(MoverEditorWindow, OpensOnTheDeviceWithThePadAtTwoHundredFiftySixPixels)
{
    EXPECT_EQ(editor->Pad()->GetClientSize(), wxSize(256, 256));
    EXPECT_EQ(Text(IDC_MOVE_BITS), "16 bits");
    EXPECT_EQ(editor->Control<wxComboBox>(IDC_MOVE_MODE)->GetStringSelection(), "Single");
    EXPECT_EQ(editor->Control<wxComboBox>(IDC_MOVE_SHAPE)->GetStringSelection(), "Free");
    auto* list = editor->Control<wxListBox>(IDC_MOVE_LIST);
    ASSERT_EQ(list->GetCount(), 1u);
    EXPECT_EQ(list->GetString(0), "Circle");
    EXPECT_EQ(Text(IDC_MOVE_STATUS), "STOP");
    // The pad's pixels: grid every 8, home, nothing else.
    const wxImage shot = ui::RenderToBitmap(*editor->Pad()).ConvertToImage();
    auto rgb = [&](int x, int y) {
        return uint32_t(shot.GetRed(x, y)) << 16 | uint32_t(shot.GetGreen(x, y)) << 8 | shot.GetBlue(x, y);
    };
    EXPECT_EQ(rgb(0, 5), 0x202020u);
    EXPECT_EQ(rgb(40, 200), 0x202020u);
    EXPECT_EQ(rgb(128, 100), 0xFFFFFFu);
    EXPECT_EQ(rgb(3, 5), 0x000000u);
}

TEST_P(MoverEditorWindow, LineAndCircleDrawnByClicks)
{
    ChooseShape(MOVE_SHAPE_LINE);
    editor->Pad()->ClickAt(0, 0, false);
    EXPECT_EQ(editor->Control<wxListBox>(IDC_MOVE_STEPS)->GetString(0), "clic End Line");
    editor->Pad()->ClickAt(255, 255, false);
    EXPECT_EQ(editor->Model().Working().pointCount, 255);
    EXPECT_EQ(Time(), "25.4");
    ui::PumpEvents(20);
    const wxImage shot = ui::RenderToBitmap(*editor->Pad()).ConvertToImage();
    EXPECT_EQ(shot.GetRed(60, 60), 0x00);
    EXPECT_EQ(shot.GetGreen(60, 60), 0xFF);
    EXPECT_EQ(shot.GetBlue(60, 60), 0x50);

    ChooseShape(MOVE_SHAPE_CIRCLE);
    EXPECT_EQ(editor->Model().Working().pointCount, 0);
    editor->Pad()->ClickAt(128, 128, false);
    editor->Pad()->ClickAt(178, 128, false);
    const wxImage figure = ui::RenderToBitmap(*editor->Pad()).ConvertToImage();
    EXPECT_EQ(figure.GetRed(128, 78), 0x80);
    EXPECT_EQ(figure.GetGreen(128, 78), 0x80);
    EXPECT_EQ(figure.GetBlue(128, 78), 0x00);
    editor->Pad()->ClickAt(128, 78, false);
    editor->Pad()->ClickAt(178, 128, false);
    const MoveTableRecord& m = editor->Model().Working();
    ASSERT_EQ(m.pointCount, 51);
    for (int i = 0; i < 51; ++i) {
        EXPECT_EQ(m.pan[i] >> 8, 128 + i);
    }
    EXPECT_EQ(editor->Control<wxListBox>(IDC_MOVE_STEPS)->GetString(0), "- End -");

    // A third click off the figure leaves the pad dead until Clear.
    ChooseShape(MOVE_SHAPE_CIRCLE);
    editor->Pad()->ClickAt(128, 128, false);
    editor->Pad()->ClickAt(178, 128, false);
    editor->Pad()->ClickAt(128, 128, false);
    EXPECT_FALSE(editor->Pad()->ClicksEnabled());
    editor->Pad()->ClickAt(128, 78, false);
    EXPECT_EQ(editor->Model().Working().pointCount, 0);
    editor->Clear();
    EXPECT_TRUE(editor->Pad()->ClicksEnabled());
}

TEST_P(MoverEditorWindow, AStrokeIsBusyAndEscapeEndsItWhole)
{
    editor->Pad()->ClickAt(100, 50, false);
    EXPECT_EQ(host->padState.load(), 2);
    EXPECT_TRUE(editor->Pad()->HasCapture());
    EXPECT_EQ(host->world.store->moverMask[12], 1);
    EXPECT_EQ(host->world.store->moverLevels[12], 100);
    // Busy: Add does nothing, Play is refused.
    editor->Control<wxTextCtrl>(IDC_MOVE_NAME)->ChangeValue("Sweep");
    editor->RunCommand(IDC_MOVE_ADD);
    EXPECT_EQ(host->world.show->moveTableCount, 1);
    editor->Play();
    EXPECT_EQ(host->padState.load(), 2);
    wxKeyEvent escape(wxEVT_KEY_DOWN);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(editor->Pad());
    editor->Pad()->GetEventHandler()->ProcessEvent(escape);
    EXPECT_EQ(host->padState.load(), 0);
    EXPECT_FALSE(editor->Pad()->HasCapture());
    EXPECT_EQ(Text(IDC_MOVE_STATUS), "STOP");
    // Now Add stores the stroke.
    editor->RunCommand(IDC_MOVE_ADD);
    ASSERT_EQ(host->world.show->moveTableCount, 2);
    EXPECT_EQ(host->world.show->moveTables[1].flags, 0x101u);
    EXPECT_EQ(editor->Control<wxListBox>(IDC_MOVE_LIST)->GetCount(), 2u);
    // Closing releases the stroke's outputs.
    editor->Destroy();
    editor = nullptr;
    ui::PumpEvents(20);
    EXPECT_EQ(host->world.store->moverMask[12], 0);
}

INSTANTIATE_TEST_SUITE_P(EveryClass, MoverEditorWindow, ::testing::ValuesIn(kPackCases),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return PackCaseName(info.param); });

}  // namespace
