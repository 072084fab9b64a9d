/*
 * Lets the operator move one pan/tilt device by hand by writing straight into the store's current
 * output levels. Choosing a device copies its record, works out whether it uses one or two bytes
 * per axis, and reads its present position, which is kept for later. Buttons and steps then change
 * the current value, write it and show it. Closing or destroying the dialog writes the kept
 * position back. Output levels are read and written under the transport's guard, and each write
 * first checks that the chosen device is still installed.
 */
#include "console/views/devicecues/MoverDirectDialog.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "console/context/ConsoleContext.h"
#include "console/core/CueTransport.h"
#include "console/core/PlaybackGuard.h"
#include "console/devices/DeviceOperations.h"
#include "console/devices/DeviceSubMLoaderRules.h"
#include "console/records/ConsoleStore.h"
#include "console/screen/RepaintDialogFrame.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"

#include <wx/combobox.h>

using namespace facepack;

const int CMoverDirectDialog::TEMPLATE_ID = IDD_DIRECT_MOVER;

namespace {

constexpr int FRAME_THICKNESS = 4;
constexpr int FRAME_COLOUR_ENTRY = 0;

// The record fields are fixed-width CP1252 text that may lack a terminator, so the length is
// bounded by width before conversion to UTF-8.
std::string FieldText(const char* text, size_t width)
{
    return platform::Cp1252ToUtf8(std::string(text, strnlen(text, width)));
}

// The last parameter of kind among the first count, -1 none.
int LastParameterOfKind(const DeviceTemplateRecord& device, uint8_t kind)
{
    // The stored count is limited to the array's size, so a record with too large a count cannot
    // lead the loop past its end.
    const int count = std::min<int>(device.parameterCount, DEVICE_MAX_PARAMETERS);
    int last = -1;
    for (int i = 0; i < count; ++i)
        if (device.parameters[i].kind == kind)
            last = i;
    return last;
}

bool HasKind(const LiveDeviceRecord& device, uint8_t kind)
{
    const int count = DeviceParameterCount(device);
    for (int i = 0; i < count; ++i)
        if (device.parameters[i].kind == kind)
            return true;
    return false;
}

// A button's parameter field.
uint8_t ButtonField(const DeviceParameterRecord& p, int id)
{
    // The two home buttons take the default branch. Pan and tilt share cases because the caller
    // has already picked the parameter.
    switch (id) {
    case IDC_MOVER_PAN_MIN:
    case IDC_MOVER_TILT_MIN:
        return p.minValue;
    case IDC_MOVER_PAN_MAX:
    case IDC_MOVER_TILT_MAX:
        return p.maxValue;
    default:
        return p.homeValue;
    }
}

bool IsTiltButton(int id)
{
    return id == IDC_MOVER_TILT_MIN || id == IDC_MOVER_TILT_MAX || id == IDC_MOVER_TILT_HOME;
}

}  // namespace

CMoverDirectDialog::CMoverDirectDialog(ConsoleContext& context, const wxRect& anchor)
    : CKeysOffDialog(FRAME_THICKNESS, FRAME_COLOUR_ENTRY), m_context(context), m_anchor(anchor)
{
}

// Needs the store and transport to be alive still if a device is selected. After a cancel the
// selection is already gone, and this second call does nothing.
CMoverDirectDialog::~CMoverDirectDialog()
{
    // Destroyed with its owner: the device still goes back.
    RestoreSaved();
}

wxComboBox* CMoverDirectDialog::DeviceList() const
{
    return dynamic_cast<wxComboBox*>(Control(IDC_MOVER_DEVICE));
}

bool CMoverDirectDialog::OnInitDialog()
{
    // The store, the transport and the list are checked once here; FillList and SelectItem use
    // them without testing again.
    if (m_context.store == nullptr || m_context.transport == nullptr || DeviceList() == nullptr)
        return false;
    if (!CKeysOffDialog::OnInitDialog())
        return false;
    HoldConsoleKeys();
    const wxSize size = GetSize();
    // Centred over the anchor and resting on its top edge. With the anchor at x 100, y 500, 400
    // wide, and a dialog of 200 by 120, the position is x 100 + 200 - 100 = 200 and y 380.
    SetPosition(wxPoint(m_anchor.x + m_anchor.width / 2 - size.x / 2, m_anchor.y - size.y));
    FillList();
    m_device = ShowDeviceRecord{};
    m_selected = -1;
    m_panParam = m_tiltParam = -1;
    m_is16Bit = 0;
    m_currentPan = m_currentTilt = m_savedPan = m_savedTilt = 0;
    ShowAxis(false);
    ShowAxis(true);
    return true;
}

