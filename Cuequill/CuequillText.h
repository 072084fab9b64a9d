#pragma once
// Cuequill's work on cue-text files, free of windows: the whole-file read, the line-end kinds, the
// splitting rule the temporary copy and the conversions share, the rewrite with other line ends
// (always through a temporary file renamed into place, so that a failed write leaves the old file
// whole) and the temporary copy the view opens.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cuequill {

// A file is read whole into a buffer of this many bytes, its length by its directory entry 1 to
// TEXT_FILE_MAX_SIZE bytes.
constexpr std::size_t TEXT_BUFFER_SIZE = 8000000;
constexpr std::size_t TEXT_FILE_MAX_SIZE = TEXT_BUFFER_SIZE - 1;

// The document's line-end kind, one byte.
enum LineEndKind : uint8_t {
    LINE_END_UNKNOWN = 0,  // not determined or mixed: saved with CR LF
    LINE_END_UNIX = 1,
    LINE_END_MAC = 2,
    LINE_END_WINDOWS = 3,
};

// "Unknown / Mixed", "Unix / Linux / OSX", "Mac Classic", "Windows / DOS".
const char* LineEndKindText(LineEndKind kind);
// The line end a save writes for kind: LF, CR, or CR LF (kinds 0 and 3).
std::string_view LineEndOfKind(LineEndKind kind);

// The kind of a text by its LF count n and CR count r: none of either 0, n = r 3, r = 0 1, n = 0 2,
// any other mix 0.
LineEndKind DetectLineEndKind(std::string_view text);

// The line end the splitting rule cuts text at: CR LF when it holds one (a lone CR or LF then
// stays inside its line), else LF when it holds one, else CR.
std::string_view SplitLineEnd(std::string_view text);

// text with every lineEnd-terminated line cut at cutAt written with lineEnd; the text after the
// last cut stays as it is, with no line end added.
std::string ReplaceLineEnds(std::string_view text, std::string_view cutAt, std::string_view lineEnd);

// Reads the file at path whole when its length is 1 to TEXT_FILE_MAX_SIZE bytes; text holds it up
// to its first NUL. Returns the number of bytes read, 0 on any failure (text then empty).
std::size_t ReadWholeTextFile(const std::string& path, std::string& text);

// Writes text to path, its lines cut by the splitting rule and each followed by lineEnd, through a
// temporary file in the same folder renamed over the old one; false, the old file whole, on failure.
bool WriteWithLineEnds(const std::string& path, std::string_view text, std::string_view lineEnd);

// Rewrites the file at path on disk with lineEnd (the conversions); false, the file unchanged,
// when it cannot be read or written.
bool ConvertFileLineEnds(const std::string& path, std::string_view lineEnd);

// The per-user folder of the temporary copies: $TMPDIR (default /tmp), "brevantor-<uid>" and
// "Cuequill", each a real folder of this user closed to others; empty when it cannot be made.
std::string GetTempFolder();

// Writes the temporary copy of text at copyPath with CR LF line ends, never through a link that
// stands at its name (the link is replaced); false on failure.
bool WriteTemporaryCopy(const std::string& copyPath, std::string_view text);

// The save: the view's text (lines ended by LF) with each line ended as kind says; the text after
// the last LF as it is. false, the file whole, when the text is too long to be read back
// (TEXT_FILE_MAX_SIZE bytes in its CR LF form) or the write fails. An empty text writes an
// empty file.
bool SaveDocumentText(const std::string& path, std::string_view viewText, LineEndKind kind);

// Windows-1252 bytes as the view shows them (UTF-8, lines ended by LF) and back.
std::string FileTextToView(std::string_view crlfText);
std::string ViewTextToFile(std::string_view viewText);

}  // namespace cuequill
