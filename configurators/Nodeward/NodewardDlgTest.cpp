// Nodeward's dialogs under Xvfb, driven by real input: a manual configuration typed into the
// manual dialog and saved, the entry errors that keep the dialog open, the question when an
// unsaved configuration is closed, the saved configuration shown before a new one, and the
// settings folder that cannot be found. Nothing here reaches a network: the manual path sends
// nothing, and the automatic one, which polls, runs in the namespace tests.
#include "configurators/Nodeward/ConfigDialogs.h"
#include "configurators/Nodeward/NodewardDlg.h"
#include "configurators/Nodeward/NodewardIds.h"
#include "configurators/Nodeward/NodewardTestSupport.h"

#include "console/screen/ColorBrushTable.h"
#include "console/screen/OwnerDrawButtons.h"
#include "platform/PlatformTestSupport.h"
#include "platform/PumpedWait.h"
#include "platform/RegistryStore.h"
#include "netsvc/testkit/TestNetworkNamespace.h"
#include "toolshared/dialogs/IPAddr4Ctrl.h"
#include "toolshared/dialogs/ToolDialogResources.h"
#include "toolshared/dialogs/ZorqMessageBox.h"
#include "ui/GuiTestMain.h"
#include "ui/OwnerDraw.h"
#include "ui/UiThread.h"

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace nodeward;
using nodeward::testing::Click;
using nodeward::testing::FileBytes;
using nodeward::testing::TopModal;

// The steps of a test, each run once the innermost modal dialog passes its match, in order, from a
// timer (so that the toolkit's own events go on between two looks). A step that does not come
// within ten seconds ends every modal loop and marks the run missed, so the test reports instead
// of hanging.
class StepRunner {
public:
    // The callback holds a pointer to this runner, so the runner must keep its address while the
    // timer can fire. Nothing ticks until the first Add starts the timer.
    StepRunner() : m_timer([this] { Tick(); }) {}
    // Steps run strictly in the order they were added. A step added from inside a running step
    // goes to the back of the queue, so a chain of nested additions runs one after the other,
    // while additions made up front run before those nested ones. The flag behind missed must live
    // until the step has run or the queue was dropped.
    void Add(std::function<bool(wxDialog*)> match, std::function<void(wxDialog*)> step, bool* missed)
    {
        m_steps.push_back({std::move(match), std::move(step), missed});
        // Only an idle runner starts the clock here. With the timer already running, the ten
        // seconds of a step count from the moment the step before it was taken off the queue,
        // which Tick records.
        if (!m_timer.IsRunning()) {
            m_headSince = std::chrono::steady_clock::now();
            m_timer.StartEvery(20);
        }
    }

private:
    struct Step {
        std::function<bool(wxDialog*)> match;
        std::function<void(wxDialog*)> run;
        bool* missed;
    };
    void Tick()
    {
        // Steps pump events while they wait for typed text, so the timer can fire in the middle of
        // one. Without this guard the next step would start inside the unfinished one.
        if (m_running)
            return;
        if (m_aborting) {
            // The innermost loop first, one a tick, until none is left.
            if (wxDialog* top = TopModal())
                top->EndModal(wxID_CANCEL);
            else {
                // The runner is shared by the tests of this process, so the flag has to be down
                // again before a later test adds its steps.
                m_aborting = false;
                m_timer.Stop();
            }
            return;
        }
        if (m_steps.empty())
            return;
        wxDialog* top = TopModal();
        // A dialog counts as on top once two looks in a row saw it: a modal loop that has just
        // been ended may still run one more round of timers before its dialog's caller goes on.
        const bool settled = top == m_lastTop;
        // Recorded on every look, including a null one, so a dialog that vanishes between two
        // looks has to be seen twice again. At 20 ms a tick, a new dialog's step runs on the
        // second look, not the first.
        m_lastTop = top;
        Step& head = m_steps.front();
        if (top && settled && head.match(top)) {
            // Taken out of the queue before it runs: the step may call Add, which can move the
            // vector's storage, and head would then refer to freed memory. The moved copy also
            // keeps the step's captures alive until it returns.
            Step step = std::move(head);
            m_steps.erase(m_steps.begin());
            // The next step's ten seconds begin here, before this step runs, so the time this step
            // spends typing and waiting counts against the next one.
            m_headSince = std::chrono::steady_clock::now();
            m_running = true;
            step.run(top);
            m_running = false;
        } else if (std::chrono::steady_clock::now() - m_headSince > std::chrono::seconds(10)) {
            *head.missed = true;
            // The later steps expect the state the missed one would have led to, so they are
            // dropped with it. The flag is written before this, since clearing the queue destroys
            // head as well.
            m_steps.clear();
            m_aborting = true;
        }
        // Checked after the step has run, so a step that added a follower keeps the timer going.
        // An aborting runner has an empty queue too, but still needs its ticks to end the open
        // modal loops.
        if (m_steps.empty() && !m_aborting)
            m_timer.Stop();
    }

