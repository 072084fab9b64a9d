#pragma once
// "Open Previous Session ...": which show the previous-session copy holds and when it was written.
// Without a readable "[LastBackup].bin" it shows "\nErreur de lecture LastBackup." and cancels
// itself. It only returns the record; the caller opens the show.
#include "console/showfile/ShowFileOperations.h"
#include "console/showfile/dialogs/ShowDialog.h"

inline constexpr const char* LAST_BACKUP_READ_ERROR_TEXT = "\nErreur de lecture LastBackup.";

class CLastBackDialog : public CShowDialog {
public:
    static const int TEMPLATE_ENTRY;

    // folders: the folder set in force (its last-backup folder holds the record).
    CLastBackDialog(const StartupScreen& screen, const SetupFoldersNVX& folders);

    // After IDOK: the record read (its show name is Windows-1252).
    const LastBackupInfo& Info() const { return m_info; }
    std::string ShowName() const;

protected:
    bool OnInitDialog() override;
    void SetControlClasses() override;

private:
    const SetupFoldersNVX& m_folders;
    LastBackupInfo m_info{};
};
