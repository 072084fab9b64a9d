#pragma once
// The start options: "Topmost Window" and "Use Windows FilePaths (Open/Save)" (bits 0x1 and 0x100
// of StartOptions) and the screen size of the next start (GlobalScreenSize). OK writes both to the
// user's settings at once; a new screen size sets the restart flag, which the start dialog turns
// into a restart.
#include <array>
#include <cstdint>

#include "console/screen/DialogLook.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/startup/StartupContext.h"

// The combo's texts by GlobalScreenSize value (UTF-8).
inline constexpr std::array<const char*, 5> SCREEN_SIZE_TEXTS = {
    "Auto", "1024x768 (XGA)", "1440x900 (WXGA)", "1280x1024 (SXGA)", "1920x1080 (FULL HD)",
};
// The two error boxes (UTF-8).
inline constexpr const char* START_OPTIONS_TEXT_READ_ERROR = "\nErreur lecture système.";
inline constexpr const char* START_OPTIONS_TEXT_WRITE_ERROR = "\nErreur écriture système.";
// The quick-help page of the start options and tools dialogs ("Programme.html").
inline constexpr int START_HELP_PAGE = 25;

class CStartOptionsDialog : public CConsoleDialog {
public:
    static const int TEMPLATE_ENTRY;  // the pack's dialog table entry

    CStartOptionsDialog(const StartupScreen& screen, DesktopValues& desktop)
        : CConsoleDialog(3, 12), m_screen(screen), m_desktop(desktop)
    {
    }
    bool Create(wxWindow* parent);

    // Set by OK when the screen size changed: the console must restart to take it.
    bool RestartNeeded() const { return m_restart != 0; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    StartupScreen m_screen;
    DesktopValues& m_desktop;
    int m_topmost = 0;
    int m_windowsPaths = 0;
    int32_t m_restart = 0;
};
