// Streamward's dialog under Xvfb, driven by real input, on a namespace with two adapters of its
// own (veth ends whose peers lie in a second one): swa0 (10.203.0.1/24) and swb0 without an IPv4
// address. The entries the check and the save refuse, each with its box; what the save writes
// when the dialog changed after a validated save; the record a damaged file gives. Nothing here
// sends: every check in it is refused first.
#include "configurators/Streamward/StreamwardDlg.h"
#include "configurators/Streamward/StreamwardIds.h"
#include "configurators/Streamward/StreamwardTestSupport.h"

#include "console/screen/ColorBrushTable.h"
#include "netsvc/testkit/TestNetworkNamespace.h"
#include "platform/PumpedWait.h"
#include "toolshared/dialogs/ToolDialogsIds.h"
#include "ui/GuiTestMain.h"
#include "ui/OwnerDraw.h"
#include "ui/TemplateDialog.h"
#include "ui/UiThread.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

namespace {

using namespace streamward;
using namespace streamward::testing;

using netsvc::testing::NamespaceEntry;

// Every box the dialog opens: its caption and text taken, then its OK button clicked.
class BoxAnswerer {
public:
    struct Box {
        std::string caption, text;
    };
    // A modal box blocks the code that opened it, so the answer has to come from a timer that
    // fires in the box's own event loop. The owner is the dialog under test, which Look must leave
    // alone; null means that no dialog is spared.
    explicit BoxAnswerer(wxDialog* owner) : m_owner(owner), m_timer([this] { Look(); }) { m_timer.StartEvery(50); }
    const std::vector<Box>& Boxes() const { return m_boxes; }

private:
    // Takes at most one box per tick: the topmost modal dialog, if it is a TemplateDialog and not
    // the owner. A null from the cast covers both no modal dialog and one of another kind.
    void Look()
    {
        // Should the click below let events through, the timer could fire again inside this call;
        // the flag makes that nested call return.
        if (m_busy)
            return;
        auto* box = dynamic_cast<ui::TemplateDialog*>(TopModal());
        if (!box || box == m_owner)
            return;
        m_busy = true;
        // A box still open at the next tick is the same pointer: its OK is clicked again, but its
        // text is recorded once. The tests count on this when they expect exactly one box.
        if (box != m_answering) {
            m_answering = box;
            wxWindow* text = box->Control(tooldialogs::IDC_TOOLMSG_TEXT);
            m_boxes.push_back({box->GetTitle().ToStdString(wxConvUTF8),
                               text ? text->GetLabel().ToStdString(wxConvUTF8) : std::string()});
        }
        if (wxWindow* ok = box->Control(ui::IDOK))
            Click(ok);
        m_busy = false;
    }

