/*
 * Builds the texts of the engine's info dialog, taking the driver's provider and version from a
 * named section of its ELF file. BuildDriverText fetches the record once through
 * ReadDriverVersionRecord, which has ReadSectionByName copy the section into memory and then
 * checks signature and translation count. VersionStringsOf picks the names from that checked
 * record, for BuildDriverText and ReadDriverVersionStrings alike. A failed step comes back as an
 * empty optional or false, which BuildDriverText turns into placeholders. Nothing is cached, so
 * each call opens the file again.
 */
#include "engines/common/EngineInfoText.h"

#include <cstdio>
#include <cstring>
#include <elf.h>
#include <cerrno>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"

namespace {

// A driver file is small; anything larger is not one of ours and is not read whole.
constexpr std::streamoff MAX_DRIVER_FILE_SIZE = 64 * 1024 * 1024;

// pread may deliver fewer bytes than asked for, so the loop goes on at offset + got until size
// bytes are in. End of file (0) counts as failure, so true means the buffer was filled.
bool ReadAt(int fd, std::streamoff offset, void* out, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = pread(fd, static_cast<char*>(out) + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

struct FileCloser {
    int fd;
    ~FileCloser()
    {
        if (fd >= 0)
            close(fd);
    }
};

std::optional<std::vector<char>> ReadSectionByName(const std::string& file, const char* wanted)
{
    // A FIFO or device in the driver file's place is refused, never waited on.
    const int in = platform::OpenRegularFileForReading(file);
    if (in < 0)
        return std::nullopt;
    const FileCloser closer{in};
    struct stat st {};
    if (fstat(in, &st) != 0)
        return std::nullopt;
    const std::streamoff fileSize = st.st_size;
    if (fileSize <= 0 || fileSize > MAX_DRIVER_FILE_SIZE)
        return std::nullopt;

    Elf64_Ehdr header{};
    // The section table is read below in one go as an array of Elf64_Shdr, so the entry size must
    // match exactly. Requiring e_shstrndx below e_shnum also refuses a file with no sections,
    // since 0 >= 0.
    if (!ReadAt(in, 0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum)
        return std::nullopt;
    auto sectionEnd = [&](const Elf64_Shdr& s) { return s.sh_offset + s.sh_size; };
    if (header.e_shoff + static_cast<uint64_t>(header.e_shnum) * sizeof(Elf64_Shdr) > static_cast<uint64_t>(fileSize))
        return std::nullopt;

    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!ReadAt(in, static_cast<std::streamoff>(header.e_shoff), sections.data(), sections.size() * sizeof(Elf64_Shdr)))
        return std::nullopt;
    const Elf64_Shdr& names = sections[header.e_shstrndx];
    if (sectionEnd(names) > static_cast<uint64_t>(fileSize))
        return std::nullopt;
    // The extra zero byte ends the last name even if the table in the file does not.
    std::vector<char> nameTable(names.sh_size + 1, '\0');
    if (!ReadAt(in, static_cast<std::streamoff>(names.sh_offset), nameTable.data(), names.sh_size))
        return std::nullopt;

    for (const Elf64_Shdr& s : sections) {
        if (s.sh_name >= names.sh_size || std::strcmp(&nameTable[s.sh_name], wanted) != 0)
            continue;
        // A NOBITS section occupies no bytes in the file, so there is nothing to read. The first
        // section with the wanted name decides; a later one of the same name is not tried.
        if (s.sh_type == SHT_NOBITS || sectionEnd(s) > static_cast<uint64_t>(fileSize))
            return std::nullopt;
        std::vector<char> data(s.sh_size);
        if (!ReadAt(in, static_cast<std::streamoff>(s.sh_offset), data.data(), data.size()))
            return std::nullopt;
        return data;
    }
    return std::nullopt;
}

std::string FormatVersion(const uint16_t v[4])
{
    char text[32];
    // Four 16-bit parts take at most 23 characters (65535.65535.65535.65535), so 32 leave room for
    // the terminator.
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
    return text;
}

}  // namespace

std::optional<DriverVersionRecord> ReadDriverVersionRecord(const std::string& driverFile)
{
    auto section = ReadSectionByName(driverFile, DRIVER_VERSION_SECTION);
    if (!section || section->size() < sizeof(DriverVersionRecord))
        return std::nullopt;
    DriverVersionRecord record;
    std::memcpy(&record, section->data(), sizeof record);
    // The count is checked here because VersionStringsOf uses it as its bound when indexing
    // translations.
    if (std::memcmp(record.signature, DRIVER_VERSION_SIGNATURE, sizeof record.signature) != 0 ||
        record.translationCount > DRIVER_VERSION_MAX_TRANSLATIONS)
        return std::nullopt;
    return record;
}

namespace {

// The strings of a record the caller has read.
bool VersionStringsOf(const std::optional<DriverVersionRecord>& record, std::string* company, std::string* product)
{
    if (!record || record->translationCount == 0)
        return false;
    // The first translation stands unless an en-US one turns up, so a driver in another language
    // still gets named.
    const DriverVersionTranslation* chosen = &record->translations[0];
    for (uint32_t i = 0; i < record->translationCount; ++i) {
        if (record->translations[i].language == LANGUAGE_EN_US) {
            chosen = &record->translations[i];
            break;
        }
    }
    const DriverVersionStrings& s = chosen->strings;
    std::string companyText = platform::FieldText(s.companyName, sizeof s.companyName);
    std::string productText = platform::FieldText(s.productName, sizeof s.productName);
    // Only the strings the caller asked for affect the result. They are written even when empty,
    // so false can still leave one output filled.
    bool allFound = true;
    if (company) {
        *company = companyText;
        allFound = allFound && !companyText.empty();
    }
    if (product) {
        *product = productText;
        allFound = allFound && !productText.empty();
    }
    return allFound;
}

}  // namespace

bool ReadDriverVersionStrings(const std::string& driverFile, std::string* company, std::string* product)
{
    return VersionStringsOf(ReadDriverVersionRecord(driverFile), company, product);
}

std::string BuildEngineInfoText(const std::string& deviceName)
{
    return std::string("Brevantor DMX Engine\nversion  ") + ENGINE_VERSION_TEXT + "\n\nDMX Device :  " + deviceName;
}

std::string BuildDriverText(const std::string& driverFile)
{
    auto record = ReadDriverVersionRecord(driverFile);
    // Version and provider fall back separately: a valid record without translations shows its
    // version beside the provider placeholder, while one empty name replaces the whole provider.
    std::string version = record ? FormatVersion(record->productVersion) : NO_DRIVER_VERSION_TEXT;
    std::string company, product;
    std::string provider = VersionStringsOf(record, &company, &product) ? company + "    " + product
                                                                        : std::string(NO_DRIVER_PROVIDER_TEXT);
    return "Provider :  " + provider + "\nDriver version : " + version;
}

std::string EngineLibraryFolder()
{
    // An install folder holds the programs and their libraries side by side; the build keeps the
    // libraries in lib/ beside bin/.
    const std::string own = platform::ExecutableFolder();
    struct stat st {};
    // Finding this library beside the program marks an install folder; otherwise the build layout
    // is assumed, without checking that lib exists.
    if (stat((own + "/libRelaybase.so").c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return own;
    return own + "/../lib";
}
