#pragma once
// The two halves of a wait step of the main dialog's loops (discovery passes, profile polls,
// firmware blocks): a sleep, then one dispatch of the pending events, so that the replies already
// received are parsed and listed.
#include <chrono>
#include <thread>

#include "ui/UiThread.h"

namespace fleetscope {

inline void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

inline void DispatchPendingOnce()
{
    ui::PumpEvents(0);
}

}  // namespace fleetscope
