/*
 * Runs the console's top-level window from creation to exit and connects the interface watchers,
 * the MIDI input and the help to it. CreateFrame publishes the frame, RunSystemInit brings up the
 * interface and its watch, CreateMainDialog places the page, and Shutdown closes the page, runs
 * the release and then closes the frame. Outside events arrive as posted messages and are passed
 * on to the main dialog through its handle. The waits pump messages, so a window may be gone after
 * one; Shutdown and RunSystemInit therefore look the frame up again by handle.
 */
#include "console/desktop/DesktopFrame.h"

#include "console/core/EngineLink.h"
#include "console/core/StartupAbort.h"
#include "console/records/ConsoleMessages.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/desktop/QuickHelpPopup.h"
#include "console/prompts/PanelkitLink.h"
#include "console/screen/ColorBrushTable.h"
#include "console/screen/QuickHelpRoute.h"
#include "console/setup/MidiConsoleEndpoint.h"
#include "platform/PumpedWait.h"
#include "screenpack/FacepackIds.h"
#include "toolshared/InterfaceSettings.h"
#include "ui/ListControls.h"
#include "ui/ResourceModule.h"
#include "ui/TemplateDialog.h"
#include "ui/UiThread.h"

#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

CDesktopFrame* DesktopFrame = nullptr;
std::atomic<ui::WindowHandle> MainDialogHandle{ui::kNoWindow};

namespace {

// The toolkit's help window keeps its own buttons up to date through update-UI events, which the
// application sends only to the windows that ask for them.
void KeepUpdateUiEvents(wxWindow* window)
{
    window->SetExtraStyle(window->GetExtraStyle() | wxWS_EX_PROCESS_UI_UPDATES);
    for (wxWindow* child : window->GetChildren())
        KeepUpdateUiEvents(child);
}

// Frame-private messages: what the watchers hand the frame, as the system's own power and device
// messages reach a window.
constexpr ui::MessageId WM_POWERBROADCAST = 0x0218;
constexpr ui::MessageId WM_DEVICECHANGE = 0x0219;
constexpr uint64_t DBT_DEVICEARRIVAL = 0x8000;
constexpr uint64_t DBT_DEVICEREMOVECOMPLETE = 0x8004;

// The target of WatchPoster's frame messages: set before the poster is installed, and cleared in
// OnDestroyWindow.
std::atomic<ui::WindowHandle> g_frameHandle{ui::kNoWindow};
SystemInitSlot g_systemInit;
const ui::ResourceSource* g_pack = nullptr;
const int32_t* g_dialogIds = nullptr;
std::string g_watchNamespace;
MainDialogFactory g_mainDialogFactory = nullptr;

// The quick help's window type: its size; the position follows the mouse.
constexpr int FULL_HELP_WIDTH = 820;
constexpr int FULL_HELP_HEIGHT = 600;
constexpr const char* HELP_BOOK = "Brevantor.hhp";

// A USB change takes two steps: CONSOLE_CMD_DMX_INTERFACE_BACK becomes WM_DEVICECHANGE with
// DBT_DEVICEARRIVAL here, and OnDeviceChange turns that into the console command again for the
// main dialog.
void WatchPoster(uint32_t subCode, int64_t lParam)
{
    // Power and USB events reach the frame as its system messages; the adapter's link goes to the
    // main dialog directly.
    if (subCode == CONSOLE_CMD_POWER_STATUS)
        ui::PostUiMessage(g_frameHandle.load(), WM_POWERBROADCAST, static_cast<uint64_t>(lParam), 0);
    else if (lParam == INTERFACE_USB)
        ui::PostUiMessage(g_frameHandle.load(), WM_DEVICECHANGE,
                          subCode == CONSOLE_CMD_DMX_INTERFACE_BACK ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, 0);
    else if (ui::WindowHandle main = MainDialogHandle.load(); main != ui::kNoWindow)
        ui::PostUiMessage(main, WM_CONSOLE_COMMAND, subCode, lParam);
}

// The handle is loaded once, so the test and the post use the same value even if another thread
// clears it in between. Without a main dialog the command is dropped.
void PostToMainDialog(uint32_t subCode, int64_t lParam)
{
    if (ui::WindowHandle main = MainDialogHandle.load(); main != ui::kNoWindow)
        ui::PostUiMessage(main, WM_CONSOLE_COMMAND, subCode, lParam);
}

// Other handlers run during this wait, a quit among them. Code after it must not assume that a
// window it held before still exists.
void Wait(int milliseconds)
{
    platform::WaitPumping(milliseconds);
}

// The frame is found through its handle, so a title that comes after the window has gone is
// ignored.
void SetFrameTitle(ConsoleWindow frame, const char* title)
{
    if (auto* window = ui::WindowFromHandle(static_cast<ui::WindowHandle>(reinterpret_cast<uintptr_t>(frame))))
        window->SetLabel(wxString::FromUTF8(title));
}

ConsoleWindow AsConsoleWindow(ui::WindowHandle handle)
{
    return reinterpret_cast<ConsoleWindow>(static_cast<uintptr_t>(handle));
}

// The console's message poster for its windows: a ConsoleWindow is a window handle.
void PostToUiWindow(ConsoleWindow window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    ui::PostUiMessage(static_cast<ui::WindowHandle>(reinterpret_cast<uintptr_t>(window)), message, wParam, lParam);
}

std::string HelpBookPath(const DesktopValues& desktop)
{
    return std::string(desktop.HelpFolder) + "/" + HELP_BOOK;
}

// The quick-help popup of page for caller: the book's page beside the book.
bool OpenQuickHelpPopup(wxWindow* caller, int page, const DesktopValues& desktop)
{
    // The range test comes first because page indexes QuickHelpPages below. Only the book file is
    // looked for here, not the page file itself.
    if (page < 0 || page >= QUICK_HELP_PAGE_COUNT || !std::filesystem::is_regular_file(HelpBookPath(desktop)))
        return false;
    const std::string path = std::string(desktop.HelpFolder) + "/" + QuickHelpPages[static_cast<std::size_t>(page)];
    return CQuickHelpPopup::Open(caller, path) != nullptr;
}

// The busy cursor of the two phases (nested calls keep one).
class BusyCursor {
public:
    BusyCursor() { wxBeginBusyCursor(); }
    ~BusyCursor() { wxEndBusyCursor(); }
};

}  // namespace

