/*
 * Searches for a DMX interface from within a modal dialog and starts the engine that belongs to
 * the one found. OnInitDialog posts a command, OnMessage receives it and calls Search, and Search
 * turns the detection result into either an error message or a call to Load. Load fills the shared
 * engine interface record from two settings files, sets the engine's path, starts the engine and
 * ends the dialog. Events are handled during the detection and the pauses, so the window may be
 * gone afterwards; its handle is looked up again before the dialog is used further.
 */
#include "console/startup/SplashDialog.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include <wx/cursor.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "console/core/DmxInitFile.h"
#include "console/core/EngineLink.h"
#include "console/screen/UiImageTable.h"
#include "console/startup/DmxDetectLaunch.h"
#include "platform/PumpedWait.h"
#include "platform/TextCodec.h"
#include "screenpack/FacepackIds.h"
#include "toolshared/InterfaceSettings.h"
#include "ui/UiApp.h"
#include "ui/WindowHandle.h"
#include "ui/WindowMessages.h"

using namespace facepack;

const int CSplashDialog::TEMPLATE_ENTRY = IDD_SPLASH_ENTRY;

namespace {

// Holds the application-starting cursor (an arrow with a watch) for the length of a step.
class BusyCursor {
public:
    BusyCursor()
    {
        // Created on first use, when the GUI is already running, and kept, because only its
        // address is handed over.
        static const wxCursor starting(wxCURSOR_ARROWWAIT);
        wxBeginBusyCursor(&starting);
    }
    ~BusyCursor() { wxEndBusyCursor(); }
};

}  // namespace

bool CSplashDialog::Create(wxWindow* parent)
{
    if (!m_screen.pack || !m_screen.dialogIds)
        return false;
    return CreateFromTemplate(parent, *m_screen.pack, m_screen.dialogIds[TEMPLATE_ENTRY]);
}

bool CSplashDialog::OnInitDialog()
{
    ui::ExchangeConsoleKeysEnabled(false);
    m_kind = 0, m_interfaceType = 0, m_detectResult = 0;
    if (wxWindow* lamp = Control(IDC_SPLASH_DMX_LAMP))
        lamp->Hide();
    m_lamp = -1;
    // Posted rather than called, so that initialisation returns before the long search starts.
    ui::PostUiMessage(Handle(), WM_CONSOLE_COMMAND, SPLASH_CMD_SEARCH, 0);
    return ui::TemplateDialog::OnInitDialog();
}

void CSplashDialog::OnMessage(ui::UiMessageEvent& event)
{
    if (event.Id() == WM_CONSOLE_COMMAND && event.WParam() == SPLASH_CMD_SEARCH) {
        Search();
        return;
    }
    ui::TemplateDialog::OnMessage(event);
}

void CSplashDialog::SetText(const wxString& text)
{
    if (wxWindow* line = Control(IDC_SPLASH_MESSAGES)) {
        line->SetLabel(text);
        // Paints at once, as the caller may go on to work that leaves the event loop no chance to
        // do so.
        line->Update();
    }
}

void CSplashDialog::ShowLamp(int lamp)
{
    // Used unchecked as an index into the status bitmaps below, so callers must pass a DmxLamp
    // value.
    m_lamp = lamp;
    auto* picture = Control<wxStaticBitmap>(IDC_SPLASH_DMX_LAMP);
    if (!picture)
        return;
    const ui::OwnedBitmap& bitmap = TheUiImageTable().dmxStatus[lamp];
    if (bitmap)
        picture->SetBitmap(bitmap.Get());
    picture->Show();
    picture->Refresh();
    picture->Update();
}

void CSplashDialog::ShowMessage(const char* utf8Text)
{
    SetText(wxString::FromUTF8(utf8Text));
    ShowLamp(DMX_LAMP_ERROR);
    if (wxWindow* quit = Control(ui::IDCANCEL))
        quit->Show();
}

