// The six show-file stages and their shared frame: the stage file set, the header checks in each
// stage's order, the streaming copy through one record buffer, and the atomic copy-back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "Showlift/ShowUpgrade.h"
#include "console/records/DeviceRecords.h"
#include "console/showfile/ShowFileIo.h"
#include "console/showfile/ShowPaths.h"
#include "console/showfile/ShowSectionHeader.h"
#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"

namespace showlift {
namespace {

// One mebibyte. It sets both the point at which StageWriter drains its buffer and the chunk size
// CopyBack uses when it has to copy between file systems.
constexpr std::size_t OUT_BUFFER = 1 << 20;
// The streaming stages hold one record whatever the count; only the file's length bounds it.
constexpr uint32_t ANY_COUNT = INT32_MAX;

// A buffered writer of the stage's temporary file.
class StageWriter {
public:
    StageWriter() = default;
    // The writer owns its descriptor, so a copy would make two destructors close the same number.
    StageWriter(const StageWriter&) = delete;
    StageWriter& operator=(const StageWriter&) = delete;
    // This closes without draining. A stage that returns early loses whatever is still buffered
    // and leaves a partial temporary file, which the next Open of the same path truncates.
    ~StageWriter()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Open(const std::string& path)
    {
        // O_TRUNC discards what an earlier failed run left under this name. O_NOFOLLOW makes the
        // open fail when the last path component is a symbolic link, so a link's target is not
        // overwritten.
        m_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);
        m_buffer.reserve(OUT_BUFFER);
        return m_fd >= 0;
    }
    // Appends to the buffer, draining first when the new bytes would push it past OUT_BUFFER. True
    // means accepted, not yet on disk: a later Drain may still fail, so the result of Finish has
    // to be checked too.
    bool Write(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (m_buffer.size() + size > OUT_BUFFER && !Drain())
            return false;
        // A piece this large bypasses the buffer. Order is kept because the buffer is empty by
        // now: if it held even one byte, its size plus this piece exceeded OUT_BUFFER and the
        // drain above ran.
        if (size >= OUT_BUFFER)
            return platform::WriteAll(m_fd, bytes, size);
        m_buffer.insert(m_buffer.end(), bytes, bytes + size);
        return true;
    }
    // Has to succeed before CopyBack, which may rename the file over the show. The bytes are
    // drained and synced first, so the name never moves to a file whose data is still pending.
    bool Finish()
    {
        const bool ok = Drain() && fsync(m_fd) == 0;
        // The close runs even when the drain or sync failed, and its own error also fails the
        // stage. Setting m_fd to -1 afterwards keeps the destructor from closing the number a
        // second time.
        const bool closed = close(m_fd) == 0;
        m_fd = -1;
        return ok && closed;
    }

private:
    bool Drain()
    {
        const bool ok = platform::WriteAll(m_fd, m_buffer.data(), m_buffer.size());
        // The buffer is emptied even after a failed write, so the lost bytes are not retried;
        // callers give up on the first false. clear() keeps the reserved capacity for the next
        // round.
        m_buffer.clear();
        return ok;
    }
    int m_fd = -1;
    std::vector<uint8_t> m_buffer;
};

// Compares without regard to case, byte by byte. The casts to unsigned char are needed because
// std::tolower is undefined for negative values, which a plain char above 127 can be.
bool NameIs(std::string_view name, std::string_view expected)
{
    if (name.size() != expected.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(expected[i])))
            return false;
    return true;
}

// What one section of a stage does.
enum class Op : uint8_t {
    Header,     // BEGIN or END: the header alone, written as read
    Block,      // a fixed block, copied or converted
    Table,      // a count and records, copied or converted
    Drop,       // a fixed block read and not written
    DropTable,  // a table read and not written
    Add,        // a new section, not read
};

struct StageContext;
using RecordFn = void (*)(const uint8_t* in, uint8_t* out);
using AddFn = bool (*)(StageContext& context, StageWriter& out);
using SeeFn = void (*)(StageContext& context, const uint8_t* record);

// One entry of a stage's section list. Entries are run in file order, because both the source and
// the writer only move forward.
struct StageStep {
    ShowSectionIndex section;
    Op op;
    // Sizes what is read; the payloadLength in the section's own header is not used for that.
    uint32_t inSize = 0;  // block or record
    uint32_t outSize = 0;
    // The highest record count accepted for a table. Left at 0 it lets through nothing but an
    // empty table, so a table entry has to set it.
    uint32_t capacity = 0;
    // Receives the inSize bytes read and fills outSize bytes. The output buffer is shared between
    // steps and may hold older bytes, so a converter has to set each byte it is answerable for.
    RecordFn convert = nullptr;  // null: copied
    AddFn add = nullptr;
    // Gets the converted record, just before it is written. The pointer leads into a buffer the
    // next record overwrites, so anything needed later must be copied.
    SeeFn see = nullptr;  // called with every written record
};

// The part of a cue that the device cues are built from. Those are written long after the cue
// table has streamed past, so these few fields are kept instead of whole records.
struct CueSummary {
    float number;
    char text[26];
    int16_t values[5];
};

struct StageContext {
    std::vector<CueSummary> cues;  // stage 6's per-cue table
    std::string_view version;
};

// Reuses the header that was read and changes nothing but the length, so its other fields pass
// through. The length has to be that of the converted payload, since conversion can change the
// size.
bool WriteHeader(StageWriter& out, const ShowSectionHeader& read, uint32_t length)
{
    ShowSectionHeader header = read;
    header.payloadLength = length;
    return out.Write(&header, sizeof header);
}

// For sections whose header was not read or not kept: the added ones, and the sections stage 4
// writes between BEGIN and END.
bool WriteNewSection(StageWriter& out, ShowSectionIndex index, uint32_t length)
{
    const ShowSectionHeader header = MakeSectionHeader(index, length);
    return out.Write(&header, sizeof header);
}

