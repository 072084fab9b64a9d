// The 16 device master panels on screen over a console core, in each size class: every control in
// its rectangle, the mover view's colours and times as the slot's notices arrive, the mover menu's
// commands on a loaded slot, the submaster header's frame, level and countdown colours, the panel
// menu by real clicks, and the loader's refusals.
#include "console/views/devicecues/testsupport/DevicePanelsTestHost.h"

#include "console/masters/MasterXButton.h"
#include "console/records/ConsoleMessages.h"
#include "console/screen/EditTextExtend.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/QZNXView.h"
#include "console/screen/testsupport/PackDialogTest.h"
#include "console/views/devicecues/DevicePanelViews.h"
#include "console/views/devicecues/DeviceSubMLoader.h"
#include "console/devices/SnapTables.h"
#include "platform/MessageNumbers.h"
#include "ui/DrawingObjects.h"
#include "ui/PumpWait.h"
#include "ui/TemplatePageProbe.h"
#include "ui/WindowHandle.h"

#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace {

using namespace facepack;
using devicecuestest::PanelsWindow;
using devicecuestest::TestPanelHost;

// A test here runs on a live window of panels over its own headless console, so nothing carries
// over from one test to the next. The size class comes from GetParam(). Tests reach a panel by its
// index from 0: index 1 is the panel numbered 2 on screen, and its slot is the bit of value 2 in
// the console's masks.
class DevicePanels : public screentest::PackDialogTest {
protected:
    void SetUp() override
    {
        PackDialogTest::SetUp();
        // A skip or a failed assertion in the base SetUp returns from that function alone. Without
        // this check the code below would go on building windows for a test that cannot run.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The window classes come before the windows that need them, and TearDown takes them back
        // after the panels are gone.
        ASSERT_EQ(RegisterViewWindowClasses(), 1);
        console = std::make_unique<HeadlessConsole>();
        ASSERT_TRUE(console->Ready());
        host = std::make_unique<TestPanelHost>(*console);
        wxSize frameSize;
        // The frame's size is measured from the pack's own template, so the grid of panels follows
        // the pack under test and not a fixed number of pixels.
        ASSERT_TRUE(ui::testing::MeasureTemplatePage(pack, IDD_DEVICE_MASTER_FRAME, frameSize));
        ASSERT_TRUE(panels.Create(pack, *host, frameSize, 8 + GetParam().sizeClass));
        ui::PumpEvents(100);
    }
    // gtest calls TearDown even after SetUp was skipped or failed, so host and console can be null
    // here; reset() on an empty pointer does nothing. The order is the reverse of SetUp: panels,
    // host, console, window classes.
    void TearDown() override
    {
        panels.Destroy();
        // wx can put off deleting a window until events are handled. Pumping here lets that happen
        // while the host and console still exist.
        ui::PumpEvents(20);
        host.reset();
        console.reset();
        UnregisterViewWindowClasses();
        PackDialogTest::TearDown();
    }
    // Events are handled while waiting, so the handlers that bring about the awaited state can
    // run. A false result means the time ran out, which is why callers wrap it in ASSERT_TRUE.
    bool WaitFor(const std::function<bool()>& done) { return ui::testing::PumpUntil(done, 20000); }
    // The suffix of the size class is in the file name, so the classes do not write over one
    // another's pictures.
    wxImage Shot() { return ui::testing::GrabScreen(std::string("/tmp/brv-devpanels-") + GetParam().suffix + ".png"); }
    // The screen once it shows what `shows` looks for: a busy server can take a while to draw what
    // the window has painted. After the time is out, the last shot, for the test's own checks.
    wxImage ShotWhen(const std::function<bool(const wxImage&)>& shows)
    {
        wxImage shot;
        ui::testing::PumpUntil([&] { return shows(shot = Shot()); }, 20000);
        return shot;
    }
    static std::string Hex(const wxColour& c)
    {
        // Two hex digits each in the order red, green, blue: a red of 192 alone gives "C00000".
        return wxString::Format("%02X%02X%02X", c.Red(), c.Green(), c.Blue()).ToStdString();
    }
    static std::string PixelAt(const wxImage& shot, wxWindow* window, int dx, int dy)
    {
        // The shot covers the screen from its origin, so screen coordinates index it directly. The
        // window has to be on screen at that point, or the position falls outside the image.
        const wxPoint p = window->GetScreenPosition() + wxPoint(dx, dy);
        return Hex(wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y)));
    }
    // Looks for one pixel in the client area whose three channels each lie within tolerance of the
    // colour. Text needs some tolerance because its edges are blended with the ground: with 24, a
    // wanted 192 accepts 168 to 216. With 0 the match is exact.
    static bool AnyPixel(const wxImage& shot, wxWindow* window, uint32_t colorRef, int tolerance = 0)
    {
        const wxColour want = ui::FromColorRef(colorRef);
        const wxRect r = window->GetClientRect();
        // GetBottom() and GetRight() name the last row and column inside the rectangle, hence <=.
        // For an empty rectangle they lie before the start, the loops do not run and the result is
        // false.
        for (int y = r.y; y <= r.GetBottom(); ++y)
            for (int x = r.x; x <= r.GetRight(); ++x) {
                const wxPoint p = window->GetScreenPosition() + wxPoint(x, y);
                if (std::abs(shot.GetRed(p.x, p.y) - want.Red()) <= tolerance &&
                    std::abs(shot.GetGreen(p.x, p.y) - want.Green()) <= tolerance &&
                    std::abs(shot.GetBlue(p.x, p.y) - want.Blue()) <= tolerance)
                    return true;
            }
        return false;
    }
    void Click(wxWindow* window)
    {
        const wxRect r = window->GetScreenRect();
        // The pointer is moved first and the move is handled before the press, so the control
        // under it knows the pointer is there. The click itself may still be queued on return:
        // callers wait for its effect with WaitFor.
        sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        ui::PumpEvents(40);
        sim.MouseClick();
    }
    CXDeviceMover& Mover(int i) { return *panels.frames[i]->Mover(); }
    CXDeviceSubMaster& Sub(int i) { return *panels.frames[i]->SubMaster(); }
    // Plays the part of the console core by sending a mover its notice. The tests read the view's
    // text straight afterwards without pumping, so they count on the message being handled before
    // this returns.
    void Notify(int i, uint64_t code, int64_t lParam)
    {
        ui::SendUiMessage(ui::HandleOf(&Mover(i)), WM_CONSOLE_COMMAND, code, lParam);
    }

    // Declared in the order they are built. Members are destroyed in reverse, so the panels would
    // still go before the host, and the host before the console.
    std::unique_ptr<HeadlessConsole> console;
    std::unique_ptr<TestPanelHost> host;
    PanelsWindow panels;
    wxUIActionSimulator sim;
};

