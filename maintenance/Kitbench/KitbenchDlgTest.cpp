// The tools program's window under Xvfb: the page the command line chooses, the page buttons
// clicked, the About page's texts.
#include "maintenance/Kitbench/KitbenchDlg.h"
#include "maintenance/Kitbench/KitbenchIds.h"
#include "platform/PumpedWait.h"
#include "ui/GuiTestMain.h"
#include "ui/UiThread.h"

#include <gtest/gtest.h>
#include <wx/radiobut.h>
#include <wx/uiaction.h>

namespace kitbench {
namespace {

class KitbenchDlgTest : public ui::testing::GuiTest {};

std::string Title(const CKitbenchDlg& dialog)
{
    return dialog.GetTitle().ToStdString(wxConvUTF8);
}

TEST_F(KitbenchDlgTest, TheCommandLineChoosesTheFirstPage)
{
    const struct {
        std::vector<const char*> args;
        const char* title;
    } rows[] = {
        {{"Kitbench", "/3"}, "Kitbench  -  Virtual WiFi"},
        {{"Kitbench", "x3"}, "Kitbench  -  Virtual WiFi"},
        {{"Kitbench"}, "Kitbench  -  About"},
        {{"Kitbench", "/33"}, "Kitbench  -  About"},
        {{"Kitbench", "/3", "/5"}, "Kitbench  -  About"},
        {{"Kitbench", "/5"}, "Kitbench  -  Sound System"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        std::vector<const char*> argv = row.args;
        argv.push_back(nullptr);
        const ToolPage page = PageFromArguments(static_cast<int>(row.args.size()), argv.data());
        CKitbenchDlg dialog(page);
        ASSERT_TRUE(dialog.Create(nullptr));
        EXPECT_EQ(Title(dialog), row.title);
        for (int p = 0; p < 6; ++p)
            EXPECT_EQ(dialog.Page(static_cast<ToolPage>(p))->IsShown(), static_cast<ToolPage>(p) == page);
        dialog.Destroy();
    }
}

TEST_F(KitbenchDlgTest, AboutShowsTheProgramAndItsRights)
{
    CKitbenchDlg dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    EXPECT_EQ(dialog.Page(ToolPage::About)->Text(IDC_PAGE_TEXT), ABOUT_TEXT);
    dialog.Destroy();
}

// A real click on another page's button shows that page and names it; clicking the shown page's
// button again changes nothing.
TEST_F(KitbenchDlgTest, APageButtonClickedShowsItsPage)
{
    CKitbenchDlg dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    dialog.Show();
    wxWindow* button = dialog.Control(IDC_KITBENCH_POWER);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(platform::WaitPumping(5000, [button] { return button->IsShownOnScreen(); }));
    for (int attempt = 0; attempt < 5 && dialog.ShownPage() != ToolPage::PowerConfig; ++attempt) {
        ui::PumpEvents(50);
        wxUIActionSimulator input;
        input.MouseMove(button->GetScreenPosition() + wxPoint(button->GetSize().x / 2, button->GetSize().y / 2));
        ui::PumpEvents(20);
        input.MouseClick();
        platform::WaitPumping(2000, [&dialog] { return dialog.ShownPage() == ToolPage::PowerConfig; });
    }
    EXPECT_EQ(dialog.ShownPage(), ToolPage::PowerConfig);
    EXPECT_EQ(Title(dialog), "Kitbench  -  Power Config");
    EXPECT_TRUE(dialog.Page(ToolPage::PowerConfig)->IsShown());
    EXPECT_FALSE(dialog.Page(ToolPage::About)->IsShown());
    dialog.SetLabel("unchanged");
    dialog.ShowToolPage(ToolPage::PowerConfig);
    EXPECT_EQ(Title(dialog), "unchanged");
    dialog.Hide();
    dialog.Destroy();
}

}  // namespace
}  // namespace kitbench