bool WriteZeros(StageWriter& out, std::size_t size)
{
    // One shared block of zeros, made on first use and written repeatedly. A request for 150000
    // bytes goes out as 65536, 65536 and 18928.
    static const std::vector<uint8_t> zeros(64 * 1024, 0);
    while (size > 0) {
        const std::size_t n = std::min(size, zeros.size());
        if (!out.Write(zeros.data(), n))
            return false;
        size -= n;
    }
    return true;
}

bool ReadCount(ShowFileSource& in, uint32_t capacity, uint32_t& count)
{
    // The count is read signed so that a negative one is refused instead of turning into a huge
    // unsigned number. Zero is valid. With ANY_COUNT as capacity no non-negative value is refused
    // here, and CountFits is the real bound.
    int32_t value = 0;
    if (!in.Read(&value, sizeof value) || value < 0 || static_cast<uint32_t>(value) > capacity)
        return false;
    count = static_cast<uint32_t>(value);
    return true;
}

// The count stands first; a payload shorter than count records is found before the first is read.
bool CountFits(const ShowFileSource& in, uint32_t count, uint32_t recordSize)
{
    // The product is taken in 64 bits. One million records of 4764 bytes are 4764000000 bytes,
    // which in 32 bits would wrap to 469032704 and could pass for a table that fits.
    return uint64_t{count} * recordSize <= in.Remaining();
}

// Carries one section from source to writer. It returns false at the first mismatch or I/O error,
// leaving both part-way through, so the caller has to abandon the stage. The two buffers belong to
// the caller and are reused from step to step to save allocations.
bool RunStep(const StageStep& step, StageContext& context, ShowFileSource& in, StageWriter& out,
             std::vector<uint8_t>& inBuffer, std::vector<uint8_t>& outBuffer)
{
    // Nothing is read for an added section, so the source stays at the next old section. This must
    // come before the header read, which would consume that section's header.
    if (step.op == Op::Add)
        return step.add(context, out);
    ShowSectionHeader header{};
    // The name check ties a stage to its expected layout: a section that is absent, extra or out
    // of order stops the stage here before its payload is misread.
    if (!in.Read(&header, sizeof header) || !HeaderNameIs(header, ShowSectionNames[step.section]))
        return false;
    switch (step.op) {
    case Op::Header:
        return out.Write(&header, sizeof header);
    case Op::Block:
    case Op::Drop: {
        inBuffer.resize(step.inSize);
        if (!in.Read(inBuffer.data(), step.inSize))
            return false;
        // The payload had to be read all the same, because that is what moves the source on to the
        // next header.
        if (step.op == Op::Drop)
            return true;
        const uint8_t* payload = inBuffer.data();
        if (step.convert) {
            outBuffer.resize(step.outSize);
            step.convert(inBuffer.data(), outBuffer.data());
            payload = outBuffer.data();
        }
        return WriteHeader(out, header, step.outSize) && out.Write(payload, step.outSize);
    }
    case Op::Table:
    case Op::DropTable: {
        uint32_t count = 0;
        // Both checks come before any output for this table and before its first record is read.
        // The capacity check limits the count itself, and CountFits compares it with the bytes
        // left in the source.
        if (!ReadCount(in, step.capacity, count) || !CountFits(in, count, step.inSize))
            return false;
        const bool write = step.op == Op::Table;
        // CountFits bounded the input, but converted records may be larger, and the header's
        // length field has 32 bits. Past this check, the 32-bit sum 4 + count * outSize below
        // cannot wrap. The 4 is the count itself, which is part of the payload.
        if (write && 4 + uint64_t{count} * step.outSize > UINT32_MAX)
            return false;
        if (write && (!WriteHeader(out, header, 4 + count * step.outSize) || !out.Write(&count, sizeof count)))
            return false;
        inBuffer.resize(step.inSize);
        outBuffer.resize(step.outSize);
        for (uint32_t i = 0; i < count; ++i) {
            if (!in.Read(inBuffer.data(), step.inSize))
                return false;
            // A dropped table is still read record by record, so the source ends up at the next
            // header.
            if (!write)
                continue;
            const uint8_t* record = inBuffer.data();
            if (step.convert) {
                step.convert(inBuffer.data(), outBuffer.data());
                record = outBuffer.data();
            }
            // Called after the conversion, so the observer sees the new layout and not the one in
            // the file.
            if (step.see)
                step.see(context, record);
            if (!out.Write(record, step.outSize))
                return false;
        }
        // A record buffer above one mebibyte is given back rather than kept for the later, smaller
        // steps. The swap with an empty vector is what frees it; clear() or a smaller resize would
        // keep the capacity.
        if (inBuffer.size() > (1 << 20))
            std::vector<uint8_t>().swap(inBuffer);
        return true;
    }
    case Op::Add:
        break;
    }
    return false;
}

// Sets the version text of the SysIdent payload the stage writes.
void SetVersionText(uint8_t* ident, std::string_view version)
{
    // The field is cleared first so that no tail of a longer old version remains. The copy then
    // stops one byte short of the field, which leaves a terminating zero; a version too long for
    // that is cut.
    std::memset(ident + offsetof(SysIdent, versionText), 0, sizeof(SysIdent::versionText));
    std::memcpy(ident + offsetof(SysIdent, versionText), version.data(),
                std::min(version.size(), sizeof(SysIdent::versionText) - 1));
}