TEST_P(DevicePanels, EveryControlLiesInsideItsPanelAndEveryPanelOnScreen)
{
    const wxRect screen(0, 0, wxGetDisplaySize().x, wxGetDisplaySize().y);
    for (CXDeviceMasterFrame* frame : panels.frames) {
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(screen.Contains(frame->GetScreenRect()))
            << frame->Index() << " at " << frame->GetScreenRect().x << "+" << frame->GetScreenRect().width;
        // The casts give both panels the one type that the braced list needs.
        for (wxWindow* panel : {static_cast<wxWindow*>(frame->Mover()), static_cast<wxWindow*>(frame->SubMaster())}) {
            EXPECT_TRUE(frame->GetScreenRect().Contains(panel->GetScreenRect())) << frame->Index();
            // Hidden children are left out, such as the start button of a mover with nothing
            // loaded.
            for (wxWindow* child : panel->GetChildren())
                if (child->IsShown()) {
                    EXPECT_TRUE(panel->GetScreenRect().Contains(child->GetScreenRect()))
                        << frame->Index() << " control " << child->GetId();
                }
        }
        EXPECT_EQ(frame->Mover()->Label()->GetLabel(), "mov");
        EXPECT_FALSE(frame->Mover()->StartPause()->IsShown());
        EXPECT_EQ(frame->SubMaster()->Number()->GetLabel(), wxString::Format("%d", frame->Index() + 1));
        // The slot has to hold the handle of the mover with its own index, or a notice meant for
        // one panel would change another. The cast goes through uintptr_t because the handle is a
        // number and the slot keeps a pointer type.
        EXPECT_EQ(console->Store().moverSlots[frame->Index()].panelWindow,
                  reinterpret_cast<ConsoleWindow>(uintptr_t(ui::HandleOf(frame->Mover()))));
    }
}

TEST_P(DevicePanels, MoverViewTakesTheColourAndTimeOfEachNotice)
{
    // Times are in tenths of a second: 40 shows as "4.0" and 125 as "12.5". From a minute up the
    // text is minutes and seconds with the tenths dropped, so 905, or 90.5 s, shows as "1:30".
    // Colours have red in the low byte: 0x0000C0 is a red of 192.
    struct Case {
        uint64_t code;
        int64_t lParam;
        uint32_t colour;
        const char* text;
    };
    // Loaded, started, a time, written, armed, moving, stopped.
    const Case cases[] = {
        {MOVER_NOTIFY_LOADED, 40, 0x0000C0, "4.0"},     {MOVER_NOTIFY_STARTED, 0, 0x00C000, "4.0"},
        {MOVER_NOTIFY_TIME, 125, 0x00C000, "12.5"},     {MOVER_NOTIFY_MIB_ARMED, 0, 0xFF2000, "12.5"},
        {MOVER_NOTIFY_MIB_MOVING, 0, 0xFF6000, "12.5"}, {MOVER_NOTIFY_TIME, 905, 0xFF6000, "1:30"},
        {MOVER_NOTIFY_WRITTEN, 0, 0x606060, "1:30"},    {MOVER_NOTIFY_STOPPED, 600, 0x0000C0, "1:00"},
    };
    // The rows run on one mover and build on each other, so their order matters. A started notice
    // with 0 keeps the text "4.0", a time notice keeps the colour of the state before it, and the
    // stopped notice brings both its own time and the loaded colour back.
    CXDeviceMover& mover = Mover(1);
    for (const Case& c : cases) {
        Notify(1, c.code, c.lParam);
        EXPECT_STREQ(mover.View()->Text(), c.text) << c.code;
        ASSERT_TRUE(WaitFor([&] { return mover.View()->IsShownOnScreen(); }));
        // Update() paints now instead of at the next idle moment, so the shots that follow can
        // show the new state.
        mover.View()->Update();
        // The shot has to show both the text colour and the black ground at the corner. Either one
        // alone could come from a half-drawn view.
        const wxImage shot = ShotWhen([&](const wxImage& s) {
            return AnyPixel(s, mover.View(), c.colour, 24) && PixelAt(s, mover.View(), 1, 1) == "000000";
        });
        EXPECT_TRUE(AnyPixel(shot, mover.View(), c.colour, 24))
            << c.code << " wants " << Hex(ui::FromColorRef(c.colour));
        EXPECT_EQ(PixelAt(shot, mover.View(), 1, 1), "000000");
    }
    // A stopped move is still loaded, so the start button stays. Its state value is 1 here and 0
    // while a move runs. Only the unloaded notice below empties the text and hides the button.
    EXPECT_TRUE(mover.StartPause()->IsShown());
    EXPECT_EQ(mover.StartPause()->StateValue(), 1);
    Notify(1, MOVER_NOTIFY_UNLOADED, 0);
    EXPECT_STREQ(mover.View()->Text(), "");
    EXPECT_FALSE(mover.StartPause()->IsShown());
}

TEST_P(DevicePanels, HeaderShowsFrameLevelAndCountdownInTheirColours)
{
    CXDeviceSubMaster& sub = Sub(2);
    CQZNXDevSubMasterXHeader* header = sub.Header();
    // A text of 0 means that no number is expected. The frame colour is looked for at an exact
    // point, the text colour anywhere in the header.
    struct Case {
        int32_t flags;
        uint8_t level, countdown;
        uint32_t frame, text;
    };
    // The rows go through a plain header with a grey frame, an auto-run one with a red frame and
    // its level in yellow, and two countdowns in blue, the first with the toggle flag as well. A
    // level of 0 without a countdown draws no number.
    const Case cases[] = {
        {0, 0, 0, 0x808080, 0},
        {DEVHEADER_AUTORUN, 100, 0, 0x0000D0, 0x00D0D0},
        {DEVHEADER_TOGGLE | DEVHEADER_COUNTDOWN, 0, 10, 0x808080, 0xFF6000},
        {DEVHEADER_COUNTDOWN, 0, 7, 0x808080, 0xFF6000},
    };
    for (const Case& c : cases) {
        header->SetState(c.flags, c.level, c.countdown);
        header->Update();
        // The frames at the middle of their left edges.
        const int middle = header->GetClientSize().y / 2;
        const wxImage shot = ShotWhen([&](const wxImage& s) {
            const std::string frame = Hex(ui::FromColorRef(c.frame));
            if (PixelAt(s, header, 0, middle) != frame)
                return false;
            // A toggling panel has a second frame inside the first, found two pixels further in.
            if ((c.flags & DEVHEADER_TOGGLE) && PixelAt(s, header, 2, middle) != frame)
                return false;
            return c.text != 0 ? AnyPixel(s, header, c.text, 24) : !AnyPixel(s, header, 0x00D0D0, 24);
        });
        // ShotWhen hands back its last shot even when the time ran out and does not fail by
        // itself. The same conditions are therefore checked again on the shot it returned.
        EXPECT_EQ(PixelAt(shot, header, 0, middle), Hex(ui::FromColorRef(c.frame))) << c.flags;
        if (c.flags & DEVHEADER_TOGGLE) {
            EXPECT_EQ(PixelAt(shot, header, 2, middle), Hex(ui::FromColorRef(c.frame)));
        }
        if (c.text != 0) {
            EXPECT_TRUE(AnyPixel(shot, header, c.text, 24)) << c.flags;
        } else {
            EXPECT_FALSE(AnyPixel(shot, header, 0x00D0D0, 24));
        }
    }
}

