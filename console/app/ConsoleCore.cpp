/*
 * Builds the playback parts in dependency order and, on destruction, stops the workers and both
 * clocks before the engine's sink is detached.
 */
#include "console/app/ConsoleCore.h"

#include "console/core/DevicePlayback.h"
#include "console/records/ConsoleStore.h"
#include "console/records/LiveOutputState.h"
#include "console/records/ShowObject.h"
#include "console/showfile/ShowFileOperations.h"
#include "console/showfile/ShowPaths.h"

#include <cstring>

// Members initialise in the header's declaration order, which must keep the transport ahead of the
// clock and snap clock that take it.
ConsoleCore::ConsoleCore(ConsoleStore& store, LiveOutputState& live, ShowTableAreas& areas, std::string versionText,
                         WorkerServices services)
    : m_store(store), m_live(live), m_areas(areas), m_versionText(std::move(versionText)), m_transport(live, store),
      m_clock(m_transport), m_workers(std::make_unique<ConsoleWorkerThreads>(m_clock, services)),
      m_snapClock(store, m_transport.Guard())
{
    m_snapClock.Start();
}

ConsoleCore::~ConsoleCore()
{
    // Nothing here starts the workers, so they may not be running.
    if (m_workers->Running())
        m_workers->Stop();
    m_approachClock.Stop();
    m_snapClock.Stop();
    if (m_engineAttached)
        m_engineSink.Detach();
}

void ConsoleCore::HandFramesToEngine()
{
    // A repeated call must not attach the sink twice.
    if (m_engineAttached)
        return;
    m_engineSink.Attach(m_clock.FrameOutput());
    m_engineAttached = true;
}
