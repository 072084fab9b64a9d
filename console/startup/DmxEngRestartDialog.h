#pragma once
// "DMX Device Restart": closes and stops the running engine, starts it again for the current
// interface, opens the device and starts output, while the operator waits. It always ends with
// IDCANCEL; what each step answered is kept in its result, so that a restart that did not bring the
// engine back is never taken for one that did.
#include <cstdint>

#include "console/screen/DialogLook.h"
#include "console/startup/StartupContext.h"

// The console's WM_CONSOLE_COMMAND sub-code by which the dialog starts the restart.
inline constexpr uint32_t ENGINE_RESTART_CMD_RUN = 7;

// What the restart did: each field true when that step answered 1.
struct EngineRestartResult {
    bool ran = false;            // the dialog came up and ran its sequence
    bool engineStarted = false;  // StartEngine
    bool deviceOpened = false;   // OpenEngineDevice
    bool outputStarted = false;  // ENGINE_CMD_START
    bool Succeeded() const { return ran && engineStarted && deviceOpened && outputStarted; }
};

class CDmxEngRestartDialog : public CConsoleDialog {
public:
    static const int TEMPLATE_ENTRY;
    static constexpr int CLOSE_PAUSE_MS = 500;
    static constexpr int START_PAUSE_MS = 2000;
    static constexpr int END_PAUSE_MS = 500;

    explicit CDmxEngRestartDialog(const StartupScreen& screen) : CConsoleDialog(4, 36), m_screen(screen) {}
    bool Create(wxWindow* parent);
    const EngineRestartResult& Result() const { return m_result; }

protected:
    bool OnInitDialog() override;
    void OnMessage(ui::UiMessageEvent& event) override;
    void OnCommand(int id, int code) override;

private:
    void Restart();

    StartupScreen m_screen;
    EngineRestartResult m_result;
    bool m_running = false;
};

// Runs the restart dialog modally over parent and returns what the restart did (nothing ran when
// the dialog could not be made).
EngineRestartResult RunDmxEngRestartDialog(wxWindow* parent, const StartupScreen& screen);