TEST_P(DevicePanels, LoaderRefusesWithoutSnapsAndPlacesItselfAbovePanel)
{
    // No snaps in the show: the list is empty and OK refuses.
    CDeviceSubMLoader loader(*host);
    // These fields are set before the window is created, because the title and the position are
    // worked out from them: index 4 gives "( 5 )" in the title.
    loader.requestKind = DEVSUB_SNAP;
    loader.panelIndex = 4;
    loader.placement = panels.frames[4]->GetScreenRect();
    ASSERT_TRUE(loader.CreateFromTemplate(panels.window, pack, IDD_DEVICE_SUBMASTER_LOADER));
    EXPECT_EQ(loader.GetTitle(), "Device SubMaster  ( 5 )  Loader");
    EXPECT_EQ(loader.GetPosition().x, loader.placement.x);
    // GetBottom() is the last row inside the dialog, so one more is the first row below it. A
    // dialog at y 100 with a height of 50 ends at 149, and the panel must start at 150.
    EXPECT_EQ(loader.GetRect().GetBottom() + 1, loader.placement.y);
    loader.RunCommand(ui::IDOK);
    // A refusal leaves the dialog open so that the user can correct the choice. The expected box
    // text holds a backslash and an n where the message breaks its line.
    EXPECT_FALSE(loader.HasEnded());
    EXPECT_EQ(host->boxes, std::vector<std::string>{"box:error:Erreur.\\nObjet invalide."});
}

TEST_P(DevicePanels, PanelMenuDeleteEmptiesTheShowEntryAndTheMoverSlot)
{
    ShowObject& show = console->Show();
    ASSERT_NE(show.deviceSubMasters, nullptr);
    // Set to 0 first, so that the 1 at the end can only come from what follows.
    show.modified.store(0);
    show.deviceSubMasters[3].kind = DEVSUB_SNAP;
    std::strcpy(show.deviceSubMasters[3].snap.name, "Flash");
    show.deviceSubMasters[3].snap.count = 1;
    // Changing the show's entries does not touch the panels by itself. They take their entries on
    // when this is called.
    LoadDeviceSubMasterPanels(*host, panels.frames);
    EXPECT_FALSE(Sub(3).Empty());
    EXPECT_EQ(Sub(3).TipText(), "Flash");
    EXPECT_TRUE(Sub(0).Empty());
    // "Delete" empties the entry in the show as well as the panel and marks the show as modified.
    // "Clear", tested further down, empties the panel and leaves the show's entry alone.
    Sub(3).RunMenuCommand(ID_DEVSUB_DELETE);
    EXPECT_TRUE(Sub(3).Empty());
    EXPECT_EQ(show.deviceSubMasters[3].kind, 0);
    EXPECT_EQ(show.deviceSubMasters[3].snap.name[0], '\0');
    EXPECT_EQ(show.modified.load(), 1);
}

// gtest gathers the tests of a suite before it pairs them with the values, so the DevicePanels
// tests that stand further down run in each size class too.
INSTANTIATE_TEST_SUITE_P(EveryClass, DevicePanels, ::testing::ValuesIn(kPackCases),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return PackCaseName(info.param); });

}  // namespace

