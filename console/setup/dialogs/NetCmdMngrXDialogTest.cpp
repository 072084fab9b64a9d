// The network show transfer dialog as an operator meets it: the peers of the subnet, the shows of
// the folder with the current one chosen, the three actions, the host name on a double click, and
// "Send Show" greyed while it waits for the peer's ping reply, which leads to the offer; without
// a reply, the error box. In its frame in every size class.
#include "console/setup/dialogs/NetCmdMngrXDialog.h"

#include "console/context/ConsoleContext.h"
#include "console/screen/testsupport/ModalScript.h"
#include "console/screen/testsupport/OwnScreenRuns.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "screenpack/FacepackIds.h"
#include "ui/GuiTestMain.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace facepack;
using Script = screentest::ModalScript;

std::string Pixel(const wxImage& shot, wxPoint p)
{
    // Gives the pixel as "#RRGGBB" text, so that a failed comparison prints readable colours.
    return wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y))
        .GetAsString(wxC2S_HTML_SYNTAX)
        .utf8_string();
}

void FocusDialog(wxWindow& dialog)
{
    // The exit status is ignored and the error output dropped, so a machine without xdotool still
    // goes on to the click.
    std::system(("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(&dialog)) + " 2>/dev/null").c_str());
}

void ClickControl(CNetCmdMngrXDialog& dialog, int id, bool twice = false)
{
    FocusDialog(dialog);
    const wxRect r = static_cast<ui::TemplateDialog&>(dialog).Control(id)->GetScreenRect();
    wxUIActionSimulator sim;
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    // The pointer's move is handled before the button event follows, so the click lands on the
    // control under the new position.
    ui::PumpEvents(20);
    if (twice)
        sim.MouseDblClick();
    else
        sim.MouseClick();
    ui::PumpEvents(20);
}

// Gives the dialog a host made of lambdas that record their calls in pinged, lookedUp, boxes and
// offers. The tests compare these records afterwards and replace single lambdas where they need
// another answer.
class TransferDialogs : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        // The base may have skipped or failed the case, and then no context is made. TearDown
        // still runs, where resetting the empty pointer does nothing.
        if (IsSkipped() || HasFatalFailure())
            return;
        context = std::make_unique<ConsoleContext>(quit);
        host.context = context.get();
        host.localAddress = [] { return std::string("192.168.1.10"); };
        host.localMask = [] { return std::string("255.255.255.0"); };
        host.routerAddress = [] { return std::string("192.168.1.1"); };
        host.neighbours = [] {
            return std::vector<std::string>{"192.168.1.1",  "192.168.1.10", "",
                                            "192.168.1.20", "192.168.1.0",  "192.168.1.255",
                                            "192.168.2.20", "192.168.1.30", "192.168.1.20"};
        };
        host.showTitles = [] { return std::vector<std::string>{"Demo", "Gala Night", "Rehearsal"}; };
        // Differs from the listed "Gala Night" in case alone, so the choice of row 1 depends on
        // SameShowName ignoring case.
        host.currentShowName = [] { return std::string("gala night"); };
        host.hostName = [this](const std::string& address) {
            lookedUp.push_back(address);
            return std::string("stage-b");
        };
        // Reports the ping as sent but leaves PingReplyEvent unset, so by default the peer stays
        // silent and OnSendShow runs into its time limit.
        host.sendPing = [this](const std::string& address) {
            pinged.push_back(address);
            return true;
        };
        host.postOffer = [this] {
            ++offers;
            return true;
        };
        host.errorBox = [this](const char* text) { boxes.emplace_back(text); };
    }
    void TearDown() override
    {
        context.reset();
        PackDialogTest::TearDown();
    }
    bool Open(CNetCmdMngrXDialog& dialog)
    {
        if (!dialog.CreateFromTemplate(nullptr, pack, dialogIds[CNetCmdMngrXDialog::TEMPLATE_ENTRY]))
            return false;
        screentest::MoveToBottomRightCorner(dialog, GetParam().sizeClass);
        return true;
    }
    std::string ShotFile()
    {
        // The process id and the size class suffix keep the screenshots of parallel runs apart.
        return (std::filesystem::temp_directory_path() /
                ("brv-xfer-" + std::to_string(getpid()) + GetParam().suffix + ".png"))
            .string();
    }

    // Declared ahead of context, which is constructed with it, so that it also outlives the
    // context when members are destroyed in reverse order.
    std::atomic<int32_t> quit{0};
    std::unique_ptr<ConsoleContext> context;
    NetCmdMngrXHost host;
    std::vector<std::string> pinged, lookedUp, boxes;
    int offers = 0;
    bool greyedDuringWait = false;
};

// A fixture name of its own lets the test with the full three second wait run for a single pack
// case, not for each.
class TransferDialogInOneClass : public TransferDialogs {};

