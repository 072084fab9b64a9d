// The old show folder: its identity stamp, the percent levels turned into 0..255, and its
// conversion into a show file, after which it is archived and removed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <minizip/zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "Showlift/ShowUpgrade.h"
#include "console/showfile/ShowFileIo.h"
#include "console/showfile/ShowPaths.h"
#include "console/showfile/ShowSectionHeader.h"
#include "console/showfile/ShowSections.h"
#include "platform/AtomicFile.h"
#include "platform/TemporaryFile.h"
#include "platform/RuntimeFolder.h"
#include "platform/TextCodec.h"

namespace showlift {
namespace {

constexpr std::size_t FOLDER_FILE_MAX = 64 * 1024;  // the fixed-size folder files

// The folder files that hold percent levels, and the suffix of their converted forms staged beside
// them until the folder is stamped.
constexpr const char* LEVEL_FILES[] = {"Setup.bin", "Cues.bin", "Groups.bin", "Effects.bin", "Subs.bin"};
constexpr char STAGED_LEVELS_SUFFIX[] = ".dmx";

// folder (Windows-1252) / file as a file-system path.
std::string FolderFile(std::string_view folder, std::string_view file)
{
    // Both parts are joined while still in Windows-1252 and converted once, so callers pass folder
    // names unconverted.
    return platform::Cp1252ToUtf8(std::string(folder) + "/" + std::string(file));
}

// Looks at the entry itself, so a link whose target is gone still counts as present. Callers that
// create missing files therefore leave such a link alone, and OpenFolderFile refuses it later.
bool Exists(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

bool IsPlainFile(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Gives -1 for a missing entry or one that is not a plain file, which no real size can equal.
int64_t SizeOf(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

// Opens a folder file for reading; a link in its place is refused, never followed.
bool OpenFolderFile(const std::string& path, ShowFileSource& source)
{
    // O_NONBLOCK keeps the open from hanging when a named pipe stands in the file's place, and
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    // The type is checked on the open descriptor, not on the path, so the answer holds for the
    // very file that will be read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    // From here the descriptor belongs to source; this function closes it only on the refusal
    // above.
    return source.Adopt(fd);
}

// Reads the whole file or fails. The size is compared with maxSize before the buffer grows, so an
// oversized file costs no memory.
bool ReadFolderFile(const std::string& path, std::vector<uint8_t>& bytes, std::size_t maxSize)
{
    ShowFileSource source;
    if (!OpenFolderFile(path, source) || source.Size() > maxSize)
        return false;
    bytes.resize(static_cast<std::size_t>(source.Size()));
    return source.Read(bytes.data(), bytes.size());
}

bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return platform::WriteFileAtomically(path, bytes.data(), bytes.size());
}

// A counted folder file: its count within capacity and every record present.
struct CountedFile {
    uint32_t count = 0;
    // Holds count * recordSize bytes, without the four count bytes that precede them in the file.
    std::vector<uint8_t> records;
};

// The file is a 4-byte count followed by that many records. Bytes after the last counted record
// are accepted but not read, so they are gone once CountedBytes writes the file anew.
bool ReadCountedFile(const std::string& path, uint32_t recordSize, uint32_t capacity, CountedFile& file)
{
    ShowFileSource source;
    int32_t count = 0;
    // The count is read as signed so that a negative one can be refused before the cast. The
    // product is taken in 64 bits because a large count times the record size can pass 32 bits; 3
    // records of 100 bytes need 300 bytes after the count.
    if (!OpenFolderFile(path, source) || !source.Read(&count, sizeof count) || count < 0 ||
        static_cast<uint32_t>(count) > capacity || uint64_t(count) * recordSize > source.Remaining())
        return false;
    file.count = static_cast<uint32_t>(count);
    file.records.resize(std::size_t(file.count) * recordSize);
    return source.Read(file.records.data(), file.records.size());
}

// The inverse of ReadCountedFile: puts the count back in front of the records.
std::vector<uint8_t> CountedBytes(const CountedFile& file)
{
    std::vector<uint8_t> bytes(4 + file.records.size());
    std::memcpy(bytes.data(), &file.count, 4);
    std::copy(file.records.begin(), file.records.end(), bytes.begin() + 4);
    return bytes;
}

// Only checks a counted file: its count within capacity and its records present.
bool CountedFileFits(const std::string& path, uint32_t recordSize, uint32_t capacity)
{
    ShowFileSource source;
    int32_t count = 0;
    // Applies the same limits as ReadCountedFile but loads no records, so even a large file is
    // checked with one small read.
    return OpenFolderFile(path, source) && source.Read(&count, sizeof count) && count >= 0 &&
           static_cast<uint32_t>(count) <= capacity && uint64_t(count) * recordSize <= source.Remaining();
}

// Converts in place and cannot tell a converted level from a percent one, so each buffer must pass
// through here just once.
void ConvertLevels(uint8_t* levels, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        levels[i] = PercentToDmx(levels[i]);
}

bool NameIsSpecial(std::string_view name, std::string_view special)
{
    // The lengths are compared first, which keeps std::equal from running past the end of special.
    // The casts matter because tolower is undefined for negative char values, as accented
    // Windows-1252 letters can be.
    return name.size() == special.size() && std::equal(name.begin(), name.end(), special.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// ---- Step E's pieces.

struct FolderSetup {
    // The four parts lie back to back in Setup.bin in this order, and UpdateFolderSetupFile relies
    // on it when it copies them out.
    uint8_t head[FOLDER_SETUP_HEAD] = {};
    uint8_t states[FOLDER_SETUP_STATES] = {};
    uint8_t block[FOLDER_SETUP_BLOCK] = {};
    uint8_t connect[FOLDER_SETUP_CONNECT] = {};
};

// Brings Setup.bin up to its full length on disk, then splits it into setup. Fails when the file
// is unreadable, too large or too short for the head and channel states. Bytes beyond the full
// length are ignored and stay in the file.
int UpdateFolderSetupFile(std::string_view folder, FolderSetup& setup)
{
    const std::string path = FolderFile(folder, "Setup.bin");
    std::vector<uint8_t> bytes;
    if (!ReadFolderFile(path, bytes, FOLDER_FILE_MAX) || bytes.size() < FOLDER_SETUP_HEAD + FOLDER_SETUP_STATES)
        return 0;
    if (bytes.size() < FOLDER_SETUP_FULL) {
        // The early files end after the channel states, the middle ones after the setup block.
        const std::size_t kept = bytes.size() <= FOLDER_SETUP_HEAD + FOLDER_SETUP_STATES
                                     ? FOLDER_SETUP_HEAD + FOLDER_SETUP_STATES
                                     : FOLDER_SETUP_HEAD + FOLDER_SETUP_STATES + FOLDER_SETUP_BLOCK;
        // A file of exactly head plus states passes with that much kept. One byte more already
        // calls for the whole setup block, so a size that ends inside the block is refused.
        if (bytes.size() < kept)
            return 0;
        // Cutting first drops a partly written connect part; the second resize then fills with
        // zeros from the part boundary, so no fragment of old data survives.
        bytes.resize(kept);
        bytes.resize(FOLDER_SETUP_FULL, 0);
        if (!WriteWhole(path, bytes))
            return 0;
    }
    const uint8_t* at = bytes.data();
    std::memcpy(setup.head, at, sizeof setup.head);
    // The pointer advances by the size of the part copied just before, so these lines must keep
    // the order of the parts in the file.
    std::memcpy(setup.states, at += sizeof setup.head, sizeof setup.states);
    std::memcpy(setup.block, at += sizeof setup.states, sizeof setup.block);
    std::memcpy(setup.connect, at += sizeof setup.block, sizeof setup.connect);
    return 1;
}

// Copies four raw bytes with memcpy, so neither offset has to be aligned and the byte order stays
// as stored.
void Put32(uint8_t* out, std::size_t to, const uint8_t* in, std::size_t from)
{
    std::memcpy(out + to, in + from, 4);
}

// Lays the folder's head and setup block out as the show file's setup section. The buffer starts
// as zeros, so gaps such as bytes 2, 3, 26 and 27 and everything after the last copied value stay
// zero.
std::vector<uint8_t> BuildSetupShow1700(const FolderSetup& s)
{
    std::vector<uint8_t> out(SETUP_SHOW_1700, 0);
    out[0] = s.head[0];
    out[1] = s.head[1];
    std::memcpy(out.data() + 4, s.head + 4, 20);
    std::memcpy(out.data() + 24, s.head + 24, 2);
    Put32(out.data(), 28, s.head, 28);
    Put32(out.data(), 32, s.head, 32);
    Put32(out.data(), 36, s.head, 36);
    Put32(out.data(), 40, s.block, 0);
    std::memcpy(out.data() + 44, s.block + 4, SETUP_TEXT_SIZE);
    Put32(out.data(), 308, s.block, 268);
    std::memcpy(out.data() + 312, s.block + 272, SETUP_TEXT_SIZE);
    // Offsets in the setup block of six 4-byte values that end up side by side. The last five lie
    // 268 bytes apart and what stands between them is not carried over. For i = 2 the value at 808
    // goes to 576 + 8 = 584.
    constexpr std::size_t FROM[] = {536, 540, 808, 1076, 1344, 1612};
    for (std::size_t i = 0; i < std::size(FROM); ++i)
        Put32(out.data(), 576 + 4 * i, s.block, FROM[i]);
    return out;
}

// Rewrites Effects.bin from old records to the larger new ones, using the file size to tell which
// form it has. This makes a repeated run harmless: a file that has already grown is left as it is.
int ConvertFolderEffectsFile(std::string_view folder)
{
    const std::string path = FolderFile(folder, "Effects.bin");
    const int64_t size = SizeOf(path);
    ShowFileSource source;
    int32_t count = 0;
    if (size < 4 || !OpenFolderFile(path, source) || !source.Read(&count, sizeof count) || count < 0 ||
        static_cast<uint32_t>(count) > CAP_EFFECTS)
        return 0;
    // The size must equal 4 + count * OLD_EFFECT_SIZE for a conversion. Anything larger is taken
    // as converted without checking its records; CountedSection later refuses it if they are
    // incomplete. With a count of 0 and a size of 4, the same four bytes are written back.
    if (size > int64_t(count) * int64_t(OLD_EFFECT_SIZE) + 4)
        return 1;  // converted already
    if (size < int64_t(count) * int64_t(OLD_EFFECT_SIZE) + 4)
        return 0;
    // The new file is built fully in memory, so a failed read leaves Effects.bin untouched.
    std::vector<uint8_t> bytes(4 + std::size_t(count) * sizeof(EffectRecord));
    std::memcpy(bytes.data(), &count, 4);
    std::vector<uint8_t> old(OLD_EFFECT_SIZE);
    for (int32_t i = 0; i < count; ++i) {
        if (!source.Read(old.data(), old.size()))
            return 0;
        ConvertEffect1106To1236(old.data(), bytes.data() + 4 + std::size_t(i) * sizeof(EffectRecord));
    }
    // Staged beside the file and renamed over it.
    return WriteWhole(path, bytes) ? 1 : 0;
}

struct FolderExtensions {
    uint8_t park[512] = {};
    uint8_t independents[INDEPENDENTS_2128] = {};
    uint8_t curve[256] = {};
    uint8_t colour[RGB_OLD_BLOCK] = {};
};

// Fills ext from Extensions.bin, creating the file when it is missing and rewriting the short
// early form. It also moves the colour block into RGBData.bin, so it has to run before
// CompleteFolderFiles, which would otherwise create that file with a count of 0 and the colours
// would be lost.
int UpdateFolderExtensionsFile(std::string_view folder, FolderExtensions& ext)
{
    const std::string path = FolderFile(folder, "Extensions.bin");
    std::vector<uint8_t> bytes;
    if (!Exists(path)) {
        bytes.assign(FOLDER_EXTENSIONS_FULL, 0);
        if (!WriteWhole(path, bytes))
            return 0;
    } else if (!ReadFolderFile(path, bytes, FOLDER_FILE_MAX)) {
        return 0;
    } else if (bytes.size() < 3408) {
        constexpr std::size_t HALF = INDEPENDENTS_2128 / 2;
        if (bytes.size() < 512 + HALF)
            return 0;
        std::vector<uint8_t> rewritten(FOLDER_EXTENSIONS_FULL, 0);
        // From a short file just the first half of the independents is carried over, at the same
        // offset. Park levels, curve and colours start as zeros.
        std::memcpy(rewritten.data() + 512, bytes.data() + 512, HALF);
        if (!WriteWhole(path, rewritten))
            return 0;
        // The copies below then see the same bytes that went to disk.
        bytes = std::move(rewritten);
    }
    // A file of 3408 to 3411 bytes ends inside its colour block: the rest is zero.
    bytes.resize(std::max(bytes.size(), FOLDER_EXTENSIONS_FULL), 0);
    std::memcpy(ext.park, bytes.data(), 512);
    std::memcpy(ext.independents, bytes.data() + 512, INDEPENDENTS_2128);
    std::memcpy(ext.curve, bytes.data() + 512 + INDEPENDENTS_2128, 256);
    std::memcpy(ext.colour, bytes.data() + 512 + INDEPENDENTS_2128 + 256, RGB_OLD_BLOCK);

    const std::string rgb = FolderFile(folder, "RGBData.bin");
    // An existing RGBData.bin is kept as it is, so a second run does not overwrite its records
    // with the old colour block.
    if (!Exists(rgb)) {
        std::vector<uint8_t> file(4 + RGB_RECORD_SIZE, 0);
        const uint32_t one = 1;
        std::memcpy(file.data(), &one, 4);
        std::memcpy(file.data() + 4, ext.colour, RGB_OLD_BLOCK);
        // The file gets a single record: the count 1, the colours at the record's start and its
        // name 528 bytes into it, at file offset 532. The 8 bytes copied are the seven characters
        // and their closing zero.
        std::memcpy(file.data() + 4 + 528, "RGB 000", 8);
        if (!WriteWhole(rgb, file))
            return 0;
    }
    return 1;
}

// Creates the files that older folders lack, so that every section written later finds its source
// file.
int CompleteFolderFiles(std::string_view folder)
{
    const uint32_t zero = 0;
    const std::vector<uint8_t> emptyCount(reinterpret_cast<const uint8_t*>(&zero),
                                          reinterpret_cast<const uint8_t*>(&zero) + 4);
    // Four zero bytes make a valid counted file without records. LayerChan.bin is read as a fixed
    // section instead, where FixedSection extends those four bytes with zeros to the full payload.
    for (const char* name : {"ChTGroups.bin", "VSeq.bin", "RGBData.bin", "LayerChan.bin"}) {
        const std::string path = FolderFile(folder, name);
        if (!Exists(path) && !WriteWhole(path, emptyCount))
            return 0;
    }
    const std::string macros = FolderFile(folder, "Macros.bin");
    // A missing Macros.bin gives size -1 and so is created here too. A file of any other length is
    // replaced by zeros, not padded, so its contents go.
    if (SizeOf(macros) != int64_t(MACROS_BYTES) && !WriteWhole(macros, std::vector<uint8_t>(MACROS_BYTES, 0)))
        return 0;
    const std::string net = FolderFile(folder, "NetCmds.bin");
    // A short NetCmds.bin is kept, because FixedSection pads it when the section is written; a
    // missing or overlong one becomes zeros. The separate existence test is needed since -1 is not
    // above the limit.
    if ((!Exists(net) || SizeOf(net) > int64_t(NET_COMMANDS_BYTES)) &&
        !WriteWhole(net, std::vector<uint8_t>(NET_COMMANDS_BYTES, 0)))
        return 0;
    return 1;
}

using Sink = platform::ChunkWriter;

// Writes a section header and, when given, its payload. A caller that passes a length without a
// payload must send exactly that many bytes to the sink next, as CountedSection does.
bool Section(const Sink& sink, ShowSectionIndex index, uint32_t length, const void* payload = nullptr)
{
    const ShowSectionHeader header = MakeSectionHeader(index, length);
    return sink(&header, sizeof header) && (!payload || sink(payload, length));
}

// A counted folder file as a section, one record at a time.
bool CountedSection(const Sink& sink, ShowSectionIndex index, const std::string& path, uint32_t recordSize,
                    uint32_t capacity)
{
    ShowFileSource source;
    int32_t count = 0;
    // The count is checked again before anything is sent, because the header announces the length
    // ahead of the records.
    if (!OpenFolderFile(path, source) || !source.Read(&count, sizeof count) || count < 0 ||
        static_cast<uint32_t>(count) > capacity || uint64_t(count) * recordSize > source.Remaining())
        return false;
    // The section length includes the four count bytes: 3 records of 100 bytes make a length of
    // 304.
    if (!Section(sink, index, 4 + uint32_t(count) * recordSize) || !sink(&count, 4))
        return false;
    // One record-sized buffer is reused, so memory use does not grow with the number of records.
    std::vector<uint8_t> record(recordSize);
    for (int32_t i = 0; i < count; ++i)
        if (!source.Read(record.data(), recordSize) || !sink(record.data(), recordSize))
            return false;
    return true;
}

// A fixed folder file as a section; what the file does not hold is zero.
bool FixedSection(const Sink& sink, ShowSectionIndex index, const std::string& path, uint32_t size)
{
    std::vector<uint8_t> bytes;
    if (!ReadFolderFile(path, bytes, FOLDER_FILE_MAX))
        return false;
    // The resize also cuts a longer file. With a size of 2048, a file of 2000 bytes gains 48 zeros
    // and one of 3000 loses its last 952.
    bytes.resize(size, 0);
    return Section(sink, index, size, bytes.data());
}

// Writes the show file from a folder that is already complete. Effects.bin is read at the new
// record size and the optional files must exist, so the effects conversion and CompleteFolderFiles
// have to come first.
int WriteShowFileFromFolder(std::string_view folder, const std::string& showFile, const FolderSetup& setup,
                            const FolderExtensions& ext)
{
    std::vector<uint8_t> identBytes;
    if (!ReadFolderFile(FolderFile(folder, "SysIdent.bin"), identBytes, FOLDER_FILE_MAX) ||
        identBytes.size() < sizeof(SysIdent) || !IsPlainFile(FolderFile(folder, "Patch.bin")))
        return 0;
    SysIdent ident{};
    std::memcpy(&ident, identBytes.data(), sizeof ident);
    // Each text field is cleared before its new text is copied in, since a shorter text would
    // otherwise be followed by the tail of the old one. The copy leaves out the closing zero,
    // which the cleared field supplies.
    std::memset(ident.ident, 0, sizeof ident.ident);
    std::memcpy(ident.ident, SYSIDENT_SHOW, sizeof SYSIDENT_SHOW - 1);
    std::memset(ident.versionText, 0, sizeof ident.versionText);
    std::memcpy(ident.versionText, FOLDER_FILE_VERSION, sizeof FOLDER_FILE_VERSION - 1);
    ident.lastModified = ident.lastUsed = LocalSystemTimeNow();
    const std::vector<uint8_t> setupShow = BuildSetupShow1700(setup);
    // The old colour section is written as zeros; the folder's colours travel in the RGB data
    // section taken from RGBData.bin.
    const std::vector<uint8_t> noColour(RGB_OLD_BLOCK, 0);
    // The && chain fixes the order of the sections in the file and stops at the first one that
    // fails, passing false back to the atomic write.
    const bool written = platform::WriteFileAtomically(showFile, [&](const Sink& sink) {
        return Section(sink, SECTION_BEGIN, 0) && Section(sink, SECTION_SYS_IDENT, sizeof ident, &ident) &&
               Section(sink, SECTION_SETUP_SHOW, SETUP_SHOW_1700, setupShow.data()) &&
               Section(sink, SECTION_CHANNEL_STATE, FOLDER_SETUP_STATES, setup.states) &&
               Section(sink, SECTION_CONNECT_BUFFER, FOLDER_SETUP_CONNECT, setup.connect) &&
               FixedSection(sink, SECTION_PATCH, FolderFile(folder, "Patch.bin"), 2048) &&
               CountedSection(sink, SECTION_CUES, FolderFile(folder, "Cues.bin"), sizeof(CueRecord4688), CAP_CUES) &&
               CountedSection(sink, SECTION_GROUPS, FolderFile(folder, "Groups.bin"), sizeof(GroupRecord),
                              CAP_GROUPS) &&
               CountedSection(sink, SECTION_EFFECTS, FolderFile(folder, "Effects.bin"), sizeof(EffectRecord),
                              CAP_EFFECTS) &&
               CountedSection(sink, SECTION_SUBMASTERS, FolderFile(folder, "Subs.bin"), sizeof(SubMasterPage4258),
                              CAP_SUBMASTER_PAGES) &&
               Section(sink, SECTION_PARK_LEVELS, 512, ext.park) &&
               Section(sink, SECTION_INDEPENDENTS, INDEPENDENTS_2128, ext.independents) &&
               Section(sink, SECTION_DIMMERS_USER_CURVE, 256, ext.curve) &&
               Section(sink, SECTION_RGB_DATA_OLD, RGB_OLD_BLOCK, noColour.data()) &&
               CountedSection(sink, SECTION_CHANNEL_TIMES, FolderFile(folder, "ChTGroups.bin"),
                              sizeof(ChannelTimeRecord), INT32_MAX) &&
               FixedSection(sink, SECTION_MACROS, FolderFile(folder, "Macros.bin"), MACROS_BYTES) &&
               FixedSection(sink, SECTION_NET_COMMANDS, FolderFile(folder, "NetCmds.bin"), NET_COMMANDS_BYTES) &&
               CountedSection(sink, SECTION_VIRTUAL_SEQS, FolderFile(folder, "VSeq.bin"), sizeof(VirtualSeqRecord),
                              INT32_MAX) &&
               CountedSection(sink, SECTION_RGB_DATA, FolderFile(folder, "RGBData.bin"), RGB_RECORD_SIZE, INT32_MAX) &&
               FixedSection(sink, SECTION_LAYER_CHANNELS, FolderFile(folder, "LayerChan.bin"),
                            LAYER_CHANNELS_PAYLOAD) &&
               Section(sink, SECTION_END, 0);
    });
    return written ? 1 : 0;
}

// Every plain file of folder (sub-folders and links left out) into a new ZIP archive at archive,
// under its bare name; the archive is written beside its place and renamed into it.
int ArchiveFolder(const std::string& folder, const std::string& archive)
{
    // Held until it is renamed into place, so that the next upgrade removes what a killed one left.
    platform::TemporaryFile temp;
    if (!temp.Create(archive))
        return 0;
    bool ok = false;
    if (zipFile zip = zipOpen64(temp.Path().c_str(), APPEND_STATUS_CREATE)) {
        ok = true;
        if (DIR* dir = opendir(folder.c_str())) {
            // The names are gathered and the directory closed before any packing. Sorting them
            // makes the order in the archive independent of the order the file system returns.
            std::vector<std::string> names;
            while (const dirent* entry = readdir(dir))
                names.emplace_back(entry->d_name);
            closedir(dir);
            std::sort(names.begin(), names.end());
            std::vector<uint8_t> bytes;
            for (const std::string& name : names) {
                const std::string path = folder + "/" + name;
                // This test also drops the "." and ".." entries, which are directories.
                if (!IsPlainFile(path))
                    continue;
                ShowFileSource source;
                zip_fileinfo info{};
                ok = OpenFolderFile(path, source) &&
                     zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                           Z_BEST_SPEED, 1) == ZIP_OK;
                if (!ok)
                    break;
                bytes.resize(1 << 20);
                // Feeds the file in pieces of at most 1 MiB, so 2.5 MiB goes in as 1, 1 and 0.5.
                // An empty file skips the loop and still gets its entry.
                while (ok && source.Remaining() > 0) {
                    const auto n = static_cast<unsigned>(std::min<uint64_t>(bytes.size(), source.Remaining()));
                    ok = source.Read(bytes.data(), n) && zipWriteInFileInZip(zip, bytes.data(), n) == ZIP_OK;
                }
                // The close stands to the left of && so that it runs even after a failed write,
                // while an earlier failure is kept in ok. Swapped, a failure would leave the entry
                // open.
                ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
                if (!ok)
                    break;
            }
        } else {
            ok = false;
        }
        // Closing writes the ZIP's central directory and frees the handle, so it must run on
        // failure too, and its own result decides whether the archive is usable.
        ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    }
    return ok && temp.CommitTo(archive) ? 1 : 0;
}

// Removes folder and everything in it; a link is removed itself, never followed.
int RemoveFolder(const std::string& folder)
{
    struct stat st {};
    // A folder that is already gone counts as removed.
    if (lstat(folder.c_str(), &st) != 0)
        return 1;
    if (!S_ISDIR(st.st_mode))
        return unlink(folder.c_str()) == 0 ? 1 : 0;
    // rmdir works on an empty directory only, so the contents have to go first.
    return platform::ClearFolderNoFollow(folder) && rmdir(folder.c_str()) == 0 ? 1 : 0;
}

}  // namespace

// Replaces the version text in the folder's identity file and keeps the other fields. A file too
// short for a SysIdent is refused, and a longer one is cut to that size.
int StampFolderSysIdent(std::string_view folder)
{
    return Guarded(0, [&] {
        const std::string path = FolderFile(folder, SHOW_FOLDER_IDENT_FILE);
        std::vector<uint8_t> bytes;
        if (!ReadFolderFile(path, bytes, FOLDER_FILE_MAX) || bytes.size() < sizeof(SysIdent))
            return 0;
        bytes.resize(sizeof(SysIdent));
        std::memset(bytes.data() + offsetof(SysIdent, versionText), 0, sizeof(SysIdent::versionText));
        std::memcpy(bytes.data() + offsetof(SysIdent, versionText), FOLDER_STAMP_VERSION,
                    sizeof FOLDER_STAMP_VERSION - 1);
        return WriteWhole(path, bytes) ? 1 : 0;
    });
}

// First half of the level conversion: writes converted copies beside the folder files and leaves
// the originals in percent, so a failure here loses nothing. Missing files are skipped.
// CommitFolderLevels then puts the copies in place.
int StageFolderLevelsToDmx(std::string_view folder)
{
    return Guarded(0, [&] {
        // What an earlier run staged but never committed goes: the folder files still hold percent.
        for (const char* name : LEVEL_FILES) {
            const std::string staged = FolderFile(folder, name) + STAGED_LEVELS_SUFFIX;
            platform::RemoveLeftTemporaryFiles(staged);
            // A stale copy must not survive, because CommitFolderLevels renames whatever staged
            // files it finds. That there was none to delete is fine.
            if (unlink(staged.c_str()) != 0 && errno != ENOENT)
                return 0;
        }
        // Every file is read and checked before any is written.
        struct LevelFile {
            const char* name;
            uint32_t recordSize;
            uint32_t capacity;
            CountedFile file;
            bool present;
        };
        // The loops below address this table by index, so the order cues, groups, effects, subs
        // must stay. Effects are read at their old record size, the form ConvertFolderEffectsFile
        // expects to find afterwards.
        LevelFile files[] = {
            {"Cues.bin", sizeof(CueRecord4688), CAP_CUES, {}, false},
            {"Groups.bin", sizeof(GroupRecord), CAP_GROUPS, {}, false},
            {"Effects.bin", OLD_EFFECT_SIZE, CAP_EFFECTS, {}, false},
            {"Subs.bin", sizeof(SubMasterPage4258), CAP_SUBMASTER_PAGES, {}, false},
        };
        const std::string setupPath = FolderFile(folder, "Setup.bin");
        std::vector<uint8_t> setup;
        const bool setupPresent = Exists(setupPath);
        if (setupPresent && (!ReadFolderFile(setupPath, setup, FOLDER_FILE_MAX) || setup.size() < FOLDER_SETUP_HEAD))
            return 0;
        for (LevelFile& f : files) {
            const std::string path = FolderFile(folder, f.name);
            f.present = Exists(path);
            if (f.present && !ReadCountedFile(path, f.recordSize, f.capacity, f.file))
                return 0;
        }
        if (setupPresent) {
            // In Setup.bin the first two bytes are converted; the length check above ensures that
            // they are there.
            setup[0] = PercentToDmx(setup[0]);
            setup[1] = PercentToDmx(setup[1]);
        }
        // Each cue has 512 levels from byte 4 of its record, so those of record 2 start at 2 *
        // sizeof(CueRecord4688) + 4. A missing file has a count of 0 and its loop does nothing.
        for (uint32_t i = 0; i < files[0].file.count; ++i)
            ConvertLevels(files[0].file.records.data() + std::size_t(i) * sizeof(CueRecord4688) + 4, 512);
        for (uint32_t i = 0; i < files[1].file.count; ++i)
            ConvertLevels(files[1].file.records.data() + std::size_t(i) * sizeof(GroupRecord) + 25, 512);
        // An effect record carries 1024 level bytes, from byte 13 on.
        for (uint32_t i = 0; i < files[2].file.count; ++i)
            ConvertLevels(files[2].file.records.data() + std::size_t(i) * OLD_EFFECT_SIZE + 13, 1024);
        for (uint32_t i = 0; i < files[3].file.count; ++i)
            for (int slot = 0; slot < 8; ++slot)
                ConvertLevels(files[3].file.records.data() + std::size_t(i) * sizeof(SubMasterPage4258) + 18 +
                                  slot * sizeof(SubMasterSlot530) + 9,
                              512);
        if (setupPresent && !WriteWhole(setupPath + STAGED_LEVELS_SUFFIX, setup))
            return 0;
        for (const LevelFile& f : files)
            if (f.present && !WriteWhole(FolderFile(folder, f.name) + STAGED_LEVELS_SUFFIX, CountedBytes(f.file)))
                return 0;
        return 1;
    });
}

// Second half of the level conversion: renames each staged copy over its original. It can be
// repeated after an interruption, since files already renamed have no copy left and are skipped
// while the rest are finished. With nothing staged it changes nothing and returns 1.
int CommitFolderLevels(std::string_view folder)
{
    return Guarded(0, [&] {
        bool renamed = false;
        for (const char* name : LEVEL_FILES) {
            const std::string path = FolderFile(folder, name);
            const std::string staged = path + STAGED_LEVELS_SUFFIX;
            if (!IsPlainFile(staged))
                continue;
            if (rename(staged.c_str(), path.c_str()) != 0)
                return 0;
            renamed = true;
        }
        if (renamed) {
            // The renames must reach the disk before the folder is read as converted.
            const int dir =
                open(platform::Cp1252ToUtf8(std::string(folder)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const bool synced = dir >= 0 && fsync(dir) == 0;
            if (dir >= 0)
                close(dir);
            if (!synced)
                return 0;
        }
        return 1;
    });
}

// Stages and commits in one go. It must not run again on a folder it has converted, because levels
// of 0..255 would be taken for percent.
int ConvertFolderLevelsToDmx(std::string_view folder)
{
    return StageFolderLevelsToDmx(folder) && CommitFolderLevels(folder) ? 1 : 0;
}

// Turns a show folder into a show file: checks the folder, completes its files in place, writes
// the show file, archives the folder and finally removes it. The steps that rewrite folder files
// accept their own results, so a run that stopped before the removal can be repeated.
int ConvertShowFolderToFile(const SetupFoldersNVX& folders, std::string_view name)
{
    return Guarded(0, [&] {
        const std::string_view shows = SetupSlotText(folders, 1);
        std::string showFolder = std::string(shows) + "/" + std::string(name);
        // For an ordinary show both paths are the same. The two special names take their data from
        // setup slots 4 and 5, while the level commit, the archive and the removal still work on
        // showFolder.
        std::string dataFolder = showFolder;
        if (NameIsSpecial(name, "[Generic]"))
            dataFolder = std::string(SetupSlotText(folders, 4));
        else if (NameIsSpecial(name, "[LastBackup]"))
            dataFolder = std::string(SetupSlotText(folders, 5));
        StageFileSet files;
        char archive[SETUP_PATH_SIZE];
        // With an empty shows folder the path built above would start at the file-system root, so
        // that case is refused before anything is touched. The archive for a show called Demo is
        // named Demo.bak, in the folder of slot 3.
        if (shows.empty() || !MakeStageFileSet(folders, name, files) ||
            !FormatShowPath(archive, sizeof archive, SetupSlotText(folders, 3), std::string(name) + ".bak"))
            return 0;
        struct stat st {};
        if (stat(platform::Cp1252ToUtf8(dataFolder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return 0;
        // A chain stopped between the folder's stamp and the end of its level commit finishes it here.
        if (!CommitFolderLevels(showFolder))
            return 0;
        // The counted files are checked before the folder is touched.
        const struct {
            const char* name;
            uint32_t size;
            uint32_t capacity;
            // An optional file may be missing, since a later step creates it, but when present it
            // must pass the same check. Effects.bin is not listed because its record size depends
            // on whether it has been converted; ConvertFolderEffectsFile checks it.
            bool required;
        } counted[] = {
            {"Cues.bin", sizeof(CueRecord4688), CAP_CUES, true},
            {"Groups.bin", sizeof(GroupRecord), CAP_GROUPS, true},
            {"Subs.bin", sizeof(SubMasterPage4258), CAP_SUBMASTER_PAGES, true},
            {"ChTGroups.bin", sizeof(ChannelTimeRecord), INT32_MAX, false},
            {"VSeq.bin", sizeof(VirtualSeqRecord), INT32_MAX, false},
            {"RGBData.bin", RGB_RECORD_SIZE, INT32_MAX, false},
        };
        for (const auto& c : counted) {
            const std::string path = FolderFile(dataFolder, c.name);
            if ((c.required || Exists(path)) && !CountedFileFits(path, c.size, c.capacity))
                return 0;
        }
        if (!IsPlainFile(FolderFile(dataFolder, SHOW_FOLDER_IDENT_FILE)) ||
            !IsPlainFile(FolderFile(dataFolder, "Patch.bin")))
            return 0;
        FolderSetup setup;
        FolderExtensions ext;
        // The || chain runs the steps left to right and stops at the first failure. The order
        // matters: setup and ext are filled before the show file is written, and the extensions
        // step precedes the completion step.
        if (!UpdateFolderSetupFile(dataFolder, setup) || !ConvertFolderEffectsFile(dataFolder) ||
            !UpdateFolderExtensionsFile(dataFolder, ext) || !CompleteFolderFiles(dataFolder) ||
            !WriteShowFileFromFolder(dataFolder, files.showFile, setup, ext))
            return 0;
        const std::string osShowFolder = platform::Cp1252ToUtf8(showFolder);
        // The folder is removed only after the archive is in place. The archive holds the files as
        // the steps above left them, not as they were at the start.
        if (!ArchiveFolder(osShowFolder, ShowOsPath(archive)))
            return 0;
        // A failed removal makes the result 0 even though the show file and the archive have been
        // written.
        return RemoveFolder(osShowFolder);
    });
}

}  // namespace showlift
