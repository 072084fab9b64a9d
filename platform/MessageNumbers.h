#pragma once
// The private message numbers of the console's processes, defined once: the console's windows
// (ui/WindowMessages.h), its logic (console/records/ConsoleMessages.h), the system library,
// the companion processes and the engines all take them from here. Private window messages are
// numbered from the application range, as the console always has.
#include <cstdint>

inline constexpr uint32_t WM_CONSOLE_COMMAND = 0x8045;       // wParam: sub-code, lParam: argument
inline constexpr uint32_t WM_RAW_UDP_EVENT = 0x8046;         // console raw and ping packets
inline constexpr uint32_t WM_REMOTE_UDP_EVENT = 0x8047;      // remote-control datagrams
inline constexpr uint32_t WM_OSC_UDP_EVENT = 0x8048;         // OSC and network text commands
inline constexpr uint32_t WM_MIDI_ENGINE = 0x804B;           // console <-> MIDI engine
inline constexpr uint32_t WM_SHOW_TRANSFER_RESULT = 0x804D;  // TCP helpers -> console (thread message)
inline constexpr uint32_t WM_ENGINE_TRAYICON = 0x8060;       // engines' tray-icon message
inline constexpr uint32_t WM_PLAYPAUSE = 0xA000;             // play/pause button -> parent