// Replaces the show file with the finished temporary file, atomically; the temporary file is then
// removed. On failure the show is unchanged and the temporary file stays.
bool CopyBack(const StageFileSet& files)
{
    // The finished file is already on disk: on the show's file system it is renamed into place
    // and the show's folder synced; elsewhere it is copied through a temporary file beside the
    // show.
    if (rename(files.tempFile.c_str(), files.showFile.c_str()) == 0) {
        // For a show directly under the root, such as "/a", the text before the last slash is
        // empty, and "/" is opened instead. Syncing the folder is what makes the rename itself
        // durable, since the file's own sync does not cover its directory entry.
        const std::string folder = files.showFile.substr(0, files.showFile.rfind('/'));
        const int fd = open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool synced = fd >= 0 && fsync(fd) == 0;
        if (fd >= 0)
            close(fd);
        return synced;
    }
    // EXDEV means that the two paths lie on different file systems, the one case in which copying
    // helps. errno must be looked at before another call can change it.
    if (errno != EXDEV)
        return false;
    ShowFileSource source;
    if (!source.Open(files.tempFile))
        return false;
    const bool ok = platform::WriteFileAtomically(files.showFile, [&](const platform::ChunkWriter& write) {
        std::vector<uint8_t> chunk(OUT_BUFFER);
        while (source.Remaining() > 0) {
            // The minimum is taken in 64 bits and narrowed afterwards, so a large remainder is not
            // cut down before the comparison. The result is at most the chunk size.
            const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(chunk.size(), source.Remaining()));
            // Returning false from the callback reports a read or write failure to
            // WriteFileAtomically, whose result decides whether the temporary file is removed.
            if (!source.Read(chunk.data(), n) || !write(chunk.data(), n))
                return false;
        }
        return true;
    });
    source.Close();
    if (ok) {
        chmod(files.tempFile.c_str(), 0644);
        // The result is ignored: the show has already been replaced, and a leftover temporary file
        // is truncated when the same name is opened again.
        unlink(files.tempFile.c_str());
    }
    return ok;
}

// stat follows symbolic links, so a link to a regular file counts as one. A missing path gives
// false like any other failure.
bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Runs a streaming stage: the steps in order, then the copy-back.
int RunStreamingStage(const SetupFoldersNVX& folders, std::string_view name, const std::vector<StageStep>& steps,
                      std::string_view version)
{
    StageFileSet files;
    if (!MakeStageFileSet(folders, name, files) || !IsRegularFile(files.showFile))
        return 0;
    // Slot 3 is also the folder MakeStageFileSet puts the temporary file in, so its absence is
    // found before anything is opened.
    const std::string autoSave = ShowOsPath(SetupSlot(folders, 3));
    if (!IsFolder(autoSave))
        return 0;
    ShowFileSource in;
    StageWriter out;
    if (!in.Open(files.showFile) || !out.Open(files.tempFile))
        return 0;
    StageContext context;
    context.version = version;
    std::vector<uint8_t> inBuffer;
    std::vector<uint8_t> outBuffer;
    for (const StageStep& step : steps) {
        // Handled here rather than in RunStep because a RecordFn has no access to the version.
        // Just the section of SYS_IDENT_STEP matters in this branch; its op and sizes are not
        // looked at.
        if (step.section == SECTION_SYS_IDENT) {
            // The identity leaves the stage with the version of the layout it writes.
            ShowSectionHeader header{};
            SysIdent ident{};
            if (!in.Read(&header, sizeof header) || !HeaderNameIs(header, ShowSectionNames[SECTION_SYS_IDENT]) ||
                !in.Read(&ident, sizeof ident))
                return 0;
            SetVersionText(reinterpret_cast<uint8_t*>(&ident), version);
            if (!WriteHeader(out, header, sizeof ident) || !out.Write(&ident, sizeof ident))
                return 0;
            continue;
        }
        if (!RunStep(step, context, in, out, inBuffer, outBuffer))
            return 0;
    }
    // Bytes of the source beyond the last step are neither read nor copied. Stage 6 relies on
    // this: it has no step for the old END header and writes its own.
    in.Close();
    // Finish before CopyBack: until then the tail of the show may still sit in the writer's
    // buffer, and a rename would install a truncated file.
    if (!out.Finish())
        return 0;
    return CopyBack(files) ? 1 : 0;
}

constexpr StageStep HeaderStep(ShowSectionIndex s)
{
    return {s, Op::Header};
}
// An outSize of 0 means the same as size, as for plain copies and converters that keep the layout.
// With 512 and 2048, as stage 6 does for the channel state, 512 bytes are read and 2048 written.
constexpr StageStep BlockStep(ShowSectionIndex s, uint32_t size, RecordFn convert = nullptr, uint32_t outSize = 0)
{
    return {s, Op::Block, size, outSize ? outSize : size, 0, convert};
}
// Here outSize 0 likewise means an unchanged record size. It has to be passed explicitly when see
// is given without a size change, as in stage 6's cue table.
constexpr StageStep TableStep(ShowSectionIndex s, uint32_t size, uint32_t capacity, RecordFn convert = nullptr,
                              uint32_t outSize = 0, SeeFn see = nullptr)
{
    return {s, Op::Table, size, outSize ? outSize : size, capacity, convert, nullptr, see};
}
// The section is a label for the list: RunStep goes straight to the add function, which writes its
// own header or headers. One such step can therefore write several sections.
constexpr StageStep AddStep(ShowSectionIndex s, AddFn add)
{
    return {s, Op::Add, 0, 0, 0, nullptr, add};
}

// Sections every stage from 1 to 3 carries the same way.
constexpr StageStep SYS_IDENT_STEP = BlockStep(SECTION_SYS_IDENT, sizeof(SysIdent));

// The table starts with a single all-zero record, not empty, so the length is the 4 count bytes
// plus one record.
bool AddAutoOnlyCues152(StageContext&, StageWriter& out)
{
    const uint32_t count = 1;
    return WriteNewSection(out, SECTION_AUTO_ONLY_CUES, 4 + sizeof(AutoOnlyCue152)) &&
           out.Write(&count, sizeof count) && WriteZeros(out, sizeof(AutoOnlyCue152));
}

