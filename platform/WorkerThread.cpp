#include "platform/WorkerThread.h"

#include <cerrno>
#include <future>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

#include "platform/LastError.h"

namespace platform {

WorkerThread::~WorkerThread()
{
    Stop();
}

bool SetThreadNice(int nice)
{
    return setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), nice) == 0;
}

bool WorkerThread::Start(const std::string& name, Body body, int exitCode, std::optional<int> nice)
{
    if (m_thread.joinable())
        return FailBecause("start", name, "the worker runs already");
    if (!body)
        return FailBecause("start", name, "no work to run");
    if (!m_wake.IsValid() || !m_stop.IsValid())
        return false;  // its events said why (eventfd)
    m_stop.Reset();    // a stop left from an earlier run must not end this one
    m_body = std::move(body);
    m_name = name;
    m_exitCode = exitCode;
    m_running.store(true, std::memory_order_release);
    m_niceGranted.store(true, std::memory_order_release);
    std::promise<void> tried;
    std::future<void> priorityTried = tried.get_future();
    try {
        m_thread = std::thread([this, nice, tried = std::move(tried)]() mutable {
            // Named and at its priority before Start returns, so that whoever started it sees both.
            // Linux keeps 15 characters of a thread name; enough to tell the workers apart in top.
            pthread_setname_np(pthread_self(), m_name.substr(0, 15).c_str());
            if (nice)
                m_niceGranted.store(SetThreadNice(*nice), std::memory_order_release);
            tried.set_value();
            Run();
        });
    } catch (const std::system_error& e) {
        m_running.store(false, std::memory_order_release);
        return Fail("pthread_create", name, e.code().value());
    }
    priorityTried.wait();
    return true;
}

int WorkerThread::Stop()
{
    if (!m_thread.joinable())
        return -1;
    m_stop.Set();
    m_thread.join();
    return m_exitCode;
}

void WorkerThread::Run()
{
    for (;;) {
        pollfd fds[2] = {{m_stop.ReadFd(), POLLIN, 0}, {m_wake.ReadFd(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // The stop request is served before a pending wake, as a queued call ends an
        // alertable wait: the thread does not run its body once more on the way out.
        if (m_stop.TryConsume())
            break;
        if (m_wake.TryConsume())
            m_body();
    }
    m_running.store(false, std::memory_order_release);
}

}  // namespace platform
