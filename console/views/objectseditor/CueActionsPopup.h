#pragma once
// The objects editor's cue actions popup: a child window over the double-clicked actions cell,
// with the cue's automatic submaster actions, MIDI messages and network messages on three panes
// that work as the cue step editor's pages. "OK / Apply" writes the three blocks between ticks and
// tells the owner CONSOLE_CMD_POPUP_APPLIED; "X" and Escape tell it CONSOLE_CMD_POPUP_CANCELLED.
// The window ends itself either way.
#include "console/screen/DialogLook.h"
#include "console/screen/cueactions/CueActionPages.h"
#include "ui/ResourceModule.h"
#include "ui/TemplateDialog.h"
#include "ui/WindowHandle.h"

#include <functional>

struct ShowObject;
class PlaybackGuard;

enum CueActionsPane : int32_t {
    CUE_ACTIONS_PANE_SUBM = 0,
    CUE_ACTIONS_PANE_MIDI = 1,
    CUE_ACTIONS_PANE_NETWORK = 2,
};

// The pane a cue's popup opens on: SubM when it has submaster actions, else Midi when it has MIDI
// messages, else Network when it has network messages, else SubM.
int32_t StartPaneOf(const CueRecord& cue);

class CXPOPUPAutoSubCtrlChild : public ui::TemplatePage {
public:
    CXPOPUPAutoSubCtrlChild();

    // Set by the opener before Create.
    ui::WindowHandle owner{};  // told CONSOLE_CMD_POPUP_APPLIED or _CANCELLED
    wxRect cellRect;           // screen coordinates
    int32_t cueIndex = 0;
    ShowObject* show = nullptr;
    PlaybackGuard* guard = nullptr;  // the blocks are written between ticks
    int (*warnBox)(const char* text) = nullptr;
    std::function<void()> openMessageManager;  // the Network pane's "Edit Messages ..."
    std::function<void()> openMidiNotes;       // the Midi pane's "Midi Notes ..."

    // Keeps the parent and makes the window from the template, its panes from theirs. False when
    // the window cannot be made; a popup that cancels during its set-up has told its owner.
    bool Create(wxWindow* parent, const ui::ResourceSource& pack, int templateId);

    wxWindow* Parent() const { return m_parent; }
    int32_t StartPane() const { return m_startPane; }
    int32_t ShownPane() const;
    CXCueViewParamSheetPageAutoSubM* SubM() const { return m_subM; }
    CXCueViewParamSheetPageMidi* Midi() const { return m_midi; }
    CXCueViewParamSheetPageNetwork* Netw() const { return m_netw; }
    CueSheetPage* Pane(int pane) const;

    // "OK / Apply" and the cancel ("X", Escape).
    void Apply();
    void Cancel();

protected:
    bool OnInitPage() override;
    void OnCommand(int id, int code) override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;
    void PaintClient(wxDC& dc) override;

private:
    void ChoosePane(int pane);
    void MarkPaneButton(int pane);
    void Finish(uint64_t subCode);
    CueRecord* Cue(int index) const;

    wxWindow* m_parent = nullptr;
    const ui::ResourceSource* m_pack = nullptr;
    int32_t m_startPane = CUE_ACTIONS_PANE_SUBM;
    int32_t m_cueCountAtOpen = 0;
    bool m_finished = false;
    DialogFrame m_frame;
    CXCueViewParamSheetPageAutoSubM* m_subM = nullptr;
    CXCueViewParamSheetPageMidi* m_midi = nullptr;
    CXCueViewParamSheetPageNetwork* m_netw = nullptr;
};