namespace {

// A snap of two outputs of universe 0: addresses 1 and 2 at 255 and 128.
DeviceSubMasterEntry FlashEntry(int32_t flags, uint16_t delay, uint16_t sustain)
{
    // The braces zero the whole entry, so fields not set here, the universe among them, are 0.
    DeviceSubMasterEntry entry{};
    entry.kind = DEVSUB_SNAP;
    entry.flags = flags;
    entry.snap.channel = 1;
    std::strcpy(entry.snap.name, "Flash");
    entry.snap.count = 2;
    // These are the same numbers that Override() takes: the value 255 is read back at Override(1)
    // and 128 at Override(2).
    entry.snap.addresses[0] = 1;
    entry.snap.addresses[1] = 2;
    entry.snap.values[0] = 255;
    entry.snap.values[1] = 128;
    entry.snap.delay = delay;
    entry.snap.sustain = sustain;
    return entry;
}

// Adds the running playback threads to the panels. From here on the store is shared with another
// thread: the override tables are read under the transport guard, and the mover masks through
// load().
class DevicePanelRuns : public DevicePanels {
protected:
    // The playback tick runs on its own thread all along, as in the console.
    void SetUp() override
    {
        DevicePanels::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(console->StartThreads());
    }
    void TearDown() override
    {
        // The console is null when SetUp did not get as far as making it. The threads stop before
        // the base class takes the panels and the console apart, so no tick meets a console that
        // is going away.
        if (console)
            console->StopThreads();
        DevicePanels::TearDown();
    }
    // The snap override at output address, read between ticks: the level, or -1 while unflagged.
    int Override(int address)
    {
        // The guard is held over both reads, so the flag and the level belong to the same tick.
        // The -1 keeps a freed output apart from one that is held at level 0.
        TransportAccess access(console->Transport().Guard());
        const ConsoleStore& store = console->Store();
        return store.secondOverrideMask[address] ? store.secondOverrideLevels[address] : -1;
    }
    // One half of a click, so that a test can look at the console while the button is down. Each
    // press needs its release, or the simulated button stays down for whatever comes next.
    void Hold(wxWindow* window, bool down)
    {
        const wxRect r = window->GetScreenRect();
        sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        ui::PumpEvents(40);
        down ? sim.MouseDown() : sim.MouseUp();
    }
};

TEST_P(DevicePanelRuns, PressedPanelWritesItsSnapAndReleaseFreesIt)
{
    // Flags of 0 make this a flash panel: it is on as long as the button is pressed. With no delay
    // and no sustain, the release frees the outputs.
    console->Show().deviceSubMasters[0] = FlashEntry(0, 0, 0);
    LoadDeviceSubMasterPanels(*host, panels.frames);
    ASSERT_FALSE(Sub(0).Empty());
    EXPECT_EQ(Sub(0).TipText(), "Flash");
    Hold(Sub(0).Button(), true);
    ASSERT_TRUE(WaitFor([&] { return Override(1) == 255 && Override(2) == 128; }));
    ASSERT_TRUE(WaitFor([&] { return Sub(0).Header()->Level() == 100; }));
    const wxImage lit = ShotWhen([&](const wxImage& s) { return AnyPixel(s, Sub(0).Header(), DEVHEADER_TEXT, 24); });
    EXPECT_TRUE(AnyPixel(lit, Sub(0).Header(), DEVHEADER_TEXT, 24));
    Hold(Sub(0).Button(), false);
    ASSERT_TRUE(WaitFor([&] { return Override(1) == -1 && Override(2) == -1; }));
    ASSERT_TRUE(WaitFor([&] { return Sub(0).Header()->Level() == 0; }));
    // Output 3 lies right after the snap's two addresses and must not have been touched.
    EXPECT_EQ(Override(3), -1);
}

TEST_P(DevicePanelRuns, ClearWhileHeldFreesTheOutputs)
{
    // In toggle mode one whole click leaves the panel on after the button is up, so "Clear" meets
    // a run that is still writing.
    console->Show().deviceSubMasters[5] = FlashEntry(DEVSUB_TOGGLE, 0, 0);
    LoadDeviceSubMasterPanels(*host, panels.frames);
    Click(Sub(5).Button());
    ASSERT_TRUE(WaitFor([&] { return Override(1) == 255; }));
    Sub(5).RunMenuCommand(ID_DEVSUB_CLEAR);
    // Read without waiting: the outputs have to be free by the time the command returns, not at
    // some later tick.
    EXPECT_EQ(Override(1), -1);
    EXPECT_EQ(Override(2), -1);
    EXPECT_TRUE(Sub(5).Empty());
    // The show keeps its entry: a reload plays it again.
    EXPECT_EQ(console->Show().deviceSubMasters[5].kind, DEVSUB_SNAP);
}

TEST_P(DevicePanelRuns, DamagedEntriesApplyNothing)
{
    // The entries are auto-run, so a damaged one that got through would start on loading, even
    // before the click below.
    DeviceSubMasterEntry damaged[4] = {FlashEntry(DEVSUB_AUTORUN, 0, 5), FlashEntry(DEVSUB_AUTORUN, 0, 5),
                                       FlashEntry(DEVSUB_AUTORUN, 0, 5), FlashEntry(DEVSUB_AUTORUN, 0, 5)};
    // A snap holds at most 8 outputs, so a count of 9 would read past its arrays.
    damaged[0].snap.count = 9;
    damaged[1].snap.universe = 5;
    // The second address lies beyond the 512 outputs of a universe, while the first is valid: one
    // bad address is enough to refuse the entire snap.
    damaged[2].snap.addresses[1] = 600;
    // Fills the name to its last byte and leaves no terminator, so reading it as a C string would
    // run past the field.
    std::memset(damaged[3].snap.name, 'x', sizeof damaged[3].snap.name);
    for (int i = 0; i < 4; ++i)
        console->Show().deviceSubMasters[i] = damaged[i];
    LoadDeviceSubMasterPanels(*host, panels.frames);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Sub(i).Empty()) << i;
        Click(Sub(i).Button());
    }
    // Long enough for a step of every run, had one been armed.
    const int64_t until = console->SnapClock().NowMs() + 3 * DeviceSnapClock::STEP_MS;
    ASSERT_TRUE(WaitFor([&] { return console->SnapClock().NowMs() >= until; }));
    TransportAccess access(console->Transport().Guard());
    // The whole mask is looked through and not just addresses 1 and 2, because a damaged entry
    // could have written anywhere.
    for (uint8_t flag : console->Store().secondOverrideMask)
        ASSERT_EQ(flag, 0);
}

// The panels go while all 16 run (auto-run, long sustain) and the tick goes on: no step may run
// into a freed panel (the thread check's fixture).
TEST_P(DevicePanelRuns, PanelsDestroyedDuringSixteenRuns)
{
    // A sustain of 50 keeps the runs going well past the moment the panels are destroyed. They
    // share addresses 1 and 2, so the wait below shows that at least one of them is writing.
    for (int i = 0; i < 16; ++i)
        console->Show().deviceSubMasters[i] = FlashEntry(DEVSUB_AUTORUN, 2, 50);
    LoadDeviceSubMasterPanels(*host, panels.frames);
    ASSERT_TRUE(WaitFor([&] { return Override(1) == 255; }));
    // The threads are left running on purpose. TearDown calls Destroy() a second time, so it has
    // to bear being called on panels that are already gone.
    panels.Destroy();
    ui::PumpEvents(50);
    EXPECT_EQ(Override(1), -1);
    for (int i = 0; i < 16; ++i) {
        // The clock must have let go of each slot. A run left behind would be stepped for a panel
        // that no longer exists.
        EXPECT_EQ(console->SnapClock().RunOf(i), nullptr) << i;
    }
}

// Presses and releases from the panel's own handler against the tick and the run clock.
TEST_P(DevicePanelRuns, ThousandPressesAgainstTheTick)
{
    console->Show().deviceSubMasters[0] = FlashEntry(0, 0, 0);
    LoadDeviceSubMasterPanels(*host, panels.frames);
    for (int i = 0; i < 1000; ++i) {
        // The handler is called directly, without the mouse and without waiting, so presses and
        // releases fall before, between and during ticks in changing order.
        Sub(0).OnConsoleCommand(MASTER_CMD_LATCHED, 0);
        Sub(0).OnConsoleCommand(MASTER_CMD_RELEASED, 0);
        // Events are handled at every fiftieth pass, 20 times in all, so that waiting messages are
        // mixed in between the presses too.
        if (i % 50 == 0)
            ui::PumpEvents(1);
    }
    // The last command was a release, so the run has to come to rest. An override still set
    // afterwards would be an output stuck on.
    ASSERT_TRUE(WaitFor([&] { return !console->SnapClock().Armed(0); }));
    EXPECT_EQ(Override(1), -1);
}

