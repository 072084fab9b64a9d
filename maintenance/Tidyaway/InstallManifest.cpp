/*
 * Turns the install folder's list into checked relative paths. ReadInstallManifest opens the file,
 * looks at its kind and size, and hands the text to ParseInstallManifest, which cuts it at LF and
 * passes each line to IsManifestEntryBeneath. Failures come back in the result's error text rather
 * than as exceptions, and a failed result carries no entries.
 */
#include "maintenance/Tidyaway/InstallManifest.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/FileDescriptor.h"

bool IsManifestEntryBeneath(std::string_view entry)
{
    if (entry.empty() || entry.size() > INSTALL_MANIFEST_MAX_ENTRY || entry.front() == '/')
        return false;
    if (entry.find('\0') != std::string_view::npos || entry.find('\r') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // The <= lets one more pass run when the entry ends in a slash: for "help/" start becomes 5,
    // equal to the size, and the empty last part is refused. For "help" start also becomes 5, but
    // past the size of 4, so the loop ends.
    while (start <= entry.size()) {
        std::size_t end = entry.find('/', start);
        if (end == std::string_view::npos)
            end = entry.size();
        const std::string_view part = entry.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

InstallManifest ParseInstallManifest(std::string_view text)
{
    InstallManifest manifest;
    if (text.size() > INSTALL_MANIFEST_MAX_BYTES) {
        manifest.error = "the list is too large";
        return manifest;
    }
    int line = 0;
    std::size_t start = 0;
    // With < a final LF adds no empty entry: "a\n" leaves start at 2, the size, and the loop ends.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        ++line;
        const std::string_view entry = text.substr(start, end - start);
        if (!IsManifestEntryBeneath(entry)) {
            // Drops the lines already accepted, so a caller that overlooks ok still gets no
            // partial list.
            manifest.entries.clear();
            manifest.badLine = line;
            manifest.error = "line " + std::to_string(line) + " names no path below the install folder";
            return manifest;
        }
        manifest.entries.emplace_back(entry);
        start = end + 1;
    }
    manifest.ok = true;
    return manifest;
}

InstallManifest ReadInstallManifest(const std::string& folder)
{
    InstallManifest failed;
    const std::string path = folder + "/" + INSTALL_MANIFEST_NAME;
    platform::FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st {};
    if (!fd.IsOpen() || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        failed.error = path + ": " + (fd.IsOpen() ? "not a plain file" : std::strerror(errno));
        return failed;
    }
    if (static_cast<std::size_t>(st.st_size) > INSTALL_MANIFEST_MAX_BYTES) {
        failed.error = path + ": the list is too large";
        return failed;
    }
    // One byte above the limit, so a file that grew after fstat still reads as too large and
    // ParseInstallManifest refuses it instead of taking a cut list.
    std::string text(INSTALL_MANIFEST_MAX_BYTES + 1, '\0');
    const ssize_t got = platform::ReadUpTo(fd.Get(), text.data(), text.size());
    if (got < 0) {
        failed.error = path + ": " + std::strerror(errno);
        return failed;
    }
    text.resize(static_cast<std::size_t>(got));
    return ParseInstallManifest(text);
}
