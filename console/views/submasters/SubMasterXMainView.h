#pragma once
// The panel of the 16 submaster strips on the main screen (CSubMasterXMainView): it lays the
// strips over its placeholders, carries the AutoStart strips' ">>" and "||" buttons, and runs what
// concerns every strip at once: enabling, clearing, the cues' automatic submaster actions, the name
// labels. The strips' model changes on the tick and the audio meter; the panel redraws what the
// model marked, on the user-interface thread, when the one redraw request arrives.
#include "console/masters/strips/SubMasterStrips.h"
#include "console/records/ShowRecords.h"
#include "console/screen/ChildPanel.h"
#include "ui/WindowHandle.h"

#include <array>
#include <atomic>
#include <cstdint>

class CSubMasterX;
class CXOwnerDrawButton;
class SubMasterPanelHost;

// Sub-codes the panel takes: 32 is passed on to the strips; the redraw request of the model.
inline constexpr uint64_t PANEL_CMD_PLACE_SPEED = 32;
inline constexpr uint64_t PANEL_CMD_STRIPS_REDRAW = 0x7A01;
inline constexpr uint64_t PANEL_CMD_CUE_ACTIONS = 0x7A02;

// Where the model's redraw request goes: the panel's window while it exists. The owner of the
// bank keeps one beside it for the bank's life and gives &post as the services' context with
// Request as requestRedraw. Safe from any thread; a request after the panel has gone is dropped.
struct StripRedrawPost {
    std::atomic<ui::WindowHandle> panel{ui::kNoWindow};
    static void Request(void* post);
};

// A cue's automatic submaster actions as the tick hands them over.
struct CueSubMasterActions {
    uint16_t mask = 0;
    CueAutoSubAction actions[CUE_AUTO_SUB_ACTIONS] = {};
};

class CSubMasterXMainView : public CChildPanel {
public:
    CSubMasterXMainView(SubMasterBank& bank, SubMasterPanelHost& host, StripRedrawPost& redraw);
    ~CSubMasterXMainView() override;

    // The panel at the placement rectangle (screen coordinates), built from the template.
    bool CreateAt(const ui::ResourceSource& pack, int templateId, const wxRect& screenRect, wxWindow* parent);
    // The 16 strips over placeholders 2116..2131; 0 (and the panel gone) when one cannot be made.
    int CreateStrips();
    // The panel, each strip's label, frame, fader and button, and the two buttons.
    void EnableStrips(bool enable);
    // Every strip emptied, the default names back; the auto-save waits meanwhile.
    void ClearAllStrips();
    // The name labels read again; an unnamed strip that showed "*" and whose layer is now empty
    // marks the page edited.
    void RefreshStripLabels();
    // ">>": resumes paused fades, else presses every AutoStart strip.
    void ToggleMarkedStrips();
    // "||": the ticks leave the strips alone while a fade runs, until ">>".
    void PauseAutoFades();
    bool FadesPaused() const { return m_bank.Paused(); }

    // A page's 16 slots staged into the strips; the strips into a page's slots (each zeroed
    // first; a pending strip gives its pending slot).
    void LoadPageSlots(const SubMasterPage& page);
    void SaveStripsToPage(SubMasterPage& page);

    // A cue's automatic actions, on the user-interface thread.
    void RunCueSubMasterActions(const CueRecord& cue);
    void RunCueSubMasterActions(const CueSubMasterActions& actions);
    // From the tick (the auto-follow): the actions are copied and run on the user-interface
    // thread, in order; false when eight are already waiting (the oldest stay).
    bool PostCueSubMasterActions(const CueRecord& cue);
    // The transport's runCueSubMasterActions hook, context the panel: posts on the tick, runs at
    // once on the user-interface thread. The host empties the hook (between ticks) before the
    // panel goes.
    static void CueActionsHook(void* panel, const CueRecord& cue);

    // Redraws the strips the model marked (the redraw request's handler).
    void RedrawMarkedStrips();

    CSubMasterX* Strip(int index) const { return index >= 0 && index < SUBMASTER_STRIPS ? m_strips[index] : nullptr; }
    SubMasterBank& Bank() { return m_bank; }
    CXOwnerDrawButton* StartButton() const;
    CXOwnerDrawButton* PauseButton() const;

protected:
    void OnMessage(ui::UiMessageEvent& event) override;
    void OnCommand(int id, int code) override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;

private:
    // True when the action changed the page's strips.
    bool RunCueAction(const CueAutoSubAction& entry);
    bool LayerHoldsLevels(int strip);
    void RunPostedCueActions();

    SubMasterBank& m_bank;
    SubMasterPanelHost& m_host;
    StripRedrawPost& m_redraw;
    std::array<CSubMasterX*, SUBMASTER_STRIPS> m_strips{};

    // Single producer (the tick), single consumer (the user-interface thread).
    static constexpr uint32_t CUE_MAILBOX = 8;
    std::array<CueSubMasterActions, CUE_MAILBOX> m_cueMailbox{};
    std::atomic<uint32_t> m_cueWritten{0};
    std::atomic<uint32_t> m_cueRead{0};
    ui::WindowHandle m_self = ui::kNoWindow;
};
