/*
 * Turns a launch description and a show name into a command line and starts the companion program
 * with it. The sender's path measures the show file first, the receiver's sends size and action as
 * 0, and both end in Start. True means only that the program started; how the transfer went
 * reaches the UI thread later.
 */
#include "console/transfer/ShowTransferLaunch.h"

#include <sys/stat.h>

#include "companions/showtransfer/ShowTransferCommandLine.h"
#include "platform/Process.h"

namespace {

bool Start(const std::string& program, const ShowTransferCommandLine& commandLine, pid_t* started)
{
    const pid_t pid = platform::StartDetached(BuildShowTransferArguments(program, commandLine), true);
    // Written on failure too, so the caller then finds the failed pid and not its old value.
    if (started)
        *started = pid;
    return pid > 0;
}

// The show file's size as the file search reports it: the low 32 bits, 0 when there is none.
uint32_t ShowFileSize(const std::string& pathFormat, const std::string& showName)
{
    const std::string path = FormShowFilePath(pathFormat, showName);
    struct stat st {};
    // A folder bearing the show's name counts as no file.
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    // Wraps at 4 GiB: 4294967297 bytes are passed on as 1.
    return static_cast<uint32_t>(st.st_size);
}

}  // namespace

bool StartShowSender(const ShowTransferLaunch& launch, const std::string& showName, int32_t showAction, pid_t* started)
{
    ShowTransferCommandLine commandLine;
    commandLine.uiThreadId = launch.uiThreadId;
    commandLine.peerAddress = launch.peerAddress;
    commandLine.showName = showName;
    commandLine.fileSize = ShowFileSize(launch.pathFormat, showName);
    commandLine.showAction = showAction;
    commandLine.pathFormat = launch.pathFormat;
    return Start(launch.installFolder + "/Packetpost", commandLine, started);
}

bool StartShowReceiver(const ShowTransferLaunch& launch, const std::string& offeredName, pid_t* started)
{
    ShowTransferCommandLine commandLine;
    commandLine.uiThreadId = launch.uiThreadId;
    commandLine.peerAddress = launch.peerAddress;
    commandLine.showName = offeredName.empty() ? SHOW_TRANSFER_ANY_NAME : offeredName;
    commandLine.fileSize = 0;
    commandLine.showAction = 0;
    commandLine.pathFormat = launch.pathFormat;
    return Start(launch.installFolder + "/Packetdock", commandLine, started);
}
