#pragma once
// The cue's actions as three pages: the automatic submaster actions, the MIDI messages and the
// network (OSC) messages that run when the cue starts. The cue step editor hosts them as pages
// (templates 713, 714, 715) and the objects editor's cue actions popup as panes (720, 721, 970,
// with the same control ids). Each loads its cue's block at set-up and keeps its edits; the host
// writes them back with StoreInto.
#include "console/records/ShowRecords.h"
#include "console/screen/cueactions/CueSheetPage.h"

#include <functional>
#include <string>
#include <vector>

class CListBoxExtend;
class CXPOPUPEditTextCtrl;
class wxItemContainer;

// The box every page's refusal shows ("\n4  Commandes au Maximum."), Windows-1252.
inline constexpr char CUE_ACTIONS_FULL_TEXT[] = "\n4  Commandes au Maximum.";

// The action names of the action combo, by CueAutoSubAction::action.
inline constexpr int CUE_AUTO_SUB_ACTION_KINDS = 7;
extern const char* const CueAutoSubActionNames[CUE_AUTO_SUB_ACTION_KINDS];

// The status combo's rows: the status byte (its channel nibble 0) and its name.
struct CueMidiStatusRow {
    uint8_t status;
    const char* name;
};
inline constexpr int CUE_MIDI_STATUS_ROWS = 9;
extern const CueMidiStatusRow CueMidiStatusTable[CUE_MIDI_STATUS_ROWS];
// The name of the row whose byte equals status; "" when none does.
const char* CueMidiStatusName(uint8_t status);

// The list lines of the pages (Windows-1252).
std::string CueStripLine(int strip, bool enabled);
std::string CueMidiLine(const CueMidiMessage& message);

// Template 713 (page) or 720 (pane).
class CXCueViewParamSheetPageAutoSubM : public CueSheetPage {
public:
    CXCueViewParamSheetPageAutoSubM();
    // The cue's bytes 9524 (mask) and 9526 (the 16 actions) from the page's edits.
    void StoreInto(CueRecord& cue) const;

    uint16_t Mask() const { return m_mask; }
    const CueAutoSubAction& Action(int strip) const { return m_actions[strip]; }
    CListBoxExtend* Strips() const;

protected:
    bool OnInitPage() override;
    void OnCommand(int id, int code) override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;

    uint16_t m_mask = 0;
    CueAutoSubAction m_actions[CUE_AUTO_SUB_ACTIONS]{};

private:
    // The sixteen strips' lines, marked by the mask.
    void FillStrips();
    int SelectedStrip() const;
    void StripSelected();
    void CheckChanged();
    void ActionChosen();
    void PageChosen();
    void SlotChosen();
    void ShowCombo(int id, bool shown);
    wxItemContainer* Combo(int id) const;
};

// Template 714 (page) or 721 (pane).
class CXCueViewParamSheetPageMidi : public CueSheetPage {
public:
    CXCueViewParamSheetPageMidi();
    // The MIDI setup's opener ("Midi Notes ...", button 1973 of the page), set by the host; the page
    // does not change.
    std::function<void()> openMidiSetup;
    // The cue's bytes 9596 to 9615 (count and four messages).
    void StoreInto(CueRecord& cue) const;

    int32_t Count() const { return m_count; }
    const CueMidiMessage& Message(int slot) const { return m_messages[slot]; }
    CListBoxExtend* Messages() const;
    CXPOPUPEditTextCtrl* Data(int which) const;  // 1 or 2
    // The field the last refused Add or Modify flashed (its id), 0 for none.
    int LastFlashed() const { return m_lastFlashed; }

protected:
    bool OnInitPage() override;
    void OnCommand(int id, int code) override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;

    int32_t m_count = 0;
    CueMidiMessage m_messages[CUE_MIDI_MESSAGES]{};

private:
    void StatusChosen();
    void MessageSelected();
    // The fields' message: false when the command stops (no status, or a field flashed).
    bool ReadFields(CueMidiMessage& message);
    void Add();
    void Modify();
    void Delete();
    void FillList(int selected);

    int m_lastFlashed = 0;
};

// Template 715 (page) or 970 (pane).
class CXCueViewParamSheetPageNetwork : public CueSheetPage {
public:
    CXCueViewParamSheetPageNetwork();
    // The OSC message manager's opener ("Edit Messages ...", 1015), set by the host; the combo is
    // refilled from the show afterwards, with no selection.
    std::function<void()> openMessageManager;
    // The cue's bytes 9616 to 9635 (count and four messages).
    void StoreInto(CueRecord& cue) const;

    int32_t Count() const { return m_count; }
    const CueNetMessage& Message(int slot) const { return m_messages[slot]; }
    CListBoxExtend* Messages() const;

protected:
    bool OnInitPage() override;
    void OnCommand(int id, int code) override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;

    int32_t m_count = 0;
    CueNetMessage m_messages[CUE_NET_MESSAGES]{};

private:
    void FillCombo();
    void FillList(int selected);
    void MessageSelected();
    int ChosenMessage() const;
    void Add();
    void Modify();
    void Delete();

    // The slot of each list line (entries of another kind have no line), and each line's text.
    std::vector<int> m_lineSlots;
    std::vector<std::string> m_lineTexts;
};
