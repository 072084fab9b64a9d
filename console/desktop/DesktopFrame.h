#pragma once
// The console's top-level window: a black, captioned frame that covers the screen or centres a
// client area of the main dialog's size. It runs the system initialisation and release around the
// main dialog's life, watches the DMX interface from outside the engine (USB, the Art-Net
// adapter's link, sleep and wake), relays the MIDI engine's input to the main dialog, lets the
// operator move the main dialog inside it, and opens the help.
#include "companions/midiengine/MidiEngineShared.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/desktop/InterfaceWatch.h"
#include "console/screen/DialogLook.h"
#include "ui/TemplateDialog.h"
#include "ui/WindowHandle.h"

#include <wx/frame.h>

#include <atomic>
#include <cstdint>
#include <memory>

class wxHtmlHelpController;
class wxMenu;
namespace ui {
class ResourceSource;
}

// The frame's two commands, added to its system menu.
inline constexpr int IDM_REFRESH_DISPLAY = 0x6010;
inline constexpr int IDM_MOVE_MAIN_WND = 0x6020;
// System commands the close box, the iconify button and the restore stand for.
inline constexpr int SC_MINIMIZE = 0xF020;
inline constexpr int SC_CLOSE = 0xF060;
inline constexpr int SC_RESTORE = 0xF120;

// Exit codes of the start-up the frame sets or reads.
inline constexpr int32_t EXIT_SYSTEM_INIT_FAILED = 1033;
inline constexpr int32_t EXIT_DMX_START_FAILED = 1034;
inline constexpr int32_t EXIT_MAIN_DIALOG_FAILED = 1042;
// Start-up failures that end before the interface and the global records are in use: no release.
bool ExitCodeSkipsRelease(int32_t exitCode);

// Interface families (CurrentInterfaceType).
inline constexpr int32_t INTERFACE_VIRTUAL = 0;
inline constexpr int32_t INTERFACE_ARTNET = 3;
inline constexpr int32_t INTERFACE_SACN = 5;

// The system-initialisation window's two phases, filled by the window that runs them. Each makes
// its window as a child of the frame: initialize answers the failure kind (0 success, 1 system
// checks failed, 2 DMX start failed) or -1 when the window cannot be made; release answers the
// release result, or -1 likewise. Unfilled, initialise succeeds and release answers 1, doing
// nothing.
struct SystemInitSlot {
    int (*initialize)(wxWindow* frame) = nullptr;
    int (*release)(wxWindow* frame) = nullptr;
};
void SetSystemInitSlot(SystemInitSlot slot);
// The slot as filled now (a start-up that watches the phases wraps it).
SystemInitSlot CurrentSystemInitSlot();

class CDesktopFrame : public wxFrame {
public:
    // The values live as long as the frame, or longer (the application object's).
    explicit CDesktopFrame(DesktopValues& desktop);
    ~CDesktopFrame() override;

    // Makes the window (parent null at start-up); false when it cannot be made.
    bool CreateFrame(wxWindow* parent);
    // Ends the console's windows in order (main dialog, release, the frame itself). Runs once: a
    // second call while it runs, or after, returns 0.
    int Shutdown();

    // Handlers, as the frame's events reach them (tests call them too).
    bool OnCreate();
    void OnSysCommand(int command);
    int64_t OnConsoleCommand(uint64_t subCode, int64_t lParam);
    int64_t OnMidiEngineMessage(uint64_t wParam, int64_t lParam);
    int64_t OnPowerBroadcast(int64_t powerEvent);
    void OnDeviceChange(bool arrival);
    void OnLButtonDown(wxPoint point, bool control);
    void OnRButtonDown(wxPoint point);
    void OnMoving();
    // The full help's page notifications: stores the page behind the URL's last '/'.
    void OnNotify(const wxString& url);

    DesktopValues& Desktop() const { return m_desktop; }
    bool MoveMode() const { return m_moveMode != 0; }
    void RefreshBackdrop();
    const DialogFrame& Frame() const { return m_dialogFrame; }
    wxMenu* BrevantorMenu() const { return m_menu.get(); }
    // The full help window, once opened.
    wxHtmlHelpController* Help() const { return m_help.get(); }
    // The interface watches of the running system, for the release.
    LinkWatcher& LinkWatch() { return m_linkWatch; }
    UsbWatcher& UsbWatch() { return m_usbWatch; }

