#pragma once
// The mover panel of a device master panel (CXDeviceMover): its "mov" label opens the mover menu
// (Active, Allowed, Stop, Clear), its S-P button starts and pauses the mover of its slot, and its
// view shows the slot's state and remaining time as the slot's notices arrive.
#include "console/screen/ChildPanel.h"
#include "console/views/devicecues/DevicePanelViews.h"

#include <atomic>
#include <cstdint>
#include <string>

class CBiStableButton;
class DevicePanelHost;

// Menu command ids of the mover menu.
inline constexpr int ID_MOVER_ACTIVE = 32980;
inline constexpr int ID_MOVER_ALLOWED = 32953;
inline constexpr int ID_MOVER_STOP = 32937;
inline constexpr int ID_MOVER_CLEAR = 32936;
// Auto-run flag: start the mover when its move-in-black approach ends.
inline constexpr int32_t MOVERPANEL_AUTORUN = 0x100;

// "[channel] name" of a slot, cut to 20 characters; empty for a slot without a channel.
std::string MoverLabelText(int32_t channel, const char* moveName);

class CXDeviceMover : public CChildPanel {
public:
    explicit CXDeviceMover(DevicePanelHost& host) : m_host(host) {}
    ~CXDeviceMover() override;

    bool CreateAt(const ui::ResourceSource& pack, int templateId, const wxRect& screenRect, int index,
                  wxWindow* parent);
    int Index() const { return m_index; }

    void ClearMover();
    void StopRunningMover();
    void RefreshLabel();
    // The menu's commands (ID_MOVER_*).
    void RunMenuCommand(int commandId);
    void OpenMenu();
    void OnConsoleCommand(uint64_t subCode, int64_t lParam);
    void SetAutoRun(bool on);

    int32_t AutoRunFlags() const { return m_autoRun; }
    bool MoveLoaded() const { return m_loaded; }
    // True while the mover menu is up (any thread may ask).
    bool MenuOpen() const { return m_menuOpen.load(std::memory_order_acquire); }
    CQZNXDeviceMoverView* View() const { return m_view; }
    CBiStableButton* StartPause() const;
    wxWindow* Label() const;
    const std::string& LabelText() const { return m_label; }
    // Whether the slot's pan or tilt output is claimed in the mover override.
    bool Active() const;

protected:
    bool OnInitPage() override;
    void OnMessage(ui::UiMessageEvent& event) override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;

private:
    void SetButtonAccepting(bool accepting);
    void SetButtonState(int state);
    bool SlotRuns() const;
    void PauseToggle();

    DevicePanelHost& m_host;
    int m_index = -1;
    CQZNXDeviceMoverView* m_view = nullptr;
    int32_t m_autoRun = 0;
    bool m_loaded = false;
    std::string m_label;
    std::atomic<bool> m_menuOpen{false};
};
