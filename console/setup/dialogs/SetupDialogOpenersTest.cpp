// The openers the console context gives the setup pages: the manager opened through the context
// holds the console's keys and its auto-save off while it is open and gives them back as it closes,
// F1 asks for the network help page, and Delete All empties the show's table and the cues' message
// entries.
#include "console/setup/dialogs/SetupDialogOpeners.h"

#include "console/context/ConsoleContext.h"
#include "console/core/HeadlessConsole.h"
#include "console/records/ShowObject.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/screen/testsupport/ModalScript.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "console/setup/OscPacketBuilder.h"
#include "console/setup/dialogs/MidiDialogs.h"
#include "console/setup/dialogs/OscMsgMngrDialog.h"
#include "screenpack/FacepackIds.h"
#include "ui/GuiTestMain.h"
#include "ui/UiApp.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <cstdio>

namespace {

using namespace facepack;

// The flag is read by swapping in false and putting the old value back, so the keys are off for a
// moment between the two calls.
bool KeysEnabled()
{
    const bool now = ui::ExchangeConsoleKeysEnabled(false);
    ui::ExchangeConsoleKeysEnabled(now);
    return now;
}

// -1 stands for no page asked for yet; the driver polls this until the help page arrives.
std::atomic<int> g_helpPage{-1};
void RecordHelpPage(wxWindow*, int page)
{
    g_helpPage.store(page);
}

// The manager of the moment: the top-level window with its caption.
COSCMsgMngrDialog* OpenManager()
{
    // A manager that exists but is not on screen yet is passed over, so the driver does nothing
    // until it can take input.
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<COSCMsgMngrDialog*>(window); dialog != nullptr && dialog->IsShownOnScreen())
            return dialog;
    return nullptr;
}

class ContextOpeners : public screentest::PackDialogTest {};

TEST_P(ContextOpeners, TheManagerHoldsKeysAndAutoSaveWhileOpenAndDeleteAllEmptiesTheCues)
{
    HeadlessConsole console;
    ASSERT_TRUE(console.Ready());
    std::atomic<int32_t> quitPosted{0};
    ConsoleContext context(quitPosted);
    context.transport = &console.Transport();
    context.AutoSaveEnabled = 1;
    // Armed starts at 1, so the 0 read while the manager is open can only come from the hold.
    context.AutoSaveArmed.store(1);
    ShowObject& show = console.Show();
    for (const char* name : {"One", "Two"}) {
        OscMessageRecord& record = show.oscMessages[show.oscMessageCount++];
        std::snprintf(record.name, sizeof record.name, "%s", name);
        ASSERT_TRUE(BuildOscPacket("/x", "", 0, record.packet));
    }
    // The first entry points at message 1, "Two", and has to go with the table. The second has
    // kind 0 and has to survive, moving from slot 1 to slot 0 with its index 7 unchanged.
    CueRecord* cue = console.AddCue(1.0f, 10);
    cue->netMessageCount = 2;
    cue->netMessages[0] = {512, 1};
    cue->netMessages[1] = {0, 7};
    EXPECT_FALSE(context.SetupDialogs.oscMessageManager);
    InstallSetupDialogOpeners(context, pack);
    ASSERT_TRUE(context.SetupDialogs.oscMessageManager);
    ASSERT_TRUE(context.SetupDialogs.midiChannelChooser);
    ASSERT_TRUE(context.SetupDialogs.midiNoteChart);

    ui::ExchangeConsoleKeysEnabled(true);
    // The route in place is kept and set again after the dialog, so the recorder does not stay
    // behind for other tests.
    const QuickHelpRoute route = GetQuickHelpRoute();
    SetQuickHelpRoute(&RecordHelpPage);
    // These start at the opposite of what is expected, so a driver that never reached the dialog
    // fails the checks below.
    bool keysWhileOpen = true;
    int autoSaveWhileOpen = -1;
    int step = 0;
    std::chrono::steady_clock::time_point pressed{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The opener does not return while the manager is open, so this timer callback works the
    // dialog from inside that call. Step 0 reads the held state and deletes all, step 1 presses F1
    // until the help page is recorded, and step 2 presses Esc until the dialog closes.
    ui::CallbackTimer driver([&] {
        COSCMsgMngrDialog* dialog = OpenManager();
        if (dialog == nullptr)
            return;
        // Closing the dialog here lets the opener return, so a stuck run ends as a failure instead
        // of hanging.
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the manager was not driven through";
            dialog->EndDialog(ui::IDCANCEL);
            return;
        }
        if (step == 0) {
            keysWhileOpen = KeysEnabled();
            autoSaveWhileOpen = context.AutoSaveArmed.load();
            dialog->RunCommand(IDC_OSC_DELETE_ALL);
            ++step;
        } else if (step == 1) {
            // F1 asks the quick help for the network page.
            if (g_helpPage.load() == COSCMsgMngrDialog::HELP_PAGE) {
                // The time of the last F1 press is kept, so the first Esc waits until a second has
                // passed since it.
                ++step;
            } else if (std::chrono::steady_clock::now() - pressed > std::chrono::seconds(1)) {
                pressed = std::chrono::steady_clock::now();
                // The simulated key goes to whichever window has the X focus, so the focus is
                // moved first and --sync waits for the change.
                std::system(
                    ("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(dialog)) + " 2>/dev/null")
                        .c_str());
                wxUIActionSimulator().Char(WXK_F1);
            }
        } else if (std::chrono::steady_clock::now() - pressed > std::chrono::seconds(1)) {
            // Esc once the manager has the X focus; again a second later when a slow machine lost it.
            pressed = std::chrono::steady_clock::now();
            std::system(
                ("xdotool windowfocus --sync " + std::to_string(ui::NativeWindowId(dialog)) + " 2>/dev/null").c_str());
            wxUIActionSimulator().Char(WXK_ESCAPE);
        }
    });
    // Started before the opener, because the next line blocks until the manager closes.
    driver.StartEvery(40);
    context.SetupDialogs.oscMessageManager(ui::kNoWindow);
    driver.Stop();
    SetQuickHelpRoute(route);

    // Esc does not advance the step, so 2 means both that Delete All was run and that the help
    // page came.
    EXPECT_EQ(step, 2);
    EXPECT_EQ(g_helpPage.load(), 23) << "Network.html";
    EXPECT_FALSE(keysWhileOpen);
    EXPECT_EQ(autoSaveWhileOpen, 0);
    EXPECT_TRUE(KeysEnabled());
    EXPECT_EQ(context.AutoSaveArmed.load(), 1);
    EXPECT_EQ(show.oscMessageCount, 0);
    EXPECT_EQ(show.oscMessages[0].name[0], '\0');
    EXPECT_EQ(show.modified.load(), 1);
    // Stops the test on a wrong count, since the next two checks read slot 0 as the surviving
    // entry.
    ASSERT_EQ(cue->netMessageCount, 1) << "the kind 0 entry stays";
    EXPECT_EQ(cue->netMessages[0].kind, 0);
    EXPECT_EQ(cue->netMessages[0].oscIndex, 7);
}

INSTANTIATE_TEST_SUITE_P(LO, ContextOpeners, ::testing::Values(kPackCases[0]),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
