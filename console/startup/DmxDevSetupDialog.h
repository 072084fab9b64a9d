#pragma once
// "DMX Device Setup": the running interface, its channel count, and its frame rate, BREAK and MARK
// AFTER BREAK, set on the engine and kept in DMXinit.bin. Each setting the interface's family takes
// (the adjustable bits of its DmxInitRecord) has a slider, its value and range and a Default key;
// "Set values ..." asks first (CDmxDevSetupPromptDialog), then sends the three values to the
// engine one after the other with pauses between, and writes the record back on success. The
// dialog stays open either way; "Close" leaves it. "Driver Info ..." has the engine show its own
// information dialog over this one.
//
// While the values go to the engine, playback output is stopped (the show change of the playback
// guard) and the status line shows "DMX :  No" (STATUS_DMX_NO); both end only on success. After a
// failure they stay set, so that no output reaches an interface in an unknown state until the engine
// is restarted.
#include <atomic>
#include <cstdint>

#include "console/screen/DialogLook.h"
#include "console/startup/StartupContext.h"
#include "engines/common/contract/DmxRecords.h"

class PlaybackGuard;

// The status line's item "DMX :  No" in its StatusWord: the main dialog owns the word and hands it to
// the windows that set this bit once its status line exists.
inline constexpr uint64_t STATUS_DMX_NO = 0x100000;
// The quick-help page of the DMX dialogs ("SetupDMX.html").
inline constexpr int DMX_SETUP_HELP_PAGE = 18;

// What the setup dialog works with beyond the screen pack.
struct DmxSetupContext {
    StartupScreen screen;
    // The playback whose output stops while values are sent (null: none runs).
    PlaybackGuard* playback = nullptr;
    // The status line's StatusWord (null while no status line exists).
    std::atomic<uint64_t>* statusWord = nullptr;
};

// The prompt's text 1645 (UTF-8).
inline constexpr const char* DMX_SETUP_PROMPT_TEXT =
    "La modification de ces paramètres peut entrainer un disfonctionnement du signal DMX.\nLe signal DMX va "
    "s'interrompre pendant la procédure.\n[ OK ]  pour continuer.";

// The question asked before the timing changes: OK goes on. Coloured from the prompt entries of the
// ColorBrushTable.
class CDmxDevSetupPromptDialog : public CConsoleDialog {
public:
    static const int TEMPLATE_ENTRY;
    CDmxDevSetupPromptDialog() : CConsoleDialog(2, 37) {}

protected:
    bool OnInitDialog() override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;
};

// How the last "Set values ..." ended.
enum class DmxSetupApply { NotRun, Refused, Succeeded, Failed };

class CDmxDevSetupDialog : public CConsoleDialog {
public:
    static const int TEMPLATE_ENTRY;
    static constexpr int STEP_PAUSE_MS = 400;

    explicit CDmxDevSetupDialog(const DmxSetupContext& context);
    // Builds the dialog from the pack; false when it cannot be made.
    bool Create(wxWindow* parent);

    // The dialog's copy of the family's settings record.
    const DmxInitRecord& Record() const { return m_record; }
    int Channels() const { return m_channels; }
    DmxSetupApply LastApply() const { return m_lastApply; }
    // The status picture's bitmap (DmxLamp), -1 before the first.
    int Lamp() const { return m_lamp; }

protected:
    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnOK() override;
    void OnCancel() override;

private:
    bool RunPrompt();
    // Sends the record's values to the engine; true on success.
    bool ApplyToEngine();
    void SetProgress(const char* text);
    void ShowLamp(int lamp);
    void SetStatusDmxNo(bool on);
    void SaveRecord();

    DmxSetupContext m_context;
    DmxInitRecord m_record{};
    int m_channels = 0;
    int m_lamp = -1;
    bool m_applying = false;
    DmxSetupApply m_lastApply = DmxSetupApply::NotRun;
};

// Runs the setup dialog modally over parent; the console refreshes its level editor afterwards.
void RunDmxDevSetupDialog(wxWindow* parent, const DmxSetupContext& context);
