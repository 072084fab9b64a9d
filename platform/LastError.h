#pragma once
// Why the last platform call of this thread failed: the system call that refused, the object it
// was about (a path, a design name, a program) and the errno or a reason in words. Every failing
// call of this layer records one, so that a caller's log line can say why, not only what:
//
//     if (!event.Create(name))
//         Log("cannot create the event " + name + ": " + platform::LastErrorText());
//
// Per thread, like errno; a successful call does not clear it.
#include <string>

namespace platform {

struct PlatformError {
    int code = 0;        // errno value; 0 when the reason is not an errno (see reason)
    std::string call;    // "shm_open", "mkfifo", "open", "posix_spawn", ...
    std::string object;  // path, design name or program it was about
    std::string reason;  // words that replace strerror(code) when the system did not fail

    // "<call> <object>: <reason or strerror(code)>"
    std::string Text() const;
};

const PlatformError& LastError();
std::string LastErrorText();

// Records a failure and returns false (so that "return Fail(...)" reads as the failure it is).
bool Fail(const char* call, const std::string& object, int code);
bool FailBecause(const char* call, const std::string& object, const std::string& reason);
// Records a failure with the current errno.
bool FailErrno(const char* call, const std::string& object);

}  // namespace platform
