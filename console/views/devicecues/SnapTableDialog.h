#pragma once
// The snap table editor (CSnapTableDialog, modal): the show's snap tables in a list, the working
// record's snaps (parameter, value) of the current device, its name, delay and sustain, and the
// Check button that lays the working record over the outputs while it is held. Every change goes
// straight into the show.
#include "console/records/DeviceRecords.h"
#include "console/screen/DialogLook.h"

class CMasterXButton;
class CXPOPUPEditTextCtrl;
class DevicePanelHost;

class CSnapTableDialog : public CKeysOffDialog {
public:
    CSnapTableDialog(DevicePanelHost& host, const DeviceSnapRecord& templateRecord, const ShowDeviceRecord* device);
    ~CSnapTableDialog() override;

    const DeviceSnapRecord& Working() const { return m_working; }
    bool CheckHeld() const { return m_checkHeld; }
    CMasterXButton* CheckButton() const;

    // The buttons' commands, as their clicks run them.
    void NewRecord();
    void SelectTable();
    void SelectParameter();
    void SelectSnap();
    void AddSnap();
    void ModifySnap();
    void DeleteSnap();
    void AddTable();
    void ModifyTable();
    void DeleteTable();
    void PressCheck();
    void ReleaseCheck();

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnMessage(ui::UiMessageEvent& event) override;

private:
    bool FillParameters(int channel);
    void RebuildSnapList(int select);
    void ShowRecordFields();
    void ShowParameterValue();
    const ShowDeviceRecord* ShowDeviceOf(int channel) const;
    // A row deselected for 200 ms (messages pumped), then selected again; false when the dialog
    // went meanwhile.
    bool BlinkRow(int listId, int row);
    bool ReadTimes(uint16_t& delay, uint16_t& sustain);
    CXPOPUPEditTextCtrl* Field(int id) const;

    DevicePanelHost& m_host;
    DeviceSnapRecord m_template;
    const ShowDeviceRecord* m_device;
    DeviceSnapRecord m_working{};
    int m_parameter = -1;
    bool m_checkHeld = false;
    DeviceSnapRecord m_checked{};
};

// The device channel editor's "Snap Table ...": the editor for the device on channel (1..512)
// with the device record the channel editor holds; nothing without it.
void RunSnapTableEditor(DevicePanelHost& host, const ui::ResourceSource& pack, wxWindow* parent, int channel,
                        const ShowDeviceRecord* device);
