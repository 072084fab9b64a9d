#pragma once
// "Patch List": every channel with the outputs patched to it, a channel's outputs typed as a list
// in a popup over its cell, and a right-click menu of Clear All, Set 1:1 and Restore Prev. The
// dialog changes the show's patch itself and tells the patch editor (its owner) what it did.
#include <string>

#include "console/patchedit/PatchDialog.h"
#include "console/screen/EditPopups.h"
#include "ui/ResourceModule.h"
#include "ui/WindowHandle.h"

class CXReportList;

// The right-click menu's commands.
inline constexpr int PATCH_LIST_MENU_CLEAR_ALL = 32845;
inline constexpr int PATCH_LIST_MENU_ONE_TO_ONE = 32846;
inline constexpr int PATCH_LIST_MENU_RESTORE = 32847;

struct PatchListSetting {
    PatchEditorModel* model = nullptr;  // the editor's: its patch, snapshot and restore
    std::string backupPath;             // the device patch backup Restore Prev. reads
    PatchEditorBoxes boxes;
    ui::WindowHandle owner = ui::kNoWindow;  // told 644, 655, 656 and 657
    const ui::ResourceSource* pack = nullptr;
    int screenSizeClass = 0;
};

class CPatchListDialog : public CConsoleDialog {
public:
    static const int TEMPLATE_ENTRY;
    static constexpr int CHANNEL_COLUMN_UNITS = 72;
    static constexpr int OUTPUTS_COLUMN_UNITS = 264;

    explicit CPatchListDialog(const PatchListSetting& setting);
    ~CPatchListDialog() override;

    CXReportList* List() const;
    CXPOPUPTextCtrlChild& Popup() { return m_popup; }
    // Enter on the row, or a double click on its outputs cell: the popup over the cell, or the
    // device warning.
    void EditRow(long row);
    // One of the right-click menu's commands, as the menu gives it.
    void RunMenuCommand(int command);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnMessage(ui::UiMessageEvent& event) override;

private:
    ShowObject& Show() const { return m_setting.model->Show(); }
    void Fill();
    void RewriteOutputs();
    void ApplyTypedOutputs();
    void ShowMenu();
    bool RunMenuChoice(int command);
    void SelectFirstRow();
    void DestroyPopup();
    void Close();
    void TellTestMode(const std::string& line) const;

    PatchListSetting m_setting;
    CXPOPUPTextCtrlChild m_popup;
    long m_editedRow = -1;
    int m_editedColumn = -1;
    bool m_closed = false;
};
