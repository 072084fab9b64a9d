// An audio meter reading to the Modulator strip's fader: the meter thread's hand-over (the latest
// reading kept, one post pending), the post taken on the user-interface side and the strip's
// layer, fader and header moved there. Beside it, in the same run and on the same loop, a bare
// posted call from the same thread: what any hand-over to the user-interface side costs.
#include "console/context/ConsoleContext.h"
#include "console/core/HeadlessConsole.h"
#include "console/maindialog/MainDialogTapTempo.h"
#include "console/masters/strips/SubMasterStrips.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint64_t BARE_SUB_CODE = 0xFFFF0;
constexpr int ROUNDS = 2000;

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

struct Round {
    std::atomic<int> sent{-1};  // the round posted
    std::atomic<int> done{-1};  // the round seen through on the user-interface side
    Clock::time_point at{};
};

int Bench()
{
    HeadlessConsole console;
    if (!console.Ready())
        return 1;
    std::atomic<int32_t> quit{0};
    auto context = std::make_unique<ConsoleContext>(quit);
    context->live = &console.Live();
    context->transport = &console.Transport();
    context->clock = &console.Clock();
    auto bank = std::make_unique<SubMasterBank>(console.Transport());
    context->subMasterBank = bank.get();
    SubMasterSlot modulator{};
    modulator.state = SUBSTATE_MODULATOR;
    modulator.presetLevel = 100;
    for (int ch = 0; ch < CONSOLE_CHANNELS; ++ch)
        modulator.levels[ch] = 255;
    bank->Strip(1).LoadSlot(modulator);

    std::vector<double> meter, bare;
    for (bool viaMeter : {false, true, false, true}) {
        Round round;
        std::thread producer([&] {
            for (int i = 0; i < ROUNDS; ++i) {
                while (round.done.load(std::memory_order_acquire) != i - 1)
                    std::this_thread::yield();
                round.at = Clock::now();
                round.sent.store(i, std::memory_order_release);
                if (viaMeter)
                    PostMeterLevel(context.get(), i % 2 == 0 ? 37 : 81);
                else
                    PostConsoleMessage(console.MainDialog(), WM_CONSOLE_COMMAND, BARE_SUB_CODE, i);
            }
        });
        size_t seen = console.Handled().size();
        for (int i = 0; i < ROUNDS;) {
            console.PumpMessages(5);
            const std::vector<PostedMessage>& handled = console.Handled();
            for (; seen < handled.size(); ++seen) {
                const PostedMessage& m = handled[seen];
                if (m.message != WM_CONSOLE_COMMAND)
                    continue;
                if (m.wParam == CONSOLE_CMD_AUDIO_CONTROL && m.lParam == AUDIO_CONTROL_TAKE_READING) {
                    TakeMeterReadings(*context);
                    SubMasterStripView view{};
                    bank->Strip(1).ReadView(view);
                    if (view.faderPosition != (i % 2 == 0 ? 63 : 19))
                        continue;
                } else if (m.wParam != BARE_SUB_CODE) {
                    continue;
                }
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - round.at).count();
                (viaMeter ? meter : bare).push_back(ms);
                round.done.store(i, std::memory_order_release);
                ++i;
            }
        }
        producer.join();
    }
    const double m99 = Percentile(meter, 0.99);
    const double b99 = Percentile(bare, 0.99);
    std::printf("BENCH audio_level_to_fader_p99 %.3f ms ratio=%.2f target=1.5\n", m99, b99 > 0 ? m99 / b99 : 0.0);
    std::printf("BENCH audio_level_to_fader_bare_post_p99 %.3f ms ratio=1.00 target=1\n", b99);
    std::printf("BENCH audio_level_to_fader_p50 %.3f ms ratio=%.2f target=1.5\n", Percentile(meter, 0.5),
                Percentile(bare, 0.5) > 0 ? Percentile(meter, 0.5) / Percentile(bare, 0.5) : 0.0);
    bank->ClearAll();
    return 0;
}

}  // namespace

int main()
{
    return Bench();
}
