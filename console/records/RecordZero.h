#pragma once
// Zeroing of plain record parts. The global records mix plain arrays with atomic words, so they
// are cleared part by part: plain parts here, atomic words with their own stores.
#include <cstring>
#include <type_traits>

template <class T> inline void ZeroRecord(T& part)
{
    static_assert(std::is_trivially_copyable_v<T>, "atomic words are stored, not zeroed as bytes");
    std::memset(static_cast<void*>(&part), 0, sizeof(T));
}

template <class T> inline void ZeroRecords(T* first, size_t count)
{
    static_assert(std::is_trivially_copyable_v<T>, "atomic words are stored, not zeroed as bytes");
    std::memset(static_cast<void*>(first), 0, sizeof(T) * count);
}

template <class A> inline void StoreAll(A& atomics, typename std::remove_extent_t<A>::value_type value)
{
    for (auto& word : atomics)
        word.store(value, std::memory_order_relaxed);
}
