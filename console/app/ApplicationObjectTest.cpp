// The application object's parts that run inside the console: the start-up error table, the exit
// status of an end code, and the show sender's result handed to the main dialog.
#include "console/app/BrevantorApp.h"
#include "console/app/StartupBoxes.h"
#include "console/desktop/DesktopFrame.h"
#include "platform/MessageNumbers.h"
#include "ui/GuiTestMain.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/frame.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Pins the table that start-up reads when it shows a box: a listed code has a text and a box type,
// and the other codes tried here give an empty text and type 0.
TEST(StartupErrorTable, OnlyTheThreeBoxedCodesHaveATextAndABoxType)
{
    const struct {
        int32_t code;
        uint32_t type;
        const char* start;
    } rows[] = {
        {1020, 0x1010, "Erreur de chargement des ressources de l'application.\nAffichage insuffisant (1024 x 768),"},
        {1021, 0x1034, "Erreur  MIDI-USB.\nDébranchez puis rebranchez les dispositifs MIDI-USB,"},
        {1023, 0x1030, "Brevantor est déjà en cours d'exécution.\nRéactivez-le."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(GetStartupErrorBoxType(row.code), row.type);
        // rfind from position 0 can match only at the start, so this is a prefix test; the rest of
        // the text is left open.
        EXPECT_EQ(GetStartupErrorText(row.code).rfind(row.start, 0), 0u) << GetStartupErrorText(row.code);
    }
    // Checked apart because the rows compare only how a text begins.
    EXPECT_NE(GetStartupErrorText(1021).find("\n\nContinuer quand même ?"), std::string::npos);
    for (int32_t code : {0, 1010, 1022, 1024, 1026, 1031, 1042, -1}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(GetStartupErrorText(code), "");
        EXPECT_EQ(GetStartupErrorBoxType(code), 0u);
    }
}

TEST(StartupBoxLines, NameTheKindAndKeepTheLineBreaksVisible)
{
    // The real line break must come out as a backslash and an n, which keeps the box on one line.
    EXPECT_EQ(PlainBoxLine("a\nb", MB_SYSTEMMODAL | MB_ICONERROR), "box:error:a\\nb");
    EXPECT_EQ(PlainBoxLine("x", MB_SYSTEMMODAL | MB_ICONWARNING), "box:warn:x");
    EXPECT_EQ(PlainBoxLine("y?", MB_SYSTEMMODAL | MB_ICONWARNING | MB_YESNO), "box:questwarn:y?");
}

// 1023 gives 23 and 1255 gives 255, while 1300 would give 300, more than an exit status holds, and
// is capped at 255. Exactly 1000 and negative codes also give 255, so they can't pass for success;
// small codes such as 1 stay as they are.
TEST(ExitStatus, IsTheEndCodeLessAThousandAboveAThousand)
{
    const struct {
        int32_t result;
        int status;
    } rows[] = {{0, 0},     {1, 1},     {1000, 255}, {1010, 10},  {1023, 23},
                {1026, 26}, {1042, 42}, {1255, 255}, {1300, 255}, {-5, 255}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.result);
        EXPECT_EQ(ExitStatusOf(row.result), row.status);
    }
}

class ShowTransferResultTest : public ui::testing::GuiTest {};

TEST_F(ShowTransferResultTest, GoesToTheMainDialogWhenItExistsAndIsDroppedOtherwise)
{
    // Not deleted by hand: the toolkit frees a top-level window after Destroy.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "main dialog stand-in");
    std::vector<std::pair<uint64_t, int64_t>> received;
    frame->Bind(ui::EVT_UI_MESSAGE, [&](ui::UiMessageEvent& e) {
        if (e.Id() == WM_SHOW_TRANSFER_RESULT)
            received.emplace_back(e.WParam(), e.LParam());
    });
    MainDialogHandle.store(ui::kNoWindow);
    CBrevantorApp::OnShowTransferResult(3, 7);
    // Posted messages arrive only while events are pumped, so without this the empty check would
    // prove nothing.
    ui::PumpEvents(100);
    EXPECT_TRUE(received.empty());

    MainDialogHandle.store(ui::HandleOf(frame));
    // Two different values, so swapped parameters would show.
    CBrevantorApp::OnShowTransferResult(0x11, 0x2233);
    ui::PumpEvents(100);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (std::pair<uint64_t, int64_t>(0x11, 0x2233)));
    // The handle is global, so it is cleared before its frame goes; a later result would otherwise
    // be posted to a window that is gone.
    MainDialogHandle.store(ui::kNoWindow);
    frame->Destroy();
    ui::PumpEvents(50);
}

}  // namespace
