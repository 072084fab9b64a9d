#pragma once
// "Set / Delete Device": the device of one console channel chosen from the template library, its
// universe and its start address (typed in a one-field popup over the list's first address), set
// or deleted. The dialog fills the editor's working copy; the editor applies the result.
#include <cstdint>
#include <vector>

#include "console/records/DeviceRecords.h"
#include "console/screen/CellPopups.h"
#include "console/screen/DialogLook.h"
#include "ui/ResourceModule.h"

class wxListCtrl;
class CXPOPUPEditTextCtrl;
struct PatchEntry;

inline constexpr int SET_DEVICE_RESULT_SET = 128;
inline constexpr int SET_DEVICE_RESULT_DELETE = 129;

class CSetDeviceDialog : public CConsoleDialog {
public:
    // The channel index, the editor's working copy, the channel cell (screen), the templates, the
    // patch (the address checks) and the error and warning boxes (Windows-1252).
    CSetDeviceDialog(int channelIndex, ShowDeviceRecord& work, const wxRect& cellOnScreen,
                     const DeviceTemplateRecord* templates, int templateCount, const PatchEntry* patch,
                     int screenSizeClass, const ui::ResourceSource& pack, int (*errorBox)(const char*),
                     int (*warnBox)(const char*));

    int SelectedTemplate() const { return m_selected; }
    wxListCtrl* Parameters() const;
    // The typed start address, as the popup would give it.
    void SetStartAddress(int start);
    // Opens the popup over the first row's address (the list's double click).
    void EditStartAddress();

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;

private:
    void FillParameters();
    void Set();
    int ParameterCount() const;

    int m_channel;
    ShowDeviceRecord& m_work;
    wxRect m_cell;
    const DeviceTemplateRecord* m_templates;
    int m_templateCount;
    const PatchEntry* m_patch;
    int m_sizeClass;
    const ui::ResourceSource& m_pack;
    int (*m_errorBox)(const char*);
    int (*m_warnBox)(const char*);
    int m_selected = -1;
};
