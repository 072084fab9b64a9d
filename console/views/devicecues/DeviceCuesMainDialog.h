#pragma once
// "Device Cues": the device control window beside the main console. It holds the device-cue list
// with its header, the device output grid, the 16 device master panels (panel i: mover slot i and
// device submaster entry i) and the commands over all of them: the device-cue editor, the home
// menu, Reloc, the direct mover, the panels menu and the play/pause of every mover.
//
// Made once with the main dialog, over the desktop frame, hidden; minimised after the start-up.
// The title bar's close box toggles the window between its full and its reduced height (the grid
// hidden); Escape destroys it for the rest of the run: every user then finds it gone by the
// context's handle.
#include "console/screen/DialogLook.h"
#include "ui/OwnedWindows.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class ConsoleContext;
class CQZNXDEVCueHeader;
class CQZNXDEVCueView;
class CQZNXDEVOutView;
class CXDeviceMasterFrame;
class DevicePanelHost;
class MoverDirectPanel;
class CPlayPauseButton;
namespace ui {
class ResourceSource;
}

// lParam of CONSOLE_CMD_DEVICE_CUES_KEY that the window takes as its "Reloc".
inline constexpr int64_t DEVWIN_RELOC_CUES = 301;

// The home menu and the panels menu.
enum DeviceCuesMenuId : int {
    ID_DEVWIN_HOME = 32941,
    ID_DEVWIN_ALL_CUES_HOME = 32979,
    ID_DEVWIN_REC_CUE_ZERO = 32982,
    ID_DEVWIN_SUBMASTERS_TITLE = 32955,
    ID_DEVWIN_MOVERS_TITLE = 32958,
    ID_DEVWIN_SUBMASTERS_RELOAD = 32962,
    ID_DEVWIN_SUBMASTERS_CLEAR = 32963,
    ID_DEVWIN_MOVERS_RELOAD = 32964,
    ID_DEVWIN_MOVERS_STOP = 32965,
    ID_DEVWIN_MOVERS_CLEAR = 32966,
    ID_DEVWIN_MOVERS_ALLOW = 32969,
    ID_DEVWIN_MOVERS_DISALLOW = 32970,
};

inline constexpr int DEVICE_WINDOW_PANELS = 16;

class CDeviceCuesMainDialog : public CConsoleDialog {
public:
    // host: the panels' host; keep holds it (and what it reaches) until the window's end, which
    // may come after its module's. The window keeps the context for the transport, the show and
    // the main dialog.
    CDeviceCuesMainDialog(ConsoleContext& context, DevicePanelHost& host, std::shared_ptr<void> keep);
    ~CDeviceCuesMainDialog() override;

    // The modeless window over parent, at position (screen), hidden; false when it cannot be made.
    bool Create(wxWindow* parent, const ui::ResourceSource& pack, const wxPoint& position);

    CQZNXDEVCueHeader* Header() const { return m_header; }
    CQZNXDEVCueView* List() const { return m_list; }
    CQZNXDEVOutView* Grid() const { return m_grid; }
    CXDeviceMasterFrame* Panel(int index) const { return m_panels[index]; }
    const std::array<CXDeviceMasterFrame*, DEVICE_WINDOW_PANELS>& Panels() const { return m_panels; }
    CPlayPauseButton* PlayPause() const;
    // The grid's shown universe and first address, and the grid as a window.
    int ShownUniverse() const;
    int ShownFirstAddress() const;
    wxWindow* GridWindow() const;
    MoverDirectPanel& DirectMover() { return *m_directMover; }

    // The commands of the buttons and menus, as a click runs them.
    void RunButton(int id);
    void RunHomeMenuCommand(int commandId);
    void RunPanelsMenuCommand(int commandId);
    // Play (PLAYPAUSE_PLAY) or pause (PLAYPAUSE_PAUSE) on every panel's mover.
    void PlayPauseMovers(uint64_t which);
    // "Reloc": the device cues realigned on the current cue, or reset to their start.
    void RelocateDeviceCues();
    void TellDeviceCueKey(int64_t lParam);
    // The title bar's close: reduced or full height in turn (nothing while minimised).
    void ToggleHeight();
    bool Reduced() const { return m_reduced; }
    int FullHeight() const { return m_fullHeight; }
    // How many times the minimised window was put back at its place.
    int MinimisedPlacements() const { return m_minimisedPlacement.Placements(); }
    int ReducedHeight() const { return m_reducedHeight; }

    // The display refresh after a tick: the list's rows and the grid's cells.
    void RefreshViews();
    // The show life cycle: the panels loaded from the show set up, or emptied at its close.
    void LoadPanelsFromShow();
    void ClearPanelsAtShowClose();

    // Where the minimised window goes: the parent's client area's bottom right.
    wxPoint MinimisedPlace() const;
    // Whether the device transport is at rest (no fade, pause or move-in-black fade).
    bool DeviceTransportIdle() const;

    // What the direct mover panel's MIDI steps and the tests reach.
    bool StepDirectMover(bool tilt, int32_t delta);

protected:
    bool OnInitDialog() override;
    void OnCancel() override;
    void OnCommand(int id, int code) override;
    void OnMessage(ui::UiMessageEvent& event) override;
    // The frame follows the window's height as the close box toggles it.
    void PaintClient(wxDC& dc) override;

private:
    bool MakeViews();
    bool MakePanels();
    void PlaceAtMainDialog();
    void ShowHomeMenu();
    void ShowPanelsMenu();
    void ShowUniverse(const char* format);
    void OnClose(wxCloseEvent& event);
    void OnIconize(wxIconizeEvent& event);
    void OnMove(wxMoveEvent& event);
    void OnDestroyEvent(wxWindowDestroyEvent& event);
    void ForgetParts();
    void PostToMainDialog(uint64_t subCode, int64_t lParam) const;

    ConsoleContext& m_context;
    DevicePanelHost& m_host;
    std::shared_ptr<void> m_keep;
    const ui::ResourceSource* m_pack = nullptr;
    wxPoint m_position;
    CQZNXDEVCueHeader* m_header = nullptr;
    CQZNXDEVCueView* m_list = nullptr;
    CQZNXDEVOutView* m_grid = nullptr;
    std::array<CXDeviceMasterFrame*, DEVICE_WINDOW_PANELS> m_panels{};
    std::unique_ptr<MoverDirectPanel> m_directMover;
    int m_fullHeight = 0;
    int m_reducedHeight = 0;
    bool m_reduced = false;
    ui::MinimisedPlacement m_minimisedPlacement;
    bool m_gone = false;
};