void CSplashDialog::Search()
{
    // Copied to a local so that the window can be looked up later without touching an object that
    // may be destroyed.
    const ui::WindowHandle self = Handle();
    int result;
    {
        BusyCursor busy;
        SetText(SPLASH_TEXT_SEARCHING);
        ShowLamp(DMX_LAMP_OFF);
        result = DetectDmxInterface(this, m_screen);
    }
    if (!ui::WindowFromHandle(self))
        return;
    m_detectResult = result;
    // Result 11 gives kind 1 and type 1 and is loaded; 10 gives kind 0 and type 0 and is loaded
    // too, as kind 0 is an error only without a type.
    const SplashOutcome outcome = SplashOutcomeOf(result);
    m_kind = outcome.kind;
    m_interfaceType = outcome.interfaceType;
    if (outcome.kind == 2)
        ShowMessage(SPLASH_TEXT_SEVERAL);
    else if (outcome.interfaceType == SPLASH_NO_TYPE)
        ShowMessage(outcome.kind == 0 ? SPLASH_TEXT_SYSTEM_ERROR : SPLASH_TEXT_UNSUPPORTED);
    else if (!Load()) {
        // Load also returns false when the window has gone, and then there is nothing left to show
        // a message in.
        if (ui::WindowFromHandle(self))
            ShowMessage(SPLASH_TEXT_LOADING_ERROR);
    }
}

bool CSplashDialog::Load()
{
    const ui::WindowHandle self = Handle();
    // Optional so that the cursor can be ended before EndDialog; on the early returns its
    // destructor does it.
    std::optional<BusyCursor> busy(std::in_place);
    if (wxWindow* quit = Control(ui::IDCANCEL))
        quit->Hide();
    ShowLamp(DMX_LAMP_BUSY);
    SetText(SPLASH_TEXT_LOADING);
    platform::WaitPumping(LOAD_PAUSE_MS);
    if (!ui::WindowFromHandle(self))
        return false;

    TheEngineInterface().CurrentInterfaceType = m_interfaceType;
    SetEngineProgramPath("");
    // Cleared before the files are read, so that an early failure leaves no record of a former
    // load.
    std::memset(&TheEngineInterface().CurrentDmxInit, 0, sizeof TheEngineInterface().CurrentDmxInit);
    std::memset(&TheEngineInterface().CurrentDmxDetect, 0, sizeof TheEngineInterface().CurrentDmxDetect);

    std::string error;
    const std::optional<std::string> folder = ResolveSettingsFolder(error);
    const std::optional<std::string> install = InstallFolder();
    if (!folder || !install)
        return false;
    const std::string initPath = *folder + "/" + DMX_INIT_FILE_NAME;
    const std::string detectPath = *folder + "/" + DMX_DETECT_FILE_NAME;
    if (initPath.size() > CONSOLE_PATH_MAX_CHARS || detectPath.size() > CONSOLE_PATH_MAX_CHARS)
        return false;
    DmxInitRecord init{};
    if (!ReadDmxInitRecord(initPath, m_interfaceType, init, error))
        return false;
    std::memcpy(&TheEngineInterface().CurrentDmxInit, &init, sizeof init);
    // Only the six engine programs are started, by their name in the install folder.
    const std::string engine = EngineProgramFileName(TheEngineInterface().CurrentDmxInit.engineProgram);
    if (engine.empty())
        return false;
    const std::string enginePath = *install + "/" + engine;
    if (enginePath.size() > CONSOLE_PATH_MAX_CHARS)
        return false;
    SetEngineProgramPath(enginePath);
    DmxDevDetectRecord detect{};
    if (!ReadDmxDetectRecord(detectPath, detect, error))
        return false;
    std::memcpy(&TheEngineInterface().CurrentDmxDetect, &detect, sizeof detect);

    // The device name is in code page 1252 and must become UTF-8 before FromUTF8 can take it.
    const std::string device = platform::Cp1252ToUtf8(
        DmxDeviceName(TheEngineInterface().CurrentInterfaceType, TheEngineInterface().CurrentDmxDetect));
    SetText(wxString::Format(wxString::FromUTF8(SPLASH_TEXT_DEVICE), wxString::FromUTF8(device)));
    ShowLamp(DMX_LAMP_OK);
    platform::WaitPumping(DEVICE_PAUSE_MS);
    if (!ui::WindowFromHandle(self))
        return false;
    if (StartEngine(m_screen.screenSizeClass) != 1)
        return false;
    busy.reset();
    EndDialog(ui::IDOK);
    return true;
}
