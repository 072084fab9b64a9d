#pragma once
// File-level operations on the current show: new, open, save, backup copies, the previous-session
// copy, versions, copies under another name, partial open, identity and title. Each works on the
// show object and the folder set it is given, shows no message and returns 1 or 0.
//
// Every save goes to a temporary file in the same folder, is flushed to disk and renamed over the
// old file: a crash, a full disk or a kill during a save leaves the previous file as it was.
// Every open checks the whole file before taking any of it: a refused file changes nothing.
#include <cstdint>
#include <string>
#include <string_view>

#include "console/records/ShowObject.h"
#include "console/showfile/SetupFolders.h"

// "[LastBackup].bin": what the previous-session copy is.
struct LastBackupInfo {
    char versionText[8];
    char showName[262];
    SystemTime savedAt;  // local time of the previous-session save
};
static_assert(sizeof(LastBackupInfo) == 286 && offsetof(LastBackupInfo, showName) == 8 &&
              offsetof(LastBackupInfo, savedAt) == 270);

// "LSChanST.bin", and the show object's block of the same layout: the channel selection of the
// previous session.
struct ChannelSelectionFile {
    char showName[264];
    int32_t states[CONSOLE_CHANNELS];  // CHF_SELECTED of each channel, every other bit 0
};
static_assert(sizeof(ChannelSelectionFile) == CHANNEL_STATE_FILE_BLOCK_SIZE &&
              offsetof(ChannelSelectionFile, states) == 264);

// Partial open: the part kinds and the names the dialog offers and the messages quote.
enum ShowPartKind : int {
    SHOW_PART_CUES = 0,
    SHOW_PART_GROUPS = 1,
    SHOW_PART_SUBMASTERS = 2,
    SHOW_PART_INDEPENDENTS = 3,
    SHOW_PART_PATCH = 4,
    SHOW_PART_EFFECTS = 5,
    SHOW_PART_VIRTUAL_SEQUENCES = 6,
    SHOW_PART_RGB_SETTINGS = 7,    // of older layouts: always fails
    SHOW_PART_AUTO_ONLY_CUES = 8,  // of older layouts: always fails
    SHOW_PART_OSC_MESSAGES = 9,
    SHOW_PART_KIND_COUNT = 10,
};
inline constexpr const char* SHOW_PART_NAMES[SHOW_PART_KIND_COUNT] = {
    "Cues",    "Groups",           "SubMasters",  "IndependentMasters", "Patch",
    "Effects", "VirtualSequences", "RGBSettings", "AutoOnlyCues",       "OSCMessages",
};

// Creates a new show's file under name in folders: new identity, default settings, fixed curves,
// the 16 device submasters, the main submaster page. The show comes from CreateEmptyShow with its
// patch set. 1/0.
int WriteNewShowFile(ShowObject& show, SetupFoldersNVX& folders, std::string_view name);
// Reads the show file of name in the shows folder, then restores the previous session's channel
// selection when LSChanST.bin belongs to this show. 1/0; the selection never fails the read.
int ReadShowFile(ShowObject& show, SetupFoldersNVX& folders, std::string_view name);
// Writes the show to the folder set's show file path. 1/0.
int WriteShowFile(ShowObject& show, const SetupFoldersNVX& folders);
// Writes the show under its name with .bvw in the folder set's last-backup folder. 1/0.
int WriteShowBackupCopy(ShowObject& show, const SetupFoldersNVX& folders);
// Writes the previous-session copy: the show file, "[LastBackup].bin" and LSChanST.bin in the
// last-backup folder, which afterwards holds this one show file. 1/0.
int WriteLastBackup(ShowObject& show, const SetupFoldersNVX& folders);
// Reads name.bvw from the folder set's last-backup folder, then names the set's paths after the
// show name inside the file. 1/0.
int ReadShowFileFromFolder(ShowObject& show, std::string_view name, SetupFoldersNVX& folders);
// Writes the show as "<name>_[ vNN ]" with the first free NN from 01 to 99; on success folderCopy
// holds the new name and paths. The show keeps its own identity and name. 1/0.
int SaveShowAsVersion(ShowObject& show, SetupFoldersNVX& folderCopy);
// Writes the show under newName; on success folderCopy holds the new name and paths. The show
// keeps its own identity and name. 1/0.
int SaveShowCopy(ShowObject& show, SetupFoldersNVX& folderCopy, std::string_view newName);
// Partial open: reads the sections of one part kind from the source set's show file into the
// show. All or nothing. 1/0.
int ReadShowSections(ShowObject& show, const SetupFoldersNVX& source, int partKind);
// Re-reads only the identity of the folder set's show file. 1/0.
int ReadSysIdentOnly(ShowObject& show, const SetupFoldersNVX& folders);
// "<name>    [ <date>  @  <hh:mm> ]" from the show file's last write; empty when the file or its
// time cannot be read. Text in Windows-1252, like the name.
std::string GetShowTitleText(const SetupFoldersNVX& folders);

// Appends "SubMPage Main" and makes the first page of that name current; 0 when 512 pages exist.
int AddMainSubMasterPage(ShowObject& show);
// Detaches every table and deletes the show object (made with new). The tables stay with the
// program.
void FreeShowObject(ShowObject* show);

// "[LastBackup].bin" of the folder set, read and checked: exactly 286 bytes, texts terminated, and
// a show name that passes the show-name rules. 1/0.
int ReadLastBackupInfo(const SetupFoldersNVX& folders, LastBackupInfo& info);