bool ExitCodeSkipsRelease(int32_t exitCode)
{
    // Shutdown sorts out 1024 and 1026 before it asks, so from there only the other three codes
    // make a difference.
    switch (exitCode) {
    case 1024:
    case 1026:
    case 1031:
    case 1032:
    case 1036:
        return true;
    default:
        return false;
    }
}

void SetSystemInitSlot(SystemInitSlot slot)
{
    g_systemInit = slot;
}

void SetMainDialogFactory(MainDialogFactory factory)
{
    g_mainDialogFactory = factory;
}

SystemInitSlot CurrentSystemInitSlot()
{
    return g_systemInit;
}

void SetDesktopPack(const ui::ResourceSource* pack, const int32_t* dialogIds)
{
    // Only the pointers are kept: the pack and the table must outlive every window made from them.
    g_pack = pack;
    g_dialogIds = dialogIds;
}

const ui::ResourceSource* DesktopPack()
{
    return g_pack;
}

const int32_t* DesktopDialogIds()
{
    return g_dialogIds;
}

CDesktopFrame::CDesktopFrame(DesktopValues& desktop) : m_desktop(desktop)
{
}

CDesktopFrame::~CDesktopFrame()
{
    // The destroy handling reads the members: it runs now, before they go (the base would send it
    // after).
    SendDestroyEvent();
    // OnDestroyWindow stops the watches too, but it is bound only partway through CreateFrame.
    // These calls also cover a frame whose creation ended before that.
    m_linkWatch.Stop();
    m_usbWatch.Stop();
    m_sleepWatch.Stop();
    SetInterfaceWatchPoster(nullptr);
    // A frame that failed in CreateFrame was never published, so it must leave another frame's
    // pointer and help route alone.
    if (DesktopFrame == this) {
        DesktopFrame = nullptr;
        SetQuickHelpRoute(nullptr);
    }
}

