#pragma once
// The grand master panel: a small window over the desktop frame with the grand master fader, its
// percent and the XoutBO, BlackOut and Freeze switches. It computes nothing itself: every change
// goes to the main dialog as CONSOLE_CMD_GRAND_MASTER with a grand-master word, and the switches
// also send their MIDI feedback note.
#include "console/screen/DialogLook.h"
#include "console/screen/OwnerDrawButtons.h"
#include "console/screen/SliderControls.h"
#include "ui/WindowHandle.h"

#include <wx/gdicmn.h>

#include <cstdint>

class CueTransport;
class wxStaticText;
namespace ui {
class ResourceSource;
}

// The feedback notes of the switches (note-on, channel 1, velocity 64), as the MIDI map reads them.
inline constexpr uint8_t GM_NOTE_BLACKOUT = 116;
inline constexpr uint8_t GM_NOTE_XOUT_BLACKOUT = 117;
inline constexpr uint8_t GM_NOTE_FREEZE = 118;
inline constexpr int32_t GM_WORD_ON = 0x100;  // the value byte of a switch that is on

// The grand master fader: 0 at the top (100 %) to maximum at the bottom (0 %). Only a press on
// the thumb takes it; a drag, a release and a wheel notch post the level, keys move it silently.
class CGMSlider : public OwnerDrawnTrackbar {
public:
    void SetTargets(ui::WindowHandle mainDialog, wxStaticText* label)
    {
        m_mainDialog = mainDialog;
        m_label = label;
    }
    void SetMaximum(int maximum) { m_maximum = maximum; }
    int Maximum() const { return m_maximum; }
    bool Dragging() const { return m_dragging != 0; }
    const char* Text() const { return m_text; }

    // The thumb at percent and the label set; nothing is posted.
    void SetPercent(uint8_t percent);
    // The same, then the level posted as a grand-master word (a percent above 100 posts 100).
    void SetPercentAndPost(uint8_t percent);
    // The percent the thumb stands at.
    uint8_t Percent() const;

protected:
    bool BeforeMouse(wxMouseEvent& event) override;
    void AfterMouse(wxMouseEvent& event) override;

private:
    void PostLevel();
    void ShowLabel();

    wxStaticText* m_label = nullptr;
    int32_t m_dragging = 0;
    int32_t m_released = 0;  // the release under way ends a drag
    int32_t m_maximum = 100;
    char m_text[16] = "100%";
    ui::WindowHandle m_mainDialog = ui::kNoWindow;
};

// What the opener gives the panel: where it opens and the live states it shows.
struct GrandMasterPanelState {
    wxRect owner;  // the main dialog's window rectangle (screen coordinates)
    int32_t blackout = 0;
    int32_t freeze = 0;
    int32_t xoutBlackout = 0;
    uint8_t percent = 100;
};

class CGrandMasterDialog : public CConsoleDialog {
public:
    // mainDialog: where the words and the destruction (CONSOLE_CMD_REFRESH_LEVEL_EDITOR) are
    // posted; transport: the MIDI feedback (null: none).
    CGrandMasterDialog(ui::WindowHandle mainDialog, CueTransport* transport, const GrandMasterPanelState& state);
    ~CGrandMasterDialog() override;

    // The modeless window over owner (the desktop frame), not yet shown; false when it cannot be made.
    bool Create(wxWindow* owner, const ui::ResourceSource& pack, int templateId);

    // A grand-master word from outside (macro, MIDI, network, remote), user-interface thread only:
    // the panel shows it and posts it as the operator's action would. Unknown kinds do nothing.
    void ApplyCommand(uint16_t command);

    int32_t Blackout() const { return m_blackout; }
    int32_t Freeze() const { return m_freeze; }
    int32_t XoutBlackout() const { return m_xoutBlackout; }
    uint8_t StoredPercent() const { return m_percent; }
    CGMSlider* Fader() const;

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;

private:
    // A switch clicked (its check already turned): the feedback note, then the word posted.
    void OnToggleClicked(int id);
    void SetToggle(int id, int32_t on);
    void OnDestroyEvent(wxWindowDestroyEvent& event);
    void OnDestroy();

    GrandMasterPanelState m_state;
    int32_t m_blackout = 0;
    int32_t m_freeze = 0;
    int32_t m_xoutBlackout = 0;
    uint8_t m_percent = 100;
    ui::WindowHandle m_mainDialog;
    CueTransport* m_transport;
    bool m_destroyed = false;
};
