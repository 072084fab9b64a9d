#pragma once
// "Patch": the modal editor of the show's patch. The channel grid above, the dimmer grid below,
// the command field and the buttons; the changes are live at the next tick, and a snapshot taken
// at opening (the patch and the user curve in memory, the device records in the backup file of
// the AutoSave folder) lets Restore Previous Patch undo them.
#include <atomic>
#include <memory>
#include <cstdint>
#include <string>

#include "console/screen/DialogLook.h"
#include "console/patchedit/PatchWindowHold.h"
#include "console/setup/PatchEditorModel.h"
#include "ui/ResourceModule.h"
#include "ui/WindowHandle.h"

class CQZNXPatchChannelView;
class CQZNXPatchDimmerView;
class wxTextCtrl;

// The boxes the editor asks and tells through (texts Windows-1252); questions answer 1 for Yes.
struct PatchEditorBoxes {
    int (*errorBox)(const char* text) = nullptr;
    int (*warnBox)(const char* text) = nullptr;
    int (*infoBox)(const char* text) = nullptr;
    int (*questWarnBox)(const char* text) = nullptr;
};

// What the editor is opened with.
struct PatchDialogSetting {
    PatchTargets targets;
    std::string autoSaveFolder;
    int startChannel = -1;  // channel index, -1: the one the editor had when it last closed
    PatchEditorBoxes boxes;
    ui::WindowHandle mainDialog = ui::kNoWindow;  // told of the device changes (655, 656, 8713)
    std::atomic<int32_t>* autoSaveArmed = nullptr;
    int32_t autoSaveEnabled = 0;
    // What the set-device dialog offers and is made from.
    const DeviceTemplateRecord* templates = nullptr;
    int templateCount = 0;
    const ui::ResourceSource* pack = nullptr;
    int screenSizeClass = 0;
};

class CPatchDialog : public CConsoleDialog {
public:
    static const int TEMPLATE_ENTRY;
    static constexpr int HELP_PAGE = 15;  // F1: "Patch.html"

    explicit CPatchDialog(const PatchDialogSetting& setting);
    ~CPatchDialog() override;

    PatchEditorModel& Model() { return m_model; }
    CQZNXPatchChannelView* ChannelGrid() const { return m_channels; }
    CQZNXPatchDimmerView* DimmerGrid() const { return m_dimmers; }
    wxTextCtrl* CommandField() const;
    std::string BackupPath() const;

    // The editor's operations, as its buttons and keys run them.
    void ConnectDimmers();
    void DisconnectDimmers();
    void RestorePreviousPatch();
    void ClearAllPatch();
    void SetOneToOnePatch();
    void SetOrDeleteDevice(int channelIndex);
    // "Patch Group ..." and "List ...": their dialogs, the run applied on the group's end code.
    void PatchGroup();
    void OpenPatchList();
    // The set-device dialog's result applied to the channel's device (from the working copy).
    void ApplyDeviceResult(int channelIndex, int result);
    ShowDeviceRecord& WorkingCopy() { return *m_work; }

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;
    void OnCancel() override;
    void OnMessage(ui::UiMessageEvent& event) override;

private:
    bool MakeGrids();
    void OnCommandText();
    void OnPatchCommand(uint64_t subCode, int64_t lParam);
    void ShowChannel(int channelIndex);
    void UpdateLabels(int channel);
    void RedrawGrids();
    void SelectRestoredChannel();
    void LoadParams();
    void AfterDevicesCleared(uint32_t mainDialogCode);
    void WarnRefusal(const PatchOutcome& outcome, const char* deviceChannel) const;
    void Close();
    void FocusCommandField();
    void TellTestMode(const std::string& line) const;

    PatchDialogSetting m_setting;
    PatchEditorModel m_model;
    CQZNXPatchChannelView* m_channels = nullptr;
    CQZNXPatchDimmerView* m_dimmers = nullptr;
    std::unique_ptr<ShowDeviceRecord> m_work = std::make_unique<ShowDeviceRecord>();
    PatchWindowHold m_hold;
    bool m_opened = false;
};