// The order matters: the handlers are bound before OnCreate, so that a failure there still goes
// through OnDestroyWindow, and the frame becomes visible to the rest of the console only after
// OnCreate has succeeded.
bool CDesktopFrame::CreateFrame(wxWindow* parent)
{
    m_style = wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX;
    wxSize screen = wxGetDisplaySize();
    bool fullScreen = (m_desktop.StartOptions & START_OPTION_FULL_SCREEN) != 0;
    if (fullScreen)
        m_style |= wxSTAY_ON_TOP;
    // The frame has no bars: its client area is the whole window the window manager decorates.
    wxSize size = fullScreen ? screen : wxSize(m_desktop.MainTemplateRect.Width(), m_desktop.MainTemplateRect.Height());
    // Centred on the screen: a 1024 x 768 template on a 1920 x 1080 display starts at (448, 156).
    wxPoint at = fullScreen ? wxPoint(0, 0) : wxPoint((screen.x - size.x) / 2, (screen.y - size.y) / 2);
    if (!wxFrame::Create(parent, wxID_ANY, "Brevantor", at, size, m_style))
        return false;
    SetBackgroundColour(*wxBLACK);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(ui::EVT_UI_MESSAGE, &CDesktopFrame::OnUiMessage, this);
    Bind(wxEVT_CLOSE_WINDOW, &CDesktopFrame::OnClose, this);
    Bind(wxEVT_ICONIZE, &CDesktopFrame::OnIconize, this);
    // The frame's ground is one child window under the main dialog: it paints the border and takes
    // the clicks on the frame (and every click while move mode holds the mouse).
    m_backdrop = new wxWindow(this, wxID_ANY, wxPoint(0, 0), GetClientSize(), wxFULL_REPAINT_ON_RESIZE);
    // OnPaint fills the whole area itself, so the system need not erase it first, which would
    // flicker.
    m_backdrop->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_backdrop->Bind(wxEVT_PAINT, &CDesktopFrame::OnPaint, this);
    m_backdrop->Bind(wxEVT_LEFT_DOWN, &CDesktopFrame::OnMouseLeft, this);
    m_backdrop->Bind(wxEVT_RIGHT_DOWN, &CDesktopFrame::OnMouseRight, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (m_backdrop != nullptr) {
            m_backdrop->SetSize(GetClientSize());
            // The border is worked out again for the new size before the repaint, because OnPaint
            // draws from m_dialogFrame as it stands.
            InitDialogFrame(&m_dialogFrame, this, 4, 2);
            m_backdrop->Refresh();
        }
    });
    Bind(wxEVT_MOVE, &CDesktopFrame::OnMove, this);
    Bind(wxEVT_DESTROY, &CDesktopFrame::OnDestroyWindow, this);
    if (!OnCreate()) {
        // Destroy deletes the frame itself, possibly later, so a caller that gets false from here
        // must not delete it again.
        wxFrame::Destroy();
        return false;
    }
    DesktopFrame = this;
    // The console's windows below the frame reach the quick help through it.
    SetQuickHelpRoute(&ShowQuickHelp);
    g_frameHandle.store(ui::HandleOf(this));
    SetInterfaceWatchPoster(&WatchPoster);
    // Sleep and wake are watched for the frame's whole life; without a system bus there is none.
    m_sleepWatch.Start();
    SetDesktopFrame(AsConsoleWindow(ui::HandleOf(this)), &SetFrameTitle);
    // The MIDI engine's input comes to the frame through the console's endpoint.
    if (GetConsoleMessagePoster() == nullptr) {
        // An endpoint poster installed by someone else is kept. m_ownsPoster records which case
        // applies, so that the destroy handling removes only the frame's own.
        SetConsoleMessagePoster(&PostToUiWindow);
        m_ownsPoster = true;
    }
    ConsoleEndpoint().RegisterConsoleWindow(AsConsoleWindow(ui::HandleOf(this)));
    Show();
    // The size passed to Create can include the decorations, which leaves the client area short of
    // the template. The client area is set to the wanted size and the window centred again by its
    // outer size: a 1034 x 800 window on a 1920 x 1080 screen goes to (443, 140).
    if (!fullScreen && GetClientSize() != size) {
        SetClientSize(size);
        wxSize window = GetSize();
        Move((screen.x - window.x) / 2, (screen.y - window.y) / 2);
    }
    return true;
}

bool CDesktopFrame::OnCreate()
{
    if (InitDialogFrame(&m_dialogFrame, this, 4, 2) == 0)
        return false;
    // The run time's random numbers start from the time and where the pointer is.
    wxPoint cursor = wxGetMousePosition();
    auto ticks = static_cast<unsigned>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    std::srand(ticks * static_cast<unsigned>(cursor.y) * static_cast<unsigned>(cursor.x));
    // The remainder is 0 to 239, so between 16 and 255 numbers are thrown away before anyone draws
    // one.
    int skip = std::rand() % 240 + 16;
    for (int i = 0; i < skip; ++i)
        std::rand();
    InitPanelkitBoxes("Brevantor", ui::HandleOf(this), 0xFFFF);
    {
        // The block gives the device context back as soon as the text is measured.
        wxClientDC dc(this);
        dc.SetFont(MakeListFont());
        GlobalCharSize = dc.GetTextExtent("0");
    }
    m_moveMode = 0;
    m_menu = std::make_unique<wxMenu>();
    m_menu->Append(IDM_REFRESH_DISPLAY, "    Refresh Display");
    m_menu->Append(IDM_MOVE_MAIN_WND, "    Move Main Wnd ...");
    return true;
}

