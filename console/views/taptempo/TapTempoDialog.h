#pragma once
// The "TapTempo / VUmeter" window: it edits the console's audio-control word (what the tap-tempo
// beats and the audio meter drive, the meter's source and threshold), shows the live audio level
// and stores the word in the show on "Record". Modeless, on the user-interface thread; the
// console reads the word on every beat and every meter reading.
#include "console/screen/DialogLook.h"
#include "console/screen/SliderControls.h"
#include "ui/WindowHandle.h"

#include <cstdint>

class ConsoleContext;

// Bits of the audio-control word the window edits.
inline constexpr int32_t TAP_TARGET_BITS = 0x3;  // 0 none, 1 chasers, 2 sequence
inline constexpr int32_t VU_TARGET_BITS = 0x1C;  // 0x4 chasers, 0x8 sequence, 0x10 modulator
inline constexpr int32_t VU_TARGET_SEQUENCE = 0x8;
inline constexpr int32_t TAP_ENABLED_BIT = 0x20;
inline constexpr int32_t VU_ENABLED_BIT = 0x40;
inline constexpr int32_t VU_THRESHOLD_BITS = 0xFF00;
inline constexpr int32_t SOURCE_OUTPUT_BIT = 0x10000;
inline constexpr int32_t SOURCE_INPUT_BIT = 0x20000;
inline constexpr int32_t SOURCE_BITS = SOURCE_OUTPUT_BIT | SOURCE_INPUT_BIT;
// The meters the start-up opened.
inline constexpr int32_t METER_OUTPUT_OPEN = 0x1;
inline constexpr int32_t METER_INPUT_OPEN = 0x2;

// The threshold fader's sub-code to its window (lParam the threshold).
inline constexpr uint64_t VU_CMD_THRESHOLD = 168;
inline constexpr int TAP_TEMPO_HELP_PAGE = 22;

inline constexpr char ONE_SEQUENCE_DRIVER_WARNING[] =
    "Un seul mode est admis pour contr\xf4ler la s\xe9quence, TapTempo ou VUmeter.\nD\xe9sactivez le mode/contr\xf4le "
    "inutilis\xe9";
inline constexpr char OUTPUT_SOURCE_ERROR[] = "\nSource Audio  (Output)  inaccessible.";
inline constexpr char INPUT_SOURCE_ERROR[] = "\nSource Audio  (Input)  inaccessible.";

// The trigger fader: pressed only on its thumb; while it is dragged every move posts the
// threshold to its window.
class CVUThresholdSlider : public OwnerDrawnTrackbar {
public:
    void SetOwner(ui::WindowHandle owner) { m_owner = owner; }
    bool Dragging() const { return m_dragging != 0; }

protected:
    bool BeforeMouse(wxMouseEvent& event) override;
    void AfterMouse(wxMouseEvent& event) override;

private:
    void PostThreshold();

    ui::WindowHandle m_owner = ui::kNoWindow;
    int32_t m_dragging = 0;
};

class CTapTempoVUDialog : public CConsoleDialog {
public:
    // meterFlags: the meters the start-up opened (bit 0x1 output, 0x2 input).
    CTapTempoVUDialog(ConsoleContext& context, ui::WindowHandle mainDialog, int32_t meterFlags);
    ~CTapTempoVUDialog() override;

    // The modeless window over owner, not yet shown; false when it cannot be made.
    bool Create(wxWindow* owner, const ui::ResourceSource& pack);

    // The live level (0..100) on the bar.
    void ShowLevel(int level);
    CVUThresholdSlider* Fader() const;
    // Which of the four mode pictures is shown (none, tap tempo, VU meter, both).
    int ModePicture() const { return m_modePicture; }

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnMessage(ui::UiMessageEvent& event) override;

private:
    int32_t Word() const;
    void SetWord(int32_t word);
    void SetBits(int32_t clear, int32_t set) { SetWord((Word() & ~clear) | set); }
    void PostToMain(uint64_t subCode, int64_t lParam);
    int Selection(int id) const;
    void Select(int id, int index);
    void ShowControl(int id, bool show);

    void OnTapEnable();
    void OnTapTarget();
    void OnVuEnable();
    void OnVuTarget();
    void OnSource();
    void OnRecord();
    void SetThreshold(int threshold);
    void RefreshModePicture();
    void HideVuControls();
    void OnDestroyEvent(wxWindowDestroyEvent& event);
    void OnDestroy();

    ConsoleContext& m_context;
    ui::WindowHandle m_mainDialog;
    int32_t m_meterFlags;
    int m_modePicture = -1;
    bool m_destroyed = false;
};
