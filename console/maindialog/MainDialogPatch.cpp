// The main dialog's patch group: the "Patch ..." button and the opening of the patch editor at a
// channel (the channel grid's menu), refused while a transfer runs, and the Outputs / Dimmers
// window the "Outputs" button opens.
#include "console/maindialog/MainDialog.h"
#include "console/maindialog/MainDialogParts.h"

#include "console/core/CueTransport.h"
#include "console/core/PlaybackClock.h"
#include "console/patchedit/OutDimmersDialog.h"
#include "console/patchedit/PatchDialog.h"
#include "console/prompts/PanelkitLink.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/showfile/SetupFolders.h"
#include "screenpack/FacepackIds.h"

namespace {

constexpr int PATCH_BUTTONS[] = {facepack::IDC_MAIN_PATCH};

enum class PatchWindowOpening { NoShow, Refused, Open };

// The patch editor and the Outputs / Dimmers window work on the open show; while a transfer runs
// they are refused with the warning.
PatchWindowOpening PatchWindowOpeningOf(ConsoleContext& context)
{
    if (context.Show() == nullptr || context.live == nullptr)
        return PatchWindowOpening::NoShow;
    if (TransferRunning(context.live->transportState.load())) {
        context.WarnBox(TRANSFER_RUNNING_WARNING);
        return PatchWindowOpening::Refused;
    }
    return PatchWindowOpening::Open;
}

PatchTargets PatchTargetsOf(ConsoleContext& context, ShowObject* show)
{
    return PatchTargets{show, context.store, context.live, context.transport ? &context.transport->Guard() : nullptr};
}

}  // namespace

const HandlerGroup& CMainDialog::PatchGroup()
{
    static const HandlerGroup group{"Patch", {}, PATCH_BUTTONS, nullptr, &CMainDialog::OnPatchButton};
    return group;
}

void CMainDialog::OnPatchButton(int)
{
    OpenPatchDialog(-1);
}

// The "Outputs" button's own handler (the channel group's) has refused it during a transfer and
// refreshes the level editor afterwards.
void CMainDialog::OpenOutDimmersDialog()
{
    ShowObject* show = m_context.Show();
    if (show == nullptr || m_context.live == nullptr)
        return;
    OutDimmersSetting setting;
    setting.targets = PatchTargetsOf(m_context, show);
    setting.autoSaveArmed = &m_context.AutoSaveArmed;
    setting.autoSaveEnabled = m_context.AutoSaveEnabled;
    // The window writes its speed byte in the program settings, which the release saves.
    setting.programSetup = m_context.programSetup;
    setting.mainDialog = m_self;
    setting.ticksRun = m_context.clock ? &m_context.clock->ticksRun : nullptr;
    if (m_context.workers)
        setting.refreshNice = m_context.workers->DisplayRefreshNice();
    {
        COutDimmersDialog dialog(setting);
        if (dialog.CreateFromTemplate(this, *m_pack, facepack::IDD_OUTPUTS))
            dialog.RunModal();
    }
}

void CMainDialog::OpenPatchDialog(int channel)
{
    ShowObject* show = m_context.Show();
    const PatchWindowOpening opening = PatchWindowOpeningOf(m_context);
    if (opening != PatchWindowOpening::Open) {
        if (opening == PatchWindowOpening::Refused)
            NotifyLevelEditor();
        return;
    }
    PatchDialogSetting setting;
    setting.targets = PatchTargetsOf(m_context, show);
    setting.autoSaveFolder = CurrentFolders().autoSaveFolder;
    setting.startChannel = channel >= 0 && channel < CONSOLE_CHANNELS ? channel : -1;
    setting.boxes = {m_context.boxes.errorBox, m_context.boxes.warnBox, &PanelkitInfoBox, m_context.boxes.questWarnBox};
    setting.mainDialog = m_self;
    setting.autoSaveArmed = &m_context.AutoSaveArmed;
    setting.autoSaveEnabled = m_context.AutoSaveEnabled;
    setting.templates = m_context.DeviceTemplateLibrary.templates;
    setting.templateCount = m_context.DeviceTemplateLibrary.templateCount;
    setting.pack = m_pack;
    setting.screenSizeClass = m_core.screen.screenSizeClass;
    {
        CPatchDialog dialog(setting);
        if (dialog.CreateFromTemplate(this, *m_pack, facepack::IDD_PATCH))
            dialog.RunModal();
    }
    NotifyLevelEditor();
}
