// The cue action pages on a small host of the test's own, in every size class: strips given
// actions, MIDI and network messages added, refused, changed and deleted with real clicks and
// typing, the blocks written back, and the pages seen on screen at computed pixels.
#include "console/screen/cueactions/CueActionPages.h"

#include "console/screen/ColorBrushTable.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/StaticListControls.h"
#include "console/screen/testsupport/EditShowFixture.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "screenpack/FacepackIds.h"
#include "ui/PumpWait.h"
#include "ui/WindowHandle.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/ctrlsub.h>
#include <wx/frame.h>
#include <wx/settings.h>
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

// The warnBox hook is a plain function pointer and can't capture the fixture, so the refused
// commands' texts go to this function-local static. It outlives a test, which is why SetUp empties
// it.
std::vector<std::string>& Boxes()
{
    static std::vector<std::string> boxes;
    return boxes;
}

// Stands in for the console's warning box: it copies the text and returns 1 at once, so a refusal
// doesn't hold up the test with a modal window.
int RecordBox(const char* text)
{
    Boxes().push_back(text);
    return 1;
}

// Zeroes the whole field, then copies at most size - 1 characters, so the text stays terminated
// and a longer one is cut. The size must be at least 1.
void Name(char* field, size_t size, const char* text)
{
    std::memset(field, 0, size);
    std::strncpy(field, text, size - 1);
}

