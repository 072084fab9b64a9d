#pragma once
// The loader of a device submaster panel (CDeviceSubMLoader, modal): the show's snaps or moves in
// a list, the panel's options and, for a move, the device's channel, the move time and the mover
// options; OK hands back a whole entry, every refusal keeps the dialog open.
#include "console/devices/DeviceSubMLoaderRules.h"
#include "console/records/DeviceRecords.h"
#include "console/screen/DialogLook.h"

#include <wx/gdicmn.h>

class CXPOPUPEditTextCtrl;
class DevicePanelHost;

class CDeviceSubMLoader : public CKeysOffDialog {
public:
    explicit CDeviceSubMLoader(DevicePanelHost& host);

    // Set by the caller before the dialog is created.
    int requestKind = 0;  // DEVSUB_SNAP, DEVSUB_MOVE; 0 cancels at once
    int panelIndex = 0;
    wxRect placement;  // the device master panel's, screen coordinates
    // Filled by OK.
    DeviceSubMasterEntry result{};

    // The channel field's channel index (channel - 1) when it holds a device; -1 for a channel
    // without one or outside 1..512; -2 for a text the field refuses (it flashed).
    int GetDeviceChannel();
    // The field's time, else the selected move's own time, else the show's default time.
    int32_t GetMoveTime(int32_t fieldValue) const;

    CXPOPUPEditTextCtrl* ChannelField() const;
    CXPOPUPEditTextCtrl* TimeField() const;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;

private:
    LoaderChoices Choices() const;
    // Shows the refusal's box (a warning flashes the time field); false for none.
    bool Refused(LoaderRefusal refusal);
    bool BuildSnapEntry();
    bool BuildMoveEntry();
    void ShowSelectedMoveTime();
    int Selection() const;
    bool Ticked(int id) const;

    DevicePanelHost& m_host;
};