    // The full help window (CONSOLE_CMD_OPEN_HELP).
    void OpenFullHelp();
    // The quick-help popup of page index for a window whose caption's help button was used.
    bool ShowQuickHelpPage(wxWindow* caller, int page);

    // The global character size: the extent of "0" in the list font, measured when the frame is
    // made.
    wxSize GlobalCharSize;
    // Set once a quit is under way: the close box then posts nothing.
    std::atomic<bool> QuitInProgress{false};
    // The main dialog, the frame's page (null when none).
    ui::TemplatePage* MainDialog = nullptr;

private:
    void OnUiMessage(ui::UiMessageEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnIconize(wxIconizeEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnMouseLeft(wxMouseEvent& event);
    void OnMouseRight(wxMouseEvent& event);
    void OnMove(wxMoveEvent& event);
    void OnDestroyWindow(wxWindowDestroyEvent& event);
    void EndMoveMode();
    wxHtmlHelpController* HelpController();

    DesktopValues& m_desktop;
    DialogFrame m_dialogFrame;
    wxWindow* m_backdrop = nullptr;
    std::unique_ptr<wxMenu> m_menu;
    long m_style = 0;
    int m_moveMode = 0;
    bool m_shutdownStarted = false;
    bool m_quitAfterModalLoops = false;  // a quit met while a modal loop ran, posted again after it
    bool m_closing = false;
    bool m_ownsPoster = false;
    std::unique_ptr<wxHtmlHelpController> m_help;
    LinkWatcher m_linkWatch;
    UsbWatcher m_usbWatch;
    SleepWatcher m_sleepWatch;

    friend int RunSystemInit();
    friend int RunSystemRelease();
};

// The frame (null when none).
extern CDesktopFrame* DesktopFrame;
// The frame's main dialog: null without a frame or a page.
ui::TemplatePage* DesktopMainDialog();
// The main dialog's handle, for posts from any thread (ui::kNoWindow when none).
extern std::atomic<ui::WindowHandle> MainDialogHandle;
// The screen pack the frame makes its windows from, set at start-up.
void SetDesktopPack(const ui::ResourceSource* pack, const int32_t* dialogIds);
// That pack and its dialog table (null until set); the start dialog, which runs before the frame
// exists, builds its windows from them too.
const ui::ResourceSource* DesktopPack();
const int32_t* DesktopDialogIds();

// The system initialisation in its window, then the interface watch of CurrentInterfaceType:
// 0 when both succeeded, 1 or 2 otherwise.
int RunSystemInit();
// Stops the interface watch and runs the release in its window; its result, 0 when the window
// cannot be made.
int RunSystemRelease();
// The main dialog at the frame's MainIntrfPos (centred when either half is 0xFFFF); 1 when it runs,
// else 0 after exit code 1042 and Shutdown. The factory makes it from the pack's template (null
// when it cannot be made); without one, the page of the template stands there inert.
using MainDialogFactory = ui::TemplatePage* (*)(wxWindow* frame, const ui::ResourceSource& pack, int templateId);
void SetMainDialogFactory(MainDialogFactory factory);
int CreateMainDialog();
// Puts the main dialog's top-left corner at (x, y) in the frame's client area; both negative:
// centred. The frame is redrawn.
void MoveMainDialog(int x, int y);
// Reads the Art-Net adapter's address from ArtNetInit.bin and starts the link watch; 1 when the
// adapter exists and is watched, else 0. networkNamespace as LinkWatcher::Start.
int WatchArtNetAdapter(const std::string& networkNamespace = {});
// The network namespace RunSystemInit watches the adapter in (tests; empty: the program's own).
void SetArtNetWatchNamespace(const std::string& networkNamespace);
// The frame's quick-help popup of page (0..27) for window; nothing before the frame exists.
void ShowQuickHelp(wxWindow* window, int page);
// F1 in any console window: the quick help of the page it names (windows register theirs). The
// windows that open before the frame exists (the start dialog's options and tools) give the values
// the start-up handed them: their F1 opens a popup of its own from that help folder.
void SetQuickHelpPage(wxWindow* window, int page, const DesktopValues* startup = nullptr);