    // Only compared, never called through, so null is allowed.
    wxDialog* m_owner;
    // Started in the constructor's body, when the members declared after it are initialised too.
    ui::CallbackTimer m_timer;
    std::vector<Box> m_boxes;
    wxDialog* m_answering = nullptr;
    bool m_busy = false;
};

// A file of any other length gives an all-zero record. Empty texts and zeros therefore prove
// nothing by themselves; a test also needs a field that must not be zero, such as the adapter
// name.
SacnInitRecord ReadRecord(const std::string& path)
{
    SacnInitRecord record{};
    const std::vector<uint8_t> bytes = FileBytes(path);
    if (bytes.size() == sizeof record)
        std::memcpy(&record, bytes.data(), sizeof record);
    return record;
}

class StreamwardDlgTest : public ui::testing::GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skip in the base class only leaves the base's SetUp, so it has to be asked for here.
        if (IsSkipped())
            return;
        std::string error;
        // Without root the creation isn't even tried and the error text stays empty. Once this
        // first namespace exists, a later failure fails the test and no longer skips it.
        if (geteuid() != 0 || !adapters.Create("swd", &error))
            GTEST_SKIP() << "no network namespace can be made here: " << error;
        ASSERT_TRUE(farEnds.Create("swe", &error)) << error;
        // For "swa" this makes swa0 in the first namespace and swa1 in the second. Both ends are
        // set up because a veth end has no carrier while its peer is down.
        for (std::string link : {"swa", "swb"}) {
            ASSERT_EQ(netsvc::testing::RunProgram({"ip", "-n", adapters.Name(), "link", "add", link + "0", "type",
                                                   "veth", "peer", "name", link + "1", "netns", farEnds.Name()},
                                                  &error),
                      0)
                << error;
            ASSERT_TRUE(adapters.Ip({"link", "set", link + "0", "up"}, &error)) << error;
            ASSERT_TRUE(farEnds.Ip({"link", "set", link + "1", "up"}, &error)) << error;
        }
        ASSERT_TRUE(adapters.Ip({"addr", "add", "10.203.0.1/24", "dev", "swa0"}, &error)) << error;
        // Entered once the links and the address are in place, and before any dialog is created.
        ASSERT_TRUE(inside.Enter(adapters.Name()));
        folder = std::make_unique<UserFolder>("streamward-dlg");
        ASSERT_EQ(CreateColorBrushes(), 1);
    }
    // Runs after a skipped SetUp as well, when the folder pointer is still null; resetting it is
    // then harmless.
    void TearDown() override
    {
        folder.reset();
        ui::PumpEvents(10);
    }
    void WriteFile(const SacnInitRecord& record)
    {
        std::string error;
        ASSERT_TRUE(WriteSacnInitFile(folder->SettingsFile(), record, error)) << error;
    }
    // A fresh dialog over the folder's file; script runs with every box answered.
    std::vector<BoxAnswerer::Box> Run(const std::function<void(CStreamwardDlg&)>& script)
    {
        // The answerer is declared after the dialog and so is destroyed before it: its timer never
        // looks at a dead owner. A box opened during Create would find no answerer yet, which is
        // why the test without a user folder doesn't use Run.
        CStreamwardDlg dialog;
        EXPECT_TRUE(dialog.Create(nullptr));
        BoxAnswerer answerer(&dialog);
        RunWithScript(dialog, [&] { script(dialog); });
        return answerer.Boxes();
    }
    // Compares with the count before the click, so a second save in the same dialog isn't taken
    // for done because of the first. The tests use it for refused checks and saves too, so those
    // must raise the counter as well.
    static void ClickAndWait(CStreamwardDlg& dialog, int id, const std::function<int()>& counter)
    {
        const int before = counter();
        ASSERT_TRUE(ClickUntil(dialog.Control(id), [&] { return counter() > before; }));
    }
    static void Check(CStreamwardDlg& dialog)
    {
        ClickAndWait(dialog, IDC_STREAMWARD_CHECK, [&] { return dialog.ChecksEnded(); });
    }
    static void Save(CStreamwardDlg& dialog)
    {
        ClickAndWait(dialog, IDC_STREAMWARD_SAVE, [&] { return dialog.SavesEnded(); });
    }
    // A click toggles the box, so it is clicked only when its state differs from the wanted one.
    static void SetEnabled(CStreamwardDlg& dialog, bool enabled)
    {
        auto* box = dialog.Control<wxCheckBox>(IDC_STREAMWARD_ENABLE);
        if (box->GetValue() != enabled) {
            ASSERT_TRUE(ClickUntil(box, [&] { return box->GetValue() == enabled; }));
        }
    }
    static void TypeUniverse(CStreamwardDlg& dialog, const std::string& text)
    {
        ASSERT_TRUE(TypeInto(dialog.Control<wxTextCtrl>(IDC_STREAMWARD_UNIVERSE), text));
    }

    netsvc::testing::TestNetworkNamespace adapters;
    netsvc::testing::TestNetworkNamespace farEnds;
    // Declared after both namespaces, so it is destroyed before them.
    NamespaceEntry inside;
    std::unique_ptr<UserFolder> folder;
};

// One refused configuration: what to enter in a fresh dialog, and the text of the box it must
// bring up.
struct EntryCase {
    const char* name;
    std::function<void(CStreamwardDlg&)> enter;
    const char* box;
};

