#pragma once
// The six arguments both show-transfer programs take, in this order:
//   1 the console's UI thread id (where the results go), decimal
//   2 the peer console's IPv4 address, dotted decimal
//   3 the show name (sender: the show to send; receiver: the offered name, or "X" for any)
//   4 the show file's size in bytes, decimal (the receiver is given "0")
//   5 the ShowAction, decimal (the receiver is given "0": its report when no END came)
//   6 the path format: the shows folder, "/%s" and the extension; "%s" stands for the name
// Texts are 8-bit Windows-1252 as the console's records hold them; a path becomes UTF-8 only
// when it is handed to the file system. Numbers are read like atoi: leading blanks, a sign,
// digits up to the first other character; no digits read as 0.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "companions/showtransfer/ShowTransferProtocol.h"

inline constexpr int SHOW_TRANSFER_ARGUMENT_COUNT = 6;
inline constexpr char SHOW_TRANSFER_ANY_NAME[] = "X";

struct ShowTransferCommandLine {
    uint32_t uiThreadId = 0;
    std::string peerAddress;
    std::string showName;
    uint32_t fileSize = 0;
    int32_t showAction = 0;
    std::string pathFormat;
};

enum class CommandLineVerdict {
    Taken,
    WrongCount,    // not exactly six arguments
    FieldTooLong,  // an address over 23 bytes, a name over 79, a path format beyond the system's limit
};

// arguments: the program's arguments without the program name.
CommandLineVerdict ParseShowTransferCommandLine(const std::vector<std::string>& arguments,
                                                ShowTransferCommandLine& out);

// The argument array (program first) that starts program with commandLine.
std::vector<std::string> BuildShowTransferArguments(const std::string& program,
                                                    const ShowTransferCommandLine& commandLine);

// atoi's reading of text as a 64-bit value: the callers keep the low 32 bits, as a file search
// reports a size.
int64_t ReadDecimalLikeAtoi(std::string_view text);

// A name that may travel and become a file name: 1 to 79 bytes, a plain file name (no backslash,
// slash or colon, neither "." nor "..") that passes the show-name rules as it stands.
bool IsTransferableShowName(std::string_view name);

// The file-system path (UTF-8) of name's show file: the last "%s" of the format's last path
// component replaced by the name, as text. Empty when the format holds no such "%s" or the path
// would exceed the system's limit.
std::string FormShowFilePath(std::string_view pathFormat, std::string_view name);