// The runs do not differ by class: one class is enough.
INSTANTIATE_TEST_SUITE_P(OneClass, DevicePanelRuns, ::testing::Values(kPackCases[0]),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return PackCaseName(info.param); });

}  // namespace

#include "console/views/devicecues/SnapTableDialog.h"

namespace {

// A Spot on channel 2 at outputs 11-14 (addresses 10-13): Dimmer, Pan, Tilt, Gobo; in the show
// and installed live.
void InstallSpot(HeadlessConsole& console)
{
    // Channel numbers start at 1 and the records at 0, so channel 2 is record 1. The device goes
    // both into the show, which the dialogs are given, and into the live store.
    ShowDeviceRecord& device = console.Show().devices[1];
    device.channel = 2;
    device.universe = 0;
    const uint8_t kinds[4] = {2, 48, 50, 23};
    const char* names[4] = {"Dimmer", "Pan", "Tilt", "Gobo"};
    device.deviceTemplate.parameterCount = 4;
    LiveDeviceRecord& live = console.Store().devices[1];
    live.channel = 2;
    live.universe = 0;
    live.parameterCount = 4;
    // Each parameter gets the next address: Dimmer 10, Pan 11, Tilt 12, Gobo 13. The tests below
    // rely on these numbers.
    for (int k = 0; k < 4; ++k) {
        device.deviceTemplate.parameters[k].kind = kinds[k];
        std::strcpy(device.deviceTemplate.parameters[k].name, names[k]);
        device.addresses[k] = uint16_t(10 + k);
        live.parameters[k] = device.deviceTemplate.parameters[k];
        live.addresses[k] = uint16_t(10 + k);
    }
}

class SnapEditor : public DevicePanelRuns {
protected:
    void SetUp() override
    {
        DevicePanelRuns::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NE(console->Show().devices, nullptr);
        ASSERT_NE(console->Show().snaps, nullptr);
        InstallSpot(*console);
        // A zeroed record with just the channel set opens the editor on the tables of channel 2.
        DeviceSnapRecord templateRecord{};
        templateRecord.channel = 2;
        // Made with new and ended with Destroy(), as wx windows are, so the tests can close it at
        // any moment, even with a button held.
        editor = new CSnapTableDialog(*host, templateRecord, &console->Show().devices[1]);
        ASSERT_TRUE(editor->CreateFromTemplate(panels.window, pack, IDD_SNAP_TABLE));
        editor->Show();
        ui::PumpEvents(50);
    }
    void TearDown() override
    {
        // The editor is a child of the panels' window, so it goes before the base class destroys
        // that window. The pointer is null when SetUp returned early or when a test closed the
        // editor itself.
        if (editor != nullptr)
            editor->Destroy();
        ui::PumpEvents(20);
        DevicePanelRuns::TearDown();
    }
    // ChangeValue() sets the text without sending a text event, unlike SetValue().
    void TypeValue(int id, const char* text) { editor->Control<wxTextCtrl>(id)->ChangeValue(text); }
    void ChooseParameter(int k)
    {
        // Setting the selection from code sends no event, so the handler is called by hand as a
        // user's choice would do.
        editor->Control<wxComboBox>(IDC_SNAP_PARAMETERS)->SetSelection(k);
        editor->SelectParameter();
    }
    CSnapTableDialog* editor = nullptr;
};

TEST_P(SnapEditor, EmptyShowOpensNewAndNinthSnapIsRefused)
{
    EXPECT_EQ(editor->GetTitle(), "Snap Table Editor    -    ( Current Channel  2 )");
    EXPECT_EQ(editor->Control<wxComboBox>(IDC_SNAP_PARAMETERS)->GetCount(), 4u);
    EXPECT_EQ(editor->Control(IDC_SNAP_CHANNEL)->GetLabel(), "Channel 2");
    // Parameter 3 is the Gobo at address 13. The same parameter and value are added eight times,
    // so repeats count as snaps of their own.
    ChooseParameter(3);
    TypeValue(IDC_SNAP_VALUE, "40");
    for (int i = 0; i < 8; ++i)
        editor->AddSnap();
    EXPECT_TRUE(host->boxes.empty());
    editor->AddSnap();
    EXPECT_EQ(host->boxes, std::vector<std::string>{"box:warn:\\nLimite des snaps atteinte  ( 8 )"});
    // The refused ninth snap must leave the count at 8 and the last entry as it was.
    EXPECT_EQ(editor->Working().count, 8);
    EXPECT_EQ(editor->Working().addresses[7], 13);
    EXPECT_EQ(editor->Working().values[7], 40);
    EXPECT_EQ(editor->Control<wxListBox>(IDC_SNAP_SNAPS)->GetCount(), 8u);
}

TEST_P(SnapEditor, CheckHeldWritesTheFrameAndClosingReleasesIt)
{
    ChooseParameter(3);
    TypeValue(IDC_SNAP_VALUE, "40");
    editor->AddSnap();
    TypeValue(IDC_SNAP_NAME, "Auto");
    editor->AddTable();
    ASSERT_EQ(console->Show().snapCount, 1);
    EXPECT_STREQ(console->Show().snaps[0].name, "Auto");
    Hold(editor->CheckButton(), true);
    ASSERT_TRUE(WaitFor([&] { return Override(13) == 40; }));
    EXPECT_TRUE(editor->CheckHeld());
    // Closed with the button still down: the outputs are freed.
    editor->Destroy();
    // Cleared so that TearDown does not destroy the editor a second time.
    editor = nullptr;
    ui::PumpEvents(20);
    // The release comes after the editor is gone, so closing it is what freed the output. It is
    // still sent, to leave no button down for the next test.
    sim.MouseUp();
    EXPECT_EQ(Override(13), -1);
}

TEST_P(SnapEditor, FullTableRefusesAnotherAndDeletingTheLastZeroesIt)
{
    ShowObject& show = console->Show();
    for (int i = 0; i < SNAP_TABLE_CAPACITY; ++i) {
        // Each record is zeroed before it is filled, so nothing but the channel and the name
        // differs from an empty one. The names run from S0 to S1023.
        show.snaps[i] = DeviceSnapRecord{};
        show.snaps[i].channel = 2;
        std::snprintf(show.snaps[i].name, sizeof show.snaps[i].name, "S%d", i);
    }
    show.snapCount = SNAP_TABLE_CAPACITY;
    // Opened again over the full table.
    editor->Destroy();
    ui::PumpEvents(20);
    DeviceSnapRecord templateRecord{};
    templateRecord.channel = 2;
    // The first editor was opened on an empty show. A new one is needed for its list to hold the
    // full table, and since each record is for channel 2, each is listed.
    editor = new CSnapTableDialog(*host, templateRecord, &show.devices[1]);
    ASSERT_TRUE(editor->CreateFromTemplate(panels.window, pack, IDD_SNAP_TABLE));
    ASSERT_EQ(editor->Control<wxListBox>(IDC_SNAP_TABLES)->GetCount(), unsigned(SNAP_TABLE_CAPACITY));
    TypeValue(IDC_SNAP_NAME, "One more");
    editor->AddTable();
    EXPECT_EQ(host->boxes, std::vector<std::string>{"box:error:Erreur.\\nAjout de Device Snap Table."});
    EXPECT_EQ(show.snapCount, SNAP_TABLE_CAPACITY);
    // The last entry has none after it to move down, so this shows whether the slot left at the
    // end is wiped.
    editor->Control<wxListBox>(IDC_SNAP_TABLES)->SetSelection(SNAP_TABLE_CAPACITY - 1);
    editor->DeleteTable();
    EXPECT_EQ(show.snapCount, SNAP_TABLE_CAPACITY - 1);
    EXPECT_EQ(editor->Control<wxListBox>(IDC_SNAP_TABLES)->GetCount(), unsigned(SNAP_TABLE_CAPACITY - 1));
    const DeviceSnapRecord zero{};
    // Compares the whole record, so a name or value left behind the lowered count would be found.
    // The check below makes sure its neighbour was not touched.
    EXPECT_EQ(std::memcmp(&show.snaps[SNAP_TABLE_CAPACITY - 1], &zero, sizeof zero), 0);
    EXPECT_STREQ(show.snaps[SNAP_TABLE_CAPACITY - 2].name, "S1022");
}

INSTANTIATE_TEST_SUITE_P(EveryClass, SnapEditor, ::testing::ValuesIn(kPackCases),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return PackCaseName(info.param); });

}  // namespace

