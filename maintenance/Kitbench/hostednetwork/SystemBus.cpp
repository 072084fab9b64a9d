/*
 * Opens a private connection to the system bus in two steps, address lookup and authenticated
 * connect, with null when either fails.
 */
#include "maintenance/Kitbench/hostednetwork/SystemBus.h"

namespace kitbench {

GDBusConnection* OpenSystemBus()
{
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (address == nullptr)
        return nullptr;
    // The message-bus flag makes GLib send Hello, which the daemon expects before other calls.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    if (bus)
        g_dbus_connection_set_exit_on_close(bus, FALSE);
    return bus;
}

}  // namespace kitbench