bool AddEmptyTable(StageWriter& out, ShowSectionIndex index)
{
    const uint32_t count = 0;
    // Even an empty table has a payload of 4 bytes, the count.
    return WriteNewSection(out, index, 4) && out.Write(&count, sizeof count);
}

bool AddOscMessages(StageContext&, StageWriter& out)
{
    return AddEmptyTable(out, SECTION_OSC_MESSAGES);
}

// The part of stages 1 to 3 that stays the same: BEGIN to "Patch".
std::vector<StageStep> HeadSteps(RecordFn setup)
{
    return {HeaderStep(SECTION_BEGIN),
            SYS_IDENT_STEP,
            BlockStep(SECTION_SETUP_SHOW, SETUP_SHOW_1700, setup),
            BlockStep(SECTION_CHANNEL_STATE, 512),
            BlockStep(SECTION_CONNECT_BUFFER, 384),
            BlockStep(SECTION_PATCH, OLD_PATCH_ENTRIES * sizeof(PatchEntry4))};
}

void Append(std::vector<StageStep>& to, std::initializer_list<StageStep> steps)
{
    to.insert(to.end(), steps);
}

std::string_view StampOf(int stage)
{
    // Stages 1 to 5 take entries 18 to 22 of the table. Stage 6 stamps the running program's own
    // version instead.
    return stage == 6 ? Showlift().Version() : ShowVersionTable[17 + stage];
}

// ---- Stage 4: the whole show in memory at fixed capacities.

struct HeldSection {
    ShowSectionIndex section;
    bool table;
    uint32_t size;  // block, or record
    uint32_t capacity;
    // False for a section that is read and held but left out of the new file.
    bool written;
};

// Both the read order and the write order, with BEGIN and END held apart. ChannelTimes stands
// after Cues, yet each cue needs it when written; a single forward pass could not supply it, which
// is why this stage holds the show in memory.
constexpr HeldSection STAGE4_ORDER[] = {
    {SECTION_SYS_IDENT, false, sizeof(SysIdent), 0, true},
    {SECTION_SETUP_SHOW, false, SETUP_SHOW_1700, 0, true},
    {SECTION_CHANNEL_STATE, false, 512, 0, true},
    {SECTION_CONNECT_BUFFER, false, 384, 0, true},
    {SECTION_PATCH, false, OLD_PATCH_ENTRIES * sizeof(PatchEntry4), 0, true},
    {SECTION_CUES, true, sizeof(CueRecord4764), CAP_CUES, true},
    {SECTION_GROUPS, true, sizeof(GroupRecord), CAP_GROUPS, true},
    {SECTION_EFFECTS, true, sizeof(EffectRecord), CAP_EFFECTS, true},
    {SECTION_SUBMASTERS, true, sizeof(SubMasterPage), CAP_SUBMASTER_PAGES, true},
    {SECTION_PARK_LEVELS, false, 512, 0, true},
    {SECTION_INDEPENDENTS, false, INDEPENDENTS_4256, 0, true},
    {SECTION_DIMMERS_USER_CURVE, false, 256, 0, true},
    {SECTION_RGB_DATA_OLD, false, RGB_OLD_BLOCK, 0, true},
    {SECTION_CHANNEL_TIMES, true, sizeof(ChannelTimeRecord), CAP_CHANNEL_TIMES, false},
    {SECTION_MACROS, false, MACROS_BYTES, 0, true},
    {SECTION_NET_COMMANDS, false, NET_COMMANDS_BYTES, 0, false},
    {SECTION_VIRTUAL_SEQS, true, sizeof(VirtualSeqRecord), CAP_VIRTUAL_SEQS, true},
    {SECTION_RGB_DATA, true, RGB_RECORD_SIZE, CAP_RGB_RECORDS, true},
    {SECTION_LAYER_CHANNELS, false, LAYER_CHANNELS_PAYLOAD, 0, true},
    {SECTION_AUTO_ONLY_CUES, true, sizeof(AutoOnlyCue168), CAP_AUTO_ONLY_CUES, true},
    {SECTION_OSC_MESSAGES, true, sizeof(OscMessageRecord), CAP_OSC_MESSAGES, true},
};
constexpr int STAGE4_SECTIONS = static_cast<int>(std::size(STAGE4_ORDER));

struct HeldShow {
    ShowSectionHeader begin{};
    ShowSectionHeader end{};
    // Parallel to STAGE4_ORDER, as is counts. For a block the count stays 0 and is not used.
    std::unique_ptr<uint8_t[]> data[STAGE4_SECTIONS];
    uint32_t counts[STAGE4_SECTIONS] = {};
};

std::size_t HeldBytes(const HeldSection& s)
{
    // A table gets room for its full capacity, so a count that ReadCount accepted always fits. The
    // factor is widened before the multiplication to avoid a 32-bit product.
    return s.table ? std::size_t(s.size) * s.capacity : s.size;
}

}  // namespace

// Derives the show path and the temporary path; files is left untouched when it returns false. The
// temporary file lies in slot 3's folder under the name as passed.
bool MakeStageFileSet(const SetupFoldersNVX& folders, std::string_view name, StageFileSet& files)
{
    char show[SETUP_PATH_SIZE];
    char temp[SETUP_PATH_SIZE];
    const std::string_view autoSave = SetupSlotText(folders, 3);
    bool fits;
    // The two bracketed names live in folders of their own, slots 4 and 5; other names belong to
    // slot 1. They match in any case, but the show path uses the spelling given here, so
    // "[generic]" also leads to "[Generic]".
    if (NameIs(name, "[Generic]"))
        fits = FormatShowPath(show, sizeof show, SetupSlotText(folders, 4), "[Generic]", SHOW_FILE_EXTENSION);
    else if (NameIs(name, "[LastBackup]"))
        fits = FormatShowPath(show, sizeof show, SetupSlotText(folders, 5), "[LastBackup]", SHOW_FILE_EXTENSION);
    else
        fits = FormatShowPath(show, sizeof show, SetupSlotText(folders, 1), name, SHOW_FILE_EXTENSION);
    // The paths were merely formatted so far and no file touched, so the name can be checked here.
    // Refusing both kinds of slash keeps it a single component inside its folder.
    if (!fits || name.empty() || name.find_first_of("/\\") != std::string_view::npos ||
        !FormatShowPath(temp, sizeof temp, autoSave, name, SHOW_FILE_EXTENSION))
        return false;
    files.showFile = ShowOsPath(show);
    files.tempFile = ShowOsPath(temp);
    return true;
}

