#pragma once
// The effect editor: a modeless window over the desktop frame that takes the effect's channels
// from the channel grid's selection, records its steps from the live levels, orders them, sets
// each step's time, Hard or Soft, the step order, the trigger and the speed, test-runs the effect
// on the live state's effect layer and records it into the show. While it is open the channel
// grid edits the levels of its selected step; at its end the edit layer gets back the levels it
// had at the opening.
#include "console/records/ShowRecords.h"
#include "console/screen/DialogLook.h"
#include "console/screen/EditPopups.h"
#include "console/setup/OutDimmersModel.h"
#include "ui/WindowHandle.h"

#include <wx/gdicmn.h>

#include <cstdint>
#include <string>

class ConsoleContext;
class CXReportList;
namespace ui {
class ResourceSource;
}

inline constexpr int EFFECT_EDIT_NEW = 1;     // a new effect, named by the chooser
inline constexpr int EFFECT_EDIT_MODIFY = 2;  // the show's effect at the index

// The step list: always 32 rows, three columns of 60 pixels at the smallest screen size.
inline constexpr int EFFECT_LIST_ROWS = EFFECT_MAX_STEPS;
inline constexpr int EFFECT_LIST_COLUMN_PIXELS = 60;
inline constexpr int EFFECT_COLUMN_STEP = 0;
inline constexpr int EFFECT_COLUMN_TIME = 1;
inline constexpr int EFFECT_COLUMN_REC = 2;
// The tick's announcement of the step it reached (WM_CONSOLE_COMMAND to the editor, lParam the
// step); the editor selects that row.
inline constexpr uint64_t CONSOLE_CMD_EFFECT_STEP_REACHED = 2562;
// The caption's flash and the pause after a recording.
inline constexpr int EFFECT_RECORD_WAIT_MS = 300;

// A column width of the console's report lists at a screen size class: base x 1.0, 1.125, 1.25
// or 1.375, to the nearest pixel.
int ScreenSizeColumnWidth(int basePixels, int screenSizeClass);
// The "Time" cell of a step: "%2d:%02d" (minutes, seconds) from a minute, else "%3d.%d"
// (seconds, tenths), without blanks; empty for 0.
std::string EffectStepTimeText(uint32_t tenths);
// The mode byte Record writes: the order, bit 7 for Soft, bits 5-6 from the trigger list's
// selection (1 TapTempo, 2 VU meter).
uint8_t EffectModeByte(int order, int soft, int trigger);
// The trigger list's selection of a mode byte (0 none, 1 TapTempo, 2 VU meter).
int EffectTriggerOfMode(uint8_t mode);

// The step list's edits on a working record whose recorded rows are 0 .. stepCount - 1; each
// returns the row to select, or -1 when it changed nothing.
int InsertEffectStep(EffectRecord& effect, int row);
int DeleteEffectStep(EffectRecord& effect, int row);
int MoveEffectStepUp(EffectRecord& effect, int row);
int MoveEffectStepDown(EffectRecord& effect, int row);
void ClearEffectSteps(EffectRecord& effect);

// What the editor needs of the console besides its context.
struct EffectEditorSetting {
    ConsoleContext* context = nullptr;
    const ui::ResourceSource* pack = nullptr;
    int screenSizeClass = 0;
    ui::WindowHandle mainDialog = ui::kNoWindow;  // told 64, 768 and 2560; its 1044 and 1050 enabled at the end
};

class CEffectEditDialog : public CConsoleDialog {
public:
    static const int TEMPLATE_ENTRY;  // the pack's dialog table entry

    explicit CEffectEditDialog(const EffectEditorSetting& setting);
    ~CEffectEditDialog() override;

    // Set by the opener before Create.
    int mode = EFFECT_EDIT_NEW;
    int effectIndex = -1;
    char name[32] = {};
    wxRect ownerRect;  // screen coordinates: the editor's bottom-right corner goes to its corner

    // The modeless window over owner (the desktop frame), shown and activated; false when it
    // cannot be made.
    bool Create(wxWindow* owner);

    const EffectRecord& Working() const { return m_working; }
    int SelectedRow() const { return m_selected; }
    int Speed() const { return m_speed; }
    const SpinAccelStep* SpeedAcceleration() const { return m_acceleration; }
    CXReportList* List() const;
    CXPOPUPTextCtrlChild& TimePopup() { return m_popup; }
    int LastTime() const { return m_lastTime; }
    // Whether the speed menu is up now.
    bool SpeedMenuOpen() const { return m_menuOpen; }

    // The buttons' commands as a click gives them (tests and the keys alike).
    void SetEffectChannels();
    void RecStep();
    void InsertStep();
    void DeleteStep();
    void ShowStepsChangedAt(int row);
    void StepUp();
    void StepDown();
    void ClearAll();
    void Start();
    void Stop();
    void Record();
    // A speed menu choice (32849..32851).
    void ChooseSpeed(int commandId);

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;
    void OnCancel() override;
    void OnMessage(ui::UiMessageEvent& event) override;

private:
    void PrepareList();
    void FillList();
    void TellPlacesInTestMode() const;
    void ShowRow(int row);
    void SelectRow(int row);
    void WriteSelectedRow();
    void EnableControls(bool on);
    void ApplyTriggerRule();
    void PlaceSpeedControl();
    void ShowSpeed();
    void SpeedStep(int64_t delta);
    void ShowSpeedMenu();
    void OpenTimeEditor(int row);
    void PasteTime(int row);
    void AcceptTime();
    void CloseTimeEditor();
    void FocusList();
    void CaptureLevels(uint8_t* levels) const;
    void PostToMain(uint64_t subCode, int64_t lParam) const;
    void BindListEvents();
    void OnCloseBox(wxCloseEvent& event);
    void OnDestroyEvent(wxWindowDestroyEvent& event);
    void OnDestroy();

    EffectEditorSetting m_setting;
    EffectRecord m_working{};
    int m_selected = 0;
    int m_speed = 100;
    const SpinAccelStep* m_acceleration = nullptr;
    int64_t m_spinHeldSinceMs = -1;
    int m_clickedRow = -1;
    int m_clickedColumn = -1;
    int m_lastTime = 0;
    CXPOPUPTextCtrlChild m_popup;
    bool m_open = false;
    bool m_menuOpen = false;
};
