#pragma once
// One of the 16 device master panels of the device control window (CXDeviceMasterFrame): a device
// submaster above, a mover panel below, both of its index. LoadDeviceSubMasterPanels fills the
// panels from the show in memory.
#include "console/screen/ChildPanel.h"

#include <array>
#include <memory>

class CXDeviceMover;
class CXDeviceSubMaster;
class DevicePanelHost;

class CXDeviceMasterFrame : public CChildPanel {
public:
    explicit CXDeviceMasterFrame(DevicePanelHost& host) : m_host(host) {}
    bool CreateAt(const ui::ResourceSource& pack, int templateId, const wxRect& screenRect, int index,
                  wxWindow* parent);
    int Index() const { return m_index; }
    CXDeviceMover* Mover() const { return m_mover; }
    CXDeviceSubMaster* SubMaster() const { return m_subMaster; }
    void OnConsoleCommand(uint64_t subCode, int64_t lParam);

protected:
    bool OnInitPage() override;
    void OnMessage(ui::UiMessageEvent& event) override;

private:
    DevicePanelHost& m_host;
    int m_index = -1;
    CXDeviceMover* m_mover = nullptr;
    CXDeviceSubMaster* m_subMaster = nullptr;
};

// For each frame whose index lies within the show's entries: a snap entry is cleared and applied,
// a move entry empties the mover panel and loads the move; any other kind leaves both as they are.
void LoadDeviceSubMasterPanels(DevicePanelHost& host, const std::array<CXDeviceMasterFrame*, 16>& frames);
