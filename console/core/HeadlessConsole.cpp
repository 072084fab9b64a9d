/*
 * Builds the console core in a fixed order, swaps shows inside the playback guard's show change,
 * and plays the part of the user-interface loop. Posted messages go through a static function and
 * a process-wide pointer into a locked queue; PumpMessages takes them out in batches, and Handle
 * acts on the few that concern the core, on the calling thread. Shows are built one after another
 * on the same table areas, so ReplaceShow and OpenShow detach and clear the old show before
 * building the next.
 */
#include "console/core/HeadlessConsole.h"

#include <atomic>
#include <chrono>
#include <cstring>

#include "console/core/DevicePlayback.h"
#include "console/core/EngineLink.h"
#include "console/devices/DeviceCueTransport.h"

namespace {

std::atomic<HeadlessConsole*> g_console{nullptr};

}  // namespace

HeadlessConsole::HeadlessConsole(WorkerServices services, const char* versionText) : m_versionText(versionText)
{
    m_store = std::make_unique<ConsoleStore>();
    m_live = std::make_unique<LiveOutputState>();
    // Returning here leaves m_ready false and the transport, clocks and workers null, which is why
    // the destructor tests the pointers before using them.
    if (!AllocateShowTableAreas(m_areas))
        return;
    InitConsoleStore(*m_store);
    InitLiveOutputState(*m_live);
    m_transport = std::make_unique<CueTransport>(*m_live, *m_store);
    m_clock = std::make_unique<PlaybackClock>(*m_transport);
    m_snapClock = std::make_unique<DeviceSnapClock>(*m_store, m_transport->Guard());
    m_workers = std::make_unique<ConsoleWorkerThreads>(*m_clock, services);
    m_transport->SetWindows(MainDialog(), LevelEditor());
    m_store->notifyWindow.store(MainDialog());  // told of the move-in-black starts and ends
    m_clock->SetMainDialog(MainDialog());
    m_workers->SetStatusLine(StatusLine());
    m_workers->SetMidiEngineWindow(MidiEngine());
    // Set before the poster is registered, so the first message posted already finds its console.
    g_console.store(this, std::memory_order_release);
    SetConsoleMessagePoster(&HeadlessConsole::PostToConsole);
    // The chain stops at the first failure: without a show neither clock is started.
    m_ready = BuildShow(nullptr, 0) && m_approachClock.Start() && m_snapClock->Start();
    if (m_ready)
        Restart();
}

HeadlessConsole::~HeadlessConsole()
{
    // The workers were given the clock, which is built on the transport, so they stop before the
    // show is detached and freed.
    if (m_workers)
        m_workers->Stop();
    m_approachClock.Stop();
    if (m_snapClock)
        m_snapClock->Stop();
    StopEngine();
    SetConsoleMessagePoster(nullptr);
    g_console.store(nullptr, std::memory_order_release);
    if (m_transport)
        m_transport->AttachShow(nullptr);
    // The show was built on m_areas, so it goes before the areas do.
    m_show.reset();
    FreeShowTableAreas(m_areas);
}

// A new show object on the table areas with a one-to-one patch and, when given, a copy of cues
// 1 .. count - 1 behind its cue 0.
bool HeadlessConsole::BuildShow(const CueRecord* cues, int32_t cueCount)
{
    // The new show belongs to this function until the move below; if CreateEmptyShow fails it is
    // freed here, and m_show and the transport stay as they were.
    auto show = std::make_unique<ShowObject>();
    InitShowObject(show.get());
    if (!CreateEmptyShow(*show, m_areas, StatusLine(), m_versionText.c_str()))
        return false;
    PatchOneToOne(*show);
    // Index 0 is left to the new show. With cueCount 3, cues 1 and 2 are copied and the count
    // becomes 3; with 0 or 1 cues is not read, so it may be null.
    for (int32_t i = 1; i < cueCount && i < MAX_CUES; ++i)
        std::memcpy(&m_areas.cues[i], &cues[i], sizeof(CueRecord));
    if (cueCount > 1)
        show->cueCount.store(std::min<int32_t>(cueCount, MAX_CUES));
    ResetLiveStateForShow(*m_live);
    ResetStoreForShow(*m_store);
    m_show = std::move(show);
    m_transport->AttachShow(m_show.get());
    return true;
}

CueRecord* HeadlessConsole::AddCue(float number, uint16_t time)
{
    const int32_t count = m_show->cueCount.load();
    if (count >= MAX_CUES)
        return nullptr;
    CueRecord& cue = m_show->cues.load()[count];
    std::memset(&cue, 0, sizeof cue);
    cue.number = number;
    cue.defaultInTime = time;
    cue.defaultOutTime = time;
    // Raised last, so a reader that goes by the count does not meet a half-filled cue. With 5 cues
    // the new one sits at index 5 and the count becomes 6.
    m_show->cueCount.store(count + 1);
    return &cue;
}

