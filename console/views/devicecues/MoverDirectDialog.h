#pragma once
// The direct mover: a small modeless panel that aims one device with pan and tilt by hand. The
// device is chosen from the installed devices that have both; six buttons put its pan or tilt at
// the parameter's minimum, maximum or home, and the MIDI pan and tilt encoders move it step by
// step. Values go straight into the device frame (a mover on the same outputs hides them). When
// the panel closes, the device gets back the pan and tilt it had when it was chosen.
//
// Every read and write of the device frame runs under the transport's guard, between playback
// ticks, and only for a device still installed on its channel, both bytes inside the frame.
#include <cstdint>
#include <vector>

#include "console/records/DeviceRecords.h"
#include "console/screen/DialogLook.h"

#include <wx/gdicmn.h>

class ConsoleContext;
class wxComboBox;

class CMoverDirectDialog : public CKeysOffDialog {
public:
    static const int TEMPLATE_ID;
    // anchor: the screen rectangle the panel stands on (its bottom on the anchor's top, centred).
    CMoverDirectDialog(ConsoleContext& context, const wxRect& anchor);
    ~CMoverDirectDialog() override;

    // The list's item (-1: none) chosen: the device copied, its pan and tilt read and kept.
    void SelectItem(int item);
    // One of the six buttons (IDC_MOVER_PAN_MIN ... IDC_MOVER_TILT_HOME).
    void RunAxisButton(int id);
    // The encoders: delta added to the current pan or tilt, limited to 0..255 (0..65535 for a
    // 16-bit device), written and shown. False with no device selected.
    bool StepAxis(bool tilt, int32_t delta);
    // The device selected gets back the pan and tilt it had when chosen; then none is selected.
    void RestoreSaved();

    int Selected() const { return m_selected; }
    bool Is16Bit() const { return m_is16Bit != 0; }
    int32_t CurrentPan() const { return m_currentPan; }
    int32_t CurrentTilt() const { return m_currentTilt; }
    int PanParameter() const { return m_panParam; }
    int TiltParameter() const { return m_tiltParam; }
    // The channel index (0..511) of each list item.
    const std::vector<int>& ItemChannels() const { return m_itemChannels; }
    wxComboBox* DeviceList() const;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnCancel() override;
    void PaintClient(wxDC& dc) override;

private:
    const LiveDeviceRecord* InstalledSelection() const;
    // The frame index of the device's first parameter of kind, -1 when it has none or when its
    // bytes (two for a 16-bit device) would leave the frame.
    int OutputOf(const LiveDeviceRecord& device, uint8_t kind) const;
    int32_t ReadAxis(int output) const;
    void WriteAxis(bool tilt, int32_t value);
    void ShowAxis(bool tilt);
    void FillList();

    ConsoleContext& m_context;
    wxRect m_anchor;
    ShowDeviceRecord m_device{};
    std::vector<int> m_itemChannels;
    int m_selected = -1;
    int32_t m_is16Bit = 0;
    int m_panParam = -1;
    int m_tiltParam = -1;
    int32_t m_currentPan = 0;
    int32_t m_currentTilt = 0;
    int32_t m_savedPan = 0;
    int32_t m_savedTilt = 0;
};
