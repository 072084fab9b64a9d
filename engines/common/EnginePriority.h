#pragma once
// Priorities the console hands its engine with ENGINE_CMD_INIT, in the values the link carries
// (a process priority class and two relative thread priorities), turned into Linux nice values.
// Linux keeps a nice value per thread: the class gives the base, each thread its offset from it.
#include <cstdint>
#include <optional>
#include <sys/types.h>

inline constexpr int32_t PRIORITY_CLASS_IDLE = 0x40;
inline constexpr int32_t PRIORITY_CLASS_BELOW_NORMAL = 0x4000;
inline constexpr int32_t PRIORITY_CLASS_NORMAL = 0x20;
inline constexpr int32_t PRIORITY_CLASS_ABOVE_NORMAL = 0x8000;
inline constexpr int32_t PRIORITY_CLASS_HIGH = 0x80;
inline constexpr int32_t PRIORITY_CLASS_REALTIME = 0x100;

inline constexpr int32_t THREAD_PRIORITY_IDLE = -15;
inline constexpr int32_t THREAD_PRIORITY_LOWEST = -2;
inline constexpr int32_t THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int32_t THREAD_PRIORITY_NORMAL = 0;
inline constexpr int32_t THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int32_t THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int32_t THREAD_PRIORITY_TIME_CRITICAL = 15;

// Base nice value of a priority class; nothing for a value that is no class.
std::optional<int> NiceForPriorityClass(int32_t priorityClass);
// Nice value of a thread of the given relative priority over the base; nothing for an unknown one.
std::optional<int> NiceForThreadPriority(int baseNice, int32_t threadPriority);

// Applies a nice value to one thread (tid); false when the system refuses (raising a priority
// needs the right to do so).
bool SetThreadNice(pid_t tid, int nice);
