/*
 * Builds the console's desktop frame on a live display, with a pack's main page inside it, and
 * checks how it looks, what it relays and how it ends. The shared fixture loads a pack, publishes
 * it and fills a DesktopValues, which a test may alter before MakeFrame builds the frame;
 * CreateMainDialog then adds the page. ListenToMainDialog has to come after that, and from then on
 * the messages sent to the page are stored and compared with an expected list. Window work is done
 * in the event loop, so tests pump events between an action and its check. The shutdown tests
 * follow the order of endings through global hooks instead.
 */
#include "console/core/EngineLink.h"
#include "console/core/StartupAbort.h"
#include "console/records/ConsoleMessages.h"
#include "console/desktop/DesktopFrame.h"
#include "console/desktop/QuickHelpPopup.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/prompts/PanelkitLink.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/DialogLook.h"
#include "companions/midiengine/testsupport/JackTestSupport.h"
#include "console/core/MidiPortLines.h"
#include "console/setup/MidiConsoleEndpoint.h"
#include "console/setup/MidiEngineLink.h"
#include "engines/common/TestFolders.h"
#include "platform/MessagePort.h"
#include "platform/PumpedWait.h"

#include "netsvc/testkit/TestNetworkNamespace.h"
#include "platform/PlatformTestSupport.h"
#include "platform/Process.h"
#include "platform/RegistryPath.h"
#include "platform/RegistryStore.h"
#include "screenpack/Facepack.h"
#include "toolshared/InterfaceSettings.h"
#include "screenpack/FacepackIds.h"
#include "screenpack/testsupport/PackCases.h"
#include "ui/TemplatePageProbe.h"
#include "ui/GuiTestMain.h"
#include "ui/ResourceModule.h"
#include "ui/UiThread.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace facepack;

// One message as the main dialog got it. The defaulted comparison covers all three fields, so
// comparing two vectors of these checks the content, the order and the number of messages at once.
struct Message {
    ui::MessageId id;
    uint64_t wParam;
    int64_t lParam;
    bool operator==(const Message&) const = default;
};

// The endings in the order they happened. It is global because the release hook is a plain
// function pointer and can't carry a test object; SetUp empties it.
std::vector<std::string> g_order;
// The main dialog's handle, kept as a handle rather than a pointer so that it can still be looked
// up once the dialog is gone.
ui::WindowHandle g_mainHandle = ui::kNoWindow;

// Release hook for the system-init slot. It looks the main dialog up at the moment of the call: if
// the dialog still exists, a different text is stored and the comparison with the expected order
// fails, so the text itself proves that the dialog ended first.
int RecordRelease(wxWindow*)
{
    g_order.push_back(ui::WindowFromHandle(g_mainHandle) ? "release beside the main dialog" : "release");
    return 1;
}

wxImage GrabScreen()
{
    // The process id in the name keeps test programs running side by side from overwriting each
    // other's picture; later shots of the same process reuse the name.
    std::string file =
        (std::filesystem::temp_directory_path() / ("bv-frame-" + std::to_string(getpid()) + ".png")).string();
    return ui::testing::GrabScreen(file);
}

wxColour PixelAt(const wxImage& image, wxPoint p)
{
    return wxColour(image.GetRed(p.x, p.y), image.GetGreen(p.x, p.y), image.GetBlue(p.x, p.y));
}

// The palette entry holds red in its lowest byte, then green, then blue. An entry of 0x00332211
// would give red 0x11, green 0x22 and blue 0x33.
wxColour FrameColour()
{
    uint32_t c = FramePalette[2];
    return wxColour(c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF);
}

