/*
 * Answers D-Bus calls on a thread of its own while the test thread makes them. Start connects,
 * registers the methods and claims the name before that thread exists; from then on the thread
 * alone drives the connection until the destructor has joined it. The two threads share the stop
 * flag, which is atomic, and the call list, which the mutex guards.
 */
#pragma once
// A stand-in for logind on a private bus (DBUS_SYSTEM_BUS_ADDRESS points the program at it): the
// Reboot and PowerOff calls that reach it, answered or refused. Test-only.
#include <systemd/sd-bus.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace exitactions::testing {

// A stand-in for logind on a private bus: Reboot(b) and PowerOff(b), answered or refused.
class Login1StandIn {
public:
    bool Start(const std::string& address, bool refuse)
    {
        m_refuse = refuse;
        // Being a bus client makes sd_bus_start say Hello to the daemon, without which no name
        // could be requested.
        if (sd_bus_new(&m_bus) < 0 || sd_bus_set_address(m_bus, address.c_str()) < 0 ||
            sd_bus_set_bus_client(m_bus, 1) < 0 || sd_bus_start(m_bus) < 0)
            return false;
        if (sd_bus_add_object_vtable(m_bus, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                     VTABLE, this) < 0)
            return false;
        if (sd_bus_request_name(m_bus, "org.freedesktop.login1", 0) < 0)
            return false;
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                // A positive result means something was handled and more may be queued, so the
                // wait comes only once the queue is empty.
                if (sd_bus_process(m_bus, nullptr) > 0)
                    continue;
                // The wait is in microseconds: at most 50 ms pass before the loop looks at m_stop
                // again.
                sd_bus_wait(m_bus, 50'000);
            }
        });
        return true;
    }
    ~Login1StandIn()
    {
        m_stop.store(true);
        // After a failed Start there is no thread to join, yet the bus is still released below.
        if (m_thread.joinable())
            m_thread.join();
        sd_bus_flush_close_unref(m_bus);
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    static int Handle(sd_bus_message* message, void* self, sd_bus_error* error)
    {
        auto* standIn = static_cast<Login1StandIn*>(self);
        int interactive = -1;
        if (sd_bus_message_read(message, "b", &interactive) < 0)
            return -EINVAL;
        {
            // Recorded before the answer, refused or not, so a caller that has its reply finds the
            // call in Calls(): Reboot(false) gives "Reboot 0".
            std::lock_guard lock(standIn->m_mutex);
            standIn->m_calls.push_back(std::string(sd_bus_message_get_member(message)) + " " +
                                       std::to_string(interactive));
        }
        if (standIn->m_refuse)
            return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "Access denied");
        return sd_bus_reply_method_return(message, "");
    }
    static constexpr sd_bus_vtable VTABLE[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Reboot", "b", "", Handle, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("PowerOff", "b", "", Handle, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    sd_bus* m_bus = nullptr;
    bool m_refuse = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

}  // namespace exitactions::testing
