// The channel time popup over a host of the test's own, in every size class: groups added from
// the editor's marks with typed names and times, refused selections, a chosen group marking its
// channels, a marked device closing the popup, and the frame seen at computed pixels.
#include "console/views/objectseditor/ChanTimePopup.h"

#include "console/core/PlaybackGuard.h"
#include "console/screen/EditPopups.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/testsupport/EditShowFixture.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "screenpack/FacepackIds.h"
#include "ui/PumpWait.h"
#include "ui/WindowHandle.h"

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace facepack;

// The popup's warnBox is a plain function pointer that cannot capture the test object, so the
// recorded texts live in a static vector shared by all tests; SetUp() empties it.
std::vector<std::string>& Boxes()
{
    static std::vector<std::string> boxes;
    return boxes;
}

int RecordBox(const char* text)
{
    Boxes().push_back(text);
    return 1;
}

// The visible frame is the popup's parent and owner, while the marks, the guard and the show live
// in the fixture. Real mouse and keyboard input drives the popup, so the helpers pump events until
// the effect can be seen. Open() sets popup_, which ClickLine() needs.
class TimePopup : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Boxes().clear();
        show.AddCue(1.0f);
        cue = show.AddCue(2.0f);
        // Channels 0 to 3 rise from 100 to 255 between the two cues and so carry in times; channel
        // 4, set below, falls from 200 to 50 and carries out times.
        for (int c = 0; c < 4; ++c) {
            show.Cue(1).levels[c] = 100;
            show.Cue(2).levels[c] = 255;
        }
        show.Cue(1).levels[4] = 200;
        show.Cue(2).levels[4] = 50;
        host = new wxFrame(nullptr, wxID_ANY, "Objects");
        host->SetClientSize(400, 400);
        // A frame stretches a single child over its whole client area; this second child lets the
        // popup keep its own size.
        new wxPanel(host, wxID_ANY, wxPoint(300, 300), wxSize(10, 10));
        host->Bind(ui::EVT_UI_MESSAGE, [this](ui::UiMessageEvent& event) {
            if (event.Id() == WM_CONSOLE_COMMAND)
                told.push_back(event.WParam());
        });
        host->Show();
        screentest::MoveToBottomRightCorner(*host, GetParam().sizeClass);
        ASSERT_TRUE(ui::testing::PumpUntil([&] { return host->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        if (host != nullptr)
            host->Destroy();
        PackDialogTest::TearDown();
    }

    // Replaces the selection but leaves the other bits, so a channel's 0x80 outlives a later call.
    void Mark(std::initializer_list<int> channels, uint8_t extra = 0)
    {
        for (uint8_t& mark : marks)
            mark &= uint8_t(~0x01);
        for (int c : channels)
            marks[c] |= uint8_t(0x01 | extra);
    }
    CXPOPUPChanTCtrlChild* Open()
    {
        auto* popup = new CXPOPUPChanTCtrlChild;
        popup->owner = ui::HandleOf(host);
        popup->cellRect = wxRect(host->ClientToScreen(wxPoint(20, 10)), wxSize(30, 16));
        popup->cueIndex = cue;
        popup->previousIndex = cue - 1;
        popup->show = &show.Show();
        popup->guard = &guard;
        popup->warnBox = &RecordBox;
        popup->marks = marks;
        popup->redrawMarks = [this] { ++redraws; };
        if (!popup->Create(host, pack, IDD_CHAN_TIME_POPUP)) {
            ADD_FAILURE() << "the popup was not made";
            return nullptr;
        }
        popup->Bind(wxEVT_DESTROY, [this, popup](wxWindowDestroyEvent& event) {
            // Destroy events of the popup's controls travel up to it as well, so the sender is
            // compared.
            if (event.GetEventObject() == popup)
                gone = true;
            event.Skip();
        });
        // gone is tested first, because a popup that cancelled itself may already be destroyed and
        // must not be called.
        ui::testing::PumpUntil([&] { return gone || popup->IsShownOnScreen(); });
        ui::PumpEvents(20);
        popup_ = popup;
        return popup;
    }
    static void Click(wxWindow* window)
    {
        ASSERT_NE(window, nullptr);
        wxUIActionSimulator input;
        input.MouseMove(window->ClientToScreen(wxPoint(window->GetClientSize().x / 2, window->GetClientSize().y / 2)));
        ui::PumpEvents(20);
        input.MouseClick();
        ui::PumpEvents(20);
    }
    void Type(CXPOPUPEditTextCtrl* field, const std::string& text)
    {
        // xdotool types into whatever window has the focus, so the host is activated and the field
        // focused before a key is sent.
        std::system(
            ("xdotool windowactivate --sync " + std::to_string(ui::NativeWindowId(host)) + " 2>/dev/null").c_str());
        field->SetFocus();
        ASSERT_TRUE(ui::testing::PumpUntil([&] { return wxWindow::FindFocus() == field; }, 3000));
        // A fresh server's first keys may land before the focus does: typed once more then.
        for (int attempt = 0; attempt < 2 && field->GetValue().utf8_string() != text; ++attempt) {
            // Selecting all makes a second attempt replace what the first one left. A field that
            // already shows the text is not typed into at all.
            field->SelectAll();
            std::system(("xdotool type --delay 20 '" + text + "'").c_str());
            ui::testing::PumpUntil([&] { return field->GetValue().utf8_string() == text; }, 3000);
        }
        EXPECT_EQ(field->GetValue().utf8_string(), text);
    }
    // A real click on a line of the group list.
    void ClickLine(int line)
    {
        CListBoxExtend* list = popup_->Groups();
        const wxRect rect = list->GetItemRect(size_t(line));
        wxUIActionSimulator input;
        input.MouseMove(list->ClientToScreen(wxPoint(rect.x + 10, rect.y + rect.height / 2)));
        ui::PumpEvents(20);
        input.MouseClick();
        EXPECT_TRUE(ui::testing::PumpUntil([&] { return list->GetSelection() == line; })) << line;
    }
    int Applied() const { return int(std::count(told.begin(), told.end(), CONSOLE_CMD_POPUP_APPLIED)); }
    // Grabs the screen until the pixel has the awaited colour or the wait runs out, and returns
    // the last colour read, so a failed comparison shows what was there.
    wxColour PixelAt(wxWindow* window, wxPoint client, const wxColour& awaited)
    {
        // The process id and the case's suffix keep test processes that run at the same time from
        // overwriting each other's picture.
        const std::string file = (std::filesystem::temp_directory_path() /
                                  ("brv-timepopup-" + std::to_string(getpid()) + GetParam().suffix + ".png"))
                                     .string();
        const wxPoint at = window->ClientToScreen(client);
        wxColour seen;
        ui::testing::PumpUntil([&] {
            const wxImage shot = ui::testing::GrabScreen(file);
            if (shot.IsOk() && shot.GetWidth() > at.x && shot.GetHeight() > at.y)
                seen = wxColour(shot.GetRed(at.x, at.y), shot.GetGreen(at.x, at.y), shot.GetBlue(at.x, at.y));
            return seen == awaited;
        });
        std::filesystem::remove(file);
        return seen;
    }

    screentest::EditShowFixture show;
    PlaybackGuard guard;
    uint8_t marks[CONSOLE_CHANNELS] = {};
    int cue = 0;
    int redraws = 0;
    wxFrame* host = nullptr;
    std::vector<uint64_t> told;
    bool gone = false;
    CXPOPUPChanTCtrlChild* popup_ = nullptr;
};

// One scenario whose steps build on each other: the groups, the selection and the running count of
// APPLIED messages carry over, so the steps cannot be reordered.
TEST_P(TimePopup, AddTakesTheMarkedChannelsStaysOpenAndTellsTheOwnerOncePerCommand)
{
    Mark({0, 1, 2, 3});
    CXPOPUPChanTCtrlChild* popup = Open();
    ASSERT_NE(popup, nullptr);
    // Opening with no group chosen unmarks the grid.
    EXPECT_EQ(marks[0] & 0x01, 0);
    EXPECT_GE(redraws, 1);
    const wxColour frame = ui::FromColorRef(FramePalette[1]);
    EXPECT_EQ(PixelAt(popup, wxPoint(0, popup->GetClientSize().y / 2), frame), frame);

    // Marked again, because opening without a selection cleared the bits.
    Mark({0, 1, 2, 3});
    Type(popup->Field(IDC_CTPOP_NAME), "A");
    Type(popup->Field(IDC_CTPOP_TIME), "5");
    Click(popup->FindWindow(IDC_CTPOP_ADD));
    // The message is posted after the cue was written, so once it is counted the cue can be
    // checked.
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return Applied() == 1; }));
    EXPECT_FALSE(gone);
    ASSERT_EQ(show.Cue(cue).timeGroupCount, 1);
    EXPECT_STREQ(show.Cue(cue).timeGroups[0].name, "A");
    for (int c = 0; c < 4; ++c) {
        // The typed 5 is stored as 50, just as the 7 below becomes 70.
        EXPECT_EQ(show.Cue(cue).inTimes[c], 50) << c;
        // timeGroupOf counts from 1: group 0 is stored as 1, and 0 means no group.
        EXPECT_EQ(show.Cue(cue).timeGroupOf[c], 1) << c;
        EXPECT_EQ(show.Cue(cue - 1).outTimes[c], 0) << c;
    }
    EXPECT_EQ(show.Cue(cue).timeGroupOf[4], 0);
    // The new group is chosen: its channels exactly are marked, the labels are the in ones.
    EXPECT_EQ(popup->Groups()->GetSelection(), 0);
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(marks[c] & 0x01, c < 4 ? 1 : 0) << c;
    EXPECT_EQ(popup->FindWindow(IDC_CTPOP_TIME_LABEL)->GetLabel(), "Tin : ");
    EXPECT_EQ(popup->Field(IDC_CTPOP_TIME)->GetValue(), "5");

    // A smaller Modify: the leavers' times go back to 0.
    Mark({0, 1});
    // The name field still holds "A" from the selection, so this step also shows that a group may
    // keep its own name.
    Type(popup->Field(IDC_CTPOP_TIME), "7");
    Click(popup->FindWindow(IDC_CTPOP_MODIFY));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return Applied() == 2; }));
    EXPECT_EQ(show.Cue(cue).inTimes[1], 70);
    EXPECT_EQ(show.Cue(cue).inTimes[2], 0);
    EXPECT_EQ(show.Cue(cue).timeGroupOf[2], 0);
    EXPECT_EQ(popup->Groups()->GetSelection(), 0);

    // The name of another group of the cue: the box, nothing written.
    Mark({4});
    Type(popup->Field(IDC_CTPOP_NAME), "B");
    Type(popup->Field(IDC_CTPOP_TIME), "3");
    Click(popup->FindWindow(IDC_CTPOP_ADD));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return Applied() == 3; }));
    EXPECT_EQ(show.Cue(cue - 1).outTimes[4], 30) << "a falling channel's group carries out times";
    // Channel 3 rises and left its group at the Modify, so the name "A" is what gets refused.
    Mark({3});
    Type(popup->Field(IDC_CTPOP_NAME), "A");
    Type(popup->Field(IDC_CTPOP_TIME), "3");
    Click(popup->FindWindow(IDC_CTPOP_ADD));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return !Boxes().empty(); }));
    // The box text is compared as Windows-1252 bytes, in which \xE9 is an e with an acute accent.
    EXPECT_EQ(Boxes().back(), "Ce nom est d\xE9j\xE0 utilis\xE9.\nEntrez un nouveau nom.");
    EXPECT_EQ(show.Cue(cue).timeGroupCount, 2);
    EXPECT_EQ(Applied(), 3);
    Boxes().clear();
    // Choosing "A" loads its name and marks, and it stays the selection that the Delete further
    // down acts on.
    ClickLine(0);

    // Channels 1 and 5 rise and fall: the direction warning, nothing written, nothing told.
    Mark({0, 4});
    // The name field holds "A", which is taken, yet the direction warning appears: the direction
    // is checked before the name.
    Click(popup->FindWindow(IDC_CTPOP_ADD));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return !Boxes().empty(); }));
    EXPECT_EQ(Boxes().back(),
              "Pas de circuits s\xE9lectionn\xE9s valides, ou\ncircuits avec diff\xE9rentes directions.");
    EXPECT_EQ(show.Cue(cue).timeGroupCount, 2);
    EXPECT_EQ(Applied(), 3);

    // Delete the first of two: "B" moves down, one more told, the marks cleared.
    Click(popup->FindWindow(IDC_CTPOP_DELETE));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return Applied() == 4; }));
    EXPECT_EQ(show.Cue(cue).timeGroupCount, 1);
    EXPECT_STREQ(show.Cue(cue).timeGroups[0].name, "B");
    EXPECT_EQ(show.Cue(cue).timeGroupOf[4], 1);
    EXPECT_EQ(show.Cue(cue).inTimes[0], 0);
    EXPECT_EQ(marks[0] & 0x01, 0);
    // Delete without a group: the list flashes.
    Click(popup->FindWindow(IDC_CTPOP_DELETE));
    // Delete() sets the flashed id back to 0 before it looks at the selection, so the id seen here
    // comes from this click.
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return popup->LastFlashed() == IDC_CTPOP_LIST; }));
    EXPECT_EQ(Applied(), 4);
    EXPECT_FALSE(gone);
    Click(popup->FindWindow(ui::IDCANCEL));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return gone; }));
    EXPECT_EQ(told.back(), CONSOLE_CMD_POPUP_CANCELLED);
}