TEST_P(TransferDialogs, ChoosesThePeerTheShowAndTheActionAndOffersOnceThePeerAnswers)
{
    CNetCmdMngrXDialog dialog(host);
    ASSERT_TRUE(Open(dialog));
    // The ping's answer comes as a notice while the dialog waits: a second "Send Show" then is refused.
    host.sendPing = [this, &dialog](const std::string& address) {
        pinged.push_back(address);
        // The button is greyed only after sendPing has returned, so this notice has to run later,
        // from the messages pumped by the wait. It checks the greying and tries a second send,
        // which m_sending turns away, so pinged keeps one entry. Setting the event comes last
        // because it ends the wait.
        ui::RunOnUiThread([this, &dialog] {
            greyedDuringWait = !dialog.Control(IDC_XFER_SEND_SHOW)->IsEnabled();
            dialog.OnSendShow();
            context->PingReplyEvent.Set();
        });
        return true;
    };
    const std::string file = ShotFile();
    const std::string frameRed = wxColour(0xC0, 0x00, 0x00).GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
    std::string frameSeen;
    wxRect onScreen;
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); },
                [&] {
                    onScreen = dialog.GetScreenRect();
                    const wxPoint origin = dialog.ClientToScreen(wxPoint(0, 0));
                    // The window may not be raised or painted at once, so the pixel one in from
                    // the client corner is sampled up to 50 times, with events pumped between the
                    // tries, until it shows the frame's red.
                    for (int attempt = 0; attempt < 50 && frameSeen != frameRed; ++attempt) {
                        dialog.Raise();
                        ui::PumpEvents(20);
                        const wxImage shot = ui::testing::GrabScreen(file);
                        if (shot.IsOk())
                            frameSeen = Pixel(shot, origin + wxPoint(1, 1));
                    }
                });
    script.Then([] { return true; },
                [&] {
                    // The step reports whether the name has arrived. The test on lookedUp keeps a
                    // repeated pass from clicking again, which would add a second lookup and break
                    // the comparison below.
                    if (lookedUp.empty())
                        ClickControl(dialog, IDC_XFER_HOST_NAME, true);
                    return !lookedUp.empty() &&
                           dialog.Control<wxStaticText>(IDC_XFER_HOST_NAME)->GetLabel() == "stage-b";
                });
    script.Then([] { return true; },
                [&] {
                    // Row 2 is "LOAD & GO", expected below as SHOW_ACTION_OPEN_AND_GO. The peer
                    // and the show stay as OnInitDialog chose them.
                    dialog.Control<wxComboBox>(IDC_XFER_OPTIONS)->SetSelection(2);
                    if (offers == 0)
                        ClickControl(dialog, IDC_XFER_SEND_SHOW);
                    return offers == 1;
                });
    script.Then([] { return true; }, [&] { dialog.EndDialog(ui::IDCANCEL); });
    script.Start(dialog);
    dialog.RunModal();
    script.Stop();
    std::filesystem::remove(file);

    EXPECT_EQ(script.Done(), 4u);
    EXPECT_EQ(frameSeen, frameRed);
    EXPECT_EQ(dialog.Destinations(), (std::vector<std::string>{"192.168.1.20", "192.168.1.30"}));
    EXPECT_EQ(dialog.Shows(), (std::vector<std::string>{"Demo", "Gala Night", "Rehearsal"}));
    EXPECT_EQ(lookedUp, (std::vector<std::string>{"192.168.1.20"}));
    EXPECT_EQ(pinged, (std::vector<std::string>{"192.168.1.20"}));
    EXPECT_TRUE(greyedDuringWait);
    EXPECT_EQ(offers, 1);
    EXPECT_TRUE(boxes.empty());
    const ShowTransferState& state = context->ShowTransferState;
    EXPECT_STREQ(state.transferPeerAddress, "192.168.1.20");
    EXPECT_STREQ(state.transferShowName, "Gala Night");
    EXPECT_EQ(state.transferAction, SHOW_ACTION_OPEN_AND_GO);
    // Whether the whole dialog fits the display is checked only when OwnScreen names a screen.
    if (const char* screen = screentest::OwnScreen()) {
        SCOPED_TRACE(screen);
        EXPECT_TRUE(wxRect(wxPoint(0, 0), wxGetDisplaySize()).Contains(onScreen))
            << onScreen.x << "," << onScreen.y << " " << onScreen.width << "x" << onScreen.height;
    }
}

TEST(TransferDialogScreens, ChoosesAndOffersOnEachSizeClasssOwnScreen)
{
    // The text has to match the name googletest builds from the EveryClass instantiation, the
    // fixture, the test and the pack case, so renaming any of them means changing it here too.
    screentest::RunOnEachOwnScreen([](const screentest::OwnScreenClass& screen) {
        return "EveryClass/TransferDialogs.ChoosesThePeerTheShowAndTheActionAndOffersOnceThePeerAnswers/" +
               std::string(screen.suffix);
    });
}

TEST_P(TransferDialogInOneClass, APeerThatDoesNotAnswerGivesTheErrorAfterThreeSecondsAndNoOffer)
{
    CNetCmdMngrXDialog dialog(host);
    ASSERT_TRUE(Open(dialog));
    std::chrono::milliseconds waited{0};
    Script script;
    script.Then([&] { return dialog.IsShownOnScreen(); },
                [&] {
                    const auto start = std::chrono::steady_clock::now();
                    // OnSendShow returns only when its wait is over, so the clock around the call
                    // measures that wait. The limit is checked from below alone, since a loaded
                    // machine may take longer.
                    dialog.OnSendShow();
                    waited =
                        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
                });
    script.Then([] { return true; }, [&] { dialog.EndDialog(ui::IDCANCEL); });
    script.Start(dialog);
    dialog.RunModal();
    script.Stop();

    EXPECT_GE(waited.count(), PING_REPLY_WAIT_MS);
    EXPECT_EQ(offers, 0);
    // The box names the show chosen on opening, then a blank line and the error with é as the
    // single Windows-1252 byte E9.
    EXPECT_EQ(boxes, (std::vector<std::string>{"Gala Night\n\nSpectacle envoy\xe9 : Erreur."}));
    EXPECT_TRUE(dialog.Control(IDC_XFER_SEND_SHOW)->IsEnabled());
    EXPECT_FALSE(context->ShowTransferState.waitingForPing);
}

INSTANTIATE_TEST_SUITE_P(LO, TransferDialogInOneClass, ::testing::Values(kPackCases[0]),
                         [](const auto& info) { return PackCaseName(info.param); });
INSTANTIATE_TEST_SUITE_P(EveryClass, TransferDialogs, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
