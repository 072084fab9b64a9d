#include "platform/TimelyScheduling.h"

#include <cerrno>
#include <cstdint>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// The kernel's sched_attr (no libc wrapper for sched_setattr on this system).
struct SchedulingAttributes {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtimeNs;
    uint64_t deadlineNs;
    uint64_t periodNs;
};

}  // namespace

TimelyScheduling RequestTimelyScheduling()
{
    TimelyScheduling granted;
    // The slice first: it is what stays when real-time priority is refused. The thread's nice
    // value is kept as it is.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    SchedulingAttributes attributes{sizeof attributes, SCHED_OTHER, 0, errno == 0 ? nice : 0, 0, TIMELY_SLICE_NS, 0, 0};
    granted.shortSlice = syscall(SYS_sched_setattr, 0, &attributes, 0) == 0;

    sched_param param{};
    param.sched_priority = TIMELY_FIFO_PRIORITY;
    granted.realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    return granted;
}

}  // namespace platform