TEST_F(StreamwardDlgTest, EachRefusedEntryShowsItsBoxAndTheCheckFails)
{
    // The line is captured by value because the returned function outlives this call. A failed
    // ASSERT leaves only that inner function; the loop below stops the script through
    // ASSERT_NO_FATAL_FAILURE.
    auto broadcastOn = [](int line) {
        return [line](CStreamwardDlg& d) {
            ASSERT_TRUE(ClickAdapterLine(d, line));
            ChooseMode(d, MODE_ENTRY_BROADCAST);
        };
    };
    // The mode comes before the target, since the target entry has to be visible before anything
    // can be typed into it.
    auto unicastTo = [](std::vector<std::string> fields) {
        return [fields](CStreamwardDlg& d) {
            ASSERT_TRUE(ClickAdapterLine(d, 0));
            ChooseMode(d, MODE_ENTRY_UNICAST);
            ASSERT_TRUE(d.TargetEntry()->IsShown());
            ASSERT_TRUE(TypeTarget(d.TargetEntry(), fields));
        };
    };
    const EntryCase cases[] = {
        {"no adapter", [](CStreamwardDlg& d) { ChooseMode(d, MODE_ENTRY_BROADCAST); }, SELECTION_ERROR_TEXT},
        {"no mode", [](CStreamwardDlg& d) { ASSERT_TRUE(ClickAdapterLine(d, 0)); }, MODE_ERROR_TEXT},
        {"universe 64000",
         [&](CStreamwardDlg& d) {
             broadcastOn(0)(d);
             TypeUniverse(d, "64000");
         },
         UNIVERSE_ERROR_TEXT},
        {"empty target", unicastTo({"", "", "", ""}), UNICAST_ERROR_TEXT},
        {"target 0.0.0.0", unicastTo({"0", "0", "0", "0"}), UNICAST_ERROR_TEXT},
        {"target field 300", unicastTo({"300", "1", "2", "3"}), UNICAST_ERROR_TEXT},
        {"target 255.255.255.255", unicastTo({"255", "255", "255", "255"}), UNICAST_ERROR_TEXT},
        {"target 224.0.0.1", unicastTo({"224", "0", "0", "1"}), UNICAST_ERROR_TEXT},
        {"target the adapter's broadcast", unicastTo({"10", "203", "0", "255"}), UNICAST_ERROR_TEXT},
        {"adapter without an address", broadcastOn(1), SELECTION_ERROR_TEXT},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message;
        const auto boxes = Run([&](CStreamwardDlg& d) {
            ASSERT_NO_FATAL_FAILURE(c.enter(d));
            ASSERT_NO_FATAL_FAILURE(Check(d));
            // Read inside the script, because the dialog is gone when Run returns.
            message = d.MessageText();
        });
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, STREAMWARD_CAPTION);
        EXPECT_EQ(boxes[0].text, c.box);
        EXPECT_EQ(message, "Erreur [Check sACN].\nConfiguration non valide.");
    }
}

TEST_F(StreamwardDlgTest, AStoredModeTheListDoesNotHoldShowsNoneAndTheCheckRefusesIt)
{
    SacnInitRecord stored = NewSacnInitRecord();
    stored.mode = SACN_MODE_MULTICAST;
    stored.universe = 0;
    SetSettingsText(stored.adapterName, "swa0");
    ASSERT_NO_FATAL_FAILURE(WriteFile(stored));
    // The start values are ones the test doesn't expect, so a script that never ran can't pass:
    // the mode should become wxNOT_FOUND (-1) and the adapter 0.
    int shownMode = 0, shownAdapter = -1;
    std::string shownUniverse;
    const auto boxes = Run([&](CStreamwardDlg& d) {
        shownMode = d.Control<wxComboBox>(IDC_STREAMWARD_MODE)->GetSelection();
        shownAdapter = d.Control<wxListBox>(IDC_STREAMWARD_NETWORKS)->GetSelection();
        shownUniverse = d.Control<wxTextCtrl>(IDC_STREAMWARD_UNIVERSE)->GetValue().ToStdString();
        ASSERT_NO_FATAL_FAILURE(Check(d));
    });
    EXPECT_EQ(shownMode, wxNOT_FOUND);
    EXPECT_EQ(shownAdapter, 0) << "the record's adapter, by its name";
    EXPECT_EQ(shownUniverse, "1") << "universe 0 shows as 1";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, MODE_ERROR_TEXT);
}

// Three dialogs in turn over one settings folder: a refused save with sACN on, an accepted one
// with it off, then a dialog that loads the saved record and turns sACN on.
TEST_F(StreamwardDlgTest, AnAdapterWithoutAddressIsSavedOnlyWithSacnOffAndThenWithEmptyTexts)
{
    std::string refusedText;
    const auto refused = Run([&](CStreamwardDlg& d) {
        ASSERT_TRUE(ClickAdapterLine(d, 1));
        ChooseMode(d, MODE_ENTRY_BROADCAST);
        ASSERT_NO_FATAL_FAILURE(SetEnabled(d, true));
        ASSERT_NO_FATAL_FAILURE(Save(d));
        refusedText = d.MessageText();
    });
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].text, SELECTION_ERROR_TEXT);
    EXPECT_EQ(refusedText, "Erreur : enregistrement de configuration.");
    EXPECT_FALSE(std::filesystem::exists(folder->SettingsFile())) << "nothing is written";

    const auto saved = Run([&](CStreamwardDlg& d) {
        ASSERT_TRUE(ClickAdapterLine(d, 1));
        ChooseMode(d, MODE_ENTRY_BROADCAST);
        ASSERT_NO_FATAL_FAILURE(Save(d));
    });
    EXPECT_TRUE(saved.empty());
    const SacnInitRecord record = ReadRecord(folder->SettingsFile());
    // The name and the validated flag show that a real record was read; the empty texts below
    // would also match the zero record of a failed read.
    EXPECT_STREQ(record.adapterName, "swb0");
    EXPECT_EQ(record.enabled, 0);
    EXPECT_EQ(record.validated, 1);
    EXPECT_STREQ(record.localAddressText, "");
    EXPECT_STREQ(record.subnetMaskText, "");
    EXPECT_STREQ(record.broadcastAddressText, "");

    // Enabling it later validates again: still refused, the file as it was.
    const std::vector<uint8_t> before = FileBytes(folder->SettingsFile());
    // The script touches neither list, so what they show comes from the record saved just before.
    const auto enabledLater = Run([&](CStreamwardDlg& d) {
        ASSERT_NO_FATAL_FAILURE(SetEnabled(d, true));
        ASSERT_NO_FATAL_FAILURE(Save(d));
    });
    ASSERT_EQ(enabledLater.size(), 1u);
    EXPECT_EQ(enabledLater[0].text, SELECTION_ERROR_TEXT);
    EXPECT_EQ(FileBytes(folder->SettingsFile()), before);
}

