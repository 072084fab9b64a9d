#pragma once
// The channel level editor: the small panel of the main console window that gives levels to the
// channels selected in the channel grid (a level field that also takes typed selection commands,
// Full, default level, zero, minus and plus steps, four preset buttons, a spin and the wheel, cut,
// copy and paste of selections, "ccc" for a cue's levels), its preset button with the popup that
// sets a preset, and the cue-number popup of "ccc".
//
// Every write to the levels the playback tick reads runs under the transport's guard.
#include <atomic>
#include <functional>
#include <cstdint>
#include <string>

#include <wx/timer.h>

#include "console/screen/CellPopups.h"
#include "console/screen/DialogLook.h"
#include "ui/DrawingObjects.h"
#include "ui/OwnerDrawControls.h"
#include "ui/TemplateDialog.h"

class CueTransport;
struct ShowObject;
class CXFramedButton;
class CNXSpinButtonCtrl;

// The selection kinds the editor asks of its host (the main dialog's own numbering).
enum EditorSelectionKind : int {
    EDITOR_SELECT_ONLY = 1,
    EDITOR_SELECT_RANGE = 2,
    EDITOR_SELECT_ADD = 3,
    EDITOR_SELECT_REMOVE = 4,
    EDITOR_SELECT_WITH_LEVEL = 5,
    EDITOR_SELECT_NONE = 6,
};

// What the editor asks of the window that hosts it (the main console dialog); every call on the
// user-interface thread.
class ChannelsEditorHost {
public:
    virtual ~ChannelsEditorHost() = default;
    // The live state, the device store and the guard of the ticks.
    virtual CueTransport& Transport() = 0;
    // The open show (null: none).
    virtual ShowObject* OpenShow() = 0;
    // The spin's speed, byte 0 of the program settings' spin speeds: 0 Slow, 1 Medium, 2 Fast.
    virtual int SpinSpeed() = 0;
    // The increment of a spin held for this long, by the shared acceleration table of that speed.
    virtual uint32_t SpinIncrement(uint32_t heldSeconds) = 0;
    // The speed menu's choice (0..2) stored, the other speed bytes kept, and 768 with 1 posted to
    // the host; false (nothing stored) without program settings.
    virtual bool ChooseSpinSpeed(int speed) = 0;
    // The console keys' flag: 0 while a popup of the editor is open.
    virtual std::atomic<bool>& ConsoleKeys() = 0;
    // The grid's cursor channel (-1 none).
    virtual int CursorChannel() = 0;
    virtual void OpenChannelLevelEditor(int channel) = 0;
    // EditorSelectionKind on a channel index (the main dialog's selection routine).
    virtual void ApplyChannelSelection(int channel, int kind) = 0;
    // Deselects all, selects the flagged selectable channels and opens the editor on the last.
    virtual void SelectFlaggedChannels(const int32_t* list) = 0;
    virtual void NotifyLevelsEdited() = 0;
    // Queues WM_CONSOLE_COMMAND to the host (8710, 8711, 768).
    virtual void PostConsoleCommand(uint32_t subCode, int64_t lParam) = 0;
};

// A preset button: yellow with its level in percent while set, the empty colour without.
class CNXChanLevelButton : public ui::OwnerDrawButton {
public:
    bool Create(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    // The "set" brush (yellow) and the "empty" one again; 1 when both exist.
    int InitBrushes(uint32_t emptyColour);
    uint8_t Level() const { return m_level; }
    // "%d %%" of the level in percent; no text for 0.
    void SetLevel(uint8_t level);
    wxString GetLabel() const override { return m_text; }
    // Called after the right button's release (the preset popup).
    void SetRightReleaseHandler(std::function<void(CNXChanLevelButton&)> handler) { m_onRightUp = std::move(handler); }

protected:
    void DrawButton(wxDC& dc, unsigned state) override;

private:
    uint8_t m_level = 0;
    wxString m_text;
    ui::OwnedBrush m_set;
    ui::OwnedBrush m_empty;
    uint32_t m_emptyColour = 0;
    std::function<void(CNXChanLevelButton&)> m_onRightUp;
};

// The popup exactly over a preset button: the preset in percent (0 empties it). A number above
// 100 is refused with a flash.
class CNXChanLevelButtonPopup : public CPopupCellField {
public:
    static const int TEMPLATE_ID;
    CNXChanLevelButtonPopup(uint8_t level, const wxRect& buttonOnScreen);
    uint8_t Level() const { return m_level; }

protected:
    EditFieldSpec Rules() const override;
    void Start(CXPOPUPEditTextCtrl& edit) override;
    bool Take(const CXPOPUPEditTextCtrl& edit) override;

private:
    uint8_t m_level;
};

// The cue-number popup of "ccc": a number naming a cue of the show other than cue 0.
class CChanCCCDialog : public CPopupCellField {
public:
    static const int TEMPLATE_ID;
    CChanCCCDialog(const ShowObject* show, const wxRect& place);
    float CueNumber() const { return m_number; }

protected:
    EditFieldSpec Rules() const override;
    void Start(CXPOPUPEditTextCtrl& edit) override;
    bool Take(const CXPOPUPEditTextCtrl& edit) override;

private:
    const ShowObject* m_show;
    float m_number = 0.0f;
};

// The index of the cue with exactly this number, other than cue 0; -1 none.
int FindCueByNumber(const ShowObject* show, float number);

class CNXChannelsEditorDialog : public ui::TemplatePage {
public:
    static const int TEMPLATE_ID;
    // The eleven buttons, the field, the check box and the spin that 67 and 68 enable as a whole.
    static constexpr int kControlledCount = 17;
    static const int kControlled[kControlledCount];

