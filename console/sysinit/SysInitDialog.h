#pragma once
// The system initialisation and release window: a small modeless window the desktop frame shows
// for the length of each phase. Every step adds a line to its list and moves its progress bar, so
// the operator sees which check failed.
#include <cstdint>
#include <string>
#include <vector>

#include "console/screen/DialogLook.h"
#include "console/desktop/DesktopGlobals.h"
#include "ui/TemplateDialog.h"

// The phase results the frame reads.
inline constexpr int32_t SYSINIT_RESULT_OK = 0;
inline constexpr int32_t SYSINIT_RESULT_SYSTEM = 1;  // a system step failed
inline constexpr int32_t SYSINIT_RESULT_DMX = 2;     // a DMX interface step failed

// The window's texts (UTF-8).
inline constexpr const char* SYSINIT_TITLE_SYSTEM = "Brevantor  -  System Initialization ...  please wait ...";
inline constexpr const char* SYSINIT_TITLE_DMX = "Brevantor  -  DMX interface initialization ...  Please wait ...";
inline constexpr const char* SYSRELEASE_TITLE_DMX = "Brevantor  -  DMX interface Release ...  Please wait ...";
inline constexpr const char* SYSRELEASE_TITLE_SYSTEM = "Brevantor  -  System Release ...  please wait ...";
inline constexpr const char* SYSINIT_ERROR_TEXT = "Erreur.\nEchec d'initialisation du système.";
inline constexpr const char* SYSINIT_LINE_OK = "        OK";
inline constexpr const char* SYSINIT_LINE_FAILED = "        FAILED";

// The pauses between lines (milliseconds).
inline constexpr int SYSINIT_PAUSE_LINE_MS = 50;
inline constexpr int SYSINIT_PAUSE_CHECK_MS = 100;
inline constexpr int SYSINIT_PAUSE_ENGINE_MS = 250;
inline constexpr int SYSINIT_PAUSE_TITLE_MS = 500;

class CSysInitDialog : public ui::TemplateDialog {
public:
    static const int TEMPLATE_ENTRY;  // the pack's dialog table entry

    // The frame's values (they live longer than the window); null: a window of its own, with the
    // values a console starts with (a release after the frame has gone).
    explicit CSysInitDialog(DesktopValues* desktop) : m_desktop(desktop != nullptr ? *desktop : m_noFrame) {}
    bool Create(wxWindow* parent, const ui::ResourceSource& pack, const int32_t* dialogIds);

    // The initialisation: 1 when every step succeeded; 0 after a failure, with the phase result 1
    // (system) or 2 (DMX interface), the "        FAILED" line and the error box.
    int InitializeSystem();
    // The release: 1 when every step succeeded; 0 at the first failure (no box), phase result 2
    // for the engine's START or CLOSE, 1 for the save, the environment or the timers.
    int ReleaseSystem();

    int32_t PhaseResult() const { return m_phaseResult; }
    // The list's lines so far (UTF-8).
    std::vector<std::string> Lines() const;

protected:
    bool OnInitDialog() override;
    bool OnCtlColor(ui::CtlColorKind kind, wxWindow* control, ui::CtlColors& colors) override;
    void PaintClient(wxDC& dc) override;
    void OnMessage(ui::UiMessageEvent& event) override;

private:
    void StartPhase(int range, const char* title);
    void AddLine(const char* text);
    void AddEmptyLine();
    void SetPhaseTitle(const char* title);
    // Appends "        FAILED", sets the phase result; false.
    bool Failed(int32_t result);
    bool Passed();
    bool Alive();

    DesktopValues m_noFrame;
    DesktopValues& m_desktop;
    DialogFrame m_dialogFrame;
    int32_t m_phaseResult = 0;
    ui::WindowHandle m_self = ui::kNoWindow;
};

// The error box of a failed initialisation: Panelkit's error box once it is loaded, else a line
// "box:error:<text>" on standard error. Tests set their own.
void SetSysInitErrorBox(int (*errorBox)(const char* cp1252Text));

// The frame's two phases, in a CSysInitDialog made as the frame's child and destroyed after.
// Puts them into the frame's system-initialisation slot.
void InstallSystemPhases();
// The window of the phase that runs (null between phases), for tests and screenshots.
CSysInitDialog* RunningSysInitDialog();
// The lines the last phase's window showed when it ended.
const std::vector<std::string>& LastSysInitLines();
