#pragma once
// Counts the heap allocations a program makes while counting is on, for the tests and benches
// that prove a path allocates nothing. It replaces the global allocation functions, which a
// program may do once only: include it in exactly one source file of the program.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace platform::testing {

inline std::atomic<bool> countingAllocations{false};
inline std::atomic<uint64_t> allocationsCounted{0};

}  // namespace platform::testing

// The compiler sees free() given what operator new returned, which is what these replacements do.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    if (platform::testing::countingAllocations.load(std::memory_order_relaxed))
        platform::testing::allocationsCounted.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    operator delete(p);
}

#pragma GCC diagnostic pop