// Fixture for a frame made from one pack. A derived class picks another pack by overriding Pack(),
// which SetUp calls when the object is fully built, so the override takes effect.
class DesktopFrameTest : public ui::testing::GuiTest {
public:
    // The pack (size class) the frame and its main page are made from.
    virtual PackCase Pack() const { return kPackCases[1]; }

protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // A skip inside the base SetUp leaves only that function, so it has to be asked about here
        // before any window or pack work starts.
        if (IsSkipped())
            return;
        // Fills the three id tables as well as the pack. The steps below look up dialogIds, so
        // this has to come first.
        ASSERT_EQ(LoadPackWithIds(pack, Pack().suffix, dialogIds.data(), bitmapIds.data(), iconIds.data()), "");
        ASSERT_EQ(CreateColorBrushes(), 1);
        SetListFontForClass(Pack().sizeClass);
        // Hands over the address of the pack and of the id table's storage. The vector must not be
        // resized while they are set; TearDown takes them back before the pack is unloaded.
        SetDesktopPack(&pack, dialogIds.data());
        desktop.StartOptions = 0;
        desktop.MainIntrfPos = MAIN_POSITION_CENTRED;
        // The error code and the interface type belong to the whole process. Without a reset, a
        // shutdown case that stored 1033 would still be in force for the next test.
        ConsoleEnd().ConsoleErrorCode.store(0);
        TheEngineInterface().CurrentInterfaceType = INTERFACE_VIRTUAL;
        desktop.HelpOpenLastTopic = false;
        std::memset(desktop.LastHelpTopic, 0, sizeof desktop.LastHelpTopic);
        std::snprintf(desktop.HelpFolder, sizeof desktop.HelpFolder, "%s", BREVANTOR_HELP_DIR);
        g_order.clear();
        // An empty slot: no init or release hook is left over from an earlier test.
        SetSystemInitSlot({});
        // The client area takes the main page's size, as the start-up measures it.
        ASSERT_TRUE(ui::testing::MeasureTemplatePage(pack, dialogIds[IDD_MAIN_CONSOLE_ENTRY], pageSize));
        // Starts at 0, 0, so the right and bottom edges equal the page's width and height.
        desktop.MainTemplateRect = {0, 0, pageSize.x, pageSize.y};
    }
    // Runs after a skipped or failed SetUp too, hence the check for a frame. Both references to
    // the main dialog are cleared before the frame is destroyed, so a lookup through them does not
    // find a dialog that is going.
    void TearDown() override
    {
        if (DesktopFrame != nullptr) {
            wxWindow* frame = DesktopFrame;
            DesktopFrame->MainDialog = nullptr;
            MainDialogHandle.store(ui::kNoWindow);
            frame->Destroy();
        }
        // Destroying a top-level window only queues its deletion. Pumping here lets the frame go
        // while the pack it was made from is still loaded.
        ui::PumpEvents(50);
        SetDesktopPack(nullptr, nullptr);
        SetSystemInitSlot({});
        pack.Unload();
    }

    // What the application object would hand the frame.
    DesktopValues desktop;

    // The caller does not delete the frame: wxWidgets frees it after Destroy. The frame works on
    // the fixture's own desktop values, so tests read its changes there, such as MainIntrfPos
    // after a move, and can switch HelpOpenLastTopic while it runs.
    CDesktopFrame* MakeFrame()
    {
        auto* frame = new CDesktopFrame(desktop);
        EXPECT_TRUE(frame->CreateFrame(nullptr));
        ui::PumpEvents(100);
        return frame;
    }
    // Records what the main dialog receives.
    void ListenToMainDialog()
    {
        ASSERT_NE(DesktopMainDialog(), nullptr);
        // The event is not skipped, so it stops at this handler. A recorded quit or minimize
        // command therefore has no further effect in the dialog, and the test can look at the
        // message alone.
        DesktopMainDialog()->Bind(ui::EVT_UI_MESSAGE, [this](ui::UiMessageEvent& e) {
            received.push_back({e.Id(), e.WParam(), e.LParam()});
        });
    }
    // Pumps in slices of 10 and drops the remainder: 300 makes 30 rounds, 25 makes 2, and a value
    // below 10 pumps nothing.
    void Settle(int ms = 300)
    {
        for (int i = 0; i < ms / 10; ++i)
            ui::PumpEvents(10);
    }

    ui::ResourceModule pack;
    // Sized up front because the loader gets a bare pointer to write through; an id it does not
    // fill stays 0.
    std::vector<int32_t> dialogIds = std::vector<int32_t>(kDialogIdTableSize, 0);
    std::vector<int32_t> bitmapIds = std::vector<int32_t>(kBitmapIdTableSize, 0);
    std::vector<int32_t> iconIds = std::vector<int32_t>(kIconIdTableSize, 0);
    wxSize pageSize;
    std::vector<Message> received;
};

// The frame in each size class, made from that class's pack.
class DesktopFrameInEachSize : public DesktopFrameTest, public ::testing::WithParamInterface<PackCase> {
public:
    PackCase Pack() const override { return GetParam(); }
};

