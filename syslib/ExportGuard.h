#pragma once
// The exported entry points let no exception out: one that escapes is told on standard error and
// the call answers 0, as a failed call does.
#include <cstdio>
#include <exception>

namespace panelkit {

template <class Fn> int Guarded(Fn&& fn)
{
    try {
        return fn();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Panelkit: %s\n", e.what());
    }
    return 0;
}

}  // namespace panelkit