int ConvertShowStage1(const SetupFoldersNVX& folders, std::string_view name)
{
    // The cue, submaster and independents layouts grow in this stage, and the table of auto-only
    // cues is added just before END, where stage 2 looks for it.
    std::vector<StageStep> steps = HeadSteps(RewriteSetupShowTexts);
    Append(steps,
           {
               TableStep(SECTION_CUES, sizeof(CueRecord4688), ANY_COUNT, ConvertCue4688To4764, sizeof(CueRecord4764)),
               TableStep(SECTION_GROUPS, sizeof(GroupRecord), ANY_COUNT),
               TableStep(SECTION_EFFECTS, sizeof(EffectRecord), ANY_COUNT),
               TableStep(SECTION_SUBMASTERS, sizeof(SubMasterPage4258), ANY_COUNT, ConvertSubMasterPage4258To8596,
                         sizeof(SubMasterPage)),
               BlockStep(SECTION_PARK_LEVELS, 512),
               BlockStep(SECTION_INDEPENDENTS, INDEPENDENTS_2128, ConvertIndependents2128To4256, INDEPENDENTS_4256),
               BlockStep(SECTION_DIMMERS_USER_CURVE, 256),
               BlockStep(SECTION_RGB_DATA_OLD, RGB_OLD_BLOCK),
               TableStep(SECTION_CHANNEL_TIMES, sizeof(ChannelTimeRecord), ANY_COUNT),
               BlockStep(SECTION_MACROS, MACROS_BYTES),
               BlockStep(SECTION_NET_COMMANDS, NET_COMMANDS_BYTES),
               TableStep(SECTION_VIRTUAL_SEQS, sizeof(VirtualSeqRecord), ANY_COUNT),
               TableStep(SECTION_RGB_DATA, RGB_RECORD_SIZE, ANY_COUNT),
               BlockStep(SECTION_LAYER_CHANNELS, LAYER_CHANNELS_PAYLOAD),
               AddStep(SECTION_AUTO_ONLY_CUES, AddAutoOnlyCues152),
               HeaderStep(SECTION_END),
           });
    return Guarded(0, [&] { return RunStreamingStage(folders, name, steps, StampOf(1)); });
}

namespace {

// Stages 2 and 3 share everything from "Groups" to "RGBData".
void AppendMiddle2And3(std::vector<StageStep>& steps)
{
    // The list has to match the file order exactly. NumberLayerChannels runs in both stages and
    // keeps the block's size, so no outSize is given.
    Append(steps, {
                      TableStep(SECTION_GROUPS, sizeof(GroupRecord), ANY_COUNT),
                      TableStep(SECTION_EFFECTS, sizeof(EffectRecord), ANY_COUNT),
                      TableStep(SECTION_SUBMASTERS, sizeof(SubMasterPage), ANY_COUNT),
                      BlockStep(SECTION_PARK_LEVELS, 512),
                      BlockStep(SECTION_INDEPENDENTS, INDEPENDENTS_4256),
                      BlockStep(SECTION_DIMMERS_USER_CURVE, 256),
                      BlockStep(SECTION_RGB_DATA_OLD, RGB_OLD_BLOCK),
                      TableStep(SECTION_CHANNEL_TIMES, sizeof(ChannelTimeRecord), ANY_COUNT),
                      BlockStep(SECTION_MACROS, MACROS_BYTES),
                      BlockStep(SECTION_NET_COMMANDS, NET_COMMANDS_BYTES),
                      TableStep(SECTION_VIRTUAL_SEQS, sizeof(VirtualSeqRecord), ANY_COUNT),
                      TableStep(SECTION_RGB_DATA, RGB_RECORD_SIZE, ANY_COUNT),
                      BlockStep(SECTION_LAYER_CHANNELS, LAYER_CHANNELS_PAYLOAD, NumberLayerChannels),
                  });
}

}  // namespace

int ConvertShowStage2(const SetupFoldersNVX& folders, std::string_view name)
{
    // Stage 2 widens the auto-only cues from the 152 to the 168 layout and adds an empty OSC
    // table. It expects the table that stage 1 adds, so a show without it fails at the header
    // name.
    std::vector<StageStep> steps = HeadSteps(nullptr);
    steps.push_back(TableStep(SECTION_CUES, sizeof(CueRecord4764), ANY_COUNT));
    AppendMiddle2And3(steps);
    Append(steps, {
                      TableStep(SECTION_AUTO_ONLY_CUES, sizeof(AutoOnlyCue152), ANY_COUNT, ConvertAutoOnlyCue152To168,
                                sizeof(AutoOnlyCue168)),
                      AddStep(SECTION_OSC_MESSAGES, AddOscMessages),
                      HeaderStep(SECTION_END),
                  });
    return Guarded(0, [&] { return RunStreamingStage(folders, name, steps, StampOf(2)); });
}