    explicit CNXChannelsEditorDialog(ChannelsEditorHost& host);
    // Made from the pack's template as a child of parent at position, then sized to size.
    bool Create(wxWindow* parent, const ui::ResourceSource& pack, const wxPoint& position, const wxSize& size);

    void ResetLevelField();
    void LoadLevelButtons();
    // The presets back into the show's setup block (a save).
    void SavePresets(ShowObject& show) const;
    void FlashLevelField();

    void OnLevelFull();
    void OnLevelDefault();
    void OnLevelZero();
    void OnLevelMinus();
    void OnLevelPlus();
    // A level a remote source gives the selection: set on every selected channel at once, then
    // shown in the field's unit with the focus on the field once the burst it came in is handled.
    void SetLevelFromRemote(uint8_t level);
    void OnApplyLevel();
    void OnLevelButton(int index);
    void OnCutChannels();
    void OnCopyChannels();
    void OnPasteChannels();
    void OnLevelsFromCue();
    // The next apply (Enter or "@ L") does nothing: levels were just written another way (a paste,
    // "ccc", a group's "Level Select").
    void SkipNextApply() { m_skipNextApply = 1; }
    void OnUnitToggle();
    void OnLevelFieldChange();
    void OnConsoleCommand(uint64_t subCode, int64_t lParam);

    uint8_t Level() const { return m_level; }
    int Channel() const { return m_channel; }
    bool DmxUnit() const;
    wxTextCtrl* LevelField() const;
    CNXChanLevelButton* Preset(int index) const;
    CXFramedButton* PasteButton() const;
    CNXSpinButtonCtrl* Spin() const;
    const wxRect& SpinPlacement() const { return m_spinPlacement; }
    // Times the field was flashed (tests read it).
    int Flashes() const { return m_flashes; }
    // The speed menu's choice: 0 Slow, 1 Medium, 2 Fast.
    void ChooseSpinSpeed(int speed);

protected:
    bool OnInitPage() override;
    void OnCommand(int id, int code) override;
    void OnMessage(ui::UiMessageEvent& event) override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;

private:
    // A level the editor set: its number shown in the current unit, remembered with the text.
    void ShowLevel(uint8_t level);
    void ShowFieldText(const std::string& text);
    std::string FieldText() const;
    void SetLevels(uint8_t level);
    void Shift(int delta);
    uint8_t EditLevelOfChannel();
    void ShowEditLevelOfChannel();
    void ShowPasteBrush();
    void FocusField();
    void OnPresetRightUp(CNXChanLevelButton& button);
    void SpinStep(int64_t step);
    void ShowSpinSpeedMenu();
    void MoveSpinToPlacement();
    void TellTestMode(const std::string& line) const;
    void PaintFlashStep(bool flash);
    void OnFlashTimer();

    ChannelsEditorHost& m_host;
    const ui::ResourceSource* m_pack = nullptr;
    uint8_t m_level = 0;
    int m_channel = 0;
    int m_skipNextApply = 0;
    wxRect m_spinPlacement;
    bool m_fieldTouched = false;       // typed into since the editor last showed a level in it
    bool m_remoteShowPending = false;  // a remote level's display is on its way
    int m_flashes = 0;
    bool m_flashing = false;
    int m_flashStep = 0;
    bool m_typedInFlash = false;  // the operator typed on while the field flashed
    wxTimer m_flashTimer;         // one shot, armed again for each step of a flash
    int64_t m_spinHeldSinceMs = -1;
};