// Checks the window's geometry first, then its pixels in two stages: the empty frame, and the
// frame covered by the main page.
TEST_P(DesktopFrameInEachSize, CentredClientHoldsThePlaceholderAtItsSize)
{
    // Colours are compared exactly, which a display with fewer than 24 bits would spoil by
    // rounding.
    if (!ui::testing::ProgramOnPath("import") || wxDisplayDepth() < 24)
        GTEST_SKIP() << "screenshots need ImageMagick's import and a 24-bit display";
    CDesktopFrame* frame = MakeFrame();
    wxSize screen = wxGetDisplaySize();
    EXPECT_EQ(frame->GetClientSize(), pageSize);
    // Centred by the outer size, borders included, while the line above compares the client area
    // alone.
    EXPECT_EQ(frame->GetPosition(), wxPoint((screen.x - frame->GetSize().x) / 2, (screen.y - frame->GetSize().y) / 2));
    EXPECT_FALSE(frame->HasFlag(wxSTAY_ON_TOP));
    EXPECT_EQ(frame->GetTitle(), "Brevantor");
    EXPECT_GT(frame->GlobalCharSize.x, 0);

    // The pixels looked at: the border's top-left corner and the middle of its right side, the
    // middle of the client area, and the top middle of the page. A page larger than the display
    // (the largest class on a small test screen) is looked at where the display shows it.
    wxPoint origin = frame->ClientToScreen(wxPoint(0, 0));
    const wxRect onScreen(wxPoint(0, 0), screen);
    // Takes a point in client coordinates and tells whether the display shows it.
    auto seen = [&](wxPoint p) { return onScreen.Contains(origin + p); };
    const wxPoint corner(1, 1), rightSide(pageSize.x - 4, pageSize.y / 2), middle(pageSize.x / 2, pageSize.y / 2);
    // A page taller than the display starts above it, so origin.y is negative and the point is
    // moved down to stay visible. With origin.y at -24 it becomes 27, which is row 3 of the
    // screen; with an origin at or below the top edge it stays 3.
    const wxPoint topMiddle(pageSize.x / 2, std::max(3, -origin.y + 3));
    ASSERT_TRUE(seen(middle) && seen(topMiddle));

    // Before the main dialog: the frame's border, black inside.
    const wxPoint firstBorder = seen(corner) ? corner : rightSide;
    wxImage shot;
    // Raising and painting happen some time after the call, so the shot is repeated, up to 30
    // times, until the border shows. If neither border point is on the display there is nothing to
    // wait for and the first shot is used.
    for (int attempt = 0; attempt < 30; ++attempt) {
        frame->Raise();
        Settle(50);
        shot = GrabScreen();
        ASSERT_TRUE(shot.IsOk());
        if (!seen(firstBorder) || PixelAt(shot, origin + firstBorder) == FrameColour())
            break;
    }
    for (wxPoint border : {corner, rightSide})
        if (seen(border)) {
            EXPECT_EQ(PixelAt(shot, origin + border), FrameColour()) << border.x << "," << border.y;
        }
    EXPECT_EQ(PixelAt(shot, origin + middle), *wxBLACK);

    ASSERT_EQ(CreateMainDialog(), 1);
    ASSERT_NE(DesktopMainDialog(), nullptr);
    EXPECT_EQ(DesktopMainDialog()->GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(DesktopMainDialog()->GetSize(), pageSize);
    // The page's own background is the reference, so the check holds for whatever colour the pack
    // gives it.
    wxColour ground = DesktopMainDialog()->GetBackgroundColour();
    for (int attempt = 0; attempt < 30; ++attempt) {
        frame->Raise();
        Settle(50);
        shot = GrabScreen();
        if (PixelAt(shot, origin + topMiddle) == ground)
            break;
    }
    // The page now covers the whole client area, so the corner that showed the border a moment ago
    // must show the page's ground.
    if (seen(corner)) {
        EXPECT_EQ(PixelAt(shot, origin + corner), ground);
    }
    EXPECT_EQ(PixelAt(shot, origin + topMiddle), ground);
}

TEST_P(DesktopFrameInEachSize, FullScreenOptionCoversTheScreenOnTop)
{
    // Set before MakeFrame, as the frame is sized and given its on-top flag while it is created.
    desktop.StartOptions = START_OPTION_FULL_SCREEN;
    CDesktopFrame* frame = MakeFrame();
    EXPECT_EQ(frame->GetRect(), wxRect(wxPoint(0, 0), wxGetDisplaySize()));
    EXPECT_TRUE(frame->HasFlag(wxSTAY_ON_TOP));
    ASSERT_EQ(CreateMainDialog(), 1);
    wxSize client = frame->GetClientSize();
    EXPECT_EQ(DesktopMainDialog()->GetSize(), pageSize);
    // The page keeps its size and the spare room is halved. A client area of 1920 by 1080 and a
    // page of 1024 by 768 would put it at 448, 156.
    EXPECT_EQ(DesktopMainDialog()->GetPosition(), wxPoint((client.x - pageSize.x) / 2, (client.y - pageSize.y) / 2));
}

// Runs both tests of the suite once for each entry of kPackCases and names the runs after the
// pack.
INSTANTIATE_TEST_SUITE_P(Packs, DesktopFrameInEachSize, ::testing::ValuesIn(kPackCases),
                         [](const auto& info) { return PackCaseName(info.param); });

TEST_F(DesktopFrameTest, SavedPositionPlacesTheMainDialog)
{
    // Full screen gives the frame room around the page, so a saved place can differ from the
    // centre.
    desktop.StartOptions = START_OPTION_FULL_SCREEN;
    desktop.MainIntrfPos = PackMainPosition(12, 34);
    MakeFrame();
    ASSERT_EQ(CreateMainDialog(), 1);
    EXPECT_EQ(DesktopMainDialog()->GetPosition(), wxPoint(12, 34));
}

// A modal box's mask layer (Panelkit's, through the console's link) follows the frame when it moves
// and goes with the frame.
TEST_F(DesktopFrameTest, ABoxsMaskLayerFollowsTheFrameAndGoesWithIt)
{
    std::string error;
    ASSERT_TRUE(LoadPanelkit(ui::testing::LibraryDir() + "/libPanelkit.so", &error)) << error;
    // Unloads the library on every way out of the test, including an assertion that returns early.
    struct Unload {
        ~Unload() { UnloadPanelkit(); }
    } unload;
    CDesktopFrame* frame = MakeFrame();
    const ui::WindowHandle mask = PanelkitCreateMaskLayer(ui::HandleOf(frame), 128);
    ASSERT_NE(mask, ui::kNoWindow);
    Settle(100);
    const wxPoint before = frame->GetPosition();
    frame->Move(before + wxPoint(-40, 30));
    wxPoint expected;
    // The window manager moves the frame in its own time and may choose another spot than the one
    // asked for. The target is therefore read again in each round, and the mask is looked up by
    // handle because it may have gone.
    for (int i = 0; i < 100; ++i) {
        Settle(20);
        expected = frame->ClientToScreen(wxPoint(0, 0));
        if (ui::WindowFromHandle(mask) && ui::WindowFromHandle(mask)->GetPosition() == expected)
            break;
    }
    ASSERT_NE(ui::WindowFromHandle(mask), nullptr);
    EXPECT_NE(expected, before);
    EXPECT_EQ(ui::WindowFromHandle(mask)->GetPosition(), expected);

    // Taken before Destroy, since the frame pointer must not be used once the deletion has run;
    // the handle can still be asked whether its window lives.
    ui::WindowHandle self = ui::HandleOf(frame);
    frame->Destroy();
    for (int i = 0; i < 100 && (ui::IsWindowAlive(self) || ui::IsWindowAlive(mask)); ++i)
        Settle(20);
    EXPECT_FALSE(ui::IsWindowAlive(mask));
}

TEST_F(DesktopFrameTest, CloseBoxAsksTheMainDialogToQuitOnceAndNotDuringAQuit)
{
    CDesktopFrame* frame = MakeFrame();
    ASSERT_EQ(CreateMainDialog(), 1);
    ListenToMainDialog();
    frame->Close();  // the close box
    Settle();
    // The frame turns the close into a request and stays open. The listener swallows that request,
    // so no quit starts by itself and the flag has to be set by hand for the second half.
    EXPECT_EQ(received, (std::vector<Message>{{WM_CONSOLE_COMMAND, CONSOLE_CMD_QUIT, 0}}));
    EXPECT_NE(DesktopFrame, nullptr);
    frame->QuitInProgress.store(true);
    frame->Close();
    Settle();
    // The count is still 1: with a quit in progress a second close sends nothing.
    EXPECT_EQ(received.size(), 1u);

    // Iconify and restore tell the main dialog.
    received.clear();
    frame->OnSysCommand(SC_MINIMIZE);
    Settle();
    frame->OnSysCommand(SC_RESTORE);
    Settle();
    // The window manager may cause further state messages in between, so the first and the last
    // are compared rather than the whole list: 1 for minimized, 0 for restored.
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received.front(), (Message{WM_CONSOLE_COMMAND, CONSOLE_CMD_MINIMIZE_STATE, 1}));
    EXPECT_EQ(received.back(), (Message{WM_CONSOLE_COMMAND, CONSOLE_CMD_MINIMIZE_STATE, 0}));
}