    ui::CallbackTimer m_timer;
    std::vector<Step> m_steps;
    // When the step now at the front began to wait; the ten second limit is measured from here.
    std::chrono::steady_clock::time_point m_headSince;
    bool m_running = false;
    bool m_aborting = false;
    // Compared with the current top dialog and never dereferenced, so it may hold the address of a
    // dialog that is already gone.
    wxDialog* m_lastTop = nullptr;
};

StepRunner& Steps()
{
    // Never deleted, so the timer's destructor does not run among the static destructors at exit,
    // when the toolkit may already be down. One runner serves the whole process, which means that
    // a test's steps must be used up or dropped before the next test adds its own.
    static StepRunner* runner = new StepRunner();
    return *runner;
}

// The tests pass lambdas that capture by reference. What these refer to must belong to the test
// body, which stays in RunModal while the steps run. Locals of an outer step are gone by the time
// a nested step runs, so a nested step may not use them.
void When(std::function<bool(wxDialog*)> match, std::function<void(wxDialog*)> step, bool* missed)
{
    Steps().Add(std::move(match), std::move(step), missed);
}

template <class T> std::function<bool(wxDialog*)> Is()
{
    // The match is tried on the innermost modal dialog, so waiting for the main dialog by its type
    // also waits until a dialog or box opened above it has closed. Classes derived from T match
    // too.
    return [](wxDialog* d) { return dynamic_cast<T*>(d) != nullptr; };
}

void TypeInto(wxWindow* field, const char* text)
{
    // The simulator sends its keys to whatever window has the focus, not to a given control, so
    // the focus is set first and the events pumped below let it take effect.
    field->SetFocus();
    if (auto* edit = dynamic_cast<wxTextCtrl*>(field))
        edit->SelectAll();
    ui::PumpEvents(20);
    wxUIActionSimulator input;
    input.Text(text);
    // Up to three seconds for the keys to arrive. The outcome is not reported here: a text that
    // never arrived shows in the test's later expectations. The field has to be a text control, as
    // the second comparison casts it without a check.
    platform::WaitPumping(3000, [field, text] {
        return field->GetLabel() == text || static_cast<wxTextCtrl*>(field)->GetValue() == text;
    });
}

void Key(int key)
{
    // Returns without waiting for the dialog to react. A caller that needs the effect of the key
    // adds a further step with When, or pumps events itself.
    wxUIActionSimulator input;
    input.Char(key);
}

class NodewardDlgTest : public ui::testing::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be looked for
        // here before anything is created.
        if (IsSkipped())
            return;
        ASSERT_EQ(CreateColorBrushes(), 1);
        // A folder of its own for each test, with the settings folder made but no settings file in
        // it. A test that wants a saved configuration writes one first.
        m_main = platform::test::ScratchFolder() + "/" + platform::test::UniqueName("nodeward");
        m_folder = m_main + "/System/ApplData";
        ASSERT_TRUE(fs::create_directories(m_folder));
        SetMainFolder(m_main);
    }
    void TearDown() override
    {
        // With an error code remove_all does not throw, so a folder that is missing, as after a
        // skipped SetUp, does not turn into a failure of its own.
        std::error_code ignored;
        fs::remove_all(m_main, ignored);
        ui::PumpEvents(10);
    }
    // A failed assertion ends this helper and not its caller, but GoogleTest then leaves out the
    // test body because SetUp has a fatal failure on record.
    static void SetMainFolder(const std::string& folder)
    {
        platform::RegistryStore::CreateKey(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY);
        ASSERT_EQ(platform::RegistryStore::WriteValue(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY,
                                                      USER_MAIN_FOLDER_VALUE, platform::RegValue::FromString(folder)),
                  platform::RegResult::Ok);
    }
    std::string SettingsFile() const { return m_folder + "/" + ARTNET_INIT_FILE_NAME; }

    std::string m_main, m_folder;
    // Shared by the steps of one test: a single step that does not come in time sets it, and the
    // test checks it once RunModal has returned.
    bool m_missed = false;
};

