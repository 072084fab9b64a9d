/*
 * Builds one device master panel out of two child panels, a submaster and a mover, that share its
 * index and host. Console commands sent to the frame are passed on to the mover. A separate loader
 * fills a set of finished frames from the host's current show, reading the entry that matches each
 * frame's index.
 */
#include "console/views/devicecues/DeviceMasterFrame.h"

#include "console/devices/DeviceSubMasters.h"
#include "console/devices/MoverRuntime.h"
#include "console/records/ShowObject.h"
#include "console/views/devicecues/DeviceMover.h"
#include "console/views/devicecues/DevicePanelHost.h"
#include "console/views/devicecues/DeviceSubMaster.h"
#include "platform/MessageNumbers.h"
#include "screenpack/FacepackIds.h"

using namespace facepack;

bool CXDeviceMasterFrame::CreateAt(const ui::ResourceSource& pack, int templateId, const wxRect& screenRect, int index,
                                   wxWindow* parent)
{
    // Stored before the base call because OnInitPage checks the index and hands it to both
    // children.
    m_index = index;
    return CChildPanel::CreateAt(pack, templateId, screenRect, parent);
}

bool CXDeviceMasterFrame::OnInitPage()
{
    if (m_index < 0 || m_index >= 16 || Pack() == nullptr)
        return false;
    const wxRect subPlace = ScreenRectOf(IDC_DEVICE_MASTER_SUBMASTER);
    const wxRect moverPlace = ScreenRectOf(IDC_DEVICE_MASTER_MOVER);
    auto* sub = new CXDeviceSubMaster(m_host);
    if (!sub->CreateAt(*Pack(), IDD_DEVICE_SUBMASTER_PANEL, subPlace, m_index, this)) {
        sub->Destroy();
        return false;
    }
    sub->Show();
    // Kept only once creation has succeeded; if the mover then fails, this stays set while m_mover
    // is null.
    m_subMaster = sub;
    auto* mover = new CXDeviceMover(m_host);
    if (!mover->CreateAt(*Pack(), IDD_DEVICE_MOVER_PANEL, moverPlace, m_index, this)) {
        mover->Destroy();
        return false;
    }
    mover->Show();
    m_mover = mover;
    return true;
}

void CXDeviceMasterFrame::OnConsoleCommand(uint64_t subCode, int64_t)
{
    // A command can find no mover when page set-up failed or has not finished.
    if (m_mover == nullptr)
        return;
    if (subCode == DEVMASTER_CMD_CLEAR_MOVER)
        m_mover->ClearMover();
    else if (subCode == DEVMASTER_CMD_AUTORUN_MOVER)
        m_mover->SetAutoRun(true);
}

void CXDeviceMasterFrame::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() != WM_CONSOLE_COMMAND) {
        CChildPanel::OnMessage(event);
        return;
    }
    OnConsoleCommand(event.WParam(), event.LParam());
    event.SetResult(0);
}

void LoadDeviceSubMasterPanels(DevicePanelHost& host, const std::array<CXDeviceMasterFrame*, 16>& frames)
{
    const ShowObject* show = host.Show();
    if (show == nullptr)
        return;
    for (CXDeviceMasterFrame* frame : frames) {
        if (frame == nullptr || frame->SubMaster() == nullptr || frame->Mover() == nullptr)
            continue;
        DeviceSubMasterEntry entry{};
        // A frame whose entry cannot be loaded keeps what it shows, and the loop goes on.
        if (!LoadDeviceSubMasterEntry(*show, frame->Index(), entry))
            continue;
        if (entry.kind == DEVSUB_SNAP) {
            frame->SubMaster()->ClearEntry();
            frame->SubMaster()->ApplySnapEntry(entry);
        } else if (entry.kind == DEVSUB_MOVE) {
            // The mover is emptied and told directly, not by a queued message, so both steps are
            // over before the submaster takes the move entry. Kinds other than snap and move
            // change nothing.
            frame->Mover()->ClearMover();
            frame->Mover()->OnConsoleCommand(MOVER_NOTIFY_UNLOADED, 0);
            frame->SubMaster()->ApplyMoveEntry(entry);
        }
    }
}
