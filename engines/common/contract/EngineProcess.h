#pragma once
// The engine as a process that the console starts, talks to and waits for: the codes it leaves
// with, the status values a family keeps, and its message port with the menu commands posted
// there (a posted {WM_ENGINE_COMMAND, id, 0} on ENGINE_PORT_NAME is what the tray menu item sends).
#include <cstdint>

#include "platform/MessageNumbers.h"  // WM_ENGINE_TRAYICON, the tray icon's own message

enum EngineExitCode : int {
    ENGINE_EXIT_OK = 0,               // orderly shutdown
    ENGINE_EXIT_FAILURE = 1,          // a failure, or a critical quit
    ENGINE_EXIT_ALREADY_RUNNING = 2,  // another engine holds the instance; the block was not touched
};

// The status value a family keeps (EngineFrame::Status), for the families that report one.
enum EngineStatusCode : int {
    ENGINE_STATUS_OK = 0,
    ENGINE_STATUS_OPEN_FAILED = 1,
    ENGINE_STATUS_CLOSE_FAILED = 2,
    ENGINE_STATUS_START_FAILED = 4,
    ENGINE_STATUS_SEND_FAILED = 5,
    ENGINE_STATUS_TEST_FAILED = 6,
};

inline constexpr uint32_t WM_ENGINE_COMMAND = 0x0111;
inline constexpr uint64_t IDM_ENGINE_QUIT = 32773;
inline constexpr uint64_t IDM_ENGINE_INFO = 32774;
inline constexpr uint64_t IDM_ENGINE_INFO_ALT1 = 32777;
inline constexpr uint64_t IDM_ENGINE_CRITICAL_QUIT = 32778;
inline constexpr uint64_t IDM_ENGINE_INFO_ALT2 = 32779;
inline constexpr const char* ENGINE_PORT_NAME = "DRIVEX_WND_NAME";