// The first three steps are queued before the dialog runs, and the later ones are added from
// inside the step that brings them about. That matters for the manual dialog, which comes to the
// top twice: once to be refused with empty entries, and again after the error box, to be filled
// in.
TEST_F(NodewardDlgTest, AManualConfigurationTypedInIsSavedAsTheRecordSays)
{
    CNodewardDlg dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    struct Seen {
        // No step stores -1, so a value left at -1 in a failure message means that the step was
        // not reached.
        int stateAfterManual = -1, lampAfterManual = -1, lampAfterSave = -1, stateAfterSave = -1;
        std::string summary, saved;
    } seen;
    wxString refused;
    When(
        Is<CNodewardDlg>(),
        [&](wxDialog*) {
            EXPECT_EQ(dialog.Lamp(), LAMP_GREY);
            Click(dialog.Control(IDC_NODEWARD_MANUAL));
        },
        &m_missed);
    // No file yet: the saved configuration is not shown, the manual dialog comes at once. Return
    // with empty entries gives the error box, and the dialog stays.
    When(
        Is<CManualConfigDialog>(), [&](wxDialog*) { Key(WXK_RETURN); }, &m_missed);
    When(
        Is<tooldialogs::CZorqMsgBox>(),
        [&](wxDialog* box) {
            // Copied while the box is open; the box is gone by the time the test compares the text
            // after RunModal.
            refused = box->FindWindow(tooldialogs::IDC_ZORQ_TEXT)->GetLabel();
            Key(WXK_RETURN);
            When(
                Is<CManualConfigDialog>(),
                [&](wxDialog* d) {
                    auto* manual = static_cast<CManualConfigDialog*>(d);
                    tooldialogs::CIPAddr4Ctrl* node = manual->NodeEntry();
                    tooldialogs::CIPAddr4Ctrl* local = manual->LocalEntry();
                    wxUIActionSimulator input;
                    node->FocusFirstField();
                    ui::PumpEvents(20);
                    // One or two digits leave the caret in the same field, so the right arrow
                    // takes it on to the next. The keys 2, right, 0, right, 0, right, 10 give
                    // 2.0.0.10.
                    input.Char('2');
                    input.Char(WXK_RIGHT);
                    input.Char('0');
                    input.Char(WXK_RIGHT);
                    input.Char('0');
                    input.Char(WXK_RIGHT);
                    input.Text("10");
                    // The last field is typed last, so its text shows that the earlier keys have
                    // been handled too. Moving the focus to the other address before that would
                    // send the remaining keys there.
                    platform::WaitPumping(3000, [node] { return node->Field(3)->GetValue() == "10"; });
                    local->FocusFirstField();
                    ui::PumpEvents(20);
                    input.Char('2');
                    input.Char(WXK_RIGHT);
                    input.Char('1');
                    input.Char(WXK_RIGHT);
                    input.Text("34");
                    input.Char(WXK_RIGHT);
                    input.Text("51");
                    platform::WaitPumping(3000, [local] { return local->Field(3)->GetValue() == "51"; });
                    // Subnet 3 and universe 4 differ from each other, so a record with the two
                    // swapped would not match the expected port address below.
                    TypeInto(manual->Control(IDC_MANUAL_SUBNET), "3");
                    TypeInto(manual->Control(IDC_MANUAL_UNIVERSE), "4");
                    Key(WXK_RETURN);
                    When(
                        Is<CNodewardDlg>(),
                        [&](wxDialog*) {
                            seen.stateAfterManual = dialog.ConfigState();
                            seen.lampAfterManual = dialog.Lamp();
                            seen.summary = dialog.MessageText();
                            Click(dialog.Control(IDC_NODEWARD_SAVE));
                            // The click is handled by the event loop, so events are pumped before
                            // the lamp, the state and the message are read.
                            ui::PumpEvents(100);
                            seen.lampAfterSave = dialog.Lamp();
                            seen.stateAfterSave = dialog.ConfigState();
                            seen.saved = dialog.MessageText();
                            // The configuration is saved by now, so leaving is expected to raise
                            // no question, and no step is queued for a box.
                            Key(WXK_ESCAPE);
                        },
                        &m_missed);
                },
                &m_missed);
        },
        &m_missed);
    dialog.RunModal();
    // An assertion and not an expectation: with a step missed, the values compared below were not
    // filled in.
    ASSERT_FALSE(m_missed);
    EXPECT_EQ(refused, wxString::FromUTF8(PARAMETER_ERROR_TEXT));
    EXPECT_EQ(seen.stateAfterManual, CONFIG_PREPARED);
    EXPECT_EQ(seen.lampAfterManual, LAMP_RED);
    EXPECT_NE(seen.summary.find("IP : 2.1.34.51"), std::string::npos) << seen.summary;
    EXPECT_NE(seen.summary.find("IP : 2.0.0.10  (static)"), std::string::npos) << seen.summary;
    EXPECT_EQ(seen.lampAfterSave, LAMP_GREEN);
    EXPECT_EQ(seen.stateAfterSave, CONFIG_SAVED);
    EXPECT_EQ(seen.saved, "\nSauvegarde de la configuration effectuée.");
    const std::vector<uint8_t> bytes = FileBytes(SettingsFile());
    ASSERT_EQ(bytes.size(), sizeof(ArtNetInitRecord));
    // Starting from a fresh record means that the fields not set below must still hold their
    // defaults in the file. The comparison at the end covers the whole record, so an unexpected
    // change in another field fails as well.
    ArtNetInitRecord expected = NewArtNetInitRecord();
    expected.mode = ARTNET_MODE_MANUAL;
    const uint8_t node[4] = {2, 0, 0, 10}, local[4] = {2, 1, 34, 51}, mask[4] = {255, 0, 0, 0};
    std::memcpy(expected.nodeAddress, node, 4);
    std::memcpy(expected.localAddress, local, 4);
    std::memcpy(expected.subnetMask, mask, 4);
    std::memcpy(expected.localMask, mask, 4);
    expected.portAddress = PackPortAddress(0, 3, 4);
    EXPECT_EQ(std::memcmp(bytes.data(), &expected, sizeof expected), 0);
}