void CDesktopFrame::OnDestroyWindow(wxWindowDestroyEvent& event)
{
    event.Skip();
    // Destroy events of child windows travel up to the frame as well. Without this test the first
    // child to go would stop the watches and unregister the frame.
    if (event.GetEventObject() != this)
        return;
    m_linkWatch.Stop();
    m_usbWatch.Stop();
    m_sleepWatch.Stop();
    m_dialogFrame.brush = ui::OwnedBrush();
    m_dialogFrame.thickness = 0;
    // A box's mask layer does not outlive the console's window.
    PanelkitDestroyMaskLayer();
    // Each help controller closes its own window as it goes.
    m_help.reset();
    if (CQuickHelpPopup* popup = CQuickHelpPopup::Shown())
        popup->Destroy();
    g_frameHandle.store(ui::kNoWindow);
    // The endpoint is cleared only if it still names this frame; a window registered since then
    // stays.
    if (ConsoleEndpoint().ConsoleWindowRegistered() == AsConsoleWindow(ui::HandleOf(this)))
        ConsoleEndpoint().RegisterConsoleWindow(nullptr);
    if (m_ownsPoster && GetConsoleMessagePoster() == &PostToUiWindow)
        SetConsoleMessagePoster(nullptr);
    SetDesktopFrame(nullptr, nullptr);
}

// The result set here is what a sender of the message gets back. Messages the frame does not know
// are skipped, so that other handlers can take them.
void CDesktopFrame::OnUiMessage(ui::UiMessageEvent& event)
{
    switch (event.Id()) {
    case WM_CONSOLE_COMMAND:
        event.SetResult(OnConsoleCommand(event.WParam(), event.LParam()));
        return;
    case WM_MIDI_ENGINE:
        event.SetResult(OnMidiEngineMessage(event.WParam(), event.LParam()));
        return;
    case WM_POWERBROADCAST:
        event.SetResult(OnPowerBroadcast(static_cast<int64_t>(event.WParam())));
        return;
    case WM_DEVICECHANGE:
        OnDeviceChange(event.WParam() == DBT_DEVICEARRIVAL);
        event.SetResult(1);
        return;
    default:
        event.Skip();
    }
}

int64_t CDesktopFrame::OnConsoleCommand(uint64_t subCode, int64_t)
{
    if (subCode == CONSOLE_CMD_QUIT) {
        // A dialog's modal loop still on the stack (one ended inside a wait that pumps returns only
        // when that wait does) lives in its owner's frame: the shutdown would destroy it, child of
        // the main dialog, under its own loop. The quit comes back once the last loop has returned.
        if (ui::RunningModalLoops() > 0) {
            // Several quits can arrive while a modal loop runs; the flag lets only the first of
            // them register a callback.
            if (!m_quitAfterModalLoops) {
                m_quitAfterModalLoops = true;
                const ui::WindowHandle self = ui::HandleOf(this);
                // The callback may run after the frame has gone, so it checks the handle before it
                // touches a member. It posts the quit instead of calling Shutdown, and the command
                // then goes through the modal loop test once more.
                ui::WhenNoModalLoop([this, self] {
                    if (ui::WindowFromHandle(self) == nullptr)
                        return;
                    m_quitAfterModalLoops = false;
                    ui::PostUiMessage(self, WM_CONSOLE_COMMAND, CONSOLE_CMD_QUIT, 0);
                });
            }
            return 0;
        }
        Shutdown();
    } else if (subCode == CONSOLE_CMD_OPEN_HELP)
        OpenFullHelp();
    return 0;
}

int64_t CDesktopFrame::OnMidiEngineMessage(uint64_t wParam, int64_t lParam)
{
    // Only short input messages are relayed. The sub-code changes to MIDIMSG_SHORT_IN_RELAY while
    // the data in lParam passes unchanged; anything else is answered with 0 and dropped.
    if (wParam == MIDIMSG_SHORT_IN)
        if (ui::WindowHandle main = MainDialogHandle.load(); main != ui::kNoWindow)
            ui::PostUiMessage(main, WM_MIDI_ENGINE, MIDIMSG_SHORT_IN_RELAY, lParam);
    return 0;
}

int64_t CDesktopFrame::OnPowerBroadcast(int64_t powerEvent)
{
    PostToMainDialog(CONSOLE_CMD_POWER_STATUS, powerEvent);
    return 1;
}

void CDesktopFrame::OnDeviceChange(bool arrival)
{
    PostToMainDialog(arrival ? CONSOLE_CMD_DMX_INTERFACE_BACK : CONSOLE_CMD_DMX_INTERFACE_LOST, INTERFACE_USB);
}

