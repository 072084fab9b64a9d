// The program settings file: its layout by size, and the older layout brought to the current one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "Showlift/ShowliftFrame.h"
#include "console/showfile/ShowPaths.h"
#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"

namespace {

// The older record as the file holds it; a shorter file reads as zero where it ends.
bool ReadOldSetup(const char* path, ProgramSetup2029& old)
{
    // A null or empty path fails here, before old is touched.
    if (!path || !*path)
        return false;
    const int fd = open(platform::Cp1252ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    // A folder can be opened for reading too, so the check for a regular file is what turns it
    // away. It is made on the open descriptor and so describes the file that is read next.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::memset(&old, 0, sizeof old);
    // An older, shorter record leaves the rest of old zero.
    ok = ok && platform::ReadUpTo(fd, &old, sizeof old) >= 0;
    close(fd);
    return ok;
}

// A text copied up to its terminator, cut to the field less one when the old field holds none.
void CopyText(char* to, std::size_t toSize, const char* from, std::size_t fromSize)
{
    const std::string_view text = FieldView(from, fromSize);
    // At most toSize - 1 characters are taken, so the zero fill below leaves a terminator. A
    // 264-byte topic field with no terminator gives 263 characters.
    const std::size_t n = text.size() < toSize - 1 ? text.size() : toSize - 1;
    std::memset(to, 0, toSize);
    std::memcpy(to, text.data(), n);
}

// Clears the whole target first, so a field with no older counterpart reads as zero, and so do the
// bytes behind each copied text.
void ConvertSetup(const ProgramSetup2029& old, ProgramSetup2035& current)
{
    std::memset(&current, 0, sizeof current);
    current.autoSave = old.autoSave;
    // The size is that of the old field, so its bytes pass over unchanged whatever types the two
    // records give them.
    std::memcpy(&current.startAction, &old.startWord, sizeof old.startWord);
    current.helpLastTopic = old.helpLastTopic;
    CopyText(current.lastHelpTopic, sizeof current.lastHelpTopic, old.lastHelpTopic, sizeof old.lastHelpTopic);
    current.quitSaveShow = old.quitSaveShow;
    current.promptDeleteCue = old.promptDeleteCue;
    current.promptSaveShow = old.promptSaveShow;
    current.reserved288 = old.reserved288;
    // This value moves: it lay behind the folders at 2908 and now stands ahead of them at 292.
    current.reserved292 = old.reserved2908;
    for (int i = 0; i < PROGRAM_SETUP_FOLDER_COUNT; ++i)
        CopyText(current.folders[i], PROGRAM_SETUP_PATH_SIZE, old.folders[i], PROGRAM_SETUP_PATH_SIZE);
}

// Tells the layout from the file size without opening the file. 3436 bytes is the older layout and
// 3964 the current one; a size off by one byte, a folder or a missing file gives 0.
int SetupProgramVersion(const char* path)
{
    struct stat st {};
    if (!path || !*path || stat(platform::Cp1252ToUtf8(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    if (st.st_size == static_cast<off_t>(PROGRAM_SETUP_2029_SIZE))
        return PROGRAM_SETUP_LAYOUT_2029;
    if (st.st_size == static_cast<off_t>(PROGRAM_SETUP_2035_SIZE))
        return PROGRAM_SETUP_LAYOUT_2035;
    return 0;
}

// Reads into a local record first, so a source that fails leaves *out as the caller had it.
int UpgradeSetup(const char* source, ProgramSetup2035* out)
{
    ProgramSetup2029 old;
    if (!out || !ReadOldSetup(source, old))
        return 0;
    ConvertSetup(old, *out);
    return 1;
}

// The source is read and converted in memory before the destination is touched, so a source that
// fails creates no file.
int UpgradeSetupFile(const char* source, const std::string& destination)
{
    ProgramSetup2029 old;
    if (destination.empty() || !ReadOldSetup(source, old))
        return 0;
    ProgramSetup2035 current;
    ConvertSetup(old, current);
    return platform::WriteFileAtomically(platform::Cp1252ToUtf8(destination), &current, sizeof current) ? 1 : 0;
}

}  // namespace

extern "C" {

int SHLF_GetSetupProgramVersionA(const char* path)
{
    return Guarded(0, [&] { return SetupProgramVersion(path); });
}

int SHLF_GetSetupProgramVersionW(const char16_t* path)
{
    return Guarded(0, [&] { return SetupProgramVersion(ToNarrowText(path)); });
}

int SHLF_UpgradeSetupProgram2029to2035A(const char* source, ProgramSetup2035* out)
{
    return Guarded(0, [&] { return UpgradeSetup(source, out); });
}

int SHLF_UpgradeSetupProgram2029to2035W(const char16_t* source, ProgramSetup2035* out)
{
    return Guarded(0, [&] { return UpgradeSetup(ToNarrowText(source), out); });
}

int SHLF_UpgradeSetupProgram2029to2035FileA(const char* source, const char* destination)
{
    // A null destination must be caught here, because building the std::string parameter from null
    // is undefined.
    return Guarded(0, [&] { return destination ? UpgradeSetupFile(source, destination) : 0; });
}

int SHLF_UpgradeSetupProgram2029to2035FileW(const char16_t* source, const char16_t* destination)
{
    return Guarded(0, [&] {
        // The second conversion reuses the buffer the first one filled.
        const std::string keptSource = ToNarrowText(source);
        const std::string narrowDestination = ToNarrowText(destination);
        return UpgradeSetupFile(keptSource.c_str(), narrowDestination);
    });
}

}  // extern "C"
