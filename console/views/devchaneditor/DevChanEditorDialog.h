#pragma once
// The device channel editor: the panel of the main console window that takes the level editor's
// place while the stage is edited and a device's console channel is picked. It shows the device
// (its channel, names, palette and parked state) and up to four parameter rows, each with a list
// of the device's parameters, a value field with its spinner, the parameter's sub-functions and a
// step label. Values typed or spun go to the same parameter of every selected device; sub-functions
// and palettes go to the shown device only. Its device button opens the device menu (home, park,
// copy and paste, move and snap tables); "Pal" opens the palette choice.
//
// Every write to what the playback tick reads (the device frame, the park state, the device cues)
// runs under the transport's guard.
#include <atomic>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "console/records/DeviceRecords.h"
#include "console/screen/DialogLook.h"
#include "console/setup/OutDimmersModel.h"
#include "ui/TemplateDialog.h"

class ConsoleContext;
class CXLightButton;
class CNXSpinButtonCtrl;
class wxComboBox;
class wxTextCtrl;

// The device menu's commands.
enum DeviceMenuCommand : int {
    ID_DEVMENU_HOME = 32941,
    ID_DEVMENU_ALL_CUES_HOME = 32979,
    ID_DEVMENU_PARK = 32787,
    ID_DEVMENU_RELEASE = 32788,
    ID_DEVMENU_COPY = 32943,
    ID_DEVMENU_PASTE = 32944,
    ID_DEVMENU_COPY_ALL = 32989,
    ID_DEVMENU_PASTE_ALL = 32990,
    ID_DEVMENU_MOVE_TABLE = 32954,
    ID_DEVMENU_SNAP_TABLE = 32947,
};

// One item of the device menu as it is shown: its command, text and whether it may be chosen.
struct DeviceMenuItem {
    int command;  // 0: a separator
    const char* text;
    bool enabled;
    bool inParkSubmenu;
};
inline constexpr int DEVICE_MENU_ITEMS = 12;
// The menu for a shown device: parked greys Home, All Cues Home, Copy and Paste; Paste also
// without a copy, Paste All Devices without a copy of all devices.
std::array<DeviceMenuItem, DEVICE_MENU_ITEMS> DeviceMenuItems(bool parked, bool copied, bool allCopied);

// The palette choice: a small popup over the editor's top-left corner with the show's palettes.
class CPaletteSelectDialog : public CKeysOffDialog {
public:
    static const int TEMPLATE_ID;
    // names: the show's palettes in table order; chosen: the index to select (0 when negative).
    CPaletteSelectDialog(std::vector<std::string> names, int chosen, const wxPoint& topLeftOnScreen);
    int Chosen() const { return m_chosen; }
    wxComboBox* List() const;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;

private:
    std::vector<std::string> m_names;
    int m_chosen;
    wxPoint m_place;
};

class CNXDevChanEditorDialog : public ui::TemplatePage {
public:
    static const int TEMPLATE_ID;
    static constexpr int kRows = 4;
    static constexpr int kSteps = 8;
    static constexpr int kStepSizes[kSteps] = {1, 4, 16, 64, 256, 1024, 4096, 8192};

    explicit CNXDevChanEditorDialog(ConsoleContext& context);
    ~CNXDevChanEditorDialog() override;
    // Made from the pack's template as a child of parent at position, then sized to size.
    bool Create(wxWindow* parent, const ui::ResourceSource& pack, const wxPoint& position, const wxSize& size);

    // Shows the device on channel index 0..511 (anything else is ignored).
    void LoadDevice(int channel);
    // The MIDI encoders: the row's position moved by increment (kept within its range), or by the
    // row's step size up (direction above 0) or down, and written to the selected devices.
    void AddToParameter(int row, int increment);
    void StepParameter(int row, int direction);
    // Home: every selected device's home values, the rows' spinners at the homes.
    void HomeSelectedDevices();
    // All Cues Home: as Home, and the homes into every device cue from the second on.
    void HomeAllCues();
    void EnableRowControls(bool enable);
    void OnConsoleCommand(uint64_t subCode, int64_t lParam);

