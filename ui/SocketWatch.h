#pragma once
// Sockets that tell a window about their data, as the console's network code expects: after a
// socket is watched, its window gets one FD_WRITE message at once (the socket can send) and one
// FD_READ message each time the socket becomes readable. After an FD_READ the socket stays quiet
// until the receiving code re-arms it, normally right after it has read a datagram; data still
// waiting then gives the next FD_READ at once. So a burst of datagrams never floods the window's
// queue, and none is left unannounced.
//
// One watcher thread serves every socket of the process; it only posts messages (wParam: the
// socket, lParam: the event in the low word, an error in the high word), never reads.
#include "ui/WindowHandle.h"

namespace ui {

inline constexpr int FD_READ = 1;
inline constexpr int FD_WRITE = 2;

// Starts the notifications of fd to window as message (events: FD_READ, FD_WRITE or both). Any
// thread. False when fd is invalid or already watched, or the watcher cannot start.
bool WatchSocket(int fd, WindowHandle window, MessageId message, int events);
// After the receiving code took its datagram: the next readable state posts FD_READ again.
void RearmSocket(int fd);
// Ends the notifications of fd; call before closing it. Messages already posted still arrive and
// must find the receive failing harmlessly (nothing to read, or the socket closed).
bool UnwatchSocket(int fd);
// Sockets watched now (tests).
int WatchedSocketCount();

}  // namespace ui