TEST_P(TimePopup, AMarkedDeviceShowsTheWarningAndClosesThePopup)
{
    CXPOPUPChanTCtrlChild* popup = Open();
    ASSERT_NE(popup, nullptr);
    Mark({0, 1, 8});
    // Channel 8 now holds 0x81, selected and a device; 0x80 alone would not be refused.
    marks[8] |= 0x80;
    Type(popup->Field(IDC_CTPOP_NAME), "D");
    Type(popup->Field(IDC_CTPOP_TIME), "2");
    Click(popup->FindWindow(IDC_CTPOP_ADD));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return gone; }));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"\nChannelTime indisponible pou les devices."});
    // Comparing the whole vector also proves that no APPLIED was sent and that CANCELLED came
    // once.
    EXPECT_EQ(told, std::vector<uint64_t>{CONSOLE_CMD_POPUP_CANCELLED});
    EXPECT_EQ(show.Cue(cue).timeGroupCount, 0);
}

TEST_P(TimePopup, WithoutTheCuePairThePopupCancelsSilently)
{
    // Open() then passes previousIndex -1, which fits 0 - 1, so the popup cancels on the missing
    // cue pair.
    cue = 0;
    // The pointer is compared with null and not used, as the window may already be gone.
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return gone; }));
    EXPECT_EQ(told, std::vector<uint64_t>{CONSOLE_CMD_POPUP_CANCELLED});
    EXPECT_TRUE(Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(EveryClass, TimePopup, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