int ConvertShowStage3(const SetupFoldersNVX& folders, std::string_view name)
{
    // No section changes size here: cues and auto-only cues go through cleaning converters and the
    // rest is carried as in stage 2. The OSC table must already exist, so stage 2 has to come
    // first.
    std::vector<StageStep> steps = HeadSteps(nullptr);
    steps.push_back(TableStep(SECTION_CUES, sizeof(CueRecord4764), ANY_COUNT, CleanCue4764));
    AppendMiddle2And3(steps);
    Append(steps, {
                      TableStep(SECTION_AUTO_ONLY_CUES, sizeof(AutoOnlyCue168), ANY_COUNT, CleanAutoOnlyCue168),
                      TableStep(SECTION_OSC_MESSAGES, sizeof(OscMessageRecord), ANY_COUNT),
                      HeaderStep(SECTION_END),
                  });
    return Guarded(0, [&] { return RunStreamingStage(folders, name, steps, StampOf(3)); });
}

namespace {

// Reads the whole show into memory and closes it before the temporary file is opened, so an
// unreadable or mismatched show leaves no new temporary file behind.
int RunStage4(const SetupFoldersNVX& folders, std::string_view name)
{
    StageFileSet files;
    if (!MakeStageFileSet(folders, name, files) || !IsRegularFile(files.showFile) ||
        !IsFolder(ShowOsPath(SetupSlot(folders, 3))))
        return 0;
    // The buffers first, at their capacities; a failed allocation ends the stage.
    auto held = std::make_unique<HeldShow>();
    for (int i = 0; i < STAGE4_SECTIONS; ++i) {
        // The nothrow form turns a failed allocation into a null pointer, which the next line maps
        // to the stage's ordinary 0. The buffers start uninitialised, so only the bytes read for a
        // section may be used.
        held->data[i].reset(new (std::nothrow) uint8_t[HeldBytes(STAGE4_ORDER[i])]);
        if (!held->data[i])
            return 0;
    }
    ShowFileSource in;
    if (!in.Open(files.showFile) || !in.Read(&held->begin, sizeof held->begin) ||
        !HeaderNameIs(held->begin, ShowSectionNames[SECTION_BEGIN]))
        return 0;
    for (int i = 0; i < STAGE4_SECTIONS; ++i) {
        const HeldSection& s = STAGE4_ORDER[i];
        ShowSectionHeader header{};
        if (!in.Read(&header, sizeof header) || !HeaderNameIs(header, ShowSectionNames[s.section]))
            return 0;
        if (s.table) {
            // The order of the conditions matters: the count is first held to the buffer's
            // capacity, then to the bytes left in the file, and only then used as a read size.
            if (!ReadCount(in, s.capacity, held->counts[i]) || !CountFits(in, held->counts[i], s.size) ||
                !in.Read(held->data[i].get(), std::size_t(held->counts[i]) * s.size))
                return 0;
        } else if (!in.Read(held->data[i].get(), s.size)) {
            return 0;
        }
    }
    if (!in.Read(&held->end, sizeof held->end) || !HeaderNameIs(held->end, ShowSectionNames[SECTION_END]))
        return 0;
    in.Close();

    StageWriter out;
    if (!out.Open(files.tempFile) || !out.Write(&held->begin, sizeof held->begin))
        return 0;
    constexpr int CUES = 5;
    constexpr int CHANNEL_TIMES = 13;
    // The write loop finds these two sections by position, so inserting or moving a row above them
    // stops the build until the constants follow.
    static_assert(STAGE4_ORDER[CUES].section == SECTION_CUES &&
                  STAGE4_ORDER[CHANNEL_TIMES].section == SECTION_CHANNEL_TIMES);
    // Index 0 has to remain the SysIdent row; the assertion above does not cover it. The held
    // block is changed in place and then written by the loop's general block branch.
    SetVersionText(held->data[0].get(), StampOf(4));
    std::vector<uint8_t> cue(sizeof(CueRecord9632));
    for (int i = 0; i < STAGE4_SECTIONS; ++i) {
        const HeldSection& s = STAGE4_ORDER[i];
        if (!s.written)
            continue;
        const uint8_t* data = held->data[i].get();
        if (i == CUES) {
            const uint32_t count = held->counts[i];
            if (!WriteNewSection(out, s.section, 4 + count * uint32_t(sizeof(CueRecord9632))) ||
                !out.Write(&count, sizeof count))
                return 0;
            // Each call receives the number of the cue before it, with 0 for the first. Cues
            // numbered 1, 2.5 and 4 are passed 0, 1 and 2.5.
            float previous = 0.0f;
            for (uint32_t c = 0; c < count; ++c) {
                const uint8_t* old = data + std::size_t(c) * s.size;
                ConvertCue4764To9632(old, cue.data());
                ApplyChannelTimes(cue.data(), static_cast<int>(c), previous, held->data[CHANNEL_TIMES].get(),
                                  held->counts[CHANNEL_TIMES]);
                // Taken from the first four bytes of the old record, and only after
                // ApplyChannelTimes; moved above that call, it would hand the cue its own number.
                std::memcpy(&previous, old, sizeof previous);
                if (!out.Write(cue.data(), cue.size()))
                    return 0;
            }
        } else if (s.section == SECTION_RGB_DATA_OLD) {
            // The old contents are not carried over. The section keeps its place and size but is
            // filled with zeros, so stage 5 still finds it where it expects it.
            if (!WriteNewSection(out, s.section, RGB_OLD_BLOCK) || !WriteZeros(out, RGB_OLD_BLOCK))
                return 0;
        } else if (s.table) {
            const uint32_t count = held->counts[i];
            // Just the count records in use are written, not the whole capacity of the buffer.
            if (!WriteNewSection(out, s.section, 4 + count * s.size) || !out.Write(&count, sizeof count) ||
                !out.Write(data, std::size_t(count) * s.size))
                return 0;
        } else if (!WriteNewSection(out, s.section, s.size) || !out.Write(data, s.size)) {
            return 0;
        }
    }
    if (!out.Write(&held->end, sizeof held->end))
        return 0;
    // Frees the large buffers once their last byte, the END header, has been handed to the writer.
    held.reset();
    if (!out.Finish())
        return 0;
    return CopyBack(files) ? 1 : 0;
}

// One step writes four sections in a row: two empty tables, a table with one device cue, and a
// zeroed block of 1024 bytes.
bool AddDeviceSections5(StageContext&, StageWriter& out)
{
    const uint32_t one = 1;
    const int32_t four = 4;
    return AddEmptyTable(out, SECTION_DMX_DEVICES) && AddEmptyTable(out, SECTION_DEVICE_PALETTES) &&
           WriteNewSection(out, SECTION_DEVICE_CUES, 4 + DEVICE_CUE_9268) && out.Write(&one, sizeof one) &&
           WriteZeros(out, DEVICE_CUE_9268 - 4) && out.Write(&four, sizeof four) &&
           WriteNewSection(out, SECTION_DEVICE_PARK_LEVELS, 1024) && WriteZeros(out, 1024);
}

// Sees the record after MarkCueKind and copies what is needed, since the buffer is reused. The
// values are one run of five 16-bit numbers starting at defaultInTime, so the order of the
// CueRecord fields from there on matters.
void RememberCue(StageContext& context, const uint8_t* record)
{
    CueSummary cue{};
    std::memcpy(&cue.number, record, 4);
    std::memcpy(cue.text, record + offsetof(CueRecord, text), sizeof cue.text);
    std::memcpy(cue.values, record + offsetof(CueRecord, defaultInTime), sizeof cue.values);
    context.cues.push_back(cue);
}

// Copies the full record first and then overwrites kind with 3; the other way round the copy would
// undo it.
void MarkCueKind(const uint8_t* in, uint8_t* out)
{
    std::memcpy(out, in, sizeof(CueRecord));
    const int32_t three = 3;
    std::memcpy(out + offsetof(CueRecord, kind), &three, sizeof three);
}

// Has to run after the cue table, because the device cues are made from the summaries RememberCue
// collected. It writes one device cue per remembered cue, in the same order, and closes the file
// with a new END header.
bool AddDeviceSections6(StageContext& context, StageWriter& out)
{
    const uint32_t cueCount = static_cast<uint32_t>(context.cues.size());
    const uint32_t one = 1;
    const uint32_t sixteen = MAX_DEVICE_SUBMASTERS;
    if (!AddEmptyTable(out, SECTION_DMX_DEVICES) ||
        !WriteNewSection(out, SECTION_DEVICE_PALETTES, 4 + sizeof(DevicePaletteRecord)) ||
        !out.Write(&one, sizeof one) || !WriteZeros(out, sizeof(DevicePaletteRecord)) ||
        !AddEmptyTable(out, SECTION_DEVICE_MOVE_TABLE) ||
        !WriteNewSection(out, SECTION_DEVICE_CUES, 4 + cueCount * uint32_t(sizeof(DeviceCueRecord))) ||
        !out.Write(&cueCount, sizeof cueCount))
        return false;
    std::vector<uint8_t> cue(sizeof(CueRecord), 0);
    std::vector<uint8_t> deviceCue(sizeof(DeviceCueRecord));
    for (const CueSummary& summary : context.cues) {
        std::memcpy(cue.data(), &summary.number, 4);
        std::memcpy(cue.data() + offsetof(CueRecord, text), summary.text, sizeof summary.text);
        std::memcpy(cue.data() + offsetof(CueRecord, defaultInTime), summary.values, sizeof summary.values);
        MakeDeviceCueFromCue(cue.data(), deviceCue.data());
        if (!out.Write(deviceCue.data(), deviceCue.size()))
            return false;
    }
    return WriteNewSection(out, SECTION_DEVICE_PARK_LEVELS, DEVICE_OUTPUTS) && WriteZeros(out, DEVICE_OUTPUTS) &&
           WriteNewSection(out, SECTION_DEVICES_STATE, DEVICE_OUTPUTS * 4) && WriteZeros(out, DEVICE_OUTPUTS * 4) &&
           AddEmptyTable(out, SECTION_DEVICE_SNAP_TABLE) &&
           WriteNewSection(out, SECTION_DEVICE_SUBMASTERS, 4 + sixteen * uint32_t(sizeof(DeviceSubMasterEntry))) &&
           out.Write(&sixteen, sizeof sixteen) && WriteZeros(out, sixteen * sizeof(DeviceSubMasterEntry)) &&
           WriteNewSection(out, SECTION_END, 0);
}

// Ignores the block that was read and puts the library's own in its place. The output buffer has
// the step's 384 bytes, so the library block must not be larger.
void InstallConnectBlock(const uint8_t*, uint8_t* out)
{
    std::memcpy(out, LibraryConnectBlock().data(), LibraryConnectBlock().size());
}

}  // namespace

