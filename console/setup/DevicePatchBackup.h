#pragma once
// The snapshot of the show's 512 device records that the patch editor keeps on disk while it is
// open (DEVICE_PATCH_BACKUP.BIN in the AutoSave folder: the records in channel order, no header),
// so that Restore Previous Patch can put the devices back as they were when the editor opened.
#include <string>

#include "console/records/ShowObject.h"

inline constexpr char DEVICE_PATCH_BACKUP_NAME[] = "DEVICE_PATCH_BACKUP.BIN";
inline constexpr size_t DEVICE_PATCH_BACKUP_BYTES = sizeof(ShowDeviceRecord) * MAX_SHOW_DEVICES;
static_assert(DEVICE_PATCH_BACKUP_BYTES == 80060416);

// The backup's path in an AutoSave folder; empty without a folder.
std::string DevicePatchBackupPath(const std::string& autoSaveFolder);

// Writes the 512 records (built beside the file, their all-zero blocks left as holes, flushed to the
// disk, renamed into place). False on any failure, with no file left behind.
bool WriteDevicePatchBackup(const std::string& path, const ShowDeviceRecord* devices);

// Reads the backup into devices: only a whole file whose every record is sound goes in, else
// false and devices unchanged. On success the show is marked modified.
bool RestoreDevicePatchBackup(const std::string& path, ShowObject& show);

// Removes the backup when it is there and is not a folder.
void RemoveDevicePatchBackup(const std::string& path);
