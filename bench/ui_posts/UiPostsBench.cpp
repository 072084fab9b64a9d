// Latency of a worker's "frame ready" under a 100 Hz stream, from the post to the view reading its
// state on the UI thread, beside the toolkit's CallAfter alone carrying the same stream.
#include "ui/FrameView.h"
#include "ui/UiApp.h"

#include <wx/frame.h>
#include <wx/init.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPosts = 300;  // 3 s at 100 Hz for each of the two

int64_t NowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// A view whose state is the time of the last post.
class StampView : public ui::CoalescingView {
public:
    std::atomic<int64_t> posted{0};
    std::vector<double> latencies;

protected:
    void OnFrameReady() override
    {
        if (int64_t stamp = posted.load())  // the first paint of the window is no post
            latencies.push_back(double(NowMicros() - stamp));
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::printf("# bench_ui_posts: no display (run under Xvfb)\n");
        return 0;
    }
    ui::UiApp::PrepareEnvironment();
    wxApp::SetInstance(new ui::UiApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "posts");
    auto* view = new StampView();
    view->Create(frame, wxID_ANY, wxPoint(0, 0), wxSize(200, 100));
    view->latencies.reserve(kPosts);
    frame->Show();
    std::vector<double> callAfter;
    callAfter.reserve(kPosts);
    std::shared_ptr<ui::FrameSignal> signal = view->Signal();
    std::thread worker([&, signal] {
        // A second for the window to map and paint first; then the two streams of 100 Hz each
        // take turns 5 ms apart, so that both meet the same state of the display and the machine.
        auto next = Clock::now() + std::chrono::milliseconds(1000);
        for (int i = 0; i < kPosts; ++i) {
            std::this_thread::sleep_until(next);
            view->posted.store(NowMicros());
            signal->Post();
            next += std::chrono::milliseconds(5);
            std::this_thread::sleep_until(next);
            int64_t stamp = NowMicros();
            wxTheApp->CallAfter([&callAfter, stamp] { callAfter.push_back(double(NowMicros() - stamp)); });
            next += std::chrono::milliseconds(5);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        wxTheApp->CallAfter([] { wxTheApp->ExitMainLoop(); });
    });
    wxTheApp->OnRun();
    worker.join();
    double p99 = Percentile(view->latencies, 0.99), base = Percentile(callAfter, 0.99);
    std::printf("BENCH ui_post_latency_p99 %.1f us ratio=%.2f target=1.5\n", p99, base > 0 ? p99 / base : 0);
    std::printf("# CallAfter alone p99 %.1f us; frames %zu, calls %zu, p50 %.1f / %.1f us\n", base,
                view->latencies.size(), callAfter.size(), Percentile(view->latencies, 0.5), Percentile(callAfter, 0.5));
    frame->Destroy();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