TEST_F(StreamwardDlgTest, ASaveAfterAValidatedOneWritesWhatTheDialogNowShows)
{
    // The file is read after each save within one dialog. The third save is refused, so its
    // reading must repeat the second: 7, 9, 9.
    std::vector<int> universes;
    std::vector<BoxAnswerer::Box> boxes = Run([&](CStreamwardDlg& d) {
        ASSERT_TRUE(ClickAdapterLine(d, 0));
        ChooseMode(d, MODE_ENTRY_BROADCAST);
        TypeUniverse(d, "7");
        ASSERT_NO_FATAL_FAILURE(Save(d));
        universes.push_back(ReadRecord(folder->SettingsFile()).universe);
        TypeUniverse(d, "9");
        ASSERT_NO_FATAL_FAILURE(Save(d));
        universes.push_back(ReadRecord(folder->SettingsFile()).universe);
        // A change the check would refuse stops the save: the file keeps universe 9.
        TypeUniverse(d, "64000");
        ASSERT_NO_FATAL_FAILURE(Save(d));
        universes.push_back(ReadRecord(folder->SettingsFile()).universe);
    });
    EXPECT_EQ(universes, (std::vector<int>{7, 9, 9}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, UNIVERSE_ERROR_TEXT);
}

TEST_F(StreamwardDlgTest, AFileOfAnotherLengthStartsAFreshRecordThatTheSaveRepairs)
{
    // The temporary stream is closed at the end of this statement, so the 575 bytes are in the
    // file before the dialog opens it.
    std::ofstream(folder->SettingsFile(), std::ios::binary).write(std::string(575, 'A').data(), 575);
    int shownAdapter = 0;
    std::string shownUniverse, message;
    const auto boxes = Run([&](CStreamwardDlg& d) {
        shownAdapter = d.Control<wxListBox>(IDC_STREAMWARD_NETWORKS)->GetSelection();
        shownUniverse = d.Control<wxTextCtrl>(IDC_STREAMWARD_UNIVERSE)->GetValue().ToStdString();
        ASSERT_TRUE(ClickAdapterLine(d, 0));
        ChooseMode(d, MODE_ENTRY_BROADCAST);
        ASSERT_NO_FATAL_FAILURE(Save(d));
        message = d.MessageText();
    });
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(shownAdapter, wxNOT_FOUND);
    EXPECT_EQ(shownUniverse, "1");
    // rfind from position 0 tests only the start of the message; what follows it is left open.
    EXPECT_EQ(message.rfind("Configuration enregistrée.", 0), 0u) << message;
    EXPECT_EQ(FileBytes(folder->SettingsFile()).size(), sizeof(SacnInitRecord));
    const SacnInitRecord record = ReadRecord(folder->SettingsFile());
    EXPECT_STREQ(record.versionText, SACN_INIT_VERSION_TEXT);
    EXPECT_STREQ(record.localAddressText, "10.203.0.1");
    EXPECT_FALSE(sacn::IsEmptyCid(record.sourceCid));
}

TEST_F(StreamwardDlgTest, WithoutAUserFolderTheDialogSaysSystemErrorAndCloses)
{
    // Removes the registry value that names the user's main folder, which the dialog needs to find
    // its settings.
    platform::RegistryStore::DeleteValue(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY, USER_MAIN_FOLDER_VALUE);
    CStreamwardDlg dialog;
    std::vector<BoxAnswerer::Box> boxes;
    {
        // The box opens while Create runs, so the answerer must exist first. It gets no owner to
        // spare, and its boxes are copied out before the inner scope destroys it.
        BoxAnswerer answerer(nullptr);
        // Create still returns true here; that the dialog gave up shows only in HasEnded.
        ASSERT_TRUE(dialog.Create(nullptr));
        boxes = answerer.Boxes();
    }
    EXPECT_TRUE(dialog.HasEnded());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, STREAMWARD_CAPTION);
    EXPECT_EQ(boxes[0].text, SYSTEM_ERROR_TEXT);
}

}  // namespace