namespace {

// Move "Circle" on the Spot (40 points, 4.0 s) held by submaster entry 1.
class MoverPanel : public DevicePanelRuns {
protected:
    void SetUp() override
    {
        DevicePanelRuns::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ShowObject& show = console->Show();
        ASSERT_NE(show.moveTables, nullptr);
        // The Spot comes first: the move and the entry below refer to its channel 2 and to its
        // addresses 10 to 12.
        InstallSpot(*console);
        MoveTableRecord& circle = show.moveTables[0];
        circle = MoveTableRecord{};
        circle.channel = 2;
        std::strcpy(circle.name, "Circle");
        circle.time = 40;
        circle.pointCount = 40;
        // Pan climbs from 0 to 234 in steps of 6 while tilt falls from 240 to 6, so no two points
        // are alike.
        for (int p = 0; p < 40; ++p) {
            circle.pan[p] = uint16_t(p * 6);
            circle.tilt[p] = uint16_t(240 - p * 6);
        }
        circle.panAddress = 11;
        circle.tiltAddress = 12;
        show.moveTableCount = 1;
        DeviceSubMasterEntry& entry = show.deviceSubMasters[1];
        entry = DeviceSubMasterEntry{};
        entry.kind = DEVSUB_MOVE;
        entry.allowed = 1;
        // Index 0 is the move just stored. The count of 1 set above is what makes it a move of the
        // show.
        entry.move.moveIndex = 0;
        entry.move.channel = 2;
        entry.move.moveTime = 40;
        entry.move.dimmerAddress = 10;
        entry.move.panAddress = 11;
        entry.move.tiltAddress = 12;
        LoadDeviceSubMasterPanels(*host, panels.frames);
        // The start button shows once the mover has taken the loaded notice. Tests that click it
        // or read the view need that to have happened.
        ASSERT_TRUE(WaitFor([&] { return Mover(1).StartPause()->IsShown(); }));
    }
    // Entry 1 belongs to slot 1, whose bit is 1 << 1, or 2.
    bool Runs() { return (console->Store().moverRunMask.load() & 2) != 0; }
};

TEST_P(MoverPanel, StartPauseRunsAndPausesTheLoadedMove)
{
    CXDeviceMover& mover = Mover(1);
    EXPECT_STREQ(mover.View()->Text(), "4.0");
    EXPECT_EQ(mover.LabelText(), "[2] Circle");
    EXPECT_EQ(mover.View()->State(), MOVERVIEW_LOADED);
    Click(mover.StartPause());
    // The run bit belongs to the core and the state to the view, which follows by notice. Both are
    // awaited, so the checks below do not meet one without the other.
    ASSERT_TRUE(WaitFor([&] { return Runs() && mover.View()->State() == MOVERVIEW_RUNNING; }));
    EXPECT_EQ(mover.StartPause()->StateValue(), 0);
    // The time has moved on from the full 4.0 s, which shows that the ticks drive the view and
    // that it did not just change colour.
    ASSERT_TRUE(WaitFor([&] { return std::strcmp(mover.View()->Text(), "4.0") != 0; }));
    mover.View()->Update();
    // Used twice: as what the shot waits for and as the check on the shot that comes back.
    const auto running = [&](const wxImage& s) {
        return AnyPixel(s, mover.View(), MOVERVIEW_COLOURS[MOVERVIEW_RUNNING], 24);
    };
    EXPECT_TRUE(running(ShotWhen(running)));
    // "Allowed" while running changes nothing.
    const int32_t allow = console->Store().moverAllowMask.load();
    mover.RunMenuCommand(ID_MOVER_ALLOWED);
    EXPECT_EQ(console->Store().moverAllowMask.load(), allow);
    Click(mover.StartPause());
    ASSERT_TRUE(WaitFor([&] { return mover.View()->State() == MOVERVIEW_PAUSED; }));
    EXPECT_NE(console->Store().moverPauseMask.load() & 2, 0);
    // "Stop" without Keep on ending empties the slot: the S-P button goes.
    mover.RunMenuCommand(ID_MOVER_STOP);
    // The run bit has to be clear as soon as the command returns, while the button may go a little
    // later, when the notice arrives.
    EXPECT_FALSE(Runs());
    ASSERT_TRUE(WaitFor([&] { return !mover.StartPause()->IsShown(); }));
    // "Stop" on an idle mover changes nothing.
    const int state = mover.View()->State();
    mover.RunMenuCommand(ID_MOVER_STOP);
    EXPECT_EQ(mover.View()->State(), state);
}

TEST_P(MoverPanel, ActiveOffGivesTheDeviceItsOwnPanAndTilt)
{
    CXDeviceMover& mover = Mover(1);
    EXPECT_TRUE(mover.Active());
    mover.RunMenuCommand(ID_MOVER_ACTIVE);
    EXPECT_FALSE(mover.Active());
    {
        // The block gives the guard back before the next menu command. Outputs 11 and 12 are the
        // Spot's pan and tilt; with the mover inactive their flags are off.
        TransportAccess access(console->Transport().Guard());
        EXPECT_EQ(console->Store().moverMask[11], 0);
        EXPECT_EQ(console->Store().moverMask[12], 0);
    }
    mover.RunMenuCommand(ID_MOVER_ACTIVE);
    EXPECT_TRUE(mover.Active());
    // "Clear" unloads the slot.
    mover.RunMenuCommand(ID_MOVER_CLEAR);
    EXPECT_EQ(console->Store().moverLoadedMask.load() & 2, 0);
    ASSERT_TRUE(WaitFor([&] { return !mover.StartPause()->IsShown(); }));
    EXPECT_EQ(mover.LabelText(), "");
}

INSTANTIATE_TEST_SUITE_P(OneClass, MoverPanel, ::testing::Values(kPackCases[0]),
                         [](const ::testing::TestParamInfo<PackCase>& info) { return PackCaseName(info.param); });

}  // namespace