// The same question is raised twice, by two ways of leaving: Escape, answered with Cancel, and the
// close box, answered with OK. The main dialog must still hold its prepared configuration in
// between, and the second answer must end it without a settings file being written.
TEST_F(NodewardDlgTest, ClosingAnUnsavedConfigurationAsksAndCancelKeepsTheDialog)
{
    CNodewardDlg dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    int asked = 0;
    When(
        Is<CNodewardDlg>(),
        [&](wxDialog*) {
            Click(dialog.Control(IDC_NODEWARD_MANUAL));
            When(
                Is<CManualConfigDialog>(),
                [&](wxDialog* d) {
                    auto* manual = static_cast<CManualConfigDialog*>(d);
                    wxUIActionSimulator input;
                    manual->LocalEntry()->FocusFirstField();
                    ui::PumpEvents(20);
                    // Three digits fill a field and move the caret on by themselves, so 192168
                    // lands as 192 and 168. The single 0 does not fill its field and needs the
                    // right arrow before 20, which gives 192.168.0.20.
                    input.Text("192168");
                    input.Text("0");
                    input.Char(WXK_RIGHT);
                    input.Text("20");
                    tooldialogs::CIPAddr4Ctrl* local = manual->LocalEntry();
                    platform::WaitPumping(3000, [local] { return local->Field(3)->GetValue() == "20"; });
                    Click(manual->Control(IDC_MANUAL_DHCP));
                    auto* dhcp = manual->Control<wxCheckBox>(IDC_MANUAL_DHCP);
                    // Return takes the entries as they stand, so the box has to be seen checked
                    // before the key is sent.
                    platform::WaitPumping(3000, [dhcp] { return dhcp->GetValue(); });
                    ui::PumpEvents(50);
                    Key(WXK_RETURN);
                    When(
                        Is<CNodewardDlg>(),
                        [&](wxDialog*) {
                            Key(WXK_ESCAPE);
                            When(
                                Is<tooldialogs::CZorqMsgBox>(),
                                [&](wxDialog* box) {
                                    ++asked;
                                    EXPECT_EQ(static_cast<tooldialogs::CZorqMsgBox*>(box)->Kind(),
                                              tooldialogs::ZORQ_QUESTION_WARNING);
                                    Key(WXK_ESCAPE);  // Cancel: the dialog stays
                                    When(
                                        Is<CNodewardDlg>(),
                                        [&](wxDialog*) {
                                            EXPECT_EQ(dialog.ConfigState(), CONFIG_PREPARED);
                                            // The close box, from the event loop (the question runs modal).
                                            ui::RunOnUiThread([&dialog] { dialog.Close(); });
                                            When(
                                                Is<tooldialogs::CZorqMsgBox>(),
                                                [&](wxDialog*) {
                                                    ++asked;
                                                    Key(WXK_RETURN);  // OK: the program ends
                                                },
                                                &m_missed);
                                        },
                                        &m_missed);
                                },
                                &m_missed);
                        },
                        &m_missed);
                },
                &m_missed);
        },
        &m_missed);
    EXPECT_EQ(dialog.RunModal(), ui::IDCANCEL);
    EXPECT_FALSE(m_missed);
    // One question for Escape and one for the close box.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(dialog.Working().nodeText, "192.168.0.255");
    EXPECT_EQ(dialog.Working().maskText, "255.255.255.0");
    EXPECT_EQ(dialog.Record().dhcpEnabled, 1);
    EXPECT_FALSE(fs::exists(SettingsFile())) << "closing never saves";
}

