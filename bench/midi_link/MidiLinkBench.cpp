// The MIDI engine link on a dummy JACK server.
//
// midi_in_p50, midi_in_p99: a note sent by a JACK peer, until it reaches the console's endpoint
// through Notepump; beside it, the same note taken by an RtMidi input of this process straight
// from JACK (the baseline). Both see the note of the same JACK period, so the ratio is what the
// engine's hop adds. One note at a time, 10,000 notes.
//
// midi_send_delivered: SEND_SHORT posted through the MIDI-out path at 1,000 per second for
// 10 seconds; messages the JACK peer received over messages sent. The ratio sets it beside the
// same messages sent by an RtMidi output of this process straight to a second port of the peer
// (a busy machine makes the dummy JACK server miss periods, on both paths alike).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "companions/midiengine/MidiDevices.h"
#include "companions/midiengine/testsupport/JackTestSupport.h"
#include "console/core/MidiPortLines.h"
#include "console/setup/MidiConsoleEndpoint.h"
#include "console/setup/MidiEngineLink.h"
#include "platform/Timer.h"

namespace {

constexpr int NOTES = 10000;
constexpr int SEND_RATE = 1000;
constexpr int SEND_SECONDS = 10;

std::atomic<uint64_t> g_engineArrival{0};
std::atomic<uint32_t> g_engineMessage{0};
std::atomic<uint64_t> g_directArrival{0};
std::atomic<uint32_t> g_directMessage{0};

void DirectCallback(double, std::vector<unsigned char>* m, void*)
{
    if (!m || m->size() != 3)
        return;
    g_directArrival.store(platform::MonotonicMicros());
    g_directMessage.store((*m)[0] | ((*m)[1] << 8) | ((*m)[2] << 16));
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

std::string MakeFolder()
{
    std::string templ = "/tmp/bvb-midi-XXXXXX";
    if (!mkdtemp(templ.data()))
        return {};
    setenv("BREVANTOR_RUNTIME_DIR", (templ + "/run").c_str(), 1);
    setenv("BREVANTOR_TEMP_DIR", (templ + "/temp").c_str(), 1);
    return templ;
}

}  // namespace

int main()
{
    const std::string folder = MakeFolder();
    if (folder.empty())
        return 1;
    int status = 0;
    {
        miditest::JackServer server;
        miditest::JackMidiPeer peer;
        MidiEngineLink link;
        link.SetProgramPath(platform::ExecutableFolder() + "/../bin/Notepump");
        std::unique_ptr<RtMidiIn> direct;
        std::unique_ptr<RtMidiOut> directOut;
        if (!server.Start(std::getenv("BENCH_JACK_PERIOD") ? std::atoi(std::getenv("BENCH_JACK_PERIOD")) : 64) ||
            !peer.Open("bench", {"Sink", "DirectSink"}, {"Keys"})) {
            std::fprintf(stderr, "midi bench: no JACK server\n");
            status = 1;
        } else {
            const std::string ins = "Keys", outs = "Sink\x0B"
                                                   "1";
            ParseMidiPortLines(ins.c_str(), ins.size() + 1, link.pendingInputs);
            ParseMidiPortLines(outs.c_str(), outs.size() + 1, link.pendingOutputs);
            ConsoleEndpoint().SetShortInHandler([](uint64_t, uint64_t lParam) {
                g_engineArrival.store(platform::MonotonicMicros());
                g_engineMessage.store(static_cast<uint32_t>(lParam));
            });
            try {
                direct = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, "benchdirect");
                direct->setCallback(&DirectCallback, nullptr);
                int index = -1;
                for (unsigned int i = 0; i < direct->getPortCount(); ++i)
                    if (direct->getPortName(i) == "bench:Keys")
                        index = static_cast<int>(i);
                if (index >= 0)
                    direct->openPort(static_cast<unsigned int>(index), "in");
                directOut = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "benchdirect");
                for (unsigned int i = 0; i < directOut->getPortCount(); ++i)
                    if (directOut->getPortName(i) == "bench:DirectSink")
                        directOut->openPort(i, "out");
            } catch (const RtMidiError&) {
                direct.reset();
                directOut.reset();
            }
            if (!direct || !direct->isPortOpen() || !directOut || !directOut->isPortOpen() ||
                !link.StartMidiEngine(nullptr) || link.Send(MIDICMD_OPEN_INPUTS).result != 1 ||
                link.Send(MIDICMD_OPEN_OUTPUTS).result != 1) {
                std::fprintf(stderr, "midi bench: the link did not come up\n");
                status = 1;
            }
        }
        if (status == 0) {
            std::vector<double> engine, directLatency;
            int lostEngine = 0, lostDirect = 0;
            for (int i = 0; i < NOTES + 200; ++i) {
                const uint8_t note = static_cast<uint8_t>(i % 128),
                              velocity = static_cast<uint8_t>(1 + (i / 128) % 127);
                const uint32_t packed = 0x90u | (note << 8) | (velocity << 16);
                const uint64_t sent = platform::MonotonicMicros();
                peer.Send(0, {0x90, note, velocity});
                const uint64_t deadline = sent + 200000;
                while ((g_engineMessage.load() != packed || g_directMessage.load() != packed) &&
                       platform::MonotonicMicros() < deadline)
                    std::this_thread::sleep_for(std::chrono::microseconds(20));
                if (g_engineMessage.load() != packed || g_directMessage.load() != packed) {
                    lostEngine += g_engineMessage.load() != packed;
                    lostDirect += g_directMessage.load() != packed;
                    continue;
                }
                if (i < 200)
                    continue;  // warm-up
                engine.push_back(static_cast<double>(g_engineArrival.load() - sent));
                directLatency.push_back(static_cast<double>(g_directArrival.load() - sent));
            }
            if (engine.empty()) {
                status = 1;
            } else {
                for (auto [name, p] : {std::pair{"midi_in_p50", 0.5}, std::pair{"midi_in_p99", 0.99}}) {
                    const double e = Percentile(engine, p), d = Percentile(directLatency, p);
                    std::printf("BENCH %s %.1f us ratio=%.3f target=1.5\n", name, e, d > 0 ? e / d : 0.0);
                }
                if (lostEngine || lostDirect)
                    std::fprintf(stderr, "midi bench: notes that did not arrive: %d through the engine, %d directly\n",
                                 lostEngine, lostDirect);
            }

            // The feedback path: posted SEND_SHORT at 1,000 per second.
            const std::size_t before = peer.Received(0).size();
            const std::size_t directBefore = peer.Received(1).size();
            const uint64_t start = platform::MonotonicMicros();
            int sent = 0, refused = 0;
            for (; sent < SEND_RATE * SEND_SECONDS; ++sent) {
                const uint64_t due = start + static_cast<uint64_t>(sent) * 1000000u / SEND_RATE;
                while (platform::MonotonicMicros() < due)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                if (!PostMidiShortToEngine(PackMidiShort(0x90, static_cast<uint8_t>(sent % 128), 64)))
                    ++refused;
                const unsigned char bytes[3] = {0x90, static_cast<unsigned char>(sent % 128), 64};
                directOut->sendMessage(bytes, 3);
            }
            // Every post is taken in order: the reply to a later command means the engine has
            // sent them all; then a few periods for JACK to deliver.
            link.Send(MIDICMD_OUTPUTS_COMPLETE);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const double delivered = static_cast<double>(peer.Received(0).size() - before) / 3.0;
            const double directDelivered = static_cast<double>(peer.Received(1).size() - directBefore) / 3.0;
            const double figure = delivered / sent;
            const double ratio = directDelivered > 0 ? delivered / directDelivered : 0.0;
            if (refused)
                std::fprintf(stderr, "midi bench: %d posts refused\n", refused);
            std::printf("BENCH midi_send_delivered %.4f delivered/sent ratio=%.4f target=1.0\n", figure, ratio);
        }
        ConsoleEndpoint().SetShortInHandler({});
        if (direct)
            direct->closePort();
        if (directOut)
            directOut->closePort();
        if (link.Running())
            link.StopMidiEngine();
        ConsoleEndpoint().Close();
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