// The frame changes the number of a MIDI input to the relay number and passes its data on
// untouched. Power and device events arrive as console commands, with the event or the interface
// kind in the last field.
TEST_F(DesktopFrameTest, MidiInputAndPowerEventsAreRelayedToTheMainDialog)
{
    CDesktopFrame* frame = MakeFrame();
    ASSERT_EQ(CreateMainDialog(), 1);
    ListenToMainDialog();
    ui::WindowHandle self = ui::HandleOf(frame);
    // The MIDI engine's input as the console's endpoint hands it to the frame (the whole path from
    // Notepump is the next test).
    ui::PostUiMessage(self, WM_MIDI_ENGINE, MIDIMSG_SHORT_IN, 0x7F3C90);
    Settle();
    ui::PostUiMessage(self, WM_MIDI_ENGINE, 0x401, 0x1234);  // not an input: ignored
    Settle();
    frame->OnPowerBroadcast(POWER_EVENT_SUSPEND);
    frame->OnDeviceChange(false);
    frame->OnDeviceChange(true);
    Settle();
    EXPECT_EQ(received, (std::vector<Message>{
                            {WM_MIDI_ENGINE, MIDIMSG_SHORT_IN_RELAY, 0x7F3C90},
                            {WM_CONSOLE_COMMAND, CONSOLE_CMD_POWER_STATUS, POWER_EVENT_SUSPEND},
                            {WM_CONSOLE_COMMAND, CONSOLE_CMD_DMX_INTERFACE_LOST, INTERFACE_USB},
                            {WM_CONSOLE_COMMAND, CONSOLE_CMD_DMX_INTERFACE_BACK, INTERFACE_USB},
                        }));
}

// Given to the engine link for its boxes, so that a failing start answers 0 at once and does not
// halt the test behind a window.
int NoBox(const char*)
{
    return 0;
}
int NoStop()
{
    return 0;
}

// A note played into the MIDI engine (Notepump on a dummy JACK server) reaches the main page
// through the frame as the relayed input.
TEST_F(DesktopFrameTest, ANoteIntoTheMidiEngineReachesTheMainPageRelayed)
{
    if (!ui::testing::ProgramOnPath("jackd"))
        GTEST_SKIP() << "jackd is not installed";
    ASSERT_FALSE(OwnRuntimeFolders().empty());
    // Locals are destroyed in reverse order: the engine link goes first, then the peer, and the
    // server both depend on goes last.
    miditest::JackServer server;
    ASSERT_TRUE(server.Start());
    miditest::JackMidiPeer peer;
    ASSERT_TRUE(peer.Open("keys", {}, {"Keys"}));
    CDesktopFrame* frame = MakeFrame();
    ASSERT_EQ(CreateMainDialog(), 1);
    ListenToMainDialog();
    MidiEngineLink link;
    link.SetProgramPath(BuiltProgramFolder() + "/Notepump");
    link.SetBoxes({&NoBox, &NoBox, &NoStop});
    std::string ports = "keys\r\n";
    // The length includes the closing zero byte: "keys" and the line end are 6 characters, so 7 is
    // passed.
    ParseMidiPortLines(ports.c_str(), ports.size() + 1, link.pendingInputs);
    // The endpoint takes a pointer-shaped window, so the numeric handle is widened to pointer size
    // before the cast.
    ASSERT_TRUE(link.StartMidiEngine(reinterpret_cast<ConsoleWindow>(static_cast<uintptr_t>(ui::HandleOf(frame)))));
    ASSERT_EQ(link.Send(MIDICMD_OPEN_INPUTS).result, 1);
    link.Send(MIDICMD_INPUTS_COMPLETE);
    // The ports are joined after the commands return. A note sent before the connection exists
    // would go nowhere, so the test waits for it, for up to 5000 ms.
    ASSERT_TRUE(platform::WaitPumping(5000, [&] { return peer.SourceConnections(0) > 0; }));
    peer.Send(0, {0x90, 0x40, 0x7F});
    for (int i = 0; i < 300 && received.empty(); ++i)
        Settle(10);
    link.StopMidiEngine();
    ConsoleEndpoint().Close();
    // The bytes are packed with the first one lowest: 0x90, 0x40, 0x7F become 0x7F4090, that is
    // note-on, key 64, velocity 127.
    EXPECT_EQ(received, (std::vector<Message>{{WM_MIDI_ENGINE, MIDIMSG_SHORT_IN_RELAY, 0x7F4090}}));
}