// Holds the show, its submaster pages and OSC messages, and a visible host frame on which a test
// makes one page. The show is given raw pointers into the two vectors, so they must stay alive and
// in place while a page reads them. Tests drive the page with simulated input, then wait for its
// state to change, since the events are handled later in the event loop.
class CueActionPages : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        // The base set-up may skip or fail the test. Returning here leaves host null, which
        // TearDown allows for.
        if (IsSkipped() || HasFatalFailure())
            return;
        Boxes().clear();
        // The index AddCue gives is what Make passes on as cueIndex; a test may change it before
        // calling Make.
        cue = show.AddCue(1.0f);
        // Two submaster pages, the second with named slots; two OSC messages.
        pages.resize(2);
        Name(pages[0].name, sizeof pages[0].name, SUBMASTER_PAGE_MAIN_NAME);
        Name(pages[1].name, sizeof pages[1].name, "Page Deux");
        // The slots of the second page are named "S0", "S1" and so on, so the slot combo's text
        // tells which slot it shows.
        for (int slot = 0; slot < SUBMASTER_STRIPS; ++slot)
            Name(pages[1].slots[slot].name, sizeof pages[1].slots[slot].name, ("S" + std::to_string(slot)).c_str());
        // The show gets the vector's own storage: resizing pages after this would leave the
        // pointer stale.
        show.Show().subMasterPages = pages.data();
        show.Show().subMasterPageCount = 2;
        osc.resize(2);
        Name(osc[0].name, sizeof osc[0].name, "A");
        Name(osc[1].name, sizeof osc[1].name, "B");
        AttachOsc();
        host = new wxFrame(nullptr, wxID_ANY, "Cue actions");
        host->SetClientSize(900, 200);
        host->Show();
        screentest::MoveToBottomRightCorner(*host, GetParam().sizeClass);
        // Clicks and screen grabs need a window really on screen, so set-up stops here if the
        // frame never appears.
        ASSERT_TRUE(ui::testing::PumpUntil([&] { return host->IsShownOnScreen(); }));
    }
    void TearDown() override
    {
        if (host != nullptr)
            host->Destroy();
        PackDialogTest::TearDown();
    }

    // Gives the show the vector's current storage and count together. It must run again after osc
    // grows, since push_back may move the records.
    void AttachOsc()
    {
        show.Show().oscMessages = osc.data();
        show.Show().oscMessageCount = int32_t(osc.size());
    }

    // Fills in the hooks and the cue index first, because the page loads its cue's block while
    // CreateFromTemplate sets it up; values set later would miss that load. The host frame is the
    // parent. Returns null when the window can't be made, so callers check it.
    template <class Page> Page* Make(Page* page, int templateId)
    {
        page->env.show = &show.Show();
        page->env.warnBox = &RecordBox;
        page->env.applyHost = [this] { ++applied; };
        page->cueIndex = cue;
        if (!page->CreateFromTemplate(host, pack, templateId, wxPoint(4, 4))) {
            // ADD_FAILURE rather than a fatal assertion, which can't be used in a function that
            // returns a value.
            ADD_FAILURE() << "the page was not made";
            return nullptr;
        }
        page->Show();
        ui::testing::PumpUntil([&] { return page->IsShownOnScreen(); });
        ui::PumpEvents(20);
        return page;
    }

    // The simulator works in screen coordinates, hence the conversion. Events are pumped after the
    // move so that the pointer has arrived before the button goes down, and again after the click
    // so that its handlers can run.
    static void ClickAt(wxWindow* window, wxPoint client)
    {
        wxUIActionSimulator input;
        input.MouseMove(window->ClientToScreen(client));
        ui::PumpEvents(20);
        input.MouseClick();
        ui::PumpEvents(20);
    }
    static void Click(wxWindow* window)
    {
        // A fatal assertion leaves this helper but not the test that called it.
        ASSERT_NE(window, nullptr);
        ClickAt(window, wxPoint(window->GetClientSize().x / 2, window->GetClientSize().y / 2));
    }
    static void ClickLine(CListBoxExtend* list, int line)
    {
        // The line brought into view as the list's scroll bar would.
        const wxRect seen = list->GetItemRect(size_t(line));
        // GetBottom is the last pixel row inside the rectangle, so a line that reaches the client
        // height is partly cut off. With a client height of 60, a line at y 45 and 16 high has its
        // bottom at 60 and is scrolled; at y 44 it ends at 59 and stays.
        if (seen.IsEmpty() || seen.GetBottom() >= list->GetClientSize().y)
            list->ScrollToRow(size_t(line));
        ui::PumpEvents(20);
        // Read again, since scrolling moves the line and the first rectangle may no longer hold.
        const wxRect rect = list->GetItemRect(size_t(line));
        ClickAt(list, wxPoint(rect.x + 12, rect.y + rect.height / 2));
        EXPECT_TRUE(ui::testing::PumpUntil([&] { return list->GetSelection() == line; }))
            << line << " rect " << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height << " sel "
            << list->GetSelection() << " first " << list->GetVisibleRowsBegin() << " size " << list->GetClientSize().y;
    }
    // The operator's choice in a drop-down list: the item chosen and the toolkit's notification.
    static void Choose(wxWindow* page, int id, const char* item)
    {
        auto* combo = dynamic_cast<wxComboBox*>(page->FindWindow(id));
        ASSERT_NE(combo, nullptr) << id;
        // The second argument makes the search case-sensitive.
        const int index = combo->FindString(wxString::FromUTF8(item), true);
        ASSERT_NE(index, wxNOT_FOUND) << item;
        // SetSelection sends no event of its own, so the page would not notice the choice. The
        // notification is therefore built by hand below, with the same id, source and index a
        // user's choice would carry.
        combo->SetSelection(index);
        wxCommandEvent event(wxEVT_COMBOBOX, id);
        event.SetEventObject(combo);
        event.SetInt(index);
        combo->GetEventHandler()->ProcessEvent(event);
    }
    // Gives an empty string both when nothing is selected and when the id names no combo box, so a
    // comparison with "" doesn't tell the two apart.
    static std::string Selected(wxWindow* page, int id)
    {
        auto* combo = dynamic_cast<wxComboBox*>(page->FindWindow(id));
        return combo != nullptr && combo->GetSelection() != wxNOT_FOUND
                   ? combo->GetString(combo->GetSelection()).utf8_string()
                   : std::string();
    }
    // Typed into the field as the keyboard gives it, over what it held.
    void Type(CXPOPUPEditTextCtrl* field, const std::string& text)
    {
        // xdotool types into whichever window has the keyboard, so the host is activated first;
        // --sync waits until that has happened.
        std::system(
            ("xdotool windowactivate --sync " + std::to_string(ui::NativeWindowId(host)) + " 2>/dev/null").c_str());
        field->SetFocus();
        ASSERT_TRUE(ui::testing::PumpUntil([&] { return wxWindow::FindFocus() == field; }, 3000));
        // A fresh server's first keys may land before the focus does: typed once more then.
        for (int attempt = 0; attempt < 2 && field->GetValue().utf8_string() != text; ++attempt) {
            // Selecting the old content makes the typed text replace it, also on the second
            // attempt.
            field->SelectAll();
            std::system(("xdotool type --delay 20 '" + text + "'").c_str());
            ui::testing::PumpUntil([&] { return field->GetValue().utf8_string() == text; }, 3000);
        }
        EXPECT_EQ(field->GetValue().utf8_string(), text);
    }
    static std::string Line(CListBoxExtend* list, int line) { return list->ItemText(size_t(line)).utf8_string(); }
    // The screen's colour at a point of a window.
    wxColour PixelAt(wxWindow* window, wxPoint client, const wxColour& awaited)
    {
        // The process id and the size class suffix keep test processes that run side by side from
        // overwriting each other's screenshot.
        const std::string file = (std::filesystem::temp_directory_path() /
                                  ("brv-cueactions-" + std::to_string(getpid()) + GetParam().suffix + ".png"))
                                     .string();
        const wxPoint at = window->ClientToScreen(client);
        wxColour seen;
        // Grabs the screen again until the awaited colour appears or the wait runs out, as
        // painting may lag behind. The last colour seen is returned either way, so the caller's
        // comparison reports the real one; without a usable grab it is an invalid colour.
        ui::testing::PumpUntil([&] {
            const wxImage shot = ui::testing::GrabScreen(file);
            // A point beyond the right or bottom edge of the shot is not read.
            if (shot.IsOk() && shot.GetWidth() > at.x && shot.GetHeight() > at.y)
                seen = wxColour(shot.GetRed(at.x, at.y), shot.GetGreen(at.x, at.y), shot.GetBlue(at.x, at.y));
            return seen == awaited;
        });
        std::filesystem::remove(file);
        return seen;
    }
    static wxColour PageBack() { return ui::FromColorRef(TheColorBrushTable().At(0, SCHEME_DIALOG).back); }

    screentest::EditShowFixture show;
    std::vector<SubMasterPage> pages;
    std::vector<OscMessageRecord> osc;
    int cue = 0;
    // Counts the calls of the applyHost hook, which Make binds to this fixture.
    int applied = 0;
    wxFrame* host = nullptr;
};

