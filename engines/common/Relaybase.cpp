// The engine common library. Without dialogs on screen (an engine on a headless machine, or one
// not started by a console with a display) the dialogs are skipped, said on standard error, and
// answered as the operator's request stands (OK), so a Quit sent to a headless engine still ends it.
#include "engines/common/Relaybase.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>

#include "engines/common/EngineStatusBitmaps.h"
#include "engines/common/RelaybaseDialogs.h"
#include "engines/common/RelaybaseTray.h"
#include "engines/common/RelaybaseUi.h"
#include "platform/TextCodec.h"

namespace {

struct LibraryState {
    std::mutex mutex;
    std::array<EngineStatusBitmap, SCREEN_SIZE_CLASS_COUNT> okBitmaps;
    std::array<EngineStatusBitmap, SCREEN_SIZE_CLASS_COUNT> errorBitmaps;
};

LibraryState& State()
{
    static LibraryState state;
    return state;
}

int ClampSizeClass(int sizeClass)
{
    return sizeClass < SCREEN_SIZE_LO || sizeClass > SCREEN_SIZE_HI ? SCREEN_SIZE_LO : sizeClass;
}

// One line per dialog, its texts on one line, so that logs and tests read it whole.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n')
            c = '|';
    return platform::Cp1252ToUtf8(text);
}

void ReleaseAll(LibraryState& s)
{
    for (auto& b : s.okBitmaps)
        b = {};
    for (auto& b : s.errorBitmaps)
        b = {};
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int RLYB_Initialize()
{
    try {
        LibraryState& s = State();
        std::lock_guard lock(s.mutex);
        ReleaseAll(s);
        // The colour table is constant data; only the status bitmaps are made here.
        for (int c = 0; c < SCREEN_SIZE_CLASS_COUNT; ++c) {
            const int side = EngineDialogSizeTable[c].statusSide;
            s.okBitmaps[c] = DrawEngineStatusBitmap(side, true);
            s.errorBitmaps[c] = DrawEngineStatusBitmap(side, false);
        }
        for (int c = 0; c < SCREEN_SIZE_CLASS_COUNT; ++c)
            if (!s.okBitmaps[c].IsValid() || !s.errorBitmaps[c].IsValid())
                return 0;
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

__attribute__((visibility("default"))) int RLYB_Release()
{
    try {
        // The tray icon and the toolkit thread first: nothing on screen outlives the engine.
        RemoveEngineTrayIcon();
        StopEngineUi();
        LibraryState& s = State();
        std::lock_guard lock(s.mutex);
        ReleaseAll(s);
    } catch (const std::exception&) {
    }
    return 1;
}

__attribute__((visibility("default"))) int RLYB_InfoDialogBox(uint64_t ownerWindow, int screenSizeClass, int statusOk,
                                                              const char* infoText, const char* driverText)
{
    try {
        LibraryState& s = State();
        const int sizeClass = ClampSizeClass(screenSizeClass);
        EngineInfoDialogContent content{
            sizeClass, statusOk != 0, infoText ? infoText : "", driverText ? driverText : "", nullptr, ownerWindow};
        {
            std::lock_guard lock(s.mutex);
            content.statusBitmap = statusOk ? &s.okBitmaps[sizeClass] : &s.errorBitmaps[sizeClass];
        }
        if (auto shown = ShowEngineInfoDialog(content))
            return *shown;
        const char* status = statusOk ? ENGINE_STATUS_OK_TEXT : ENGINE_STATUS_ERROR_TEXT;
        std::fprintf(stderr, "Relaybase: %s dialog %d skipped (not on screen): %s | %s | %s\n", ENGINE_INFO_CAPTION,
                     EngineDialogSizeTable[sizeClass].infoDialog, OneLine(content.infoText).c_str(),
                     OneLine(content.driverText).c_str(), status);
        return RLYB_IDOK;
    } catch (const std::exception&) {
        return 0;
    }
}

__attribute__((visibility("default"))) int RLYB_WarnDialogBox(uint64_t ownerWindow, int screenSizeClass, int critical)
{
    try {
        const int sizeClass = ClampSizeClass(screenSizeClass);
        const std::string caption = critical ? ENGINE_CRITICAL_WARN_CAPTION : ENGINE_WARN_CAPTION;
        if (auto shown = ShowEngineWarnDialog(sizeClass, caption))
            return *shown;
        std::fprintf(stderr, "Relaybase: %s dialog %d skipped (not on screen): %s: taken as OK\n", caption.c_str(),
                     EngineDialogSizeTable[sizeClass].warningDialog, OneLine(ENGINE_WARN_TEXT).c_str());
        return RLYB_IDOK;
    } catch (const std::exception&) {
        return RLYB_IDCANCEL;
    }
}

__attribute__((visibility("default"))) int RLYB_AddTrayIcon(const char* portName)
{
    try {
        if (!portName || !*portName)
            return 0;
        EngineStatusBitmap picture;
        {
            LibraryState& s = State();
            std::lock_guard lock(s.mutex);
            picture = s.okBitmaps[SCREEN_SIZE_LO];
        }
        return ShowEngineTrayIcon(portName, picture) ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

__attribute__((visibility("default"))) int RLYB_RemoveTrayIcon()
{
    try {
        RemoveEngineTrayIcon();
    } catch (const std::exception&) {
    }
    return 1;
}

}  // extern "C"