// Lists installed devices that have both a pan and a tilt parameter. Each appended item also adds
// its channel index to m_itemChannels, so the two must grow together: SelectItem finds the device
// by list position.
void CMoverDirectDialog::FillList()
{
    wxComboBox* list = DeviceList();
    list->Clear();
    m_itemChannels.clear();
    const ConsoleStore& store = *m_context.store;
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch) {
        const LiveDeviceRecord& device = store.devices[ch];
        if (device.channel == 0 || !HasKind(device, PARAM_KIND_PAN) || !HasKind(device, PARAM_KIND_TILT))
            continue;
        // Names come from a copied show record, giving lines such as "[12]  Maker < Model".
        ShowDeviceRecord record{};
        CopyLiveDeviceRecord(store, ch, record);
        const std::string name =
            FieldText(record.deviceTemplate.manufacturer, 32) + " < " + FieldText(record.deviceTemplate.model, 32);
        list->Append(wxString::FromUTF8(("[" + std::to_string(record.channel) + "]  " + name).c_str()));
        m_itemChannels.push_back(ch);
    }
    // Nothing is preselected, so opening the dialog moves no device.
    list->SetSelection(wxNOT_FOUND);
}

void CMoverDirectDialog::OnCommand(int id, int code)
{
    if (id == IDC_MOVER_DEVICE) {
        // Only a changed selection matters; the list's other notifications end here without
        // reaching the base class.
        if (code == ui::CBN_SELCHANGE)
            SelectItem(DeviceList()->GetSelection());
        return;
    }
    switch (id) {
    case IDC_MOVER_PAN_MIN:
    case IDC_MOVER_PAN_MAX:
    case IDC_MOVER_PAN_HOME:
    case IDC_MOVER_TILT_MIN:
    case IDC_MOVER_TILT_MAX:
    case IDC_MOVER_TILT_HOME:
        if (code == ui::BN_CLICKED)
            RunAxisButton(id);
        return;
    default:
        CKeysOffDialog::OnCommand(id, code);
    }
}

// The position is written back before the base class closes the dialog.
void CMoverDirectDialog::OnCancel()
{
    RestoreSaved();
    CKeysOffDialog::OnCancel();
}

void CMoverDirectDialog::PaintClient(wxDC& dc)
{
    RepaintDialogFrame(&m_frame, dc);
}

// The store can change while the dialog is open, so the slot is looked up anew for each use. It
// counts only if it still holds the channel that was copied at selection; otherwise null is
// returned and nothing is written.
const LiveDeviceRecord* CMoverDirectDialog::InstalledSelection() const
{
    if (m_context.store == nullptr || m_selected < 0 || m_selected >= CONSOLE_CHANNELS)
        return nullptr;
    const LiveDeviceRecord& device = m_context.store->devices[m_selected];
    return device.channel != 0 && device.channel == m_device.channel ? &device : nullptr;
}

// Turns a parameter into a place in the flat level array: universe 2, address 10 gives 2 *
// UNIVERSE_OUTPUTS + 10. In 16-bit mode the next output must fit as well, because ReadAxis and
// WriteAxis touch output + 1. Gives -1 when the kind is missing or the place lies outside the
// array.
int CMoverDirectDialog::OutputOf(const LiveDeviceRecord& device, uint8_t kind) const
{
    const int count = DeviceParameterCount(device);
    for (int i = 0; i < count; ++i) {
        if (device.parameters[i].kind != kind)
            continue;
        const int output = static_cast<int>(device.universe) * UNIVERSE_OUTPUTS + device.addresses[i];
        const int last = output + (m_is16Bit != 0 ? 1 : 0);
        return output >= 0 && last < DEVICE_OUTPUTS ? output : -1;
    }
    return -1;
}

// The coarse byte comes first: 0x12 followed by 0x34 reads as 0x1234, or 4660. The caller must
// hold the transport guard, as SelectItem does, so that both bytes belong to the same frame.
int32_t CMoverDirectDialog::ReadAxis(int output) const
{
    if (output < 0)
        return 0;
    const uint8_t* frame = m_context.store->currentLevels.levels;
    return m_is16Bit != 0 ? (frame[output] << 8) | frame[output + 1] : frame[output];
}