TEST(CueActionLines, StripAndMessageLinesReadAsTheListsShowThem)
{
    // Strips are counted from 0 but shown from 1, padded to two places: index 4 reads " 5" and
    // index 11 reads "12".
    EXPECT_EQ(CueStripLine(4, true), " >  SubMaster  5");
    EXPECT_EQ(CueStripLine(11, false), "    SubMaster 12");
    EXPECT_EQ(CueMidiLine({0x90, 60, 127, 0}), "Note On    60    127");
    // 0x91 carries channel nibble 1, while the table's status bytes have 0 there. No row matches,
    // the name is empty and the line starts with the separator's spaces.
    EXPECT_EQ(CueMidiLine({0x91, 1, 2, 0}), "    1    2");
}

TEST_P(CueActionPages, StripsTakeLoadAndStopAndKeepTheirEntriesWhenUnchecked)
{
    CueRecord& record = show.Cue(cue);
    // Set before the page is made, so that it is loaded with the block. The 7 must still be there
    // after "Stop" is chosen for this strip and the block is written back.
    record.autoSubActions[11].page = 7;
    auto* page = Make(new CXCueViewParamSheetPageAutoSubM, IDD_STEP_PAGE1);
    ASSERT_NE(page, nullptr);
    CListBoxExtend* strips = page->Strips();
    ASSERT_EQ(strips->Count(), 16u);
    EXPECT_EQ(Line(strips, 0), "    SubMaster  1");
    wxWindow* action = page->FindWindow(IDC_CUEACT_ACTION);
    EXPECT_FALSE(action->IsShown());

    // Strip 5: checked, "Load" of page 1, the slot the slot combo shows.
    ClickLine(strips, 4);
    Click(page->FindWindow(IDC_CUEACT_ENABLED));
    // A strip's bit is its index: strip 5 is index 4, and 1 << 4 is 0x0010.
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return page->Mask() == 0x0010; }));
    EXPECT_TRUE(action->IsShown());
    EXPECT_EQ(Line(strips, 4), " >  SubMaster  5");
    Choose(page, IDC_CUEACT_ACTION, "Load");
    EXPECT_TRUE(page->FindWindow(IDC_CUEACT_PAGE)->IsShown());
    Choose(page, IDC_CUEACT_PAGE, "Page Deux");
    EXPECT_EQ(Selected(page, IDC_CUEACT_SLOT), "S0");

    // Strip 12: "Stop", its page word kept.
    ClickLine(strips, 11);
    EXPECT_FALSE(page->FindWindow(IDC_CUEACT_PAGE)->IsShown());
    Click(page->FindWindow(IDC_CUEACT_ENABLED));
    // Index 11 adds 0x0800 to the 0x0010 already set, giving 0x0810: checking one strip leaves the
    // other's bit alone.
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return page->Mask() == 0x0810; }));
    Choose(page, IDC_CUEACT_ACTION, "Stop");
    EXPECT_FALSE(page->FindWindow(IDC_CUEACT_SLOT)->IsShown());

    // Nothing reaches the cue before the host writes the block.
    EXPECT_EQ(record.autoSubMask, 0);
    page->StoreInto(record);
    EXPECT_EQ(record.autoSubMask, 0x0810);
    // The stored action is the position of its name in the action names: "Load" is 1, and "Stop"
    // below is 4.
    EXPECT_EQ(record.autoSubActions[4].action, 1);
    EXPECT_EQ(record.autoSubActions[4].page, 1);
    // The high nibble is the strip's index and the low one the slot: strip index 4 with slot 0
    // gives 0x40.
    EXPECT_EQ(record.autoSubActions[4].stripSlot, 0x40);
    EXPECT_EQ(record.autoSubActions[11].action, 4);
    // Index 11 is 0xB, here in both nibbles, though no slot was chosen for this strip.
    EXPECT_EQ(record.autoSubActions[11].stripSlot, 0xBB);
    EXPECT_EQ(record.autoSubActions[11].page, 7);

    // Unchecking strip 5 clears its bit only: the line loses its mark, the entry its nothing.
    ClickLine(strips, 4);
    // Selecting the line again shows the entry's action from the page's edits.
    EXPECT_EQ(Selected(page, IDC_CUEACT_ACTION), "Load");
    Click(page->FindWindow(IDC_CUEACT_ENABLED));
    // 0x0810 without bit 0x0010 leaves 0x0800, so strip 12 stays checked.
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return page->Mask() == 0x0800; }));
    EXPECT_EQ(Line(strips, 4), "    SubMaster  5");
    EXPECT_EQ(strips->GetSelection(), 4);
    EXPECT_EQ(page->Action(4).action, 1);
    EXPECT_EQ(page->Action(4).stripSlot, 0x40);
    EXPECT_FALSE(action->IsShown());

    // On screen: the hidden action combo leaves the page's own ground; the list its system window
    // colour below its last line.
    const wxPoint comboCentre = action->GetPosition() + wxPoint(action->GetSize().x / 2, action->GetSize().y / 2);
    // GetPosition is relative to the page, so the point can be used as the page's client
    // coordinates even while the combo is hidden.
    EXPECT_EQ(PixelAt(page, comboCentre, PageBack()), PageBack());
    EXPECT_EQ(PixelAt(page, wxPoint(2, 2), PageBack()), PageBack());
    page->Destroy();
}