void HeadlessConsole::ReplaceShow()
{
    const int32_t count = m_show->cueCount.load();
    // The next show reuses the same table areas, so the cues are copied out before ClearShowTables
    // and BuildShow touch them.
    std::vector<CueRecord> kept(static_cast<size_t>(count));
    std::memcpy(kept.data(), m_show->cues.load(), sizeof(CueRecord) * static_cast<size_t>(count));

    PlaybackGuard& guard = m_transport->Guard();
    // Nothing ends the show change automatically: a return added before EndShowChange would leave
    // it open.
    guard.BeginShowChange();
    m_transport->AttachShow(nullptr);
    ClearShowTables(*m_show);
    m_show.reset();
    BuildShow(kept.data(), count);
    Restart();
    guard.EndShowChange();
}

bool HeadlessConsole::OpenShow(const std::function<bool(ShowObject&)>& fill)
{
    PlaybackGuard& guard = m_transport->Guard();
    guard.BeginShowChange();
    m_transport->AttachShow(nullptr);
    ClearShowTables(*m_show);
    m_show.reset();
    BuildShow(nullptr, 0);
    const bool read = fill(*m_show);
    if (!read) {
        ClearShowTables(*m_show);
        m_show.reset();
        BuildShow(nullptr, 0);
    }
    // BuildShow has reset the store and the live state, so the devices go in after it, from
    // whichever show is now in place.
    InstallShowDevices(*m_store, *m_live, m_show->devices, m_show->deviceParkLevels, m_show->devicesState);
    Restart();
    guard.EndShowChange();
    return read;
}

bool HeadlessConsole::StartEngine(const std::string& program)
{
    SetEngineProgramPath(program);
    // The leading :: picks the engine link's global function; without it the name would mean this
    // method.
    if (::StartEngine(SCREEN_SIZE_LO) != 1)
        return false;
    // Set before the two calls below, because StopEngine returns at once without the flag and
    // could not clean up when one of them fails.
    m_engineStarted = true;
    if (OpenEngineDevice() != 1 || SendEngineCommand(ENGINE_CMD_START) != 1) {
        StopEngine();
        return false;
    }
    // Attached only once START has succeeded, so no frame is handed over to an engine that did not
    // come up.
    m_engineSink.Attach(m_clock->FrameOutput());
    return true;
}

void HeadlessConsole::StopEngine()
{
    if (!m_engineStarted)
        return;
    // Detached first, so ticks that follow find no sink while the engine is being shut down.
    m_engineSink.Detach();
    ::StopEngine();
    m_engineStarted = false;
}

const uint8_t* HeadlessConsole::EngineLevels() const
{
    const EngineSharedBlock* block = EngineBlock();
    return block ? block->levels : nullptr;
}

bool HeadlessConsole::StartThreads()
{
    return m_workers->Start();
}

void HeadlessConsole::StopThreads()
{
    m_workers->Stop();
}

void HeadlessConsole::PostToConsole(ConsoleWindow window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    // The poster is a plain function pointer and carries no object, so the console is found
    // through g_console; with none registered the message is dropped.
    HeadlessConsole* console = g_console.load(std::memory_order_acquire);
    if (!console)
        return;
    {
        // The inner scope releases the lock before the notify, so the woken loop need not wait for
        // it.
        std::lock_guard<std::mutex> lock(console->m_queueLock);
        console->m_queue.push_back({window, message, wParam, lParam});
    }
    console->m_queueChanged.notify_one();
}

int HeadlessConsole::PumpMessages(int waitMs)
{
    std::deque<PostedMessage> taken;
    {
        std::unique_lock<std::mutex> lock(m_queueLock);
        // The predicate keeps a spurious wake-up from ending the wait early. With waitMs 0 the
        // call only collects what is already queued.
        if (m_queue.empty() && waitMs > 0)
            m_queueChanged.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return !m_queue.empty(); });
        // The whole batch is taken in one swap and handled without the lock, since PostToConsole
        // takes the same lock and a handler that posts would otherwise block on itself. Messages
        // posted meanwhile wait for the next call.
        taken.swap(m_queue);
    }
    for (const PostedMessage& posted : taken)
        Handle(posted);
    return static_cast<int>(taken.size());
}

// What the main dialog does with the messages of the core; views, panels and the MIDI engine do
// not exist here, so their messages are only kept.
void HeadlessConsole::Handle(const PostedMessage& posted)
{
    // Recorded before the filter, so HandledCount also sees messages to the other windows and
    // commands that nothing acts on.
    m_handled.push_back(posted);
    if (posted.window != MainDialog() || posted.message != WM_CONSOLE_COMMAND)
        return;
    switch (posted.wParam) {
    case CONSOLE_CMD_RUN_TRANSPORT:
        m_transport->DrainCommands();
        break;
    case CONSOLE_CMD_REFRESH_DISPLAY:
        m_workers->TakeDisplayRefresh();
        break;
    case CONSOLE_CMD_VSEQ_REC_STOP:
        m_clock->recordingSequence.store(nullptr);
        break;
    default:
        break;
    }
}

size_t HeadlessConsole::HandledCount(uint32_t message, uint64_t wParam) const
{
    size_t count = 0;
    for (const PostedMessage& posted : m_handled) {
        if (posted.message == message && posted.wParam == wParam)
            ++count;
    }
    return count;
}
