#pragma once
// For tests: the console's messages taken in place of the window layer and kept in the order they
// were posted.
#include <cstdint>
#include <vector>

#include "console/records/ConsoleMessages.h"

namespace console_test {

struct PostedMessage {
    ConsoleWindow window;
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
};

// What was posted since StartRecordingPosts.
inline std::vector<PostedMessage> g_posted;

inline void RecordPost(ConsoleWindow window, uint32_t message, uint64_t wParam, int64_t lParam)
{
    g_posted.push_back({window, message, wParam, lParam});
}

// Takes the console's poster and forgets what was recorded before; StopRecordingPosts gives it back.
inline void StartRecordingPosts()
{
    g_posted.clear();
    SetConsoleMessagePoster(RecordPost);
}

inline void StopRecordingPosts()
{
    SetConsoleMessagePoster(nullptr);
}

}  // namespace console_test