TEST_P(CueActionPages, AStripPageWithoutItsCueIsUnavailable)
{
    // An index that names no cue in this show. It must change before Make, which copies it into
    // the page.
    cue = 5;
    auto* page = Make(new CXCueViewParamSheetPageAutoSubM, IDD_CUE_PANE1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->unavailable, 1);
    EXPECT_EQ(page->Strips()->Count(), 0u);
    page->Destroy();
}

TEST_P(CueActionPages, MidiMessagesAreAddedRefusedAndDeleted)
{
    auto* page = Make(new CXCueViewParamSheetPageMidi, IDD_STEP_PAGE5);
    ASSERT_NE(page, nullptr);
    CListBoxExtend* list = page->Messages();
    EXPECT_EQ(list->Count(), 0u);
    EXPECT_EQ(Selected(page, IDC_CUEMIDI_STATUS), "");

    // "Note On": data 2 shows 64, data 1 nothing; "Control Change" empties both.
    Choose(page, IDC_CUEMIDI_STATUS, "Control Change");
    // Checked before "Note On" is chosen, so the 64 seen next comes from that choice and is not
    // left over.
    EXPECT_EQ(page->Data(2)->GetValue(), "");
    Choose(page, IDC_CUEMIDI_STATUS, "Note On");
    EXPECT_EQ(page->Data(1)->GetValue(), "");
    EXPECT_EQ(page->Data(2)->GetValue(), "64");
    Type(page->Data(1), "60");
    Type(page->Data(2), "127");
    Click(page->FindWindow(IDC_CUEMIDI_ADD));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return page->Count() == 1; }));
    EXPECT_EQ(Line(list, 0), "Note On    60    127");
    EXPECT_EQ(list->GetSelection(), 0);
    EXPECT_EQ(page->Message(0).status, 0x90);
    EXPECT_EQ(page->Message(0).data1, 60);
    EXPECT_EQ(page->Message(0).data2, 127);

    // Adds the pairs 1 and 10, 2 and 20, 3 and 30 in slots 1 to 3, which fills the four places.
    // Waiting for the count in each round keeps one click from running into the next.
    for (int n = 1; n < 4; ++n) {
        Choose(page, IDC_CUEMIDI_STATUS, "Control Change");
        page->Data(1)->SetValue(int32_t(n));
        page->Data(2)->SetValue(int32_t(10 * n));
        Click(page->FindWindow(IDC_CUEMIDI_ADD));
        ASSERT_TRUE(ui::testing::PumpUntil([&] { return page->Count() == n + 1; }));
    }
    // A fifth: the box, nothing changes; with data 1 "200" the field flashes instead.
    Click(page->FindWindow(IDC_CUEMIDI_ADD));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return !Boxes().empty(); }));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"\n4  Commandes au Maximum."});
    EXPECT_EQ(page->Count(), 4);
    Type(page->Data(1), "200");
    Click(page->FindWindow(IDC_CUEMIDI_ADD));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return page->LastFlashed() == IDC_CUEMIDI_DATA1; }));
    // Still one box: the fields are checked before the count. 200 is above 127, the highest MIDI
    // data value, so data 1 flashes even though the list is full.
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(page->Count(), 4);

    // Delete the fourth, then the last of three: the new last line is selected, the slots after
    // the count are zero.
    ClickLine(list, 3);
    Click(page->FindWindow(IDC_CUEMIDI_DELETE));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return page->Count() == 3; }));
    EXPECT_EQ(list->GetSelection(), 2);
    Click(page->FindWindow(IDC_CUEMIDI_DELETE));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return page->Count() == 2; }));
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_EQ(Line(list, 1), "Control Change    1    10");
    // The fields follow the selection that Delete moves, so they now show the message with 1 and
    // 10.
    EXPECT_EQ(page->Data(1)->GetValue(), "1");
    CueRecord& record = show.Cue(cue);
    // Filled with a non-zero pattern first, so the zeros checked below can only come from
    // StoreInto and not from an untouched record.
    std::memset(record.midiMessages, 0xEE, sizeof record.midiMessages);
    page->StoreInto(record);
    EXPECT_EQ(record.midiMessageCount, 2);
    for (int slot : {2, 3}) {
        EXPECT_EQ(record.midiMessages[slot].status, 0) << slot;
        EXPECT_EQ(record.midiMessages[slot].data1, 0) << slot;
    }
    EXPECT_EQ(record.midiMessages[0].status, 0x90);

    // Modify the first line in place.
    ClickLine(list, 0);
    EXPECT_EQ(Selected(page, IDC_CUEMIDI_STATUS), "Note On");
    EXPECT_EQ(page->Data(2)->GetValue(), "127");
    // Data 1 and the status stay as the selected line filled them in, so Modify should change data
    // 2 alone.
    Type(page->Data(2), "5");
    Click(page->FindWindow(IDC_CUEMIDI_MODIFY));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return page->Message(0).data2 == 5; }));
    EXPECT_EQ(Line(list, 0), "Note On    60    5");

    // On screen: the list's system window colour below its lines.
    const wxColour window = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    // Two lines don't reach the bottom of the list, so a point three pixels above its lower edge
    // shows bare background.
    EXPECT_EQ(PixelAt(list, wxPoint(list->GetClientSize().x / 2, list->GetClientSize().y - 3), window), window);
    EXPECT_EQ(PixelAt(page, wxPoint(1, 1), PageBack()), PageBack());
    page->Destroy();
}