TEST_F(NodewardDlgTest, ASavedConfigurationIsShownFirstAndCloseEndsTheProgram)
{
    ArtNetInitRecord saved = NewArtNetInitRecord();
    saved.mode = ARTNET_MODE_MANUAL | ARTNET_MODE_CHECKED;
    const uint8_t local[4] = {2, 1, 34, 51};
    std::memcpy(saved.localAddress, local, 4);
    std::string error;
    ASSERT_TRUE(WriteArtNetInitFile(SettingsFile(), saved, error)) << error;
    // The bytes as they were before the dialog ran, to show at the end that looking at the
    // configuration and leaving did not change the file.
    const std::vector<uint8_t> before = FileBytes(SettingsFile());
    CNodewardDlg dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    wxString caption, text;
    When(
        Is<CNodewardDlg>(),
        [&](wxDialog*) {
            Click(dialog.Control(IDC_NODEWARD_AUTO));
            When(
                Is<CCurrentConfigDialog>(),
                [&](wxDialog* d) {
                    caption = d->GetTitle();
                    text = d->FindWindow(IDC_CURRENT_TEXT)->GetLabel();
                    Key(WXK_ESCAPE);  // Close: keep this configuration and leave
                },
                &m_missed);
        },
        &m_missed);
    // A single Escape, given to the inner dialog, has to end the main dialog too: no step closes
    // the main one.
    EXPECT_EQ(dialog.RunModal(), ui::IDCANCEL);
    EXPECT_FALSE(m_missed);
    EXPECT_EQ(caption, "Current Art-Net Configuration  ");
    EXPECT_TRUE(text.StartsWith("Network : \nIPA : 2.1.34.51\n\nDmx Device : \n")) << text;
    EXPECT_TRUE(text.Contains("Manual  (checked)")) << text;
    EXPECT_EQ(FileBytes(SettingsFile()), before);
}

TEST_F(NodewardDlgTest, WithoutTheUserFolderBothConfigurationsEndAfterTheSystemError)
{
    // Removes the value that SetUp wrote and keeps its key, so the lookup finds the key but no
    // folder in it.
    ASSERT_EQ(platform::RegistryStore::DeleteValue(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY,
                                                   USER_MAIN_FOLDER_VALUE),
              platform::RegResult::Ok);
    // Both buttons meet the same error, each on a fresh dialog, because the first error already
    // ends the dialog it was raised in.
    for (int button : {IDC_NODEWARD_AUTO, IDC_NODEWARD_MANUAL}) {
        SCOPED_TRACE(button);
        CNodewardDlg dialog;
        ASSERT_TRUE(dialog.Create(nullptr));
        wxString boxText;
        When(
            Is<CNodewardDlg>(),
            [&](wxDialog*) {
                Click(dialog.Control(button));
                When(
                    Is<tooldialogs::CZorqMsgBox>(),
                    [&](wxDialog* box) {
                        boxText = box->FindWindow(tooldialogs::IDC_ZORQ_TEXT)->GetLabel();
                        Key(WXK_RETURN);
                    },
                    &m_missed);
            },
            &m_missed);
        // The steps only dismiss the error box. That RunModal returns at all shows that the main
        // dialog ended by itself afterwards.
        EXPECT_EQ(dialog.RunModal(), ui::IDCANCEL);
        EXPECT_FALSE(m_missed);
        EXPECT_EQ(boxText, wxString::FromUTF8(SYSTEM_ERROR_TEXT));
        EXPECT_EQ(dialog.ReplyCount(), 0) << "nothing was polled";
    }
}

