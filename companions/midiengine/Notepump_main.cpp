// Notepump, the console's MIDI engine. "/GETNUMDEV" alone (any case) exits with the number of
// MIDI devices and touches nothing else; anything else runs the engine for the console that
// started it, until MIDICMD_QUIT, the console's death or SIGTERM.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <strings.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "companions/midiengine/MidiDevices.h"
#include "companions/midiengine/MidiEngineShared.h"
#include "companions/midiengine/NotepumpEngine.h"
#include "platform/InstanceLock.h"
#include "platform/MessagePort.h"
#include "platform/NamedEvent.h"
#include "platform/RuntimeFolder.h"
#include "platform/SharedMemory.h"

namespace {

std::atomic<bool> g_stop{false};
std::atomic<bool> g_parentGone{false};

void OnTerminate(int signal)
{
    if (signal == SIGUSR1)
        g_parentGone.store(true);
    g_stop.store(true);
}

// Handles one datagram; false when the loop ends (QUIT).
bool MidiEngineWindowProc(midiengine::NotepumpEngine& engine, MidiEngineSharedBlock* block,
                          const platform::PortMessage& m)
{
    if (m.msg != WM_MIDI_ENGINE)
        return true;  // every other message goes unanswered, as to a default window procedure
    const uint32_t code = MidiEngineCode(m.wParam);
    const uint32_t sequence = MidiEngineSequence(m.wParam);
    if (code == MIDICMD_QUIT)
        return false;
    const int32_t result = engine.Command(code, m.lParam);
    if (sequence != 0)
        platform::MessagePort::PostWaiting(MidiEndpointPortName(block->consoleWindow),
                                           {WM_MIDI_ENGINE, MidiEngineWParam(MIDIMSG_COMMAND_REPLY, sequence),
                                            static_cast<uint64_t>(static_cast<int64_t>(result))},
                                           200);
    return true;
}

int MidiEngineWinMain(pid_t parent)
{
    // The engine ends with the console that started it (also one killed without a word).
    struct sigaction sa {};
    sa.sa_handler = &OnTerminate;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGUSR1, &sa, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGUSR1);
    if (getppid() != parent)
        return 1;

    platform::InstanceLock lock;  // keeps our pid for the console's stale-engine stop
    if (!lock.Acquire(NOTEPUMP_INSTANCE_LOCK)) {
        std::fprintf(stderr, "Notepump: another engine runs\n");
        return 1;
    }
    platform::MessagePort port;
    if (!port.Bind(NOTEPUMP_WND_NAME))
        return 1;
    platform::NamedEvent ready;
    platform::SharedMemory map;
    if (!ready.Open(BREVANTOR_MIDI_ENGINE_EVENT_NAME) ||
        !map.Open(BREVANTOR_MIDI_ENGINE_MAP_BUFFER, MIDI_ENGINE_BLOCK_SIZE)) {
        std::fprintf(stderr, "Notepump: the console's event or block is missing\n");
        return 1;
    }
    auto* block = map.As<MidiEngineSharedBlock>();
    {
        midiengine::NotepumpEngine engine(block);
        block->engineWindow = static_cast<uint64_t>(getpid());
        // The handle stands in the block before the ready flag does.
        std::atomic_ref<int32_t>(block->engineReady).store(1, std::memory_order_release);
        ready.Set();
        while (!g_stop.load()) {
            auto m = port.Receive(200);
            if (m && !MidiEngineWindowProc(engine, block, *m))
                break;
        }
        // Quitting closes no device on purpose: the process's end releases what is still open.
    }
    if (g_parentGone.load()) {
        // The console died without stopping us: its named objects would stay behind.
        const std::string consolePort = platform::ObjectPath(MidiEndpointPortName(block->consoleWindow), ".port");
        if (!consolePort.empty())
            unlink(consolePort.c_str());
        platform::SharedMemory::Remove(BREVANTOR_MIDI_ENGINE_MAP_BUFFER);
        platform::NamedEvent::Remove(BREVANTOR_MIDI_ENGINE_EVENT_NAME);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const pid_t parent = getppid();
    if (argc == 2 && strcasecmp(argv[1], "/GETNUMDEV") == 0)
        return midiengine::CountMidiDevices();
    return MidiEngineWinMain(parent);
}