TEST_P(CueActionPages, NetworkMessagesNameTheShowsOscMessagesAndKeepTheirIndexes)
{
    CueRecord& record = show.Cue(cue);
    // The entry is in the record before the page is made, since the page reads the block once, at
    // set-up.
    record.netMessageCount = 1;
    record.netMessages[0] = {CUE_NET_KIND_OSC, 0};
    auto* page = Make(new CXCueViewParamSheetPageNetwork, IDD_CUE_PANE3);
    ASSERT_NE(page, nullptr);
    CListBoxExtend* list = page->Messages();
    ASSERT_EQ(list->Count(), 1u);
    EXPECT_EQ(Line(list, 0), "A");
    EXPECT_EQ(Selected(page, IDC_CUENET_MESSAGE), "A");

    Choose(page, IDC_CUENET_MESSAGE, "B");
    Click(page->FindWindow(IDC_CUENET_ADD));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return page->Count() == 2; }));
    EXPECT_EQ(Line(list, 1), "B");
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_EQ(page->Message(1).kind, CUE_NET_KIND_OSC);
    // The entry stores the message's position in the show's OSC list, not its name; the renaming
    // below depends on this.
    EXPECT_EQ(page->Message(1).oscIndex, 1);

    // The manager renames "B" and adds a message: the combo is refilled without a selection, the
    // entry keeps its index and shows the new name.
    int opened = 0;
    page->openMessageManager = [&] {
        ++opened;
        Name(osc[1].name, sizeof osc[1].name, "Bis");
        osc.push_back(OscMessageRecord{});
        Name(osc.back().name, sizeof osc.back().name, "C");
        // Comes last, after push_back, so that the page refills its combo from the current storage
        // and sees three messages.
        AttachOsc();
    };
    Click(page->FindWindow(IDC_CUENET_EDIT_MESSAGES));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return opened == 1; }));
    EXPECT_EQ(Selected(page, IDC_CUENET_MESSAGE), "");
    EXPECT_EQ(dynamic_cast<wxComboBox*>(page->FindWindow(IDC_CUENET_MESSAGE))->GetCount(), 3u);
    EXPECT_EQ(page->Message(1).oscIndex, 1);
    // The list text is looked up again through index 1, so it shows the new name while the entry
    // itself is unchanged.
    EXPECT_EQ(Line(list, 1), "Bis");
    // Add without a chosen message does nothing.
    Click(page->FindWindow(IDC_CUENET_ADD));
    ui::PumpEvents(50);
    EXPECT_EQ(page->Count(), 2);

    // Two more, then a fifth: the box.
    for (const char* name : {"C", "A"}) {
        Choose(page, IDC_CUENET_MESSAGE, name);
        Click(page->FindWindow(IDC_CUENET_ADD));
    }
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return page->Count() == 4; }));
    Click(page->FindWindow(IDC_CUENET_ADD));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return !Boxes().empty(); }));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"\n4  Commandes au Maximum."});

    // Delete the first: the rest move down, the fourth slot is zero.
    ClickLine(list, 0);
    Click(page->FindWindow(IDC_CUENET_DELETE));
    ASSERT_TRUE(ui::testing::PumpUntil([&] { return page->Count() == 3; }));
    EXPECT_EQ(list->GetSelection(), 0);
    EXPECT_EQ(Line(list, 0), "Bis");
    page->StoreInto(record);
    EXPECT_EQ(record.netMessageCount, 3);
    // Removing the first of 0, 1, 2, 0 leaves 1, 2, 0 in order, and slot 3 is cleared.
    EXPECT_EQ(record.netMessages[0].oscIndex, 1);
    EXPECT_EQ(record.netMessages[1].oscIndex, 2);
    EXPECT_EQ(record.netMessages[2].oscIndex, 0);
    EXPECT_EQ(record.netMessages[3].kind, 0);
    EXPECT_EQ(PixelAt(page, wxPoint(page->GetClientSize().x - 1, page->GetClientSize().y - 1), PageBack()), PageBack());
    page->Destroy();
}

TEST_P(CueActionPages, EnterAppliesTheHostAndEscapeMakesThePageUnavailable)
{
    auto* page = Make(new CXCueViewParamSheetPageMidi, IDD_CUE_PANE2);
    ASSERT_NE(page, nullptr);
    // Typing also puts the keyboard focus in a field of the page, so the keys below start from a
    // child control and not from the page itself.
    Type(page->Data(1), "1");
    wxUIActionSimulator().Char(WXK_RETURN);
    EXPECT_TRUE(ui::testing::PumpUntil([&] { return applied == 1; }));
    // Enter runs the host's hook and leaves the page usable; Escape below does the reverse, so
    // applied stays at 1.
    EXPECT_EQ(page->unavailable, 0);
    wxUIActionSimulator().Char(WXK_ESCAPE);
    EXPECT_TRUE(ui::testing::PumpUntil([&] { return page->unavailable == 1; }));
    EXPECT_EQ(applied, 1);
    page->Destroy();
}

// Runs each TEST_P above once per pack case, with the case's name in the test's name. The
// CueActionLines test is a plain TEST, needs no window and runs once.
INSTANTIATE_TEST_SUITE_P(EveryClass, CueActionPages, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

}  // namespace