TEST_F(NodewardDlgTest, ASaveWithNothingPreparedIsRefused)
{
    CNodewardDlg dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    wxString boxText;
    When(
        Is<CNodewardDlg>(),
        [&](wxDialog*) {
            // No addresses yet: the address check refuses first.
            Click(dialog.Control(IDC_NODEWARD_SAVE));
            When(
                Is<tooldialogs::CZorqMsgBox>(),
                [&](wxDialog* box) {
                    boxText = box->FindWindow(tooldialogs::IDC_ZORQ_TEXT)->GetLabel();
                    Key(WXK_RETURN);
                    // Nothing was prepared, so this Escape is expected to close the dialog without
                    // the question about an unsaved configuration.
                    When(
                        Is<CNodewardDlg>(), [&](wxDialog*) { Key(WXK_ESCAPE); }, &m_missed);
                },
                &m_missed);
        },
        &m_missed);
    dialog.RunModal();
    EXPECT_FALSE(m_missed);
    EXPECT_EQ(boxText, wxString::FromUTF8("\nLes adresses IP sont invalides."));
    EXPECT_FALSE(fs::exists(SettingsFile()));
}

// Run by the test below as a process of its own, under strace, with NODEWARD_KILLED_SAVE_REG naming
// a user store to take (copied: that process renames nothing before its save): a manual
// configuration prepared and saved over the configuration saved in that store's main folder. The
// commands come as the buttons give them: the subject is the save, not the input.
class NodewardSaveChild : public ui::testing::GuiTest {};

TEST_F(NodewardSaveChild, SavesAManualConfigurationWhenTheKillTestRunsIt)
{
    const char* store = std::getenv("NODEWARD_KILLED_SAVE_REG");
    const char* own = std::getenv("BREVANTOR_USER_REG");
    // In an ordinary run of the test program the first variable is not set, and the test ends
    // here.
    if (!store || !own)
        GTEST_SKIP() << "run by NodewardKilledSaveTest only";
    // Done before the dialog looks up its folder, so that this process finds the main folder the
    // parent prepared, with the old settings file in it.
    ASSERT_TRUE(fs::copy_file(store, own, fs::copy_options::overwrite_existing));
    ASSERT_EQ(CreateColorBrushes(), 1);
    bool missed = false;
    CNodewardDlg dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    auto post = [](wxDialog* d, int id) { static_cast<ui::TemplateDialog*>(d)->PostCommand(id); };
    When(
        Is<CNodewardDlg>(), [&](wxDialog* d) { post(d, IDC_NODEWARD_MANUAL); }, &missed);
    // The store's folder already holds a configuration, so it is shown before the manual dialog.
    // OK goes on from there, where Close would leave the program.
    When(
        Is<CCurrentConfigDialog>(), [&](wxDialog* d) { post(d, ui::IDOK); }, &missed);
    When(
        Is<CManualConfigDialog>(),
        [&](wxDialog* d) {
            auto* manual = static_cast<CManualConfigDialog*>(d);
            nodeward::testing::PutAddress(manual->NodeEntry(), "2.0.0.10");
            nodeward::testing::PutAddress(manual->LocalEntry(), "2.1.34.51");
            post(d, ui::IDOK);
        },
        &missed);
    // The type of the dialog would not be enough here: the state must also say that the manual
    // entries were taken, or the save could come before there is something to save.
    When([&](wxDialog* d) { return d == &dialog && dialog.ConfigState() == CONFIG_PREPARED; },
         [&](wxDialog*) {
             // The parent looks for this word to tell a kill during the save from an earlier end.
             // It is flushed at once because SIGKILL leaves no chance to write out what stdio
             // still buffers.
             std::printf("saving\n");
             std::fflush(stdout);
             dialog.RunCommand(IDC_NODEWARD_SAVE);
             // Reached only when the save was not killed. The child then ends normally, and the
             // parent fails on its exit code.
             dialog.EndDialog(ui::IDCANCEL);
         },
         &missed);
    dialog.RunModal();
    EXPECT_FALSE(missed);
}