    // The device menu's commands, as the menu runs them.
    void RunMenuCommand(int command);
    void ShowDeviceMenu();
    void ParkShownDevice();
    void ReleaseShownDevice();
    void CopyDevice();
    void PasteDevice();
    void OpenMoveEditor();
    void OpenSnapTableEditor();
    void ChoosePalette();
    // The palette chosen: stored in the panel, the live device and the show's device, then applied.
    void TakePalette(int index);

    // The row's parameter list changed to parameter (-1: none).
    void SelectRowParameter(int row, int parameter);
    // The sub-function list of a row changed to choice (-1: none).
    void SelectRowSubFunction(int row, int choice);
    // The spinner's step notice: direction +1 or -1, with Shift or Ctrl held.
    void SpinRow(int row, int direction, bool shift, bool ctrl);
    // Enter in a row's value field.
    void OnEnter(int row);

    // A row's step index (0..7) and its label; set by the channel-16 controllers too.
    int RowStepIndex(int row) const;
    void SetRowStepIndex(int row, int index);
    void SetRowStepLabel(int row, const wxString& text);

    int Channel() const { return m_channel; }
    const ShowDeviceRecord& DeviceCopy() const { return m_device; }
    int Rows() const { return m_shownRows; }
    int RowParameter(int row) const;
    int RowPosition(int row) const;
    void RowRange(int row, int& low, int& high) const;
    bool RowIsSixteenBit(int row) const;
    // Times the refusal lamp blinked (tests read it).
    int LampBlinks() const { return m_lampBlinks; }
    // The device menu is up (a test's input thread waits for it before it types).
    bool DeviceMenuOpen() const { return m_menuOpen.load(std::memory_order_acquire); }
    // The clock the spinners' acceleration reads (milliseconds; tests step it).
    void SetClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }
    // Runs the move editor's opener in place of the editor (tests).
    std::function<void(const struct MoveEditorContext&)> moveEditorRunner;

    CXLightButton* DeviceButton() const;
    CXLightButton* PaletteButton() const;
    wxComboBox* ParameterList(int row) const;
    wxComboBox* SubFunctionList(int row) const;
    wxTextCtrl* ValueField(int row) const;
    CNXSpinButtonCtrl* Spinner(int row) const;

protected:
    bool OnInitPage() override;
    void OnCommand(int id, int code) override;
    void OnMessage(ui::UiMessageEvent& event) override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;

private:
    struct Row {
        int parameter = -1;  // -1: none
        int previous = -1;   // the selection a refused one returns to
        int low = 0;
        int high = 0;
        int position = 0;
        bool sixteenBit = false;
        int step = 0;
        int64_t heldSinceMs = -1;
    };
    LiveDeviceRecord* LiveDevice() const;
    uint8_t* Frame() const;
    void ShowRow(int row, bool shown);
    void FillSubFunctions(int row);
    void SetRowPosition(int row, int value);
    void WriteRowValue(int row, int value);
    void WriteShownDeviceKind(int kind, uint8_t value);
    void FollowFrame();
    void ShowParkedLabel();
    void BlinkLamp();
    void TellTestMode(const std::string& line) const;
    void NotifyShowChanged();
    int RowOfControl(int id, const int (&ids)[kRows]) const;
    uint32_t SpinIncrement(Row& row);
    int64_t NowMs() const;

    ConsoleContext& m_context;
    const ui::ResourceSource* m_pack = nullptr;
    int m_channel = -1;
    ShowDeviceRecord m_device{};
    int m_shownRows = 0;
    std::array<Row, kRows> m_rows{};
    std::array<SpinAccelStep, 16> m_standardAccel{};
    int m_standardAccelCount = 0;
    int m_lampBlinks = 0;
    std::atomic<bool> m_menuOpen{false};
    bool m_loading = false;
    std::function<int64_t()> m_clock;
};
