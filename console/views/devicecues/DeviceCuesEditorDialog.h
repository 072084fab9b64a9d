#pragma once
// The device-cue editor (CDeviceCuesEditor, modal): every device cue in a report list with its
// number, name, move-in-black mark, link and five times; in-place fields for the name and the
// link, a right click that pastes the last value, the move-in-black popup and the mover links,
// and the cue list's names and times copied into the device cues from the Cue column's menu.
//
// MIDI, network and AutoRun GOs still run while it is open, and the playback tick reads the
// device cues: every write goes in between ticks, under the transport's guard.
#include "console/screen/DialogLook.h"
#include "console/screen/EditPopups.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class CXReportList;
class CListCtrlExtend;
class wxListCtrl;
class PlaybackGuard;
struct ConsoleStore;
struct ShowObject;

namespace ui {
class ResourceSource;
}

// The popup menu of the Cue column.
inline constexpr int IDM_DEVCUES_SET_PRIMARY_FIELDS = 32985;
inline constexpr int IDM_DEVCUES_CLEAR_FIELDS = 32987;
inline constexpr uint64_t DEVICE_CUES_EDIT_MIB = 4;  // lParam of the editor's own accept for the MiB column

// The editor's rows written into list (its ten columns made): row 0 for device cue 0 with no text,
// then one row per device cue; and one row's cells.
void FillDeviceCueEditorRows(wxListCtrl& list, const ShowObject& show);
void WriteDeviceCueEditorRow(wxListCtrl& list, const ShowObject& show, long row);

// What the device-cue dialogs reach of the console: the context in the console, a small world in
// tests.
class DeviceCueEditHost {
public:
    virtual ~DeviceCueEditHost() = default;
    virtual ConsoleStore& Store() = 0;
    virtual ShowObject* Show() = 0;
    // Null when no playback runs beside the dialogs.
    virtual PlaybackGuard* Guard() = 0;
    virtual void ErrorBox(const char* text) = 0;
    virtual void WarnBox(const char* text) = 0;
    // The auto-save's live switch, and the value it goes back to.
    virtual std::atomic<int32_t>& AutoSaveArmed() = 0;
    virtual int32_t AutoSaveEnabled() const = 0;
};

class CDeviceCuesEditor : public CKeysOffDialog {
public:
    CDeviceCuesEditor(DeviceCueEditHost& host, const ui::ResourceSource& pack, int screenSizeClass);
    ~CDeviceCuesEditor() override;

    CXReportList* List() const;
    CXPOPUPTextCtrlChild& TextPopup() { return m_textPopup; }
    bool Changed() const { return m_changed; }

    // Row 0 (device cue 0, empty) and one row per device cue.
    void FillList();
    // A double click on a cell: the Cue column's menu, the name or link field, the MiB popup.
    void EditCell(long row, int column);
    // A right click on a cell: the last name or link pasted into it.
    void PasteLastValue(long row, int column);
    // The Cue column's menu at the cursor (its commands run through OnCommand).
    void ShowAllCuesMenu();
    void SetPrimaryFieldsToAllCues();
    void ClearFieldsToAllCues();
    // Opens the mover links of device cue index; true when it stored something. Tests replace it
    // to answer for the dialog.
    std::function<bool(int index)> runMoverLinks;
    std::function<void(int index)> runMoveInBlack;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnMessage(ui::UiMessageEvent& event) override;

private:
    void OnEditDone();
    void FocusList();
    void CloseEditPopup();
    void PlaceEditPopup(long row, int column);
    void ShowRow(long row);
    void ReloadPairIfIdle();
    void Changed(ShowObject& show);
    void OnDestroyWindow(wxWindowDestroyEvent& event);
    void CloseEditor();

    DeviceCueEditHost& m_host;
    const ui::ResourceSource& m_pack;
    int m_screenSizeClass;
    CXPOPUPTextCtrlChild m_textPopup;
    long m_clickedRow = 0;
    int m_clickedColumn = 0;
    std::string m_lastName;
    float m_lastLink = 0.0F;
    bool m_changed = false;
    bool m_closed = false;
};

// The move-in-black marks of one device cue: the 512 console channels with an icon each (no
// device, device, device moving in black); a double click turns a device's mark over.
class CPopupMIBCue : public CKeysOffDialog {
public:
    CPopupMIBCue(DeviceCueEditHost& host, int deviceCue, int screenSizeClass);
    CListCtrlExtend* List() const;
    // Icon of the row of channel index 0..511.
    int IconOf(int channelIndex) const;
    // The double click's action on channel index 0..511.
    void ToggleChannel(int channelIndex);

protected:
    bool OnInitDialog() override;

private:
    int IconFor(int channelIndex) const;

    DeviceCueEditHost& m_host;
    int m_deviceCue;
    int m_screenSizeClass;
};

// The screen-size class a pack was made for (its font, 8 to 11 points).
int PackScreenSizeClass(const ui::ResourceSource& pack);
