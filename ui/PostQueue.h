#pragma once
// The queue that carries posted messages and posted calls to the user-interface thread. A post is
// one slot of a fixed ring, so a worker that posts (a socket watch at thousands of datagrams a
// second, the display refresh, the clock) allocates nothing; the ring's owner is woken through an
// event counter the toolkit's main loop watches, once for every run of posts it has not yet begun
// to take. Posts from one thread arrive in the order they were made, messages and calls alike.
// A full ring does not lose a post: the ones that do not fit wait in an overflow list, in order.
#include "ui/WindowHandle.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ui::detail {

struct Post {
    WindowHandle target = kNoWindow;
    MessageId id = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    // A posted call (RunOnUiThread) instead of a message when set; owned by the post.
    std::function<void()>* call = nullptr;
};

// Safe from any thread. False only when the toolkit's main loop cannot be reached (no wake-up
// counter could be made); the post is then not queued and a call is not taken over.
bool EnqueuePost(const Post& post);

// Runs every post waiting now, on the UI thread (what the main loop does when woken; also run
// before a module's code is unloaded, since a posted call may live in it).
void DispatchPosts();

// How many slots the ring has (tests fill it past this).
std::size_t PostRingCapacity();

}  // namespace ui::detail
