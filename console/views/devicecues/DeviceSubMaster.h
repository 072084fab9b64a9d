#pragma once
// The device submaster panel of a device master panel (CXDeviceSubMaster): its number opens the
// panel menu (Flash / Toggle, Load Move, Load Snap, Clear, Delete), its header shows the snap
// run's level and delay countdown, and its master button plays the snap entry it holds. A move
// entry only loads the mover slot of the same index; the mover panel beside it plays it.
#include "console/devices/DeviceSubMasters.h"
#include "console/records/DeviceRecords.h"
#include "console/screen/ChildPanel.h"
#include "console/views/devicecues/DevicePanelViews.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CMasterXButton;

class DevicePanelHost;

// Menu command ids of the panel menu.
inline constexpr int ID_DEVSUB_FLASH_TOGGLE = 32949;
inline constexpr int ID_DEVSUB_LOAD_MOVE = 32952;
inline constexpr int ID_DEVSUB_LOAD_SNAP = 32950;
inline constexpr int ID_DEVSUB_CLEAR = 32951;
inline constexpr int ID_DEVSUB_DELETE = 32983;

// Sub-codes the device master frame takes from its submaster.
inline constexpr uint64_t DEVMASTER_CMD_CLEAR_MOVER = 9230;
inline constexpr uint64_t DEVMASTER_CMD_AUTORUN_MOVER = 9232;

class CXDeviceSubMaster : public CChildPanel {
public:
    explicit CXDeviceSubMaster(DevicePanelHost& host) : m_host(host) {}
    ~CXDeviceSubMaster() override;

    bool CreateAt(const ui::ResourceSource& pack, int templateId, const wxRect& screenRect, int index,
                  wxWindow* parent);
    int Index() const { return m_index; }

    // Empties the panel; its snap run ends and the outputs it holds are freed.
    void ClearEntry();
    void ApplySnapEntry(const DeviceSubMasterEntry& entry);
    void ApplyMoveEntry(const DeviceSubMasterEntry& entry);
    // The loader for a snap or a move, then the entry stored and applied.
    void LoadSnap();
    void LoadMove();
    void RunMenuCommand(int commandId);
    void OpenMenu();
    void OnConsoleCommand(uint64_t subCode, int64_t lParam);

    // The header and the master button as the run has them now (the run's redraw, and at once
    // after each operation).
    void ShowRunState();

    bool Empty() const;
    const DeviceSubMasterEntry& Entry() const { return m_entry; }
    DeviceSnapRun* Run() const { return m_run.get(); }
    // True while the panel menu is up (any thread may ask).
    bool MenuOpen() const { return m_menuOpen.load(std::memory_order_acquire); }
    const std::string& TipText() const { return m_tip; }
    CQZNXDevSubMasterXHeader* Header() const { return m_header; }
    CMasterXButton* Button() const;
    wxWindow* Number() const;

    // The loader runs through this when set (tests), else modally: kind, index, placement, and the
    // entry filled on OK.
    using LoaderRunner = std::function<bool(int kind, int index, const wxRect& placement, DeviceSubMasterEntry& entry)>;
    void SetLoaderRunner(LoaderRunner runner) { m_loaderRunner = std::move(runner); }

protected:
    bool OnInitPage() override;
    void OnMessage(ui::UiMessageEvent& event) override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;

private:
    bool RunLoader(int kind, DeviceSubMasterEntry& entry);
    void SetButtonToggle(bool toggle);
    void SendToFrame(uint64_t subCode);
    void ShowTip(const DeviceSubMasterEntry& entry);
    static void PostRedraw(void* context, int index);

    DevicePanelHost& m_host;
    int m_index = -1;
    CQZNXDevSubMasterXHeader* m_header = nullptr;
    // The entry the panel holds (a snap's copy lives in the run too; a move entry only here).
    DeviceSubMasterEntry m_entry{};
    std::unique_ptr<DeviceSnapRun> m_run;
    bool m_attached = false;
    std::string m_tip;
    LoaderRunner m_loaderRunner;
    std::atomic<bool> m_menuOpen{false};
};
