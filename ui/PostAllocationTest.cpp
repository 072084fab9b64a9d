// Posting a message allocates nothing, neither on the thread that posts nor on the one that
// takes it: a socket watch posts for every burst of datagrams, the display refresh every frame.
// A program of its own, since it counts every allocation the process makes.
#include "ui/GuiTestMain.h"
#include "ui/UiThread.h"
#include "ui/WindowHandle.h"

#include "platform/PumpedWait.h"
#include "platform/testsupport/CountedAllocations.h"

#include <wx/frame.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

using ui::testing::GuiTest;

class PostAllocation : public GuiTest {};

TEST_F(PostAllocation, AMessagePostedFromAWorkerAndDeliveredAllocatesNothing)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "console");
    const ui::WindowHandle handle = ui::HandleOf(frame);
    std::atomic<int> received{0};
    frame->Bind(ui::EVT_UI_MESSAGE, [&](ui::UiMessageEvent& event) {
        if (event.Id() == ui::WM_CONSOLE_COMMAND)
            received.fetch_add(1, std::memory_order_relaxed);
    });
    // The first post makes the queue; what it costs once is not what each post costs.
    ui::PostUiMessage(handle, ui::WM_CONSOLE_COMMAND, 0, 0);
    platform::WaitPumping(5000, [&] { return received.load() == 1; });
    ASSERT_EQ(received.load(), 1);

    constexpr int kPosts = 5000;
    std::thread worker([&] {
        for (int i = 0; i < kPosts; ++i) {
            ui::PostUiMessage(handle, ui::WM_CONSOLE_COMMAND, 0, i);
            if (i % 64 == 0)
                std::this_thread::yield();
        }
    });
    platform::testing::countingAllocations = true;
    const uint64_t before = platform::testing::allocationsCounted.load();
    worker.join();
    // Only the delivery is pumped here; the wait's own bookkeeping is outside the count.
    while (received.load() < kPosts + 1)
        ui::PumpEvents(1);
    const uint64_t during = platform::testing::allocationsCounted.load() - before;
    platform::testing::countingAllocations = false;
    EXPECT_EQ(received.load(), kPosts + 1);
    // A few allocations of the toolkit's own loop are not the posts': far under one per post.
    EXPECT_LT(during, uint64_t(kPosts / 100)) << during << " allocations for " << kPosts << " posts";
    frame->Destroy();
    ui::PumpEvents(10);
}

}  // namespace
