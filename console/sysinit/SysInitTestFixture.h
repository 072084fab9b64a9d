/*
 * Builds a throwaway start-up environment in one constructor and takes it down in the destructor,
 * with two helpers that read and write files as raw bytes. The constructor makes the folders
 * first, because the version file and the two .reg paths lie under them, then loads the shared
 * library, replaces one probe and resets the start-up state. The folder records, probes and
 * settings it touches are process-wide, so two sites alive at once would overwrite each other's
 * values.
 */
#pragma once
// What the system initialisation tests share: a user folder tree of their own (the two folder
// trees filled as the start-up fills them, the version file, ProgramSetup.bin), the settings store
// with the installed version, Showlift loaded from the build, and the Documents folder probe.
// Everything made is removed when the site goes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/core/StartupAbort.h"
#include "console/records/ShowObject.h"
#include "console/desktop/DesktopGlobals.h"
#include "console/sysinit/ApplicationEnvironment.h"
#include "console/sysinit/ProgramSetup.h"
#include "console/sysinit/ShowliftLink.h"
#include "console/sysinit/SystemChecks.h"
#include "engines/common/TestFolders.h"
#include "platform/PlatformTestSupport.h"
#include "platform/RegistryStore.h"
#include "platform/TextCodec.h"
#include "toolshared/InterfaceSettings.h"

