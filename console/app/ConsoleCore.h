#pragma once
// The console core the main dialog runs on, built once the start-up has its two global records
// and the system initialisation its show table areas: the cue transport, the playback clock and
// its worker threads, the mover approaches' clock, and the tick's frames handed to the running
// engine. It owns none of the records it stands on; the program holds the one core, from just
// before the main dialog is made until just before the records are freed.
#include <memory>
#include <string>

#include "console/core/CueTransport.h"
#include "console/core/EngineFrameSink.h"
#include "console/core/PlaybackClock.h"
#include "console/devices/MoverApproachClock.h"
#include "console/core/DeviceSnapClock.h"

struct ConsoleStore;
struct LiveOutputState;
struct ShowTableAreas;
struct ShowObject;
struct SetupFoldersNVX;

class ConsoleCore {
public:
    // The show's tables come from areas; versionText names the program in a show it makes.
    ConsoleCore(ConsoleStore& store, LiveOutputState& live, ShowTableAreas& areas, std::string versionText,
                WorkerServices services = {});
    // Stops what still runs and detaches the engine's frames. The shows are the main dialog's.
    ~ConsoleCore();
    ConsoleCore(const ConsoleCore&) = delete;
    ConsoleCore& operator=(const ConsoleCore&) = delete;

    CueTransport& Transport() { return m_transport; }
    PlaybackClock& Clock() { return m_clock; }
    ConsoleWorkerThreads& Workers() { return *m_workers; }
    MoverApproachClock& ApproachClock() { return m_approachClock; }
    // The device submasters' snap runs: its thread runs from construction and sleeps while no
    // run is armed.
    DeviceSnapClock& SnapClock() { return m_snapClock; }

    // Every frame of the tick goes to the engine the start-up started (through the engine link).
    void HandFramesToEngine();

private:
    ConsoleStore& m_store;
    LiveOutputState& m_live;
    ShowTableAreas& m_areas;
    std::string m_versionText;
    CueTransport m_transport;
    PlaybackClock m_clock;
    std::unique_ptr<ConsoleWorkerThreads> m_workers;
    MoverApproachClock m_approachClock;
    DeviceSnapClock m_snapClock;
    EngineFrameSink m_engineSink;
    bool m_engineAttached = false;
};
