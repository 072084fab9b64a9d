/*
 * Builds a one-line system description from os-release text and the answer of uname. The call with
 * explicit sources tries the primary file and then the fallback; each goes through a capped read,
 * a search for the name line and the unquoting of its value. The line is composed in a string
 * first and copied to the caller's buffer only as the last step, so no refusal can leave half a
 * text there.
 */
#include "toolshared/OsVersionText.h"

#include "platform/AtomicFile.h"

#include <sys/utsname.h>

#include <cstring>
#include <sstream>

namespace toolshared {

namespace {

constexpr std::size_t MAX_OS_RELEASE_BYTES = 64 * 1024;

// os-release values follow shell quoting: double or single quotes, and backslash escapes inside
// double quotes.
std::string Unquote(const std::string& value)
{
    // A value without an opening quote is returned as it stands, backslashes included.
    if (value.size() < 2 || (value.front() != '"' && value.front() != '\''))
        return value;
    const char quote = value.front();
    std::string out;
    for (std::size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        // The matching quote ends the value and whatever follows it is dropped; if it is missing,
        // the rest of the line is taken.
        if (c == quote)
            break;
        if (c == '\\' && quote == '"' && i + 1 < value.size())
            out += value[++i];
        else
            out += c;
    }
    return out;
}

std::string PrettyNameFrom(const std::string& path)
{
    std::string text;
    // A failed read and a text without a name both give an empty string, which sends the caller on
    // to the fallback.
    if (path.empty() || !platform::ReadWholeFile(path, text, MAX_OS_RELEASE_BYTES))
        return {};
    return PrettyNameOf(text);
}

// Word sizes by machine name; a machine not named here counts by its own pointers.
bool Is64BitMachine(const char* machine)
{
    for (const char* wide : {"x86_64", "aarch64", "ppc64", "ppc64le", "s390x", "riscv64", "mips64", "loongarch64",
                             "sparc64", "alpha", "ia64"})
        if (std::strcmp(machine, wide) == 0)
            return true;
    for (const char* narrow : {"i386", "i486", "i586", "i686", "armv7l", "armv6l", "armv5tel", "mips", "ppc", "s390"})
        if (std::strcmp(machine, narrow) == 0)
            return false;
    return sizeof(void*) == 8;
}

}  // namespace

std::string PrettyNameOf(const std::string& osRelease)
{
    std::istringstream in(osRelease);
    std::string line;
    constexpr const char* key = "PRETTY_NAME=";
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Searching from position 0 only makes this a prefix test, so an indented or commented key
        // does not match.
        if (line.rfind(key, 0) == 0)
            return Unquote(line.substr(std::strlen(key)));
    }
    return {};
}

int BuildWindowsVersionText(char* buffer, std::size_t size)
{
    return BuildWindowsVersionText(buffer, size, OsReleaseSources{});
}

int BuildWindowsVersionText(char* buffer, std::size_t size, const OsReleaseSources& sources)
{
    if (buffer == nullptr || size < OS_VERSION_TEXT_MIN_BUFFER)
        return 0;
    std::string name = PrettyNameFrom(sources.primary);
    if (name.empty())
        name = PrettyNameFrom(sources.fallback);
    struct utsname system {};
    if (name.empty() || uname(&system) != 0)
        return 0;
    const std::string text =
        name + " (kernel " + system.release + ")" + (Is64BitMachine(system.machine) ? ", 64-bit" : ", 32-bit");
    // The extra byte is the NUL: with a size of 256, a text of 255 characters fits and one of 256
    // is refused.
    if (text.size() + 1 > size)
        return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

}  // namespace toolshared
