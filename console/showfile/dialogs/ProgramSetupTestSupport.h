#pragma once
// The program settings as the console holds them, for the dialogs' tests: written as
// ProgramSetup.bin of a scratch tree's ApplData folder, the tree's folder set made the one in
// force, and loaded. Test-only.
#include "console/showfile/SetupFolders.h"
#include "console/showfile/testsupport/ShowFileTestSupport.h"
#include "console/sysinit/ProgramSetup.h"
#include "platform/TextCodec.h"

#include <filesystem>
#include <fstream>

namespace showdialogs_test {

// The settings file's path; LoadProgramSetup's result in loaded.
inline std::filesystem::path UseProgramSetupOfTree(showfile_test::TempFolderTree& tree, const ProgramSetup2035& saved,
                                                   int& loaded)
{
    const std::filesystem::path applData = tree.Root() / "System" / "ApplData";
    std::filesystem::create_directories(applData);
    platform::CopyToField(tree.Folders().applDataFolder, SETUP_PATH_SIZE, applData.string());
    ConsoleSetupFolders().SetupFoldersMain = tree.Folders();
    ConsoleSetupFolders().CurrentSetupFolders = &ConsoleSetupFolders().SetupFoldersMain;
    const std::filesystem::path file = applData / PROGRAM_SETUP_FILE_NAME;
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(&saved), sizeof saved);
    loaded = LoadProgramSetup();
    return file;
}

}  // namespace showdialogs_test