// Right click on the frame: its menu; "Move Main Wnd ...", then clicks place the main dialog.
TEST_F(DesktopFrameTest, MoveMainWndPlacesTheMainDialogWhereTheOperatorClicks)
{
    if (!ui::testing::ProgramOnPath("import") || wxDisplayDepth() < 24)
        GTEST_SKIP() << "screenshots need ImageMagick's import and a 24-bit display";
    desktop.StartOptions = START_OPTION_FULL_SCREEN;
    CDesktopFrame* frame = MakeFrame();
    ASSERT_EQ(CreateMainDialog(), 1);
    wxUIActionSimulator sim;
    frame->Raise();
    Settle(200);

    // The system menu by a right click outside the main dialog; the second entry by the keys.
    wxPoint free = frame->ClientToScreen(wxPoint(5, 5));
    if (!ui::testing::ProgramOnPath("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    // The menu holds the keyboard while it is open: the keys come from another program.
    platform::ChildProcess keys;
    // The pauses give the pointer time to arrive and the menu time to open. The first Down lands
    // on the first entry, the second on the one wanted, and Return picks it.
    ASSERT_TRUE(keys.Spawn({"xdotool", "mousemove", std::to_string(free.x), std::to_string(free.y), "sleep", "0.2",
                            "click", "3", "sleep", "0.8", "key", "Down", "Down", "Return"}));
    for (int i = 0; i < 300 && !frame->MoveMode(); ++i)
        ui::PumpEvents(10);
    // Waits for the helper program to end, so that none of its input mixes with the simulated
    // clicks below.
    for (int i = 0; i < 1000 && keys.IsRunning(); ++i)
        ui::PumpEvents(10);
    ASSERT_TRUE(frame->MoveMode()) << "the menu's \"Move Main Wnd ...\" did not start move mode";

    sim.MouseMove(frame->ClientToScreen(wxPoint(40, 30)));
    sim.MouseClick();
    Settle(200);
    EXPECT_FALSE(frame->MoveMode());
    EXPECT_EQ(DesktopMainDialog()->GetPosition(), wxPoint(40, 30));
    // The place is saved with y in the upper 16 bits and x in the lower: 30 * 65536 + 40 =
    // 1966120.
    EXPECT_EQ(desktop.MainIntrfPos, (30 << 16) | 40);

    // The page moved off the frame's corner: the border shows there, the page's ground at its place.
    wxPoint origin = frame->ClientToScreen(wxPoint(0, 0));
    wxColour ground = DesktopMainDialog()->GetBackgroundColour();
    wxImage shot;
    for (int attempt = 0; attempt < 30; ++attempt) {
        Settle(50);
        shot = GrabScreen();
        // The second point lies 2 pixels inside the page, whose corner is now at 40, 30.
        if (PixelAt(shot, origin + wxPoint(1, 1)) == FrameColour() && PixelAt(shot, origin + wxPoint(42, 32)) == ground)
            break;
    }
    EXPECT_EQ(PixelAt(shot, origin + wxPoint(1, 1)), FrameColour());
    EXPECT_EQ(PixelAt(shot, origin + wxPoint(20, 20)), *wxBLACK);
    EXPECT_EQ(PixelAt(shot, origin + wxPoint(42, 32)), ground);

    // With Ctrl held: across only.
    frame->OnSysCommand(IDM_MOVE_MAIN_WND);
    sim.MouseMove(frame->ClientToScreen(wxPoint(70, 90)));
    sim.KeyDown(WXK_CONTROL);
    sim.MouseClick();
    sim.KeyUp(WXK_CONTROL);
    Settle(200);
    // The click was at 70, 90, but only x follows it; y keeps the 30 of the earlier move, in the
    // saved value as well.
    EXPECT_EQ(DesktopMainDialog()->GetPosition(), wxPoint(70, 30));
    EXPECT_EQ(desktop.MainIntrfPos, (30 << 16) | 70);

    // A right click centres it, forgets the place and puts the frame at the screen's origin.
    frame->Move(10, 10);
    frame->OnSysCommand(IDM_MOVE_MAIN_WND);
    sim.MouseMove(frame->ClientToScreen(wxPoint(200, 200)));
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    Settle(200);
    wxSize client = frame->GetClientSize();
    EXPECT_EQ(DesktopMainDialog()->GetPosition(), wxPoint((client.x - pageSize.x) / 2, (client.y - pageSize.y) / 2));
    EXPECT_EQ(desktop.MainIntrfPos, MAIN_POSITION_CENTRED);
    EXPECT_EQ(frame->GetPosition(), wxPoint(0, 0));
    EXPECT_FALSE(frame->MoveMode());
}

// One way for the console to end: the stored error code, and whether the release hook is expected
// to run for it.
struct ShutdownCase {
    const char* name;
    int32_t exitCode;
    bool released;
};

class DesktopFrameShutdown : public DesktopFrameTest, public ::testing::WithParamInterface<ShutdownCase> {};

TEST_P(DesktopFrameShutdown, QuitEndsMainDialogReleaseAndFrameInOrderOnce)
{
    SetSystemInitSlot({nullptr, &RecordRelease});
    CDesktopFrame* frame = MakeFrame();
    ASSERT_EQ(CreateMainDialog(), 1);
    // Has to be set before the quit, because RecordRelease looks this handle up when it is called.
    g_mainHandle = ui::HandleOf(DesktopMainDialog());
    frame->Bind(wxEVT_DESTROY, [frame](wxWindowDestroyEvent& e) {
        // Destroy events of child windows travel up to the frame as well, so the sender is
        // compared to count the frame's own end alone. Skipping the event lets the normal handling
        // go on.
        if (e.GetEventObject() == frame)
            g_order.push_back("frame");
        e.Skip();
    });
    ConsoleEnd().ConsoleErrorCode.store(GetParam().exitCode);
    ui::WindowHandle self = ui::HandleOf(frame);
    ui::PostUiMessage(self, WM_CONSOLE_COMMAND, CONSOLE_CMD_QUIT, 0);
    // Both requests are queued before any event is pumped, so the second is already waiting when
    // the first is handled. If it were acted on, "release" or "frame" could appear twice in the
    // list.
    ui::PostUiMessage(self, WM_CONSOLE_COMMAND, CONSOLE_CMD_QUIT, 0);  // a second quit meanwhile
    for (int i = 0; i < 600 && ui::WindowFromHandle(self) != nullptr; ++i)
        ui::PumpEvents(10);
    // Pumps a little longer after the frame has gone, so that anything still queued can show
    // itself before the checks.
    Settle(100);
    EXPECT_EQ(ui::WindowFromHandle(self), nullptr);
    EXPECT_EQ(DesktopFrame, nullptr);
    EXPECT_EQ(DesktopMainDialog(), nullptr);
    EXPECT_FALSE(ui::IsWindowAlive(g_mainHandle));
    std::vector<std::string> expected;
    // Codes 0 and 1033 expect "release" and then "frame"; codes 1026 and 1031 expect "frame"
    // alone.
    if (GetParam().released)
        expected.push_back("release");
    expected.push_back("frame");
    EXPECT_EQ(g_order, expected);
}

INSTANTIATE_TEST_SUITE_P(ExitCodes, DesktopFrameShutdown,
                         ::testing::Values(ShutdownCase{"NormalQuit", 0, true},
                                           ShutdownCase{"StartFailedEarly", 1026, false},
                                           ShutdownCase{"StartFailedBeforeRecords", 1031, false},
                                           ShutdownCase{"SystemInitFailed", 1033, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The answer the init hook below gives; it is global because the hook is a plain function without
// a place for test data.
int g_initKind = 0;
int InitWithKind(wxWindow*)
{
    return g_initKind;
}

TEST_F(DesktopFrameTest, SystemInitAnswersThePhaseAndTheWatchResult)
{
    MakeFrame();
    // Answers 1 and 2 of the hook come back unchanged and -1 turns into 1. With 0 the interface
    // decides: the virtual one gives 0, while family 6 and an Art-Net adapter that can't be found
    // give 1.
    struct Row {
        int kind;
        int32_t interfaceType;
        int result;
    } rows[] = {
        {0, INTERFACE_VIRTUAL, 0},  {2, INTERFACE_VIRTUAL, 2}, {1, INTERFACE_SACN, 1}, {0, 6, 1},  // an unknown family
        {0, INTERFACE_ARTNET, 1},    // no adapter of the saved address
        {-1, INTERFACE_VIRTUAL, 1},  // the window could not be made
    };
    // No settings folder: the Art-Net adapter cannot be found.
    const char* home = std::getenv("HOME");
    std::string savedHome = home ? home : "";
    for (const Row& row : rows) {
        SCOPED_TRACE("kind " + std::to_string(row.kind) + " family " + std::to_string(row.interfaceType));
        g_initKind = row.kind;
        SetSystemInitSlot({&InitWithKind, nullptr});
        TheEngineInterface().CurrentInterfaceType = row.interfaceType;
        EXPECT_EQ(RunSystemInit(), row.result);
    }
    // The interface type is shared by the whole process, so the last row's value is not left
    // behind.
    TheEngineInterface().CurrentInterfaceType = INTERFACE_VIRTUAL;
}

// The Art-Net family: the adapter ArtNetInit.bin names is watched; its cable pulled twice tells the
// main dialog once, plugged back once more; an adapter no link has fails the start.
TEST_F(DesktopFrameTest, ArtNetAdapterOfTheSettingsIsWatchedFromTheStart)
{
    netsvc::testing::TestNetworkNamespace ns;
    std::string error;
    // Creating a network namespace may need rights the test user lacks, which is a reason to skip
    // and not a failure.
    if (!ns.Create("frame", &error))
        GTEST_SKIP() << "no network namespace: " << error;
    ASSERT_TRUE(ns.AddVethPair("bvf0", "10.77.8.1/24", nullptr, "bvf1", "10.77.8.2/24", &error)) << error;
    // Gives the adapter a fixed hardware address, because the settings file names the adapter by
    // that address and the test has to know it in advance.
    ASSERT_TRUE(ns.Ip({"link", "set", "bvf0", "address", "02:42:be:0b:00:01"}, &error)) << error;
    // The first check expects the link to be up, so the carrier must be there before the watch
    // starts.
    ASSERT_TRUE(ns.WaitForCarrier("bvf0", &error)) << error;
    std::string key;
    ASSERT_TRUE(platform::SplitRegistryPath(USER_MAIN_FOLDER_PATH, key));
    std::string main = platform::test::ScratchFolder() + "/frame-main";
    std::filesystem::create_directories(main + SETTINGS_SUBFOLDER);
    ASSERT_EQ(platform::RegistryStore::CreateKey(platform::RegHive::CurrentUser, key), platform::RegResult::Ok);
    // Points the user's main folder at a scratch folder, so the start reads the ArtNetInit.bin
    // written by this test.
    ASSERT_EQ(platform::RegistryStore::WriteValue(platform::RegHive::CurrentUser, key, USER_MAIN_FOLDER_VALUE,
                                                  platform::RegValue::FromString(main)),
              platform::RegResult::Ok);
    // Writes the settings file for an adapter whose address ends in the given byte: 0x01 is the
    // one created above, 0x77 matches none. An assertion that fails in here leaves the lambda, not
    // the test.
    auto save = [&](uint8_t last) {
        ArtNetInitRecord record = NewArtNetInitRecord();
        record.hardwareAddressLength = 6;
        const uint8_t address[6] = {0x02, 0x42, 0xbe, 0x0b, 0x00, last};
        std::memcpy(record.hardwareAddress, address, 6);
        std::string failure;
        ASSERT_TRUE(WriteArtNetInitFile(main + SETTINGS_SUBFOLDER + "/" + ARTNET_INIT_FILE_NAME, record, failure))
            << failure;
    };
    // Must be set before RunSystemInit, so that the watch it starts looks at the links of the
    // test's own namespace.
    SetArtNetWatchNamespace("/run/netns/" + ns.Name());
    TheEngineInterface().CurrentInterfaceType = INTERFACE_ARTNET;

    CDesktopFrame* frame = MakeFrame();
    save(0x01);
    EXPECT_EQ(RunSystemInit(), 0);
    EXPECT_EQ(frame->LinkWatch().ArtNetAdapterLinkUp.load(), 1);
    ASSERT_EQ(CreateMainDialog(), 1);
    ListenToMainDialog();
    ASSERT_TRUE(ns.Ip({"link", "set", "bvf0", "down"}, &error)) << error;
    Settle(300);
    ASSERT_TRUE(ns.Ip({"link", "set", "bvf0", "down"}, &error)) << error;
    // Both ends of the pair go down, and one of them is told so twice, yet a single lost message
    // may come out.
    ASSERT_TRUE(ns.Ip({"link", "set", "bvf1", "down"}, &error)) << error;
    Settle(500);
    EXPECT_EQ(received,
              (std::vector<Message>{{WM_CONSOLE_COMMAND, CONSOLE_CMD_DMX_INTERFACE_LOST, INTERFACE_ARTNET_ADAPTER}}));
    ASSERT_TRUE(ns.Ip({"link", "set", "bvf1", "up"}, &error)) << error;
    // A veth end has a carrier only while both ends are up, so the adapter is back after this
    // second command, not after the first.
    ASSERT_TRUE(ns.Ip({"link", "set", "bvf0", "up"}, &error)) << error;
    for (int i = 0; i < 100 && received.size() < 2; ++i)
        Settle(20);
    // The loop ends with the second message; this extra time would let a surplus third one arrive
    // and fail the comparison.
    Settle(300);
    EXPECT_EQ(received, (std::vector<Message>{
                            {WM_CONSOLE_COMMAND, CONSOLE_CMD_DMX_INTERFACE_LOST, INTERFACE_ARTNET_ADAPTER},
                            {WM_CONSOLE_COMMAND, CONSOLE_CMD_DMX_INTERFACE_BACK, INTERFACE_ARTNET_ADAPTER},
                        }));
    RunSystemRelease();
    EXPECT_FALSE(frame->LinkWatch().Running());

    // The file is read anew by each init, so rewriting it is enough to make the second start fail.
    save(0x77);  // an adapter no link has
    EXPECT_EQ(RunSystemInit(), 1);
    EXPECT_FALSE(frame->LinkWatch().Running());

    // The watch namespace, the registry key and the folder lie outside the fixture, so they are
    // put back here.
    SetArtNetWatchNamespace({});
    platform::RegistryStore::DeleteKey(platform::RegHive::CurrentUser, "Software\\Kelmarin");
    std::filesystem::remove_all(main);
}

// F1 in a dialog opens its quick-help page in a popup pushed back onto the screen.
TEST_F(DesktopFrameTest, F1OpensTheQuickHelpPageInsideTheScreen)
{
    CDesktopFrame* frame = MakeFrame();
    wxDialog dialog(frame, wxID_ANY, "Calques", wxPoint(100, 100), wxSize(200, 120));
    auto* button = new wxButton(&dialog, wxID_OK, "OK", wxPoint(10, 10));
    SetQuickHelpPage(&dialog, 16);
    dialog.Show();
    Settle(200);
    wxSize screen = wxGetDisplaySize();
    wxUIActionSimulator sim;
    // Only 5 pixels from both edges: a popup opened at the pointer would run off the screen to the
    // right and at the bottom, which forces the correction that is being tested.
    sim.MouseMove(screen.x - 5, screen.y - 5);
    wxFrame* popup = nullptr;
    // F1 with the pointer in the screen's bottom-right corner (pressed again if another test's
    // window took the key).
    for (int attempt = 0; attempt < 5 && popup == nullptr; ++attempt) {
        dialog.Raise();
        button->SetFocus();
        Settle(100);
        sim.Char(WXK_F1);
        for (int i = 0; i < 100 && popup == nullptr; ++i) {
            // The key press hands back no window, so the popup is found by its title among the
            // visible top-level windows.
            ui::PumpEvents(10);
            for (wxWindow* w : wxTopLevelWindows)
                if (w->GetLabel() == "Brevantor - Quick Help" && w->IsShown())
                    popup = dynamic_cast<wxFrame*>(w);
        }
    }
    ASSERT_NE(popup, nullptr) << "no quick-help popup";
    Settle(200);
    wxRect rect = popup->GetRect();
    EXPECT_LE(rect.GetRight(), screen.x - 1);
    EXPECT_LE(rect.GetBottom(), screen.y - 1);
    // Pushed back no further than needed. On a screen 1920 wide, a popup 400 wide may start at
    // 1519 or 1520: this line sets the lower limit and the right-edge check above sets the upper
    // one.
    EXPECT_GE(rect.x, screen.x - rect.width - 1);
    auto* help = dynamic_cast<CQuickHelpPopup*>(popup);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->PageName(), "Layers.html");
    dialog.Destroy();
}

// The windows below the frame (the DMX dialogs) reach its quick help through the route the frame
// installs for its life: their page opens in the popup; once the frame is gone, nothing opens.
TEST_F(DesktopFrameTest, WindowsBelowTheFrameReachItsQuickHelpWhileItLives)
{
    CDesktopFrame* frame = MakeFrame();
    // Creating the frame is enough to install the route; the dialog below does not need to know
    // the frame's class.
    EXPECT_EQ(GetQuickHelpRoute(), &ShowQuickHelp);
    auto* dialog = new wxDialog(frame, wxID_ANY, "DMX Device Setup", wxPoint(100, 100), wxSize(200, 120));
    dialog->Show();
    Settle(100);
    RequestQuickHelp(dialog, 18);
    Settle(200);
    wxFrame* popup = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (w->GetLabel() == "Brevantor - Quick Help" && w->IsShown())
            popup = dynamic_cast<wxFrame*>(w);
    ASSERT_NE(popup, nullptr) << "no quick-help popup";
    auto* help = dynamic_cast<CQuickHelpPopup*>(popup);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->PageName(), "SetupDMX.html");
    dialog->Destroy();
    frame->Destroy();
    Settle(100);
    // Asserted first, so that the empty route is checked when the frame has really gone.
    ASSERT_EQ(DesktopFrame, nullptr);
    EXPECT_EQ(GetQuickHelpRoute(), nullptr);
}

TEST_F(DesktopFrameTest, FullHelpOpensCentredAndReopensTheLastTopic)
{
    CDesktopFrame* frame = MakeFrame();
    ui::WindowHandle self = ui::HandleOf(frame);
    ui::PostUiMessage(self, WM_CONSOLE_COMMAND, CONSOLE_CMD_OPEN_HELP, 0);
    Settle(300);
    ASSERT_NE(frame->Help(), nullptr);
    wxFrame* window = frame->Help()->GetFrame();
    ASSERT_NE(window, nullptr);
    wxRect outer = frame->GetRect(), rect = window->GetRect();
    // A tolerance of 1 pixel, because halving an odd size drops half a pixel.
    EXPECT_NEAR(rect.x + rect.width / 2, outer.x + outer.width / 2, 1);
    EXPECT_NEAR(rect.y + rect.height / 2, outer.y + outer.height / 2, 1);
    wxHtmlWindow* html = frame->Help()->GetHelpWindow()->GetHtmlWindow();
    // The opened page is reported with its location in front, so only the end of the text is
    // compared.
    EXPECT_TRUE(html->GetOpenedPage().EndsWith("MainHdr.html"));
    // The topic is stored as soon as a page is shown, not when the help window closes.
    EXPECT_STREQ(desktop.LastHelpTopic, "MainHdr.html");

    // The operator follows a page; closed and opened again it shows the main page, unless "Help :
    // Open last topic" is on.
    frame->Help()->Display("Patch.html");
    Settle(200);
    EXPECT_STREQ(desktop.LastHelpTopic, "Patch.html");
    window->Close();
    Settle(200);
    ui::PostUiMessage(self, WM_CONSOLE_COMMAND, CONSOLE_CMD_OPEN_HELP, 0);
    Settle(300);
    EXPECT_TRUE(frame->Help()->GetHelpWindow()->GetHtmlWindow()->GetOpenedPage().EndsWith("MainHdr.html"));
    // Reopening showed the main page, so the other topic has to be displayed again before the
    // option is tried; otherwise the last topic would not be Patch.html.
    frame->Help()->Display("Patch.html");
    Settle(200);
    frame->Help()->GetFrame()->Close();
    Settle(200);
    // Changed while the frame lives, which also shows that the option is read at each opening and
    // not once at creation.
    desktop.HelpOpenLastTopic = true;
    ui::PostUiMessage(self, WM_CONSOLE_COMMAND, CONSOLE_CMD_OPEN_HELP, 0);
    Settle(300);
    EXPECT_TRUE(frame->Help()->GetHelpWindow()->GetHtmlWindow()->GetOpenedPage().EndsWith("Patch.html"));
}

// Needs no window and so no fixture. It catches a page named in the table whose file is absent
// from the help folder, and the trace names that page.
TEST(QuickHelpBook, HasOnePageForEveryPageNumber)
{
    for (const char* page : QuickHelpPages) {
        SCOPED_TRACE(page);
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(BREVANTOR_HELP_DIR) / page));
    }
}

}  // namespace
