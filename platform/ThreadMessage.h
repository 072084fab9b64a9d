#pragma once
// Thread messages between processes: a thread that takes posted messages from other processes
// (the console's UI thread for the show-transfer results) binds a message port named after its
// thread id, and a process that knows only that id (a companion given it on its command line)
// posts to that port.
#include <cstdint>
#include <string>

namespace platform {

// The design name of the message port of thread threadId: "BREVANTOR_THREAD_<id>".
std::string ThreadPortName(uint32_t threadId);

// The kernel's id of the calling thread.
uint32_t CurrentThreadId();

// Posts one message to the port of thread threadId; false when nobody listens there.
bool PostThreadMessage(uint32_t threadId, uint32_t msg, uint64_t wParam, uint64_t lParam);

}  // namespace platform
