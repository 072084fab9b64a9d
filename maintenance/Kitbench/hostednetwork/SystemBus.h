#pragma once
// A connection of our own to the system bus. GLib's shared one ends the whole program when the bus
// goes away; a tool must only fail its action.
#include <gio/gio.h>

namespace kitbench {

// Null when the system bus cannot be reached. The caller unrefs it.
GDBusConnection* OpenSystemBus();

}  // namespace kitbench