void CMoverDirectDialog::SelectItem(int item)
{
    // With no valid item the selection is dropped, and buttons, steps and the write-back then do
    // nothing.
    if (item < 0 || item >= static_cast<int>(m_itemChannels.size())) {
        m_selected = -1;
        return;
    }
    // A device chosen over another leaves that one where the panel put it.
    m_selected = m_itemChannels[item];
    m_device = ShowDeviceRecord{};
    CopyLiveDeviceRecord(*m_context.store, m_selected, m_device);
    m_panParam = LastParameterOfKind(m_device.deviceTemplate, PARAM_KIND_PAN);
    m_tiltParam = LastParameterOfKind(m_device.deviceTemplate, PARAM_KIND_TILT);
    // Must be set before the axes are read below, since OutputOf and ReadAxis use it to decide
    // between one and two bytes.
    m_is16Bit = LastParameterOfKind(m_device.deviceTemplate, PARAM_KIND_PAN_FINE) >= 0 ? 1 : 0;
    m_currentPan = m_currentTilt = 0;
    if (const LiveDeviceRecord* device = InstalledSelection()) {
        // One guard covers both reads, so pan and tilt come from the same moment of playback.
        TransportAccess access(m_context.transport->Guard());
        m_currentPan = ReadAxis(OutputOf(*device, PARAM_KIND_PAN));
        m_currentTilt = ReadAxis(OutputOf(*device, PARAM_KIND_TILT));
    }
    // The position found at selection is what RestoreSaved writes back later; buttons and steps
    // change only the current values.
    m_savedPan = m_currentPan;
    m_savedTilt = m_currentTilt;
    ShowAxis(false);
    ShowAxis(true);
}

// The only place that writes levels. The value is limited to 255 or 65535, and nothing is written
// when the device is gone or its output does not fit. The guard is taken here, so callers must not
// assume they hold it already.
void CMoverDirectDialog::WriteAxis(bool tilt, int32_t value)
{
    const LiveDeviceRecord* device = InstalledSelection();
    if (device == nullptr)
        return;
    const int limit = m_is16Bit != 0 ? 0xFFFF : 0xFF;
    value = std::clamp<int32_t>(value, 0, limit);
    TransportAccess access(m_context.transport->Guard());
    const int output = OutputOf(*device, tilt ? PARAM_KIND_TILT : PARAM_KIND_PAN);
    if (output < 0)
        return;
    uint8_t* frame = m_context.store->currentLevels.levels;
    if (m_is16Bit != 0) {
        // High byte first, matching ReadAxis: 4660 is written as 0x12 and 0x34.
        frame[output] = static_cast<uint8_t>(value >> 8);
        frame[output + 1] = static_cast<uint8_t>(value & 0xFF);
    } else {
        frame[output] = static_cast<uint8_t>(value);
    }
}

void CMoverDirectDialog::ShowAxis(bool tilt)
{
    if (wxWindow* text = Control(tilt ? IDC_MOVER_TILT : IDC_MOVER_PAN))
        text->SetLabel(wxString::Format("%d", tilt ? m_currentTilt : m_currentPan));
}

// Moves an axis to its minimum, maximum or home value from the copied template, not from the live
// record.
void CMoverDirectDialog::RunAxisButton(int id)
{
    const bool tilt = IsTiltButton(id);
    const int parameter = tilt ? m_tiltParam : m_panParam;
    if (m_selected < 0 || parameter < 0)
        return;
    const DeviceTemplateRecord& record = m_device.deviceTemplate;
    int32_t value = ButtonField(record.parameters[parameter], id);
    if (m_is16Bit != 0) {
        // The fine byte is the same field of the parameter that follows; none past the count.
        const int count = std::min<int>(record.parameterCount, DEVICE_MAX_PARAMETERS);
        const int fine = parameter + 1 < count ? ButtonField(record.parameters[parameter + 1], id) : 0;
        // A home value of 128 with a fine home of 0 gives 128 * 256 = 32768; a maximum of 255 with
        // a fine 255 gives 65535.
        value = (value << 8) | fine;
    }
    WriteAxis(tilt, value);
    (tilt ? m_currentTilt : m_currentPan) = value;
    ShowAxis(tilt);
}

// Moves an axis by a relative amount and returns false only when no device is selected. Reaching a
// limit still counts as handled.
bool CMoverDirectDialog::StepAxis(bool tilt, int32_t delta)
{
    if (m_selected < 0 || m_selected >= CONSOLE_CHANNELS)
        return false;
    const int64_t limit = m_is16Bit != 0 ? 0xFFFF : 0xFF;
    int32_t& current = tilt ? m_currentTilt : m_currentPan;
    // The sum is made in 64 bits so that a large delta cannot overflow before the clamp. In 8-bit
    // mode 250 plus 10 ends at 255, and 5 minus 10 at 0.
    current = static_cast<int32_t>(std::clamp<int64_t>(int64_t{current} + delta, 0, limit));
    WriteAxis(tilt, current);
    ShowAxis(tilt);
    return true;
}

// Writes both saved axes back, then drops the selection. That makes a repeated call harmless,
// which matters because both OnCancel and the destructor call it.
void CMoverDirectDialog::RestoreSaved()
{
    if (m_selected < 0)
        return;
    WriteAxis(false, m_savedPan);
    WriteAxis(true, m_savedTilt);
    m_selected = -1;
}
