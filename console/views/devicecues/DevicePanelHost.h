#pragma once
// What the device master panels reach of the console around them: the store and the show they
// play, the turn they take with the playback tick for override writes, the main dialog's queue,
// and the snap runs' clock. The device-cues module fills it over the console context; tests give
// their own.
#include "console/records/ConsoleStore.h"
#include "console/records/DeviceRecords.h"

#include <cstdint>
#include <functional>

struct ShowObject;
class DeviceSnapClock;
class PlaybackGuard;

class DevicePanelHost {
public:
    virtual ~DevicePanelHost() = default;
    virtual ConsoleStore& Store() = 0;
    // The show in memory (null while none is).
    virtual ShowObject* Show() = 0;
    // Runs work between two playback ticks (override writes land whole in one frame).
    virtual void BetweenTicks(const std::function<void()>& work) = 0;
    // Queues WM_CONSOLE_COMMAND to the main dialog.
    virtual void PostToMainDialog(uint32_t subCode, int64_t lParam) = 0;
    // The console's boxes (texts Windows-1252).
    virtual void ErrorBox(const char* text) = 0;
    virtual void WarnBox(const char* text) = 0;

    // The transport's guard (the snap editor's Check writes between ticks through it).
    virtual PlaybackGuard& Guard() = 0;
    // The clock of the 16 snap runs (the panels attach their runs to it).
    virtual DeviceSnapClock& SnapClock() = 0;
};
