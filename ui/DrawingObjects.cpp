/*
 * Keeps the process-wide count that Owned raises when a slot fills and lowers when it empties.
 */
#include "ui/DrawingObjects.h"

#include <atomic>

namespace ui {

namespace {
std::atomic<long> g_liveObjects{0};
}

std::size_t LiveDrawingObjects()
{
    return std::size_t(g_liveObjects.load());
}

namespace detail {
void CountDrawingObject(int delta)
{
    g_liveObjects += delta;
}
}  // namespace detail

}  // namespace ui
