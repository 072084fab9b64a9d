/*
 * Turns text between three forms: the file with its own line ends, a temporary copy with CR LF,
 * and the view's UTF-8 text with LF. Opening needs the kind of line end found and the text brought
 * to CR LF and then LF; saving goes back from LF through CR LF to the ends of that kind.
 * ReplaceLineEnds does all the cutting and joining. No state is kept, so the caller has to carry
 * the kind from open to save.
 */
#include "Cuequill/CuequillText.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"
#include "platform/RuntimeFolder.h"
#include "platform/TextCodec.h"

namespace cuequill {

namespace {

constexpr std::string_view CR_LF = "\r\n";
constexpr std::string_view LF = "\n";
constexpr std::string_view CR = "\r";

}  // namespace

const char* LineEndKindText(LineEndKind kind)
{
    switch (kind) {
    case LINE_END_UNIX:
        return "Unix / Linux / OSX";
    case LINE_END_MAC:
        return "Mac Classic";
    case LINE_END_WINDOWS:
        return "Windows / DOS";
    default:
        return "Unknown / Mixed";
    }
}

// Unknown shares the default with Windows, so a mixed file, or one without any line end, is saved
// with CR LF.
std::string_view LineEndOfKind(LineEndKind kind)
{
    switch (kind) {
    case LINE_END_UNIX:
        return LF;
    case LINE_END_MAC:
        return CR;
    default:
        return CR_LF;
    }
}

LineEndKind DetectLineEndKind(std::string_view text)
{
    const auto lf = std::count(text.begin(), text.end(), '\n');
    const auto cr = std::count(text.begin(), text.end(), '\r');
    // Must come before the comparison of the counts, as 0 equals 0 and a text of one line would
    // pass for Windows. The counts alone decide, not whether each CR stands before an LF: three
    // LFs and two CRs give unknown.
    if (lf == 0 && cr == 0)
        return LINE_END_UNKNOWN;
    if (lf == cr)
        return LINE_END_WINDOWS;
    if (cr == 0)
        return LINE_END_UNIX;
    if (lf == 0)
        return LINE_END_MAC;
    return LINE_END_UNKNOWN;
}

std::string_view SplitLineEnd(std::string_view text)
{
    // CR LF is looked for first because it contains an LF. Where it occurs, lone LFs remain part
    // of their lines. A text without line ends gets CR, which then cuts nothing.
    if (text.find(CR_LF) != std::string_view::npos)
        return CR_LF;
    if (text.find('\n') != std::string_view::npos)
        return LF;
    return CR;
}

// cutAt must not be empty, or the search would stay at the same place for ever. The search resumes
// behind each cut in the source, so an LF written as part of CR LF is not found again.
std::string ReplaceLineEnds(std::string_view text, std::string_view cutAt, std::string_view lineEnd)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t from = 0;
    for (std::size_t at = text.find(cutAt); at != std::string_view::npos; at = text.find(cutAt, from)) {
        out.append(text.substr(from, at - from));
        out.append(lineEnd);
        from = at + cutAt.size();
    }
    out.append(text.substr(from));
    return out;
}

// Returns the size on disk, not the length of the text: ten bytes with a NUL at index 4 give four
// characters and 10. 0 means failure, which includes an empty file, and leaves the text empty.
std::size_t ReadWholeTextFile(const std::string& path, std::string& text)
{
    text.clear();
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || st.st_size < 1 || static_cast<uint64_t>(st.st_size) > TEXT_FILE_MAX_SIZE)
        return 0;
    std::string bytes;
    // The length by the directory entry is the one read: a file that changed meanwhile fails.
    if (!platform::ReadWholeFile(path, bytes, TEXT_FILE_MAX_SIZE) ||
        bytes.size() != static_cast<std::size_t>(st.st_size))
        return 0;
    const std::size_t nul = bytes.find('\0');
    if (nul != std::string::npos)
        bytes.resize(nul);
    text = std::move(bytes);
    return static_cast<std::size_t>(st.st_size);
}

bool WriteWithLineEnds(const std::string& path, std::string_view text, std::string_view lineEnd)
{
    const std::string out = ReplaceLineEnds(text, SplitLineEnd(text), lineEnd);
    return platform::WriteFileAtomically(path, out.data(), out.size());
}

bool ConvertFileLineEnds(const std::string& path, std::string_view lineEnd)
{
    std::string text;
    if (ReadWholeTextFile(path, text) == 0)
        return false;
    return WriteWithLineEnds(path, text, lineEnd);
}

// The outer folder is made private before the inner one is created in it. An empty string tells
// the caller that either step failed.
std::string GetTempFolder()
{
    const std::string user = platform::TemporaryFolderBase() + "/brevantor-" + std::to_string(geteuid());
    if (!platform::MakePrivateFolder(user))
        return {};
    const std::string folder = user + "/Cuequill";
    if (!platform::MakePrivateFolder(folder))
        return {};
    return folder;
}

bool WriteTemporaryCopy(const std::string& copyPath, std::string_view text)
{
    const std::string out = ReplaceLineEnds(text, SplitLineEnd(text), CR_LF);
    // Whatever stands at the name (an older copy, a link someone put there) goes; the new copy is
    // made afresh and never through a link.
    if (unlink(copyPath.c_str()) != 0 && errno != ENOENT)
        return false;
    // O_EXCL makes the open fail if something has taken the name again since the unlink.
    platform::FileDescriptor fd(open(copyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.IsOpen())
        return false;
    return platform::WriteAll(fd.Get(), out.data(), out.size());
}

bool SaveDocumentText(const std::string& path, std::string_view viewText, LineEndKind kind)
{
    // The file as the edit view writes it (CR LF), read back and cut at CR LF: a text the read-back
    // refuses is not saved at all.
    const std::string crlf = ReplaceLineEnds(viewText, LF, CR_LF);
    // The limit applies to the CR LF form, so each line end counts as two bytes even when the file
    // will get one.
    if (crlf.size() > TEXT_FILE_MAX_SIZE)
        return false;
    const std::string crlfToNul = crlf.substr(0, crlf.find('\0'));
    const std::string out = ReplaceLineEnds(crlfToNul, CR_LF, LineEndOfKind(kind));
    return platform::WriteFileAtomically(path, out.data(), out.size());
}

// The text must already have CR LF ends; a lone CR would reach the view as it is.
std::string FileTextToView(std::string_view crlfText)
{
    return platform::Cp1252ToUtf8(ReplaceLineEnds(crlfText, CR_LF, LF));
}

// Changes the encoding alone; the line ends stay LF until SaveDocumentText replaces them.
std::string ViewTextToFile(std::string_view viewText)
{
    return platform::Utf8ToCp1252(viewText);
}

}  // namespace cuequill
