#pragma once
// The copies of the system files the console keeps at quit: the Art-Net and sACN settings and
// the device template library, each copied whole into the system backup folder.
#include <string>

// The folders the copies come from and go to (the start-up fills them from the setup folders).
struct SystemFileFolders {
    std::string networkFolder;  // ArtNetInit.bin, sACNInit.bin
    std::string deviceFolder;   // DeviceTemplate.bin
    std::string backupFolder;   // where the copies go
};
void SetSystemFileFolders(const SystemFileFolders& folders);
const SystemFileFolders& CurrentSystemFileFolders();

inline constexpr char SYSTEM_FILES_BACKUP_ERROR[] = "Erreur.\nSauvegarde fichiers syst\xE8me.";

// Copies source over target without ever leaving a damaged target: the content goes into a
// temporary file beside the target, is flushed to the disk, and only then renamed over it. A
// failed copy (no source, a source that is not a regular file, a folder that refuses the write)
// leaves the old target whole. False on failure.
bool CopyFileAtomically(const std::string& source, const std::string& target);

// The three copies; false when any of them failed (each is tried).
bool BackupSystemFiles(const SystemFileFolders& folders);
