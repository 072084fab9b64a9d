/*
 * Moves the program settings between ProgramSetup.bin, the one record in SystemInit(), the two
 * folder trees and the desktop values. LoadProgramSetup fills the record, then CopyWorkingNamesIn
 * and TakeHelpSettings hand its fields out to the places the console works with. The two saves
 * collect them again and write the whole record, so a field nobody collects goes back as it was
 * loaded. Both saves depend on g_loaded, which a complete load sets. Paths are measured and kept
 * as Windows-1252 text and become UTF-8 just before the platform's file calls.
 */
#include "console/sysinit/ProgramSetup.h"

#include <cstdio>
#include <cstring>

#include "console/desktop/DesktopGlobals.h"
#include "console/sysinit/ShowliftLink.h"
#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"

namespace {

// The system initialisation's record and the application environment's trees.
ProgramSetup2035& Setup()
{
    return SystemInit().ProgramSetup;
}
SetupFolderTrees& Trees()
{
    return ConsoleSetupFolders();
}

bool g_loaded = false;

constexpr int SLOT_SHOWS = 1;
constexpr int SLOT_APPLDATA = 7;
constexpr int SLOT_SHOW_NAME = 9;

// Treats the tree as a run of 261-byte entries counted from 0: entry 7 starts at byte 7 * 261 =
// 1827. This holds only while the structure keeps its entries in that order without gaps.
char* Slot(SetupFoldersNVX& folders, int slot)
{
    return reinterpret_cast<char*>(&folders) + static_cast<std::size_t>(slot) * SETUP_PATH_SIZE;
}
const char* Slot(const SetupFoldersNVX& folders, int slot)
{
    return reinterpret_cast<const char*>(&folders) + static_cast<std::size_t>(slot) * SETUP_PATH_SIZE;
}

std::string FieldText(const char* field)
{
    return platform::FieldText(field, SETUP_PATH_SIZE);
}

// Copies a text into a 261-byte field, cleared first; false (field cleared) over 260 characters.
bool SetField(char* field, const std::string& text)
{
    std::memset(field, 0, SETUP_PATH_SIZE);
    // A text of 260 characters still leaves the last byte zero as its end; one of 261 would not,
    // so it is refused.
    if (text.size() >= SETUP_PATH_SIZE)
        return false;
    std::memcpy(field, text.data(), text.size());
    return true;
}

// "%s/%s%s" into a field; false (nothing written) when the result passes 260 characters.
bool FormPath(char* field, const std::string& folder, const std::string& name, const char* extension)
{
    const std::string path = folder + "/" + name + extension;
    // Tested before SetField, which would clear the field on a refusal. With a folder of 251
    // characters, "Tour" and ".bvw" give 251 + 1 + 4 + 4 = 260 and fit; "Revue" gives 261 and is
    // refused.
    if (path.size() >= SETUP_PATH_SIZE)
        return false;
    return SetField(field, path);
}

// Entries 10 and 11 of a tree that names a show; without one, or when a path would pass 260
// characters, the tree names no show.
void FormShowPaths(SetupFoldersNVX& folders)
{
    const std::string name = FieldText(folders.showName);
    // Both paths go before the name is looked at, so a tree without a show keeps no path of an
    // earlier one.
    std::memset(folders.showFilePath, 0, SETUP_PATH_SIZE);
    std::memset(folders.showSubFolderPath, 0, SETUP_PATH_SIZE);
    if (name.empty())
        return;
    const std::string shows = FieldText(folders.showsFolder);
    // The path with the extension is the longer of the two, so when it fits the other does too. On
    // a refusal the name is cleared with the paths, so the three entries agree.
    if (!FormPath(folders.showFilePath, shows, name, ".bvw") || !FormPath(folders.showSubFolderPath, shows, name, "")) {
        std::memset(folders.showName, 0, SETUP_PATH_SIZE);
        std::memset(folders.showFilePath, 0, SETUP_PATH_SIZE);
        std::memset(folders.showSubFolderPath, 0, SETUP_PATH_SIZE);
    }
}

int WriteRecordTo(const SetupFoldersNVX& folders)
{
    const std::string path = ProgramSetupPathText(folders);
    if (path.empty())
        return 0;
    return platform::WriteFileAtomically(platform::Cp1252ToUtf8(path), &Setup(), sizeof Setup()) ? 1 : 0;
}

}  // namespace

bool ProgramSetupLoaded()
{
    return g_loaded;
}

void ForgetProgramSetup()
{
    g_loaded = false;
}

std::string ProgramSetupPathText(const SetupFoldersNVX& folders)
{
    const std::string folder = FieldText(Slot(folders, SLOT_APPLDATA));
    if (folder.empty())
        return {};
    const std::string path = folder + "/" + PROGRAM_SETUP_FILE_NAME;
    return path.size() < SETUP_PATH_SIZE ? path : std::string();
}

