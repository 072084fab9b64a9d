// The tools program's window under Xvfb: the page the command line chooses, the page buttons
// clicked, the About page's texts.
#include "maintenance/Kitbench/KitbenchDlg.h"
#include "maintenance/Kitbench/KitbenchIds.h"
#include "platform/PlatformTestSupport.h"
#include "platform/PumpedWait.h"
#include "toolshared/dialogs/ToolDialogsIds.h"
#include "ui/GuiTestMain.h"
#include "ui/UiThread.h"

#include <gtest/gtest.h>
#include <wx/radiobut.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kitbench {
namespace {

namespace fs = std::filesystem;

// The update page asks systemctl and apt-config at every start: stand-ins for them make the PATH,
// answering as the test sets.
class KitbenchDlgTest : public ui::testing::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (IsSkipped())
            return;
        m_folder = fs::path(platform::test::ScratchFolder()) / platform::test::UniqueName("kitbench-dlg");
        fs::create_directories(m_folder);
        const char* path = std::getenv("PATH");
        m_savedPath = path ? path : "";
        setenv("PATH", m_folder.c_str(), 1);
        Answer("active\n", "UU='1'\n");
    }
    void TearDown() override
    {
        if (m_folder.empty())
            return;
        setenv("PATH", m_savedPath.c_str(), 1);
        fs::remove_all(m_folder);
    }
    void Answer(const std::string& timer, const std::string& period)
    {
        StandIn("systemctl", timer);
        StandIn("apt-config", period);
    }
    void StandIn(const char* name, const std::string& output)
    {
        const fs::path file = m_folder / name;
        const fs::path answer = m_folder / (std::string(name) + ".answer");
        std::ofstream(answer) << output;
        std::ofstream(file) << "#!/bin/sh\n/bin/cat " << answer << "\n";
        fs::permissions(file, fs::perms::owner_all);
    }

    fs::path m_folder;
    std::string m_savedPath;
};

wxDialog* OpenMessageBox()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* box = dynamic_cast<wxDialog*>(w); box && box->IsModal() && !dynamic_cast<CKitbenchDlg*>(w))
            return box;
    return nullptr;
}

// Once the message box is up (inside its modal loop), its text is kept and it is answered.
void AnswerMessageBoxWhenShown(std::string* text)
{
    wxTheApp->CallAfter([text] {
        wxDialog* box = nullptr;
        platform::WaitPumping(5000, [&box] { return (box = OpenMessageBox()) != nullptr; });
        if (box == nullptr)
            return;
        if (wxWindow* shown = box->FindWindow(tooldialogs::IDC_TOOLMSG_TEXT))
            *text = shown->GetLabel().ToStdString(wxConvUTF8);
        box->EndModal(ui::IDOK);
    });
}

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

TEST_F(KitbenchDlgTest, TheUpdatePageShowsWhetherTheSystemUpdatesItself)
{
    const struct {
        const char* timer;
        const char* period;
        const char* status;
    } rows[] = {
        {"active\n", "UU='1'\n",
         "Mises \xe0 jour automatiques activ\xe9"
         "es."},
        {"inactive\n", "UU='1'\n",
         "Mises \xe0 jour automatiques d\xe9sactiv\xe9"
         "es."},
        {"active\n", "UU='0'\n",
         "Mises \xe0 jour automatiques d\xe9sactiv\xe9"
         "es."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        Answer(row.timer, row.period);
        CKitbenchDlg dialog(ToolPage::SystemUpdate);
        ASSERT_TRUE(dialog.Create(nullptr));
        EXPECT_EQ(dialog.Page(ToolPage::SystemUpdate)->Text(IDC_PAGE_STATUS), row.status);
        EXPECT_FALSE(dialog.Page(ToolPage::SystemUpdate)->Control(IDC_UPDATE_ENABLE)->IsEnabled());
        dialog.Destroy();
    }
}

// Without systemctl the page tells the system error as soon as the window's pages are made.
TEST_F(KitbenchDlgTest, WithoutSystemctlTheUpdatePageTellsTheSystemError)
{
    fs::remove(m_folder / "systemctl");
    std::string shown;
    AnswerMessageBoxWhenShown(&shown);
    CKitbenchDlg dialog(ToolPage::About);
    ASSERT_TRUE(dialog.Create(nullptr));
    EXPECT_EQ(shown, "\nErreur Syst\u00e8me.");
    EXPECT_EQ(dialog.Page(ToolPage::SystemUpdate)->Text(IDC_PAGE_STATUS), "");
    dialog.Destroy();
}

}  // namespace
}  // namespace kitbench
