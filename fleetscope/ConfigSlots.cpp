/*
 * Writes one "slot:" line to standard error and flushes it immediately.
 */
#include "fleetscope/ConfigSlots.h"

#include <cstdio>

namespace fleetscope {

void WriteSlotLine(const std::string& what)
{
    std::fprintf(stderr, "slot:%s\n", what.c_str());
    std::fflush(stderr);
}

}  // namespace fleetscope