namespace {

// Fills just the live record, not the show's, with addresses counted up from the first: channel 3
// with kinds 48 and 50 from 30 has pan at 30 and tilt at 31.
void InstallLive(HeadlessConsole& console, int channel, std::initializer_list<uint8_t> kinds, uint16_t firstAddress)
{
    LiveDeviceRecord& live = console.Store().devices[channel - 1];
    live.channel = channel;
    live.universe = 0;
    live.parameterCount = uint8_t(kinds.size());
    int k = 0;
    for (uint8_t kind : kinds) {
        live.parameters[k].kind = kind;
        live.addresses[k] = uint16_t(firstAddress + k);
        ++k;
    }
}

TEST_P(MoverPanel, MoveLoaderRefusesEachFaultAndBuildsTheEntry)
{
    InstallLive(*console, 1, {2, 4, 5, 6}, 0);  // a PAR: dimmer, red, green, blue
    InstallLive(*console, 3, {48, 50}, 30);     // a scanner: pan and tilt, no dimmer
    CDeviceSubMLoader loader(*host);
    loader.requestKind = DEVSUB_MOVE;
    loader.panelIndex = 4;
    loader.placement = panels.frames[4]->GetScreenRect();
    ASSERT_TRUE(loader.CreateFromTemplate(panels.window, pack, IDD_DEVICE_SUBMASTER_LOADER));
    EXPECT_EQ(loader.GetTitle(), "Device SubMaster  ( 5 )  Loader");
    EXPECT_TRUE(loader.ChannelField()->IsShown());
    // A null box means that the loader refuses without a message. The same dialog goes through all
    // the rows, so a refusal must also leave it fit for another try.
    struct Case {
        const char* channel;
        int32_t time;  // -1: the field left as it is
        const char* box;
    };
    // Channels outside 1 to 512 are refused silently. Channel 7 has no device, 1 has no pan and
    // tilt, and 3 has no dimmer. Channel 2 passes those tests and fails on its time: 9:59 is 5990
    // tenths, so 5991 is the first value too long.
    const Case cases[] = {
        {"", -1, nullptr},
        {"0", -1, nullptr},
        {"513", -1, nullptr},
        {"7", -1, "box:error:Erreur.\\nCe circuit n'est pas un Device."},
        {"1", -1, "box:error:\\nPan - Tilt introuvables sur ce Device."},
        {"3", -1, "box:error:Pan - Tilt - Dimmer - Intensity\\nintrouvables sur ce Device."},
        {"2", 5991, "box:warn:\\nTemps Max pour DeviceMover  9:59"},
    };
    for (const Case& c : cases) {
        host->boxes.clear();
        loader.ChannelField()->ChangeValue(c.channel);
        if (c.time >= 0)
            loader.TimeField()->SetValue(c.time);
        loader.RunCommand(ui::IDOK);
        EXPECT_FALSE(loader.HasEnded()) << c.channel;
        EXPECT_EQ(host->boxes, c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{}) << c.channel;
    }
    host->boxes.clear();
    loader.ChannelField()->ChangeValue("2");
    // Emptied to be rid of the 5991 from the last row. With no time given the entry gets 40, the
    // same time as the move "Circle".
    loader.TimeField()->ChangeValue("");
    loader.RunCommand(ui::IDOK);
    EXPECT_TRUE(host->boxes.empty());
    ASSERT_TRUE(loader.HasEnded());
    const DeviceSubMasterEntry& entry = loader.result;
    EXPECT_EQ(entry.kind, DEVSUB_MOVE);
    EXPECT_EQ(entry.move.channel, 2);
    EXPECT_EQ(entry.move.moveTime, 40);
    EXPECT_EQ(entry.move.dimmerAddress, 10);
    EXPECT_EQ(entry.move.dimmerIs16Bit, 0);
    EXPECT_EQ(entry.move.panAddress, 11);
    EXPECT_EQ(entry.move.tiltAddress, 12);
}

}  // namespace

