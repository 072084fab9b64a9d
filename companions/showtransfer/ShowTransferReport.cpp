/*
 * Carries a companion program's outcome to its console as a thread message and its reasons to
 * standard error. A refused command line is logged but not posted, and the caller learns of it
 * from the false return. A post that fails is itself written to standard error, since the caller
 * gets no return value to check.
 */
#include "companions/showtransfer/ShowTransferReport.h"

#include <cstdio>

#include "companions/showtransfer/ShowTransferProtocol.h"
#include "platform/LastError.h"
#include "platform/ThreadMessage.h"

void PostShowTransferResult(uint32_t uiThreadId, uint32_t result, int64_t argument)
{
    // The signed argument is carried as its 64-bit pattern, so a negative one arrives as a large
    // unsigned number.
    if (!platform::PostThreadMessage(uiThreadId, WM_SHOW_TRANSFER_RESULT, result, static_cast<uint64_t>(argument)))
        std::fprintf(stderr, "show transfer: result 0x%X not posted to thread %u: %s\n", result, uiThreadId,
                     platform::LastErrorText().c_str());
}

void LogTransfer(const char* program, const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", program, text.c_str());
}

bool TakeShowTransferCommandLine(const char* program, const std::vector<std::string>& arguments,
                                 ShowTransferCommandLine& commandLine)
{
    switch (ParseShowTransferCommandLine(arguments, commandLine)) {
    case CommandLineVerdict::WrongCount:
        LogTransfer(program, "takes six arguments: thread id, peer address, show name, size, action, path format");
        return false;
    case CommandLineVerdict::FieldTooLong:
        LogTransfer(program, "an argument is longer than its field");
        return false;
    case CommandLineVerdict::Taken:
        break;
    }
    return true;
}
