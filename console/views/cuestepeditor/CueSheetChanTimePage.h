#pragma once
// The cue step editor's ChannelsTime page (template 712): the cue's named channel time groups,
// made from the live channel selection. Unlike the other pages it writes the show at once.
//
// The page keeps the cue's index, never its records: each command looks the cues up again, and
// every write runs inside the transport's guard (a fade's end in the tick reads cue k and cue k-1).
#include "console/records/ShowRecords.h"
#include "console/screen/cueactions/CueSheetPage.h"

#include <cstdint>

class ConsoleContext;
class CListBoxExtend;
class CXPOPUPEditTextCtrl;
struct TimeGroupEdit;

class CXCueViewParamSheetPageChanTime : public CueSheetPage {
public:
    CXCueViewParamSheetPageChanTime();

    // The console the page selects channels in and reloads the current cue's levels of; set by the
    // panel before the window is made.
    ConsoleContext* context = nullptr;

    // The channels the last analysis took (1 = taken) and their direction (TimeGroupDirection).
    const uint8_t* Mask() const { return m_mask; }
    int32_t Direction() const { return m_direction; }
    CListBoxExtend* GroupList() const;
    CXPOPUPEditTextCtrl* Field(int id) const;

    // The mask and the direction from the live selection, and the labels of the direction. With
    // reportDevice a selected channel that drives a device is reported in a box; a field taking the
    // focus analyses without it, so that the box giving the focus back does not report again.
    void AnalyseSelection(bool reportDevice);
    // The page's commands as their buttons and the list run them.
    void AddGroup();
    void ModifyGroup();
    void DeleteGroup();
    void GroupSelectionChanged();

protected:
    bool OnInitPage() override;
    void OnCommand(int id, int code) override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;

private:
    // Escape: the page becomes unavailable and the whole panel is cancelled.
    void OnCancel();
    void SetUpFields();
    void FillGroupList();
    void ShowLabels();
    void WarnBox(const char* text) const;
    // The checks of an Add (selected < 0) or a Modify, their report, and the edit they accept.
    bool CheckCommand(int selected, TimeGroupEdit& edit);
    // Runs edit under the guard and the current cue's levels reloaded; what the operation returned.
    int RunEdit(const TimeGroupEdit& edit);
    void SelectChannels(const uint8_t (&mask)[CONSOLE_CHANNELS]) const;

    int32_t m_previousIndex = -1;
    uint8_t m_mask[CONSOLE_CHANNELS]{};
    int32_t m_direction = 0;
    bool m_deviceSelected = false;
};
