#pragma once
// The start-up splash: it searches the DMX interface (the detection process, rescans), loads that
// family's settings and the detection's record, and starts its engine. It ends with IDOK once the
// engine runs; otherwise it shows one of its messages with the error lamp and the Quit button,
// and ends with IDCANCEL when the operator presses Quit.
#include <cstdint>
#include <string>

#include "console/startup/StartupContext.h"
#include "ui/TemplateDialog.h"

// The console's WM_CONSOLE_COMMAND sub-code by which the splash starts its search.
inline constexpr uint32_t SPLASH_CMD_SEARCH = 4;

// Its messages (UTF-8).
inline constexpr const char* SPLASH_TEXT_SEARCHING = "\n\nSearching DMX interfaces ...";
inline constexpr const char* SPLASH_TEXT_LOADING = "\nLoading DMX Device driver ...";
// A printf form taking the device name.
inline constexpr const char* SPLASH_TEXT_DEVICE = "\nDMX Device :\n%s";
inline constexpr const char* SPLASH_TEXT_SYSTEM_ERROR = "\nErreur Système.\nLe programme va s'arrêter.";
inline constexpr const char* SPLASH_TEXT_UNSUPPORTED =
    "\nInterface DMX inconnue ou non supportée.\nLe programme va s'arrêter.";
inline constexpr const char* SPLASH_TEXT_SEVERAL =
    "\nPlusieurs interfaces détectées. Une seule est supportée.\nNe branchez que "
    "celle à utiliser, puis redémarrez le programme.";
inline constexpr const char* SPLASH_TEXT_LOADING_ERROR =
    "\nErreur de chargement DMXEngine.\nLe programme va s'arrêter.";

// The lamp's pictures, as UiImageTable::dmxStatus holds them.
enum DmxLamp { DMX_LAMP_OFF = 0, DMX_LAMP_OK = 1, DMX_LAMP_BUSY = 2, DMX_LAMP_ERROR = 3 };

class CSplashDialog : public ui::TemplateDialog {
public:
    static const int TEMPLATE_ENTRY;  // the pack's dialog table entry
    static constexpr int LOAD_PAUSE_MS = 1000;
    static constexpr int DEVICE_PAUSE_MS = 1500;

    explicit CSplashDialog(const StartupScreen& screen) : m_screen(screen) {}
    bool Create(wxWindow* parent);

    int32_t OutcomeKind() const { return m_kind; }
    int32_t InterfaceType() const { return m_interfaceType; }
    int32_t DetectResult() const { return m_detectResult; }
    // The lamp's picture now (-1 while hidden).
    int Lamp() const { return m_lamp; }

protected:
    bool OnInitDialog() override;
    void OnMessage(ui::UiMessageEvent& event) override;

private:
    void Search();
    // False after a loading error (shown).
    bool Load();
    void ShowMessage(const char* utf8Text);
    void SetText(const wxString& text);
    void ShowLamp(int lamp);

    StartupScreen m_screen;
    int32_t m_kind = 0;
    int32_t m_interfaceType = 0;
    int32_t m_detectResult = 0;
    int m_lamp = -1;
};
