#include "engines/opendmx/OpenDmxFrameSender.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <time.h>

namespace opendmx {
namespace {

// High enough to run before every ordinary thread and most kernel work on its processor, below
// the kernel's own top real-time levels. The thread runs for well under a millisecond per frame.
constexpr int FRAME_THREAD_FIFO_PRIORITY = 80;

}  // namespace

OpenDmxFrameSender::OpenDmxFrameSender(ftdi::FtdiDriver& driver) : m_driver(driver)
{
}

OpenDmxFrameSender::~OpenDmxFrameSender()
{
    Stop();
}

void OpenDmxFrameSender::ClearFrame()
{
    std::memset(m_frame, 0, sizeof m_frame);
    m_handoff.Clear();
}

bool OpenDmxFrameSender::StartThread(ftdi::FtdiHandle device)
{
    Stop();
    if (m_timer.Fd() < 0 || !m_stop.IsValid())
        return false;
    m_stop.Reset();
    m_device = device;
    m_lineFreeAt = 0;
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "DrivexO: cannot start the frame thread: %s\n", e.what());
        m_device = nullptr;
        return false;
    }
    ApplyScheduling();
    return true;
}

void OpenDmxFrameSender::ApplyScheduling()
{
    m_scheduling = {};
    sched_param param{};
    param.sched_priority = FRAME_THREAD_FIFO_PRIORITY;
    const int fifo = pthread_setschedparam(m_thread.native_handle(), SCHED_FIFO, &param);
    m_scheduling.realTime = fifo == 0;
    if (fifo != 0)
        std::fprintf(stderr,
                     "DrivexO: no real-time scheduling for the frame thread (%s); BREAK timing is best effort\n",
                     std::strerror(fifo));

    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    m_scheduling.processor = PickFrameProcessor(allowed);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(m_scheduling.processor, &one);
    const int pin = pthread_setaffinity_np(m_thread.native_handle(), sizeof one, &one);
    m_scheduling.pinned = pin == 0;
    if (pin != 0)
        std::fprintf(stderr, "DrivexO: the frame thread cannot be pinned to processor %d (%s)\n",
                     m_scheduling.processor, std::strerror(pin));
}

bool OpenDmxFrameSender::StartTimer(uint32_t periodMs)
{
    m_timer.Stop();
    if (!m_thread.joinable())
        return false;
    return m_timer.StartPeriodic(periodMs * 1000);
}

void OpenDmxFrameSender::Stop()
{
    m_timer.Stop();
    if (m_thread.joinable()) {
        m_stop.Set();
        m_thread.join();
    }
    m_device = nullptr;
}

uint64_t OpenDmxFrameSender::ThreadCpuNanos() const
{
    if (!m_thread.joinable())
        return 0;
    clockid_t clock;
    // native_handle() is not const; the handle itself does not change while the thread runs.
    if (pthread_getcpuclockid(const_cast<std::thread&>(m_thread).native_handle(), &clock) != 0)
        return 0;
    timespec used{};
    if (clock_gettime(clock, &used) != 0)
        return 0;
    return static_cast<uint64_t>(used.tv_sec) * 1'000'000'000 + static_cast<uint64_t>(used.tv_nsec);
}

void OpenDmxFrameSender::Run()
{
    pollfd fds[2] = {{m_timer.Fd(), POLLIN, 0}, {m_stop.ReadFd(), POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "DrivexO: frame thread wait failed: %s\n", std::strerror(errno));
            return;
        }
        if (fds[1].revents & POLLIN)
            return;
        // Ticks missed while a frame was late fold into one frame, as the auto-reset frame event did.
        if ((fds[0].revents & POLLIN) && m_timer.Consume() > 0)
            SendFrame();
    }
}

void OpenDmxFrameSender::SendFrame()
{
    WaitForLineFree();
    m_handoff.TakeLatest(m_frame + 1);
    const int64_t breakTicks = m_breakTicks.load(std::memory_order_relaxed);
    const int64_t markAfterBreakTicks = m_markAfterBreakTicks.load(std::memory_order_relaxed);

    m_driver.SetBreakOn(m_device);
    SpinUntilElapsed(ReadFrameCounter(), breakTicks);
    m_driver.SetBreakOff(m_device);
    SpinUntilElapsed(ReadFrameCounter(), markAfterBreakTicks);

    uint32_t written = 0;
    const ftdi::FtdiStatus status = m_driver.Write(m_device, m_frame, sizeof m_frame, written);
    m_lineFreeAt = ReadFrameCounter() + static_cast<int64_t>(OPEN_DMX_FRAME_WIRE_NS);
    m_lastWriteStatus.store(static_cast<int32_t>(status), std::memory_order_relaxed);
    m_framesWritten.fetch_add(1, std::memory_order_relaxed);
}

// The driver takes the frame at once, but the chip needs its wire time to send it: a BREAK before
// that would cut the frame's last slots off on the line. The period leaves room for it; a late
// tick must not eat into it.
void OpenDmxFrameSender::WaitForLineFree()
{
    if (ReadFrameCounter() >= m_lineFreeAt)
        return;
    const timespec until{static_cast<time_t>(m_lineFreeAt / 1'000'000'000),
                         static_cast<long>(m_lineFreeAt % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

}  // namespace opendmx
