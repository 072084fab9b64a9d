// The Outputs / Dimmers grid's refresh thread: frames handed over and coalesced, the display
// refresh against a closing window, and the thread ended at close.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "console/setup/OutDimmerRefresh.h"
#include "console/setup/PatchTestFixture.h"

namespace {

using patch_test::PatchFixture;

constexpr int kBoundMs = 5000;

int ThreadCount()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir))
            count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

// The task list drops an ended thread a moment after its join returns: waits for the count.
bool ThreadCountBecomes(int count)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (ThreadCount() != count) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The count before a start: a thread made and ended first, so that a runtime's own helper thread
// (the thread sanitizer starts one with the program's first thread) is counted in it already,
// and taken once that thread has left the task list.
int ThreadCountBefore()
{
    pid_t tid = 0;
    std::thread([&tid] { tid = static_cast<pid_t>(syscall(SYS_gettid)); }).join();
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (access(task.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return ThreadCount();
}

class OutDimmerRefreshFixture : public PatchFixture {
protected:
    void SetUp() override
    {
        PatchFixture::SetUp();
        show.patch[130].channel = 0;
        show.patch[131].flags = PATCH_FLAG_DEVICE;
        for (int i = 0; i < OUT_DIMMER_CELLS; ++i)
            live->outputOverrideLevels[i] = static_cast<uint8_t>(i);
        refreshOwner = std::make_unique<OutDimmerRefresh>(targets);
    }
    bool StartWithNotices()
    {
        return refresh().Start([this] {
            notices.fetch_add(1);
            noticed.Set();
        });
    }
    std::unique_ptr<OutDimmerRefresh> refreshOwner;
    OutDimmerRefresh& refresh() { return *refreshOwner; }
    std::atomic<int> notices{0};
    platform::LocalEvent noticed;
};

TEST_F(OutDimmerRefreshFixture, ARefreshFillsTheShownPage)
{
    EXPECT_FALSE(SignalOutDimmerRefresh());
    ASSERT_TRUE(StartWithNotices());
    refresh().SetView(128, 129);
    ASSERT_TRUE(SignalOutDimmerRefresh());
    ASSERT_TRUE(noticed.Wait(kBoundMs));
    OutDimmerPageFrame frame;
    ASSERT_TRUE(refresh().TakeFrame(frame));
    EXPECT_EQ(frame.page, 128);
    EXPECT_EQ(frame.cells[0].output, 129);
    EXPECT_EQ(frame.cells[0].level, 128);
    EXPECT_EQ(frame.cells[1].colours.numberFill, 0x0000C0u);  // selected: output 130
    EXPECT_EQ(frame.cells[2].channel, 0);
    EXPECT_EQ(frame.cells[2].colours.numberFill, 0x404040u);
    EXPECT_EQ(frame.cells[3].colours.numberFill, 0xD08888u);
    EXPECT_EQ(frame.cells[4].colours.numberFill, 0x707070u);
    EXPECT_FALSE(refresh().TakeFrame(frame));
}

TEST_F(OutDimmerRefreshFixture, RefreshesBeforeATakeMakeOneNotice)
{
    ASSERT_TRUE(StartWithNotices());
    for (uint64_t n = 1; n <= 5; ++n) {
        SignalOutDimmerRefresh();
        for (int waited = 0; refresh().FramesFilled() < n && waited < kBoundMs; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(refresh().FramesFilled(), n);
    }
    ASSERT_TRUE(noticed.Wait(kBoundMs));
    EXPECT_EQ(notices.load(), 1);
    OutDimmerPageFrame frame;
    EXPECT_TRUE(refresh().TakeFrame(frame));
    SignalOutDimmerRefresh();
    ASSERT_TRUE(noticed.Wait(kBoundMs));
    EXPECT_EQ(notices.load(), 2);
}

TEST_F(OutDimmerRefreshFixture, ClosingEndsTheThreadAndTheSignals)
{
    const int before = ThreadCountBefore();
    ASSERT_TRUE(StartWithNotices());
    EXPECT_EQ(ThreadCount(), before + 1);
    EXPECT_EQ(refresh().Stop(), 32);
    EXPECT_TRUE(ThreadCountBecomes(before));
    EXPECT_FALSE(SignalOutDimmerRefresh());
}

// The display refresh keeps signalling while windows open and close: a closed window's event is
// never set (a sanitizer build sees a set of a freed event).
TEST_F(OutDimmerRefreshFixture, RefreshRacingCloseNeverSetsAFreedEvent)
{
    const int before = ThreadCountBefore();
    std::atomic<bool> done{false};
    std::thread displayRefresh([&] {
        while (!done.load())
            SignalOutDimmerRefresh();
    });
    for (int opening = 0; opening < 50; ++opening) {
        auto window = std::make_unique<OutDimmerRefresh>(targets);
        ASSERT_TRUE(window->Start([] {}));
        EXPECT_EQ(window->Stop(), 32);
    }
    done.store(true);
    displayRefresh.join();
    EXPECT_TRUE(ThreadCountBecomes(before));
}

}  // namespace
