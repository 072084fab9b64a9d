/*
 * Each start arms the one timerfd and replaces whatever setting it had. The kernel counts
 * expirations on that descriptor, and Consume reads and clears the count; Wait is built on the
 * same read. The descriptor is non-blocking, so Consume returns at once when nothing has expired.
 */
#include "platform/Timer.h"
#include "platform/LastError.h"

#include <cerrno>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include "platform/FdWait.h"

namespace platform {
namespace {

timespec FromMicros(uint64_t us)
{
    // Splits into whole seconds and leftover nanoseconds, keeping tv_nsec below one second:
    // 1500000 us gives 1 s and 500000000 ns.
    return timespec{static_cast<time_t>(us / 1000000), static_cast<long>((us % 1000000) * 1000)};
}

}  // namespace

MonotonicTimer::MonotonicTimer() : m_fd(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK))
{
    if (m_fd < 0)
        FailErrno("timerfd_create", "");
}

MonotonicTimer::~MonotonicTimer()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool MonotonicTimer::StartPeriodic(uint32_t periodUs)
{
    if (m_fd < 0 || periodUs == 0)
        return false;
    itimerspec spec{FromMicros(periodUs), FromMicros(periodUs)};
    Consume();
    return timerfd_settime(m_fd, 0, &spec, nullptr) == 0;
}

bool MonotonicTimer::StartPeriodicAt(uint64_t firstNanos, uint32_t periodUs)
{
    // A zero first expiration would disarm the timer instead of starting it, so it is refused like
    // a zero period.
    if (m_fd < 0 || periodUs == 0 || firstNanos == 0)
        return false;
    const timespec first{static_cast<time_t>(firstNanos / 1'000'000'000),
                         static_cast<long>(firstNanos % 1'000'000'000)};
    itimerspec spec{FromMicros(periodUs), first};
    Consume();
    return timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &spec, nullptr) == 0;
}

bool MonotonicTimer::StartOneShot(uint32_t delayUs)
{
    if (m_fd < 0)
        return false;
    // A zero it_value would disarm the timer: a zero delay fires at once instead.
    itimerspec spec{{0, 0}, FromMicros(delayUs == 0 ? 1 : delayUs)};
    Consume();
    return timerfd_settime(m_fd, 0, &spec, nullptr) == 0;
}

void MonotonicTimer::Stop()
{
    if (m_fd < 0)
        return;
    // Disarm before draining: an expiration that lands in between is then thrown away too, and no
    // later Wait sees it.
    itimerspec off{};
    timerfd_settime(m_fd, 0, &off, nullptr);
    Consume();
}

uint64_t MonotonicTimer::Wait(int timeoutMs)
{
    uint64_t expirations = 0;
    WaitToConsume(m_fd, timeoutMs, [&] { return (expirations = Consume()) != 0; });
    return expirations;
}

uint64_t MonotonicTimer::Consume()
{
    if (m_fd < 0)
        return 0;
    uint64_t expirations = 0;
    for (;;) {
        if (read(m_fd, &expirations, sizeof expirations) == static_cast<ssize_t>(sizeof expirations))
            return expirations;
        // An interrupted read is tried again; any other failure, including EAGAIN when nothing has
        // expired, counts as zero.
        if (errno != EINTR)
            return 0;
    }
}

uint64_t MonotonicNanos()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t MonotonicMicros()
{
    return MonotonicNanos() / 1000;
}

void SleepMicros(uint64_t us)
{
    timespec left = FromMicros(us);
    // A signal leaves the unslept remainder in left, so the next round sleeps only that.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
    }
}

}  // namespace platform