namespace {

// An auto-run snap plays once when the show's panels are loaded: lit, written for its sustain,
// then dark and freed.
TEST_P(DevicePanelRuns, AutoRunSnapPlaysOnceWhenThePanelsAreLoaded)
{
    DeviceSubMasterEntry entry = FlashEntry(DEVSUB_AUTORUN, 0, 5);
    console->Show().deviceSubMasters[1] = entry;
    LoadDeviceSubMasterPanels(*host, panels.frames);
    // Checked straight after loading and without a click: the panel latches itself. The waits
    // below follow the run until the outputs are free and the latch has dropped.
    EXPECT_NE(Sub(1).Button()->Flags() & MASTER_LATCHED, 0);
    ASSERT_TRUE(WaitFor([&] { return Override(1) == 255; }));
    ASSERT_TRUE(WaitFor([&] { return Override(1) == -1; }));
    ASSERT_TRUE(WaitFor([&] { return (Sub(1).Button()->Flags() & MASTER_LATCHED) == 0; }));
    EXPECT_FALSE(console->SnapClock().Armed(1));
    Sub(1).Header()->Update();
    // The frame is a plain line and not blended like text, so its colour must match exactly.
    const auto framed = [&](const wxImage& s) { return AnyPixel(s, Sub(1).Header(), DEVHEADER_AUTORUN_FRAME, 0); };
    EXPECT_TRUE(framed(ShotWhen(framed)));
}

// The two dialogs in each class: every control inside the client area.
TEST_P(DevicePanels, LoaderAndSnapEditorKeepTheirControlsInside)
{
    InstallSpot(*console);
    for (int templateId : {int(IDD_DEVICE_SUBMASTER_LOADER), int(IDD_SNAP_TABLE)}) {
        // Held by the base class, so the same checks serve both dialogs, although each needs its
        // own fields set before it is created.
        std::unique_ptr<CKeysOffDialog> dialog;
        if (templateId == IDD_SNAP_TABLE) {
            DeviceSnapRecord templateRecord{};
            templateRecord.channel = 2;
            dialog = std::make_unique<CSnapTableDialog>(*host, templateRecord, &console->Show().devices[1]);
        } else {
            auto loader = std::make_unique<CDeviceSubMLoader>(*host);
            loader->requestKind = DEVSUB_MOVE;
            loader->placement = panels.frames[8]->GetScreenRect();
            dialog = std::move(loader);
        }
        ASSERT_TRUE(dialog->CreateFromTemplate(panels.window, pack, templateId)) << templateId;
        dialog->Show();
        ui::PumpEvents(30);
        // The rectangles of the children are relative to the client area, so it is taken from 0,0
        // here and not from its place on screen.
        const wxRect client(wxPoint(0, 0), dialog->GetClientSize());
        for (wxWindow* child : dialog->GetChildren())
            if (child->IsShown()) {
                EXPECT_TRUE(client.Contains(child->GetRect())) << templateId << " control " << child->GetId();
            }
        dialog->Hide();
    }
}

}  // namespace

namespace {

// From a thread of its own: the menu's fourth item chosen with the keys once the menu is up. The
// keys go again only if the menu is still up a while after them: sent after it has closed, they
// would reach the window under it (a Return there closes the panels' window).
void ChooseFourthItemWhileOpen(const std::function<bool()>& open, const std::atomic<bool>& done)
{
    // The time limit ends the thread even if the menu never opens; the caller's join() would
    // otherwise wait for ever. The open function is called from this thread while the window's
    // thread works, so it must bear that.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done.load() && std::chrono::steady_clock::now() < deadline) {
        if (!open()) {
            std::this_thread::yield();
            continue;
        }
        // The first Down marks the first item, so four of them reach the fourth and Return chooses
        // it. The timeout keeps a hanging xdotool from holding the thread.
        std::system("timeout 10 xdotool key Down Down Down Down Return 2>/dev/null");
        // Gives the menu up to three seconds to act on the keys, so that a slow close is not taken
        // for lost keys and answered with a second round.
        const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!done.load() && open() && std::chrono::steady_clock::now() < settle)
            std::this_thread::yield();
        if (!open())
            return;
    }
}

// The panel menu by real input: a click on the number, then "Clear" chosen with the keys.
TEST_P(DevicePanelRuns, NumberClickOpensTheMenuAndClearEmptiesThePanel)
{
    console->Show().deviceSubMasters[6] = FlashEntry(DEVSUB_TOGGLE, 0, 0);
    LoadDeviceSubMasterPanels(*host, panels.frames);
    ASSERT_FALSE(Sub(6).Empty());
    CXDeviceSubMaster* sub = &Sub(6);
    std::atomic<bool> done{false};
    // Started before the click, because an open menu can keep this thread busy until it closes,
    // and then nobody would be left to press the keys.
    std::thread keys([&] { ChooseFourthItemWhileOpen([&] { return sub->MenuOpen(); }, done); });
    Click(sub->Number());
    // Kept in a variable and not asserted on the spot: a failed ASSERT returns from the test, and
    // destroying a thread that has not been joined ends the whole program.
    const bool cleared = WaitFor([&] { return sub->Empty(); });
    done.store(true);
    keys.join();
    ASSERT_TRUE(cleared);
    EXPECT_EQ(sub->TipText(), "");
    EXPECT_EQ(console->Show().deviceSubMasters[6].kind, DEVSUB_SNAP);
}

}  // namespace

namespace {

// The mover menu by real input: a click on "mov", then "Clear" chosen with the keys.
TEST_P(MoverPanel, MovClickOpensTheMenuAndClearUnloadsTheSlot)
{
    CXDeviceMover* mover = &Mover(1);
    std::atomic<bool> done{false};
    std::thread keys([&] { ChooseFourthItemWhileOpen([&] { return mover->MenuOpen(); }, done); });
    Click(mover->Label());
    // As with the panel menu, the result is kept until the thread is joined. The bit of value 2 is
    // slot 1, and "Clear" takes it out of the loaded mask.
    const bool cleared = WaitFor([&] { return (console->Store().moverLoadedMask.load() & 2) == 0; });
    done.store(true);
    keys.join();
    ASSERT_TRUE(cleared);
    ASSERT_TRUE(WaitFor([&] { return !mover->StartPause()->IsShown(); }));
}

}  // namespace

namespace {

// "Flash / Toggle" changes the button's mode until the entry is applied again; the show keeps it.
TEST_P(DevicePanelRuns, FlashToggleLastsUntilAReload)
{
    console->Show().deviceSubMasters[2] = FlashEntry(0, 0, 0);
    LoadDeviceSubMasterPanels(*host, panels.frames);
    EXPECT_EQ(Sub(2).Button()->Flags() & MASTER_LATCHING, 0);
    Sub(2).RunMenuCommand(ID_DEVSUB_FLASH_TOGGLE);
    EXPECT_NE(Sub(2).Button()->Flags() & MASTER_LATCHING, 0);
    // The header shows the new mode along with the button, while the show's entry keeps its flags
    // of 0. Loading the panels again therefore brings the flash mode back.
    EXPECT_EQ(Sub(2).Header()->Flags(), DEVHEADER_TOGGLE);
    EXPECT_EQ(console->Show().deviceSubMasters[2].flags, 0);
    LoadDeviceSubMasterPanels(*host, panels.frames);
    EXPECT_EQ(Sub(2).Button()->Flags() & MASTER_LATCHING, 0);
}

}  // namespace
