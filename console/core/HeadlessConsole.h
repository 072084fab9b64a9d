#pragma once
// The console core without its windows: the global records, a show, the cue transport, the
// playback clock and the worker threads, an output engine through the real engine link, and a
// user-interface loop that takes the messages the core posts (display refreshes, transport
// commands from other threads, MIDI feedback to the MIDI engine) the way the main dialog will.
// Tests and the corerun tool drive it; one per process at a time, since it registers the
// process's message poster.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console/records/ConsoleStore.h"
#include "console/core/CueTransport.h"
#include "console/records/LiveOutputState.h"
#include "console/core/EngineFrameSink.h"
#include "console/core/PlaybackClock.h"
#include "console/records/ShowObject.h"
#include "console/devices/MoverApproachClock.h"
#include "console/core/DeviceSnapClock.h"

// One message the core posted, as the user-interface loop took it.
struct PostedMessage {
    ConsoleWindow window;
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
};

class HeadlessConsole {
public:
    // services: what the worker threads reach beyond the core (the OSC send, ...); none by default.
    // versionText: the program version its shows carry (the show's identity; cut at its field).
    explicit HeadlessConsole(WorkerServices services = {}, const char* versionText = "headless");
    ~HeadlessConsole();
    HeadlessConsole(const HeadlessConsole&) = delete;
    HeadlessConsole& operator=(const HeadlessConsole&) = delete;

    // False when the records could not be allocated; nothing else works then.
    bool Ready() const { return m_ready; }

    LiveOutputState& Live() { return *m_live; }
    ConsoleStore& Store() { return *m_store; }
    ShowObject& Show() { return *m_show; }
    // The table areas its shows are built on (a host that builds shows of its own uses them too).
    ShowTableAreas& Areas() { return m_areas; }
    CueTransport& Transport() { return *m_transport; }
    PlaybackClock& Clock() { return *m_clock; }
    ConsoleWorkerThreads& Workers() { return *m_workers; }
    // The 100 ms clock of the mover approaches, running from construction as the main dialog
    // runs it.
    MoverApproachClock& ApproachClock() { return m_approachClock; }
    // The 100 ms clock of the device submasters' snap runs, running from construction beside it.
    DeviceSnapClock& SnapClock() { return *m_snapClock; }

    // The windows the core posts to (opaque handles).
    ConsoleWindow MainDialog() { return &m_mainDialogTag; }
    ConsoleWindow LevelEditor() { return &m_levelEditorTag; }
    ConsoleWindow StatusLine() { return &m_statusLineTag; }
    ConsoleWindow MidiEngine() { return &m_midiEngineTag; }

    // Appends a cue (the caller keeps the numbers ascending): levels 0, default times = time
    // tenths (0: the show's default), no wait, no link. Null when the cue list is full.
    CueRecord* AddCue(float number, uint16_t time);
    // The sequence back to its start (what the show life cycle does after every new show).
    void Restart() { m_transport->ResetToFirstCue(); }
    // The show life cycle's replacement of the show: ticks are suspended, the show object is
    // freed and built anew with a copy of the old cue list, then playback resumes from cue 0.
    void ReplaceShow();
    // Opening a show: ticks are suspended, an empty show is built and fill reads the show into it
    // (a show file), then the show's devices are installed into the store and the sequence goes
    // back to its start, as the main dialog does after every open. When fill fails, the console
    // keeps an empty show. Returns what fill returned.
    bool OpenShow(const std::function<bool(ShowObject&)>& fill);

    // Starts the engine program through the engine link (INIT, OPEN, START) and sends every
    // computed frame to it. False when the engine did not come up.
    bool StartEngine(const std::string& program);
    void StopEngine();
    // The 512 levels the engine was last handed, or null without an engine.
    const uint8_t* EngineLevels() const;

    bool StartThreads();
    void StopThreads();

    // The user-interface loop: handles every posted message, waiting up to waitMs for the first
    // one. Returns how many were handled.
    int PumpMessages(int waitMs = 0);
    // Every message handled so far.
    const std::vector<PostedMessage>& Handled() const { return m_handled; }
    size_t HandledCount(uint32_t message, uint64_t wParam) const;

private:
    static void PostToConsole(ConsoleWindow window, uint32_t message, uint64_t wParam, int64_t lParam);
    void Handle(const PostedMessage& posted);
    bool BuildShow(const CueRecord* cues, int32_t cueCount);

    std::string m_versionText;
    bool m_ready = false;
    std::unique_ptr<ConsoleStore> m_store;
    std::unique_ptr<LiveOutputState> m_live;
    ShowTableAreas m_areas{};
    std::unique_ptr<ShowObject> m_show;
    std::unique_ptr<CueTransport> m_transport;
    std::unique_ptr<PlaybackClock> m_clock;
    EngineFrameSink m_engineSink;
    std::unique_ptr<ConsoleWorkerThreads> m_workers;
    MoverApproachClock m_approachClock;
    std::unique_ptr<DeviceSnapClock> m_snapClock;
    bool m_engineStarted = false;

    // The stand-in for the window system's message queue.
    std::mutex m_queueLock;
    std::condition_variable m_queueChanged;
    std::deque<PostedMessage> m_queue;
    std::vector<PostedMessage> m_handled;

    char m_mainDialogTag = 0;
    char m_levelEditorTag = 0;
    char m_statusLineTag = 0;
    char m_midiEngineTag = 0;
};
