/*
 * Keeps one failure record per thread, which the Fail functions overwrite whole and LastError and
 * LastErrorText read back.
 */
#include "platform/LastError.h"

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

thread_local PlatformError t_last;

}  // namespace

std::string PlatformError::Text() const
{
    // An empty call marks a record that no failure has filled yet.
    if (call.empty())
        return "no failure recorded";
    std::string text = call;
    if (!object.empty())
        text += " " + object;
    text += ": ";
    if (!reason.empty())
        text += reason;
    else if (code != 0)
        text += std::strerror(code);
    else
        text += "failed";
    return text;
}

const PlatformError& LastError()
{
    return t_last;
}

std::string LastErrorText()
{
    return t_last.Text();
}

bool Fail(const char* call, const std::string& object, int code)
{
    t_last.code = code;
    t_last.call = call;
    t_last.object = object;
    // Cleared because Text prefers a reason to the code, so an older one would hide this errno.
    t_last.reason.clear();
    return false;
}

bool FailBecause(const char* call, const std::string& object, const std::string& reason)
{
    t_last.code = 0;
    t_last.call = call;
    t_last.object = object;
    t_last.reason = reason;
    return false;
}

bool FailErrno(const char* call, const std::string& object)
{
    // errno is taken by value here, before Fail's string assignments can change it.
    return Fail(call, object, errno);
}

}  // namespace platform
