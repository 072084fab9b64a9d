// The main dialog's device view: the device channel editor panel brought forward on a device's
// console channel while the stage is edited, and the snap table editor it opens from the context.
#include "console/maindialog/MainDialog.h"

#include "console/context/ConsoleContext.h"
#include "console/records/LiveOutputState.h"
#include "console/views/devchaneditor/DevChanEditorModule.h"
#include "console/views/devicecues/SnapTableEditorModule.h"

void CMainDialog::MakeDeviceViewModule()
{
    m_modules.push_back(std::make_unique<DevChanEditorModule>(m_context, m_pack));
    m_pDevChanEditorPanel = static_cast<DevChanEditorModule*>(m_modules.back().get());
    m_pDevChanEditorPanel->SetOpener([this](int channel) { OpenDeviceView(channel); });
    m_context.openSnapTableEditor = MakeSnapTableEditorOpener(m_context, m_pack);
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
    wxWindow* panel = m_pDevChanEditorPanel->Window();
    if ((target == 17 || target == 18) && panel != nullptr) {
        m_pDevChanEditorPanel->LoadDevice(channel);
        if (!panel->IsShown()) {
            if (wxWindow* levelEditor = Slot(SLOT_LEVEL_EDITOR))
                levelEditor->Hide();
            panel->Show();
        }
        panel->Refresh();
    }
    NotifyLevelEditor();
}