// Nodeward killed in the middle of its save, once the new record is written beside the file and
// before it takes the file's place (strace sends SIGKILL as the program asks for its first rename,
// the save's): the old ArtNetInit.bin is there, whole.
TEST(NodewardKilledSaveTest, AKillDuringTheSaveLeavesTheOldFileWhole)
{
    if (!ui::testing::ProgramOnPath("strace") || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "strace and a display are needed";
    // Made canonical because the path goes into the store and is used by another process, so it
    // must not hang on a relative folder.
    const std::string main =
        fs::canonical(platform::test::ScratchFolder()).string() + "/" + platform::test::UniqueName("nodeward-kill");
    const std::string folder = main + SETTINGS_SUBFOLDER, path = folder + "/" + ARTNET_INIT_FILE_NAME;
    ASSERT_TRUE(fs::create_directories(folder));
    // A failed assertion returns from the test at once, so the folder and the environment variable
    // are cleared by a destructor and not by lines at the end.
    struct Cleanup {
        std::string folder;
        ~Cleanup()
        {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
            unsetenv("NODEWARD_KILLED_SAVE_REG");
        }
    } cleanup{main};
    ArtNetInitRecord old = NewArtNetInitRecord();
    old.mode = ARTNET_MODE_MANUAL | ARTNET_MODE_CHECKED;
    const uint8_t oldLocal[4] = {10, 1, 2, 3}, oldNode[4] = {10, 0, 0, 7};
    std::memcpy(old.localAddress, oldLocal, 4);
    std::memcpy(old.nodeAddress, oldNode, 4);
    std::string error;
    ASSERT_TRUE(WriteArtNetInitFile(path, old, error)) << error;
    const std::vector<uint8_t> before = FileBytes(path);

    // This process's own store names the folder; the child takes a copy of it.
    platform::RegistryStore::CreateKey(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY);
    ASSERT_EQ(platform::RegistryStore::WriteValue(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY,
                                                  USER_MAIN_FOLDER_VALUE, platform::RegValue::FromString(main)),
              platform::RegResult::Ok);
    const char* store = std::getenv("BREVANTOR_USER_REG");
    ASSERT_NE(store, nullptr);
    setenv("NODEWARD_KILLED_SAVE_REG", store, 1);
    // The child is this same test program, started again with a filter that selects the one test.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string output;
    // strace follows threads and child processes (-f), looks at the three rename calls alone, and
    // injects SIGKILL when one is entered, before the kernel has renamed anything. Its trace goes
    // to /dev/null, so output holds what the child printed. timeout ends a child that hangs.
    const int code = netsvc::testing::RunProgram(
        {"timeout", "120", "strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2", "-e",
         "inject=rename,renameat,renameat2:signal=KILL", self, "--gtest_also_run_disabled_tests",
         "--gtest_filter=NodewardSaveChild.SavesAManualConfigurationWhenTheKillTestRunsIt"},
        &output);
    // Checked first, because a child that was skipped or ended early would also leave the old file
    // whole and the comparison below would prove nothing.
    ASSERT_NE(output.find("saving"), std::string::npos) << "the save never started:\n" << output;
    EXPECT_NE(code, 0) << output;
    EXPECT_EQ(FileBytes(path), before) << "the old record, byte for byte";
    // What the killed save wrote lies beside it: the kill came between the write and the rename.
    std::vector<std::vector<uint8_t>> others;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != ARTNET_INIT_FILE_NAME)
            others.push_back(FileBytes(entry.path().string()));
    // Exactly one other file: none would mean that the kill came before the new record was
    // written, or that the save wrote over the old file in place.
    ASSERT_EQ(others.size(), 1u);
    ASSERT_EQ(others[0].size(), sizeof(ArtNetInitRecord));
    ArtNetInitRecord unsaved;
    // Copied into a record instead of casting the buffer, which avoids any question of alignment
    // and aliasing.
    std::memcpy(&unsaved, others[0].data(), sizeof unsaved);
    EXPECT_EQ(unsaved.mode, ARTNET_MODE_MANUAL);
    const uint8_t newLocal[4] = {2, 1, 34, 51};
    EXPECT_EQ(std::memcmp(unsaved.localAddress, newLocal, 4), 0);
}

}  // namespace

