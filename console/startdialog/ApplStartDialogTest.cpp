// The start dialog as an operator meets it: Panelkit's real network service in a namespace of the
// test's own, the real pointer over its buttons, clicks, screenshots of its frames in every size
// class, and the results and exit actions its buttons leave.
#include "console/startdialog/ApplStartDialog.h"

#include <unistd.h>

#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <string>

#include "companions/midiengine/testsupport/JackTestSupport.h"
#include "console/desktop/DesktopFrame.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/StaticListControls.h"
#include "console/setup/NetworkSetup.h"
#include "console/startdialog/MainTempl.h"
#include "console/startdialog/testsupport/StartDialogTestSupport.h"
#include "engines/common/TestFolders.h"
#include "netsvc/testkit/TestNetworkNamespace.h"
#include "platform/Process.h"
#include "screenpack/FacepackIds.h"
#include "ui/UiThread.h"

namespace {

using namespace facepack;
using namespace startdialog::testing;

std::string LabelOf(wxWindow* window)
{
    return window ? window->GetLabel().utf8_string() : std::string("<none>");
}

const wxColour FRAME_NORMAL(64, 64, 64);
const wxColour FRAME_HIGHLIGHT(0, 96, 255);

// A console namespace with one adapter (a veth pair to a peer namespace), as a console on a lighting
// network sees it.
struct OneAdapterNetwork {
    netsvc::testing::TestNetworkNamespace console;
    netsvc::testing::TestNetworkNamespace peer;
    bool Create(std::string* error)
    {
        return console.Create("sdlg", error) && peer.Create("sdlgp", error) &&
               console.AddVethPair("eth0", "10.77.9.1/24", &peer, "eth0", "10.77.9.2/24", error);
    }
};

class StartDialogInEachSize : public StartDialogTest, public ::testing::WithParamInterface<PackCase> {
public:
    PackCase Pack() const override { return GetParam(); }
};

// Three MIDI devices and a network with one adapter: both status lines. The pointer goes from the
// Art-Net button to the sACN button: the frame they share stays lit; the others keep their normal
// colour. The main template is measured at the main dialog's size. "Run  Brevantor": 513, and the
// exit action stays as it was.
TEST_P(StartDialogInEachSize, StatusLinesHoverFramesAndRun)
{
    OneAdapterNetwork network;
    std::string error;
    if (!network.Create(&error))
        GTEST_SKIP() << "no test namespace: " << error;
    desktop.MidiDeviceCount = 3;
    desktop.ExitAction = EXIT_ACTION_WEB_PAGE;
    CApplStartDialog dialog(screen, desktop);
    {
        UiThreadInNamespace inside(network.console.Name());
        ASSERT_TRUE(inside.Entered());
        ASSERT_TRUE(dialog.Create(nullptr));
    }
    EXPECT_EQ(LabelOf(dialog.Control(IDC_START_STATUS)),
              "1  Network (s)      Detected.\n3  Midi Device (s)      Detected.");
    EXPECT_EQ(ConsoleNetwork().NetworkAvailable.load(), 1);
    EXPECT_EQ(dialog.GetTitle().utf8_string(), "Brevantor    -    v 4.3.5.1");
    EXPECT_FALSE(ConsoleKeysEnabled());

    // The main template: the main console dialog's 580 x 420 units in this class.
    auto* page = new ui::TemplatePage();
    auto* holder = new wxFrame(nullptr, wxID_ANY, "probe");
    ASSERT_TRUE(page->CreateFromTemplate(holder, pack, dialogIds[IDD_MAIN_CONSOLE_ENTRY]));
    EXPECT_EQ(desktop.MainTemplateRect.Width(), page->GetSize().x);
    EXPECT_EQ(desktop.MainTemplateRect.Height(), page->GetSize().y);
    EXPECT_EQ(wxSize(desktop.MainTemplateRect.Width(), desktop.MainTemplateRect.Height()),
              wxSize(dialog.Units().ToPixelsX(580), dialog.Units().ToPixelsY(420)));
    holder->Destroy();

    wxWindow* artnet = dialog.Control(IDC_START_DMX_SETUP);
    wxWindow* sacn = dialog.Control(IDC_START_SACN_SETUP);
    wxWindow* setupFrame = dialog.Control(IDC_START_SETUP_FRAME);
    wxWindow* runFrame = dialog.Control(IDC_START_RUN_FRAME);
    wxImage overArtnet, overSacn;
    Steps steps;
    steps.Then([&] { return dialog.IsShown(); }, [&] { PointAt(artnet); });
    steps.Then([&] { return dialog.Control<CFrameColor>(IDC_START_SETUP_FRAME)->SelectedBrush() == 1; },
               [&] {
                   overArtnet = Shoot(&dialog);
                   PointAt(sacn);
               });
    // Leaving the first button darkens the frame and entering the second lights it again: wait for both.
    steps.Then([&] { return static_cast<CHoverButton*>(sacn)->Over() && !static_cast<CHoverButton*>(artnet)->Over(); },
               [&] { ui::PumpEvents(100); });
    steps.Then([] { return true; },
               [&] {
                   overSacn = Shoot(&dialog);
                   Click(dialog.Control(IDC_START_RUN));
               });
    steps.Start();
    EXPECT_EQ(dialog.RunModal(), START_RESULT_RUN);
    EXPECT_EQ(desktop.ExitAction, EXIT_ACTION_WEB_PAGE);

    const wxPoint setupEdge(setupFrame->GetPosition().x, setupFrame->GetPosition().y + setupFrame->GetSize().y / 2);
    const wxPoint runEdge(runFrame->GetPosition().x, runFrame->GetPosition().y + runFrame->GetSize().y / 2);
    ASSERT_TRUE(overArtnet.IsOk() && overSacn.IsOk()) << "no screenshot";
    EXPECT_EQ(PixelAt(overArtnet, setupEdge), FRAME_HIGHLIGHT);
    EXPECT_EQ(PixelAt(overSacn, setupEdge), FRAME_HIGHLIGHT);
    EXPECT_EQ(PixelAt(overSacn, runEdge), FRAME_NORMAL);
}

// The first focus is on "Run  Brevantor" in every class, and a key on it runs the console: Return,
// Space, and Return again after the focus went to "Quit" and back. Escape and "Quit" alone quit.
TEST_P(StartDialogInEachSize, ReturnAndSpaceOnTheFirstFocusRunTheConsole)
{
    const struct {
        const char* name;
        int key;
        bool viaQuit;  // the focus goes to "Quit" and back with Tab before the key
        int result;
    } rows[] = {
        {"Return", WXK_RETURN, false, START_RESULT_RUN},
        {"Space", WXK_SPACE, false, START_RESULT_RUN},
        {"Return after a walk to Quit and back", WXK_RETURN, true, START_RESULT_RUN},
        {"Escape", WXK_ESCAPE, false, ui::IDCANCEL},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        desktop.ExitAction = EXIT_ACTION_WEB_PAGE;
        CApplStartDialog dialog(screen, desktop, StartNetworkCalls{});
        ASSERT_TRUE(dialog.Create(nullptr));
        int firstFocus = 0;
        Steps steps;
        steps.Then([&] { return dialog.IsShown() && wxWindow::FindFocus() != nullptr; },
                   [&] {
                       ui::PumpEvents(100);
                       wxWindow* focus = wxWindow::FindFocus();
                       firstFocus = focus ? focus->GetId() : 0;
                       if (row.viaQuit) {
                           dialog.Control(IDC_START_QUIT)->SetFocus();
                           dialog.Control(IDC_START_RUN)->SetFocus();
                           ui::PumpEvents(50);
                       }
                       wxUIActionSimulator().Char(row.key);
                   });
        steps.Start(8000);
        EXPECT_EQ(dialog.RunModal(), row.result);
        EXPECT_EQ(firstFocus, IDC_START_RUN);
        EXPECT_EQ(desktop.ExitAction, EXIT_ACTION_WEB_PAGE);
    }
}

INSTANTIATE_TEST_SUITE_P(Packs, StartDialogInEachSize, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

// What the status line says, and NetworkAvailable, as the console's network stands: only an adapter
// with both UDP ports free counts; a port another program holds, no adapter, or no Panelkit do not.
TEST_F(StartDialogTest, TheNetworkLineCountsAnAdapterOnlyWithBothPortsFree)
{
    OneAdapterNetwork network;
    netsvc::testing::TestNetworkNamespace bare;
    std::string error;
    if (!network.Create(&error) || !bare.Create("sdlgb", &error))
        GTEST_SKIP() << "no test namespace: " << error;
    const struct {
        const char* name;
        const std::string* where;
        int heldPort;  // 0: none
        bool panelkit;
        const char* line;
        int available;
    } rows[] = {
        {"one adapter, ports free", &network.console.Name(), 0, true, "1  Network (s)      Detected.", 1},
        {"the console's port 9494 held", &network.console.Name(), 9494, true, "No Network  or  Network Not detected.",
         0},
        {"the Art-Net port 6454 held", &network.console.Name(), 6454, true, "No Network  or  Network Not detected.", 0},
        {"no adapter but loopback", &bare.Name(), 0, true, "No Network  or  Network Not detected.", 0},
        {"Panelkit not loaded", &network.console.Name(), 0, false, "No Network  or  Network Not detected.", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ConsoleNetwork().NetworkAvailable.store(row.available ? 0 : 1);
        const StartNetworkCalls calls = row.panelkit ? PanelkitStartNetworkCalls() : StartNetworkCalls{};
        CApplStartDialog dialog(screen, desktop, calls);
        {
            UiThreadInNamespace inside(*row.where);
            ASSERT_TRUE(inside.Entered());
            const int held = row.heldPort ? HoldUdpPort(static_cast<uint16_t>(row.heldPort)) : -1;
            ASSERT_TRUE(row.heldPort == 0 || held >= 0);
            ASSERT_TRUE(dialog.Create(nullptr));
            if (held >= 0)
                close(held);
        }
        EXPECT_EQ(LabelOf(dialog.Control(IDC_START_STATUS)), std::string(row.line) + "\nNo Midi Devices (s).");
        EXPECT_EQ(ConsoleNetwork().NetworkAvailable.load(), row.available);
    }
}

struct ButtonRow {
    const char* name;
    int button;
    int result;
    int32_t exitAction;
};

void PrintTo(const ButtonRow& row, std::ostream* os)
{
    *os << row.name;
}

class StartDialogButtons : public StartDialogTest, public ::testing::WithParamInterface<ButtonRow> {};

// Each exit button, clicked: its result and the exit action the application's exit carries out.
TEST_P(StartDialogButtons, AClickEndsWithTheButtonsResultAndExitAction)
{
    desktop.ExitAction = EXIT_ACTION_WEB_PAGE;
    CApplStartDialog dialog(screen, desktop, StartNetworkCalls{});
    ASSERT_TRUE(dialog.Create(nullptr));
    Steps steps;
    steps.Then([&] { return dialog.IsShown(); }, [&] { Click(dialog.Control(GetParam().button)); });
    steps.Start();
    EXPECT_EQ(dialog.RunModal(), GetParam().result);
    EXPECT_EQ(desktop.ExitAction, GetParam().exitAction);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, StartDialogButtons,
    ::testing::Values(ButtonRow{"Handbook", IDC_START_MANUAL, START_RESULT_HANDBOOK, EXIT_ACTION_HANDBOOK},
                      ButtonRow{"ArtNet", IDC_START_DMX_SETUP, START_RESULT_ARTNET_CONFIG, EXIT_ACTION_ARTNET_CONFIG},
                      ButtonRow{"Sacn", IDC_START_SACN_SETUP, START_RESULT_SACN_CONFIG, EXIT_ACTION_SACN_CONFIG},
                      ButtonRow{"Quit", IDC_START_QUIT, START_RESULT_QUIT, EXIT_ACTION_NONE}),
    [](const auto& info) { return std::string(info.param.name); });

// Three MIDI ports on a JACK server, counted as the start-up counts them (Notepump "/GETNUMDEV", its
// exit code the count): the status line's second line says 3.
TEST_F(StartDialogTest, ThreeJackMidiPortsCountedByNotepumpShowThreeDevices)
{
    miditest::JackServer server;
    ASSERT_TRUE(server.Start());
    miditest::JackMidiPeer peer;
    ASSERT_TRUE(peer.Open("sdlgmidi", {"Desk A", "Desk B", "Desk C"}, {}));
    const int count = platform::RunAndWait({BuiltProgramFolder() + "/Notepump", "/GETNUMDEV"}, 20000);
    ASSERT_GE(count, 0);
    desktop.MidiDeviceCount = count;
    CApplStartDialog dialog(screen, desktop, StartNetworkCalls{});
    ASSERT_TRUE(dialog.Create(nullptr));
    EXPECT_EQ(LabelOf(dialog.Control(IDC_START_STATUS)),
              "No Network  or  Network Not detected.\n3  Midi Device (s)      Detected.");
}

// The start-up's call: the dialog from the desktop's pack; Esc closes it with a result outside 513 to
// 518 and leaves the exit action to the start-up. Without a pack there is no dialog.
TEST_F(StartDialogTest, RunApplStartDialogBuildsFromTheDesktopPackAndEscClosesIt)
{
    SetDesktopPack(nullptr, nullptr);
    EXPECT_EQ(RunApplStartDialog(desktop), ui::IDCANCEL);
    SetDesktopPack(&pack, dialogIds.data());
    desktop.ExitAction = EXIT_ACTION_CUE_EDITOR;
    Steps steps;
    steps.Then([] { return ShownDialog<CApplStartDialog>() != nullptr; },
               [] {
                   CApplStartDialog* dialog = ShownDialog<CApplStartDialog>();
                   Click(dialog->Control(IDC_START_STATUS));
                   wxUIActionSimulator sim;
                   sim.Char(WXK_ESCAPE);
               });
    steps.Start();
    const int result = RunApplStartDialog(desktop);
    SetDesktopPack(nullptr, nullptr);
    EXPECT_TRUE(result < START_RESULT_RUN || result > START_RESULT_QUIT) << result;
    EXPECT_EQ(desktop.ExitAction, EXIT_ACTION_CUE_EDITOR);
    EXPECT_EQ(steps.Done(), 1u);
}

}  // namespace