int ConvertShowStage4(const SetupFoldersNVX& folders, std::string_view name)
{
    return Guarded(0, [&] { return RunStage4(folders, name); });
}

int ConvertShowStage5(const SetupFoldersNVX& folders, std::string_view name)
{
    // The list has no ChannelTimes or NetCommands because stage 4 leaves them out; a show that
    // still has them stops at the name check. Setup, patch and cues change size, and the device
    // sections go in ahead of the END header, which is copied.
    const std::vector<StageStep> steps = {
        HeaderStep(SECTION_BEGIN),
        SYS_IDENT_STEP,
        BlockStep(SECTION_SETUP_SHOW, SETUP_SHOW_1700, ConvertSetupShow1700To1712, sizeof(SetupShow)),
        BlockStep(SECTION_CHANNEL_STATE, 512),
        BlockStep(SECTION_CONNECT_BUFFER, 384),
        BlockStep(SECTION_PATCH, OLD_PATCH_ENTRIES * sizeof(PatchEntry4), ConvertPatch512x4To1024x8,
                  PATCH_ENTRY_COUNT * sizeof(PatchEntry)),
        TableStep(SECTION_CUES, sizeof(CueRecord9632), ANY_COUNT, ConvertCue9632To9636, sizeof(CueRecord)),
        TableStep(SECTION_GROUPS, sizeof(GroupRecord), ANY_COUNT),
        TableStep(SECTION_EFFECTS, sizeof(EffectRecord), ANY_COUNT),
        TableStep(SECTION_SUBMASTERS, sizeof(SubMasterPage), ANY_COUNT),
        BlockStep(SECTION_PARK_LEVELS, 512),
        BlockStep(SECTION_INDEPENDENTS, INDEPENDENTS_4256),
        BlockStep(SECTION_DIMMERS_USER_CURVE, 256),
        BlockStep(SECTION_RGB_DATA_OLD, RGB_OLD_BLOCK),
        BlockStep(SECTION_MACROS, MACROS_BYTES),
        TableStep(SECTION_VIRTUAL_SEQS, sizeof(VirtualSeqRecord), ANY_COUNT),
        TableStep(SECTION_RGB_DATA, RGB_RECORD_SIZE, ANY_COUNT),
        BlockStep(SECTION_LAYER_CHANNELS, LAYER_CHANNELS_PAYLOAD),
        TableStep(SECTION_AUTO_ONLY_CUES, sizeof(AutoOnlyCue168), ANY_COUNT),
        TableStep(SECTION_OSC_MESSAGES, sizeof(OscMessageRecord), ANY_COUNT),
        AddStep(SECTION_DMX_DEVICES, AddDeviceSections5),
        HeaderStep(SECTION_END),
    };
    return Guarded(0, [&] { return RunStreamingStage(folders, name, steps, StampOf(5)); });
}

