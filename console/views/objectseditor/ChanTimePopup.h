#pragma once
// The objects editor's channel time popup: a child window over the double-clicked channel-time
// cell that adds, modifies and deletes cue k's time groups at once, from the editor's own channel
// marks. Every command that changed the cue tells the owner CONSOLE_CMD_POPUP_APPLIED and the
// popup stays; "X" and Escape tell it CONSOLE_CMD_POPUP_CANCELLED and the window ends itself.
#include "console/records/LiveOutputState.h"
#include "console/screen/DialogLook.h"
#include "ui/ResourceModule.h"
#include "ui/TemplateDialog.h"
#include "ui/WindowHandle.h"

#include <functional>

struct ShowObject;
class PlaybackGuard;
class CListBoxExtend;
class CXPOPUPEditTextCtrl;

class CXPOPUPChanTCtrlChild : public ui::TemplatePage {
public:
    CXPOPUPChanTCtrlChild();

    // Set by the opener before Create.
    ui::WindowHandle owner{};
    wxRect cellRect;             // screen coordinates
    int32_t cueIndex = 0;        // k
    int32_t previousIndex = -1;  // k - 1
    ShowObject* show = nullptr;
    PlaybackGuard* guard = nullptr;  // the groups are written between ticks
    int (*warnBox)(const char* text) = nullptr;
    // The editor's channel marks (CONSOLE_CHANNELS bytes: 0x01 selected, 0x80 drives a device) and
    // the redraw of its grid after the popup changed bit 0x01.
    uint8_t* marks = nullptr;
    std::function<void()> redrawMarks;

    bool Create(wxWindow* parent, const ui::ResourceSource& pack, int templateId);

    wxWindow* Parent() const { return m_parent; }
    int32_t Direction() const { return m_direction; }
    CListBoxExtend* Groups() const;
    CXPOPUPEditTextCtrl* Field(int id) const;
    // The control the last refusal flashed (its id), 0 for none.
    int LastFlashed() const { return m_lastFlashed; }

    void RunCommand(int id) { OnCommand(id, ui::BN_CLICKED); }
    void Cancel();

protected:
    bool OnInitPage() override;
    void OnCommand(int id, int code) override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;
    void PaintClient(wxDC& dc) override;

private:
    // The mask and direction from the marks; false when a marked device closed the popup.
    bool AnalyseSelection();
    void ShowLabels();
    void FillList(int selected);
    void SelectionChanged();
    void AddOrModify(bool modify);
    void Delete();
    void Flash(int id);
    void Tell(uint64_t subCode);

    wxWindow* m_parent = nullptr;
    bool m_finished = false;
    int32_t m_direction = 0;
    int m_lastFlashed = 0;
    uint8_t m_mask[CONSOLE_CHANNELS] = {};
    DialogFrame m_frame;
};