int LoadProgramSetup()
{
    const std::string path = ProgramSetupPathText(Trees().SetupFoldersMain);
    if (path.empty())
        return 0;
    // Filled apart from the record in use and copied over only after success, so a failed
    // conversion or read cannot leave half a record behind.
    ProgramSetup2035 record{};
    switch (ShowliftGetSetupProgramVersion(path.c_str())) {
    case PROGRAM_SETUP_LAYOUT_2029:
        if (ShowliftUpgradeSetupProgram2029to2035(path.c_str(), &record) == 0)
            return 0;
        break;
    case PROGRAM_SETUP_LAYOUT_2035: {
        std::string error;
        if (!platform::ReadSettingsRecord(platform::Cp1252ToUtf8(path), record, error))
            return 0;
        break;
    }
    default:
        return 0;
    }
    Setup() = record;
    // Texts stay inside their fields, whatever the file held.
    Setup().lastHelpTopic[PROGRAM_SETUP_TOPIC_SIZE - 1] = 0;
    Setup().lastShowNameAlt[PROGRAM_SETUP_PATH_SIZE - 1] = 0;
    Setup().showsFolderAlt[PROGRAM_SETUP_PATH_SIZE - 1] = 0;
    for (auto& folder : Setup().folders)
        folder[PROGRAM_SETUP_PATH_SIZE - 1] = 0;
    g_loaded = true;
    return 1;
}

int CopyWorkingNamesIn(const std::string& documentsFolder)
{
    SetField(Slot(Trees().SetupFoldersMain, SLOT_SHOW_NAME), FieldText(Setup().folders[SETUP_FOLDER_LAST_SHOW_NAME]));
    SetField(Slot(Trees().SetupFoldersAlt, SLOT_SHOW_NAME), FieldText(Setup().lastShowNameAlt));
    std::string shows = FieldText(Setup().showsFolderAlt);
    // With no saved folder the Documents folder must serve. An empty one, or one over 260
    // characters, ends the call before any show path is formed.
    if (shows.empty()) {
        if (documentsFolder.empty() || !SetField(Slot(Trees().SetupFoldersAlt, SLOT_SHOWS), documentsFolder))
            return 0;
    } else {
        SetField(Slot(Trees().SetupFoldersAlt, SLOT_SHOWS), shows);
    }
    // The paths come last because they are built from the names and the shows folder set above.
    // For SetupFoldersMain only the name is set here; its shows folder must already be in the
    // tree.
    FormShowPaths(Trees().SetupFoldersMain);
    FormShowPaths(Trees().SetupFoldersAlt);
    return 1;
}

void TakeHelpSettings(DesktopValues& desktop)
{
    desktop.HelpOpenLastTopic = Setup().helpLastTopic != 0;
    std::memset(desktop.LastHelpTopic, 0, sizeof desktop.LastHelpTopic);
    const std::string topic = platform::FieldText(Setup().lastHelpTopic, sizeof Setup().lastHelpTopic);
    std::memcpy(desktop.LastHelpTopic, topic.data(), std::min(topic.size(), sizeof desktop.LastHelpTopic - 1));
}

void StoreHelpSettings(const DesktopValues& desktop)
{
    // The copy below brings no end mark of its own. Without the clearing, "Cues.html" written over
    // "Layers.html" would read "Cues.htmlml".
    std::memset(Setup().lastHelpTopic, 0, sizeof Setup().lastHelpTopic);
    const std::string topic = platform::FieldText(desktop.LastHelpTopic, sizeof desktop.LastHelpTopic);
    std::memcpy(Setup().lastHelpTopic, topic.data(), std::min(topic.size(), sizeof desktop.LastHelpTopic - 1));
    Setup().helpLastTopic = desktop.HelpOpenLastTopic ? 1 : 0;
}

int SaveProgramSetup(const DesktopValues& desktop)
{
    if (!g_loaded || Trees().CurrentSetupFolders == nullptr)
        return 0;
    // An empty working name is skipped, so a save while the tree names no show keeps the last name
    // in the record. The release's save differs: it copies an empty name too.
    if (const std::string name = FieldText(Trees().SetupFoldersAlt.showName); !name.empty())
        SetField(Setup().lastShowNameAlt, name);
    // When CopyWorkingNamesIn fell back on the Documents folder, this puts that folder into the
    // record, and later starts take it from there as the saved one.
    if (const std::string shows = FieldText(Trees().SetupFoldersAlt.showsFolder); !shows.empty())
        SetField(Setup().showsFolderAlt, shows);
    if (const std::string name = FieldText(Trees().SetupFoldersMain.showName); !name.empty())
        SetField(Setup().folders[SETUP_FOLDER_LAST_SHOW_NAME], name);
    StoreHelpSettings(desktop);
    // The tree in force decides the target folder here, while LoadProgramSetup and the release's
    // save go by SetupFoldersMain.
    return WriteRecordTo(*Trees().CurrentSetupFolders);
}

int SaveProgramSetupAtRelease(const DesktopValues& desktop)
{
    if (!g_loaded)
        return 0;
    // Only the names of the tree chosen by the start options go back; the other tree's fields stay
    // as the record has them. An empty name is copied as well, so after a run that ends without a
    // show the next start finds none.
    if (desktop.StartOptions & START_OPTION_WINDOWS_PATHS) {
        SetField(Setup().lastShowNameAlt, FieldText(Trees().SetupFoldersAlt.showName));
        SetField(Setup().showsFolderAlt, FieldText(Trees().SetupFoldersAlt.showsFolder));
    } else {
        SetField(Setup().folders[SETUP_FOLDER_LAST_SHOW_NAME], FieldText(Trees().SetupFoldersMain.showName));
    }
    StoreHelpSettings(desktop);
    // Written where LoadProgramSetup reads, whichever tree was in force.
    return WriteRecordTo(Trees().SetupFoldersMain);
}
