/*
 * Converts between the programs' argument list and ShowTransferCommandLine, and decides which show
 * names and paths may be used. Parsing checks only the count and the lengths; whether the name,
 * address and path format make sense is left to the sender and receiver, which call the helpers
 * here. The functions share no state.
 */
#include "companions/showtransfer/ShowTransferCommandLine.h"

#include <climits>
#include <limits>

#include "console/records/ShowName.h"
#include "platform/TextCodec.h"

namespace {

constexpr std::size_t PEER_ADDRESS_MAX = 23;  // the record's field of 24 bytes
// PATH_MAX counts the terminating zero, which a string's size does not.
constexpr std::size_t PATH_MAX_BYTES = PATH_MAX - 1;
constexpr std::string_view PLACEHOLDER = "%s";

}  // namespace

int64_t ReadDecimalLikeAtoi(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Digits beyond what 64 bits hold keep the value at the limit instead of overflowing.
    uint64_t value = 0;
    // The test leaves room for one more digit, so value * 10 + 9 still fits; once at the maximum,
    // the value stays there.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value > (std::numeric_limits<uint64_t>::max() - 9) / 10 ? std::numeric_limits<uint64_t>::max()
                                                                        : value * 10 + (text[i] - '0');
    // Negation is done unsigned, where it wraps: "-5" becomes 2^64 - 5, which the cast turns into
    // -5.
    return static_cast<int64_t>(negative ? 0 - value : value);
}

CommandLineVerdict ParseShowTransferCommandLine(const std::vector<std::string>& arguments, ShowTransferCommandLine& out)
{
    // Has to come first, as the lines below index up to arguments[5]. On either refusal out is
    // left untouched.
    if (arguments.size() != SHOW_TRANSFER_ARGUMENT_COUNT)
        return CommandLineVerdict::WrongCount;
    if (arguments[1].size() > PEER_ADDRESS_MAX || arguments[2].size() > SHOWXFER_NAME_MAX ||
        arguments[5].size() > PATH_MAX_BYTES)
        return CommandLineVerdict::FieldTooLong;
    // The cast keeps the low 32 bits: "4294967297" is read as 1.
    out.uiThreadId = static_cast<uint32_t>(ReadDecimalLikeAtoi(arguments[0]));
    out.peerAddress = arguments[1];
    out.showName = arguments[2];
    out.fileSize = static_cast<uint32_t>(ReadDecimalLikeAtoi(arguments[3]));
    out.showAction = static_cast<int32_t>(ReadDecimalLikeAtoi(arguments[4]));
    out.pathFormat = arguments[5];
    return CommandLineVerdict::Taken;
}

// The reverse of parsing, except that program stands first and must be dropped before the list is
// parsed again.
std::vector<std::string> BuildShowTransferArguments(const std::string& program,
                                                    const ShowTransferCommandLine& commandLine)
{
    return {program,
            std::to_string(commandLine.uiThreadId),
            commandLine.peerAddress,
            commandLine.showName,
            std::to_string(commandLine.fileSize),
            std::to_string(commandLine.showAction),
            commandLine.pathFormat};
}

bool IsTransferableShowName(std::string_view name)
{
    if (name.empty() || name.size() > SHOWXFER_NAME_MAX || name == "." || name == "..")
        return false;
    if (name.find_first_of("\\/:") != std::string_view::npos)
        return false;
    return IsUsableShowName(name);
}

std::string FormShowFilePath(std::string_view pathFormat, std::string_view name)
{
    const std::size_t at = pathFormat.rfind(PLACEHOLDER);
    if (at == std::string_view::npos)
        return {};
    // A slash after the placeholder means "%s" stands in a folder's name, which is refused.
    const std::size_t lastSlash = pathFormat.rfind('/');
    if (lastSlash != std::string_view::npos && lastSlash > at)
        return {};
    // Joined as plain text, never through printf, so a percent sign in a name has no effect:
    // "/shows/%s.dat" with "50%d" gives "/shows/50%d.dat".
    std::string formed(pathFormat.substr(0, at));
    formed.append(name);
    formed.append(pathFormat.substr(at + PLACEHOLDER.size()));
    std::string path = platform::Cp1252ToUtf8(formed);
    // Checked after the conversion, because UTF-8 can be longer: an é grows from one byte to two.
    if (path.size() > PATH_MAX_BYTES)
        return {};
    return path;
}
