// The tools program's window under Xvfb: the page the command line chooses, the page buttons
// clicked, the About page's texts.
#include "maintenance/Kitbench/KitbenchDlg.h"
#include "maintenance/Kitbench/KitbenchIds.h"
#include "platform/PlatformTestSupport.h"
#include "platform/PumpedWait.h"
#include "platform/RegistryStore.h"
#include "toolshared/dialogs/ToolDialogsIds.h"
#include "ui/GuiTestMain.h"
#include "ui/UiThread.h"

#include <gtest/gtest.h>
#include <wx/radiobut.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kitbench {
namespace {

namespace fs = std::filesystem;
using platform::RegistryStore;

const char* const MACHINE_SUBKEY = "SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion";
const char* const INSTALLED_VERSION = "4.3.5.1";

// The installed console's key of the machine part, as the installer writes it.
void WriteMachineValue(const char* name, const platform::RegValue& value)
{
    RegistryStore::AllowMachineWrites(true);
    RegistryStore::CreateKey(platform::RegHive::LocalMachine, MACHINE_SUBKEY);
    RegistryStore::WriteValue(platform::RegHive::LocalMachine, MACHINE_SUBKEY, name, value);
    RegistryStore::AllowMachineWrites(false);
}

void RemoveMachineValue(const char* name)
{
    RegistryStore::AllowMachineWrites(true);
    RegistryStore::DeleteValue(platform::RegHive::LocalMachine, MACHINE_SUBKEY, name);
    RegistryStore::AllowMachineWrites(false);
}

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
        WriteMachineValue("Version", platform::RegValue::FromString(INSTALLED_VERSION));
    }
    void TearDown() override
    {
        if (m_folder.empty())
            return;
        RegistryStore::AllowMachineWrites(true);
        RegistryStore::DeleteKey(platform::RegHive::LocalMachine, MACHINE_SUBKEY);
        RegistryStore::AllowMachineWrites(false);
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

// Answers the first tool box that opens, from a timer, so that it runs inside the box's own modal
// loop (the pages' start work runs pumped waits of its own, which would take a posted call before
// the box exists): its text is kept and it is ended with OK.
class BoxAnswer {
public:
    BoxAnswer()
    {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (wxDialog* box = OpenMessageBox()) {
                m_timer.Stop();
                if (wxWindow* shown = box->FindWindow(tooldialogs::IDC_TOOLMSG_TEXT))
                    m_text = shown->GetLabel().ToStdString(wxConvUTF8);
                box->EndModal(ui::IDOK);
            }
        });
        m_timer.Start(20);
    }
    ~BoxAnswer() { m_timer.Stop(); }
    const std::string& Text() const { return m_text; }

private:
    wxTimer m_timer;
    std::string m_text;
};

// The button's own click event, as the toolkit sends it (the dialog stays unshown, so ending it does
// not destroy it under the test).
void PressButton(wxWindow* button)
{
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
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
    BoxAnswer answer;
    CKitbenchDlg dialog(ToolPage::About);
    ASSERT_TRUE(dialog.Create(nullptr));
    EXPECT_EQ(answer.Text(), "\nErreur Syst\u00e8me.");
    EXPECT_EQ(dialog.Page(ToolPage::SystemUpdate)->Text(IDC_PAGE_STATUS), "");
    dialog.Destroy();
}

TEST_F(KitbenchDlgTest, TheProductPageShowsTheInstalledVersionAndTheSystemWidth)
{
    const struct {
        std::string stored;
        std::string shown;
    } rows[] = {
        {INSTALLED_VERSION, INSTALLED_VERSION},
        {std::string(40, '7'), std::string(31, '7')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        WriteMachineValue("Version", platform::RegValue::FromString(row.stored));
        CKitbenchDlg dialog(ToolPage::ProductUpdate);
        ASSERT_TRUE(dialog.Create(nullptr));
        EXPECT_FALSE(dialog.HasEnded());
        EXPECT_EQ(Title(dialog), "Kitbench  -  Brevantor Update");
        EXPECT_EQ(dialog.Page(ToolPage::ProductUpdate)->Text(IDC_PAGE_TEXT),
                  "Version install\xe9"
                  "e :  " +
                      row.shown + "  ( " + std::to_string(SystemWidthBits()) +
                      " bits )\n\nClic sur  [Brevantor Updates]  pour v\xe9rifier les mises \xe0 jour pour Brevantor.");
        EXPECT_EQ(dialog.Page(ToolPage::ProductUpdate)->Text(IDC_PAGE_ACTION), "Brevantor Updates");
        dialog.Destroy();
    }
}

// Whatever page is asked for, a version that cannot be read is the system error, and the program
// ends (the main dialog with 2) before it is shown.
TEST_F(KitbenchDlgTest, WithoutAReadableVersionTheProgramTellsTheSystemErrorAndEnds)
{
    const struct {
        const char* name;
        bool stored;
        platform::RegValue value;
    } rows[] = {
        {"missing", false, {}},
        {"a number", true, platform::RegValue::FromDword(4)},
        {"an expandable text", true, platform::RegValue::FromString("4.3", platform::RegType::ExpandString)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RemoveMachineValue("Version");
        if (row.stored)
            WriteMachineValue("Version", row.value);
        BoxAnswer answer;
        CKitbenchDlg dialog(ToolPage::VirtualWifi);
        ASSERT_TRUE(dialog.Create(nullptr));
        EXPECT_EQ(answer.Text(), "\nErreur Syst\u00e8me.");
        EXPECT_TRUE(dialog.HasEnded());
        EXPECT_EQ(dialog.RunModal(), 2);
        dialog.Destroy();
    }
}

// The product page's button: a checked web address goes to the opener as its one argument; any
// other stored text, or none, is the system error and nothing is started. Either way the program
// ends with 2.
TEST_F(KitbenchDlgTest, TheProductButtonOpensOnlyAWebAddressAndEndsTheProgram)
{
    const fs::path opened = m_folder / "opened";
    {
        const fs::path opener = m_folder / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s|' \"$@\" > " << opened << ".new\n/bin/mv " << opened << ".new "
                              << opened << "\n";
        fs::permissions(opener, fs::perms::owner_all);
    }
    const struct {
        const char* address;
        bool opens;
    } rows[] = {
        {"https://www.kelmarin.example/brevantor", true},
        {"file:///etc/passwd", false},
        {"-x", false},
        {nullptr, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address ? row.address : "(none)");
        fs::remove(opened);
        RemoveMachineValue("MakerProductPageAddress");
        if (row.address)
            WriteMachineValue("MakerProductPageAddress", platform::RegValue::FromString(row.address));
        CKitbenchDlg dialog(ToolPage::ProductUpdate);
        ASSERT_TRUE(dialog.Create(nullptr));
        BoxAnswer answer;
        PressButton(dialog.Page(ToolPage::ProductUpdate)->Control(IDC_PAGE_ACTION));
        EXPECT_TRUE(dialog.HasEnded());
        EXPECT_EQ(dialog.Result(), 2);
        if (row.opens) {
            ASSERT_TRUE(platform::WaitPumping(10000, [&] { return fs::exists(opened); }));
            std::string arguments;
            std::getline(std::ifstream(opened), arguments);
            EXPECT_EQ(arguments, std::string(row.address) + "|");
        } else {
            EXPECT_EQ(answer.Text(), "\nErreur Syst\u00e8me.");
            EXPECT_FALSE(fs::exists(opened));
        }
        dialog.Destroy();
    }
}

}  // namespace
}  // namespace kitbench