void CDesktopFrame::OnSysCommand(int command)
{
    // The mask clears the low four bits, so 0xF063 counts as SC_CLOSE (0xF060). A new command
    // therefore needs an identifier whose last hex digit is 0, as 0x6010 and 0x6020 have.
    switch (command & 0xFFF0) {
    case IDM_REFRESH_DISPLAY:
        m_backdrop->Refresh();
        m_backdrop->Update();
        if (MainDialog != nullptr) {
            MainDialog->Refresh();
            MainDialog->Update();
        }
        return;
    case IDM_MOVE_MAIN_WND:
        if (MainDialog == nullptr)
            return;
        m_moveMode = 1;
        // The mouse is captured at most once, even when the command is chosen again in move mode,
        // because EndMoveMode releases it once.
        if (!m_backdrop->HasCapture())
            m_backdrop->CaptureMouse();
        m_backdrop->SetCursor(wxCursor(wxCURSOR_SIZING));
        return;
    case SC_CLOSE:
        if (!QuitInProgress.load())
            PostToMainDialog(CONSOLE_CMD_QUIT, 0);
        return;
    case SC_MINIMIZE:
        // Iconize raises an iconize event, and OnIconize posts the state as well, so the main
        // dialog has to accept the same state twice.
        if (MainDialog != nullptr)
            PostToMainDialog(CONSOLE_CMD_MINIMIZE_STATE, 1);
        if (!IsIconized())
            Iconize(true);
        return;
    case SC_RESTORE:
        if (MainDialog != nullptr)
            PostToMainDialog(CONSOLE_CMD_MINIMIZE_STATE, 0);
        if (IsIconized())
            Iconize(false);
        return;
    default:
        return;
    }
}

void CDesktopFrame::OnClose(wxCloseEvent& event)
{
    // Two cases really destroy the window: Shutdown has set m_closing, or the close is forced and
    // cannot be refused. Other closes become a request to the main dialog.
    if (m_closing || !event.CanVeto()) {
        Destroy();
        return;
    }
    // The close box asks the main dialog to quit; the frame goes when Shutdown closes it.
    event.Veto();
    OnSysCommand(SC_CLOSE);
}

void CDesktopFrame::OnIconize(wxIconizeEvent& event)
{
    event.Skip();
    if (MainDialog != nullptr)
        PostToMainDialog(CONSOLE_CMD_MINIMIZE_STATE, event.IsIconized() ? 1 : 0);
}

void CDesktopFrame::OnPaint(wxPaintEvent&)
{
    // The event belongs to the backdrop, not to the frame, so the paint context must be made for
    // the backdrop.
    wxPaintDC dc(m_backdrop);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    PaintDialogFrame(&m_dialogFrame, dc);
}

void CDesktopFrame::RefreshBackdrop()
{
    if (m_backdrop != nullptr)
        m_backdrop->Refresh();
}

void CDesktopFrame::OnMove(wxMoveEvent& event)
{
    event.Skip();
    OnMoving();
}

void CDesktopFrame::OnMoving()
{
    // A modal box's mask layer follows the frame.
    PanelkitMoveMaskLayer();
}

void CDesktopFrame::OnMouseLeft(wxMouseEvent& event)
{
    // The backdrop sits at (0, 0) of the client area, so its mouse positions serve directly as
    // main dialog positions. With the mouse captured, a click outside the frame counts too and can
    // give negative values.
    if (m_moveMode == 1)
        OnLButtonDown(event.GetPosition(), event.ControlDown());
    event.Skip();
}

void CDesktopFrame::OnMouseRight(wxMouseEvent& event)
{
    if (m_moveMode == 1) {
        OnRButtonDown(event.GetPosition());
        event.Skip();
        return;
    }
    // Outside move mode a right click on the frame opens its system menu.
    int command = ui::PopupMenuCommand(m_backdrop, *m_menu, event.GetPosition());
    if (command != 0)
        OnSysCommand(command);
}

void CDesktopFrame::OnLButtonDown(wxPoint point, bool control)
{
    if (m_moveMode != 1)
        return;
    if (MainDialog != nullptr) {
        // Control keeps the height and moves the dialog sideways only: with the dialog at (100,
        // 50), a click at (300, 400) puts it at (300, 50).
        int top = control ? MainDialog->GetPosition().y : point.y;
        MoveMainDialog(point.x, top);
        // The position is read back instead of taken from the click, since MoveMainDialog centres
        // the dialog when both coordinates are negative.
        wxPoint now = MainDialog->GetPosition();
        m_desktop.MainIntrfPos = PackMainPosition(now.x, now.y);
    }
    EndMoveMode();
}