namespace sysinit_test {

namespace fs = std::filesystem;

// Seven characters and the terminating zero fill VersionFile::versionText exactly. A longer text
// would make the memcpy in the constructor run past that field.
inline constexpr char VERSION_TEXT[] = "4.3.5.1";
inline constexpr char MACHINE_KEY[] = "SOFTWARE\\Kelmarin\\Brevantor\\CurrentVersion";

// The user folder's version file as the installation writes it.
struct VersionFile {
    char mark[32];
    char versionText[8];
    uint16_t written[8];
};
// 32 + 8 + 8 * 2 = 56, so there is no padding and the struct can be written to disk as it lies in
// memory.
static_assert(sizeof(VersionFile) == 56);

// A file that cannot be opened gives an empty vector, the same result as an empty file.
inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces any earlier content. The stream closes on return, so the bytes can be read back
// straight away; a failed open or write is not reported.
inline void WriteBytes(const std::string& path, const void* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

class SysInitSite {
public:
    SysInitSite()
    {
        std::string pattern = platform::test::ScratchFolder() + "/sysinit-XXXXXX";
        // mkdtemp replaces the X characters in the string itself, which is why a writable
        // std::string is passed. If it fails, root stays empty and nothing below is set up; the
        // destructor uses the empty root to skip the removal.
        if (!mkdtemp(pattern.data()))
            return;
        root = pattern;
        main = root + "/user";
        install = root + "/install";
        documents = root + "/Documents";
        const char* relative[] = {"",
                                  "/Shows",
                                  "/System",
                                  "/System/AutoSave",
                                  "/System/Generic",
                                  "/System/LastBackup",
                                  "/System/WebRed",
                                  "/System/ApplData",
                                  "/Setup"};
        ConsoleSetupFolders().SetupFoldersMain = {};
        ConsoleSetupFolders().SetupFoldersAlt = {};
        // The folder records are addressed as nine consecutive fields of SETUP_PATH_SIZE
        // characters, so the order of the table above must match the order of the fields. Slot 7,
        // for example, starts at 7 * SETUP_PATH_SIZE and receives the ApplData path.
        for (int slot = 0; slot < 9; ++slot) {
            fs::create_directories(main + relative[slot]);
            char* mainField = reinterpret_cast<char*>(&ConsoleSetupFolders().SetupFoldersMain) + slot * SETUP_PATH_SIZE;
            platform::CopyToField(mainField, SETUP_PATH_SIZE, main + relative[slot]);
            // Slot 1, the Shows folder, stays empty in the alternative tree; the other eight slots
            // hold the same paths in both trees.
            if (slot != 1) {
                char* altField =
                    reinterpret_cast<char*>(&ConsoleSetupFolders().SetupFoldersAlt) + slot * SETUP_PATH_SIZE;
                platform::CopyToField(altField, SETUP_PATH_SIZE, main + relative[slot]);
            }
        }
        // Clears a selection left by an earlier test. Neither tree is current until something
        // points this at one of them.
        ConsoleSetupFolders().CurrentSetupFolders = nullptr;
        fs::create_directories(install);
        fs::create_directories(documents);
        applData = main + "/System/ApplData";
        setupPath = applData + "/ProgramSetup.bin";

        // Set ahead of the store calls below, and naming files inside root, so they disappear with
        // the folder tree.
        setenv("BREVANTOR_MACHINE_REG", (root + "/machine.reg").c_str(), 1);
        setenv("BREVANTOR_USER_REG", (root + "/user.reg").c_str(), 1);
        using platform::RegistryStore;
        RegistryStore::AllowMachineWrites(true);
        RegistryStore::CreateKey(platform::RegHive::LocalMachine, MACHINE_KEY);
        RegistryStore::WriteValue(platform::RegHive::LocalMachine, MACHINE_KEY, "Version",
                                  platform::RegValue::FromString(VERSION_TEXT));
        RegistryStore::WriteValue(platform::RegHive::LocalMachine, MACHINE_KEY, "InstallDirectory",
                                  platform::RegValue::FromString(install));
        RegistryStore::CreateKey(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY);
        RegistryStore::WriteValue(platform::RegHive::CurrentUser, USER_MAIN_FOLDER_KEY, USER_MAIN_FOLDER_VALUE,
                                  platform::RegValue::FromString(main));

        VersionFile version{};
        std::memcpy(version.mark, "[Brevantor Main Folder]", sizeof "[Brevantor Main Folder]");
        std::memcpy(version.versionText, VERSION_TEXT, sizeof VERSION_TEXT);
        version.written[0] = 2026;
        WriteBytes(main + "/Setup/QZVER.bin", &version, sizeof version);

        std::string error;
        // A failed load does not stop the constructor. The outcome and its message are kept in the
        // site, so a test can check them before it relies on the library.
        showliftLoaded = LoadShowlift(BuiltLibraryFolder() + "/libShowlift.so", &error);
        showliftError = error;

        SystemProbes probes;
        const std::string docs = documents;
        // The lambda owns a copy of the path, so the installed probe does not depend on this
        // object's lifetime. The probes left empty here are filled with the machine's own by
        // SetSystemProbes.
        probes.documentsFolder = [docs] { return docs; };
        SetSystemProbes(probes);
        desktop.StartOptions = 0;
        desktop.MidiAvailable = 1;
        ConsoleEnd().ConsoleErrorCode.store(0);
        ForgetProgramSetup();
        SystemInit().ProgramSetup = {};
        desktop.HelpOpenLastTopic = false;
        std::memset(desktop.LastHelpTopic, 0, sizeof desktop.LastHelpTopic);
    }

    ~SysInitSite()
    {
        // The environment is released while the library is still loaded, and the files go last,
        // after everything that was set up on top of them.
        ReleaseApplicationEnvironment(0);
        ResetSystemProbes();
        ForgetProgramSetup();
        ConsoleSetupFolders().CurrentSetupFolders = nullptr;
        UnloadShowlift();
        for (const char* name : {"BREVANTOR_MACHINE_REG", "BREVANTOR_USER_REG"})
            unsetenv(name);
        if (!root.empty()) {
            std::error_code error;
            // The overload with an error code reports a failed removal through it, where the plain
            // one would throw a filesystem error out of a destructor.
            fs::remove_all(root, error);
        }
    }

    // A current-layout settings file with a few fields set.
    ProgramSetup2035 WriteCurrentSetup(const char* lastShow = "Gala")
    {
        // Zeroes the fields not set below, so the file has the same values on each run.
        ProgramSetup2035 record{};
        record.autoSave = 1;
        record.startAction = START_ACTION_LAST_SHOW;
        record.sound = SOUND_ON | 40;
        // lastShow must fit its folder field together with the terminating zero, since strcpy does
        // not check the length.
        std::strcpy(record.folders[SETUP_FOLDER_LAST_SHOW_NAME], lastShow);
        std::strcpy(record.folders[SETUP_FOLDER_PDF], "/home/op/pdf");
        record.channelEditorSpeed = SPIN_SPEED_FAST;
        // Only the file changes, not the settings in SystemInit(), so a test has to load it
        // afterwards. The returned copy serves to compare the loaded values with.
        WriteBytes(setupPath, &record, sizeof record);
        return record;
    }

    std::string root, main, install, documents, applData, setupPath;
    // What the application object would hand the desktop frame.
    DesktopValues desktop;
    bool showliftLoaded = false;
    std::string showliftError;
};

}  // namespace sysinit_test
