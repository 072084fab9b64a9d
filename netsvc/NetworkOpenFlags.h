#pragma once
// The OSC destination flags of the console's network setup record (NetworkSetup::oscFlags, the
// network page sets one of the three), which Panelkit's network service reads when it opens the
// console's sockets. Both stand on the network layer, so the bits are defined here, once for both.
#include <cstdint>

inline constexpr uint32_t NETOPEN_OSC_BROADCAST = 0x100;  // to the adapter's broadcast address
inline constexpr uint32_t NETOPEN_OSC_UNICAST = 0x200;    // to the target address text
inline constexpr uint32_t NETOPEN_OSC_LOOPBACK = 0x400;   // to 127.0.0.1, heard on it only
