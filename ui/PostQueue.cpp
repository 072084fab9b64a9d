#include "ui/PostQueue.h"

#include "ui/UiThread.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <wx/app.h>

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

namespace ui::detail {

namespace {

constexpr std::size_t kRingSlots = 8192;
static_assert((kRingSlots & (kRingSlots - 1)) == 0, "the ring's index wraps by mask");

// A bounded queue of slots, each with its own sequence number (the classic array queue of many
// writers): a writer claims the tail's slot when the slot's number says it is free, the reader
// takes the head's when it says it is written. Neither side locks or allocates.
class PostRing {
public:
    PostRing()
    {
        for (std::size_t i = 0; i < kRingSlots; ++i)
            m_slots[i].sequence.store(i, std::memory_order_relaxed);
    }

    bool TryPush(const Post& post)
    {
        std::size_t position = m_tail.load(std::memory_order_relaxed);
        for (;;) {
            Slot& slot = m_slots[position & (kRingSlots - 1)];
            const std::size_t sequence = slot.sequence.load(std::memory_order_acquire);
            const auto lead = static_cast<std::ptrdiff_t>(sequence - position);
            if (lead == 0) {
                if (m_tail.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                    slot.post = post;
                    slot.sequence.store(position + 1, std::memory_order_release);
                    return true;
                }
            } else if (lead < 0) {
                return false;  // full
            } else {
                position = m_tail.load(std::memory_order_relaxed);
            }
        }
    }

    // The UI thread's, also from a dispatch inside a dispatch (a pumped wait in a handler).
    bool TryPop(Post& post)
    {
        std::size_t position = m_head.load(std::memory_order_relaxed);
        for (;;) {
            Slot& slot = m_slots[position & (kRingSlots - 1)];
            const std::size_t sequence = slot.sequence.load(std::memory_order_acquire);
            const auto lead = static_cast<std::ptrdiff_t>(sequence - (position + 1));
            if (lead == 0) {
                if (m_head.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                    post = slot.post;
                    slot.sequence.store(position + kRingSlots, std::memory_order_release);
                    return true;
                }
            } else if (lead < 0) {
                return false;  // empty
            } else {
                position = m_head.load(std::memory_order_relaxed);
            }
        }
    }

private:
    struct Slot {
        std::atomic<std::size_t> sequence{0};
        Post post;
    };
    std::array<Slot, kRingSlots> m_slots;
    alignas(64) std::atomic<std::size_t> m_tail{0};
    alignas(64) std::atomic<std::size_t> m_head{0};
};

class PostQueue {
public:
    // Made at the first post and never destroyed: threads may still post while the program ends.
    static PostQueue& Instance()
    {
        static PostQueue* queue = new PostQueue();
        return *queue;
    }

    bool Enqueue(const Post& post)
    {
        if (m_wake < 0)
            return false;
        // Once posts wait in the overflow list, later ones join them there, so that none overtakes.
        const bool queued = !m_overflowing.load(std::memory_order_acquire) && m_ring.TryPush(post);
        if (!queued) {
            std::lock_guard<std::mutex> hold(m_overflowLock);
            m_overflow.push_back(post);
            m_overflowing.store(true, std::memory_order_release);
        }
        // One wake-up for every run of posts the UI thread has not begun to take.
        if (!m_woken.exchange(true, std::memory_order_acq_rel)) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(m_wake, &one, sizeof one);
        }
        return true;
    }

    void Dispatch()
    {
        if (!IsUiThread())
            return;
        // The counter is emptied before the mark is taken back, so that a post made after this
        // point wakes the loop again, and one made before is taken below.
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_wake, &count, sizeof count);
        m_woken.exchange(false, std::memory_order_acq_rel);
        Post post;
        while (m_ring.TryPop(post) || PopOverflow(post))
            Deliver(post);
    }

private:
    PostQueue() : m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        if (m_wake < 0)
            return;
        // At the toolkit's idle priority, where its own queued calls run: painting and input go
        // first, as they did before a flood of posts. It may recurse: a handler that waits pumping
        // (a modal box) still receives the posts made meanwhile.
        GSource* source = g_unix_fd_source_new(m_wake, G_IO_IN);
        g_source_set_callback(source, G_SOURCE_FUNC(OnWake), nullptr, nullptr);
        g_source_set_priority(source, G_PRIORITY_LOW);
        g_source_set_can_recurse(source, TRUE);
        g_source_attach(source, nullptr);
        g_source_unref(source);
    }

    static gboolean OnWake(gint, GIOCondition, gpointer)
    {
        Instance().Dispatch();
        return G_SOURCE_CONTINUE;
    }

    bool PopOverflow(Post& post)
    {
        if (!m_overflowing.load(std::memory_order_acquire))
            return false;
        std::lock_guard<std::mutex> hold(m_overflowLock);
        if (m_overflow.empty()) {
            m_overflowing.store(false, std::memory_order_release);
            return false;
        }
        post = m_overflow.front();
        m_overflow.pop_front();
        if (m_overflow.empty())
            m_overflowing.store(false, std::memory_order_release);
        return true;
    }

    static void Deliver(const Post& post)
    {
        if (post.call) {
            std::unique_ptr<std::function<void()>> call(post.call);
            (*call)();
            return;
        }
        SendUiMessage(post.target, post.id, post.wParam, post.lParam);
    }

    PostRing m_ring;
    std::mutex m_overflowLock;
    std::deque<Post> m_overflow;
    std::atomic<bool> m_overflowing{false};
    std::atomic<bool> m_woken{false};
    int m_wake;
};

}  // namespace

bool EnqueuePost(const Post& post)
{
    return PostQueue::Instance().Enqueue(post);
}

void DispatchPosts()
{
    PostQueue::Instance().Dispatch();
}

std::size_t PostRingCapacity()
{
    return kRingSlots;
}

}  // namespace ui::detail