int ConvertShowStage6(const SetupFoldersNVX& folders, std::string_view name)
{
    // The dropped tables spell out an outSize of 0 to reach capacity, which must be set for them
    // to accept records. Cues are limited to CAP_CUES, which also bounds the summaries kept in
    // memory for the step that ends the list.
    const std::vector<StageStep> steps = {
        HeaderStep(SECTION_BEGIN),
        SYS_IDENT_STEP,
        BlockStep(SECTION_SETUP_SHOW, sizeof(SetupShow)),
        BlockStep(SECTION_CHANNEL_STATE, 512, ConvertChannelStatesToInt32, 2048),
        BlockStep(SECTION_CONNECT_BUFFER, 384, InstallConnectBlock),
        BlockStep(SECTION_PATCH, PATCH_ENTRY_COUNT * sizeof(PatchEntry)),
        TableStep(SECTION_CUES, sizeof(CueRecord), CAP_CUES, MarkCueKind, 0, RememberCue),
        TableStep(SECTION_GROUPS, sizeof(GroupRecord), ANY_COUNT),
        TableStep(SECTION_EFFECTS, sizeof(EffectRecord), ANY_COUNT),
        TableStep(SECTION_SUBMASTERS, sizeof(SubMasterPage), ANY_COUNT),
        BlockStep(SECTION_PARK_LEVELS, 512),
        BlockStep(SECTION_INDEPENDENTS, INDEPENDENTS_4256),
        BlockStep(SECTION_DIMMERS_USER_CURVE, 256),
        {SECTION_RGB_DATA_OLD, Op::Drop, RGB_OLD_BLOCK},
        BlockStep(SECTION_MACROS, MACROS_BYTES),
        TableStep(SECTION_VIRTUAL_SEQS, sizeof(VirtualSeqRecord), ANY_COUNT),
        {SECTION_RGB_DATA, Op::DropTable, RGB_RECORD_SIZE, 0, ANY_COUNT},
        BlockStep(SECTION_LAYER_CHANNELS, LAYER_CHANNELS_PAYLOAD),
        {SECTION_AUTO_ONLY_CUES, Op::DropTable, sizeof(AutoOnlyCue168), 0, ANY_COUNT},
        TableStep(SECTION_OSC_MESSAGES, sizeof(OscMessageRecord), ANY_COUNT),
        AddStep(SECTION_DMX_DEVICES, AddDeviceSections6),
    };
    return Guarded(0, [&] { return RunStreamingStage(folders, name, steps, StampOf(6)); });
}

// Changes the version in the show file itself, without a temporary file. That works because
// SysIdent has a fixed size, so nothing after it moves.
int StampShowVersion(const SetupFoldersNVX& folders, std::string_view name, std::string_view version)
{
    return Guarded(0, [&] {
        StageFileSet files;
        if (version.empty() || !MakeStageFileSet(folders, name, files))
            return 0;
        SysIdent ident{};
        if (!ReadShowHead(files.showFile, ident))
            return 0;
        SetVersionText(reinterpret_cast<uint8_t*>(&ident), version);
        const int fd = open(files.showFile.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
        if (fd < 0)
            return 0;
        // The head is checked again on the open file before it is written.
        ShowSectionHeader headers[2] = {};
        // BEGIN has no payload, so the SysIdent header follows it directly and both can be read at
        // once from offset 0. The identity then starts at sizeof headers, which is where it is
        // written.
        bool ok = pread(fd, headers, sizeof headers, 0) == static_cast<ssize_t>(sizeof headers) &&
                  HeaderNameIs(headers[0], ShowSectionNames[SECTION_BEGIN]) &&
                  HeaderNameIs(headers[1], ShowSectionNames[SECTION_SYS_IDENT]);
        // ident holds what ReadShowHead returned with just the version text changed, so the other
        // identity fields are written back as they were read.
        ok = ok && pwrite(fd, &ident, sizeof ident, sizeof headers) == static_cast<ssize_t>(sizeof ident) &&
             fsync(fd) == 0;
        // close stands first in the condition so that the descriptor is released even when an
        // earlier step failed.
        ok = close(fd) == 0 && ok;
        return ok ? 1 : 0;
    });
}

}  // namespace showlift