namespace {

// The length of the run of frame-green pixels that starts at x on row y, stepping by dx.
int GreenRun(const wxImage& shot, int x, int y, int dx)
{
    int n = 0;
    // The bounds of x are tested before the pixel is read, so a run that reaches the edge of the
    // picture ends there. A start pixel of another colour gives 0, which the callers use to search
    // for the frame. The row y must lie inside the picture.
    while (x >= 0 && x < shot.GetWidth() && shot.GetRed(x, y) == 0 && shot.GetGreen(x, y) == 160 &&
           shot.GetBlue(x, y) == 0) {
        ++n;
        x += dx;
    }
    return n;
}

TEST(NodewardScreensTest, TheMainDialogIsCentredInItsFrameOnEveryScreenSize)
{
    if (!ui::testing::ProgramOnPath("xvfb-run") || !ui::testing::ProgramOnPath("xdotool") ||
        !ui::testing::ProgramOnPath("import"))
        GTEST_SKIP() << "xvfb-run, xdotool and import are needed";
    const char* bin = std::getenv("BREVANTOR_BIN");
    ASSERT_NE(bin, nullptr);
    for (const auto& [width, height] : {std::pair{1280, 800}, {1440, 900}, {1280, 1024}, {1920, 1080}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const std::string shotFile =
            platform::test::ScratchFolder() + "/" + platform::test::UniqueName("nodeward-screen") + ".png";
        // The program on a screen of that size, shot once its dialog is mapped, then ended.
        const std::string script = "'" + std::string(bin) +
                                   "/Nodeward' & pid=$!; xdotool search --sync --onlyvisible --name "
                                   "'^Art-Net Configurator$' >/dev/null && import -window root '" +
                                   shotFile + "'; status=$?; kill $pid; wait $pid; exit $status";
        std::string output;
        // xdotool with --sync waits as long as the window does not appear, so timeout bounds the
        // whole run. xvfb-run -a picks a free display number, which lets this run beside the
        // display of the other tests.
        ASSERT_EQ(netsvc::testing::RunProgram(
                      {"timeout", "60", "xvfb-run", "-a", "-s",
                       "-screen 0 " + std::to_string(width) + "x" + std::to_string(height) + "x24", "sh", "-c", script},
                      &output),
                  0)
            << output;
        wxImage shot(shotFile, wxBITMAP_TYPE_PNG);
        std::error_code ignored;
        // The picture is in memory by now, so the file goes before the assertions that could leave
        // the loop.
        fs::remove(shotFile, ignored);
        ASSERT_TRUE(shot.IsOk());
        ASSERT_EQ(shot.GetWidth(), width);
        // From the screen's centre outwards along the middle row: the frame's four green pixels on
        // each side, as far from the centre on the left as on the right.
        const int cy = height / 2, cx = width / 2;
        int left = cx, right = cx;
        // Stops on the innermost green pixel, or at the edge of the picture when there is none. In
        // that case the run measured below is not 4 and the expectation fails.
        while (left > 0 && GreenRun(shot, left, cy, -1) == 0)
            --left;
        while (right < width - 1 && GreenRun(shot, right, cy, 1) == 0)
            ++right;
        EXPECT_EQ(GreenRun(shot, left, cy, -1), 4) << "left edge at " << left;
        EXPECT_EQ(GreenRun(shot, right, cy, 1), 4) << "right edge at " << right;
        // An exactly centred frame already gives a difference of 1 on an even width. At 1280 the
        // centre is taken as 640, and a left edge at 100 pairs with a right edge at 1179: 540
        // against 539. The limit of 2 leaves room for one more pixel.
        EXPECT_LE(std::abs((cx - left) - (right - cx)), 2) << "centred: " << left << " .. " << right;
    }
}

}  // namespace