void CDesktopFrame::OnRButtonDown(wxPoint)
{
    if (m_moveMode != 1)
        return;
    if (MainDialog != nullptr) {
        MoveMainDialog(-1, -1);
        // The centred marker is stored in place of the coordinates just reached. The Move after it
        // concerns the frame, which goes to the screen's top-left corner.
        m_desktop.MainIntrfPos = MAIN_POSITION_CENTRED;
        Move(0, 0);
    }
    EndMoveMode();
}

void CDesktopFrame::EndMoveMode()
{
    m_backdrop->SetCursor(wxNullCursor);
    // Releasing a mouse that is not captured is an error in the toolkit, and the capture may have
    // been lost before the click.
    if (m_backdrop->HasCapture())
        m_backdrop->ReleaseMouse();
    m_moveMode = 0;
}

int CDesktopFrame::Shutdown()
{
    // Its waits pump messages, so a second quit may arrive meanwhile: it runs once.
    if (m_shutdownStarted)
        return 0;
    m_shutdownStarted = true;
    // Taken while the frame surely exists; after the waits, this handle is the means to find out
    // whether it still does.
    ui::WindowHandle self = ui::HandleOf(this);
    Wait(200);
    m_menu.reset();
    if (MainDialog != nullptr) {
        // The handle and the pointer are cleared before the page closes, so commands posted while
        // it ends its work no longer go to it.
        MainDialogHandle.store(ui::kNoWindow);
        ui::TemplatePage* page = MainDialog;
        MainDialog = nullptr;
        // Closed first: the page ends its work (its threads) now, before the release below, even
        // when its destruction waits for the end of the pumped wait this shutdown runs in.
        page->Close(true);
        ui::DestroyWindow(page);
    }
    Wait(500);
    int32_t exitCode = ConsoleEnd().ConsoleErrorCode.load();
    // Codes 1024 and 1026 leave out the extra wait as well as the release; the codes in
    // ExitCodeSkipsRelease leave out the release only.
    if (exitCode != 1024 && exitCode != 1026) {
        Wait(250);
        if (!ExitCodeSkipsRelease(exitCode))
            RunSystemRelease();
    }
    Wait(500);
    if (auto* frame = dynamic_cast<CDesktopFrame*>(ui::WindowFromHandle(self))) {
        frame->m_closing = true;
        // The close is queued instead of made here, so the frame is not destroyed while this
        // method and its callers are still running on it. m_closing makes OnClose let it through.
        frame->CallAfter([frame] { frame->Close(true); });
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------

ui::TemplatePage* DesktopMainDialog()
{
    return DesktopFrame != nullptr ? DesktopFrame->MainDialog : nullptr;
}

void MoveMainDialog(int x, int y)
{
    ui::TemplatePage* page = DesktopMainDialog();
    if (page == nullptr)
        return;
    // Only two negative values mean centring: (-5, 10) is used as given. A 1024 x 768 dialog in a
    // 1280 x 800 client area lands at (128, 16).
    if (x < 0 && y < 0) {
        wxSize client = DesktopFrame->GetClientSize();
        wxSize dialog = page->GetSize();
        x = (client.x - dialog.x) / 2;
        y = (client.y - dialog.y) / 2;
    }
    // -1 is a place like any other here, not "keep the current coordinate".
    page->SetSize(x, y, wxDefaultCoord, wxDefaultCoord, wxSIZE_ALLOW_MINUS_ONE | wxSIZE_USE_EXISTING);
    DesktopFrame->RefreshBackdrop();
}

int RunSystemInit()
{
    CDesktopFrame* frame = DesktopFrame;
    if (frame == nullptr)
        return 1;
    ui::WindowHandle self = ui::HandleOf(frame);
    int result = 0;
    {
        // The block ends the busy cursor before the interface watch is started.
        BusyCursor busy;
        if (g_systemInit.initialize != nullptr) {
            int kind = g_systemInit.initialize(frame);
            // A negative kind means no window could be made and ends the start-up step with 1.
            // Kinds 1 and 2 carry on: the watch is still started and the kind is returned
            // afterwards, unless the watch fails, which gives 1.
            if (kind < 0)
                return 1;
            result = kind;
        }
        Wait(500);
        Wait(50);
    }
    // The phase and the waits pump messages, so the frame may have been destroyed; the old pointer
    // must not be used without this lookup.
    frame = dynamic_cast<CDesktopFrame*>(ui::WindowFromHandle(self));
    if (frame == nullptr)
        return 1;
    int32_t type = TheEngineInterface().CurrentInterfaceType;
    if (type > 5 || type < 0)
        return 1;
    // These two families have no device or adapter to watch. Of the accepted range 0 to 5, type 3
    // gets the link watch below and 1, 2 and 4 get the USB watch.
    if (type == INTERFACE_VIRTUAL || type == INTERFACE_SACN)
        return result;
    if (type == INTERFACE_ARTNET)
        return WatchArtNetAdapter(g_watchNamespace) ? result : 1;
    return frame->m_usbWatch.Start() ? result : 1;
}

int RunSystemRelease()
{
    CDesktopFrame* frame = DesktopFrame;
    BusyCursor busy;
    Wait(200);
    if (frame != nullptr) {
        // Both watches are stopped, whichever of them was started, before the release begins.
        frame->m_linkWatch.Stop();
        frame->m_usbWatch.Stop();
    }
    int result = 1;
    if (g_systemInit.release != nullptr) {
        // The release is called even without a frame and then receives null, so a function put in
        // the slot has to cope with that.
        result = g_systemInit.release(frame);
        if (result < 0)
            return 0;
    }
    Wait(500);
    Wait(50);
    return result;
}

int WatchArtNetAdapter(const std::string& networkNamespace)
{
    if (DesktopFrame == nullptr)
        return 0;
    LinkWatcher& watch = DesktopFrame->LinkWatch();
    // The old watch ends before its address and link state are reset. If a later step fails, the
    // watch stays stopped with an empty address, and the error text is dropped: the caller learns
    // only the 0.
    watch.Stop();
    watch.ArtNetAdapterAddress = AdapterAddress{};
    watch.ArtNetAdapterLinkUp.store(0);
    std::string error;
    std::optional<std::string> path = ResolveSettingsFile(ARTNET_INIT_FILE_NAME, error);
    if (!path)
        return 0;
    AdapterAddress address;
    if (!ReadArtNetAdapterAddress(*path, address, error))
        return 0;
    watch.ArtNetAdapterAddress = address;
    return watch.Start(networkNamespace) ? 1 : 0;
}

void SetArtNetWatchNamespace(const std::string& networkNamespace)
{
    g_watchNamespace = networkNamespace;
}

int CreateMainDialog()
{
    Wait(500);
    if (ui::TemplatePage* old = DesktopMainDialog()) {
        MainDialogHandle.store(ui::kNoWindow);
        ui::DestroyWindow(old);
        DesktopFrame->MainDialog = nullptr;
    }
    auto fail = [] {
        // The code is stored before Shutdown, which reads it. 1042 is not among the codes that
        // skip the release, so the system is still released after this failure.
        ConsoleEnd().ConsoleErrorCode.store(EXIT_MAIN_DIALOG_FAILED);
        if (DesktopFrame != nullptr)
            DesktopFrame->Shutdown();
        return 0;
    };
    if (DesktopFrame == nullptr || g_pack == nullptr || g_dialogIds == nullptr)
        return fail();
    const int templateId = g_dialogIds[facepack::IDD_MAIN_CONSOLE_ENTRY];
    ui::TemplatePage* page = nullptr;
    if (g_mainDialogFactory != nullptr) {
        ui::WindowHandle frame = ui::HandleOf(DesktopFrame);
        page = g_mainDialogFactory(DesktopFrame, *g_pack, templateId);
        // Its initialisation may have ended the start (the frame shuts down on the quit it posted).
        if (page == nullptr || ui::WindowFromHandle(frame) == nullptr)
            return page == nullptr ? fail() : 0;
    } else {
        page = new ui::TemplatePage();
        if (!page->CreateFromTemplate(DesktopFrame, *g_pack, templateId)) {
            // A page that was never created as a window has no parent to delete it, so it is
            // deleted here.
            delete page;
            return fail();
        }
    }
    DesktopFrame->MainDialog = page;
    MainDialogHandle.store(ui::HandleOf(page));
    const int32_t position = DesktopFrame->Desktop().MainIntrfPos;
    // The low half holds the left edge and the high half the top: 0x00320064 gives left 100 and
    // top 50. The mask also removes the sign bits that the shift brings in.
    const int left = position & 0xFFFF, top = position >> 16 & 0xFFFF;
    // The marker is tested on the unsigned halves. Other values are then read as signed 16-bit
    // numbers, so 0xFFF6 becomes -10 and a place left of the client area survives a restart.
    if (left == 0xFFFF || top == 0xFFFF)
        MoveMainDialog(-1, -1);
    else
        MoveMainDialog(static_cast<int16_t>(left), static_cast<int16_t>(top));
    // Shown only after it has been placed, so the dialog does not appear in one spot and jump to
    // another.
    page->Show();
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Help

wxHtmlHelpController* CDesktopFrame::HelpController()
{
    if (!m_help) {
        m_help = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE);
        // A controller without its book is thrown away, so the next request tries again from the
        // start.
        if (!m_help->AddBook(wxString::FromUTF8(HelpBookPath(m_desktop)))) {
            m_help.reset();
            return nullptr;
        }
    }
    return m_help.get();
}

void CDesktopFrame::OpenFullHelp()
{
    if (!std::filesystem::is_regular_file(HelpBookPath(m_desktop)))
        return;
    wxHtmlHelpController* help = HelpController();
    if (help == nullptr)
        return;
    // The last topic is used only when the option is on and a topic has been stored; otherwise the
    // book opens at the first quick-help page.
    const char* page =
        (m_desktop.HelpOpenLastTopic && m_desktop.LastHelpTopic[0] != 0) ? m_desktop.LastHelpTopic : QuickHelpPages[0];
    // The format has no placeholder, so the title stays the same on every page.
    help->SetTitleFormat("Brevantor");
    help->Display(wxString::FromUTF8(page));
    wxFrame* window = help->GetFrame();
    if (window == nullptr)
        return;
    KeepUpdateUiEvents(window);
    wxRect rect = GetRect();
    // Centred over the frame, not the screen: for a 1024 x 768 frame at (100, 50) the help window
    // goes to (202, 134).
    window->SetSize(rect.x + (rect.width - FULL_HELP_WIDTH) / 2, rect.y + (rect.height - FULL_HELP_HEIGHT) / 2,
                    FULL_HELP_WIDTH, FULL_HELP_HEIGHT);
    // The page shown is tracked as the operator moves through the book.
    if (wxHtmlHelpWindow* helpWindow = help->GetHelpWindow()) {
        wxHtmlWindow* html = helpWindow->GetHtmlWindow();
        // The client data serves as a mark that the idle handler is bound. Without it, each
        // further opening of the same help window would add another handler.
        if (html != nullptr && !html->GetClientData()) {
            html->SetClientData(this);
            // Like the update events, idle events can be limited to windows that ask for them;
            // this style asks.
            html->SetExtraStyle(html->GetExtraStyle() | wxWS_EX_PROCESS_IDLE);
            ui::WindowHandle self = ui::HandleOf(this);
            html->Bind(wxEVT_IDLE, [html, self](wxIdleEvent& event) {
                event.Skip();
                if (auto* frame = dynamic_cast<CDesktopFrame*>(ui::WindowFromHandle(self)))
                    frame->OnNotify(html->GetOpenedPage());
            });
        }
        if (html != nullptr)
            OnNotify(html->GetOpenedPage());
    }
}

void CDesktopFrame::OnNotify(const wxString& url)
{
    // An empty address, as before a page has loaded, leaves the stored topic as it was.
    if (url.empty())
        return;
    std::string text = url.utf8_string();
    // Folder and anchor are cut off: "help/pages/cues.htm#top" is stored as "cues.htm".
    std::size_t slash = text.find_last_of('/');
    if (slash != std::string::npos)
        text = text.substr(slash + 1);
    if (std::size_t anchor = text.find('#'); anchor != std::string::npos)
        text.resize(anchor);
    // One byte is kept free, and the buffer is cleared before the copy, so the topic always ends
    // in a zero.
    text.resize(std::min(text.size(), HELP_TOPIC_SIZE - 1));
    std::memset(m_desktop.LastHelpTopic, 0, sizeof m_desktop.LastHelpTopic);
    std::memcpy(m_desktop.LastHelpTopic, text.data(), text.size());
}

bool CDesktopFrame::ShowQuickHelpPage(wxWindow* caller, int page)
{
    return OpenQuickHelpPopup(caller, page, m_desktop);
}

void ShowQuickHelp(wxWindow* window, int page)
{
    if (DesktopFrame != nullptr)
        DesktopFrame->ShowQuickHelpPage(window, page);
}

void SetQuickHelpPage(wxWindow* window, int page, const DesktopValues* startup)
{
    if (window == nullptr)
        return;
    ui::WindowHandle handle = ui::HandleOf(window);
    // The hook sees the key before the focused control does, so F1 works from any field of the
    // window. Other keys, and F1 with a modifier, are skipped and take their normal way. The
    // startup pointer is captured, not the values, so they must live as long as the window can
    // receive keys.
    window->Bind(wxEVT_CHAR_HOOK, [handle, page, startup](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_F1 || event.HasAnyModifiers()) {
            event.Skip();
            return;
        }
        // The start-up values count only while there is no frame; once one exists, its own help
        // folder is used.
        if (DesktopFrame == nullptr && startup != nullptr)
            OpenQuickHelpPopup(ui::WindowFromHandle(handle), page, *startup);
        else
            ShowQuickHelp(ui::WindowFromHandle(handle), page);
    });
}
