// The main dialog's device view: the device channel editor panel brought forward on a device's
// console channel while the stage is edited, and the editors it opens from the context.
#include "console/maindialog/MainDialog.h"

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/core/DeviceSnapClock.h"
#include "console/records/LiveOutputState.h"
#include "console/views/devchaneditor/DevChanEditorDialog.h"
#include "console/views/devchaneditor/DevChanEditorModule.h"
#include "console/views/devicecues/ContextPanelHost.h"
#include "console/views/devicecues/SnapTableDialog.h"

void CMainDialog::MakeDeviceViewModule()
{
    m_modules.push_back(std::make_unique<DevChanEditorModule>(m_context, m_pack));
    m_pDevChanEditorPanel = static_cast<DevChanEditorModule*>(m_modules.back().get());
    m_pDevChanEditorPanel->SetOpener([this](int channel) { OpenDeviceView(channel); });
    // The snap table editor runs modal on its own stepper: the panels' clock is not needed for
    // the table's Check, which writes between ticks through the guard.
    m_context.openSnapTableEditor = [this](wxWindow* parent, int channel, const ShowDeviceRecord* device) {
        if (m_pack == nullptr || m_context.store == nullptr || m_context.transport == nullptr)
            return;
        DeviceSnapClock clock(*m_context.store, m_context.transport->Guard());
        ContextPanelHost host(m_context, clock);
        RunSnapTableEditor(host, *m_pack, parent, channel, device);
    };
}

CNXDevChanEditorDialog* CMainDialog::DeviceChannelEditor() const
{
    return m_pDevChanEditorPanel != nullptr ? m_pDevChanEditorPanel->Panel() : nullptr;
}

void CMainDialog::OpenDeviceView(int channel)
{
    if (channel < 0 || channel >= CONSOLE_CHANNELS)
        return;
    const uint8_t target = m_context.live->editTarget.load();
    if (target == 17 || target == 18) {
        if (CNXDevChanEditorDialog* panel = DeviceChannelEditor()) {
            panel->LoadDevice(channel);
            if (!panel->IsShown()) {
                if (wxWindow* levelEditor = Slot(SLOT_LEVEL_EDITOR))
                    levelEditor->Hide();
                panel->Show();
            }
            panel->Refresh();
        }
    }
    NotifyLevelEditor();
}
