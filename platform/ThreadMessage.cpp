/*
 * A message goes out by turning the thread id into a port name, so poster and listener meet only
 * if both use ThreadPortName.
 */
#include "platform/ThreadMessage.h"

#include <unistd.h>

#include "platform/MessagePort.h"

namespace platform {

std::string ThreadPortName(uint32_t threadId)
{
    return "BREVANTOR_THREAD_" + std::to_string(threadId);
}

uint32_t CurrentThreadId()
{
    return static_cast<uint32_t>(gettid());
}

bool PostThreadMessage(uint32_t threadId, uint32_t msg, uint64_t wParam, uint64_t lParam)
{
    return MessagePort::Post(ThreadPortName(threadId), PortMessage{msg, wParam, lParam});
}

}  // namespace platform
